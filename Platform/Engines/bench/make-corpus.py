# Writes corpus.txt: the drawings chosen for the clearing corpus, each at
# settings drawn from the ranges a user might pick (seeded, so the list is
# the same every time), and the drawings looked at that make no pocket, with
# the reason pocket-judge gives.
#   python3 make-corpus.py POCKET_JUDGE > corpus.txt
import os
import random
import subprocess
import sys

LIBRECAD = "/usr/share/librecad/library/"
OPENSCAD = "/usr/share/openscad/testdata/dxf/"
# Shapes unlike each other: near-copies (mirror images, the same circle in
# another symbol) and bare triangles and rectangles beyond a few are left out.
CHOSEN = [OPENSCAD + n + ".dxf" for n in (
    "arc", "circle-advanced", "circle-double", "circle-small", "circle", "lwpolyline-closed", "multiple-layers",
    "polygon-concave-hole", "polygon-concave-simple", "polygon-concave", "polygon-holes-touch",
    "polygon-many-holes", "polygon8", "polygons", "transform-insert")] + [LIBRECAD + n + ".dxf" for n in (
    "algoritm/alg27", "algoritm/alg35", "algoritm/alg4", "algoritm/alg14", "algoritm/alg23", "block/blk1",
    "block/block2", "block/block10", "block/block13", "block/block19", "block/block7",
    "elektro/electric_appliances/elk58", "elektro/electric_appliances/elk60", "elektro/motor/m3",
    "kinetics/kin38", "plan/air_water/aw21", "plan/air_water/aw24", "plan/air_water/aw25", "plan/air_water/wt12",
    "plan/architect/Bathroom-basin-V", "plan/architect/Bathroom-bath-E", "plan/architect/Table-bed-E",
    "plan/architect/Table-dining-E", "plan/gasification/ga3", "plan/power_engineering/pe9",
    "plan/vegetation/v19", "plan/vegetation/v21", "plan/vegetation/v24")]
TOOLS = (3, 4, 5, 6, 8, 10, 12, 16)
SETTINGS_PER_DRAWING = 3


def neat(x):
    return float("%.2g" % x)


def reason(rest):
    return rest.split(":")[0]


def main():
    judge = sys.argv[1]
    rng = random.Random(44)
    every = [os.path.join(d, f) for top in (OPENSCAD, LIBRECAD) for d, _, fs in os.walk(top) for f in fs
             if f.endswith(".dxf")]
    scan = {}
    for chunk in range(0, len(every), 200):
        out = subprocess.run([judge, "scan"] + sorted(every)[chunk:chunk + 200], capture_output=True, text=True,
                             check=True).stdout
        for line in out.splitlines():
            path, verdict, rest = line.split(" ", 2)
            scan[path] = (verdict, rest)
    print("# The clearing corpus: NAME FILE SCALE STOCK TOOL STEPOVER SMOOTHING (mm; written by make-corpus.py).")
    print("# SCALE takes the drawing to 6-40 tool diameters where it lies outside; STOCK above 0 cuts the drawing's")
    print("# outer loops as a boss in a stock rectangle that far beyond them, else its loops are a pocket with")
    print("# islands. Stepover 8-40 % of the tool, smoothing radius 0-0.45 of it, tools 3-16, one level.")
    names = set()
    for path in CHOSEN:
        verdict, rest = scan[path]
        # Settings are drawn for a drawing that makes no pocket too, so that
        # the others keep theirs when the scan learns to refuse one.
        w = dict(kv.split("=") for kv in rest.split() if "=" in kv)
        size = max(float(w["width"]), float(w["height"]))
        base = os.path.basename(path)[:-4].replace("-", "_").lower()
        if base in names:
            base = os.path.basename(os.path.dirname(path)) + "_" + base
        names.add(base)
        for k in range(SETTINGS_PER_DRAWING):
            tool = rng.choice(TOOLS)
            across = size / tool
            scale = 1.0 if 6 <= across <= 40 else neat(rng.uniform(10, 30) * tool / size)
            stepover = round(tool * rng.uniform(0.08, 0.40), 2)
            smoothing = 0.0 if rng.random() < 0.15 else round(tool * rng.uniform(0.0, 0.45), 2)
            stock = round(tool * rng.uniform(0.5, 2.0), 1) if rng.random() < 0.25 else 0
            if verdict == "ok":
                print("%-26s %s %g %g %g %g %g" % ("%s_%s" % (base, "abc"[k]), path, scale, stock, tool, stepover,
                                                  smoothing))
        if verdict != "ok":
            print("# skipped %s: %s" % (path, reason(rest)))
    print("#")
    print("# Drawings of these folders that make no pocket:")
    for path in sorted(scan):
        verdict, rest = scan[path]
        if verdict != "ok" and path.startswith(OPENSCAD):
            print("#   %s: %s" % (path, reason(rest)))
    reasons = {}
    for path, (verdict, rest) in scan.items():
        if verdict != "ok" and path.startswith(LIBRECAD):
            key = "open outlines" if "open outline" in rest else reason(rest)
            reasons[key] = reasons.get(key, 0) + 1
    print("#   %s: %d drawings make pockets; %s" % (LIBRECAD, sum(v == "ok" for p, (v, r) in scan.items()
                                                                if p.startswith(LIBRECAD)),
                                                   ", ".join("%d %s" % (n, k) for k, n in sorted(reasons.items()))))


main()
