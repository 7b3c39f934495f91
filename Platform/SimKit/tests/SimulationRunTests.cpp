// Fast forward: a run of motions handed over at once leaves the stock, the
// volumes and the collisions exactly as the same moves one by one.
#include "Platform/SimKit/Simulation.h"

#include "Platform/Engines/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using simkit::Interaction;
using simkit::Simulation;
using simkit::V3;

V3 const kUp(0, 0, 1);

Simulation::Motion linear(V3 tip, std::int32_t cut, Interaction how = Interaction::Cut, V3 axis = kUp)
{
    Simulation::Motion m;
    m.tip = tip;
    m.axis = axis;
    m.interaction = how;
    m.cut = cut;
    return m;
}

// The flat 6 mm end mill most of these runs cut with, longer than the stock
// is deep.
simkit::ToolSpec flatSix()
{
    simkit::ToolSpec tool;
    tool.diameter = 6;
    tool.lengthOfCut = tool.overallLength = 30;
    return tool;
}

// A slot along y at x, 15 high, cut in many short steps: the lines across
// z take many groups.
void pushSlot(std::vector<Simulation::Motion>& run, double x, double y0, double y1, int steps, std::int32_t& cut)
{
    for (int i = 1; i <= steps; ++i)
        run.push_back(linear(V3(x, y0 + (y1 - y0) * i / steps, 15), ++cut));
}

Simulation::Motion arc(V3 centre, double degrees, double rise, std::int32_t cut)
{
    Simulation::Motion m;
    m.arc = true;
    m.centre = centre;
    m.sweepDegrees = degrees;
    m.heightChange = rise;
    m.cut = cut;
    return m;
}

// The lines of two stocks of one lattice that differ in any segment or cut.
std::size_t linesThatDiffer(simkit::TriDexel const& a, simkit::TriDexel const& b)
{
    std::size_t differ = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int q = 0; q < a.count(simkit::nextNextAxis(axis)); ++q)
            for (int p = 0; p < a.count(simkit::nextAxis(axis)); ++p) {
                std::size_t na, nb;
                simkit::Segment const* sa = a.segments(axis, p, q, &na);
                simkit::Segment const* sb = b.segments(axis, p, q, &nb);
                bool same = na == nb;
                for (std::size_t i = 0; same && i < na; ++i)
                    same = sa[i].lo == sb[i].lo && sa[i].hi == sb[i].hi && sa[i].loCut == sb[i].loCut &&
                           sa[i].hiCut == sb[i].hiCut;
                differ += same ? 0 : 1;
            }
    return differ;
}

// Plays `run` one by one and as a run on the same stock, the run on several
// threads and on one (which takes its steps across z at once); every line
// must come out the same, and the volumes and collisions too. Returns the
// collisions seen.
std::size_t expectRunAsOneByOne(std::vector<Simulation::Motion> const& run, simkit::ToolSpec const& tool, V3 start,
                                std::function<void(Simulation&)> const& setUp = nullptr,
                                Simulation::Mesh const* stockMesh = nullptr)
{
    simkit::SimulationSettings settings;
    settings.historyCap = 0;
    Simulation::Mesh stock;
    if (stockMesh)
        stock = *stockMesh;
    else
        engine3d::fixtures::addBox(&stock, 0, 0, 0, 40, 40, 20);

    Simulation one(0.2, stock, nullptr, settings);
    one.setThreadCount(1);
    auto ready = [&](Simulation& s) {
        if (setUp)
            setUp(s);
        s.addTool(tool);
        s.setPose(start, kUp);
    };
    ready(one);
    std::vector<simkit::MoveResult> byOne;
    for (Simulation::Motion const& m : run)
        byOne.push_back(m.arc ? one.moveArc(m.centre, m.arcAxis, m.sweepDegrees, m.heightChange, m.interaction, m.cut)
                              : one.moveLinear(m.tip, m.axis, m.interaction, m.cut));
    one.setThreadCount(0);
    std::size_t collisions = 0;
    for (int threads : {3, 1}) {
        SCOPED_TRACE(testing::Message() << "run on " << threads << " threads");
        Simulation all(0.2, stock, nullptr, settings);
        ready(all);
        all.setThreadCount(threads);
        std::vector<simkit::MoveResult> together = all.moveRun(run);
        all.setThreadCount(0);

        EXPECT_EQ(byOne.size(), together.size());
        collisions = 0;
        for (std::size_t i = 0; i < run.size() && i < together.size(); ++i) {
            EXPECT_EQ(byOne[i].removed, together[i].removed) << "move " << i;
            EXPECT_EQ(byOne[i].collisions.size(), together[i].collisions.size()) << "move " << i;
            for (std::size_t c = 0; c < byOne[i].collisions.size() && c < together[i].collisions.size(); ++c) {
                EXPECT_EQ(byOne[i].collisions[c].moving, together[i].collisions[c].moving);
                EXPECT_EQ(byOne[i].collisions[c].cut, together[i].collisions[c].cut);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(byOne[i].collisions[c].tip[k], together[i].collisions[c].tip[k]) << "move " << i;
                    EXPECT_EQ(byOne[i].collisions[c].contact[k], together[i].collisions[c].contact[k]) << "move " << i;
                }
            }
            collisions += byOne[i].collisions.size();
        }
        EXPECT_GT(one.totalRemoved(), 0);
        EXPECT_EQ(one.totalRemoved(), all.totalRemoved());
        for (Simulation::Motion const& m : run)
            EXPECT_EQ(one.removedBy(m.cut), all.removedBy(m.cut));
        EXPECT_EQ(one.pose().tip.x, all.pose().tip.x);

        EXPECT_EQ(0u, linesThatDiffer(one.stock(), all.stock()));
    }
    return collisions;
}

