// SimKitBench: the simulation kernel on whole posted programs. The programs
// are the engine's benchmark pockets (engagement-controlled clearing, two
// levels) and the 3-axis roughing of a real mesh, written as G-code
// (G0/G1/G2/G3 with F) that this program and the peer script
// (bench/peer/freecad-sim.py) both read, so both run exactly the same moves.
// bench/peer/run-freecad.sh DIR BUILD runs the peer on DIR's programs and prints
// the table of both.
//
//   SimKitBench [--out DIR] [--cells 0.2,0.1,0.05] [--threads 1,8] [--roles ff,play] [--programs a,b] [--reuse]
//               [--heldout]
//       writes DIR/NAME.ngc (default simkit-bench), simulates each at each cell, thread count
//       and role in a process of its own (so the peak RSS is the case's), prints the table and
//       appends the result lines to DIR/ours.txt; then the 200x200x100 mm stock at 0.1 mm.
//       --reuse takes DIR's programs as they are (generating the head's takes a while);
//       --no-memory-goal leaves the large stock out; --heldout adds a set beyond the six
//       (other meshes roughed, the pockets with other tools: bearing_d10, gear_d3 ...), which
//       --programs also picks by name.
//   SimKitBench --run FILE.ngc --cell C --threads T [--role R]   one case, one result line
//   SimKitBench --memory-goal [--cell C] [--threads T] [--role R]  the large stock, filled and cut
//   SimKitBench --table FILE...                          the table of result lines
//   SimKitBench --lines [CASE [BLOCK]]                   a line across a small tool's sweep, alone and in blocks
//   SimKitBench --exact FILE.ngc                         the exact removed volume of any such file
//
// Roles: ff (fast forward: no step back, so no history) and play (history for step back as
// the facade keeps it by default). SIMKIT_BENCH_HISTORY=N keeps N pieces in either.
// SIMKIT_BENCH_STL=FILE writes the stock a --run case leaves as binary STL.
// Result lines ("simkit-bench key=value ..."): side, program, role, cell, threads, moves (motions
// after the first, which only places the tool), sim_s (the loop over the moves alone), cpu_s
// (its processor time over all threads: cpu_s / sim_s is how many cores the run got),
// moves_per_s, removed and exact (mm^3), error_pct, peak_rss_mb, model_mb, collisions, faults
// (page faults in the loop, all threads, pages populated in advance among them: each costs
// microseconds in the kernel), sys_s (the kernel's share of cpu_s: mostly those faults).
//
// The exact removed volume: every program here cuts with a flat end mill longer than the
// stock is deep, so the material removed at height z is the union of the discs of the tool
// along every part of the path whose tip lies at or below z. Its area comes from Clipper
// (the discs' outline within 0.2 um), cut to the stock's rectangle, and is integrated over
// z: constant between the cutting levels except where ramps and helices pass, sampled
// there, split where they rise (the bound it prints is what the sampling may miss). Arcs
// go in as chords within 1 um; rapids are left out: they must not cut (ours reports them
// as collisions).
#include "Platform/SimKit/Simulation.h"
#include "Platform/SimKit/ToolShape.h"

#include "Common/Util/ParamNames.h"
#include "Exchange/StlReader.h"
#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Corvane3dJob.h"
#include "Platform/Engines/MeshSlicer.h"
#include "Platform/Engines/MoveWriter.h"
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/bench/BenchPockets.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

using simkit::Box3;
using simkit::V3;

namespace {

double const kPi = 3.141592653589793;

// One motion as the G-code gives it: absolute end, arcs in the XY plane with
// their centre (absolute here, I/J in the file).
struct Cmd {
    int g = 0;  // 0 rapid, 1 line, 2 clockwise arc, 3 counter-clockwise arc
    V3 end;
    double cx = 0, cy = 0;
    double feed = 0;
};

struct Program {
    std::string name;
    Box3 stock;
    double toolDiameter = 0, toolLength = 0;  // flat end mill
    double exact = -1, exactBound = 0;        // removed volume, and how far off it may be
    std::vector<Cmd> cmds;
};

// ---- G-code out and in --------------------------------------------------

std::string num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", std::fabs(v) < 5e-7 ? 0.0 : v);
    std::string s = b;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string gcode(Program const& p)
{
    std::ostringstream s;
    s << "(simkit-bench program " << p.name << ")\n";
    s << "(stock " << num(p.stock.lo.x) << " " << num(p.stock.lo.y) << " " << num(p.stock.lo.z) << " "
      << num(p.stock.hi.x) << " " << num(p.stock.hi.y) << " " << num(p.stock.hi.z) << ")\n";
    s << "(tool flat " << num(p.toolDiameter) << " " << num(p.toolLength) << ")\n";
    if (p.exact >= 0) {
        char b[96];
        std::snprintf(b, sizeof b, "(exact %.6f %.6f)\n", p.exact, p.exactBound);
        s << b;
    }
    s << "G21 G90 G17\n";
    double feed = -1;
    V3 pos;
    for (Cmd const& c : p.cmds) {
        s << "G" << c.g << " X" << num(c.end.x) << " Y" << num(c.end.y) << " Z" << num(c.end.z);
        if (c.g >= 2)
            s << " I" << num(c.cx - pos.x) << " J" << num(c.cy - pos.y);
        if (c.g != 0 && c.feed != feed) {
            s << " F" << num(c.feed);
            feed = c.feed;
        }
        s << "\n";
        pos = c.end;
    }
    return s.str();
}

// Reads what gcode() writes (all axes on every motion, I/J relative to the start).
Program parseGcode(std::string const& text, std::string const& what)
{
    Program p;
    std::istringstream in(text);
    std::string line;
    V3 pos;
    double feed = 0;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty())
            continue;
        if (line[0] == '(') {
            std::istringstream w(line.substr(1, line.rfind(')') - 1));
            std::string key;
            w >> key;
            if (key == "simkit-bench") {
                w >> key >> p.name;
            } else if (key == "stock") {
                w >> p.stock.lo.x >> p.stock.lo.y >> p.stock.lo.z >> p.stock.hi.x >> p.stock.hi.y >> p.stock.hi.z;
            } else if (key == "tool") {
                w >> key >> p.toolDiameter >> p.toolLength;
            } else if (key == "exact") {
                w >> p.exact >> p.exactBound;
            }
            continue;
        }
        if (line.rfind("G21", 0) == 0)
            continue;
        Cmd c;
        c.end = pos;
        double i = 0, j = 0;
        bool hasG = false;
        std::istringstream w(line);
        std::string word;
        while (w >> word) {
            double v = std::strtod(word.c_str() + 1, nullptr);
            switch (word[0]) {
            case 'G': c.g = static_cast<int>(v); hasG = true; break;
            case 'X': c.end.x = v; break;
            case 'Y': c.end.y = v; break;
            case 'Z': c.end.z = v; break;
            case 'I': i = v; break;
            case 'J': j = v; break;
            case 'F': feed = v; break;
            default: throw std::runtime_error(what + ":" + std::to_string(lineNo) + ": unexpected word " + word);
            }
        }
        if (!hasG || c.g < 0 || c.g > 3)
            throw std::runtime_error(what + ":" + std::to_string(lineNo) + ": not a G0-G3 motion");
        c.cx = pos.x + i;
        c.cy = pos.y + j;
        c.feed = feed;
        p.cmds.push_back(c);
        pos = c.end;
    }
    if (p.stock.empty() || p.toolDiameter <= 0 || p.toolLength <= 0 || p.cmds.empty())
        throw std::runtime_error(what + ": no stock, tool or moves");
    return p;
}

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// ---- the programs -------------------------------------------------------

