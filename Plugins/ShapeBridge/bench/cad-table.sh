#!/bin/sh
# Our STEP/IGES import beside Open CASCADE's read and mesh, each file ROUNDS
# times (default 3), the sides in turn, one process per run:
#   cad-table.sh BENCH_BINARY FILE...
# Prints per file the median in-process seconds and the peak resident MB of
# ours, of Open CASCADE at 5 degrees (the finest angle our automatic rule
# gives) and at 15 degrees (the coarsest), with the triangle counts, then
# the ratios ours / Open CASCADE (median and worst over the files).
# OURS=next times our side on a session's next import (its reading process
# started ahead and warmed up) instead of the first; OURS=first times the
# first with its reader started as the file dialog opens, 500 ms before.
# B-rep files are written as STEP first so that both sides read one file.
# Both sides run with their symbols bound at start (LD_BIND_NOW): the
# program loads its Open CASCADE module with RTLD_NOW, so its reading child
# binds nothing, where the bench, linked directly, would bind lazily there.
bench=$1; shift
rounds=${ROUNDS:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run() { # side file angle -> "seconds MB triangles"
  LD_BIND_NOW=1 /usr/bin/time -f "PEAK %M" timeout 900 "$bench" "$1" "$2" 0.02 $3 >"$tmp/out" 2>&1
  awk '$1 == "ours" || $1 == "occt" { s = $2; t = $7 } $1 == "PEAK" { m = $2 / 1024 }
       END { if (s == "") print "- - -"; else printf "%s %.0f %s\n", s, m, t }' "$tmp/out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "-") }'; }
printf "%-30s %9s %6s %8s | %9s %6s %8s | %9s %6s %8s\n" file ours_s MB tri occt5_s MB tri occt15_s MB tri
for f in "$@"; do
  case "$f" in
    *.brep) s="$tmp/$(basename "$f" .brep).step"; "$bench" tostep "$f" "$s" >/dev/null 2>&1 || continue ;;
    *) s=$f ;;
  esac
  : >"$tmp/o"; : >"$tmp/a"; : >"$tmp/b"
  for r in $(seq "$rounds"); do
    run "${OURS:-ours}" "$s" >>"$tmp/o"; run occt "$s" 5 >>"$tmp/a"; run occt "$s" 15 >>"$tmp/b"
  done
  line=$(basename "$f")
  for side in o a b; do
    line="$line $(cut -d' ' -f1 "$tmp/$side" | median) $(cut -d' ' -f2 "$tmp/$side" | median) $(tail -1 "$tmp/$side" | cut -d' ' -f3)"
  done
  echo "$line" | awk '{ printf "%-30s %9s %6s %8s | %9s %6s %8s | %9s %6s %8s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10 }'
  echo "$line" >>"$tmp/all"
done
[ -s "$tmp/all" ] && awk '
  function med(a, n,   i, j, t) { for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                   return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  $2 != "-" && $5 != "-" && $5 > 0 && $8 > 0 {
    n++; t5[n] = $2 / $5; t15[n] = $2 / $8; m5[n] = $3 / $6; m15[n] = $3 / $9
    if (t5[n] > w5) { w5 = t5[n]; f5 = $1 } if (t15[n] > w15) { w15 = t15[n]; f15 = $1 }
    if (m5[n] > wm) { wm = m5[n]; fm = $1 } }
  END { printf "time ours/occt5:  median %.2f worst %.2f (%s)\n", med(t5, n), w5, f5
        printf "time ours/occt15: median %.2f worst %.2f (%s)\n", med(t15, n), w15, f15
        printf "peak ours/occt5:  median %.2f worst %.2f (%s)\n", med(m5, n), wm, fm
        printf "peak ours/occt15: median %.2f\n", med(m15, n) }' "$tmp/all"