TEST(SimulationRun, ARunLeavesEveryLineAsTheMovesOneByOne)
{
    // Crossing and overlapping passes, an arc and a helix, a tilted pass,
    // a rapid into the stock and a plunge deep enough for the shank: the
    // last two are taken one by one inside the run, the rest together.
    std::vector<Simulation::Motion> run{
        linear(V3(6, 6, 14), 1),
        linear(V3(34, 8, 14), 2),
        linear(V3(30, 30, 13), 3),
        linear(V3(6, 30, 14), 4),
        arc(V3(20, 20, 14), 200, 0, 5),
        arc(V3(20, 20, 14), -300, -2, 6),
        linear(V3(10, 12, 14), 7, Interaction::Cut, V3(0.3, 0, 1)),
        linear(V3(10, 12, 30), 8),
        linear(V3(-10, 20, 16), 9, Interaction::CollideOnly),
        linear(V3(20, 20, 6), 10),
        linear(V3(28, 24, 6), 11),
    };
    // D6 R1 with 8 mm of flutes: the shank meets the stock 8 mm down.
    simkit::ToolSpec tool;
    tool.diameter = 6;
    tool.cornerRadius = 1;
    tool.lengthOfCut = 8;
    tool.overallLength = 40;
    EXPECT_GE(expectRunAsOneByOne(run, tool, V3(6, 6, 30)), 2u);  // the rapid and the shank
}

TEST(SimulationRun, AFlatEndMillsRunLeavesEveryLineAsTheMovesOneByOne)
{
    // A flat end mill is asked once per height for the lines across its
    // axis: level passes at two depths that overlap, ramps down and up, a
    // flat arc, helices down and up, a plunge and a tilted pass, with
    // rounded stops (so heights fall between lattice lines).
    std::vector<Simulation::Motion> run{
        linear(V3(6, 6, 15.03), 1),
        linear(V3(34, 8.7, 15.03), 2),
        linear(V3(33.3, 31, 15.03), 3),
        linear(V3(6, 30, 12.51), 4),
        linear(V3(6, 6, 12.51), 5),
        linear(V3(25, 6.3, 14.2), 6),
        arc(V3(20, 20, 14.2), 170, 0, 7),
        arc(V3(20, 20, 14.2), -250, -1.7, 8),
        arc(V3(20, 20, 12.5), 90, 0.9, 9),
        linear(V3(18, 20, 10.05), 10),
        linear(V3(12, 20, 10.05), 11),
        linear(V3(18, 16, 11), 12, Interaction::Cut, V3(0.2, 0.1, 1)),
        linear(V3(30, 16, 11), 13),
    };
    simkit::ToolSpec tool;
    tool.diameter = 6.3;
    tool.lengthOfCut = tool.overallLength = 30;
    expectRunAsOneByOne(run, tool, V3(6, 6, 30));
    // Lines that differ from one height to the next (a drilled cone and a
    // hole through) take the same passes but end differently.
    expectRunAsOneByOne(run, tool, V3(6, 6, 30), [](Simulation& s) {
        s.subtractRevolved({{0, 0}, {9, 9}, {9, 30}, {0, 30}}, V3(20, 20, 9), kUp);
        s.subtractRevolved({{0, -1}, {2.5, -1}, {2.5, 30}, {0, 30}}, V3(9, 27, 0), kUp);
    });
}

