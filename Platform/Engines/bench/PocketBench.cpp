// Generation time and quality of 2-axis clearing on a fixed set of pockets.
// Besides the time, each case reports: moves (records), cut_length (feed
// travel in stock), eng_over_stepover (largest radial engagement outside
// slots and entries, as a fraction of the stepover), uncleared (share of the
// reachable area left uncut) and max_eng_over_stepover (all feed moves).
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/RemovalSim.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace engine2d;

namespace {

typedef geom::PointNd<2> P;
double const pi = 3.141592653589793;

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
    return p;
}

void runCase(benchmark::State& state, std::vector<BoundaryLoop> const& loops, util::Parameterized const& params)
{
    PocketParams p = readPocketParams(params);
    p.strategy = state.range(0) ? ClearingStrategy::EngagementControlled : ClearingStrategy::ContourParallel;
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
    Polygons stock, reach;
    referenceAreas(loops, p, true, &stock, &reach);
    SimSettings st;
    st.toolRadius = p.toolRadius();
    st.cellSize = p.toolDiameter / 50;
    st.window = p.toolRadius();
    st.topZ = p.topZ;
    st.levels = res.levels;
    SimReport rep = simulateRemoval(res.moves, stock, reach, st);
    double s = p.effectiveStepover();
    state.counters["moves"] = double(res.moves.size());
    state.counters["cut_length"] = rep.cuttingLength;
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
    runCase(state, {gear(50, 6, 40, 4000), circle(0, 0, 10, 200)}, mmParams(6, 1.8));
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

}  // namespace

BENCHMARK(BM_RectangleWithIslands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NarrowSlots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPocket)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
