// The fixed pockets of the clearing benchmarks, with the job settings each
// is cut with; shared by the benchmark and the side-by-side judge.
#pragma once

#include "Platform/Engines/ClipperUtil.h"
#include "Platform/Engines/Engine2dTypes.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/RemovalSim.h"

#include "Common/Util/Params.h"
#include "Exchange/DXFReader3d.h"
#include "GeomImpl/Tessellate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine2d {
namespace bench {

typedef geom::PointNd<2> P;
double const pi = 3.141592653589793;

inline BoundaryLoop poly(std::vector<P> pts, int type = kPartLoop)
{
    BoundaryLoop l;
    l.points = pts;
    l.type = type;
    return l;
}

inline BoundaryLoop rect(double x0, double y0, double x1, double y1, int type = kPartLoop)
{
    return poly({P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)}, type);
}

inline BoundaryLoop circle(double cx, double cy, double r, int n, int type = kPartLoop)
{
    std::vector<P> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(P(cx + r * std::cos(2 * pi * i / n), cy + r * std::sin(2 * pi * i / n)));
    return poly(pts, type);
}

// A gear-like outline: teeth with rounded flanks, many vertices. The pocket's
// gaps between the teeth span pi / teeth of the turn, so at the middle of
// their depth they are (r - toothDepth / 2) * pi / teeth wide.
inline BoundaryLoop gear(double r, double toothDepth, int teeth, int vertices)
{
    std::vector<P> pts;
    for (int i = 0; i < vertices; ++i) {
        double a = 2 * pi * i / vertices;
        double t = 0.5 + 0.5 * std::tanh(4 * std::sin(teeth * a));
        double rr = r - toothDepth + toothDepth * t;
        pts.push_back(P(rr * std::cos(a), rr * std::sin(a)));
    }
    return poly(pts);
}

inline util::Parameterized mmParams(double tool, double stepover)
{
    util::Parameterized p;
    p.setParam("Tool Diameter", tool);
    p.setParam("Side-mill Stepover", stepover);
    p.setParam("Top Material Z", 0.0);
    p.setParam("Bottom Material Z", -10.0);
    p.setParam("Depth of Cut", 5.0);
    p.setParam("Slot Depth of Cut", 5.0);
    p.setParam("Z Stock to Leave", 0.0);
    p.setParam("XY Stock to Leave", 0.2);
    p.setParam("Smoothing Radius", 0.5);
    p.setParam("Cut Tolerance", 0.02);
    p.setParam("Rapid Plane Z", 10.0);
    p.setParam("Plunge Clearance", 1.0);
    p.setParam("Reposition Clearance", 1.0);
    p.setParam("Feedrate", 1000.0);
    p.setParam("Slot Feedrate", 500.0);
    p.setParam("Ramp Feedrate", 300.0);
    p.setParam("High Feedrate", 3000.0);
    return p;
}

// Closed loops from the curves of a drawing: tessellated and chained end to
// end (the drawing gives outlines as loose lines).
inline std::vector<BoundaryLoop> dxfLoops(std::string const& path, double tol)
{
    exchange::DXFReader3d::CurveList curves;
    exchange::DXFReader3d reader(&curves, false);
    std::vector<BoundaryLoop> loops;
    if (!reader.read(path))
        return loops;
    std::vector<std::vector<P>> pieces;
    for (auto const& c : curves) {
        std::vector<geom::PointNd<3>> pts;
        geom::tessellate(*c, tol, &pts);
        std::vector<P> flat;
        for (auto const& q : pts)
            flat.push_back(P(q[0], q[1]));
        if (flat.size() >= 2)
            pieces.push_back(flat);
    }
    double const eps = 1e-6;
    auto same = [&](P const& a, P const& b) { return std::hypot(a[0] - b[0], a[1] - b[1]) < eps; };
    std::vector<char> used(pieces.size(), 0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (used[i])
            continue;
        used[i] = 1;
        std::vector<P> chain = pieces[i];
        bool grown = true;
        while (grown && !same(chain.front(), chain.back())) {
            grown = false;
            for (std::size_t j = 0; j < pieces.size() && !grown; ++j) {
                if (used[j])
                    continue;
                std::vector<P> next = pieces[j];
                if (same(next.back(), chain.back()))
                    std::reverse(next.begin(), next.end());
                if (same(next.front(), chain.back())) {
                    chain.insert(chain.end(), next.begin() + 1, next.end());
                    used[j] = 1;
                    grown = true;
                }
            }
        }
        BoundaryLoop l;
        l.closed = same(chain.front(), chain.back());
        if (l.closed)
            chain.pop_back();
        l.points = chain;
        loops.push_back(l);
    }
    return loops;
}

