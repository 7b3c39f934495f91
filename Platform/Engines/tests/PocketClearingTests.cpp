#include "Platform/Engines/AdaptiveClearing.h"
#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/RemovalSim.h"
#include "Platform/Engines/bench/BenchPockets.h"

#include "Common/Util/MathConstants.h"
#include "PocketFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <cmath>
#include <thread>

using namespace engine2d;
using namespace engine2d::fixtures;

namespace {

PocketResult run(std::vector<BoundaryLoop> const& loops, util::Parameterized const& params)
{
    return generatePocket2d(loops, readPocketParams(params));
}

// Coverage and faults; the engagement too when window > 0 (the travel it
// is averaged over).
SimReport simulate(std::vector<BoundaryLoop> const& loops, PocketParams const& p, PocketResult const& res,
                   bool smoothed, double window = 0)
{
    Polygons stock, reach;
    EXPECT_TRUE(referenceAreas(loops, p, smoothed, &stock, &reach));
    SimSettings st;
    st.toolRadius = p.toolRadius();
    st.cellSize = p.toolDiameter / 60;
    st.window = window > 0 ? window : p.toolRadius();
    st.topZ = p.topZ;
    st.levels = res.levels;
    st.engagement = window > 0;
    return simulateRemoval(res.moves, stock, reach, st);
}

// The engagement-controlled clearing's hard properties, judged over a
// quarter of the tool radius (short enough to show an inner corner's
// spike): the load within the bar outside slots, nothing left (but the
// corners a smoothing radius rounds), no cutting on rapids, plunges or
// below the level, no gouge. Walls tessellated from a drawing's arcs within
// the tolerance may take wallTolerances of it.
SimReport expectSound(std::vector<BoundaryLoop> const& loops, PocketParams const& p, PocketResult const& res,
                      double wallTolerances = 1)
{
    SimReport rep = simulate(loops, p, res, p.smoothingRadius > 0, 0.25 * p.toolRadius());
    EXPECT_LE(rep.maxEngagementOutsideSlots, 1.1 * stepoverEngagement(p.toolRadius(), p.effectiveStepover()));
    EXPECT_LT(rep.unclearedFraction, 0.005);
    EXPECT_NEAR(0.0, rep.rapidCutArea + rep.plungeCutArea + rep.deepCutArea, 1e-12);
    EXPECT_GE(minimumWallClearance(res.moves, loops, 0.005),
              p.toolRadius() + p.xyStock - wallTolerances * p.tolerance());
    return rep;
}

// One level of the engagement-controlled clearing with the base settings
// and the given smoothing radius (and stepover, when given), checked by
// expectSound; *res: the plan.
SimReport clearOneLevel(std::vector<BoundaryLoop> const& loops, PocketResult* res, double smoothing = 0,
                        double stepover = 0)
{
    util::Parameterized params = baseParams();
    params.setParam("Smoothing Radius", smoothing);
    if (stepover > 0)
        params.setParam("Side-mill Stepover", stepover);
    PocketParams p = readPocketParams(params);
    p.strategy = ClearingStrategy::EngagementControlled;
    p.depthOfCut = 0;
    *res = generatePocket2d(loops, p);
    if (res->code != kOk) {
        ADD_FAILURE() << "no plan: " << res->code;
        return SimReport();
    }
    return expectSound(loops, p, *res);
}

// The length of motion m from `from` (arcs in the plane, as at most half a turn).
double moveLength(Move const& m, geom::PointNd<3> const& from)
{
    double const chord = std::hypot(m.end[0] - from[0], m.end[1] - from[1]);
    if (m.kind == Move::ArcCW || m.kind == Move::ArcCCW)
        return 2 * m.radius * std::asin(std::min(1.0, 0.5 * chord / m.radius));
    return std::hypot(chord, m.end[2] - from[2]);
}

int countTag(MoveList const& moves, std::string const& text)
{
    int n = 0;
    for (Move const& m : moves)
        n += m.kind == Move::Tag && m.text == text;
    return n;
}

// The steepest descent (drop over run in the plane) of the feed moves
// outside plunges.
double steepestDescent(MoveList const& moves)
{
    double steepest = 0;
    geom::PointNd<3> pos;
    bool has = false, inPlunge = false;
    for (Move const& m : moves) {
        if (m.kind == Move::Tag)
            inPlunge = m.text == tags::plunge ? true : m.text == tags::plungeEnd ? false : inPlunge;
        if (!m.isMotion())
            continue;
        if (has && m.isFeedMotion() && m.end[2] < pos[2] - 1e-12 && !inPlunge) {
            double xy = std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
            if (m.kind != Move::Line) {
                geom::PointNd<2> a(pos[0], pos[1]), b(m.end[0], m.end[1]);
                xy = std::fabs(arcSweep(a, b, m.radius, m.kind == Move::ArcCCW)) * m.radius;
            }
            steepest = std::max(steepest, xy > 0 ? (pos[2] - m.end[2]) / xy : 1e30);
        }
        has = true;
        pos = m.end;
    }
    return steepest;
}

// One level of engagement-controlled clearing at this stepover and smoothing.
PocketParams engagementParams(double stepover, double smoothing)
{
    util::Parameterized params = baseParams();
    params.setParam("Side-mill Stepover", stepover);
    params.setParam("Smoothing Radius", smoothing);
    PocketParams p = readPocketParams(params);
    p.strategy = ClearingStrategy::EngagementControlled;
    p.depthOfCut = 0;
    return p;
}

std::vector<BoundaryLoop> closedPocketOfFour()
{
    return {rect(0, 0, 6, 4), rect(1, 1, 2.25, 1.75), circle(4, 2.5, 0.6, 60), rect(3, 0.5, 5, 0.9)};
}

// Stock bounded by a material loop: a boss, an island and a wall reaching
// in from outside the stock over its corner.
std::vector<BoundaryLoop> openStockPocket()
{
    return {rect(0, 0, 6, 4, kMaterialLoop), circle(1.75, 2, 0.6, 60), rect(3.5, 1.25, 4.5, 2.75),
            rect(5, -0.5, 6.5, 1.5)};
}

}  // namespace

// The hard properties on every fixture: no gouge, everything reachable cut,
// arcs at most half a turn, entries no steeper than the ramp angle, no
// rapid or plunge through stock, no cut deeper than one level.
TEST(PocketClearing, HardPropertiesOnFixtures)
{
    for (ClearingStrategy strategy : {ClearingStrategy::ContourParallel, ClearingStrategy::EngagementControlled})
    for (Case const& c : propertyCases()) {
        SCOPED_TRACE(c.name + (strategy == ClearingStrategy::ContourParallel ? " (offsets)" : " (engagement)"));
        util::Parameterized params = baseParams();
        PocketParams p = readPocketParams(params);
        p.strategy = strategy;
        PocketResult res = generatePocket2d(c.loops, p);
        ASSERT_EQ(kOk, res.code);
        ASSERT_FALSE(res.moves.empty());
        ASSERT_EQ(2u, res.levels.size());

        // The first motion is a rapid: consumers do not know where the tool is.
        for (Move const& m : res.moves)
            if (m.isMotion()) {
                EXPECT_EQ(Move::Rapid, m.kind);
                break;
            }
        EXPECT_EQ(Move::Spindle, res.moves.front().kind);

        double clearance = minimumWallClearance(res.moves, c.loops, 0.005);
        EXPECT_GE(clearance, p.toolRadius() + p.xyStock - p.tolerance());

        SimReport rep = simulate(c.loops, p, res, false);
        EXPECT_LE(rep.worstLevelUncleared, 0.01);
        EXPECT_EQ(0, rep.arcsOverHalfTurn);
        EXPECT_NEAR(0.0, rep.rapidCutArea, 1e-12);
        EXPECT_NEAR(0.0, rep.plungeCutArea, 1e-12);
        EXPECT_NEAR(0.0, rep.deepCutArea, 1e-12);

        // Every move that goes down does so no steeper than the ramp angle,
        // except plunges, which the simulation shows cut nothing.
        EXPECT_LE(steepestDescent(res.moves), std::tan(3.0 * 3.141592653589793 / 180.0) * (1 + 1e-6));
        // Tags come in pairs.
        for (std::string t : {"helix", "ramp", "slot", "link", "pass", "plunge", "rapid", "leadin"})
            EXPECT_EQ(countTag(res.moves, "<" + t + ">"), countTag(res.moves, "</" + t + ">")) << t;
    }
}

TEST(PocketClearing, EntriesHelixByDefaultRampOnRequest)
{
    std::vector<BoundaryLoop> loops = {rect(0, 0, 4, 3)};
    util::Parameterized params = baseParams();
    PocketResult helix = run(loops, params);
    EXPECT_GT(countTag(helix.moves, tags::helix), 0);
    // Every helix turn is split into half turns of the helix radius, at
    // most the tool radius.
    for (Move const& m : helix.moves) {
        if (m.kind == Move::ArcCCW || m.kind == Move::ArcCW) {
            EXPECT_GT(m.radius, 0.0);
        }
    }

    params.setParam("Plunge Type", 1);
    PocketResult ramp = run(loops, params);
    EXPECT_EQ(0, countTag(ramp.moves, tags::helix));
    EXPECT_GT(countTag(ramp.moves, tags::ramp), 0);
    PocketParams p = readPocketParams(params);
    // Ramps no steeper than the ramp angle; the paths after the entry find
    // its whole disc cut (else the first of them would be overloaded).
    SimReport rep = simulate(loops, p, ramp, false, 0.25 * p.toolRadius());
    EXPECT_LE(rep.worstLevelUncleared, 0.01);
    EXPECT_LE(rep.maxEngagementOutsideSlots, 1.1 * stepoverEngagement(p.toolRadius(), p.effectiveStepover()));
    EXPECT_NEAR(0.0, rep.plungeCutArea + rep.deepCutArea, 1e-12);
    EXPECT_LE(steepestDescent(ramp.moves), std::tan(p.rampAngleDeg * 3.141592653589793 / 180.0) * (1 + 1e-6));
}

