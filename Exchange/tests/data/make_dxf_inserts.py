#!/usr/bin/python3
# Writes dxf_inserts.dxf with ezdxf and prints, per layer, what ezdxf itself
# makes of the model space: curve count, bounding box and total length. The
# reader's test compares its curves against these numbers.
import math
import sys

import ezdxf
from ezdxf import path

doc = ezdxf.new("R2010")
square = doc.blocks.new("Square", base_point=(0, 0))
square.add_line((0, 0), (20, 0))
square.add_lwpolyline([(20, 0, 0), (20, 20, 1.0), (0, 20, 0)], format="xyb")
square.add_arc((0, 10), 10, 90, 270)
square.add_circle((10, 10), 3)
# A block with its base point away from the origin, and one inside another.
offset = doc.blocks.new("Offset", base_point=(5, 5))
offset.add_line((5, 5), (15, 5))
nested = doc.blocks.new("Nested")
nested.add_blockref("Square", (0, 0), dxfattribs={"xscale": 0.5, "yscale": 0.5})
nested.add_line((0, 0), (-5, 0))
# Never inserted: nothing of it may be machined.
unused = doc.blocks.new("Unused")
unused.add_line((0, 0), (1000, 1000))

msp = doc.modelspace()
msp.add_blockref("Square", (50, 50), dxfattribs={"layer": "Moved"})
msp.add_blockref("Square", (100, 0), dxfattribs={"layer": "Turned", "xscale": 2, "yscale": 2, "rotation": 90})
msp.add_blockref("Square", (0, -50), dxfattribs={"layer": "Mirrored", "xscale": -1})
msp.add_blockref("Offset", (0, 0), dxfattribs={"layer": "Based"})
msp.add_blockref("Nested", (200, 0), dxfattribs={"layer": "Nested", "rotation": 30})
msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "Plain"})
doc.layouts.get("Layout1").add_line((0, 0), (500, 0), dxfattribs={"layer": "Paper"})

out = sys.argv[1] if len(sys.argv) > 1 else "dxf_inserts.dxf"
doc.saveas(out)

read = ezdxf.readfile(out)
layers = {}


def walk(entities, layer):
    for e in entities:
        own = e.dxf.layer if e.dxf.layer != "0" else layer
        if e.dxftype() == "INSERT":
            walk(e.virtual_entities(), own)
            continue
        layers.setdefault(own, []).append(e)


walk(read.modelspace(), "0")
for name, es in sorted(layers.items()):
    # Fine Bezier pieces: ezdxf's coarse default is off by about 1e-3.
    pts_all = []
    length = 0.0
    for e in es:
        pts = list(path.make_path(e, segments=64).flattening(1e-7))
        pts_all += pts
        length += sum(math.dist(a, b) for a, b in zip(pts[:-1], pts[1:]))
    xs = [p.x for p in pts_all]
    ys = [p.y for p in pts_all]
    print(f'{{"{name}", {min(xs):.6f}, {min(ys):.6f}, {max(xs):.6f}, {max(ys):.6f}, {length:.4f}}},')