std::vector<Cmd> commands(engine2d::MoveList const& moves)
{
    std::vector<Cmd> out;
    double feed = 1000;
    V3 pos;
    bool has = false;
    for (engine2d::Move const& m : moves) {
        if (m.kind == engine2d::Move::Feed)
            feed = m.value;
        if (!m.isMotion())
            continue;
        Cmd c;
        c.end = V3(m.end[0], m.end[1], m.end[2]);
        c.feed = feed;
        c.g = m.kind == engine2d::Move::Rapid ? 0 : m.kind == engine2d::Move::Line ? 1 : m.kind == engine2d::Move::ArcCW ? 2 : 3;
        if (c.g >= 2) {
            if (!has)
                throw std::runtime_error("an arc before any position");
            engine2d::P2 ctr = engine2d::arcCentre(engine2d::P2(pos.x, pos.y), engine2d::P2(c.end.x, c.end.y), m.radius,
                                                  c.g == 3);
            c.cx = ctr[0];
            c.cy = ctr[1];
        }
        out.push_back(c);
        pos = c.end;
        has = true;
    }
    return out;
}

// Rounds outward to a multiple of 0.2 mm, so the stock's faces fall between
// the lines at every cell measured.
Box3 snapBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    auto lo = [](double v) { return 0.2 * std::floor(v / 0.2 + 1e-9); };
    auto hi = [](double v) { return 0.2 * std::ceil(v / 0.2 - 1e-9); };
    Box3 b;
    b.lo = V3(lo(x0), lo(y0), lo(z0));
    b.hi = V3(hi(x1), hi(y1), hi(z1));
    return b;
}

// One of the engine's benchmark pockets as a program, cut with its own settings.
bool pocketProgram(engine2d::bench::Pocket const& pk, Program* out)
{
    if (pk.loops.empty()) {
        std::cerr << "skipped " << pk.name << ": its drawing is missing\n";
        return false;
    }
    engine2d::PocketParams pp = engine2d::readPocketParams(pk.params);
    engine2d::PocketResult r = engine2d::generatePocket2d(pk.loops, pp);
    if (r.code != engine2d::kOk) {
        std::cerr << "skipped " << pk.name << ": the engine failed with " << r.code << "\n";
        return false;
    }
    // The stock: the material loops where the pocket has them (outside
    // them is air the tool may enter), else all the loops.
    bool material = std::any_of(pk.loops.begin(), pk.loops.end(), [](engine2d::BoundaryLoop const& l) {
        return l.type == engine2d::kMaterialLoop;
    });
    Box3 bb;
    for (engine2d::BoundaryLoop const& l : pk.loops)
        if (!material || l.type == engine2d::kMaterialLoop)
            for (auto const& q : l.points)
                bb.add(V3(q[0], q[1], pp.topZ));
    Program& p = *out;
    p.name = pk.name;
    // The pocket's floor stays: stock 2 mm below the bottom.
    p.stock = snapBox(bb.lo.x, bb.lo.y, pp.bottomZ - 2, bb.hi.x, bb.hi.y, pp.topZ);
    p.toolDiameter = pp.toolDiameter;
    p.toolLength = (p.stock.hi.z - p.stock.lo.z) + 10;
    p.cmds = commands(r.moves);
    return true;
}

std::vector<Program> pocketPrograms(std::vector<std::string> const& only)
{
    std::vector<Program> out;
    for (engine2d::bench::Pocket const& pk : engine2d::bench::allPockets()) {
        if (!only.empty() && std::find(only.begin(), only.end(), pk.name) == only.end())
            continue;
        Program p;
        if (pocketProgram(pk, &p))
            out.push_back(p);
    }
    return out;
}

// A mesh roughed 3-axis with a flat end mill: the file, the scale it is cut
// at, the tool, its stepover and depth of cut.
struct MeshJob {
    std::string name, file;
    double scale, tool, stepover, depth;
};

// OCCT's head.stl at half size, 108 x 181 x 42 mm, with a D6 flat end mill.
MeshJob const kHead{"head", "/usr/share/opencascade/data/stl/head.stl", 0.5, 6, 2.4, 3.0};

