# Runs FreeCAD's 3-D Pocket (the open peer of our 3-axis roughing) on one
# case written by `Roughing3dBench --export DIR`: DIR/NAME.case names the
# mesh, the box stock, the tool and the steps. Writes DIR/NAME.peer.moves
# (one move a line: "G0|G1 x y z" or "G2|G3 x y z cx cy", absolute) and
# DIR/NAME.peer.time (seconds: the mesh made a solid, the operation's
# computation). Run under freecadcmd with PEER_CASE=DIR/NAME; used only to
# compare against our job, never by the program.
import os
import sys
import time

import FreeCAD
import Mesh
import Part
from PathScripts import PathJob, PathPocket, PathStock, PathToolBit  # noqa: F401

case = os.environ["PEER_CASE"]
settings = {}
with open(case + ".case") as f:
    for line in f:
        words = line.split()
        if len(words) >= 2:
            settings[words[0]] = words[1] if words[0] == "stl" else [float(w) for w in words[1:]]

doc = FreeCAD.newDocument("peer")
t0 = time.time()
mesh = Mesh.Mesh(settings["stl"])
shape = Part.Shape()
shape.makeShapeFromMesh(mesh.Topology, 0.01)
solid = Part.makeSolid(shape)
model = doc.addObject("Part::Feature", "Model")
model.Shape = solid
doc.recompute()
t_solid = time.time() - t0

x0, y0, z0, x1, y1, z1 = settings["stock"]
job = PathJob.Create("Job", [model])
bb = model.Shape.BoundBox
# The stock: the box our job cuts, as extents around the model.
stock = PathStock.CreateFromBase(
    job,
    FreeCAD.Vector(bb.XMin - x0, bb.YMin - y0, bb.ZMin - z0),
    FreeCAD.Vector(x1 - bb.XMax, y1 - bb.YMax, z1 - bb.ZMax),
)
old = job.Stock
job.Stock = stock
if old is not None and old != stock:
    doc.removeObject(old.Name)
tool = settings["tool"][0]
tc = job.Tools.Group[0]
tc.Tool.Diameter = tool
tc.HorizFeed = settings["feed"][0]
tc.VertFeed = settings["feed"][0] / 2
doc.recompute()

op = PathPocket.Create("Pocket3D", parentJob=job)
op.ProcessStockArea = True
op.StepOver = int(round(100.0 * settings["stepover"][0] / tool))
op.StepDown = settings["doc"][0]
op.ExtraOffset = settings["xy"][0]
op.OffsetPattern = "Offset"
op.FinalDepth = bb.ZMin + settings["zs"][0]
op.StartDepth = z1
op.ClearanceHeight = z1 + 10
op.SafeHeight = z1 + 2
t1 = time.time()
doc.recompute()
t_op = time.time() - t1

pos = [0.0, 0.0, z1 + 10]
lines = []
for c in op.Path.Commands:
    name = c.Name
    if name not in ("G0", "G00", "G1", "G01", "G2", "G02", "G3", "G03"):
        continue
    p = c.Parameters
    nxt = [p.get("X", pos[0]), p.get("Y", pos[1]), p.get("Z", pos[2])]
    kind = "G" + str(int(name[1:]))
    if kind in ("G2", "G3"):
        lines.append("%s %.6f %.6f %.6f %.6f %.6f" % (kind, nxt[0], nxt[1], nxt[2],
                                                      pos[0] + p.get("I", 0.0), pos[1] + p.get("J", 0.0)))
    else:
        lines.append("%s %.6f %.6f %.6f" % (kind, nxt[0], nxt[1], nxt[2]))
    pos = nxt
with open(case + ".peer.moves", "w") as f:
    f.write("\n".join(lines) + "\n")
with open(case + ".peer.time", "w") as f:
    f.write("%.3f %.3f\n" % (t_solid, t_op))
print("peer: %d moves, solid %.1f s, pocket %.1f s" % (len(lines), t_solid, t_op))
sys.exit(0)