// A helix goes down at the ramp angle itself, not rounded up to whole half
// turns (a fraction of a turn more each time), then once round at depth;
// the engagement-controlled paths go on from c + (rh, 0), where it ends.
TEST(PocketClearing, HelixGoesDownAtTheRampAngleThenOnceRoundAtDepth)
{
    double const pi = 3.141592653589793;
    struct Case {
        double angle, depth;  // degrees; one level that deep
        bool engagement;
    };
    // Descents of 6.08, 4.5 and 7.6 half turns.
    for (Case const& c : {Case{3.0, 0.25, false}, Case{3.0, 0.25, true}, Case{2.0, 0.1234, true}, Case{5.0, 0.52, true}}) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " depth " << c.depth << " engagement " << c.engagement);
        util::Parameterized params = baseParams();
        params.setParam("Ramp Angle", c.angle);
        params.setParam("Bottom Material Z", -c.depth);
        params.setParam("Depth of Cut", c.depth);
        params.setParam("Slot Depth of Cut", c.depth);
        PocketParams p = readPocketParams(params);
        if (c.engagement)
            p.strategy = ClearingStrategy::EngagementControlled;
        std::vector<BoundaryLoop> loops = {rect(0, 0, 4, 3)};
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);
        double const slope = std::tan(c.angle * pi / 180.0);
        int helixes = 0;
        bool in = false;
        geom::PointNd<3> pos, top;
        geom::PointNd<2> centre;
        double run = 0, rh = 0;
        for (Move const& m : res.moves) {
            if (m.kind == Move::Tag && m.text == tags::helix) {
                in = true;
                top = pos;
                run = 0;
            } else if (m.kind == Move::Tag && m.text == tags::helixEnd) {
                in = false;
                ++helixes;
                EXPECT_NEAR(res.levels[0], pos[2], 1e-12);
                EXPECT_NEAR((top[2] - pos[2]) / slope + 2 * pi * rh, run, 1e-6 * run);
                if (c.engagement) {
                    EXPECT_NEAR(centre[0] + rh, pos[0], 1e-9);
                    EXPECT_NEAR(centre[1], pos[1], 1e-9);
                }
            } else if (in && (m.kind == Move::ArcCCW || m.kind == Move::ArcCW)) {
                geom::PointNd<2> a(pos[0], pos[1]), b(m.end[0], m.end[1]);
                double sweep = std::fabs(arcSweep(a, b, m.radius, m.kind == Move::ArcCCW));
                EXPECT_LE(sweep, pi * (1 + 1e-9));
                rh = m.radius;
                centre = arcCentre(a, b, m.radius, m.kind == Move::ArcCCW);
                run += sweep * m.radius;
            }
            if (m.isMotion())
                pos = m.end;
        }
        EXPECT_EQ(1, helixes);
        EXPECT_LE(steepestDescent(res.moves), slope * (1 + 1e-6));
        if (c.engagement) {
            // The paths find the helix's whole disc cut.
            SimReport rep = simulate(loops, p, res, false, 0.25 * p.toolRadius());
            EXPECT_LE(rep.worstLevelUncleared, 0.01);
            EXPECT_NEAR(0.0, rep.plungeCutArea + rep.deepCutArea + rep.rapidCutArea, 1e-12);
            EXPECT_LE(rep.maxEngagementOutsideSlots, 1.1 * stepoverEngagement(p.toolRadius(), p.effectiveStepover()));
        }
    }
}

TEST(PocketClearing, RampWindingRoundASmallContourEnds)
{
    // Bores hardly wider than the tool, one deep level: a ramp at 3 degrees
    // winds tens to hundreds of times round the ring. Swept turn by turn,
    // the cleared area once took the job hours. Where the bore holds a
    // helix the rings go down by one, in far fewer moves; the
    // engagement-controlled plan ramps to and fro across its entry disc.
    struct Bore {
        double radius;
        bool holdsHelix;
    };
    for (Bore const& bore : {Bore{0.28, false}, Bore{0.40, true}}) {
        std::vector<BoundaryLoop> loops = {circle(0, 0, bore.radius, 64)};
        util::Parameterized params = baseParams();
        params.setParam("Plunge Type", 1);
        params.setParam("Bottom Material Z", -2.0);
        params.setParam("Depth of Cut", 2.0);
        params.setParam("Slot Depth of Cut", 2.0);
        for (bool engagement : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bore " << bore.radius << " engagement " << engagement);
            PocketParams p = readPocketParams(params);
            p.strategy = engagement ? ClearingStrategy::EngagementControlled : ClearingStrategy::ContourParallel;
            PocketResult r = generatePocket2d(loops, p);
            ASSERT_EQ(r.code, kOk);
            EXPECT_LE(steepestDescent(r.moves), std::tan(p.rampAngleDeg * 3.141592653589793 / 180.0) * (1 + 1e-6));
            if (!bore.holdsHelix) {
                EXPECT_GT(countTag(r.moves, tags::ramp), 0);
                continue;
            }
            if (!engagement) {
                EXPECT_EQ(0, countTag(r.moves, tags::ramp));
                EXPECT_EQ(1, countTag(r.moves, tags::helix));
            }
            EXPECT_LT(r.moves.size(), 400u);
            SimReport rep = simulate(loops, p, r, false, 0.25 * p.toolRadius());
            EXPECT_LE(rep.worstLevelUncleared, 0.01);
            EXPECT_NEAR(0.0, rep.plungeCutArea + rep.deepCutArea + rep.rapidCutArea, 1e-12);
        }
    }
}

TEST(PocketClearing, HelixRadiusIsLargestThatFitsUpToToolRadius)
{
    util::Parameterized params = baseParams();
    params.setParam("Depth of Cut", 0.0);
    params.setParam("Bottom Material Z", -0.1);
    // A round pocket of radius 0.25 + 0.01 + 0.12: the helix fits with 0.12.
    PocketResult small = run({circle(0, 0, 0.38, 400)}, params);
    ASSERT_EQ(kOk, small.code);
    double smallest = 1e9, largest = 0;
    bool inHelix = false;
    for (Move const& m : small.moves) {
        if (m.kind == Move::Tag)
            inHelix = m.text == tags::helix ? true : m.text == tags::helixEnd ? false : inHelix;
        if (inHelix && (m.kind == Move::ArcCCW || m.kind == Move::ArcCW)) {
            smallest = std::min(smallest, m.radius);
            largest = std::max(largest, m.radius);
        }
    }
    EXPECT_NEAR(0.12, largest, 0.02);
    EXPECT_NEAR(smallest, largest, 1e-12);
    // A large pocket: the helix is as wide as the tool allows.
    PocketResult big = run({rect(0, 0, 4, 3)}, params);
    bool inBigHelix = false;
    for (Move const& m : big.moves) {
        if (m.kind == Move::Tag)
            inBigHelix = m.text == tags::helix ? true : m.text == tags::helixEnd ? false : inBigHelix;
        if (inBigHelix && (m.kind == Move::ArcCCW || m.kind == Move::ArcCW)) {
            EXPECT_NEAR(0.25, m.radius, 1e-12);
        }
    }
}

TEST(PocketClearing, ToolLargerThanPocketGivesNoToolpath)
{
    for (std::vector<BoundaryLoop> loops : {std::vector<BoundaryLoop>{rect(0, 0, 0.4, 0.4)},
                                            std::vector<BoundaryLoop>{rect(0, 0, 3, 0.5)}}) {
        PocketResult res = run(loops, baseParams());
        EXPECT_TRUE(res.code == kToolTooLarge || (res.code == kOk && res.moves.empty())) << res.code;
        EXPECT_TRUE(res.moves.empty());
    }
}

// A channel round an island and bores in the island, all narrower than the
// tool with its stock to leave (0.52): no toolpath, the tool too large; one
// bore wide enough is cut, and only it.
TEST(PocketClearing, ToolTooLargeForEveryOpeningOfAPocketWithIslands)
{
    std::vector<BoundaryLoop> loops = {rect(0, 0, 6, 5), rect(0.4, 0.4, 5.6, 4.6), circle(2, 2.5, 0.22, 48),
                                       circle(4, 2.5, 0.24, 48)};
    for (ClearingStrategy strategy : {ClearingStrategy::ContourParallel, ClearingStrategy::EngagementControlled}) {
        SCOPED_TRACE(static_cast<int>(strategy));
        PocketParams p = readPocketParams(baseParams());
        p.strategy = strategy;
        p.depthOfCut = 0;
        PocketResult none = generatePocket2d(loops, p);
        EXPECT_EQ(kToolTooLarge, none.code);
        EXPECT_TRUE(none.moves.empty());
        std::vector<BoundaryLoop> withBore = loops;
        withBore.push_back(circle(3, 3.5, 0.3, 64));
        PocketResult bore = generatePocket2d(withBore, p);
        ASSERT_EQ(kOk, bore.code);
        bool cuts = false;
        for (Move const& m : bore.moves)
            if (m.isFeedMotion() && m.end[2] < p.topZ) {
                cuts = true;
                EXPECT_LT(std::hypot(m.end[0] - 3, m.end[1] - 3.5), 0.3 - 0.25 + 1e-6);
            }
        EXPECT_TRUE(cuts);
    }
}

TEST(PocketClearing, OpenOrEmptyGeometryIsNotARegion)
{
    BoundaryLoop open = rect(0, 0, 2, 2);
    open.closed = false;
    BoundaryLoop line;
    line.points = {geom::PointNd<2>(0, 0), geom::PointNd<2>(1, 0), geom::PointNd<2>(2, 0)};
    BoundaryLoop twoPoints;
    twoPoints.points = {geom::PointNd<2>(0, 0), geom::PointNd<2>(1, 1)};
    BoundaryLoop nan = rect(0, 0, 2, 2);
    nan.points[1] = geom::PointNd<2>(std::nan(""), 0);
    // A material loop entirely inside the part: nothing to cut.
    std::vector<std::vector<BoundaryLoop>> bad = {
        {}, {open}, {line}, {twoPoints}, {nan}, {rect(0, 0, 4, 4), open},
        {rect(1, 1, 2, 2, kMaterialLoop), rect(0, 0, 3, 3)}};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        PocketResult res = run(bad[i], baseParams());
        EXPECT_EQ(kNotClosedRegion, res.code) << i;
        EXPECT_TRUE(res.moves.empty());
    }
}

TEST(PocketClearing, ZeroOrNegativeToolIsTooSmall)
{
    util::Parameterized params = baseParams();
    params.setParam("Tool Diameter", 0.0);
    EXPECT_EQ(kToolTooSmall, run({rect(0, 0, 2, 2)}, params).code);
}

