#!/usr/bin/env bash
# Installs, builds, then runs the main job on the bundled sample: a 2-axis
# roughing toolpath from a parameter file and a DXF, posted as LinuxCNC
# G-code. Needs no display. Usage: run-sample.sh [output.ngc]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BIN="${BUILD_DIR:-build-release}/bin"
OUT="${1:-$PWD/sample-output/pocket2x.ngc}"
mkdir -p "$(dirname "$OUT")"
"$BIN/CorvaneUniversal" --batch --toolpath_type kr2x \
  --params_xml samples/pocket2x_params.xml --geom_dxf samples/pocket2x.dxf \
  --post_template "$BIN/Posts/Post-MM/LinuxCNC_mm.krpst" --post_output "$OUT"
echo "NC program written to $OUT"