bool meshProgram(MeshJob const& job, Program* out)
{
    using namespace engine3d::fixtures;
    namespace names = util::paramNames;
    Mesh part;
    try {
        part = exchange::readStlFile(job.file);
    } catch (std::exception const& e) {
        std::cerr << "skipped " << job.name << ": " << e.what() << "\n";
        return false;
    }
    for (auto& v : part->vertices)
        v = P3(job.scale * v[0], job.scale * v[1], job.scale * v[2]);
    engine2d::IntScale probe(1);
    engine3d::MeshSlicer bounds(*part, probe);
    double x0, y0, x1, y1;
    bounds.xyBounds(&x0, &y0, &x1, &y1);
    double const tool = job.tool, m = 1.5 * tool;
    Box3 stock = snapBox(x0 - m, y0 - m, bounds.zMin() - 1, x1 + m, y1 + m, bounds.zMax() + 1);
    engine3d::Roughing3dInput in;
    in.part = part;
    in.stock = box(stock.lo.x, stock.lo.y, stock.lo.z, stock.hi.x, stock.hi.y, stock.hi.z);
    util::Parameterized& p = in.params;
    p.setParam(names::ToolDiameter, tool);
    p.setParam(names::SideMillStepover, job.stepover);
    p.setParam(names::DepthOfCut, job.depth);
    p.setParam(names::SlotDepthOfCut, job.depth);
    p.setParam(names::XYStockToLeave, 0.3);
    p.setParam(names::ZStockToLeave, 0.3);
    p.setParam(names::CutTolerance, 0.01);
    p.setParam(names::SmoothingRadius, 0.1 * tool);
    p.setParam(names::RapidPlaneZ, stock.hi.z + 10);
    p.setParam(names::PlungeClearance, 1.0);
    p.setParam(names::RepositionClearance, 1.0);
    p.setParam(names::Feedrate, 1000.0);
    p.setParam(names::HighFeedrate, 5000.0);
    p.setParam(names::RampFeedrate, 500.0);
    p.setParam(names::SlotFeedrate, 500.0);
    p.setParam(names::NumberOfConcurrentThreads, 8);
    engine3d::Roughing3dResult r = engine3d::generateRoughing3d(in, engine2d::JobControl());
    if (r.code != 0) {
        std::cerr << "skipped " << job.name << ": the 3-axis job failed with " << r.code << "\n";
        return false;
    }
    out->name = job.name;
    out->stock = stock;
    out->toolDiameter = tool;
    out->toolLength = (stock.hi.z - stock.lo.z) + 10;
    out->cmds = commands(r.moves);
    return true;
}

// Beyond the default six: other meshes, and the pockets with other tools, so
// a speed that holds only on the six shows.
std::vector<MeshJob> const kHeldOutMeshes{
    {"bearing_d10", "/usr/share/opencascade/data/stl/bearing.stl", 1.0, 10, 4, 2},
    {"propeller_d8", "/usr/share/opencascade/data/stl/propeller.stl", 0.15, 8, 3, 2.5},
    {"video_part_d4", "/usr/share/opencascade/data/stl/video_part.stl", 0.3, 4, 1.5, 1.5},
    {"shape_d6", "/usr/share/opencascade/data/stl/shape.stl", 0.5, 6, 2, 3},
    {"motor_d10", "/usr/share/opencascade/data/stl/motor.stl", 0.5, 10, 3.5, 4},
};

struct PocketJob {
    std::string name, pocket;
    double tool, stepover;
};

std::vector<PocketJob> const kHeldOutPockets{
    {"gear_d3", "gear", 3, 0.9},
    {"rectangle_islands_d6", "rectangle_islands", 6, 1.5},
    {"open_pocket_d16", "open_pocket", 16, 5},
    {"drawing_d4", "drawing", 4, 1.2},
};

std::vector<std::string> heldOutNames()
{
    std::vector<std::string> out;
    for (PocketJob const& j : kHeldOutPockets)
        out.push_back(j.name);
    for (MeshJob const& j : kHeldOutMeshes)
        out.push_back(j.name);
    return out;
}

std::vector<Program> heldOutPrograms(std::function<bool(std::string const&)> const& wanted)
{
    std::vector<Program> out;
    std::vector<engine2d::bench::Pocket> pockets;
    for (PocketJob const& j : kHeldOutPockets) {
        if (!wanted(j.name))
            continue;
        if (pockets.empty())
            pockets = engine2d::bench::allPockets();
        auto pk = std::find_if(pockets.begin(), pockets.end(),
                               [&](engine2d::bench::Pocket const& q) { return q.name == j.pocket; });
        if (pk == pockets.end())
            continue;
        engine2d::bench::Pocket other = *pk;
        other.name = j.name;
        other.params.setParam(util::paramNames::ToolDiameter, j.tool);
        other.params.setParam(util::paramNames::SideMillStepover, j.stepover);
        Program p;
        if (pocketProgram(other, &p))
            out.push_back(p);
    }
    for (MeshJob const& j : kHeldOutMeshes) {
        Program p;
        if (wanted(j.name) && meshProgram(j, &p))
            out.push_back(p);
    }
    return out;
}

// ---- the exact removed volume ------------------------------------------

// The signed turn (counter-clockwise positive) of an arc from `from`: G2
// turns clockwise, G3 counter-clockwise; the same start and end is a whole turn.
double arcSweep(Cmd const& c, V3 const& from)
{
    double sweep = std::atan2(c.end.y - c.cy, c.end.x - c.cx) - std::atan2(from.y - c.cy, from.x - c.cx);
    if (c.g == 3 && sweep <= 0)
        sweep += 2 * kPi;
    if (c.g == 2 && sweep >= 0)
        sweep -= 2 * kPi;
    return sweep;
}

struct Seg {
    V3 a, b;
};

