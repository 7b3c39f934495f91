#include "Platform/Engines/PocketClearing.h"
#include "Platform/Engines/RemovalSim.h"

#include "PocketFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace engine2d;
using namespace engine2d::fixtures;

namespace {

typedef geom::PointNd<2> P;

// A round pocket (no corners for the smoothing to round off) with a
// dead-end channel 1.1 tool diameters wide (x -0.275..0.275, up to y 2.2)
// and a tooth gap on the right narrowing from 1.6 diameters to less than
// the tool: the smoothing radius rounds both off the centre area.
BoundaryLoop channelAndGap()
{
    double const R = 1.2, pi = 3.141592653589793;
    BoundaryLoop l;
    auto arc = [&](double a0, double a1) {
        int n = static_cast<int>(std::ceil((a1 - a0) / (4 * pi / 180)));
        for (int k = 0; k <= n; ++k) {
            double a = a0 + (a1 - a0) * k / n;
            l.points.push_back(P(R * std::cos(a), R * std::sin(a)));
        }
    };
    double g = std::asin(0.4 / R), c = std::acos(0.275 / R);
    arc(g, c);
    l.points.push_back(P(0.275, 2.2));
    l.points.push_back(P(-0.275, 2.2));
    arc(pi - c, 2 * pi - g);
    l.points.push_back(P(R * std::cos(g) + 0.6, -0.15));
    l.points.push_back(P(R * std::cos(g) + 0.6, 0.15));
    return l;
}

// A channel 1.5 tool diameters wide (y 0..0.75) with two dead-end fingers
// 1.1 diameters wide reaching up to y 2.25 from it.
BoundaryLoop comb()
{
    BoundaryLoop l;
    l.points = {P(0, 0), P(5, 0), P(5, 0.75)};
    for (double x : {3.75, 1.75}) {
        l.points.push_back(P(x, 0.75));
        l.points.push_back(P(x, 2.25));
        l.points.push_back(P(x - 0.55, 2.25));
        l.points.push_back(P(x - 0.55, 0.75));
    }
    l.points.push_back(P(0, 0.75));
    return l;
}

// The slot sections only, each from a rapid to its start.
MoveList slotMoves(MoveList const& moves)
{
    MoveList out;
    bool inSlot = false;
    Move at;
    for (Move const& m : moves) {
        if (m.kind == Move::Tag && m.text == tags::slot) {
            inSlot = true;
            at.kind = Move::Rapid;
            out.push_back(at);
        } else if (m.kind == Move::Tag && m.text == tags::slotEnd) {
            inSlot = false;
        } else if (m.isMotion()) {
            if (inSlot)
                out.push_back(m);
            at = m;
        }
    }
    return out;
}

SimReport judge(std::vector<BoundaryLoop> const& loops, PocketParams const& p, PocketResult const& res)
{
    // Against all the tool can reach, without the smoothing.
    Polygons stock, reach;
    EXPECT_TRUE(referenceAreas(loops, p, false, &stock, &reach));
    return simulateRemoval(res.moves, stock, reach, coverageSettings(p, res.levels));
}

}  // namespace