TEST(PocketClearing, LevelsFollowDepthOfCutAndStockToLeave)
{
    struct Row {
        double top, bottom, doc, zStock;
        std::vector<double> levels;
    };
    std::vector<Row> rows = {
        {0, -1, 0.25, 0, {-0.25, -0.5, -0.75, -1}},
        {0, -1, 0.3, 0, {-0.25, -0.5, -0.75, -1}},
        {0, -1, 0, 0.1, {-0.9}},
        {0, -1, 0.5, 0.1, {-0.45, -0.9}},
        {0, 0, 0.5, 0, {}},
    };
    for (Row const& r : rows) {
        util::Parameterized params = baseParams();
        params.setParam("Top Material Z", r.top);
        params.setParam("Bottom Material Z", r.bottom);
        params.setParam("Depth of Cut", r.doc);
        params.setParam("Z Stock to Leave", r.zStock);
        PocketResult res = run({rect(0, 0, 2, 2)}, params);
        ASSERT_EQ(r.levels.size(), res.levels.size());
        for (std::size_t i = 0; i < r.levels.size(); ++i)
            EXPECT_NEAR(r.levels[i], res.levels[i], 1e-12);
        if (r.levels.empty()) {
            EXPECT_TRUE(res.moves.empty());
        }
        // The deepest feed move is the last level.
        double lowest = 1e9;
        for (Move const& m : res.moves)
            if (m.isFeedMotion())
                lowest = std::min(lowest, m.end[2]);
        if (!r.levels.empty()) {
            EXPECT_NEAR(r.levels.back(), lowest, 1e-12);
        }
    }
}

TEST(PocketClearing, RepeatedAndConcurrentRunsAreIdentical)
{
    std::vector<BoundaryLoop> loops = {circle(0, 0, 1.5, 120), rect(-0.4, -0.4, 0.4, 0.4), circle(0.9, 0.3, 0.2, 30)};
    PocketParams p = readPocketParams(baseParams());
    for (ClearingStrategy strategy : {ClearingStrategy::ContourParallel, ClearingStrategy::EngagementControlled}) {
    p.strategy = strategy;
    PocketResult first = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, first.code);
    PocketResult results[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[i] = generatePocket2d(loops, p); });
    for (std::thread& t : threads)
        t.join();
    for (PocketResult const& r : results) {
        ASSERT_EQ(first.moves.size(), r.moves.size());
        EXPECT_TRUE(first.moves == r.moves);
    }
    }
}

TEST(PocketClearing, OnePocketGivesTheSameMovesOnAnyThreadCount)
{
    // One connected pocket, links turned on arcs: its plan splits the
    // link checks and the distance transforms of its raster over the
    // threads, and the moves must not change with their number.
    // The same for stock bounded by a material loop, and for a ring about
    // an island, whose laps' outlines and links go to the threads.
    for (std::vector<BoundaryLoop> const& loops :
         {closedPocketOfFour(), openStockPocket(), {circle(0, 0, 2.6, 120), circle(0, 0, 0.5, 40)}}) {
        util::Parameterized params = baseParams();
        params.setParam("Repositioning Radius", 0.1);
        PocketParams p = readPocketParams(params);
        p.strategy = ClearingStrategy::EngagementControlled;
        p.threads = 1;
        PocketResult one = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, one.code);
        for (int threads : {3, 8}) {
            p.threads = threads;
            PocketResult many = generatePocket2d(loops, p);
            ASSERT_EQ(one.moves.size(), many.moves.size()) << threads;
            EXPECT_TRUE(one.moves == many.moves) << threads;
        }
    }
}

TEST(PocketClearing, CancelStopsTheJobAndProgressReachesHundred)
{
    std::vector<BoundaryLoop> loops = {rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)};
    PocketParams p = readPocketParams(baseParams());
    std::vector<double> seen;
    JobControl control;
    control.progress = [&](double v) { seen.push_back(v); };
    PocketResult res = generatePocket2d(loops, p, control);
    ASSERT_EQ(kOk, res.code);
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(100.0, seen.back());
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);

    std::atomic<bool> cancel(false);
    JobControl stop;
    stop.cancel = &cancel;
    stop.progress = [&](double) { cancel = true; };
    PocketResult cancelled = generatePocket2d(loops, p, stop);
    EXPECT_EQ(kCancelled, cancelled.code);
    EXPECT_TRUE(cancelled.moves.empty());
}

TEST(PocketClearing, LinearizationGivesLinesWithinLengthLimit)
{
    std::vector<BoundaryLoop> loops = {circle(0, 0, 1.5, 120), circle(0.2, 0, 0.3, 40)};
    util::Parameterized params = baseParams();
    params.setParam("Linearization Tolerance", 0.001);
    params.setParam("Maximum segment length", 0.1);
    PocketResult res = run(loops, params);
    ASSERT_EQ(kOk, res.code);
    geom::PointNd<3> pos;
    bool has = false;
    for (Move const& m : res.moves) {
        EXPECT_NE(Move::ArcCW, m.kind);
        EXPECT_NE(Move::ArcCCW, m.kind);
        if (m.kind == Move::Line && has) {
            double len = std::sqrt(std::pow(m.end[0] - pos[0], 2) + std::pow(m.end[1] - pos[1], 2) +
                                   std::pow(m.end[2] - pos[2], 2));
            EXPECT_LE(len, 0.1 + 1e-9);
        }
        if (m.isMotion()) {
            has = true;
            pos = m.end;
        }
    }
    PocketParams p = readPocketParams(params);
    EXPECT_LE(simulate(loops, p, res, false).worstLevelUncleared, 0.01);
    EXPECT_GE(minimumWallClearance(res.moves, loops, 0.005), p.toolRadius() + p.xyStock - p.tolerance());
}

TEST(PocketClearing, SmoothingKeepsPassCornersRoundAndNarrowPartsCut)
{
    // Sharp-cornered pocket with a narrow arm: smoothing rounds the corners
    // but must not drop the arm.
    BoundaryLoop l;
    l.points = {geom::PointNd<2>(0, 0), geom::PointNd<2>(3, 0), geom::PointNd<2>(3, 2), geom::PointNd<2>(2, 2),
                geom::PointNd<2>(2, 3.5), geom::PointNd<2>(1.4, 3.5), geom::PointNd<2>(1.4, 2), geom::PointNd<2>(0, 2)};
    util::Parameterized params = baseParams();
    params.setParam("Smoothing Radius", 0.1);
    PocketResult res = run({l}, params);
    ASSERT_EQ(kOk, res.code);
    PocketParams p = readPocketParams(params);
    SimReport rep = simulate({l}, p, res, true);
    EXPECT_LE(rep.worstLevelUncleared, 0.01);
    // The arm (x 1.4..2, y 2..3.5) is entered.
    bool arm = false;
    for (Move const& m : res.moves)
        arm = arm || (m.isFeedMotion() && m.end[1] > 3.0);
    EXPECT_TRUE(arm);
}

TEST(PocketClearing, FeedsAndSpindleFromParameters)
{
    util::Parameterized params = baseParams();
    params.setParam("Spindle Speed", 12000);
    params.setParam("Feedrate", 80.0);
    params.setParam("Ramp Feedrate", 20.0);
    params.setParam("Slot Feedrate", 40.0);
    params.setParam("High Feedrate", 300.0);
    params.setParam("Minimum Feed Rate", 30.0);
    PocketResult res = run({rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)}, params);
    ASSERT_EQ(kOk, res.code);
    ASSERT_EQ(Move::Spindle, res.moves[0].kind);
    EXPECT_EQ(12000.0, res.moves[0].value);
    std::set<double> feeds;
    for (Move const& m : res.moves)
        if (m.kind == Move::Feed)
            feeds.insert(m.value);
    // The ramp feed is raised to the minimum feed rate; links (if any) go at
    // the high feed rate.
    feeds.erase(300.0);
    EXPECT_EQ((std::set<double>{30.0, 40.0, 80.0}), feeds);
}

// The engagement-controlled strategy keeps the tool's rim in stock within
// 1.1 times a straight cut's at the stepover outside planned slots, clears
// what the tool reaches, never gouges and gives the same moves every run.
TEST(PocketClearing, EngagementControlledKeepsEngagementAtStepover)
{
    struct Row {
        std::string name;
        std::vector<BoundaryLoop> loops;
    };
    std::vector<Row> rows = {
        {"rectangle with island", {rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)}},
        {"L shape", {lShape()}},
        {"narrow slot", {rect(0, 0, 3, 0.56)}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        PocketParams p = readPocketParams(baseParams());
        p.strategy = ClearingStrategy::EngagementControlled;
        PocketResult res = generatePocket2d(row.loops, p);
        ASSERT_EQ(kOk, res.code);
        ASSERT_FALSE(res.moves.empty());

        expectSound(row.loops, p, res);
        EXPECT_TRUE(generatePocket2d(row.loops, p).moves == res.moves);
    }
}

// Where an island nearly meets the wall, the tool reaches the stock in the
// narrowing gap only head-on: that stretch is cut as a slot, and everywhere
// else the peak stays within the bar, measured over a short window.
TEST(PocketClearing, EngagementControlledWallPassTakesPinchedStockGently)
{
    std::vector<BoundaryLoop> loops = {rect(0, 0, 4, 3), rect(1.5, 0.45, 2.5, 1.5)};
    // The slot in one step, and in steps of a shallower slot depth of cut.
    for (double slotDepth : {0.25, 0.1}) {
        SCOPED_TRACE(slotDepth);
        util::Parameterized params = baseParams();
        params.setParam("Smoothing Radius", 0.025);
        params.setParam("Slot Depth of Cut", slotDepth);
        PocketParams p = readPocketParams(params);
        p.strategy = ClearingStrategy::EngagementControlled;
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);

        SimReport rep = simulate(loops, p, res, false, 0.25 * p.toolRadius());
        // A wall pass that meets the pinched stock in one fixed sweep loads
        // the tool to about 1.4 times this.
        EXPECT_LE(rep.maxEngagementOutsideSlots, 1.1 * stepoverEngagement(p.toolRadius(), p.effectiveStepover()));
        EXPECT_GT(countTag(res.moves, tags::slot), 0);
        EXPECT_LT(rep.unclearedFraction, 0.005);
        EXPECT_NEAR(0.0, rep.rapidCutArea + rep.plungeCutArea + rep.deepCutArea, 1e-12);
        EXPECT_GE(minimumWallClearance(res.moves, loops, 0.005), p.toolRadius() + p.xyStock - p.tolerance());
    }
}