// Feed moves as straight pieces, arcs as chords within `tol`.
std::vector<Seg> feedSegments(Program const& p, double tol)
{
    std::vector<Seg> out;
    V3 pos = p.cmds.front().end;
    for (std::size_t k = 1; k < p.cmds.size(); ++k) {
        Cmd const& c = p.cmds[k];
        if (c.g == 1) {
            out.push_back({pos, c.end});
        } else if (c.g >= 2) {
            double r = std::hypot(pos.x - c.cx, pos.y - c.cy);
            double a0 = std::atan2(pos.y - c.cy, pos.x - c.cx), sweep = arcSweep(c, pos);
            double step = r > tol ? 2 * std::acos(1 - tol / r) : kPi;
            int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step)));
            V3 prev = pos;
            for (int i = 1; i <= n; ++i) {
                double t = double(i) / n, a = a0 + t * sweep;
                V3 q = i == n ? c.end : V3(c.cx + r * std::cos(a), c.cy + r * std::sin(a), pos.z + t * (c.end.z - pos.z));
                out.push_back({prev, q});
                prev = q;
            }
        }
        pos = c.end;
    }
    return out;
}

void exactRemoved(Program* p)
{
    using namespace engine2d;
    IntScale scale(1e-5);
    double const arcTol = scale.toIntLength(2e-4), r = 0.5 * p->toolDiameter;
    double const zb = p->stock.lo.z, zt = p->stock.hi.z;
    // Chords change the band a disc sweeps only to second order.
    std::vector<Seg> segs = feedSegments(*p, 1e-3);
    IPath rect{scale.toInt(P2(p->stock.lo.x, p->stock.lo.y)), scale.toInt(P2(p->stock.hi.x, p->stock.lo.y)),
               scale.toInt(P2(p->stock.hi.x, p->stock.hi.y)), scale.toInt(P2(p->stock.lo.x, p->stock.hi.y))};
    IPaths stockArea{rect};
    auto pt = [&](V3 const& v) { return scale.toInt(P2(v.x, v.y)); };
    // Level paths: horizontal pieces by height, chained where they meet.
    std::map<long long, IPaths> levels;
    std::vector<Seg> slanted;
    for (Seg const& s : segs) {
        if (std::min(s.a.z, s.b.z) >= zt)
            continue;
        if (std::fabs(s.a.z - s.b.z) > 1e-9) {
            slanted.push_back(s);
            continue;
        }
        IPaths& l = levels[std::llround(s.a.z * 1e6)];
        if (!l.empty() && l.back().back() == pt(s.a))
            l.back().push_back(pt(s.b));
        else
            l.push_back(IPath{pt(s.a), pt(s.b)});
    }
    // The discs along paths, united. A dense clearing overlaps itself
    // everywhere: pieces of a few hundred points are swept and united apart,
    // then merged in pairs, which keeps each union small.
    auto sweepChunk = [&](IPaths const& paths) {
        IPaths out, open;
        for (IPath const& q : paths) {
            if (std::all_of(q.begin(), q.end(), [&](ClipperLib::IntPoint const& v) { return v == q.front(); })) {
                IPaths d = discPolygon(q.front(), scale.toIntLength(r), arcTol);
                out.insert(out.end(), d.begin(), d.end());
            } else {
                open.push_back(q);
            }
        }
        IPaths sw = sweepOpenPaths(open, scale.toIntLength(r), arcTol);
        out.insert(out.end(), sw.begin(), sw.end());
        return clipPolygons(out, IPaths(), ClipperLib::ctUnion);
    };
    auto sweep = [&](IPaths const& paths) {
        std::vector<IPaths> parts(1);
        std::size_t points = 0;
        for (IPath const& q : paths)
            for (std::size_t i = 0; i < q.size(); i += 256) {
                if (points >= 256) {
                    parts.emplace_back();
                    points = 0;
                }
                std::size_t j = std::min(q.size(), i + 257);
                parts.back().push_back(IPath(q.begin() + static_cast<std::ptrdiff_t>(i), q.begin() + static_cast<std::ptrdiff_t>(j)));
                points += j - i;
            }
        tbb::parallel_for(std::size_t(0), parts.size(), [&](std::size_t i) { parts[i] = sweepChunk(parts[i]); });
        while (parts.size() > 1) {
            std::vector<IPaths> next((parts.size() + 1) / 2);
            tbb::parallel_for(std::size_t(0), next.size(), [&](std::size_t i) {
                next[i] = parts[2 * i];
                if (2 * i + 1 < parts.size()) {
                    next[i].insert(next[i].end(), parts[2 * i + 1].begin(), parts[2 * i + 1].end());
                    next[i] = clipPolygons(next[i], IPaths(), ClipperLib::ctUnion);
                }
            });
            parts.swap(next);
        }
        return parts.front();
    };
    // Breakpoints: the levels inside the stock.
    std::vector<double> zs{zb, zt};
    for (auto const& kv : levels) {
        double z = kv.first * 1e-6;
        if (z > zb && z < zt)
            zs.push_back(z);
    }
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    IPaths below;  // union of the level sweeps at or below the interval's bottom
    auto levelIt = levels.begin();
    double volume = 0, bound = 0;
    for (std::size_t k = 0; k + 1 < zs.size(); ++k) {
        double a = zs[k], b = zs[k + 1];
        IPaths add;
        while (levelIt != levels.end() && levelIt->first * 1e-6 <= a + 1e-9) {
            IPaths s = sweep(levelIt->second);
            add.insert(add.end(), s.begin(), s.end());
            ++levelIt;
        }
        if (!add.empty()) {
            add.insert(add.end(), below.begin(), below.end());
            below = clipPolygons(add, IPaths(), ClipperLib::ctUnion);
        }
        auto area = [&](double z) {
            // The parts below z, chained where they follow on (a helix is one path).
            IPaths paths;
            bool open = false;
            for (Seg const& s : slanted) {
                bool aIn = s.a.z <= z, bIn = s.b.z <= z;
                if (!aIn && !bIn) {
                    open = false;
                    continue;
                }
                V3 cut = s.a + ((z - s.a.z) / (s.b.z - s.a.z)) * (s.b - s.a);
                V3 from = aIn ? s.a : cut, to = bIn ? s.b : cut;
                if (open && aIn && paths.back().back() == pt(from))
                    paths.back().push_back(pt(to));
                else
                    paths.push_back(IPath{pt(from), pt(to)});
                open = bIn;
            }
            IPaths all = sweep(paths);
            all.insert(all.end(), below.begin(), below.end());
            return scale.areaToReal(totalArea(clipPolygons(all, stockArea, ClipperLib::ctIntersection)));
        };
        bool ramps = std::any_of(slanted.begin(), slanted.end(),
                                 [&](Seg const& s) { return std::min(s.a.z, s.b.z) < b; });
        double h = b - a;
        if (!ramps) {
            volume += h * area(0.5 * (a + b));
            continue;
        }
        // Monotone in z: split where it rises until each piece's rise times
        // its height is small against its volume.
        std::function<void(double, double, double, double, int)> integrate = [&](double lo, double hi, double flo,
                                                                                  double fhi, int depth) {
            if (depth == 0 || (fhi - flo) * (hi - lo) <= 1e-5 * fhi * (b - a)) {
                volume += (hi - lo) * 0.5 * (flo + fhi);
                bound += (hi - lo) * 0.5 * (fhi - flo);
                return;
            }
            double mid = 0.5 * (lo + hi), fm = area(mid);
            integrate(lo, mid, flo, fm, depth - 1);
            integrate(mid, hi, fm, fhi, depth - 1);
        };
        integrate(a, b, area(a + 1e-9), area(b), 7);
    }
    p->exact = volume;
    p->exactBound = bound;
}

