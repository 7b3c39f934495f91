// The record cutters: move splitting, arc geometry, record lines, and what
// each record kind does to the stock through the simulation kernel.
#include "Plugins/KRVerify/VerifyCutters.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyHost.h"

#include "GeomImpl/StockMeshes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace krverify {
namespace {

constexpr double kPi = 3.14159265358979323846;

exchange::ToolpathRecord rapid(double x, double y, double z) { return exchange::RapidMove{P3(x, y, z)}; }
exchange::ToolpathRecord linear(double x, double y, double z) { return exchange::LinearMove{P3(x, y, z)}; }
exchange::ToolpathRecord feedRate(double f)
{
    exchange::FeedRate r;
    r.feedrate = f;
    return r;
}
exchange::ToolpathRecord custom(std::string const& text) { return exchange::CustomRecord{text}; }
template <int Cw>
exchange::ToolpathRecord arc(double x, double y, double z, double r)
{
    exchange::Arc<Cw> a;
    a.endPt = P3(x, y, z);
    a.radius = r;
    return a;
}

TEST(VerifyCutterGeometry, MovesAreSplitIntoEqualPiecesNoLongerThanTheStepover)
{
    struct Case {
        double length, stepover;
        std::size_t pieces;  // 0: the move is cut whole
    };
    Case const cases[] = {{5, 2, 3}, {1.5, 2, 0}, {2, 2, 2}, {10, 0, 0}, {10, -1, 0}, {0, 2, 0}};
    for (Case const& c : cases) {
        std::vector<P3> ends = splitLinearMove(P3(1, 1, 1), P3(1 + c.length, 1, 1), c.stepover);
        ASSERT_EQ(c.pieces, ends.size()) << c.length << " / " << c.stepover;
        for (std::size_t k = 0; k < ends.size(); ++k)
            EXPECT_NEAR(1 + c.length * double(k + 1) / ends.size(), ends[k][0], 1e-12);
    }

    // A quarter arc of radius 10 is 15.7 long: 2.5 stepovers of 6.28 give 3
    // pieces, ending on the circle at 30 and 60 degrees, z rising evenly.
    double const quarter = 10 * kPi / 2;
    std::vector<P3> ends = splitArcMove(P3(10, 0, 0), P3(0, 10, -3), 10, false, quarter / 2.5);
    ASSERT_EQ(3u, ends.size());
    for (int k = 0; k < 3; ++k) {
        double a = (k + 1) * kPi / 6;
        EXPECT_NEAR(10 * std::cos(a), ends[k][0], 1e-9);
        EXPECT_NEAR(10 * std::sin(a), ends[k][1], 1e-9);
        EXPECT_NEAR(-(k + 1.0), ends[k][2], 1e-9);
    }
    EXPECT_TRUE(splitArcMove(P3(10, 0, 0), P3(0, 10, 0), 10, false, 20).empty());
}

TEST(VerifyCutterGeometry, ArcsTakeTheShorterWayInTheirSense)
{
    struct Case {
        P3 s, e;
        double r;
        bool cw;
        double cx, cy, sweep;
        bool valid;
    };
    Case const cases[] = {
        {P3(10, 0, 0), P3(0, 10, 0), 10, false, 0, 0, 90, true},
        {P3(10, 0, 0), P3(0, 10, 0), 10, true, 10, 10, -90, true},
        {P3(0, 10, 0), P3(10, 0, 0), 10, true, 0, 0, -90, true},
        {P3(10, 0, 0), P3(-10, 0, 0), 10, false, 0, 0, 180, true},
        // Too short a radius: the centre is the chord's middle.
        {P3(10, 0, 0), P3(-10, 0, 0), 3, true, 0, 0, -180, true},
        // Start and end at one angle: no arc.
        {P3(10, 0, 0), P3(10, 0, 5), 10, false, 10, 0, 0, false},
    };
    for (Case const& c : cases) {
        ArcGeometry g = arcGeometry(c.s, c.e, c.r, c.cw);
        EXPECT_EQ(c.valid, g.valid);
        EXPECT_NEAR(c.cx, g.centre[0], 1e-9);
        EXPECT_NEAR(c.cy, g.centre[1], 1e-9);
        EXPECT_NEAR(c.sweep, g.sweepDegrees, 1e-9);
        EXPECT_NEAR(std::fabs(c.sweep) * kPi / 180 * g.radius, g.length, 1e-9);
    }
    EXPECT_NEAR(90, signedAngleDegrees(simkit::V3(1, 0, 0), simkit::V3(0, 2, 0), simkit::V3(0, 0, 1)), 1e-12);
    EXPECT_NEAR(-90, signedAngleDegrees(simkit::V3(1, 0, 0), simkit::V3(0, 2, 0), simkit::V3(0, 0, -1)), 1e-12);
    EXPECT_NEAR(180, signedAngleDegrees(simkit::V3(1, 0, 0), simkit::V3(-1, 0, 0), simkit::V3(0, 0, 1)), 1e-12);
    EXPECT_EQ(0, signedAngleDegrees(simkit::V3(0, 0, 0), simkit::V3(0, 1, 0), simkit::V3(0, 0, 1)));
}

// A 40 x 40 x 10 box (top at z 0) cut by a flat end mill of diameter 6.
class VerifyCutterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetVerifyHostHooks();
        VerifyHostHooks& hooks = verifyHostHooks();
        hooks.statusText = [this](std::string const& text, int pane, unsigned colour) {
            texts.push_back({pane, text});
            colours.push_back(colour);
        };
        hooks.message = [](std::string const&, std::string const&) {};
        hooks.playStopImage = [](bool, bool) {};
        hooks.clearStatus = [] {};
        clearVerifyCommands();
        state = getMWVerifyState();
        topo::mesh::TriMesh3 box;
        topo::mesh::makeBoxMesh(P3(0, 0, -10), P3(40, 40, 0), box);
        auto sim = std::make_unique<simkit::Simulation>(0.25, box);
        simkit::ToolSpec tool;
        tool.diameter = 6;
        tool.lengthOfCut = 20;
        tool.overallLength = 40;
        sim->addTool(tool);
        state->installSimulation(std::move(sim));
        state->currentOperation = 0;
        state->stepovers = {2};
        state->depthsOfCut = {1};
        state->feedRate = 100;
        volume0 = state->simulation->volume();
    }
    void TearDown() override
    {
        clearVerifyCommands();
        dropMWVerifyState();
        resetVerifyHostHooks();
    }

    // The operation's frame is shifted by x.
    void shift(KernelCutter& c, double x)
    {
        geom::Transform t;
        t.setTranslation(geom::VecNd<3>(x, 0, 0));
        c.transform = t;
        c.setToolAxis(geom::VecNd<3>(0, 0, 1));
    }
    // The tool stands at p without cutting.
    void place(KernelCutter& c, P3 const& p)
    {
        c.position = p;
        state->simulation->setPose(c.worldTarget(p), simkit::V3(0, 0, 1));
    }
    double removed() const { return volume0 - state->simulation->volume(); }
    // The latest record line.
    std::string line() const
    {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            if (it->first == 1)
                return it->second;
        return std::string();
    }
    std::vector<simkit::Collision> collisions() { return state->simulation->takeCollisions(); }

    boost::shared_ptr<MWVerifyState> state;
    std::vector<std::pair<int, std::string>> texts;
    std::vector<unsigned> colours;
    double volume0 = 0;
};

