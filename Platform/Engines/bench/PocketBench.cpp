// Generation time and quality of 2-axis clearing on a fixed set of pockets.
// Besides the time, each case reports: moves (records), cut_length (feed
// travel in stock), cycle_min (minutes at the operation's feeds, rapids at
// kRapidRate), eng_over_stepover (largest engagement outside slots and
// entries, the tool's rim angle in stock, as a fraction of the stepover's),
// uncleared (share of the reachable area left uncut), max_eng_over_stepover
// (all feed moves) and faults (rapids or plunges through stock, cuts deeper
// than a level, arcs over half a turn), wall_margin (closest approach of the
// tool centre to the part beyond the radius and stock to leave, less the
// cut tolerance: negative is a gouge) and same_across_threads (1 when jobs run
// side by side give the same moves). With BENCH_WORST set in the
// environment it names the move and section where the engagement peaks.
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/RemovalSim.h"

#include "Exchange/DXFReader3d.h"
#include "GeomImpl/Tessellate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace engine2d;

namespace {

typedef geom::PointNd<2> P;
double const pi = 3.141592653589793;
double const kRapidRate = 10000.0;  // a typical machine's rapid, units per minute

BoundaryLoop poly(std::vector<P> pts, int type = kPartLoop)
{
    BoundaryLoop l;
    l.points = pts;
    l.type = type;
    return l;
}

BoundaryLoop rect(double x0, double y0, double x1, double y1, int type = kPartLoop)
{
    return poly({P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)}, type);
}

BoundaryLoop circle(double cx, double cy, double r, int n, int type = kPartLoop)
{
    std::vector<P> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(P(cx + r * std::cos(2 * pi * i / n), cy + r * std::sin(2 * pi * i / n)));
    return poly(pts, type);
}

// A gear-like outline: teeth with rounded flanks, many vertices.
BoundaryLoop gear(double r, double toothDepth, int teeth, int vertices)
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

util::Parameterized mmParams(double tool, double stepover)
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

// Minutes the moves take: feed moves at the feed in force, rapids at kRapidRate.
double cycleMinutes(MoveList const& moves)
{
    double t = 0, feed = 0;
    bool has = false;
    geom::PointNd<3> pos;
    for (Move const& m : moves) {
        if (m.kind == Move::Feed)
            feed = m.value;
        if (!m.isMotion())
            continue;
        if (has) {
            double xy = std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
            if (m.kind == Move::ArcCW || m.kind == Move::ArcCCW)
                xy = std::fabs(arcSweep(P(pos[0], pos[1]), P(m.end[0], m.end[1]), m.radius, m.kind == Move::ArcCCW)) *
                     m.radius;
            double len = std::hypot(xy, m.end[2] - pos[2]);
            t += len / (m.kind == Move::Rapid ? kRapidRate : std::max(feed, 1e-9));
        }
        has = true;
        pos = m.end;
    }
    return t;
}

// Closed loops from the curves of a drawing: tessellated and chained end to
// end (the drawing gives outlines as loose lines).
std::vector<BoundaryLoop> dxfLoops(std::string const& path, double tol)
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