TEST(SimulationRun, RapidsSeeTheLinesAcrossZTheCutsBeforeThemLeft)
{
    // A rapid back along the slot just cut meets nothing (it would meet
    // the slot's material on lines across z not yet brought up to date);
    // one over the stock lets them wait; a last one runs into the wall.
    std::vector<Simulation::Motion> run{
        linear(V3(5, 20, 15), 1),
        linear(V3(35, 20, 15), 2),
        linear(V3(5, 20, 15.5), 3, Interaction::CollideOnly),
        linear(V3(5, 20, 25), 4, Interaction::CollideOnly),
        linear(V3(20, 32, 25), 5, Interaction::CollideOnly),
        linear(V3(20, 32, 12), 6),
        linear(V3(20, 8, 12), 7),
        linear(V3(27, 8, 12), 8, Interaction::CollideOnly),
    };
    simkit::ToolSpec const tool = flatSix();
    EXPECT_EQ(1u, expectRunAsOneByOne(run, tool, V3(5, 20, 30)));
}

TEST(SimulationRun, RapidsMeetWhatTheWaitingSweepsLeaveOnTheLinesAcrossZ)
{
    // Two slots 6.06 apart leave a fin 0.06 wide between two columns of z
    // lines: only the x lines hold it. Rapids over the stock, down into the
    // first slot and along it meet only material the slots' sweeps (still
    // waiting for the lines across z) take away; the last one, across to
    // the second slot, meets the fin.
    std::vector<Simulation::Motion> run{
        linear(V3(7.12, 5, 15), 1),
        linear(V3(7.12, 35, 15), 2),
        linear(V3(7.12, 35, 25), 3, Interaction::CollideOnly),
        linear(V3(13.18, 35, 25), 4, Interaction::CollideOnly),
        linear(V3(13.18, 35, 15), 5),
        linear(V3(13.18, 5, 15), 6),
        linear(V3(13.18, 5, 25), 7, Interaction::CollideOnly),
        linear(V3(7.12, 5, 25), 8, Interaction::CollideOnly),
        linear(V3(7.12, 20, 15.5), 9, Interaction::CollideOnly),
        linear(V3(7.12, 30, 17), 10, Interaction::CollideOnly),
        linear(V3(7.12, 20, 17), 11, Interaction::CollideOnly),
        linear(V3(10, 20, 17), 12, Interaction::CollideOnly),
    };
    simkit::ToolSpec const tool = flatSix();
    EXPECT_EQ(1u, expectRunAsOneByOne(run, tool, V3(7.12, 5, 30)));
}

TEST(SimulationRun, ALongRunCutsTheLinesAcrossZBesideTheZLinesAndRapidsWaitForThem)
{
    // Two slots of many short steps 6.06 apart, joined by cuts over the
    // stock, leave a fin 0.06 wide that only the x lines hold. The run is
    // long enough that its lines across z are cut while later batches cut
    // the z lines; a rapid back along the end of the second slot then
    // meets nothing (it would meet the slot's material on x lines not yet
    // cut), one across to the first slot meets the fin.
    std::vector<Simulation::Motion> run;
    std::int32_t cut = 0;
    int const steps = 1500;
    pushSlot(run, 7.12, 5, 35, steps, cut);
    run.push_back(linear(V3(7.12, 35, 25), ++cut));
    run.push_back(linear(V3(13.18, 35, 25), ++cut));
    run.push_back(linear(V3(13.18, 35, 15), ++cut));
    pushSlot(run, 13.18, 35, 5, steps, cut);
    run.push_back(linear(V3(13.18, 12, 15.5), ++cut, Interaction::CollideOnly));
    run.push_back(linear(V3(7.12, 12, 15.5), ++cut, Interaction::CollideOnly));
    simkit::ToolSpec const tool = flatSix();
    EXPECT_EQ(1u, expectRunAsOneByOne(run, tool, V3(7.12, 5, 15)));
}

