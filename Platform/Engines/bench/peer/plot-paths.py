# Plots the moves pocket-judge wrote (NAME.PROGRAM.xy: x y z feed) beside
# each other, one PNG per pocket over the pocket's loops (black): cuts at
# the level in blue, slots in red, links at the high feed in orange, entries
# and plunges in green, rapids and moves above the stock in grey.
import glob
import os
import sys

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
from matplotlib.collections import LineCollection

folder = sys.argv[1]
names = sorted({os.path.basename(p).split(".")[0] for p in glob.glob(os.path.join(folder, "*.xy"))})
for name in names:
    programs = [p for p in ("ours", "peer", "offsets") if os.path.exists(os.path.join(folder, "%s.%s.xy" % (name, p)))]
    fig, axes = plt.subplots(1, len(programs), figsize=(7 * len(programs), 7), squeeze=False)
    settings, loops = {}, []
    with open(os.path.join(folder, name + ".loops")) as f:
        for line in f:
            w = line.split()
            if w[0] == "loop":
                loops.append([])
            elif loops:
                loops[-1].append((float(w[0]), float(w[1])))
            else:
                settings[w[0]] = float(w[1])
    for ax, program in zip(axes[0], programs):
        ax.add_collection(LineCollection([l + l[:1] for l in loops], colors="black", linewidths=0.8))
        rows = [list(map(float, l.split())) for l in open(os.path.join(folder, "%s.%s.xy" % (name, program)))]
        low = settings["level"]
        kinds = {"air": [], "entry": [], "cut": [], "slot": [], "link": []}
        for a, b in zip(rows, rows[1:]):
            if b[3] == 0 or min(a[2], b[2]) >= 0:
                kind = "air"
            elif abs(a[2] - b[2]) > 1e-6 or b[2] > low + 1e-6:
                kind = "entry"
            elif b[3] == settings["slot"]:
                kind = "slot"
            elif b[3] == settings["high"]:
                kind = "link"
            else:
                kind = "cut"
            kinds[kind].append([(a[0], a[1]), (b[0], b[1])])
        for kind, colour, width in (("air", "0.8", 0.4), ("cut", "blue", 0.4), ("link", "orange", 0.4),
                                    ("slot", "red", 0.8), ("entry", "green", 0.8)):
            ax.add_collection(LineCollection(kinds[kind], colors=colour, linewidths=width))
        ax.autoscale()
        ax.set_aspect("equal")
        ax.set_title("%s: %s" % (name, program))
    fig.savefig(os.path.join(folder, name + ".png"), dpi=110)
    plt.close(fig)
