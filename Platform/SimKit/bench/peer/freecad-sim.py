# Plays one of SimKitBench's G-code programs through FreeCAD's height-field
# simulator (PathSimulator under freecadcmd) and appends one result line in
# SimKitBench's format to the file SIMKIT_PEER_OUT:
#   SIMKIT_PEER_FILE  the program (NAME.ngc as SimKitBench writes it)
#   SIMKIT_PEER_CELL  the resolution, mm
# Only the loop applying the commands is timed. The removed volume is the
# stock's before less after, each from the simulator's result meshes: the
# integral of z over their facets' signed areas in the XY plane, which holds
# without the side walls (the meshes it returns need not be closed).
# Used only to compare against our kernel; not part of the program.
#
# The module as help() and trials show it: PathSim().BeginSimulation(box
# shape, resolution); SetToolShape(solid standing on its tip at the origin,
# resolution); ApplyCommand(placement, command) cuts from the placement
# along the command (G0 cuts too) and returns the new placement;
# GetResultMesh() gives two meshes, the stock's untouched faces and the cut
# ones. Its grid holds length / resolution + 1 cells along x and y.
import os
import resource
import time

import FreeCAD
import Part
import Path
import PathSimulator


def header(path):
    info = {}
    motions = []
    with open(path) as f:
        for line in f:
            if line.startswith("("):
                words = line.strip("()\n").split()
                if words and words[0] in ("simkit-bench", "stock", "tool", "exact"):
                    info[words[0]] = words[1:]
            elif line[:2] in ("G0", "G1", "G2", "G3") and line[2] == " ":
                motions.append(line)
    return info, motions


def mesh_volume(meshes):
    try:
        import numpy as np
    except ImportError:
        np = None
    v = 0.0
    for m in meshes:
        pts, facets = m.Topology
        if not facets:
            continue
        if np is not None:
            p = np.array([(q.x, q.y, q.z) for q in pts])
            f = np.array(facets)
            a, b, c = p[f[:, 0]], p[f[:, 1]], p[f[:, 2]]
            area = 0.5 * ((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1]))
            v += float(np.sum(area * (a[:, 2] + b[:, 2] + c[:, 2]) / 3.0))
        else:
            for i, j, k in facets:
                a, b, c = pts[i], pts[j], pts[k]
                area = 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y))
                v += area * (a.z + b.z + c.z) / 3.0
    return v


def main():
    path = os.environ["SIMKIT_PEER_FILE"]
    cell = float(os.environ["SIMKIT_PEER_CELL"])
    out = os.environ["SIMKIT_PEER_OUT"]
    info, motions = header(path)
    name = info["simkit-bench"][1]
    x0, y0, z0, x1, y1, z1 = map(float, info["stock"])
    diameter, length = float(info["tool"][1]), float(info["tool"][2])
    exact = float(info["exact"][0]) if "exact" in info else -1.0

    sim = PathSimulator.PathSim()
    # Its grid takes one cell more than the box's length over the
    # resolution; a box one cell shorter gives the same stock as ours.
    stock = Part.makeBox(x1 - x0 - cell, y1 - y0 - cell, z1 - z0, FreeCAD.Vector(x0, y0, z0))
    sim.BeginSimulation(stock, cell)
    sim.SetToolShape(Part.makeCylinder(0.5 * diameter, length), cell)
    v0 = mesh_volume(sim.GetResultMesh())
    commands = Path.Path("".join(motions)).Commands
    first = commands[0].Placement.Base
    placement = FreeCAD.Placement(first, FreeCAD.Rotation())
    todo = commands[1:]

    start = time.perf_counter()
    for c in todo:
        placement = sim.ApplyCommand(placement, c)
    seconds = time.perf_counter() - start

    removed = v0 - mesh_volume(sim.GetResultMesh())
    box = (x1 - x0) * (y1 - y0) * (z1 - z0)
    rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    line = ("simkit-bench side=freecad program=%s cell=%g threads=1 moves=%d sim_s=%.4f moves_per_s=%.1f "
            "removed=%.4f exact=%.4f error_pct=%.4f peak_rss_mb=%.1f model_mb=0 collisions=0 stock_pct=%.4f\n" % (
                name, cell, len(todo), seconds, len(todo) / seconds if seconds > 0 else 0.0, removed, exact,
                100.0 * (removed - exact) / exact if exact > 0 else 0.0, rss, 100.0 * (v0 - box) / box))
    with open(out, "a") as f:
        f.write(line)


main()