// Bands along the walls and rings round islands are cut in laps parallel
// to the walls: few links, the load and the hard properties kept.
// - A round pocket with a bore off its centre: the paths from the entry
//   meet the walls at a slant and took the band along them in short bites,
//   each followed by a link: about 400 links and 1020 of cutting; in laps
//   about 60 and 720.
// - A ring round a central island: the paths' front turns across the ring,
//   so each path crossed it and came back over cut area: 46 links and 1224
//   of cutting; in laps 27 and 1150.
// - Islands and a round boss: where a lap met a heavy step, all stock about
//   it was taken before the lap went on, each path there nibbling a
//   crescent and coming back: 65 links and 625 of cutting; taking only
//   what holds the lap up, 56 and 596 (47 and 517 later); the laps taking
//   it themselves, 63 and 392.
// - A ring whose band, taken a lap short of its depth, left a strip 0.36
//   wide, which smoothing by 0.25 wipes out: with nothing to start in,
//   the paths cleared the whole ring without laps: 77 links and 591 of
//   cutting; with the band a lap narrower, 45 and 397.
TEST(PocketClearing, EngagementControlledCutsBandsAndRingsInLaps)
{
    struct Case {
        char const* name;
        std::vector<BoundaryLoop> loops;
        int maxLinks;
        double maxCutting;
        double smoothing = 0;
    };
    // Where a lap's next stock or the next slot lies round an island, the
    // tool goes over rather than round at the cutting level: the bore took
    // 648 of cutting and the islands 586 when it went round. The ring the
    // band leaves narrower than the tool took 320 in 18 links when paths
    // opened it, fanning across the band. The groove too narrow for a band
    // took 239 in 16 links fanned across it.
    Case const cases[] = {
        {"bore off centre", {circle(0, 0, 4, 180), circle(1, 0.4, 1.2, 90)}, 150, 625},
        {"ring round an island", {circle(0, 0, 6, 240), circle(0, 0, 1.5, 120)}, 36, 1190},
        {"narrow ring left by the band", {circle(0, 0, 3, 240), circle(0, 0, 1.1, 120)}, 10, 260},
        {"groove narrower than two tools", {circle(0, 0, 2.6, 240), circle(0, 0, 1.75, 180)}, 6, 190},
        {"islands and a boss",
         {rect(0, 0, 8, 5), rect(1, 1, 3, 2), circle(5.5, 3, 0.8, 120), rect(4, 0.6, 7, 1.2)},
         70,
         450},
        {"ring with a strip under the smoothing radius", {circle(0, 0, 3.5, 240), circle(0, 0, 1, 120)}, 60, 480, 0.25},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PocketResult res;
        SimReport rep = clearOneLevel(c.loops, &res, c.smoothing);
        EXPECT_LT(countTag(res.moves, tags::link), c.maxLinks);
        EXPECT_LT(rep.cuttingLength, c.maxCutting);
    }
}

// A drawing of the corpus's kind as a one-level pocket, cleared engagement-
// controlled and checked sound; its cutting length (< 0: the drawing is
// not installed, why says so).
static double clearDrawing(char const* path, double scale, double tool, double stepover, double smoothing,
                    PocketResult* res, std::string* why)
{
    bench::CorpusEntry e;
    e.name = path;
    e.path = path;
    e.scale = scale, e.tool = tool, e.stepover = stepover, e.smoothing = smoothing;
    bench::Pocket pk = bench::corpusPocket(e, why);
    if (pk.loops.empty())
        return -1;
    pk.params.setParam("Bottom Material Z", -5.0);  // one level
    PocketParams p = readPocketParams(pk.params);
    p.strategy = ClearingStrategy::EngagementControlled;
    *res = generatePocket2d(pk.loops, p);
    if (res->code != kOk) {
        ADD_FAILURE() << "no plan: " << res->code;
        return 0;
    }
    return expectSound(pk.loops, p, *res, 2).cuttingLength;
}

// Drawings as pockets whose bands along the walls are taken in laps.
// - LibreCAD's block2.dxf (a rounded square about a bore, tool 12,
//   stepover 1.97): the paths' front rounds the corners of the walls, so
//   every lap met heavy stock at each corner; paths sent from there took a
//   crescent and came back, and the tool went round all four corners once
//   per lap, 22 links longer than half the pocket: 14,430 of cutting.
//   Laps that take that stock themselves, slotting the heavy steps: 10,090
//   and no such link.
// - OpenSCAD's polygon8.dxf (tool 12, stepover 2.14, smoothing 2.91): its
//   band reaches into acute corners the inner paths never came near, and
//   laps that only slot leave most of it to the rest plans, which fan
//   over it: 19,360. Laps that send paths there: 12,210. Stock the paths
//   gave up lay beside the start of the innermost lap nearest the tool,
//   so that lap and every one outside it (all starting about the same
//   place) were dropped and the rest plans fanned over the band: 13,400.
//   Laps that start farther round where a place beside them is clear:
//   10,580.
// - OpenSCAD's lwpolyline-closed.dxf (a right triangle, tool 8, stepover
//   3.13, smoothing 2.7): the paths' arcs leave cusps along the band's rim,
//   and a wall pass that sent paths to each of them fanned short hooks
//   along the legs and into the tips: 982 of cutting. The wall pass taking
//   them itself, as the laps do: 651.
TEST(PocketClearing, EngagementControlledLapsTakeTheWallCornersThemselves)
{
    struct Case {
        char const* path;
        double scale, tool, stepover, smoothing;
        double maxCutting;
        bool noCrossings;
    };
    Case const cases[] = {
        {"/usr/share/librecad/library/block/block2.dxf", 4.3, 12, 1.97, 0, 11000, true},
        {"/usr/share/openscad/testdata/dxf/polygon8.dxf", 1, 12, 2.14, 2.91, 11500, false},
        {"/usr/share/openscad/testdata/dxf/lwpolyline-closed.dxf", 1, 8, 3.13, 2.7, 800, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        PocketResult res;
        double cutting = clearDrawing(c.path, c.scale, c.tool, c.stepover, c.smoothing, &res, &why);
        if (cutting < 0)
            GTEST_SKIP() << c.path << ": " << why;
        EXPECT_LT(cutting, c.maxCutting);
        if (!c.noCrossings)
            continue;
        // Links longer than half the pocket's width.
        int crossings = 0;
        geom::PointNd<3> at, from;
        for (Move const& m : res.moves) {
            if (m.kind == Move::Tag && m.text == tags::link)
                from = at;
            if (m.kind == Move::Tag && m.text == tags::linkEnd && std::hypot(at[0] - from[0], at[1] - from[1]) > 60)
                ++crossings;
            if (m.isMotion())
                at = m.end;
        }
        EXPECT_EQ(0, crossings);
    }
}

// Rows of short paths ending at a wall a sliver apart give up only the
// crescent between the cut and the wall.
// - OpenSCAD's lwpolyline-closed.dxf (a right triangle, tool 6, stepover
//   2.13): the paths' front meets the top leg head-on, the load rises in
//   that corner and each path climbed to the wall with a slice a quarter
//   of the stepover thick, then a link back and the next: rows of hooks
//   along the leg, 1,330 of cutting. The crescent left to the wall pass:
//   1,050.
// - OpenSCAD's polygon-concave-simple.dxf (tool 16, stepover 2.4,
//   smoothing 1.06): laps take a band along its walls and the paths about
//   the entry end at the band's edge. Given up there, a disc of 1.6 tool
//   radii about each end took most of the stock round the entry from the
//   paths, which fanned back into it from elsewhere: 2,860. Only the
//   crescent thinner than a stepover, which the innermost lap takes: 2,080.
TEST(PocketClearing, EngagementControlledLeavesTheCrescentAFrontMeetsHeadOnToTheWallPass)
{
    struct Case {
        char const* path;
        double tool, stepover, smoothing;
        double maxCutting;
    };
    Case const cases[] = {
        {"/usr/share/openscad/testdata/dxf/lwpolyline-closed.dxf", 6, 2.13, 0.16, 1150},
        {"/usr/share/openscad/testdata/dxf/polygon-concave-simple.dxf", 16, 2.4, 1.06, 2400},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        PocketResult res;
        double cutting = clearDrawing(c.path, 1, c.tool, c.stepover, c.smoothing, &res, &why);
        if (cutting < 0)
            GTEST_SKIP() << c.path << ": " << why;
        EXPECT_LT(cutting, c.maxCutting);
    }
}

// The islands' pocket at stepovers either side of the usual one keeps the
// plan it has there: one entry, the channels round the islands slotted
// once a lap has opened their mouths, then laps. At 0.1275 the slots found
// no clear place before the first lap beside them and were dropped, the
// laps taking the channels in fans: 385 of cutting. At 0.1725 the band
// left a sliver beside the circle that needed its own entry, and the
// channels went as before: 356.
TEST(PocketClearing, EngagementControlledKeepsItsPlanAcrossStepovers)
{
    struct Case {
        double stepover;
        double maxCutting;
    };
    Case const cases[] = {{0.1275, 370}, {0.1725, 310}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stepover);
        util::Parameterized base = baseParams();
        base.setParam("Side-mill Stepover", c.stepover);
        PocketParams p = readPocketParams(base);
        p.strategy = ClearingStrategy::EngagementControlled;
        p.depthOfCut = 0;
        PocketResult res = generatePocket2d(closedPocketOfFour(), p);
        ASSERT_EQ(kOk, res.code);
        SimReport rep = expectSound(closedPocketOfFour(), p, res);
        EXPECT_EQ(1, countTag(res.moves, tags::helix));
        EXPECT_LT(rep.cuttingLength, c.maxCutting);
    }
}

// Channels whose centre area is narrower than the tool: a slot along the
// middle, then laps out to the wall pass, rather than loops across that hit
// the far wall and link back. One level cut in two slot steps: the slot,
// which ends away from its start, comes back along itself between them.
TEST(PocketClearing, EngagementControlledSlotsNarrowChannels)
{
    typedef geom::PointNd<2> P;
    auto poly = [](std::vector<P> const& pts) {
        BoundaryLoop l;
        l.points = pts;
        return l;
    };
    auto comb = [&] {
        // A spine 0.75 wide with five dead-end fingers the tool just fits.
        std::vector<P> pts = {P(0, 0), P(5, 0), P(5, 0.75)};
        for (int i = 0; i < 5; ++i) {
            double x = 4.75 - i;
            for (P q : {P(x, 0.75), P(x, 3), P(x - 0.55, 3), P(x - 0.55, 0.75)})
                pts.push_back(q);
        }
        pts.push_back(P(0, 0.75));
        return std::vector<BoundaryLoop>{poly(pts)};
    };
    struct Case {
        char const* name;
        std::vector<BoundaryLoop> loops;
        double maxCutting;
    };
    // Crossed in loops, the comb took 183 of cutting, the bent channel 165
    // and the wider one (a lap beside the slot) 110. Round the islands,
    // where the channels are stretches of one ring-shaped area, the planner
    // gave up and the offsets it fell back to loaded the tool to 1.8 times
    // the bar.
    Case const cases[] = {
        {"comb", comb(), 140},
        {"bent channel", {poly({P(0, 0), P(5, 0), P(5, 4), P(4.25, 4), P(4.25, 0.75), P(0, 0.75)})}, 115},
        {"channel wider than a lap beside the slot", {rect(0, 0, 5, 0.95)}, 90},
        {"channels round islands",
         {rect(0, 0, 6, 4), rect(1, 1, 2.25, 1.75), circle(4, 2.5, 0.6, 120), rect(3, 0.5, 5, 0.9)},
         400},
        // With the round island coarser, the paths the wall pass sent into
        // the tip beside the lower island found no way back, and the rest
        // of its ring was left: the offsets the planner fell back to
        // loaded the tool to twice the bar.
        {"channels round islands, a coarser circle", closedPocketOfFour(), 400},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PocketResult res;
        EXPECT_LT(clearOneLevel(c.loops, &res).cuttingLength, c.maxCutting);
    }
}