TEST_F(VerifyCutterTest, RapidsOnlyCollideAndFeedsAboveTheOperationsOnlyCollideWhenChecked)
{
    VisicutCutter c(state);
    place(c, P3(-10, 20, -2));
    c.apply(rapid(50, 20, -2));
    EXPECT_EQ(simkit::Interaction::CollideOnly, c.lastInteraction());
    EXPECT_EQ(0, removed());
    EXPECT_FALSE(collisions().empty());
    EXPECT_EQ("Record #0 RAPID to 50.0000 20.0000 -2.0000", line());
    state->recordNumber = 12;

    // A feed equal to the operation's cuts, also with the check on.
    state->checkCollisionsAtHighSpeed = 1;
    c.apply(feedRate(100));
    EXPECT_EQ(100, state->currentFeedRate);
    place(c, P3(-10, 10, -1));
    c.apply(linear(50, 10, -1));
    EXPECT_EQ(simkit::Interaction::Cut, c.lastInteraction());
    EXPECT_NEAR(40 * 6 * 1, removed(), 40 * 6 * 0.03);
    collisions();

    // Faster than the operation's feed: the move only checks.
    double before = removed();
    c.apply(feedRate(500));
    place(c, P3(-10, 30, -1));
    c.apply(linear(50, 30, -1));
    EXPECT_EQ(simkit::Interaction::CollideOnly, c.lastInteraction());
    EXPECT_EQ(before, removed());
    EXPECT_FALSE(collisions().empty());

    // Without the check every feed cuts.
    state->checkCollisionsAtHighSpeed = 0;
    place(c, P3(-10, 30, -1));
    c.apply(linear(50, 30, -1));
    EXPECT_EQ(simkit::Interaction::Cut, c.lastInteraction());
    EXPECT_GT(removed(), before + 200);
    EXPECT_EQ(1, texts.back().first);
    EXPECT_EQ(kStatusRecordColour, colours.back());
    EXPECT_EQ("Record #12 LINEAR from -10.0000 30.0000 -1.0000 to 50.0000 30.0000 -1.0000  FEED 500.00",
              texts.back().second);
}