TEST(SimulationRun, RunsOneAfterAnotherLeaveTheLinesAsTheMovesOneByOne)
{
    // A run may return while its lines across z are still cut: the next
    // run goes on beside them, and its rapids meet what they leave. Two
    // slots leave a fin only the x lines hold; the second run ends with a
    // rapid back along its slot and a third slot cut after it; the last
    // run's rapid along the third slot meets nothing (it would meet its
    // material on x lines not yet cut), the one across to the first slot
    // meets the fin. Runs follow at once, with the stock read between
    // them, or with a run between that fails halfway.
    using Run = std::vector<Simulation::Motion>;
    std::int32_t cut = 0;
    int const steps = 1500;
    Run first, second, third, last;
    pushSlot(first, 7.12, 5, 35, steps, cut);
    first.push_back(linear(V3(7.12, 35, 25), ++cut));
    first.push_back(linear(V3(13.18, 35, 25), ++cut));
    first.push_back(linear(V3(13.18, 35, 15), ++cut));
    pushSlot(second, 13.18, 35, 5, steps, cut);
    third.push_back(linear(V3(13.18, 34, 15.5), ++cut, Interaction::CollideOnly));
    third.push_back(linear(V3(30, 34, 25), ++cut));
    third.push_back(linear(V3(30, 35, 15), ++cut));
    pushSlot(third, 30, 35, 5, 300, cut);
    last.push_back(linear(V3(30, 34, 15.5), ++cut, Interaction::CollideOnly));
    last.push_back(linear(V3(30, 34, 25), ++cut, Interaction::CollideOnly));
    last.push_back(linear(V3(13.18, 12, 25), ++cut, Interaction::CollideOnly));
    last.push_back(linear(V3(13.18, 12, 15.5), ++cut, Interaction::CollideOnly));
    last.push_back(linear(V3(7.12, 12, 15.5), ++cut, Interaction::CollideOnly));
    Run secondThird = second;
    secondThird.insert(secondThird.end(), third.begin(), third.end());
    // The failing run cuts the second slot's first 700 steps, then meets a
    // point that is not finite.
    Run failing(second.begin(), second.begin() + 700), rest(second.begin() + 700, second.end());
    failing.push_back(linear(V3(std::nan(""), 20, 15), 0));
    rest.insert(rest.end(), third.begin(), third.end());
    struct Case {
        char const* name;
        std::vector<Run> runs;
        bool readBetween;
    } const cases[] = {
        {"at once", {first, secondThird, last}, false},
        {"read between", {first, secondThird, last}, true},
        {"a run failing between", {first, failing, rest, last}, false},
    };

    simkit::ToolSpec const tool = flatSix();
    simkit::SimulationSettings settings;
    settings.historyCap = 0;
    Simulation::Mesh stock;
    engine3d::fixtures::addBox(&stock, 0, 0, 0, 40, 40, 20);
    V3 const start(7.12, 5, 15);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation one(0.2, stock, nullptr, settings), all(0.2, stock, nullptr, settings);
        for (Simulation* s : {&one, &all}) {
            s->addTool(tool);
            s->setPose(start, kUp);
        }
        // The runs first, one right after another (or read right after
        // each), then the moves one by one.
        all.setThreadCount(3);
        std::vector<std::vector<simkit::MoveResult>> together;
        std::vector<simkit::TriDexel> read;
        for (Run const& run : c.runs) {
            if (std::isnan(run.back().tip.x)) {
                EXPECT_THROW(all.moveRun(run), std::invalid_argument);
                together.emplace_back();
                continue;
            }
            together.push_back(all.moveRun(run));
            if (c.readBetween)
                read.push_back(all.stock());
        }
        all.setThreadCount(0);
        std::size_t collisions = 0;
        for (std::size_t r = 0, k = 0; r < c.runs.size(); ++r) {
            Run const& run = c.runs[r];
            bool const fails = std::isnan(run.back().tip.x);
            std::vector<simkit::MoveResult> byOne;
            for (std::size_t i = 0; i + (fails ? 1 : 0) < run.size(); ++i)
                byOne.push_back(one.moveLinear(run[i].tip, run[i].axis, run[i].interaction, run[i].cut));
            if (fails)
                continue;
            ASSERT_EQ(byOne.size(), together[r].size());
            for (std::size_t i = 0; i < run.size(); ++i) {
                EXPECT_EQ(byOne[i].removed, together[r][i].removed) << "move " << run[i].cut;
                EXPECT_EQ(byOne[i].collisions.size(), together[r][i].collisions.size()) << "move " << run[i].cut;
                collisions += together[r][i].collisions.size();
            }
            if (c.readBetween)
                EXPECT_EQ(0u, linesThatDiffer(one.stock(), read[k++])) << "after run " << r;
        }
        EXPECT_EQ(1u, collisions);
        EXPECT_EQ(one.totalRemoved(), all.totalRemoved());
        EXPECT_EQ(one.volume(), all.volume());
        EXPECT_EQ(0u, linesThatDiffer(one.stock(), all.stock()));
    }
}

