#!/usr/bin/env bash
# CTest: the main job on the bundled sample, with no display, must make a
# toolpath, post it and give G-code that LinuxCNC's interpreter accepts.
set -euo pipefail
BIN="$1"; SRC="$2"
WORK="$(mktemp -d)"; trap 'rm -rf "$WORK"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/CorvaneUniversal" --batch --toolpath_type kr2x \
  --params_xml "$SRC/samples/pocket2x_params.xml" --geom_dxf "$SRC/samples/pocket2x.dxf" \
  --post_template "$BIN/Posts/Post-MM/LinuxCNC_mm.krpst" --post_output "$WORK/out.ngc"
lines=$(grep -c . "$WORK/out.ngc")
[ "$lines" -gt 100 ] || { echo "too short an NC program: $lines lines"; exit 1; }
grep -q "M30" "$WORK/out.ngc" || { echo "no program end"; exit 1; }
(cd "$WORK" && rs274 -g out.ngc canon.txt > rs274.log 2>&1) || { cat "$WORK/rs274.log"; exit 1; }
grep -q "ARC_FEED\|STRAIGHT_FEED" "$WORK/canon.txt" || { echo "rs274 saw no cutting move"; exit 1; }
# A missing DXF fails the batch run with the engine's message.
if env -u DISPLAY "$BIN/CorvaneUniversal" --batch --toolpath_type kr2x \
  --params_xml "$SRC/samples/pocket2x_params.xml" --geom_dxf "$WORK/missing.dxf" 2> "$WORK/err.txt"; then
  echo "a missing DXF exited 0"; exit 1
fi
[ -s "$WORK/err.txt" ] || { echo "no reason given for the failed job"; exit 1; }
echo "main job: $lines NC lines accepted by rs274"