// The corners the smoothing radius rounds off the paths are still stock the
// tool can sweep: a rectangle of channel width at a low stepover left 0.8 %
// of it at smoothing 0.1 and 1.4 % at 0.17 in its four corners. Judged
// against the area before smoothing, they are gone too where the crescent a
// corner leaves is thinner than a cell of the planner's raster (0.025 on
// the smaller rectangle: a smoothing radius of 0.05 leaves 0.02).
TEST(PocketClearing, EngagementControlledClearsTheCornersTheSmoothingRounds)
{
    struct Case {
        double width, height, stepover, smoothing;
    } cases[] = {{6, 1.2, 0.06, 0.1}, {6, 1.2, 0.06, 0.17}, {1.5, 1, 0.15, 0.05}, {1.5, 1, 0.15, 0.08}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " smoothing " << c.smoothing);
        PocketParams p = engagementParams(c.stepover, c.smoothing);
        std::vector<BoundaryLoop> loops{rect(0, 0, c.width, c.height)};
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);
        expectSound(loops, p, res);
        EXPECT_LT(simulate(loops, p, res, false).unclearedFraction, 0.001);
    }
}

// A piece the tool just fits in takes no engagement-controlled entry: the
// offset passes cut it, and their slots reach every corner the smoothing
// rounds off there, however shallow.
TEST(PocketClearing, EngagementControlledSlotsTheCornersOfAPieceItGivesUp)
{
    for (double inradius : {0.3, 0.32}) {
        SCOPED_TRACE(inradius);
        double const side = 2 * std::sqrt(3.0) * inradius;
        BoundaryLoop tri;
        tri.points = {geom::PointNd<2>(0, 0), geom::PointNd<2>(side, 0),
                      geom::PointNd<2>(0.5 * side, 0.5 * std::sqrt(3.0) * side)};
        util::Parameterized params = baseParams();
        params.setParam("Smoothing Radius", 0.1);
        PocketParams p = readPocketParams(params);
        p.strategy = ClearingStrategy::EngagementControlled;
        p.depthOfCut = 0;
        PocketResult res = generatePocket2d({tri}, p);
        ASSERT_EQ(kOk, res.code);
        EXPECT_LT(simulate({tri}, p, res, false).unclearedFraction, 0.005);
    }
}

// The wall pass slots a step that loads the tool beyond the bar only as far
// as the steps stay heavy. It once slotted on to where the tool disc held
// no stock at all, which along a wall the paths leave a band of stock to is
// nowhere: the whole wall went by at the slot feed, out and back, and the
// pass followed it through air. The laps before it slot their own heavy
// steps (the corners, and the innermost lap, which the paths leave more
// than a pitch all round): 94 of 539 of cutting, where sending paths from
// each corner took 0.1 of 565.
TEST(PocketClearing, WallPassSlotsOnlyTheHeavyStepsOfAWall)
{
    BoundaryLoop square;
    int const n = 30;
    for (int c = 0; c < 4; ++c) {
        double const cx = c == 0 || c == 3 ? 4.0 : 0.5, cy = c < 2 ? 4.0 : 0.5;
        for (int k = 0; k <= n; ++k) {
            double a = 0.5 * util::pi * (c + double(k) / n);
            square.points.push_back(geom::PointNd<2>(cx + 0.5 * std::cos(a), cy + 0.5 * std::sin(a)));
        }
    }
    PocketParams p = engagementParams(0.056, 0.14);
    PocketResult res = generatePocket2d({square}, p);
    ASSERT_EQ(kOk, res.code);
    SimReport rep = expectSound({square}, p, res);
    double slot = 0;
    bool inSlot = false;
    geom::PointNd<3> at;
    for (Move const& m : res.moves) {
        if (m.kind == Move::Tag)
            inSlot = m.text == tags::slot ? true : m.text == tags::slotEnd ? false : inSlot;
        else if (m.isMotion()) {
            if (inSlot)
                slot += std::hypot(m.end[0] - at[0], m.end[1] - at[1]);
            at = m.end;
        }
    }
    EXPECT_LT(slot, 0.2 * rep.cuttingLength);
    EXPECT_LT(rep.cuttingLength, 550);
}

// A piece of the area a few times longer than wide, its centre line
// straight, is crossed in fans from the entry to its far end, each linked
// back across the width: held nearer the bar (within it all along), the
// fans run fewer. Held at the paths' usual load, the long rectangle took
// 108 of cutting and the wider one, whose laps leave such a core, 230.
TEST(PocketClearing, EngagementControlledCrossesStraightChannelsInFewerFans)
{
    struct Case {
        char const* name;
        std::vector<BoundaryLoop> loops;
        double maxCutting;
    };
    Case const cases[] = {
        {"long rectangle", {rect(0, 0, 4, 1.4)}, 105},
        {"core inside the laps", {rect(0, 0, 6, 2.2)}, 220},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PocketResult res;
        EXPECT_LT(clearOneLevel(c.loops, &res).cuttingLength, c.maxCutting);
    }
}

// A pocket too shallow for laps, a channel about two tools wide: the
// front meets both walls at the ends of every fan across it, and the stock
// in those corners kept each fan curved, advancing about half a stepover.
// The paths keep a band of about half a stepover off the walls, which the
// wall pass takes at full feed: the channel took 94 of cutting before, 81
// now, the two rooms joined by one 131 and 116 (the channel in one row of
// loops). A channel the band would leave narrower than the tool is cleared
// as before: banded, it was slotted (3.8 of 63 at full feed, 68 of 82 now).
TEST(PocketClearing, EngagementControlledKeepsABandOffTheWallsOfChannelsTooNarrowForLaps)
{
    BoundaryLoop rooms;
    rooms.points = {geom::PointNd<2>(0, 0),     geom::PointNd<2>(1.6, 0),   geom::PointNd<2>(1.6, 0.28),
                    geom::PointNd<2>(5.2, 0.28), geom::PointNd<2>(5.2, 0),   geom::PointNd<2>(6.8, 0),
                    geom::PointNd<2>(6.8, 1.6),  geom::PointNd<2>(5.2, 1.6), geom::PointNd<2>(5.2, 1.33),
                    geom::PointNd<2>(1.6, 1.33), geom::PointNd<2>(1.6, 1.6), geom::PointNd<2>(0, 1.6)};
    struct Case {
        char const* name;
        std::vector<BoundaryLoop> loops;
        double maxCutting;
    };
    Case const cases[] = {
        {"channel", {rect(0, 0, 5, 1.3)}, 86},
        {"two rooms and a channel", {rooms}, 123},
        {"channel the band leaves narrower than the tool", {rect(0, 0, 5, 1.05)}, 86},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PocketResult res;
        SimReport rep = clearOneLevel(c.loops, &res, 0, 0.185);
        EXPECT_LT(rep.cuttingLength, c.maxCutting);
        // The wall pass takes the band at full feed, not as a slot (the
        // rest is the entry and the corners).
        EXPECT_GT(rep.lengthOutsideSlots, 0.75 * rep.cuttingLength);
    }
}

// The smoothing radius bounds the paths' turns, but not where holding to
// it ends the path: before a path takes stock, and where every heading it
// allows overloads the tool. Held to it there, the paths from the entry of
// a straight channel turned into the stock too widely, took a step or none
// and ended; the stock no start was found for was given up and cleared
// afterwards in fans: 124 of cutting at a smoothing radius of 0.44 of
// the tool (the corners the smoothing rounds included), 110 now.
TEST(PocketClearing, EngagementControlledPathsTurnTighterThanTheSmoothingRatherThanEnd)
{
    PocketResult res;
    EXPECT_LT(clearOneLevel({rect(0, 0, 4, 1.4)}, &res, 0.22).cuttingLength, 115);
}

// Beside what the paths reach (the band the laps take, an island's edge)
// a path that ends leaves slivers its next starts only graze: each took a
// step or none and cost a link, thousands of them on a drawing. A start
// whose approach meets no stock is dropped before the tool goes there, and
// the stock about a path that took a step or two is left to the wall pass:
// here 219 links before, 167 after (the wall pass cutting a little more:
// 853 of cutting before, 909 after).
TEST(PocketClearing, EngagementControlledPathsDoNotRestartForSliversTheyOnlyGraze)
{
    PocketResult res;
    SimReport rep = clearOneLevel({rect(0, 0, 6, 4), circle(1.8, 2, 1.1, 180), circle(4.4, 2.2, 0.25, 60)}, &res, 0.06,
                                  0.0475);
    EXPECT_LT(countTag(res.moves, tags::link), 210);
    EXPECT_LT(rep.cuttingLength, 930);
}

// After a path that only grazed stock, the slivers about its end are given
// up but the thick stock there stays the paths' own: given up whole, the
// wall pass and the rest plans cut it later through air (the first
// drawing: 197 links and 886 of cutting when the whole reach was given up,
// 130 and 801 now). Where the paths keep grazing, the whole reach goes:
// given up only thin, a plain pocket's ring of slivers took 225 links and
// 1077 of cutting (888 now), a pocket about a square island 814 (547).
// About the square island the lap nearest the tool had no clear place
// beside its start and was dropped: 76 links and 526 of cutting; started
// farther round, 98 links (short ones) and 315.
TEST(PocketClearing, EngagementControlledPathsGiveUpOnlyTheSliversTheyGraze)
{
    struct Case {
        std::vector<BoundaryLoop> loops;
        double stepover;
        int maxLinks;
        double maxCutting;
    };
    Case const cases[] = {
        {{rect(0, 0, 6, 4), circle(1.8, 2, 1.1, 180), circle(4.4, 2.2, 0.25, 60)}, 0.0475, 165, 850},
        {{rect(0, 0, 6, 4)}, 0.05, 60, 900},
        {{rect(0, 0, 5, 3), rect(1.5, 1, 2.5, 2)}, 0.05, 105, 400},
    };
    for (Case const& c : cases) {
        PocketResult res;
        SimReport rep = clearOneLevel(c.loops, &res, 0.06, c.stepover);
        EXPECT_LT(countTag(res.moves, tags::link), c.maxLinks) << c.loops.size();
        EXPECT_LT(rep.cuttingLength, c.maxCutting) << c.loops.size();
    }
}

