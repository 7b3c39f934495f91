#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/RemovalSim.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine2d;

namespace {

typedef geom::PointNd<2> Pt;
typedef geom::PointNd<3> P3;

Move motion(Move::Kind kind, double x, double y, double z)
{
    Move m;
    m.kind = kind;
    m.end = P3(x, y, z);
    return m;
}

Move tag(std::string const& text)
{
    Move m;
    m.kind = Move::Tag;
    m.text = text;
    return m;
}

Polygons square(double x0, double y0, double x1, double y1)
{
    return Polygons{{Pt(x0, y0), Pt(x1, y0), Pt(x1, y1), Pt(x0, y1)}};
}

SimSettings settings(double r)
{
    SimSettings st;
    st.toolRadius = r;
    st.cellSize = 0.02;
    st.window = 0.25;
    st.topZ = 0;
    st.levels = {-0.1};
    return st;
}

}  // namespace

// The engagement is the angle of the rim in uncut stock: a straight cut
// taking a radial width w along a stock edge engages acos(1 - w/r), a slot
// half the circumference.
TEST(RemovalSim, StraightCutEngagesTheRimAngleOfItsWidth)
{
    double const r = 0.5;
    Polygons stock = square(0, 0, 6, 4);
    for (double w : {0.05, 0.1, 0.25, 0.5, 0.8, 1.0}) {
        SCOPED_TRACE(w);
        double y = 4 + r - w;
        MoveList moves = {motion(Move::Rapid, -1, y, 1), motion(Move::Rapid, -1, y, -0.1),
                          motion(Move::Line, 5, y, -0.1)};
        SimReport rep = simulateRemoval(moves, stock, stock, settings(r));
        double expected = stepoverEngagement(r, w);
        EXPECT_NEAR(expected, rep.maxEngagementOutsideSlots, 0.03 * expected + 0.01);
        EXPECT_NEAR(0.0, rep.rapidCutArea, 1e-12);
    }
    // Through the middle of the stock: a slot, half the rim.
    MoveList slot = {motion(Move::Rapid, -1, 2, 1), motion(Move::Rapid, -1, 2, -0.1), motion(Move::Line, 5, 2, -0.1)};
    EXPECT_NEAR(3.141592653589793, simulateRemoval(slot, stock, stock, settings(r)).maxEngagementOutsideSlots, 0.03);
    // Marked as a slot it no longer counts outside slots.
    MoveList marked = {motion(Move::Rapid, -1, 2, 1), motion(Move::Rapid, -1, 2, -0.1), tag(tags::slot),
                       motion(Move::Line, 5, 2, -0.1), tag(tags::slotEnd)};
    SimReport rep = simulateRemoval(marked, stock, stock, settings(r));
    EXPECT_NEAR(0.0, rep.maxEngagementOutsideSlots, 1e-12);
    EXPECT_NEAR(3.141592653589793, rep.maxEngagement, 0.03);
}

// Turning into an inner corner wraps more of the rim in stock than the
// stepover's straight cut does, though the width taken per unit of travel
// barely changes: the measure must see the corner.
TEST(RemovalSim, InnerCornerOfOffsetPassesExceedsTheStraightCut)
{
    double const r = 0.5, w = 0.2;
    Polygons stock = square(0, 0, 4, 4);
    // A square ring cut from outside the stock so that its inner side takes
    // w, then the next ring w further in: its corners turn into stock.
    MoveList moves = {motion(Move::Rapid, -1, -1, 1), motion(Move::Rapid, -1, -1, -0.1)};
    for (double inset : {r - w, r - 2 * w}) {
        double a = inset, b = 4 - inset;
        moves.push_back(motion(Move::Line, a, a, -0.1));
        moves.push_back(motion(Move::Line, b, a, -0.1));
        moves.push_back(motion(Move::Line, b, b, -0.1));
        moves.push_back(motion(Move::Line, a, b, -0.1));
        moves.push_back(motion(Move::Line, a, a, -0.1));
    }
    SimSettings st = settings(r);
    st.window = 0.05;
    SimReport rep = simulateRemoval(moves, stock, stock, st);
    EXPECT_GT(rep.maxEngagementOutsideSlots, 1.3 * stepoverEngagement(r, w));
}

TEST(RemovalSim, StepoverEngagementCoversTheWholeRange)
{
    EXPECT_NEAR(0.0, stepoverEngagement(0.5, 0.0), 1e-12);
    EXPECT_NEAR(3.141592653589793 / 2, stepoverEngagement(0.5, 0.5), 1e-12);
    EXPECT_NEAR(3.141592653589793, stepoverEngagement(0.5, 1.0), 1e-12);
    EXPECT_NEAR(3.141592653589793, stepoverEngagement(0.5, 2.0), 1e-12);
}

