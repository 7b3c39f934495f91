# Median and worst over the pockets of one or more run-peer.sh figures.txt
# files: ours against the peer, drawing by drawing, as the figures of the
# clearing's goals are stated.
#   python3 corpus-summary.py [--each] FIGURES.txt...
# --each: a row per pocket first.
import statistics
import sys

LEFT_PCT = 1.0


def read(paths):
    pockets = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                words = line.split()
                if len(words) < 3:
                    continue
                fields = dict(w.split("=", 1) for w in words[2:] if "=" in w)
                pockets.setdefault(words[0], {})[words[1]] = fields
    return pockets


def number(fields, key):
    try:
        return float(fields[key])
    except (KeyError, ValueError):
        return None


def each(pockets):
    print("| pocket | length ours / peer | feed time ours / peer | generation s ours / peer | uncleared % ours / peer"
          " | over % ours / peer |")
    print("|---|---|---|---|---|---|")
    f = lambda v: "-" if v is None else "%.3g" % v
    for n in sorted(pockets):
        p = pockets[n]
        print("| %s | %s | %s | %s / %s | %s / %s | %s / %s |" % (
            n, f(ratio(p, "ours", "feed_mm", "peer", "feed_mm")), f(ratio(p, "ours", "time_min", "peer", "time_min")),
            f(get(p, "seconds", "generate_s")), f(get(p, "seconds", "peer_s")), f(pct(p, "ours", "uncleared_sweep")),
            f(pct(p, "peer", "uncleared_sweep")), f(get(p, "ours", "point_over_pct")), f(get(p, "peer", "point_over_pct"))))
    print()


def main():
    args = sys.argv[1:]
    pockets = read([a for a in args if a != "--each"])
    if "--each" in args:
        each(pockets)
    rows = [  # label, value of one pocket, worst is the largest (else the smallest)
        ("cutting length (feed mm), ours / peer",
         lambda p: ratio(p, "ours", "feed_mm", "peer", "feed_mm"), True),
        ("feed time at each program's feeds, ours / peer",
         lambda p: ratio(p, "ours", "time_min", "peer", "time_min"), True),
        ("generation, ours / peer",
         lambda p: ratio(p, "seconds", "generate_s", "seconds", "peer_s"), True),
        ("uncleared of the tool's sweep %, ours", lambda p: pct(p, "ours", "uncleared_sweep"), True),
        ("uncleared of the tool's sweep %, peer", lambda p: pct(p, "peer", "uncleared_sweep"), True),
        ("over 1.1x the stepover's engagement %, ours", lambda p: get(p, "ours", "point_over_pct"), True),
        ("over 1.1x the stepover's engagement %, peer", lambda p: get(p, "peer", "point_over_pct"), True),
        ("wall margin mm, ours", lambda p: get(p, "ours", "wall_margin"), False),
        ("wall margin mm, peer", lambda p: get(p, "peer", "wall_margin"), False),
        ("generation s, ours", lambda p: get(p, "seconds", "generate_s"), True),
        ("generation s, peer", lambda p: get(p, "seconds", "peer_s"), True),
    ]
    both = sum(1 for p in pockets.values() if "ours" in p and "peer" in p)
    print("%d pockets, %d with the peer's path beside ours" % (len(pockets), both))
    missing = sorted(n for n, p in pockets.items() if "peer" not in p)
    if missing:
        print("no peer path: " + " ".join(missing))
    # A shorter path that leaves stock is no better: length, time and
    # generation are compared where each program leaves under LEFT_PCT of
    # what the tool can sweep.
    cleared = {n: p for n, p in pockets.items()
               if all((pct(p, k, "uncleared_sweep") or 0) < LEFT_PCT for k in ("ours", "peer")) and "peer" in p}
    left = sorted(n for n, p in pockets.items() if "peer" in p and n not in cleared)
    if left:
        print("one program leaves %g %% or more (left out of the ratios marked *): %s" % (LEFT_PCT, " ".join(left)))
    print()
    print("| figure | median | worst | worst pocket |")
    print("|---|---|---|---|")
    for label, value, high in rows:
        ratio_row = "/ peer" in label
        for star, among in ((" *", cleared), ("", pockets)) if ratio_row else (("", pockets),):
            vals = [(v, n) for n, p in among.items() for v in [value(p)] if v is not None]
            if not vals:
                continue
            worst = max(vals) if high else min(vals)
            print("| %s%s | %.3g | %.3g | %s |" % (label, star, statistics.median(v for v, _ in vals), worst[0],
                                                  worst[1]))


def get(p, kind, key):
    return number(p.get(kind, {}), key)


def pct(p, kind, key):
    v = get(p, kind, key)
    return None if v is None else 100 * v


def ratio(p, ka, a, kb, b):
    x, y = get(p, ka, a), get(p, kb, b)
    return x / y if x is not None and y else None


main()