// A channel between one and two and a half tools wide, about as wide all
// along: one row of loops along its centre line from the entry to either
// end, each loop's advance held to the paths' load, rather than fans that
// hit the far wall and link back across the cleared stock.
TEST(PocketClearing, EngagementControlledCutsChannelsInOneRowOfLoops)
{
    auto stadium = [] {
        // Round ends of radius 0.6 on a straight 4.8 long.
        BoundaryLoop l;
        for (int k = 0; k <= 60; ++k) {
            double a = -0.5 * util::pi + util::pi * k / 60;
            l.points.push_back(geom::PointNd<2>(5.4 + 0.6 * std::cos(a), 0.6 + 0.6 * std::sin(a)));
        }
        for (int k = 0; k <= 60; ++k) {
            double a = 0.5 * util::pi + util::pi * k / 60;
            l.points.push_back(geom::PointNd<2>(0.6 + 0.6 * std::cos(a), 0.6 + 0.6 * std::sin(a)));
        }
        return l;
    };
    struct Case {
        char const* name;
        std::vector<BoundaryLoop> loops;
        double stepover, smoothing;
        int maxLinks;
        double maxCutting;
    };
    Case const cases[] = {
        {"straight channel, its centre area 1.4 tools wide", {rect(0, 0, 6, 1.2)}, 0.06, 0, 30, 270},
        {"straight channel, smoothed", {rect(0, 0, 6, 1.2)}, 0.06, 0.05, 260, 500},
        {"wider straight channel, slightly smoothed", {rect(0, 0, 6, 1.3)}, 0.05, 0.05, 90, 660},
        // Smoothed, neither loops nor the fans of paths that turn tighter
        // than the smoothing before they bite (232 of cutting) but the
        // paths held to it, the channel opened by a slot, take least time.
        {"channel with round ends", {stadium()}, 0.06, 0.17, 95, 175},
        {"channel with round ends, no smoothing", {stadium()}, 0.06, 0, 30, 260},
        // At a high stepover the paths take it in fewer, longer cuts and
        // are kept.
        {"straight channel at a high stepover", {rect(0, 0, 6, 1.2)}, 0.15, 0, 70, 145},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PocketParams p = engagementParams(c.stepover, c.smoothing);
        PocketResult res = generatePocket2d(c.loops, p);
        ASSERT_EQ(kOk, res.code);
        SimReport rep = expectSound(c.loops, p, res);
        EXPECT_LE(countTag(res.moves, tags::link), c.maxLinks);
        EXPECT_LT(rep.cuttingLength, c.maxCutting);
    }
}

// The paths take the stepover the job asks for: over the loaded stretch of
// the passes (the moves taking more than half the stepover's rim angle in
// the removal simulation), the width taken averages at least 0.97 of it.
// Held further under the rim angle, the passes by an island took 0.95.
TEST(PocketClearing, EngagementControlledPassesTakeTheStepover)
{
    struct Case {
        char const* name;
        std::vector<BoundaryLoop> loops;
        double stepover;
    };
    Case const cases[] = {
        {"rectangle", {rect(0, 0, 8, 5)}, 0.1},
        {"round island", {rect(0, 0, 6, 4), circle(3, 2, 1.2, 60)}, 0.15},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PocketParams p = engagementParams(c.stepover, 0);
        PocketResult res = generatePocket2d(c.loops, p);
        ASSERT_EQ(kOk, res.code);
        SimReport rep = expectSound(c.loops, p, res);
        double const r = p.toolRadius(), goal = stepoverEngagement(r, p.effectiveStepover());
        double len = 0, width = 0;
        geom::PointNd<3> at;
        for (std::size_t i = 0; i < res.moves.size(); ++i) {
            Move const& m = res.moves[i];
            if (!m.isMotion())
                continue;
            double const l = moveLength(m, at);
            at = m.end;
            double const e = rep.moveEngagement[i];
            if (m.kind == Move::Rapid || e < 0.5 * goal)
                continue;
            len += l;
            width += l * r * (1 - std::cos(e));
        }
        ASSERT_GT(len, 0.0);
        EXPECT_GE(width / len, 0.97 * p.effectiveStepover());
    }
}

// Where a pass runs through what is already cut (a path's way back round
// to the stock, a light cut across cleared floor), it goes at the high feed
// as the links do, and the judge finds no stock taken at that feed: the
// minutes at the feeds drop. On two levels both follow
// the plan; with the high feed no faster than the cutting feed, or
// without freeway linking, every pass stays at the cutting feed. (The
// round island at a stepover of 0.1 has no pass over cut area since the
// paths leave the crescents at its walls to the wall pass.)
TEST(PocketClearing, EngagementControlledCrossesCutAreaAtTheHighFeed)
{
    struct Case {
        char const* name;
        std::vector<BoundaryLoop> loops;
        double stepover, depthOfCut;
        double minShare;  // of the passes' length at the high feed
    };
    Case const cases[] = {
        {"round island", {rect(0, 0, 6, 4), circle(3, 2, 1.2, 60)}, 0.12, 0, 0.005},
        {"open stock", openStockPocket(), 0.1, 0, 0.05},
        {"islands, two levels", closedPocketOfFour(), 0.15, 0.25, 0.005},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PocketParams p = engagementParams(c.stepover, 0);
        p.depthOfCut = c.depthOfCut;
        PocketResult res = generatePocket2d(c.loops, p);
        ASSERT_EQ(kOk, res.code);
        expectSound(c.loops, p, res);
        Polygons stock, reach;
        ASSERT_TRUE(referenceAreas(c.loops, p, false, &stock, &reach));
        SimSettings st = coverageSettings(p, res.levels);
        st.highFeed = p.highFeedrate;
        SimReport rep = simulateRemoval(res.moves, stock, reach, st);
        EXPECT_GT(rep.highFeedLength, 0.0);
        EXPECT_EQ(0.0, rep.highFeedCutLength);
        EXPECT_EQ(0.0, rep.highFeedCutArea);
        // Minutes at the feeds, and with the passes at the cutting feed.
        double minutes = 0, asCut = 0, pass = 0, passHigh = 0, feed = 0;
        bool inPass = false;
        geom::PointNd<3> at;
        for (Move const& m : res.moves) {
            if (m.kind == Move::Feed)
                feed = m.value;
            if (m.kind == Move::Tag)
                inPass = m.text == tags::pass ? true : m.text == tags::passEnd ? false : inPass;
            if (!m.isMotion())
                continue;
            double const len = moveLength(m, at);
            at = m.end;
            if (m.kind == Move::Rapid)
                continue;
            minutes += len / feed;
            asCut += len / (inPass ? p.feedrate : feed);
            if (inPass) {
                EXPECT_TRUE(feed == p.feedrate || feed == p.highFeedrate) << feed;
                pass += len;
                passHigh += feed == p.highFeedrate ? len : 0.0;
            }
        }
        EXPECT_GT(passHigh, c.minShare * pass);
        EXPECT_LT(minutes, asCut);

        if (&c != &cases[0])
            continue;
        for (bool freeway : {true, false}) {
            PocketParams q = p;
            q.freewayLinking = freeway;
            if (freeway)
                q.highFeedrate = q.feedrate;
            PocketResult same = generatePocket2d(c.loops, q);
            ASSERT_EQ(kOk, same.code);
            inPass = false;
            for (Move const& m : same.moves) {
                if (m.kind == Move::Feed)
                    feed = m.value;
                if (m.kind == Move::Tag)
                    inPass = m.text == tags::pass ? true : m.text == tags::passEnd ? false : inPass;
                if (inPass && m.isFeedMotion()) {
                    EXPECT_EQ(q.feedrate, feed);
                }
            }
        }
    }
}

// What a plan leaves to the plans after it holds slivers thinner than it
// counts as cut; a later plan that took everything outside what was left
// as cut linked along them at the high feed. In LibreCAD's aw21 drawing,
// whose laps leave a band's edge to a rest plan, its links grazed 12 mm
// of such slivers: the links take no stock.
TEST(PocketClearing, EngagementControlledRestPlanLinksKeepOffTheSliversLeft)
{
    bench::CorpusEntry const e{"aw21", "/usr/share/librecad/library/plan/air_water/aw21.dxf", 13, 0, 6, 1.09, 0.16};
    std::string why;
    bench::Pocket pk = bench::corpusPocket(e, &why);
    if (pk.loops.empty())
        GTEST_SKIP() << e.path << ": " << why;
    PocketParams p = readPocketParams(pk.params);
    p.strategy = ClearingStrategy::EngagementControlled;
    p.threads = 8;
    ASSERT_GT(p.highFeedrate, p.feedrate);
    PocketResult res = generatePocket2d(pk.loops, p);
    ASSERT_EQ(kOk, res.code);
    Polygons stock, reach;
    ASSERT_TRUE(referenceAreas(pk.loops, p, true, &stock, &reach));
    SimSettings st = coverageSettings(p, res.levels);
    st.cellSize = p.toolDiameter / 50;
    st.highFeed = p.highFeedrate;
    SimReport rep = simulateRemoval(res.moves, stock, reach, st);
    EXPECT_GT(rep.highFeedLength, 1000.0);
    EXPECT_EQ(0.0, rep.highFeedCutLength);
    EXPECT_EQ(0.0, rep.highFeedCutArea);
}

// The ridges a plan leaves between its passes, thinner than a cell, keep
// the drops of the plans after it off them. In LibreCAD's aw24 drawing at
// its corpus settings they lie about most of the stock the first plan
// leaves: kept off them everywhere, the rest plan gave that stock up and
// the region fell back to offset passes (30 % of the length over the
// engagement). Where no place off them serves, the tool goes down on them.
TEST(PocketClearing, EngagementControlledRestPlanGoesDownOnRidgesOnlyWhereNothingElseServes)
{
    bench::CorpusEntry const e{"aw24", "/usr/share/librecad/library/plan/air_water/aw24.dxf", 7.5, 0, 12, 2.6, 2.16};
    std::string why;
    bench::Pocket pk = bench::corpusPocket(e, &why);
    if (pk.loops.empty())
        GTEST_SKIP() << e.path << ": " << why;
    pk.params.setParam("Bottom Material Z", -5.0);  // one level
    PocketParams p = readPocketParams(pk.params);
    p.strategy = ClearingStrategy::EngagementControlled;
    p.threads = 8;
    PocketResult res = generatePocket2d(pk.loops, p);
    ASSERT_EQ(kOk, res.code);
    EXPECT_EQ(0, countTag(res.moves, tags::leadin));
    SimReport rep = expectSound(pk.loops, p, res, 2);
    EXPECT_LT(rep.cuttingLength, 5500.0);
}