// A run of a D6 end mill from `start` in `stock` (the test's block when
// null), with the collisions it must report.
struct RunCase {
    char const* name;
    double corner, length;
    Simulation::Mesh const* stock;
    V3 start;
    std::vector<Simulation::Motion> run;
    std::size_t collisions;
};

template <std::size_t N>
void expectCasesAsOneByOne(RunCase const (&cases)[N])
{
    for (RunCase const& c : cases) {
        SCOPED_TRACE(c.name);
        simkit::ToolSpec tool;
        tool.diameter = 6;
        tool.cornerRadius = c.corner;
        tool.lengthOfCut = tool.overallLength = c.length;
        EXPECT_EQ(c.collisions, expectRunAsOneByOne(c.run, tool, c.start, nullptr, c.stock));
    }
}

// A block with a shelf over its far half, 8 above it.
Simulation::Mesh shelfStock()
{
    Simulation::Mesh shelf;
    engine3d::fixtures::addBox(&shelf, 0, 0, 0, 40, 40, 20);
    engine3d::fixtures::addBox(&shelf, 0, 25, 28, 40, 40, 32);
    return shelf;
}

TEST(SimulationRun, RetractsUpTheAxisOutOfTheirCutMeetWhatStandsAbove)
{
    // Rapids straight up the tool's axis out of the hole the cut before
    // left, with each end mill and a tilted axis, among rapids that ask the
    // lines. Above the stock they meet nothing; under the shelf of a stock
    // in two parts one runs into the shelf that a later move cuts away; one
    // that starts in stock no cut took meets it.
    Simulation::Mesh const shelf = shelfStock();
    V3 const tilt = simkit::normalized(V3(0.3, 0, 1));
    auto up = [](V3 p, double z, std::int32_t cut) { return linear(V3(p.x, p.y, z), cut, Interaction::CollideOnly); };
    RunCase const cases[] = {
        {"flat: holes, slots and arcs, each left straight up", 0, 30, nullptr, V3(8, 8, 30),
         {linear(V3(8, 8, 12), 1), up(V3(8, 8, 0), 26, 2), up(V3(8, 8, 0), 29, 3),
          linear(V3(15, 8, 26), 4, Interaction::CollideOnly), linear(V3(15, 8, 14.3), 5), linear(V3(30, 12, 14.3), 6),
          up(V3(30, 12, 0), 22, 7), linear(V3(30, 20, 21), 8, Interaction::CollideOnly), linear(V3(30, 20, 11), 9),
          arc(V3(20, 20, 11), 180, 0, 10), up(V3(10, 20, 0), 40, 11), linear(V3(20, 30, 21), 12, Interaction::CollideOnly),
          linear(V3(20, 30, 14), 13), arc(V3(20, 24, 14), 180, -1.5, 14), up(V3(20, 18, 0), 30, 15)},
         0},
        {"ball: a ramp and a helix", 3, 30, nullptr, V3(8, 8, 30),
         {linear(V3(8, 8, 14), 1), linear(V3(30, 14, 11.5), 2), up(V3(30, 14, 0), 25, 3),
          linear(V3(20, 30, 25), 4, Interaction::CollideOnly), linear(V3(20, 30, 15), 5),
          arc(V3(20, 24, 15), 270, -2, 6), up(V3(26, 24, 0), 28, 7)},
         0},
        {"bull-nose, tilted: out along the tilt", 1, 30, nullptr, V3(8, 8, 30),
         {linear(V3(8, 8, 15), 1, Interaction::Cut, tilt), linear(V3(26, 12, 15), 2, Interaction::Cut, tilt),
          linear(V3(26, 12, 15) + 12 * tilt, 3, Interaction::CollideOnly, tilt)},
         0},
        {"short flutes under a shelf", 0, 8, &shelf, V3(8, 10, 36),
         {linear(V3(8, 10, 15), 1), linear(V3(8, 30, 15), 2), up(V3(8, 30, 0), 36, 3),
          linear(V3(8, 10, 36), 4, Interaction::CollideOnly), linear(V3(8, 10, 29), 5), linear(V3(8, 36, 29), 6),
          linear(V3(8, 36, 15), 7), up(V3(8, 36, 0), 36, 8)},
         1},
        {"from stock no cut took", 0, 30, nullptr, V3(20, 20, 15), {up(V3(20, 20, 0), 30, 1), linear(V3(20, 20, 12), 2)},
         1},
    };
    expectCasesAsOneByOne(cases);
}