// Point by point, a short jog into the stock counts for its own length
// however long the straight cut around it; a marked slot counts not at all.
TEST(RemovalSim, PointByPointOverloadMeasuresTheLengthOverTheLimit)
{
    double const r = 0.5, w = 0.2;
    Polygons stock = square(0, 0, 6, 4);
    double y = 4 + r - w, yIn = y - w;  // the jog takes twice the width
    SimSettings st = settings(r);
    st.pointLimit = 1.1 * stepoverEngagement(r, w);
    struct Case {
        char const* what;
        MoveList moves;
        double over;    // expected length over the limit
        double length;  // and outside slots
    } cases[] = {
        {"straight", {motion(Move::Rapid, -1, y, 1), motion(Move::Rapid, -1, y, -0.1), motion(Move::Line, 6, y, -0.1)},
         0.0, 7.0},
        {"jog",
         {motion(Move::Rapid, -1, y, 1), motion(Move::Rapid, -1, y, -0.1), motion(Move::Line, 2, y, -0.1),
          motion(Move::Line, 2, yIn, -0.1), motion(Move::Line, 3, yIn, -0.1), motion(Move::Line, 3, y, -0.1),
          motion(Move::Line, 6, y, -0.1)},
         1.0, 7.0 + 2 * w},
        {"slot",
         {motion(Move::Rapid, -1, 2, 1), motion(Move::Rapid, -1, 2, -0.1), tag(tags::slot),
          motion(Move::Line, 6, 2, -0.1), tag(tags::slotEnd)},
         0.0, 0.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SimReport rep = simulateRemoval(c.moves, stock, stock, st);
        EXPECT_NEAR(c.over, rep.overLimitOutsideSlots, 0.25);
        EXPECT_NEAR(c.length, rep.lengthOutsideSlots, 0.05);
    }
}

// A pass whose rim runs exactly along the edge of the reachable area cuts
// all of it, though cell centres lie on that edge and the tool stands only
// at points half a cell apart; a pass that stops short of the edge by a
// cut tolerance leaves its row of cells.
TEST(RemovalSim, StockTheRimJustTouchesCountsAsCut)
{
    double const r = 0.5;
    SimSettings st = settings(r);
    // With the raster's origin r + 3 cells before the stock, cell centres
    // lie at 0.01 + 0.02 j: the rows at y = 0.01 and 1.01 bound the reach.
    Polygons stock = square(0, 0, 6, 4), reach = square(0, 0, 6, 1.015);
    struct Case {
        char const* what;
        double y;
        double left;  // share of the reach
    } cases[] = {{"rim on the edge", 0.51, 0.0}, {"a cut tolerance short", 0.52, 1.0 / 51}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MoveList moves = {motion(Move::Rapid, -1.005, c.y, 1), motion(Move::Rapid, -1.005, c.y, -0.1),
                          motion(Move::Line, 7, c.y, -0.1)};
        SimReport rep = simulateRemoval(moves, stock, reach, st);
        EXPECT_NEAR(c.left, rep.unclearedFraction, 0.002);
    }
}

// High-feed moves are judged by the stock they take: a pass at the high
// feed back over what the cut before it took takes none, one along the
// stock's edge takes its width; moves at the cutting feed never count.
TEST(RemovalSim, HighFeedMovesThatTakeStockAreMeasured)
{
    double const r = 0.5, w = 0.2, y = 4 + r - w;
    Polygons stock = square(0, 0, 6, 4);
    SimSettings st = settings(r);
    st.highFeed = 300;
    auto feed = [](double f) {
        Move m;
        m.kind = Move::Feed;
        m.value = f;
        return m;
    };
    // The first cut at 100 along the edge, then back along it at `back`,
    // then on a stepover in.
    auto moves = [&](double back, double in) {
        return MoveList{motion(Move::Rapid, -1, y, 1), motion(Move::Rapid, -1, y, -0.1), feed(100),
                        motion(Move::Line, 6, y, -0.1), feed(back), motion(Move::Line, -1, y, -0.1),
                        feed(in), motion(Move::Line, -1, y - w, -0.1), motion(Move::Line, 6, y - w, -0.1)};
    };
    struct Case {
        char const* what;
        MoveList moves;
        double high, cut;  // length at the high feed, and of it what took stock
    } cases[] = {
        {"back over the cut at the high feed", moves(300, 100), 7.0, 0.0},
        {"back faster than the high feed", moves(500, 100), 7.0, 0.0},
        {"the next cut at the high feed", moves(100, 300), 7.0 + w, 6.2},
        {"all at the cutting feed", moves(100, 100), 0.0, 0.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SimReport rep = simulateRemoval(c.moves, stock, stock, st);
        EXPECT_NEAR(c.high, rep.highFeedLength, 1e-6);
        EXPECT_NEAR(c.cut, rep.highFeedCutLength, 0.3);
        EXPECT_EQ(c.cut > 0, rep.highFeedCutArea > 0);
    }
}