// Under a smoothing radius of half the tool's radius or more, paths turn
// tighter than it before they bite. In LibreCAD's basin drawing, scaled so
// that the groove round the basin is about 1.3 tools wide, that made fans
// at full feed all the way round (5.6 min at the feeds), where the paths
// held to the smoothing leave the groove to slots at the slot feed and
// take about half the time: the quicker plan is kept.
TEST(PocketClearing, EngagementControlledKeepsTheQuickerOfSlotsAndTightFans)
{
    std::string const dxf = "/usr/share/librecad/library/plan/architect/Bathroom-basin-V.dxf";
    std::string why;
    std::vector<BoundaryLoop> loops = bench::pocketLoopsOf(dxf, 0.18, &why);
    if (loops.empty())
        GTEST_SKIP() << dxf << ": " << why;
    util::Parameterized params = bench::mmParams(8, 2.96);
    params.setParam("Smoothing Radius", 2.97);
    params.setParam("Cut Tolerance", 0.01);
    params.setParam("Bottom Material Z", -5.0);
    PocketParams p = readPocketParams(params);
    p.strategy = ClearingStrategy::EngagementControlled;
    PocketResult res = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, res.code);
    expectSound(loops, p, res, 2);
    double minutes = 0, feed = 0;
    geom::PointNd<3> at;
    for (Move const& m : res.moves) {
        if (m.kind == Move::Feed)
            feed = m.value;
        if (!m.isMotion())
            continue;
        double const len = moveLength(m, at);
        if (m.kind != Move::Rapid && std::min(m.end[2], at[2]) < 0 && feed > 0)
            minutes += len / feed;
        at = m.end;
    }
    EXPECT_LT(minutes, 4.0);
}

// Where plans are compared (loops or not, paths turning tight or held to
// the smoothing), those compared are made side by side when threads are
// spare: the plan kept, and so the moves, must not change with their
// number. The basin holds to the smoothing (a plan made beside the job's
// from the start); the touching holes are looped, then made without loops.
TEST(PocketClearing, ComparedPlansGiveTheSameMovesOnAnyThreadCount)
{
    bench::CorpusEntry const entries[] = {
        {"basin", "/usr/share/librecad/library/plan/architect/Bathroom-basin-V.dxf", 0.18, 0, 8, 2.96, 2.97},
        {"holes", "/usr/share/openscad/testdata/dxf/polygon-holes-touch.dxf", 1, 0, 8, 2.91, 0.89},
    };
    for (bench::CorpusEntry const& e : entries) {
        SCOPED_TRACE(e.name);
        std::string why;
        bench::Pocket pk = bench::corpusPocket(e, &why);
        if (pk.loops.empty())
            GTEST_SKIP() << e.path << ": " << why;
        PocketParams p = readPocketParams(pk.params);
        p.strategy = ClearingStrategy::EngagementControlled;
        p.threads = 1;
        PocketResult one = generatePocket2d(pk.loops, p);
        ASSERT_EQ(kOk, one.code);
        p.threads = 8;
        PocketResult many = generatePocket2d(pk.loops, p);
        ASSERT_EQ(one.moves.size(), many.moves.size());
        EXPECT_TRUE(one.moves == many.moves);
        // Cancelled while plans are made side by side.
        std::atomic<bool> cancel(false);
        JobControl stop;
        stop.cancel = &cancel;
        stop.progress = [&](double) { cancel = true; };
        EXPECT_EQ(kCancelled, generatePocket2d(pk.loops, p, stop).code);
    }
}

// A plan's watch sees its sections while they are made: every one but
// the last as the plan ends up with it, so a time summed over them never
// exceeds the plan's, and a compared plan dropped on the way would have
// been dropped at its end. What the watch throws stops the plan.
TEST(PocketClearing, APlanWatchSeesItsSectionsAsTheyEndUpAndCanStopIt)
{
    IntScale scale(1e-4);
    auto box = [&](double x0, double y0, double x1, double y1) {
        using Q = geom::PointNd<2>;
        return IPath{scale.toInt(Q(x0, y0)), scale.toInt(Q(x1, y0)), scale.toInt(Q(x1, y1)), scale.toInt(Q(x0, y1))};
    };
    AdaptiveJob job;
    // A pocket with an island, its walls the wall pass follows.
    job.stock = {box(0, 0, 20, 12)};
    job.centre = {box(1, 1, 19, 11), box(8, 4, 12, 8)};
    ClipperLib::ReversePath(job.centre[1]);
    job.toolRadius = 1;
    job.stepover = 0.3;
    job.wallOffset = 1;
    job.tolerance = 0.01;
    std::vector<std::vector<AdaptiveSection>> seen;
    job.watch = [&](std::vector<AdaptiveSection> const& secs) { seen.push_back(secs); };
    AdaptivePlan plan = planAdaptive(job, scale);
    ASSERT_TRUE(plan.ok);
    ASSERT_GT(seen.size(), 3u);
    std::size_t compared = 0;
    for (std::vector<AdaptiveSection> const& secs : seen)
        for (std::size_t k = 0; k + 1 < secs.size(); ++k) {
            ASSERT_LT(k, plan.sections.size());
            AdaptiveSection const& a = secs[k];
            AdaptiveSection const& b = plan.sections[k];
            ASSERT_EQ(b.kind, a.kind) << k;
            ASSERT_EQ(b.pts.size(), a.pts.size()) << k;
            for (std::size_t i = 0; i < a.pts.size(); ++i)
                ASSERT_TRUE(a.pts[i][0] == b.pts[i][0] && a.pts[i][1] == b.pts[i][1]) << k << " " << i;
            ++compared;
        }
    EXPECT_GT(compared, 0u);

    struct Stop {};
    int calls = 0;
    job.watch = [&](std::vector<AdaptiveSection> const&) {
        if (++calls == 3)
            throw Stop();
    };
    EXPECT_THROW(planAdaptive(job, scale), Stop);
    EXPECT_EQ(3, calls);
}

// A rest operation after a 12 mm tool: the 6 mm tool cuts only what the
// larger one left (its corners and its larger stock to leave), a small
// share of a full clearing (1,560 of cutting against 7,970; the full
// clearing took 12,240 while it dropped laps whose nearest start had no
// clear place beside it), and the simulation of that stock shows the
// pocket cleared.
TEST(PocketClearing, RestMachiningCutsOnlyWhatThePreviousToolLeft)
{
    std::vector<BoundaryLoop> loops;
    util::Parameterized params;
    if (!loadSample(&loops, &params))
        GTEST_SKIP() << "built without the DXF reader";
    params.setParam("Smoothing Radius", 0.3);
    PocketParams full = readPocketParams(params);
    PocketResult whole = generatePocket2d(loops, full);
    ASSERT_EQ(kOk, whole.code);
    double wholeLength = simulate(loops, full, whole, true).cuttingLength;

    params.setParam("Previous Tool Diameter", 12.0);
    params.setParam("Previous XY Stock to Leave", 0.5);
    params.setParam("Previous Smoothing Radius", 2.0);
    PocketParams p = readPocketParams(params);
    PocketResult rest = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, rest.code);

    // The stock: what the 12 mm tool could not sweep (even-odd rings).
    PocketParams prev = full;
    prev.toolDiameter = 12.0;
    prev.xyStock = 0.5;
    prev.smoothingRadius = 2.0;
    Polygons stock, reach, prevStock, prevSwept;
    ASSERT_TRUE(referenceAreas(loops, p, true, &stock, &reach));
    ASSERT_TRUE(referenceAreas(loops, prev, true, &prevStock, &prevSwept));
    stock.insert(stock.end(), prevSwept.begin(), prevSwept.end());
    reach.insert(reach.end(), prevSwept.begin(), prevSwept.end());
    SimReport rep = simulateRemoval(rest.moves, stock, reach, coverageSettings(p, rest.levels));
    EXPECT_LE(rep.worstLevelUncleared, 0.005);
    EXPECT_NEAR(0.0, rep.plungeCutArea, 1e-12);
    EXPECT_NEAR(0.0, rep.rapidCutArea, 1e-12);
    EXPECT_NEAR(0.0, rep.deepCutArea, 1e-12);
    // The drawing's arcs are tessellated within the tolerance too.
    EXPECT_GE(minimumWallClearance(rest.moves, loops, 0.01), p.toolRadius() + p.xyStock - 2 * p.tolerance());
    EXPECT_LT(rep.cuttingLength, 0.25 * wholeLength);
    EXPECT_GT(rep.cuttingLength, 0.0);
}

