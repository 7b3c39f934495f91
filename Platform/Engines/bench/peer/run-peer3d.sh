#!/bin/bash
# Our 3-axis roughing beside FreeCAD's z-level roughing on the benchmark's
# meshes (Roughing3dBench --big), the same box stock, tool, steps and stock
# to leave, both judged by one height-field replay against the z-level
# ideal at our levels.
#
#   bash Platform/Engines/bench/peer/run-peer3d.sh [BUILD]
#
# BUILD: a build folder configured with -DCORVANE_BUILD_BENCHMARKS=ON
# (default build-release). PEER_OUT (default peer3d-output): the cases,
# the peer's moves, times and logs. PEER_CASES: case names, comma
# separated (default all). PEER_TIMEOUT: seconds the peer gets a case
# (default 1800). PEER_OP: the peer's operation, "waterline" (default) or
# "pocket3d" (see pocket3d_peer.py). Without freecadcmd only ours run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
bench=$build/bench/Roughing3dBench
[ -x "$bench" ] || { echo "missing $bench: configure with -DCORVANE_BUILD_BENCHMARKS=ON and build it" >&2; exit 1; }
out=${PEER_OUT:-peer3d-output}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cases=()
[ -n "${PEER_CASES:-}" ] && cases=(--cases "$PEER_CASES")
"$bench" --big "${cases[@]}" --export "$out"

if command -v freecadcmd >/dev/null; then
    for f in "$out"/*.case; do
        name=$(basename "$f" .case)
        grep -q '^stl /' "$f" || continue  # built-in meshes have no file for the peer
        echo "$name: peer (freecadcmd, ${PEER_OP:-waterline}) ..." >&2
        rm -f "$out/$name.peer.moves" "$out/$name.peer.time"
        PEER_CASE="$out/$name" timeout "${PEER_TIMEOUT:-1800}" freecadcmd "$here/pocket3d_peer.py" \
            >"$out/$name.peer.log" 2>&1 || echo "the peer failed or ran out of time on $name (see $out/$name.peer.log)" >&2
    done
else
    echo "freecadcmd not found (Debian package freecad): ours only" >&2
fi

# Ours on one thread, then on eight, each in its own process so that the
# peak memory is the job's own.
for f in "$out"/*.case; do
    name=$(basename "$f" .case)
    "$bench" --big --cases "$name" --threads 1 | tail -n +2
    "$bench" --big --cases "$name" --threads 8 --peer "$out" | tail -n +2
done