// ---- our simulation -----------------------------------------------------

class BoxShape : public simkit::RayShape {
public:
    explicit BoxShape(Box3 const& b) : m_box(b) {}
    Box3 bounds() const override { return m_box; }
    void ranges(int axis, double u, double v, std::vector<simkit::Range>& out) const override
    {
        int ia = simkit::nextAxis(axis), ib = simkit::nextNextAxis(axis);
        if (u >= m_box.lo[ia] && u <= m_box.hi[ia] && v >= m_box.lo[ib] && v <= m_box.hi[ib])
            out.push_back({m_box.lo[axis], m_box.hi[axis]});
    }

private:
    Box3 m_box;
};

// The process's own peak (getrusage's survives exec, so a case would show
// the peak of the process that started it).
double peakRssMb()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

struct Outcome {
    std::size_t moves = 0, collisions = 0;
    double seconds = 0, removed = 0, modelMb = 0;
    double cpuSeconds = 0;  // processor time of the loop, all threads
    long faults = 0;        // page faults in the loop, all threads
    double sysSeconds = 0;  // the kernel's share of cpuSeconds
};

// The process's processor time so far, all threads.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The process's page faults so far, all threads.
long processFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// The process's time in the kernel so far, all threads.
double processSystemSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// Plays the program through the facade as the verification does: feed moves
// cut, rapids only collide. The loop alone is timed.
std::string g_role = "ff";

// Pieces kept for step back: none in fast forward, the facade's default in
// play; SIMKIT_BENCH_HISTORY for either.
simkit::SimulationSettings benchSettings()
{
    simkit::SimulationSettings s;
    if (g_role == "ff")
        s.historyCap = 0;
    if (char const* v = std::getenv("SIMKIT_BENCH_HISTORY"))
        s.historyCap = static_cast<std::size_t>(std::atol(v));
    return s;
}

Outcome play(simkit::TriDexel model, Program const& p, int threads)
{
    simkit::Simulation sim(std::move(model), benchSettings());
    sim.setThreadCount(threads);
    simkit::ToolSpec spec;
    spec.diameter = p.toolDiameter;
    spec.lengthOfCut = spec.overallLength = p.toolLength;
    sim.selectTool(sim.addTool(spec));
    V3 const up(0, 0, 1);
    sim.setPose(p.cmds.front().end, up);
    Outcome o;
    double v0 = sim.volume();
    auto start = std::chrono::steady_clock::now();
    double const cpuStart = processCpuSeconds();
    long const faultsStart = processFaults();
    double const sysStart = processSystemSeconds();
    V3 pos = p.cmds.front().end;
    if (g_role == "ff") {
        // Fast forward hands the facade the motions in runs.
        std::vector<simkit::Simulation::Motion> run;
        auto flush = [&] {
            for (simkit::MoveResult const& r : sim.moveRun(run))
                o.collisions += r.collisions.size();
            o.moves += run.size();
            run.clear();
        };
        for (std::size_t k = 1; k < p.cmds.size(); ++k) {
            Cmd const& c = p.cmds[k];
            simkit::Simulation::Motion m;
            m.interaction = c.g == 0 ? simkit::Interaction::CollideOnly : simkit::Interaction::Cut;
            m.cut = static_cast<std::int32_t>(k);
            if (c.g <= 1) {
                m.tip = c.end;
            } else {
                m.arc = true;
                m.centre = V3(c.cx, c.cy, pos.z);
                m.sweepDegrees = arcSweep(c, pos) * 180 / kPi;
                m.heightChange = c.end.z - pos.z;
            }
            run.push_back(m);
            pos = c.end;
            if (run.size() >= 4096)
                flush();
        }
        flush();
    }
    for (std::size_t k = 1; k < p.cmds.size() && g_role != "ff"; ++k) {
        Cmd const& c = p.cmds[k];
        auto how = c.g == 0 ? simkit::Interaction::CollideOnly : simkit::Interaction::Cut;
        std::int32_t cut = static_cast<std::int32_t>(k);
        simkit::MoveResult r;
        if (c.g <= 1) {
            r = sim.moveLinear(c.end, up, how, cut);
        } else {
            // The tool stays where the turn leaves it, as the verification's
            // cutter leaves it: placing it anew would throw away what the
            // next cut knows of the hole it starts in.
            r = sim.moveArc(V3(c.cx, c.cy, pos.z), up, arcSweep(c, pos) * 180 / kPi, c.end.z - pos.z, how, cut);
        }
        o.collisions += r.collisions.size();
        pos = c.end;
        ++o.moves;
    }
    // A run may return with its lines across z still cutting: they count.
    sim.stock();
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.cpuSeconds = processCpuSeconds() - cpuStart;
    o.faults = processFaults() - faultsStart;
    o.sysSeconds = processSystemSeconds() - sysStart;
    o.removed = v0 - sim.volume();
    o.modelMb = sim.stock().memoryBytes() / 1048576.0;
    // To look at what a program leaves: the stock as binary STL.
    if (char const* stl = std::getenv("SIMKIT_BENCH_STL"))
        if (*stl)
            sim.writeStl(stl);
    return o;
}