struct Pocket {
    std::string name;
    std::vector<BoundaryLoop> loops;  // empty when the drawing is missing
    util::Parameterized params;
};

inline Pocket rectangleWithIslands()
{
    return {"rectangle_islands",
            {rect(0, 0, 120, 80), rect(20, 20, 45, 35), circle(80, 50, 12, 120), rect(60, 10, 100, 18)},
            mmParams(10, 3)};
}

inline Pocket gearPocket()
{
    // Tool 6, stepover 10 % of the diameter, tolerance 0.01; 22 teeth make
    // gaps 6.7 wide halfway down, 1.1 tool diameters.
    Pocket g{"gear", {gear(50, 6, 22, 4000), circle(0, 0, 10, 200)}, mmParams(6, 0.6)};
    g.params.setParam("Cut Tolerance", 0.01);
    return g;
}

inline Pocket narrowSlots()
{
    // A comb: a spine with narrow slots just wider than the tool.
    std::vector<P> pts = {P(0, 0), P(100, 0), P(100, 15)};
    for (int i = 0; i < 5; ++i) {
        double x = 95 - i * 20;
        pts.push_back(P(x, 15));
        pts.push_back(P(x, 60));
        pts.push_back(P(x - 11, 60));
        pts.push_back(P(x - 11, 15));
    }
    pts.push_back(P(0, 15));
    return {"narrow_slots", {poly(pts)}, mmParams(10, 3)};
}

inline Pocket openPocket()
{
    // Stock bounded by a material loop; two bosses and a wall reaching in
    // from outside the stock.
    return {"open_pocket",
            {rect(0, 0, 120, 80, kMaterialLoop), circle(35, 40, 12, 120), rect(70, 25, 90, 55),
             rect(100, -10, 130, 30)},
            mmParams(10, 3)};
}

inline Pocket drawingPocket()
{
    // A concave outline with a hole, given as loose lines.
    return {"drawing", dxfLoops("/usr/share/openscad/testdata/dxf/polygon-concave-hole.dxf", 0.01),
            mmParams(10, 3)};
}

inline std::vector<Pocket> allPockets()
{
    return {gearPocket(), rectangleWithIslands(), drawingPocket(), narrowSlots(), openPocket()};
}

// The corpus: real drawings at settings no tuning saw, one line each in
// corpus.txt (NAME FILE SCALE STOCK TOOL STEPOVER SMOOTHING, lengths in mm):
// the drawing's loops times SCALE make a pocket with islands, or with STOCK
// above 0 a boss of its outer loops in a stock rectangle STOCK beyond them.
struct CorpusEntry {
    std::string name, path;
    double scale = 1, stock = 0, tool = 6, stepover = 1, smoothing = 0;
};

// POCKET_CORPUS, else the list beside this header.
inline std::string corpusPath()
{
    char const* v = std::getenv("POCKET_CORPUS");
    if (v && *v)
        return v;
#ifdef CORVANE_BENCH_CORPUS
    return CORVANE_BENCH_CORPUS;
#else
    return "corpus.txt";
#endif
}

inline std::vector<CorpusEntry> readCorpus(std::string const& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open the corpus list '" + path + "'");
    std::vector<CorpusEntry> out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream s(line);
        CorpusEntry e;
        if (!(s >> e.name))
            continue;
        std::string rest;
        if (!(s >> e.path >> e.scale >> e.stock >> e.tool >> e.stepover >> e.smoothing) || (s >> rest) ||
            !(e.scale > 0) || e.stock < 0 || !(e.tool > 0) || !(e.stepover > 0) || e.smoothing < 0)
            throw std::runtime_error(path + ":" + std::to_string(n) +
                                     ": expected NAME FILE SCALE STOCK TOOL STEPOVER SMOOTHING");
        out.push_back(e);
    }
    return out;
}

