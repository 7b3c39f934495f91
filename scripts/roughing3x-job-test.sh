#!/usr/bin/env bash
# CTest: a 3-axis job from STL files with no display: a 40 x 40 x 20 box in
# a 60 x 60 x 25 stock box must give G-code that LinuxCNC's interpreter
# accepts, with nothing cut inside the part grown by the tool radius.
set -euo pipefail
BIN="$1"; SRC="$2"
WORK="$(mktemp -d)"; trap 'rm -rf "$WORK"' EXIT
# An ASCII STL box: x0 y0 z0 x1 y1 z1.
box() {
  awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" -v e="$5" -v f="$6" 'BEGIN {
    split("0 2 3 1 4 5 7 6 0 1 5 4 2 6 7 3 0 4 6 2 1 3 7 5", q, " ");
    print "solid box";
    for (k = 0; k < 8; k++) { X[k] = (k % 2) ? d : a; Y[k] = (int(k / 2) % 2) ? e : b; Z[k] = (k >= 4) ? f : c }
    for (s = 0; s < 6; s++) {
      i = q[4 * s + 1]; j = q[4 * s + 2]; m = q[4 * s + 3]; n = q[4 * s + 4];
      split(i " " j " " m " " i " " m " " n, t, " ");
      for (h = 0; h < 2; h++) {
        print " facet normal 0 0 0"; print "  outer loop";
        for (v = 1; v <= 3; v++) { p = t[3 * h + v]; print "   vertex " X[p] " " Y[p] " " Z[p] }
        print "  endloop"; print " endfacet";
      }
    }
    print "endsolid box" }'
}
box -20 -20 0 20 20 20 > "$WORK/part.stl"
box -30 -30 0 30 30 25 > "$WORK/stock.stl"
env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/CorvaneUniversal" --batch --toolpath_type kr3x \
  --params_xml "$SRC/samples/pocket2x_params.xml" --part_stl "$WORK/part.stl" --stock_stl "$WORK/stock.stl" \
  --post_template "$BIN/Posts/Post-MM/LinuxCNC_mm.krpst" --post_output "$WORK/out.ngc"
grep -q "M30" "$WORK/out.ngc" || { echo "no program end"; exit 1; }
(cd "$WORK" && rs274 -g out.ngc canon.txt > rs274.log 2>&1) || { cat "$WORK/rs274.log"; exit 1; }
grep -q "ARC_FEED\|STRAIGHT_FEED" "$WORK/canon.txt" || { echo "rs274 saw no cutting move"; exit 1; }
# Feed end points below the part's top keep the tool (radius 3, stock to
# leave 0.2) off the part.
awk '/STRAIGHT_FEED\(/ {
    s = substr($0, index($0, "(") + 1); split(s, v, ", "); x = v[1] + 0; y = v[2] + 0; z = v[3] + 0;
    if (z < 20) { dx = (x < -20) ? -20 - x : (x > 20 ? x - 20 : 0); dy = (y < -20) ? -20 - y : (y > 20 ? y - 20 : 0);
      if (sqrt(dx * dx + dy * dy) < 3.2 - 0.02) { print "cut into the part: " $0; bad = 1 } }
    n++
  } END { if (n == 0) { print "no straight feed"; bad = 1 } exit bad }' "$WORK/canon.txt"
# A missing part file fails the batch run.
if env -u DISPLAY "$BIN/CorvaneUniversal" --batch --toolpath_type kr3x \
  --params_xml "$SRC/samples/pocket2x_params.xml" --part_stl "$WORK/missing.stl" --stock_stl "$WORK/stock.stl" \
  2> "$WORK/err.txt"; then
  echo "a missing part exited 0"; exit 1
fi
# A mesh that cannot be read whole, in any role, fails the run with a message
# naming the file and the line, and posts nothing.
NAN_STL="$SRC/Exchange/tests/data/fuzz/stl/ascii-first-vertex-nan.stl"
for role in part stock check; do
  args=(--part_stl "$WORK/part.stl" --stock_stl "$WORK/stock.stl")
  case "$role" in
    part) args=(--part_stl "$NAN_STL" --stock_stl "$WORK/stock.stl") ;;
    stock) args=(--part_stl "$WORK/part.stl" --stock_stl "$NAN_STL") ;;
    check) args+=(--check_stl "$NAN_STL") ;;
  esac
  rm -f "$WORK/damaged.ngc"
  if env -u DISPLAY -u WAYLAND_DISPLAY "$BIN/CorvaneUniversal" --batch --toolpath_type kr3x \
    --params_xml "$SRC/samples/pocket2x_params.xml" "${args[@]}" \
    --post_template "$BIN/Posts/Post-MM/LinuxCNC_mm.krpst" --post_output "$WORK/damaged.ngc" \
    > "$WORK/out.txt" 2> "$WORK/err.txt"; then
    echo "a damaged $role mesh exited 0"; exit 1
  fi
  [ ! -e "$WORK/damaged.ngc" ] || { echo "a damaged $role mesh posted a program"; exit 1; }
  grep -q "ascii-first-vertex-nan.stl.*line 4" "$WORK/out.txt" "$WORK/err.txt" \
    || { echo "no message naming the damaged $role file and its line:"; cat "$WORK/out.txt" "$WORK/err.txt"; exit 1; }
done
echo "3-axis job: $(grep -c . "$WORK/out.ngc") NC lines accepted by rs274"