simkit::TriDexel stockModel(Box3 const& stock, double cell)
{
    simkit::TriDexel model(stock, cell);
    model.add(BoxShape(stock), simkit::kInitialFace);
    return model;
}

std::string resultLine(std::string const& side, std::string const& program, double cell, int threads,
                       Outcome const& o, double exact)
{
    char b[512];
    std::snprintf(b, sizeof b,
                  "simkit-bench side=%s program=%s role=%s cell=%g threads=%d moves=%zu sim_s=%.4f cpu_s=%.4f "
                  "moves_per_s=%.1f removed=%.4f exact=%.4f error_pct=%.4f peak_rss_mb=%.1f model_mb=%.1f "
                  "collisions=%zu faults=%ld sys_s=%.4f",
                  side.c_str(), program.c_str(), g_role.c_str(), cell, threads, o.moves, o.seconds, o.cpuSeconds,
                  o.seconds > 0 ? o.moves / o.seconds : 0.0, o.removed, exact,
                  exact > 0 ? 100 * (o.removed - exact) / exact : 0.0, peakRssMb(), o.modelMb, o.collisions, o.faults, o.sysSeconds);
    return b;
}

// The lines across a shape at a height, as a grid asks them: a line at a
// time (a call, a clear and the answer a line) or a block of columns in one
// call. Kept out of line so callgrind can count each alone.
__attribute__((noinline)) std::size_t askLines(simkit::RayShape const& s, int axis, std::vector<double> const& heights,
                                               std::vector<double> const& w, std::vector<simkit::Range>& out)
{
    std::size_t n = 0;
    for (double z : heights)
        for (double x : w) {
            out.clear();
            if (axis == 0)
                s.ranges(0, x, z, out);
            else
                s.ranges(1, z, x, out);
            n += out.size();
        }
    return n;
}

__attribute__((noinline)) std::size_t askBlocks(simkit::RayShape const& s, int axis, std::vector<double> const& heights,
                                                std::vector<double> const& w, int block,
                                                std::vector<simkit::Range>& out)
{
    std::uint32_t ends[64];
    std::size_t n = 0;
    for (double z : heights)
        for (std::size_t i = 0; i < w.size(); i += static_cast<std::size_t>(block)) {
            out.clear();
            int const c = static_cast<int>(std::min(w.size() - i, static_cast<std::size_t>(block)));
            s.rangesMany(axis, axis == 1, z, w.data() + i, c, out, ends);
            n += out.size();
        }
    return n;
}

// SimKitBench --lines: the cost of a line across a D3 level move and a D3
// level arc at 0.1 mm, asked alone and in blocks (`only`: the case of that
// name, and its blocks of that size alone, for callgrind).
int linesBench(std::string const& only, int onlyBlock)
{
    using namespace simkit;
    RevolvedShape const tool = makeEndMill(3, 0, 10, 0.01);
    V3 const up(0, 0, 1);
    struct Case {
        char const* what;
        std::unique_ptr<RayShape> shape;
    } cases[] = {
        {"D3 level move", sweepLinear(tool, Pose{V3(10.03, 5.07, -1), up}, Pose{V3(11.61, 6.29, -1), up}, 0.01)},
        {"D3 level arc", sweepArc(tool, Pose{V3(12.03, 5.07, -1), up}, V3(10.03, 5.07, -1), up, 90, 0, 0.01)},
    };
    double const cell = 0.1;
    for (Case const& c : cases) {
        if (!only.empty() && std::strstr(c.what, only.c_str()) == nullptr)
            continue;
        Box3 const b = c.shape->bounds();
        std::vector<double> heights;
        for (double z = std::floor(b.lo[2] / cell) * cell + cell / 2; z < b.lo[2] + 3; z += cell)
            heights.push_back(z);
        for (int axis = 0; axis < 2; ++axis) {
            int const wa = axis == 0 ? 1 : 0;
            std::vector<double> w;
            for (double x = std::floor(b.lo[wa] / cell) * cell - cell / 2; x < b.hi[wa] + cell; x += cell)
                w.push_back(x);
            std::vector<Range> out;
            out.reserve(256);
            double const lines = static_cast<double>(heights.size() * w.size());
            auto perLine = [&](auto&& ask) {
                std::size_t got = 0;
                double best = 1e30;
                for (int rep = 0; rep < 7; ++rep) {
                    auto const t0 = std::chrono::steady_clock::now();
                    int const rounds = 200;
                    for (int r = 0; r < rounds; ++r)
                        got = ask();
                    double const t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    best = std::min(best, t / rounds / lines * 1e9);
                }
                return std::make_pair(best, got);
            };
            auto const one = perLine([&] { return askLines(*c.shape, axis, heights, w, out); });
            std::printf("%s, lines along %c (%zu heights x %zu columns): alone %.1f ns a line", c.what, "xy"[axis],
                        heights.size(), w.size(), one.first);
            for (int block : {4, 8, 16}) {
                if (onlyBlock != 0 && block != onlyBlock)
                    continue;
                auto const many = perLine([&] { return askBlocks(*c.shape, axis, heights, w, block, out); });
                if (many.second != one.second)
                    throw std::runtime_error("a block of lines answered other than its lines alone");
                std::printf(", blocks of %d %.1f", block, many.first);
            }
            std::printf(" (%zu ranges; %.0f lines a round, 1400 rounds)\n", one.second, lines);
        }
    }
    return 0;
}

int runOne(std::string const& file, double cell, int threads)
{
    Program p = parseGcode(readFile(file), file);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    simkit::TriDexel model = stockModel(p.stock, cell);
    Outcome o = play(std::move(model), p, threads);
    std::printf("%s\n", resultLine("ours", p.name, cell, threads, o, p.exact).c_str());
    return 0;
}