// The loops of a drawing that make a pocket, scaled; none, with the reason,
// when it makes none: open outlines, crossing or doubled loops, nothing
// closed.
inline std::vector<BoundaryLoop> pocketLoopsOf(std::string const& path, double scale, std::string* why)
{
    std::vector<BoundaryLoop> raw = dxfLoops(path, 0.01 / scale), loops;
    std::size_t open = 0;
    for (BoundaryLoop& l : raw) {
        if (!l.closed) {
            ++open;
            continue;
        }
        for (P& q : l.points)
            q = P(q[0] * scale, q[1] * scale);
        loops.push_back(l);
    }
    *why = "";
    if (raw.empty())
        *why = "no curves read";
    else if (open)
        *why = std::to_string(open) + " open outline(s) of " + std::to_string(raw.size());
    if (!why->empty())
        return {};
    IntScale is(1e-4);
    std::vector<IPath> paths;
    std::vector<double> areas;
    for (BoundaryLoop const& l : loops) {
        IPath p;
        for (P const& q : l.points)
            p.push_back(is.toInt(q));
        IPaths simple;
        ClipperLib::SimplifyPolygon(p, simple);
        double a = std::fabs(ClipperLib::Area(p));
        if (a < 1e-12 || simple.size() != 1 || std::fabs(std::fabs(ClipperLib::Area(simple[0])) - a) > 1e-6 * a) {
            *why = a < 1e-12 ? "a loop without area" : "a loop crosses itself";
            return {};
        }
        paths.push_back(p);
        areas.push_back(a);
    }
    // Loops lie apart or one inside another: anything else is no pocket.
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (std::size_t j = i + 1; j < paths.size(); ++j) {
            double both = std::fabs(totalArea(clipPolygons({paths[i]}, {paths[j]}, ClipperLib::ctIntersection)));
            double small = std::min(areas[i], areas[j]);
            if (both > 1e-6 * small && both < (1 - 1e-6) * small) {
                *why = "loops cross";
                return {};
            }
            // The same outline twice: an island to one program, nothing to another.
            if (both >= (1 - 1e-6) * std::max(areas[i], areas[j])) {
                *why = "two loops lie on each other";
                return {};
            }
        }
    return loops;
}

// The pocket of a corpus line at its settings, one level as the peer runs
// it. Loops empty when the drawing makes none (why says so).
// Loops empty, with the reason, where the tool fits in none of the
// pocket's openings: the job rightly fails there ("the tool may be too
// large"), and the case measures nothing.
inline Pocket reachedPocket(Pocket pk, std::string* why)
{
    Polygons stock, sweep;
    if (!pk.loops.empty() && referenceAreas(pk.loops, readPocketParams(pk.params), false, &stock, &sweep) &&
        !(polygonArea(sweep) > 0)) {
        PocketParams p = readPocketParams(pk.params);
        std::ostringstream s;
        s << "the tool (" << p.toolDiameter << " mm, " << p.xyStock << " stock to leave) fits in none of its openings";
        *why = s.str();
        pk.loops.clear();
    }
    return pk;
}

inline Pocket corpusPocket(CorpusEntry const& e, std::string* why)
{
    Pocket pk{e.name, pocketLoopsOf(e.path, e.scale, why), mmParams(e.tool, e.stepover)};
    pk.params.setParam("Smoothing Radius", e.smoothing);
    pk.params.setParam("Cut Tolerance", 0.01);
    if (pk.loops.empty() || e.stock <= 0)
        return reachedPocket(pk, why);
    // The boss: outer loops only (inside none of the others), in the stock.
    std::vector<BoundaryLoop> outer;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    IntScale is(1e-4);
    for (std::size_t i = 0; i < pk.loops.size(); ++i) {
        bool inside = false;
        for (std::size_t j = 0; j < pk.loops.size() && !inside; ++j) {
            if (j == i)
                continue;
            IPath pj;
            for (P const& q : pk.loops[j].points)
                pj.push_back(is.toInt(q));
            inside = ClipperLib::PointInPolygon(is.toInt(pk.loops[i].points[0]), pj) != 0 &&
                     std::fabs(ClipperLib::Area(pj)) > 0;
        }
        if (!inside)
            outer.push_back(pk.loops[i]);
        for (P const& q : pk.loops[i].points) {
            x0 = std::min(x0, q[0]), y0 = std::min(y0, q[1]);
            x1 = std::max(x1, q[0]), y1 = std::max(y1, q[1]);
        }
    }
    outer.push_back(rect(x0 - e.stock, y0 - e.stock, x1 + e.stock, y1 + e.stock, kMaterialLoop));
    pk.loops = outer;
    return reachedPocket(pk, why);
}

// The corpus's pockets, the drawings that make none left out.
inline std::vector<Pocket> corpusPockets()
{
    std::vector<Pocket> out;
    for (CorpusEntry const& e : readCorpus(corpusPath())) {
        std::string why;
        Pocket pk = corpusPocket(e, &why);
        if (!pk.loops.empty())
            out.push_back(pk);
    }
    return out;
}

}  // namespace bench
}  // namespace engine2d
