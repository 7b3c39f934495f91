#!/bin/bash
# Whether the planners still make the same moves on a corpus of real drawings.
#
#   bash Platform/Engines/bench/plan-identity.sh record HASHES [BUILD]
#   bash Platform/Engines/bench/plan-identity.sh check HASHES [BUILD]
#
# record writes one line per job (name, result, moves, hash of the moves) to
# HASHES; check runs the same jobs and lists every line that differs (exit 1).
# BUILD: the build folder holding bench/plan-hashes (default build). The
# drawings: OpenSCAD's test DXFs (openscad-testing-data) and every 40th DXF of
# LibreCAD's part library (librecad-data), where installed. PLAN_JOBS: jobs
# side by side (default 3). PLAN_EVERY=n: check every n-th job only, against
# the matching lines of a full record. Each job's time goes to stderr as it
# ends; PLAN_LIMIT (seconds, default 600) cancels a job that runs longer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mode=${1:-}
hashes=${2:-}
build=${3:-$root/build}
[ "$mode" = record ] || [ "$mode" = check ] && [ -n "$hashes" ] ||
    { echo "usage: $0 record|check HASHES [BUILD]" >&2; exit 2; }
tool=$build/bench/plan-hashes
[ -x "$tool" ] || { echo "missing $tool: build the target plan-hashes" >&2; exit 1; }
files=()
[ -d /usr/share/openscad/testdata/dxf ] && files+=(/usr/share/openscad/testdata/dxf)
if [ -d /usr/share/librecad/library ]; then
    mapfile -t lib < <(find /usr/share/librecad/library -name '*.dxf' | LC_ALL=C sort | awk 'NR % 40 == 1')
    files+=("${lib[@]}")
fi
out=$(mktemp)
want=$(mktemp)
trap 'rm -f "$out" "$want"' EXIT
"$tool" "${PLAN_JOBS:-3}" "${files[@]}" >"$out"
if [ "$mode" = record ]; then
    cp "$out" "$hashes"
    echo "$(wc -l <"$hashes") jobs recorded in $hashes"
else
    if [ -n "${PLAN_EVERY:-}" ]; then
        awk -v n="$PLAN_EVERY" '(NR - 1) % n == 0' "$hashes" >"$want"
    else
        cp "$hashes" "$want"
    fi
    if diff "$want" "$out"; then
        echo "all $(wc -l <"$out") jobs make the same moves"
    else
        echo "moves differ (< recorded, > now)" >&2
        exit 1
    fi
fi