// The dead ends are cut as slots to their end and back, with whatever
// smoothing radius and entry: nothing the tool reaches is left, no move
// comes nearer the walls than the tolerance allows, nothing goes down into
// stock; the channel's end is cut in slots only.
TEST(DeadEndSlots, ChannelAndToothGapAreSlottedToTheirEnd)
{
    struct Row {
        ClearingStrategy strategy;
        double smoothing;
        int plungeType;
    };
    Row const rows[] = {
        {ClearingStrategy::EngagementControlled, 0.225, 0},
        {ClearingStrategy::EngagementControlled, 0.1, 2},
        {ClearingStrategy::ContourParallel, 0.225, 0},
        {ClearingStrategy::ContourParallel, 0.1, 2},
    };
    std::vector<BoundaryLoop> loops{channelAndGap()};
    for (Row const& row : rows) {
        util::Parameterized params = baseParams();
        params.setParam("Smoothing Radius", row.smoothing);
        params.setParam("Plunge Type", row.plungeType);
        PocketParams p = readPocketParams(params);
        p.strategy = row.strategy;
        SCOPED_TRACE(testing::Message() << "strategy " << int(row.strategy) << " smoothing " << row.smoothing
                                        << " plunge " << row.plungeType);
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);
        // The slots keep to the tolerance; elsewhere the wall pass round the
        // channel's mouth corners comes a little nearer (chords of the
        // centre area and the arcs fitted to them adding up).
        double limit = p.toolRadius() + p.xyStock - p.tolerance();
        MoveList slots = slotMoves(res.moves);
        EXPECT_FALSE(slots.empty());
        EXPECT_GE(minimumWallClearance(slots, loops, 0.001), limit);
        EXPECT_GE(minimumWallClearance(res.moves, loops, 0.002), limit - p.tolerance());
        SimReport rep = judge(loops, p, res);
        EXPECT_LE(rep.worstLevelUncleared, 0.002);
        EXPECT_NEAR(0.0, rep.plungeCutArea, 1e-12);
        EXPECT_NEAR(0.0, rep.rapidCutArea, 1e-12);
        EXPECT_NEAR(0.0, rep.deepCutArea, 1e-12);
        // The centre reaches y 1.94 in the channel and x 1.415 in the gap.
        bool inSlot = false, channelEnd = false, gapEnd = false;
        for (Move const& m : res.moves) {
            if (m.kind == Move::Tag)
                inSlot = m.text == tags::slot ? true : m.text == tags::slotEnd ? false : inSlot;
            if (!m.isFeedMotion())
                continue;
            if (m.end[1] > 1.6) {
                EXPECT_TRUE(inSlot) << m.end[0] << " " << m.end[1];
            }
            channelEnd = channelEnd || m.end[1] > 1.93;
            gapEnd = gapEnd || m.end[0] > 1.405;
        }
        EXPECT_TRUE(channelEnd);
        EXPECT_TRUE(gapEnd);
    }
}

// On more threads the dead ends' slots and the laps' outlines are made
// side by side up front: the moves stay those of one thread.
TEST(DeadEndSlots, SlotsAndLapsAreTheSameOnAnyThreadCount)
{
    std::vector<BoundaryLoop> loops{channelAndGap()};
    PocketParams p = readPocketParams(baseParams());
    p.strategy = ClearingStrategy::EngagementControlled;
    p.threads = 1;
    PocketResult one = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, one.code);
    ASSERT_FALSE(slotMoves(one.moves).empty());
    for (int threads : {2, 8}) {
        p.threads = threads;
        PocketResult many = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, many.code);
        EXPECT_TRUE(one.moves == many.moves) << threads;
    }
}

// The slots go round the fingers' walls: the wall pass crosses their mouths
// rather than walking them again, and still leaves nothing the tool reaches.
TEST(DeadEndSlots, WallPassCrossesTheMouthsOfSlottedFingers)
{
    std::vector<BoundaryLoop> loops{comb()};
    util::Parameterized params = baseParams();
    params.setParam("Smoothing Radius", 0.025);
    PocketParams p = readPocketParams(params);
    p.strategy = ClearingStrategy::EngagementControlled;
    PocketResult res = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, res.code);
    bool inSlot = false;
    double beyondMouth = 0;
    for (Move const& m : res.moves) {
        if (m.kind == Move::Tag)
            inSlot = m.text == tags::slot ? true : m.text == tags::slotEnd ? false : inSlot;
        if (m.isFeedMotion() && !inSlot)
            beyondMouth = std::max(beyondMouth, m.end[1]);
    }
    // The mouths' rounded corners reach a little above the channel's centre area.
    EXPECT_LT(beyondMouth, 0.75 - p.toolRadius() + 0.3);
    SimReport rep = judge(loops, p, res);
    EXPECT_LE(rep.worstLevelUncleared, 0.002);
    EXPECT_GE(minimumWallClearance(res.moves, loops, 0.002), p.toolRadius() + p.xyStock - 2 * p.tolerance());
}

