#!/bin/bash
# Our 2-axis clearing beside FreeCAD's Adaptive2d on the benchmark's pockets,
# one level each, both judged by our removal simulation.
#
#   bash Platform/Engines/bench/peer/run-peer.sh [PROGRAM_BUILD]
#
# PROGRAM_BUILD: the build whose bin/CorvaneUniversal is measured (default
# build-release; another branch's build dir measures that branch). The
# pockets, the judge and the offset clearing come from JUDGE_BUILD (default
# build-release of this tree, configured with -DCORVANE_BUILD_BENCHMARKS=ON).
# The jobs take the bundled sample's settings, each pocket's tool, stepover,
# stock to leave, tolerances and feeds over them.
# Files go to PEER_OUT (default peer-output): NC programs, rs274 canonical
# output, plots when python3-matplotlib is installed. PEER_POCKETS: names
# of the pockets to run (pocket-judge list), default all. Without freecadcmd
# only ours run. POCKET_STEPOVER_SCALE scales every pocket's stepover, for
# both programs. POCKET_SET=corpus runs the drawings of bench/corpus.txt
# instead of the five pockets (all: both); the figures end with their median
# and worst over the pockets run (corpus-summary.py, also for the figures.txt
# of several runs). PEER_THREADS: threads of our generation (default the
# machine's); PEER_TIMEOUT: seconds the peer may take on one pocket (900);
# PEER_OFFSETS=0 leaves out our contour-parallel clearing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
for d in "${1:-$root/build-release}" "${JUDGE_BUILD:-$root/build-release}"; do
    [ -d "$d" ] || { echo "no build folder $d" >&2; exit 1; }
done
build=$(cd "${1:-$root/build-release}" && pwd)
judgeBuild=$(cd "${JUDGE_BUILD:-$root/build-release}" && pwd)
out=${PEER_OUT:-peer-output}
judge=$judgeBuild/bench/pocket-judge
program=$build/bin/CorvaneUniversal
post=$build/bin/Posts/Post-MM/LinuxCNC_mm.krpst
[ -x "$judge" ] || { echo "missing $judge: configure with -DCORVANE_BUILD_BENCHMARKS=ON and build it" >&2; exit 1; }
for f in "$program" "$post"; do
    [ -e "$f" ] || { echo "missing $f: build the program there first" >&2; exit 1; }