// Entry settings: dwell records at the bottom of entries, the ramp spindle
// speed on them, the entry feed of the tool's edge on helixes, links that
// lift when freeway linking is off; progress moves within a level.
TEST(PocketClearing, EntryAndLinkSettingsChangeTheOutput)
{
    std::vector<BoundaryLoop> loops = {rect(0, 0, 4, 3), rect(1.5, 1, 2.5, 2)};
    util::Parameterized params = baseParams();
    params.setParam("Spindle Speed", 12000);
    params.setParam("Ramp Spindle Speed", 8000);
    params.setParam("Ramp Feedrate", 20.0);
    params.setParam("Dwell After Plunge", 0.5);
    params.setParam("Depth of Cut", 0.0);
    PocketParams p = readPocketParams(params);
    std::vector<double> seen;
    JobControl control;
    control.progress = [&](double v) { seen.push_back(v); };
    PocketResult res = generatePocket2d(loops, p, control);
    ASSERT_EQ(kOk, res.code);
    ASSERT_EQ(1u, res.levels.size());
    // One level: progress still moves by the area cleared.
    std::set<double> steps(seen.begin(), seen.end());
    EXPECT_GE(steps.size(), 5u);

    int helixes = 0, dwells = 0;
    double spindle = 0, helixFeed = 0, feed = 0;
    bool inHelix = false, reachedDepth = false;
    geom::PointNd<3> pos;
    for (Move const& m : res.moves) {
        if (m.kind == Move::Spindle)
            spindle = m.value;
        if (m.kind == Move::Feed)
            feed = m.value;
        if (m.kind == Move::Tag && m.text == tags::helix) {
            ++helixes;
            inHelix = true;
            reachedDepth = false;
            EXPECT_EQ(8000.0, spindle);
            helixFeed = feed;
        }
        if (m.kind == Move::Tag && m.text == tags::helixEnd) {
            inHelix = false;
            EXPECT_TRUE(reachedDepth);
        }
        if (m.kind == Move::Tag && m.text == "<dwell>0.5</dwell>") {
            ++dwells;
            // Right after the move that reached the level.
            EXPECT_NEAR(res.levels[0], pos[2], 1e-12);
            reachedDepth = true;
        }
        if (m.isFeedMotion() && !inHelix && helixes > 0) {
            EXPECT_EQ(12000.0, spindle);
        }
        if (m.isMotion())
            pos = m.end;
    }
    ASSERT_GT(helixes, 0);
    EXPECT_EQ(helixes, dwells);
    // The centre of a helix of radius rh moves at rh / (rh + r) of the
    // ramp feed, so that the tool's edge moves at the ramp feed.
    EXPECT_LT(helixFeed, 20.0 * (1 - 1e-9));
    params.setParam("Adjust Feed Rate for Helix Plunge Type", 0);
    params.setParam("Dwell After Plunge", 0.0);
    PocketResult plain = generatePocket2d(loops, readPocketParams(params));
    int plainHelixes = 0;
    for (Move const& m : plain.moves) {
        EXPECT_EQ(std::string::npos, m.text.find("dwell"));
        if (m.kind == Move::Feed)
            feed = m.value;
        if (m.kind == Move::Tag && m.text == tags::helix) {
            EXPECT_EQ(20.0, feed);
            ++plainHelixes;
        }
    }
    EXPECT_GT(plainHelixes, 0);

    // The ramp entry's closing turn at depth follows the same rule.
    params.setParam("Plunge Type", 1);
    auto closingTurnFeed = [&](bool adjust) {
        params.setParam("Adjust Feed Rate for Ramp Plunge Type", adjust ? 1 : 0);
        PocketResult ramped = generatePocket2d(loops, readPocketParams(params));
        double current = 0;
        bool inRamp = false;
        for (Move const& m : ramped.moves) {
            if (m.kind == Move::Feed)
                current = m.value;
            if (m.kind == Move::Tag && m.text == tags::ramp)
                inRamp = true;
            if (inRamp && (m.kind == Move::ArcCW || m.kind == Move::ArcCCW))
                return current;
        }
        return -1.0;
    };
    double adjusted = closingTurnFeed(true);
    EXPECT_GT(adjusted, 0.0);
    EXPECT_LT(adjusted, 20.0 * (1 - 1e-9));
    EXPECT_EQ(20.0, closingTurnFeed(false));
    params.setParam("Plunge Type", 0);

    // Without freeway linking every way between cuts lifts to the
    // reposition clearance; nothing stays down, nothing plunges into stock.
    params.setParam("Use Freeway Linking", 0);
    PocketParams lifted = readPocketParams(params);
    PocketResult up = generatePocket2d(loops, lifted);
    ASSERT_EQ(kOk, up.code);
    // Moves across inside links (steps down a slot's own hole are links too).
    auto across = [](MoveList const& moves) {
        int n = 0;
        bool inLink = false;
        geom::PointNd<3> pos;
        for (Move const& m : moves) {
            if (m.kind == Move::Tag)
                inLink = m.text == tags::link ? true : m.text == tags::linkEnd ? false : inLink;
            if (m.isMotion()) {
                n += inLink && std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]) > 1e-9;
                pos = m.end;
            }
        }
        return n;
    };
    EXPECT_EQ(0, across(up.moves));
    EXPECT_GT(across(res.moves), 0);
    auto rapidsUp = [](MoveList const& moves) {
        int n = 0;
        double z = 0;
        for (Move const& m : moves)
            if (m.isMotion()) {
                n += m.kind == Move::Rapid && m.end[2] > z + 1e-9;
                z = m.end[2];
            }
        return n;
    };
    EXPECT_GT(rapidsUp(up.moves), rapidsUp(res.moves) + across(res.moves) / 4);
    // Where a lifted link comes down, the levels above and this one are
    // cut: at rapid to the plunge clearance, fed only that last bit.
    {
        int drops = 0;
        bool afterRapid = false, inPlunge = false;
        geom::PointNd<3> pos;
        for (Move const& m : up.moves) {
            if (m.kind == Move::Tag) {
                if (m.text == tags::plunge)
                    inPlunge = true;
                else if (m.text == tags::plungeEnd)
                    inPlunge = false;
                else if (m.text != tags::rapidEnd)
                    afterRapid = m.text == tags::rapid;
            }
            if (!m.isMotion())
                continue;
            if (inPlunge && afterRapid && m.isFeedMotion()) {
                ++drops;
                EXPECT_LE(pos[2] - m.end[2], lifted.plungeClearance + 1e-9);
            }
            pos = m.end;
        }
        EXPECT_GT(drops, 1);
    }
    SimReport rep = simulate(loops, lifted, up, false);
    EXPECT_NEAR(0.0, rep.plungeCutArea, 1e-12);
    EXPECT_NEAR(0.0, rep.rapidCutArea, 1e-12);
    EXPECT_LE(rep.worstLevelUncleared, 0.01);
}

// A band round a bore: once the first paths break through to the wall, the
// band's front ends there. The paths then run the front's length as laps,
// each started where the last began; started at the tail nearest the
// tool instead, they nibbled the band across its width, with a link back
// after every bite.
TEST(PocketClearing, EngagementControlledPathsRunTheBandNotItsTail)
{
    std::vector<BoundaryLoop> loops = {circle(0, 0, 3.2, 180), circle(0.4, 0.3, 1.1, 90)};
    util::Parameterized params = baseParams();
    params.setParam("Depth of Cut", 0.5);
    PocketParams p = readPocketParams(params);
    p.strategy = ClearingStrategy::EngagementControlled;
    PocketResult res = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, res.code);
    double links = 0, feed = 0;
    bool inLink = false, has = false;
    geom::PointNd<3> pos;
    for (Move const& m : res.moves) {
        if (m.kind == Move::Tag)
            inLink = m.text == tags::link ? true : m.text == tags::linkEnd ? false : inLink;
        if (!m.isMotion())
            continue;
        if (has && m.isFeedMotion()) {
            double d = std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
            feed += d;
            links += inLink ? d : 0.0;
        }
        has = true;
        pos = m.end;
    }
    // Nibbled, 36 % of the feed length was links (254 of them); run as
    // laps, 4 %.
    EXPECT_LT(links, 0.1 * feed);
    SimReport rep = simulate(loops, p, res, true);
    EXPECT_LT(rep.unclearedFraction, 0.005);
}

// Stock bounded by a material loop: the tool may pass outside it, but a
// path whose start was backed up along its band out there runs in air
// before it cuts, and the way back to the next start grows by as much.
TEST(PocketClearing, EngagementControlledKeepsNearOpenStock)
{
    std::vector<BoundaryLoop> loops = openStockPocket();
    PocketParams p = readPocketParams(baseParams());
    p.strategy = ClearingStrategy::EngagementControlled;
    p.depthOfCut = 0;
    PocketResult res = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, res.code);
    // The feed farther than a stepover outside the stock (0..6 by 0..4).
    double out = 0, feed = 0;
    bool has = false;
    geom::PointNd<3> pos;
    for (Move const& m : res.moves) {
        if (!m.isMotion())
            continue;
        if (has && m.isFeedMotion()) {
            double d = std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
            double x = 0.5 * (m.end[0] + pos[0]), y = 0.5 * (m.end[1] + pos[1]);
            double beyond = std::hypot(std::max({-x, 0.0, x - 6}), std::max({-y, 0.0, y - 4}));
            feed += d;
            out += beyond > p.effectiveStepover() ? d : 0.0;
        }
        has = true;
        pos = m.end;
    }
    // Backed up out there, 6.7 % of the feed (436 long); started beside
    // the stock, 0.3 % (382).
    EXPECT_LT(out, 0.02 * feed);
    expectSound(loops, p, res);
}

// Over open stock the feed stays near what the stock needs (its area over
// the stepover). Where a wall reaches in from outside, every path that
// meets it ends there and one-way passes came back over their own cut:
// 2.6 to 2.8 times that; laps round what is left, 2.0.
TEST(PocketClearing, EngagementControlledOpenStockFeedNearItsNeed)
{
    struct FeedCase {
        char const* name;
        std::vector<BoundaryLoop> loops;
    };
    std::vector<FeedCase> const cases = {
        {"plain", {rect(0, 0, 6, 4, kMaterialLoop)}},
        {"boss", {rect(0, 0, 6, 4, kMaterialLoop), circle(2.5, 2, 0.6, 60)}},
        {"wall reaching in", openStockPocket()},
    };
    for (FeedCase const& c : cases)
    for (bool ccw : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (ccw ? " ccw" : " cw"));
        PocketParams p = readPocketParams(baseParams());
        p.strategy = ClearingStrategy::EngagementControlled;
        p.depthOfCut = 0;
        p.ccw = ccw;
        PocketResult res = generatePocket2d(c.loops, p);
        ASSERT_EQ(kOk, res.code);
        Polygons stock, reach;
        ASSERT_TRUE(referenceAreas(c.loops, p, false, &stock, &reach));
        double feed = 0;
        bool has = false;
        geom::PointNd<3> pos;
        for (Move const& m : res.moves) {
            if (!m.isMotion())
                continue;
            if (has && m.isFeedMotion() && m.end[2] < p.topZ - 1e-9)
                feed += std::hypot(m.end[0] - pos[0], m.end[1] - pos[1]);
            has = true;
            pos = m.end;
        }
        EXPECT_LT(feed, 2.2 * polygonArea(stock) / p.effectiveStepover());
        expectSound(c.loops, p, res);
    }
}

// Over open stock the wall pass keeps the milling direction: along the
// face of the wall reaching in (x = 5, from below the stock to y = 1.5)
// the cuts run up for counter-clockwise passes, down for clockwise.
TEST(PocketClearing, EngagementControlledOpenWallsKeepTheMillingDirection)
{
    std::vector<BoundaryLoop> loops = openStockPocket();
    for (bool ccw : {true, false}) {
        SCOPED_TRACE(ccw ? "ccw" : "cw");
        PocketParams p = readPocketParams(baseParams());
        p.strategy = ClearingStrategy::EngagementControlled;
        p.depthOfCut = 0;
        p.ccw = ccw;
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);
        double const xw = 5 - p.toolRadius() - p.xyStock, tol = 2 * p.tolerance();
        double up = 0, down = 0;
        bool has = false;
        geom::PointNd<3> pos;
        for (Move const& m : res.moves) {
            if (!m.isMotion())
                continue;
            // Away from the stretch's ends, where it is entered.
            double lo = std::max(0.0, std::min(pos[1], m.end[1])), hi = std::min(1.0, std::max(pos[1], m.end[1]));
            if (has && m.kind == Move::Line && std::fabs(pos[0] - xw) < tol && std::fabs(m.end[0] - xw) < tol && hi > lo)
                (m.end[1] > pos[1] ? up : down) += hi - lo;
            has = true;
            pos = m.end;
        }
        EXPECT_GT(up + down, 0.5);
        // Against it only where a stretch is entered head-on.
        EXPECT_LT(ccw ? down : up, 0.1 * (ccw ? up : down));
    }
}
