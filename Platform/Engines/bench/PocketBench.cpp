// Generation time and quality of 2-axis clearing on a fixed set of pockets.
// Besides the time, each case reports: moves (records), cut_length (feed
// travel in stock), cycle_min (minutes at the operation's feeds, rapids at
// kRapidRate), eng_over_stepover (largest engagement outside slots and
// entries, the tool's rim angle in stock averaged over a quarter of the tool
// radius, as a fraction of the stepover's), eng_point_over_pct (percent of
// the cutting length outside slots and entries where the rim ahead of the
// tool, taken at every point, exceeds 1.1 times the stepover's engagement;
// in percent because the console prints small counters with SI prefixes,
// and a share of 28.5u is easily read as 28.5 %),
// uncleared (share of the reachable area left uncut; uncleared_sweep: of all
// the area the tool can sweep, narrow corners and gaps included),
// max_eng_over_stepover (all feed moves) and faults (rapids or plunges
// through stock, cuts deeper than a level, arcs over half a turn),
// wall_margin (closest approach of the tool centre to the part beyond the
// radius and stock to leave, less the cut tolerance: negative is a gouge)
// and same_across_threads (1 when jobs run side by side give the same
// moves). With BENCH_WORST set in the environment it names the move and
// section where the engagement peaks. With BENCH_CORPUS set (1 for
// bench/corpus.txt, else a list of that form) the corpus's drawings run as
// well, engagement-controlled, one level each, and the run ends with the
// median and worst of the figures over them.
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/bench/BenchJudge.h"
#include "Platform/Engines/bench/BenchPockets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace engine2d;

namespace {

using namespace engine2d::bench;

double const kRapidRate = 10000.0;  // a typical machine's rapid, units per minute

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

// The figures of the corpus's cases, by case, for the summary at the end.
std::map<std::string, std::map<std::string, double>> corpusFigures;

void runCase(benchmark::State& state, std::vector<BoundaryLoop> const& loops, util::Parameterized const& params,
             std::string const& corpusName = "")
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
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        res = generatePocket2d(loops, p);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
    std::vector<P> holes;
    for (PlannedHole const& h : res.holes)
        holes.push_back(h.centre);
    Judgement j = judgeMoves(res.moves, loops, p, res.levels, holes);
    SimReport const& rep = j.sim;
    double s = j.stepoverEngagement;
    if (getenv("BENCH_WORST")) {
        std::string open;
        for (std::size_t i = 0; i <= rep.worstMove && i < res.moves.size(); ++i)
            if (res.moves[i].kind == Move::Tag && res.moves[i].text[1] != '/')
                open = res.moves[i].text;
        fprintf(stderr, "worst move %zu of %zu in %s at (%g, %g, %g)\n", rep.worstMove, res.moves.size(), open.c_str(),
                res.moves[rep.worstMove].end[0], res.moves[rep.worstMove].end[1], res.moves[rep.worstMove].end[2]);
    }
    state.counters["moves"] = double(res.moves.size());
    state.counters["cut_length"] = rep.cuttingLength;
    state.counters["cycle_min"] = cycleMinutes(res.moves);
    state.counters["eng_over_stepover"] = rep.maxEngagementOutsideSlots / s;
    state.counters["max_eng_over_stepover"] = rep.maxEngagement / s;
    state.counters["eng_point_over_pct"] = 100 * j.pointOverShare;
    state.counters["uncleared"] = rep.unclearedFraction;
    state.counters["uncleared_sweep"] = j.unclearedSweep;
    // Positive: the tool centre stays farther from the part than the tool
    // radius plus the stock to leave, less the cut tolerance (no gouge).
    state.counters["wall_margin"] = j.wallMargin + p.cutTolerance;
    state.counters["faults"] = rep.rapidCutArea + rep.plungeCutArea + rep.deepCutArea + rep.arcsOverHalfTurn;
    if (!corpusName.empty()) {
        std::map<std::string, double>& f = corpusFigures[corpusName];
        for (auto const& kv : state.counters)
            f[kv.first] = kv.second;
        f["generate_s"] = seconds;
    }
}

void runPocket(benchmark::State& state, Pocket const& pocket)
{
    if (pocket.loops.empty()) {
        state.SkipWithError("drawing not found");
        return;
    }
    runCase(state, pocket.loops, pocket.params);
}

void BM_RectangleWithIslands(benchmark::State& state)
{
    runPocket(state, rectangleWithIslands());
}

void BM_Gear(benchmark::State& state)
{
    runPocket(state, gearPocket());
}

void BM_NarrowSlots(benchmark::State& state)
{
    runPocket(state, narrowSlots());
}

void BM_OpenPocket(benchmark::State& state)
{
    runPocket(state, openPocket());
}

void BM_DrawingPocket(benchmark::State& state)
{
    runPocket(state, drawingPocket());
}

}  // namespace

BENCHMARK(BM_RectangleWithIslands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NarrowSlots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPocket)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawingPocket)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace {

void BM_Corpus(benchmark::State& state, Pocket const& pk)
{
    util::Parameterized params = pk.params;
    // One level, as the side-by-side runs cut them.
    params.setParam("Bottom Material Z", -5.0);
    params.setParam("Depth of Cut", 5.0);
    params.setParam("Slot Depth of Cut", 5.0);
    runCase(state, pk.loops, params, pk.name);
}

void printCorpusSummary()
{
    if (corpusFigures.empty())
        return;
    struct Row {
        char const* key;
        char const* label;
        bool high;  // the worst is the largest
    };
    Row const rows[] = {{"generate_s", "generation s", true},
                        {"cut_length", "cut length in stock mm", true},
                        {"cycle_min", "cycle min", true},
                        {"uncleared_sweep", "uncleared of the tool's sweep", true},
                        {"eng_point_over_pct", "over 1.1x the stepover's engagement %", true},
                        {"eng_over_stepover", "windowed engagement / stepover's", true},
                        {"wall_margin", "wall margin mm", false},
                        {"faults", "faults", true},
                        {"same_across_threads", "same across threads", false}};
    std::printf("\nCorpus, %zu drawings: median, worst (drawing)\n", corpusFigures.size());
    for (Row const& r : rows) {
        std::vector<std::pair<double, std::string>> v;
        for (auto const& c : corpusFigures)
            if (c.second.count(r.key))
                v.push_back({c.second.at(r.key), c.first});
        if (v.empty())
            continue;
        std::sort(v.begin(), v.end());
        double median = v.size() % 2 ? v[v.size() / 2].first : 0.5 * (v[v.size() / 2 - 1].first + v[v.size() / 2].first);
        auto const& worst = r.high ? v.back() : v.front();
        std::printf("  %-40s %10.4g %10.4g (%s)\n", r.label, median, worst.first, worst.second.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (char const* v = std::getenv("BENCH_CORPUS")) {
        if (std::string(v) != "1")
            setenv("POCKET_CORPUS", v, 1);
        for (CorpusEntry const& e : readCorpus(corpusPath())) {
            std::string why;
            Pocket pk = corpusPocket(e, &why);
            if (pk.loops.empty()) {
                std::fprintf(stderr, "skipped %s (%s): %s\n", e.name.c_str(), e.path.c_str(), why.c_str());
                continue;
            }
            benchmark::RegisterBenchmark(("BM_Corpus/" + pk.name).c_str(), BM_Corpus, pk)
                ->Arg(1)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printCorpusSummary();
    return 0;
}