void runCase(benchmark::State& state, std::vector<BoundaryLoop> const& loops, util::Parameterized const& params)
{
    PocketParams p = readPocketParams(params);
    p.strategy = state.range(0) ? ClearingStrategy::EngagementControlled : ClearingStrategy::ContourParallel;
    // The settings the operation allows can be tried on every pocket:
    // BENCH_SMOOTHING (a share of the tool diameter, 0.05 to 0.45) and
    // BENCH_PLUNGE_TYPE (0 helix, 1 ramp, 2 pre-drilled with a drill 1.3
    // times the tool).
    if (char const* v = getenv("BENCH_SMOOTHING"))
        p.smoothingRadius = std::atof(v) * p.toolDiameter;
    if (char const* v = getenv("BENCH_PLUNGE_TYPE")) {
        int t = std::atoi(v);
        p.plungeType = t == 1 ? PlungeType::Ramp : t == 2 ? PlungeType::PreDrilled : PlungeType::Helix;
        p.drillDiameter = 1.3 * p.toolDiameter;
    }
    state.SetLabel(state.range(0) ? "engagement-controlled" : "contour-parallel");
    PocketResult res;
    for (auto _ : state) {
        res = generatePocket2d(loops, p);
        benchmark::DoNotOptimize(res.moves.data());
    }
    if (res.code != kOk) {
        state.SkipWithError("engine failed");
        return;
    }
    // The same moves from jobs running side by side.
    PocketResult side[2];
    {
        std::thread t0([&] { side[0] = generatePocket2d(loops, p); });
        std::thread t1([&] { side[1] = generatePocket2d(loops, p); });
        t0.join();
        t1.join();
    }
    state.counters["same_across_threads"] = side[0].moves == res.moves && side[1].moves == res.moves;
    // Positive: the tool centre stays farther from the part than the tool
    // radius plus the stock to leave, less the cut tolerance (no gouge).
    state.counters["wall_margin"] =
        minimumWallClearance(res.moves, loops, 0.1) - (p.toolRadius() + p.xyStock - p.cutTolerance);
    Polygons stock, reach;
    referenceAreas(loops, p, true, &stock, &reach);
    // Drilled holes hold no stock.
    for (PlannedHole const& h : res.holes) {
        std::vector<P> hole;
        for (int k = 0; k < 64; ++k)
            hole.push_back(P(h.centre[0] + 0.5 * p.drillDiameter * std::cos(k * 3.141592653589793 / 32),
                             h.centre[1] + 0.5 * p.drillDiameter * std::sin(k * 3.141592653589793 / 32)));
        stock.push_back(hole);
        reach.push_back(hole);
    }
    SimSettings st;
    st.toolRadius = p.toolRadius();
    st.cellSize = p.toolDiameter / 50;
    // Averaged over a quarter of the tool radius: short enough to show the
    // spike of an inner corner.
    st.window = 0.25 * p.toolRadius();
    st.topZ = p.topZ;
    st.levels = res.levels;
    SimReport rep = simulateRemoval(res.moves, stock, reach, st);
    if (getenv("BENCH_WORST")) {
        std::string open;
        for (std::size_t i = 0; i <= rep.worstMove && i < res.moves.size(); ++i)
            if (res.moves[i].kind == Move::Tag && res.moves[i].text[1] != '/')
                open = res.moves[i].text;
        fprintf(stderr, "worst move %zu of %zu in %s at (%g, %g, %g)\n", rep.worstMove, res.moves.size(), open.c_str(),
                res.moves[rep.worstMove].end[0], res.moves[rep.worstMove].end[1], res.moves[rep.worstMove].end[2]);
    }
    double s = stepoverEngagement(p.toolRadius(), p.effectiveStepover());
    state.counters["moves"] = double(res.moves.size());
    state.counters["cut_length"] = rep.cuttingLength;
    state.counters["cycle_min"] = cycleMinutes(res.moves);
    state.counters["eng_over_stepover"] = rep.maxEngagementOutsideSlots / s;
    state.counters["max_eng_over_stepover"] = rep.maxEngagement / s;
    state.counters["uncleared"] = rep.unclearedFraction;
    state.counters["faults"] = rep.rapidCutArea + rep.plungeCutArea + rep.deepCutArea + rep.arcsOverHalfTurn;
}

void BM_RectangleWithIslands(benchmark::State& state)
{
    runCase(state, {rect(0, 0, 120, 80), rect(20, 20, 45, 35), circle(80, 50, 12, 120), rect(60, 10, 100, 18)},
            mmParams(10, 3));
}

void BM_Gear(benchmark::State& state)
{
    // Tool 6, stepover 10 % of the diameter, tolerance 0.01.
    util::Parameterized params = mmParams(6, 0.6);
    params.setParam("Cut Tolerance", 0.01);
    runCase(state, {gear(50, 6, 40, 4000), circle(0, 0, 10, 200)}, params);
}

void BM_NarrowSlots(benchmark::State& state)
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
    runCase(state, {poly(pts)}, mmParams(10, 3));
}

void BM_OpenPocket(benchmark::State& state)
{
    // Stock bounded by a material loop; two bosses and a wall reaching in
    // from outside the stock.
    runCase(state, {rect(0, 0, 120, 80, kMaterialLoop), circle(35, 40, 12, 120), rect(70, 25, 90, 55),
                    rect(100, -10, 130, 30)},
            mmParams(10, 3));
}

void BM_DrawingPocket(benchmark::State& state)
{
    // A concave outline with a hole, given as loose lines.
    std::vector<BoundaryLoop> loops = dxfLoops("/usr/share/openscad/testdata/dxf/polygon-concave-hole.dxf", 0.01);
    if (loops.empty()) {
        state.SkipWithError("drawing not found");
        return;
    }
    runCase(state, loops, mmParams(10, 3));
}

}  // namespace

BENCHMARK(BM_RectangleWithIslands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NarrowSlots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPocket)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawingPocket)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