TEST(SimulationRun, RapidsAHairOffTheirAxisMeetWhatTheyMeetOneByOne)
{
    // Rapids along the tool's axis but a hair off it, as an arc's end
    // rounded in a program leaves them: out of a hole, a slot and an arc's
    // end, back down into them, beside a wall nearer than the tolerance and
    // past it, up into a shelf and down into stock no cut took; with a flat
    // and a ball end mill.
    Simulation::Mesh const shelf = shelfStock();
    double const hair = 1e-5;
    auto rapid = [](V3 p, std::int32_t cut) { return linear(p, cut, Interaction::CollideOnly); };
    RunCase const cases[] = {
        {"flat: out of a hole, a slot and an arc's end and back down", 0, 30, nullptr, V3(8, 8, 30),
         {linear(V3(8, 8, 12), 1), rapid(V3(8 + hair, 8, 26), 2), rapid(V3(8, 8 - hair, 13), 3),
          rapid(V3(8, 8, 26), 4), rapid(V3(15, 8, 26), 5), linear(V3(15, 8, 14.3), 6), linear(V3(15, 20, 14.3), 7),
          arc(V3(20, 20, 14.3), 180, 0, 8), rapid(V3(25 + hair, 20, 26), 9), rapid(V3(25, 20 + hair, 15), 10)},
         0},
        {"flat: down and up beside a wall, 0.001 and 0.02 off the hole's axis", 0, 30, nullptr, V3(8, 8, 30),
         {linear(V3(8, 8, 12), 1), rapid(V3(8, 8, 26), 2), rapid(V3(8.001, 8, 26), 3),
          rapid(V3(8.001 + hair, 8, 13), 4), rapid(V3(8.001, 8, 26), 5), rapid(V3(8.02, 8, 26), 6),
          rapid(V3(8.02 + hair, 8, 13), 7)},
         1},
        {"flat, short flutes: up a hair off into a shelf", 0, 8, &shelf, V3(8, 10, 36),
         {linear(V3(8, 10, 15), 1), linear(V3(8, 30, 15), 2), rapid(V3(8 + hair, 30, 36), 3)}, 1},
        {"flat: down a hair off into stock no cut took", 0, 30, nullptr, V3(32, 32, 30),
         {linear(V3(32, 32, 15), 1), rapid(V3(32, 32, 30), 2), rapid(V3(20, 20, 30), 3),
          rapid(V3(20 + hair, 20, 15), 4)},
         1},
        {"ball: out of a helix's end and back down", 3, 30, nullptr, V3(20, 30, 25),
         {linear(V3(20, 30, 15), 1), arc(V3(20, 24, 15), 270, -2, 2), rapid(V3(26 + hair, 24, 28), 3),
          rapid(V3(26, 24 - hair, 14), 4)},
         0},
    };
    expectCasesAsOneByOne(cases);
}

TEST(SimulationRun, HolesLeftStraightUpOneAfterAnotherCutTheLinesAcrossZInTurn)
{
    // Holes 6.2 apart, each plunged, left straight up and reached over the
    // stock, with a short slot from each: the lines across z take group
    // after group without the run waiting, their walls 0.2 thin.
    std::vector<Simulation::Motion> run;
    std::int32_t cut = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            double const x = 6 + 6.2 * i, y = 6 + 6.2 * j;
            run.push_back(linear(V3(x, y, 25), ++cut, Interaction::CollideOnly));
            run.push_back(linear(V3(x, y, 12 - i), ++cut));
            run.push_back(linear(V3(x + 0.7, y + 0.4, 12 - i), ++cut));
            run.push_back(linear(V3(x + 0.7, y + 0.4, 25), ++cut, Interaction::CollideOnly));
        }
    simkit::ToolSpec const tool = flatSix();
    EXPECT_EQ(0u, expectRunAsOneByOne(run, tool, V3(6, 6, 30)));
}

TEST(SimulationRun, ManyShortGroupsWaitingForTheLinesAcrossZAreCutInTurn)
{
    // A grid of holes 3.2 apart, each plunged, stepped sideways, left
    // straight up and dropped into again (a rapid asked in turn): far more
    // short groups than may wait for the lines across z at once, walls 0.2
    // thin between them. A last rapid drops into a corner no hole reached.
    std::vector<Simulation::Motion> run;
    std::int32_t cut = 0;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) {
            double const x = 6 + 3.2 * i, y = 6 + 3.2 * j, floor = 12 + 0.5 * ((i + j) % 3);
            run.push_back(linear(V3(x, y, 25), ++cut, Interaction::CollideOnly));
            run.push_back(linear(V3(x, y, floor), ++cut));
            run.push_back(linear(V3(x + 0.3, y + 0.2, floor), ++cut));
            run.push_back(linear(V3(x + 0.3, y + 0.2, 25), ++cut, Interaction::CollideOnly));
            run.push_back(linear(V3(x + 0.3, y + 0.2, floor + 0.5), ++cut, Interaction::CollideOnly));
            run.push_back(linear(V3(x + 0.3, y + 0.2, 25), ++cut, Interaction::CollideOnly));
        }
    run.push_back(linear(V3(2, 2, 25), ++cut, Interaction::CollideOnly));
    run.push_back(linear(V3(2, 2, 15), ++cut, Interaction::CollideOnly));
    simkit::ToolSpec tool;
    tool.diameter = 3;
    tool.lengthOfCut = tool.overallLength = 30;
    EXPECT_EQ(1u, expectRunAsOneByOne(run, tool, V3(6, 6, 30)));
}

