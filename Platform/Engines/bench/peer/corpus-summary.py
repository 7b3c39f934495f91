# Median and worst over the pockets of one or more run-peer.sh figures.txt
# files: ours against the peer, drawing by drawing, as the figures of the
# clearing's goals are stated.
#   python3 corpus-summary.py FIGURES.txt...
import statistics
import sys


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


def main():
    pockets = read(sys.argv[1:])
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
    print()
    print("| figure | median | worst | worst pocket |")
    print("|---|---|---|---|")
    for label, value, high in rows:
        vals = [(v, n) for n, p in pockets.items() for v in [value(p)] if v is not None]
        if not vals:
            continue
        worst = max(vals) if high else min(vals)
        print("| %s | %.3g | %.3g | %s |" % (label, statistics.median(v for v, _ in vals), worst[0], worst[1]))


def get(p, kind, key):
    return number(p.get(kind, {}), key)


def pct(p, kind, key):
    v = get(p, kind, key)
    return None if v is None else 100 * v


def ratio(p, ka, a, kb, b):
    x, y = get(p, ka, a), get(p, kb, b)
    return x / y if x is not None and y else None


main()