// The large stock the memory goal names, filled, then a pocket cut into its top.
int memoryGoal(double cell, int threads)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    Box3 stock;
    stock.lo = V3(-40, -60, -100);
    stock.hi = V3(160, 140, 0);
    auto t0 = std::chrono::steady_clock::now();
    simkit::TriDexel model = stockModel(stock, cell);
    double fillS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double filledMb = model.memoryBytes() / 1048576.0, filledRss = peakRssMb();
    std::vector<Program> ps = pocketPrograms({"rectangle_islands"});
    Outcome o;
    if (!ps.empty())
        o = play(std::move(model), ps.front(), threads);
    std::printf("simkit-bench side=ours program=memory_goal_200x200x100 cell=%g threads=%d fill_s=%.3f "
                "filled_model_mb=%.1f filled_rss_mb=%.1f moves=%zu sim_s=%.3f removed=%.3f model_mb=%.1f "
                "peak_rss_mb=%.1f\n",
                cell, threads, fillS, filledMb, filledRss, o.moves, o.seconds, o.removed, o.modelMb, peakRssMb());
    return 0;
}

// ---- cases in processes of their own ----------------------------------

std::string runChild(std::vector<std::string> const& args)
{
    std::vector<char*> argv;
    for (std::string const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fd[2];
    if (pipe(fd) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd[1], 1);
    posix_spawn_file_actions_addclose(&fa, fd[0]);
    pid_t pid;
    int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fd[1]);
    if (rc != 0) {
        close(fd[0]);
        throw std::runtime_error("cannot start a case: " + std::string(std::strerror(rc)));
    }
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    return out;
}

// ---- the table ----------------------------------------------------------

typedef std::map<std::string, std::string> Fields;

