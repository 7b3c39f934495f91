# Runs FreeCAD's Adaptive2d (the open peer) on every NAME.loops file in the
# folder named by PEER_DIR (only PEER_NAME's, when set) and writes
# NAME.peer.ngc (LinuxCNC G-code, one level) and NAME.peer.time (seconds in
# Execute: wall clock, processor; the helix diameter used). Run under
# freecadcmd; used only to compare against our clearing.
import math
import os
import sys
import tempfile
import time

import area

TOLERANCE = 0.1  # the peer's usual accuracy


def read_loops(path):
    settings, loops = {}, []
    with open(path) as f:
        lines = [l.split() for l in f if l.strip()]
    i = 0
    while i < len(lines):
        words = lines[i]
        if words[0] == "loop":
            n = int(words[2])
            pts = [(float(x), float(y)) for x, y in lines[i + 1:i + 1 + n]]
            loops.append((words[1], pts))
            i += 1 + n
        else:
            settings[words[0]] = float(words[1])
            i += 1
    return settings, loops


def motion_types():
    # The enum's values as the outputs give them.
    t = area.AdaptiveMotionType
    return int(t.Cutting), int(t.LinkClear), int(t.LinkNotClear), int(t.LinkClearAtPrevPass)


class NC:
    def __init__(self):
        self.lines = ["(Adaptive2d, tolerance %g)" % TOLERANCE, "G21 G17 G40 G49 G80 G90 G94", "S10000 M3"]
        self.feed = None

    def f(self, feed):
        if feed != self.feed:
            self.feed = feed
            return " F%.1f" % feed
        return ""

    def rapid(self, x=None, y=None, z=None):
        self.lines.append("G0" + self.xyz(x, y, z))

    def line(self, x, y, z, feed):
        self.lines.append("G1" + self.xyz(x, y, z) + self.f(feed))

    def arc_ccw(self, x, y, z, i, j, feed):
        self.lines.append("G3" + self.xyz(x, y, z) + " I%.4f J%.4f" % (i, j) + self.f(feed))

    @staticmethod
    def xyz(x, y, z):
        out = ""
        for w, v in (("X", x), ("Y", y), ("Z", z)):
            if v is not None:
                out += " %s%.4f" % (w, v)
        return out


def to_nc(results, s):
    cutting, link_clear, link_not_clear, link_prev = motion_types()
    top, level = s["top"], s["level"]
    safe = top + s["clearance"]
    nc = NC()
    nc.rapid(z=s["rapid"])
    for r in results:
        cx, cy = r.HelixCenterPoint
        sx, sy = r.StartPoint
        rh = math.hypot(sx - cx, sy - cy)
        # The entry: a helix around the centre through the start point, down
        # at the ramp angle, then one turn at the level.
        nc.rapid(z=s["rapid"])
        nc.rapid(sx, sy)
        nc.rapid(z=safe)
        a0 = math.atan2(sy - cy, sx - cx)
        if rh > 1e-6:
            per_turn = 2 * math.pi * rh * math.tan(math.radians(s["ramp_angle"]))
            z = safe
            while z > level + 1e-9:
                z = max(level, z - per_turn / 2)
                a0 += math.pi
                x, y = cx + rh * math.cos(a0), cy + rh * math.sin(a0)
                nc.arc_ccw(x, y, z, cx - sx, cy - sy, s["ramp"])
                sx, sy = x, y
            for _ in range(2):
                a0 += math.pi
                x, y = cx + rh * math.cos(a0), cy + rh * math.sin(a0)
                nc.arc_ccw(x, y, level, cx - sx, cy - sy, s["ramp"])
                sx, sy = x, y
        else:
            nc.line(sx, sy, level, s["ramp"])
        for mtype, pts in r.AdaptivePaths:
            if not pts:
                continue
            mtype = int(mtype)
            if mtype == cutting:
                for x, y in pts:
                    nc.line(x, y, level, s["feed"])
            elif mtype in (link_clear, link_prev):
                for x, y in pts:
                    nc.line(x, y, level, s["high"])
            else:
                nc.rapid(z=safe)
                nc.rapid(pts[-1][0], pts[-1][1])
                nc.line(None, None, level, s["ramp"])
    nc.rapid(z=s["rapid"])
    nc.lines += ["M5", "M30"]
    return "\n".join(nc.lines) + "\n"


def run(path):
    s, loops = read_loops(path)
    a2d = area.Adaptive2d()
    a2d.tolerance = TOLERANCE
    a2d.toolDiameter = s["tool"]
    a2d.stepOverFactor = s["stepover"] / s["tool"]
    a2d.stockToLeave = s["stock"]
    parts = [pts for kind, pts in loops if kind == "part"]
    material = [pts for kind, pts in loops if kind == "material"]
    if material:
        # Open stock: clear the material outside the parts.
        a2d.opType = area.AdaptiveOperationType.ClearingOutside
        stock = material
    else:
        a2d.opType = area.AdaptiveOperationType.ClearingInside
        xs = [p[0] for pts in parts for p in pts]
        ys = [p[1] for pts in parts for p in pts]
        m = s["tool"]
        stock = [[(min(xs) - m, min(ys) - m), (max(xs) + m, min(ys) - m), (max(xs) + m, max(ys) + m),
                  (min(xs) - m, max(ys) + m)]]
    # A helix of the tool's diameter cannot enter narrow regions (the peer
    # says "Start point not found"): as a user would lower the helix limit,
    # the largest of three sizes that misses the fewest is taken, with the
    # time of that run.
    best = None
    for helix in (s["tool"], s["tool"] / 2, s["tool"] / 4):
        a2d.helixRampDiameter = helix
        with tempfile.TemporaryFile(mode="w+") as said:
            sys.stdout.flush()
            sys.stderr.flush()
            saved = [os.dup(1), os.dup(2)]
            os.dup2(said.fileno(), 1)
            os.dup2(said.fileno(), 2)
            try:
                t0, c0 = time.perf_counter(), time.process_time()
                results = a2d.Execute(stock, parts, lambda paths: False)
                seconds, cpu = time.perf_counter() - t0, time.process_time() - c0
            finally:
                for fd, copy in enumerate(saved, 1):
                    os.dup2(copy, fd)
                    os.close(copy)
            said.seek(0)
            missed = said.read().count("Start point not found")
        if best is None or missed < best[0]:
            best = (missed, results, seconds, cpu, helix)
        if missed == 0:
            break
    _, results, seconds, cpu, helix = best
    base = path[:-len(".loops")]
    with open(base + ".peer.ngc", "w") as f:
        f.write(to_nc(results, s))
    with open(base + ".peer.time", "w") as f:
        f.write("%.3f %.3f %g\n" % (seconds, cpu, helix))


folder = os.environ["PEER_DIR"]
# PEER_NAME: that pocket only.
only = os.environ.get("PEER_NAME")
for name in sorted(os.listdir(folder)):
    if name.endswith(".loops") and (not only or name == only + ".loops"):
        run(os.path.join(folder, name))