TEST_F(VerifyCutterTest, ToolResetPlacesTheToolAtTheNextMoveWithoutCuttingOnTheWay)
{
    for (bool reset : {false, true}) {
        SetUp();
        VisicutCutter c(state);
        place(c, P3(5, 5, 5));
        c.apply(feedRate(100));
        if (reset)
            c.apply(custom("<tool_reset></tool_reset>"));
        c.apply(linear(30, 30, -2));
        double plunge = kPi * 9 * 2;
        if (reset)
            EXPECT_NEAR(plunge, removed(), plunge * 0.05);
        else
            EXPECT_GT(removed(), 1.8 * plunge);
        if (reset) {
            // Only the next move is placed: the one after cuts its way.
            double before = removed();
            c.apply(linear(30, 10, -2));
            EXPECT_NEAR(before + 20 * 6 * 2, removed(), 20 * 6 * 2 * 0.05);
        }
        TearDown();
    }
    // The fast forward knows no resets.
    SetUp();
    SamplecutCutter s(state);
    place(s, P3(5, 5, 5));
    s.apply(custom("<tool_reset></tool_reset>"));
    s.apply(linear(30, 30, -2));
    EXPECT_GT(removed(), 1.8 * kPi * 9 * 2);
}

TEST_F(VerifyCutterTest, ArcsEndWhereTheRecordSaysAndClimbOnlyAsHelices)
{
    VisicutCutter c(state);
    shift(c, 5);
    struct Case {
        exchange::ToolpathRecord record;
        P3 end;
        double tipZ;  // where the kernel's tool ends up
    };
    Case const cases[] = {
        {arc<0>(15, 30, -1, 10), P3(15, 30, -1), -1},
        {arc<1>(25, 20, -1, 10), P3(25, 20, -1), -1},
        {arc<1>(15, 10, -3, 10), P3(15, 10, -3), -3},        // a helix
        {arc<0>(25, 20, -3.00008, 10), P3(25, 20, -3), -3},  // flat: 8e-5 is no climb
    };
    place(c, P3(25, 20, -1));
    for (Case const& k : cases) {
        c.apply(k.record);
        simkit::V3 tip = state->simulation->pose().tip;
        EXPECT_NEAR(k.end[0] + 5, tip.x, 1e-6);
        EXPECT_NEAR(k.end[1], tip.y, 1e-6);
        EXPECT_NEAR(k.tipZ, tip.z, 1e-6);
    }
    EXPECT_EQ("Record #0 CCW ARC from 15.0000 10.0000 -3.0000 to 25.0000 20.0000 -3.0001 RADIUS 10.0000  FEED 0.00",
              line());
    c.apply(arc<1>(15, 10, -3, 10));
    EXPECT_EQ("Record #0 CW ARC from 25.0000 20.0000 -3.0001 to 15.0000 10.0000 -3.0000 RADIUS 10.0000  FEED 0.00",
              line());
}

