#!/bin/bash
# SimKitBench's programs through FreeCAD 0.20's height-field simulator, at
# the same cells, then the table of both.
#
#   bash Platform/SimKit/bench/peer/run-freecad.sh [DIR [BUILD]]
#
# DIR: where SimKitBench wrote its programs and ours.txt (default
# simkit-bench); BUILD: the Release build with bench/SimKitBench (default
# build-release). SIMKIT_CELLS: the cells (default "0.2 0.1 0.05");
# SIMKIT_PROGRAMS: names of the programs (default every DIR/*.ngc).
# Each case runs in a freecadcmd of its own, so its peak RSS is its own;
# the results go to DIR/freecad.txt (replaced).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
dir=$(cd "${1:-simkit-bench}" && pwd)
build=${2:-$root/build-release}
command -v freecadcmd >/dev/null || { echo "freecadcmd not found (Debian package freecad)" >&2; exit 1; }
out=$dir/freecad.txt
: >"$out"
if [ -n "${SIMKIT_PROGRAMS:-}" ]; then
    files=()
    for n in $SIMKIT_PROGRAMS; do files+=("$dir/$n.ngc"); done
else
    files=("$dir"/*.ngc)
fi
for f in "${files[@]}"; do
    [ -s "$f" ] || { echo "no program $f" >&2; exit 1; }
    for cell in ${SIMKIT_CELLS:-0.2 0.1 0.05}; do
        echo "$(basename "$f" .ngc) at $cell mm: FreeCAD ..." >&2
        log=$dir/$(basename "$f" .ngc).freecad-$cell.log
        before=$(wc -l <"$out")
        SIMKIT_PEER_FILE=$f SIMKIT_PEER_CELL=$cell SIMKIT_PEER_OUT=$out \
            freecadcmd "$here/freecad-sim.py" >"$log" 2>&1 || true
        [ "$(wc -l <"$out")" -gt "$before" ] || echo "  failed (see $log)" >&2
    done
done
if [ -x "$build/bench/SimKitBench" ]; then
    tables=("$out")
    [ -s "$dir/ours.txt" ] && tables=("$dir/ours.txt" "$out")
    "$build/bench/SimKitBench" --table "${tables[@]}"
else
    cat "$out"
fi