done
command -v rs274 >/dev/null || { echo "rs274 (LinuxCNC) is needed to read the NC programs" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$judge" export "$out" "$root/samples/pocket2x_params.xml"

# Tools of zero length: positions come out as programmed (G53 Z0 at the stock top).
printf 'T1 P1 Z0 D0 ;\n' >"$out/tools.tbl"
canon() {  # NC program -> rs274 canonical output
    rs274 -t "$out/tools.tbl" -g "$1" "$2" </dev/null >/dev/null 2>"$2.log" ||
        { echo "rs274 failed on $1 (see $2.log)" >&2; return 1; }
}
field() {  # field NAME LINE
    sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"
}

rm -f "$out"/*.peer.* "$out/figures.txt"
peer=0
if command -v freecadcmd >/dev/null; then
    peer=1
else
    echo "freecadcmd not found (Debian package freecad): ours only" >&2
fi

rows=()
for name in ${PEER_POCKETS:-$("$judge" list)}; do
    echo "$name: ours ..." >&2
    TIMEFORMAT='%R %U %S'
    { time "$program" --batch --toolpath_type kr2x --params_xml "$out/$name.xml" --geom_dxf "$out/$name.dxf" \
        --post_template "$post" --post_output "$out/$name.ours.ngc" >"$out/$name.ours.log" 2>&1; } 2>"$out/$name.ours.time" ||
        { echo "our job failed on $name (see $out/$name.ours.log)" >&2; continue; }
    read -r jobWall user sys <"$out/$name.ours.time"
    oursS=$(printf '%.2f (%.2f)' "$jobWall" "$(echo "$user + $sys" | bc)")
    # The generation alone, as the peer's figure is: the same pocket and settings
    # on the program build's engine, on the machine's threads as the job runs.
    genS=-
    [ -x "$build/bench/pocket-judge" ] &&
        genS=$(field generate_s "$(POCKET_THREADS=${PEER_THREADS:-$(nproc)} "$build/bench/pocket-judge" adaptive "$name")")
    canon "$out/$name.ours.ngc" "$out/$name.ours.canon" || continue
    ours=$("$judge" judge "$name" "$out/$name.ours.canon" "$out/$name.ours.xy") ||
        { echo "the judge failed on our $name" >&2; continue; }
    offs=""
    [ "${PEER_OFFSETS:-1}" = 0 ] || offs=$("$judge" offsets "$name" "$out/$name.offsets.xy")
    peerS=- peerLine=""
    if [ $peer = 1 ]; then
        echo "$name: peer ..." >&2
        PEER_DIR=$out PEER_NAME=$name timeout "${PEER_TIMEOUT:-900}" freecadcmd "$here/adaptive2d_peer.py" \
            >"$out/$name.peer.log" 2>&1 || echo "the peer failed on $name (see $out/$name.peer.log)" >&2
    fi
    if [ $peer = 1 ] && [ -s "$out/$name.peer.ngc" ] && canon "$out/$name.peer.ngc" "$out/$name.peer.canon"; then
        peerLine=$("$judge" judge "$name" "$out/$name.peer.canon" "$out/$name.peer.xy") || peerLine=""
        read -r wall cpu helix <"$out/$name.peer.time"
        peerS=$(printf '%.2f (%.2f)' "$wall" "$cpu")
        # The helix it needed, when smaller than the tool.
        [ "$(echo "$helix < $(sed -n 's/^tool //p' "$out/$name.loops")" | bc)" = 1 ] && peerS="$peerS helix $helix"
    fi
    pf() { [ -n "$peerLine" ] && field "$1" "$peerLine" || echo -; }
    of() { [ -n "$offs" ] && field "$1" "$offs" || echo -; }
    rows+=("$(printf '| %s | %s | %s | %s | %s | %s / %s / %s | %s / %s / %s | %s / %s / %s | %s / %s / %s | %s / %s / %s |' \
        "$name" "$genS" "$oursS" "$peerS" "$(of generate_s)" \
        "$(field feed_min "$ours")" "$(pf feed_min)" "$(of feed_min)" \
        "$(field uncleared_sweep "$ours")" "$(pf uncleared_sweep)" "$(of uncleared_sweep)" \
        "$(field point_over_pct "$ours")" "$(pf point_over_pct)" "$(of point_over_pct)" \
        "$(field windowed_over "$ours")" "$(pf windowed_over)" "$(of windowed_over)" \
        "$(field wall_margin "$ours")" "$(pf wall_margin)" "$(of wall_margin)")")
    {
        echo "$name ours    $ours"
        [ -n "$peerLine" ] && echo "$name peer    $peerLine (helix $helix)"
        [ -n "$offs" ] && echo "$name offsets $offs"
        echo "$name seconds generate_s=$genS job_s=$jobWall peer_s=$(sed 's/ .*//' "$out/$name.peer.time" 2>/dev/null || echo -)"
    } >>"$out/figures.txt"
done

echo
echo "Seconds, wall clock (processor): ours generating (the engine on the job's pocket and settings, as many"
echo "threads as the job takes), ours the whole batch job with posting (start of the program included), peer Adaptive2d's Execute, offsets"
echo "our contour-parallel clearing in the library (wall). Each cell after: ours / peer / offsets. Feed time in minutes with every feed"
echo "move at the cutting feed; uncleared: share of all the tool can sweep; over: percent of the cutting length"
echo "outside slots and entries over 1.1x the stepover's engagement, point by point on the half facing the motion;"
echo "windowed: the largest engagement over a quarter of the tool radius, in stepovers' engagements; margin (mm):"
echo "closest tool centre beyond radius plus stock to leave (below minus the tolerance is a gouge)."
echo
echo "| pocket | ours generating s | ours job s | peer s | offsets s | feed min | uncleared | over (points) | windowed | margin |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
python3 "$here/corpus-summary.py" "$out/figures.txt"
for py in python3 /usr/bin/python3; do
    if $py -c 'import matplotlib' 2>/dev/null; then
        $py "$here/plot-paths.py" "$out" && echo && echo "plots: $out/*.png"
        break
    fi
done