TEST_F(VerifyCutterTest, Arc3dInfoGivesTheNextCounterClockwiseArcItsCentreAndTurns)
{
    // A whole turn back to the start cuts a ring; without the turn the arc
    // sweeps nothing.
    double ring = kPi * (13 * 13 - 7 * 7) * 1;
    for (int turns : {0, 1}) {
        SetUp();
        VisicutCutter c(state);
        shift(c, 2);
        c.apply(feedRate(100));
        place(c, P3(28, 20, -1));
        c.apply(custom("<arc3d_info>0 0 1 18 20 -1 " + std::to_string(turns) + "</arc3d_info>"));
        c.apply(arc<0>(28, 20, -1, 10));
        if (turns == 1)
            EXPECT_NEAR(ring, removed(), ring * 0.03);
        else
            EXPECT_LT(removed(), kPi * 9 * 1.1);
        TearDown();
    }

    // The centre is the record's (in the operation's frame), and only the
    // next counter-clockwise arc uses it.
    SetUp();
    VisicutCutter c(state);
    shift(c, 2);
    place(c, P3(28, 20, -1));
    c.apply(custom("<arc3d_info>0 0 1 18 20 -1 0</arc3d_info>"));
    c.apply(arc<0>(18, 30, -1, 10));
    simkit::V3 tip = state->simulation->pose().tip;
    EXPECT_NEAR(20, tip.x, 1e-6);
    EXPECT_NEAR(30, tip.y, 1e-6);
    // Cleared by that arc: the next one is plain again (radius 5 about its
    // own centre, (18, 25)).
    c.apply(arc<0>(18, 20, -1, 5));
    tip = state->simulation->pose().tip;
    EXPECT_NEAR(20, tip.x, 1e-6);
    EXPECT_NEAR(20, tip.y, 1e-6);

    // The fast forward ignores it: a plain arc, never a whole turn.
    SetUp();
    SamplecutCutter s(state);
    place(s, P3(28, 20, -1));
    s.apply(custom("<arc3d_info>0 0 1 18 20 -1 1</arc3d_info>"));
    s.apply(arc<0>(28, 20, -1, 10));
    EXPECT_LT(removed(), kPi * 9 * 1.1);
}

TEST_F(VerifyCutterTest, RemovalRateAboveTheOperationsPausesTheRun)
{
    state->stopOnExceededMrr = 1;
    VisicutCutter c(state);
    c.apply(feedRate(100));
    // Nominal 6 x 3 x 100 = 1800 per minute; a full slot 6 wide and 2 deep
    // at 100 takes 1200.
    state->stepovers = {6};
    state->depthsOfCut = {3};
    place(c, P3(-10, 10, -2));
    c.apply(linear(30, 10, -2));
    EXPECT_FALSE(state->stopRequested);
    EXPECT_FALSE(isVerifyCommandPending(Pause));
    EXPECT_NEAR(1200, state->moveMrr, 1200 * 0.05);
    // The line carries the rate.
    EXPECT_EQ(0u, line().rfind("Record #0 LINEAR from -10.0000 10.0000 -2.0000 to 30.0000 10.0000 -2.0000  FEED "
                               "100.00  MRR 1",
                               0));

    // Nominal 2 x 1 x 100 = 200: exceeded.
    state->stepovers = {2};
    state->depthsOfCut = {1};
    place(c, P3(-10, 30, -2));
    c.apply(linear(30, 30, -2));
    EXPECT_TRUE(state->stopRequested);
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    bool shown = false;
    for (auto const& t : texts)
        shown = shown || (t.first == 0 && t.second == "MRR Exceeded!");
    EXPECT_TRUE(shown);
    // The stock's volume is followed from what each piece removed.
    EXPECT_NEAR(state->simulation->volume(), state->volumeBefore, 1e-6 * volume0);

    // With the check off no line carries a rate.
    state->stopOnExceededMrr = 0;
    place(c, P3(-10, 20, -2));
    c.apply(linear(30, 20, -2));
    EXPECT_EQ(std::string::npos, line().find("MRR"));
}

TEST_F(VerifyCutterTest, PlayCutsCarryTheCursorAndKeepHistoryFastForwardNeither)
{
    VisicutCutter c(state);
    c.apply(feedRate(100));
    place(c, P3(-10, 10, -1));
    // Faces carry the run's number of the record, as its line shows it.
    state->recordNumber = 5;
    c.apply(linear(50, 10, -1));
    EXPECT_GT(state->simulation->removedBy(5), 200);
    EXPECT_EQ(0, line().rfind("Record #5 ", 0));
    EXPECT_EQ(1u, state->simulation->historySize());
    // Each piece of a split move is one step back.
    state->stopOnExceededMrr = 1;
    place(c, P3(-10, 20, -1));
    c.apply(linear(-5, 20, -1));
    EXPECT_EQ(4u, state->simulation->historySize());

    SamplecutCutter s(state);
    s.apply(feedRate(100));
    place(s, P3(-10, 30, -1));
    s.apply(linear(50, 30, -1));
    EXPECT_GT(state->simulation->removedBy(kFastForwardCut), 200);
}

}  // namespace
}  // namespace krverify
