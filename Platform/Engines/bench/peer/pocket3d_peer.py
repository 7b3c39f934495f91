# Runs FreeCAD's z-level roughing (the open peer of our 3-axis roughing) on
# one case written by `Roughing3dBench --export DIR`: DIR/NAME.case names
# the mesh, the box stock, the tool and the steps. PEER_OP picks the
# operation: "waterline" (default: Waterline, its own "Experimental"
# algorithm, each layer cleared by offsets inside the part's outline at
# that layer and every layer above it, which is what a 3-axis tool can
# reach) or "pocket3d" (3-D Pocket over the stock area: it clears each
# layer's section of the stock less the part, under overhangs too, where
# the tool's shank would go through the part). Writes DIR/NAME.peer.moves
# (one move a line: "G0|G1 x y z" or "G2|G3 x y z cx cy", absolute) and
# DIR/NAME.peer.time (seconds: the mesh made a solid, the operation's
# computation). Run under freecadcmd with PEER_CASE=DIR/NAME; used only to
# compare against our job, never by the program.
import os
import sys
import time
import types

import FreeCAD
import Mesh
import Part
from PathScripts import PathJob, PathPocket, PathStock, PathToolBit, PathUtils  # noqa: F401


# Waterline will not load without OpenCamLib (not packaged for Debian),
# though its "Experimental" algorithm asks it only for the cutter's size.
class _Cutter:
    def __init__(self, diameter, length, *rest):
        self.diameter, self.length = diameter, length

    def getDiameter(self):
        return self.diameter

    def getLength(self):
        return self.length


if "ocl" not in sys.modules:
    try:
        import ocl  # noqa: F401
    except ImportError:
        stand_in = types.ModuleType("ocl")
        stand_in.CylCutter = stand_in.BallCutter = stand_in.BullCutter = stand_in.ConeCutter = _Cutter
        sys.modules["ocl"] = stand_in
from PathScripts import PathWaterline  # noqa: E402

# Its "Offset" clearing hands the offset area, a compound, where a list of
# loose outline faces is read (0.20: "object of type 'Part.Compound' has
# no len()"). The offset area's faces already hold their holes: they are
# the solid areas.
_solid_areas = PathWaterline.ObjectWaterline._getSolidAreasFromPlanarFaces


def _solid_areas_of_faces(self, faces):
    if not isinstance(faces, list) and hasattr(faces, "Faces"):
        return list(faces.Faces) or False
    return _solid_areas(self, faces)


PathWaterline.ObjectWaterline._getSolidAreasFromPlanarFaces = _solid_areas_of_faces

# It also passes its work plane where getOffsetArea takes removeHoles, so
# every layer's offsets lose the part's outline and clear the stock's
# whole outline through the part.
_offset_area = PathUtils.getOffsetArea


def _offset_area_on_plane(shape, offset, removeHoles=False, *rest, **named):
    if isinstance(removeHoles, Part.Shape):
        named["plane"] = removeHoles
        removeHoles = False
    return _offset_area(shape, offset, removeHoles, *rest, **named)


PathUtils.getOffsetArea = _offset_area_on_plane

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
shape.sewShape()
solid = Part.makeSolid(shape)
# A mesh wound inside out makes a solid of negative volume: turned right
# way out for the booleans and slices.
if solid.Volume < 0:
    solid.reverse()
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


def unbound(op):
    # The set-up sheet binds the depths and heights to expressions (the
    # step down to the tool's diameter, the depths to the model) that a
    # recompute would put back over the values given here.
    for prop in ("StepDown", "StartDepth", "FinalDepth", "SafeHeight", "ClearanceHeight", "StepOver"):
        if hasattr(op, prop):
            op.setExpression(prop, None)
    return op


which = os.environ.get("PEER_OP", "waterline")
if which == "pocket3d":
    op = unbound(PathPocket.Create("Pocket3D", parentJob=job))
    op.ProcessStockArea = True
    op.StepOver = int(round(100.0 * settings["stepover"][0] / tool))
    op.ExtraOffset = settings["xy"][0]
    op.OffsetPattern = "Offset"
    op.FinalDepth = bb.ZMin + settings["zs"][0]
else:
    op = unbound(PathWaterline.Create("Waterline", parentJob=job))
    op.Algorithm = "Experimental"
    op.BoundBox = "Stock"
    op.LayerMode = "Multi-pass"
    op.CutPattern = "Offset"
    op.StepOver = 100.0 * settings["stepover"][0] / tool
    # The tool centre keeps the radius off the outline; the stock to leave more.
    op.BoundaryAdjustment = -settings["xy"][0]
    # Layers are cut "Z Stock to Leave" above where the outline is taken.
    op.DepthOffset = settings["zs"][0]
    op.FinalDepth = bb.ZMin
op.StepDown = settings["doc"][0]
op.StartDepth = z1
op.ClearanceHeight = z1 + 10
op.SafeHeight = z1 + 2
if os.environ.get("PEER_DEBUG"):
    from PathScripts import PathLog

    PathLog.setLevel(PathLog.Level.DEBUG, "PathWaterline")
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