// A finger is slotted when the clearing has opened its mouth, not after the
// whole channel: the channel is still being cleared (by passes, or by a slot
// along it) between the fingers' slots, and the job holds the properties of
// slots cut at the end.
TEST(DeadEndSlots, FingersAreSlottedAsTheClearingPassesThem)
{
    std::vector<BoundaryLoop> loops{comb()};
    for (double smoothing : {0.025, 0.1}) {
        SCOPED_TRACE(testing::Message() << "smoothing " << smoothing);
        util::Parameterized params = baseParams();
        params.setParam("Smoothing Radius", smoothing);
        params.setParam("Bottom Material Z", -0.25);  // one level
        PocketParams p = readPocketParams(params);
        p.strategy = ClearingStrategy::EngagementControlled;
        PocketResult res = generatePocket2d(loops, p);
        ASSERT_EQ(kOk, res.code);
        // Per section: a finger's slot (reaching up into a finger), or a
        // clearing pass, in the order cut.
        std::string open;
        // 'f' finger slot, 'p' pass with feed moves or slot along the channel
        std::vector<char> order;
        bool finger = false, fed = false;
        for (Move const& m : res.moves) {
            if (m.kind == Move::Tag) {
                if (m.text == tags::slot || m.text == tags::pass) {
                    open = m.text;
                    finger = fed = false;
                } else if (m.text == tags::slotEnd && finger) {
                    order.push_back('f');
                } else if ((m.text == tags::passEnd || m.text == tags::slotEnd) && fed) {
                    order.push_back('p');
                }
                continue;
            }
            if (!m.isFeedMotion())
                continue;
            finger = finger || (open == tags::slot && m.end[1] > 1.2);
            fed = fed || open == tags::pass || (open == tags::slot && !finger);
        }
        auto first = std::find(order.begin(), order.end(), 'f');
        auto last = std::find(order.rbegin(), order.rend(), 'f').base();
        ASSERT_EQ(2, std::count(order.begin(), order.end(), 'f'));
        EXPECT_NE(last, std::find(first, last, 'p'));
        SimReport rep = judge(loops, p, res);
        EXPECT_LE(rep.worstLevelUncleared, 0.002);
        EXPECT_NEAR(0.0, rep.plungeCutArea, 1e-12);
        EXPECT_NEAR(0.0, rep.rapidCutArea, 1e-12);
        EXPECT_GE(minimumWallClearance(res.moves, loops, 0.002), p.toolRadius() + p.xyStock - 2 * p.tolerance());
    }
}


// A toothed ring round a bore, its gaps 1.07 tool diameters wide halfway
// down: the laps along the teeth open the gaps' mouths one by one. Each gap
// is slotted as a lap passes it rather than reached again after all the
// laps: 1032 of cutting the other way, 964 so.
TEST(DeadEndSlots, ToothGapsAreSlottedAsTheLapsPassThem)
{
    int const teeth = 22;
    BoundaryLoop gear;
    for (int i = 0; i < 1440; ++i) {
        double a = 2 * 3.141592653589793 * i / 1440;
        double r = 3.5 + 0.5 * (0.5 + 0.5 * std::tanh(4 * std::sin(teeth * a)));
        gear.points.push_back(P(r * std::cos(a), r * std::sin(a)));
    }
    std::vector<BoundaryLoop> loops{gear, circle(0, 0, 0.8, 90)};
    util::Parameterized params = baseParams();
    params.setParam("Smoothing Radius", 0.04);
    params.setParam("Side-mill Stepover", 0.05);
    params.setParam("Bottom Material Z", -0.25);  // one level
    PocketParams p = readPocketParams(params);
    p.strategy = ClearingStrategy::EngagementControlled;
    PocketResult res = generatePocket2d(loops, p);
    ASSERT_EQ(kOk, res.code);
    SimReport rep = judge(loops, p, res);
    EXPECT_LT(rep.cuttingLength, 1000);
    EXPECT_LE(rep.worstLevelUncleared, 0.005);
    EXPECT_NEAR(0.0, rep.plungeCutArea + rep.rapidCutArea + rep.deepCutArea, 1e-12);
    // As round the channel's mouth above, the wall pass round the teeth
    // comes a little nearer than the tolerance.
    EXPECT_GE(minimumWallClearance(res.moves, loops, 0.002), p.toolRadius() + p.xyStock - 2 * p.tolerance());
}