TEST(SimulationRun, RapidsInOneBatchMeetWhatTheCutsBeforeThemLeftAndNotWhatLaterCutsTake)
{
    // Each run is one batch: its rapids are asked in turn while it is cut.
    // A rapid back along a slot the move just before took meets nothing
    // (asked before that cut, it would); a rapid into stock a later move
    // cuts away meets it (asked after, it would not). On z lines: a plunge
    // beside the slot; on the lines across z: a fin 0.06 wide between two
    // slots, which only the x lines hold.
    auto rapid = [](V3 p, std::int32_t cut) { return linear(p, cut, Interaction::CollideOnly); };
    struct Case {
        char const* name;
        V3 start;
        std::vector<Simulation::Motion> run;
    } const cases[] = {
        {"z lines", V3(5, 20, 30),
         {linear(V3(5, 20, 15), 1), linear(V3(35, 20, 15), 2), rapid(V3(5, 20, 15.5), 3), rapid(V3(5, 20, 25), 4),
          rapid(V3(20, 8, 25), 5), rapid(V3(20, 8, 16), 6), linear(V3(20, 30, 16), 7), linear(V3(30, 8, 16), 8),
          rapid(V3(30, 8, 25), 9)}},
        {"lines across z", V3(7.12, 5, 30),
         {linear(V3(7.12, 5, 15), 1), linear(V3(7.12, 35, 15), 2), rapid(V3(7.12, 35, 25), 3),
          rapid(V3(13.18, 35, 25), 4), linear(V3(13.18, 35, 15), 5), linear(V3(13.18, 5, 15), 6),
          rapid(V3(13.18, 30, 15.5), 7), rapid(V3(7.12, 30, 15.5), 8), linear(V3(10.15, 30, 15.5), 9),
          linear(V3(10.15, 5, 15.5), 10), rapid(V3(10.15, 5, 25), 11)}},
    };
    simkit::ToolSpec const tool = flatSix();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1u, expectRunAsOneByOne(c.run, tool, c.start));
    }
}

TEST(SimulationRun, AMotionThatFailsLeavesTheMotionsBeforeItCutAndTheirRapidsTold)
{
    // The paths of a stretch of motions are made before any of it is cut,
    // and the next stretch's while it is: a point that is not finite throws,
    // and every motion before it, in its own stretch too, is cut and its
    // rapid into the stock told, as one by one, the pose at the last one's
    // end. It fails in the second stretch, at its first motion, at the
    // first stretch's last, and in the third.
    for (int fail : {280, 256, 255, 600}) {
        SCOPED_TRACE(testing::Message() << "failing at " << fail);
        simkit::SimulationSettings settings;
        settings.historyCap = 0;
        Simulation::Mesh stock;
        engine3d::fixtures::addBox(&stock, 0, 0, 0, 40, 40, 20);
        Simulation one(0.2, stock, nullptr, settings), all(0.2, stock, nullptr, settings);
        std::vector<Simulation::Motion> run{linear(V3(5, 5, 15), 0)};
        for (int i = 1; i < 100; ++i)
            run.push_back(linear(V3(5 + 0.3 * i, 5, 15), i));
        run.push_back(linear(V3(34.7, 20, 15), 100, Interaction::CollideOnly));
        for (int i = 101; i < fail; ++i)
            run.push_back(i < 280 ? linear(V3(34.7, 20 + 0.1 * (i - 100), 15), i)
                                  : linear(V3(34.7 - 0.1 * (i - 280), 38, 15 - 0.01 * (i - 280)), i));
        run.push_back(linear(V3(std::nan(""), 20, 15), fail));
        // Motions after it are never made.
        run.push_back(linear(V3(20, 20, 15), fail + 1));
        simkit::ToolSpec const tool = flatSix();
        for (Simulation* s : {&one, &all}) {
            s->addTool(tool);
            s->setPose(V3(5, 5, 30), kUp);
        }
        for (int i = 0; i < fail; ++i)
            one.moveLinear(run[i].tip, run[i].axis, run[i].interaction, run[i].cut);
        EXPECT_THROW(all.moveRun(run), std::invalid_argument);
        EXPECT_EQ(1u, all.takeCollisions().size());
        EXPECT_EQ(one.totalRemoved(), all.totalRemoved());
        EXPECT_EQ(one.volume(), all.volume());
        EXPECT_EQ(0u, linesThatDiffer(one.stock(), all.stock()));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(one.pose().tip[k], all.pose().tip[k]);
        // The run goes on from there as the motions one by one would.
        for (Simulation* s : {&one, &all})
            s->moveLinear(V3(20, 20, 15), kUp, Interaction::Cut, fail + 2);
        EXPECT_EQ(one.volume(), all.volume());
    }
}