Fields parseLine(std::string const& line)
{
    Fields f;
    std::istringstream in(line);
    std::string w;
    in >> w;
    while (in >> w) {
        std::size_t eq = w.find('=');
        if (eq != std::string::npos)
            f[w.substr(0, eq)] = w.substr(eq + 1);
    }
    return f;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void printTable(std::vector<std::string> const& lines)
{
    std::vector<Fields> rows;
    for (std::string const& l : lines)
        if (l.rfind("simkit-bench ", 0) == 0)
            rows.push_back(parseLine(l));
    auto d = [](Fields const& f, char const* k) { return f.count(k) ? std::atof(f.at(k).c_str()) : 0.0; };
    auto role = [](Fields const& f) { return f.count("role") ? f.at("role") : std::string("-"); };
    std::printf("%-8s %-18s %4s %5s %3s %8s %9s %12s %9s %8s %8s\n", "side", "program", "role", "cell", "thr", "moves",
                "sim s",
                "moves/s", "error %", "rss MB", "model MB");
    // Cases by side, cell and threads, in the order met.
    std::vector<std::string> keys;
    std::map<std::string, std::vector<Fields>> groups;
    for (Fields const& f : rows) {
        if (!f.count("moves_per_s"))
            continue;
        std::string key = f.at("side") + " " + role(f) + " " + f.at("cell") + " " + f.at("threads");
        if (!groups.count(key))
            keys.push_back(key);
        groups[key].push_back(f);
    }
    for (std::string const& key : keys)
        for (Fields const& f : groups[key])
            std::printf("%-8s %-18s %4s %5s %3s %8s %9.3f %12.0f %+9.4f %8.0f %8.0f\n", f.at("side").c_str(),
                        f.at("program").c_str(), role(f).c_str(), f.at("cell").c_str(), f.at("threads").c_str(),
                        f.at("moves").c_str(),
                        d(f, "sim_s"), d(f, "moves_per_s"), d(f, "error_pct"), d(f, "peak_rss_mb"), d(f, "model_mb"));
    std::printf("\nOver the programs: moves/s median and worst (lowest), |error| %% median and worst, peak RSS worst;\n"
                "speed-up: ours over the peer's moves/s on the same program and cell, median and worst.\n");
    std::printf("%-8s %4s %5s %3s %12s %12s %9s %9s %8s %10s %10s\n", "side", "role", "cell", "thr", "moves/s med",
                "worst",
                "err% med", "worst", "rss MB", "x peer med", "worst");
    for (std::string const& key : keys) {
        std::vector<Fields> const& g = groups[key];
        std::vector<double> mps, err, ratio;
        double rss = 0;
        for (Fields const& f : g) {
            mps.push_back(d(f, "moves_per_s"));
            err.push_back(std::fabs(d(f, "error_pct")));
            rss = std::max(rss, d(f, "peak_rss_mb"));
            if (f.at("side") == "ours")
                for (Fields const& o : rows)
                    if (o.count("moves_per_s") && o.at("side") != "ours" && o.at("program") == f.at("program") &&
                        o.at("cell") == f.at("cell") && d(o, "moves_per_s") > 0)
                        ratio.push_back(d(f, "moves_per_s") / d(o, "moves_per_s"));
        }
        Fields const& f = g.front();
        char med[32] = "-", worst[32] = "-";
        if (!ratio.empty()) {
            std::snprintf(med, sizeof med, "%.2f", median(ratio));
            std::snprintf(worst, sizeof worst, "%.2f", *std::min_element(ratio.begin(), ratio.end()));
        }
        std::printf("%-8s %4s %5s %3s %12.0f %12.0f %9.4f %9.4f %8.0f %10s %10s\n", f.at("side").c_str(),
                    role(f).c_str(), f.at("cell").c_str(), f.at("threads").c_str(), median(mps),
                    *std::min_element(mps.begin(), mps.end()), median(err), *std::max_element(err.begin(), err.end()),
                    rss, med, worst);
    }
    for (Fields const& f : rows)
        if (f.count("filled_model_mb"))
            std::printf("\nmemory goal: 200x200x100 mm stock at %s mm: model %.0f MB filled, %.0f MB after a pocket "
                        "(%s moves); peak RSS %.0f MB\n",
                        f.at("cell").c_str(), d(f, "filled_model_mb"), d(f, "model_mb"), f.at("moves").c_str(),
                        d(f, "peak_rss_mb"));
}

std::vector<std::string> splitList(std::string const& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (std::getline(in, w, ','))
        if (!w.empty())
            out.push_back(w);
    return out;
}

int benchAll(std::string const& dir, std::vector<std::string> const& cells, std::vector<std::string> const& threads,
             std::vector<std::string> const& roles, std::vector<std::string> const& only, bool heldOut, bool reuse,
             bool memory)
{
    mkdir(dir.c_str(), 0755);
    std::vector<std::string> names;
    auto wanted = [&](std::string const& n) { return only.empty() || std::find(only.begin(), only.end(), n) != only.end(); };
    // The held-out set when asked for, or by name.
    auto wantedHeldOut = [&](std::string const& n) {
        return heldOut ? wanted(n) : std::find(only.begin(), only.end(), n) != only.end();
    };
    if (reuse) {
        for (std::string n : {"gear", "rectangle_islands", "drawing", "narrow_slots", "open_pocket", "head"})
            if (wanted(n) && access((dir + "/" + n + ".ngc").c_str(), R_OK) == 0)
                names.push_back(n);
        for (std::string n : heldOutNames())
            if (wantedHeldOut(n) && access((dir + "/" + n + ".ngc").c_str(), R_OK) == 0)
                names.push_back(n);
    } else {
        std::vector<Program> ps = pocketPrograms(only);
        Program head;
        if (wanted("head") && meshProgram(kHead, &head))
            ps.push_back(head);
        for (Program& p : heldOutPrograms(wantedHeldOut))
            ps.push_back(p);
        for (Program& p : ps) {
            // The exact volume of the moves as the file gives them.
            std::string path = dir + "/" + p.name + ".ngc";
            Program q = parseGcode(gcode(p), path);
            auto t0 = std::chrono::steady_clock::now();
            exactRemoved(&q);
            std::fprintf(stderr, "%s: %zu moves, exact removed %.3f mm^3 (within %.3g) in %.1f s\n", q.name.c_str(),
                         q.cmds.size() - 1, q.exact, q.exactBound,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            writeFile(path, gcode(q));
            names.push_back(p.name);
        }
    }
    std::vector<std::string> lines;
    std::ofstream log(dir + "/ours.txt", std::ios::app);
    for (std::string const& n : names)
        for (std::string const& c : cells)
            for (std::string const& t : threads)
                for (std::string const& r : roles) {
                    std::fprintf(stderr, "%s at %s mm on %s threads, %s ...\n", n.c_str(), c.c_str(), t.c_str(),
                                 r.c_str());
                    std::string out = runChild(
                        {"SimKitBench", "--run", dir + "/" + n + ".ngc", "--cell", c, "--threads", t, "--role", r});
                    if (out.empty()) {
                        std::fprintf(stderr, "  failed\n");
                        continue;
                    }
                    std::fprintf(stderr, "  %s", out.c_str());
                    lines.push_back(out.substr(0, out.find('\n')));
                    log << lines.back() << "\n" << std::flush;
                }
    // The memory goal with the history of play, the larger of the two.
    std::string mem = memory ? runChild({"SimKitBench", "--memory-goal", "--cell", "0.1", "--threads", threads.back(),
                                         "--role", "play"})
                             : "";
    if (!mem.empty()) {
        lines.push_back(mem.substr(0, mem.find('\n')));
        log << lines.back() << "\n";
    }
    std::printf("\n");
    printTable(lines);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        std::string dir = "simkit-bench", run, exactOf, cellArg = "0.1", threadArg = "8";
        std::vector<std::string> cells{"0.2", "0.1", "0.05"}, threads{"1", "8"}, roles{"ff", "play"}, only, tables;
        bool reuse = false, memory = false, table = false, memoryToo = true, heldOut = false;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            auto next = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::runtime_error(a + " needs a value");
                return argv[++i];
            };
            if (a == "--out")
                dir = next();
            else if (a == "--cells")
                cells = splitList(next());
            else if (a == "--threads")
                threadArg = next(), threads = splitList(threadArg);
            else if (a == "--roles")
                roles = splitList(next());
            else if (a == "--role")
                g_role = next();
            else if (a == "--programs")
                only = splitList(next());
            else if (a == "--reuse")
                reuse = true;
            else if (a == "--heldout")
                heldOut = true;
            else if (a == "--run")
                run = next();
            else if (a == "--cell")
                cellArg = next();
            else if (a == "--no-memory-goal")
                memoryToo = false;
            else if (a == "--memory-goal")
                memory = true;
            else if (a == "--exact")
                exactOf = next();
            else if (a == "--lines") {
                std::string const which = i + 1 < argc ? argv[++i] : "";
                return linesBench(which, i + 1 < argc ? std::atoi(argv[++i]) : 0);
            }
            else if (a == "--table")
                table = true;
            else if (table)
                tables.push_back(a);
            else
                throw std::runtime_error("unknown argument " + a);
        }
        if (table) {
            std::vector<std::string> lines;
            for (std::string const& f : tables) {
                std::istringstream in(readFile(f));
                std::string l;
                while (std::getline(in, l))
                    lines.push_back(l);
            }
            printTable(lines);
            return 0;
        }
        if (!exactOf.empty()) {
            Program p = parseGcode(readFile(exactOf), exactOf);
            exactRemoved(&p);
            std::printf("%s: exact removed %.6f mm^3 (within %.3g)\n", exactOf.c_str(), p.exact, p.exactBound);
            return 0;
        }
        if (!run.empty())
            return runOne(run, std::atof(cellArg.c_str()), std::atoi(threadArg.c_str()));
        if (memory)
            return memoryGoal(std::atof(cellArg.c_str()), std::atoi(threadArg.c_str()));
        return benchAll(dir, cells, threads, roles, only, heldOut, reuse, memoryToo);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "SimKitBench: %s\n", e.what());
        return 1;
    }
}