// Ends the test program when it is not destroyed within `seconds`: a wait
// that cannot progress never returns, and nothing else would end it.
class Watchdog {
public:
    Watchdog(char const* what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
                  std::fprintf(stderr, "%s: still waiting after %d s\n", what, seconds);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

TEST(SimulationRun, ARunEndsInATaskOrIsolatedWhileTheArenasOtherThreadIsHeld)
{
    // In an arena of two threads, a run called inside a task, its caller
    // waiting outside the arena, or called isolated while the other thread
    // is held up in a task of its own: no thread but the run's own can take
    // its z batches (a thread in a task or an isolated region takes nothing
    // from the arena's queue), and the run still ends, as the moves one by
    // one.
    struct Case {
        char const* name;
        std::function<void(std::function<void()> const&)> call;
    };
    Case const cases[] = {
        {"in a task, the caller outside the arena",
         [](std::function<void()> const& body) {
             tbb::task_arena arena(2);
             tbb::task_group group;
             std::promise<void> done;
             std::future<void> ended = done.get_future();
             arena.enqueue(group.defer([&] {
                 body();
                 done.set_value();
             }));
             ended.wait();
             arena.execute([&] { group.wait(); });
         }},
        {"isolated, the other thread held up",
         [](std::function<void()> const& body) {
             tbb::task_arena arena(2);
             std::promise<void> release;
             std::shared_future<void> held = release.get_future().share();
             std::atomic<bool> holding{false};
             tbb::task_group group;
             arena.execute([&] {
                 group.run([&] {
                     holding = true;
                     held.wait();
                 });
                 while (!holding)
                     std::this_thread::yield();
                 tbb::this_task_arena::isolate(body);
             });
             release.set_value();
             arena.execute([&] { group.wait(); });
         }},
    };
    std::vector<Simulation::Motion> run;
    for (int i = 0; i < 40; ++i)
        run.push_back(linear(V3(5 + 0.7 * i, 5 + 0.5 * (i % 7), 15 - 0.1 * (i % 3)), i));
    run.push_back(linear(V3(30, 30, 30), 40, Interaction::CollideOnly));
    run.push_back(linear(V3(30, 30, 12), 41));
    run.push_back(linear(V3(10, 30, 12), 42));
    simkit::ToolSpec const tool = flatSix();
    simkit::SimulationSettings settings;
    settings.historyCap = 0;
    Simulation::Mesh stock;
    engine3d::fixtures::addBox(&stock, 0, 0, 0, 40, 40, 20);
    Simulation one(0.2, stock, nullptr, settings);
    one.addTool(tool);
    one.setPose(V3(5, 5, 30), kUp);
    std::vector<simkit::MoveResult> byOne;
    for (Simulation::Motion const& m : run)
        byOne.push_back(one.moveLinear(m.tip, m.axis, m.interaction, m.cut));

    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 2);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation all(0.2, stock, nullptr, settings);
        all.addTool(tool);
        all.setPose(V3(5, 5, 30), kUp);
        std::vector<simkit::MoveResult> together;
        {
            Watchdog watch(c.name, 120);
            c.call([&] { together = all.moveRun(run); });
        }
        ASSERT_EQ(byOne.size(), together.size());
        for (std::size_t i = 0; i < run.size(); ++i)
            EXPECT_EQ(byOne[i].removed, together[i].removed) << "move " << i;
        EXPECT_GT(one.totalRemoved(), 0);
        EXPECT_EQ(one.totalRemoved(), all.totalRemoved());
        EXPECT_EQ(0u, linesThatDiffer(one.stock(), all.stock()));
    }
}

}  // namespace
