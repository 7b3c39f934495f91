// What the worker prepares for the view to draw, without a display: the
// stock in bricks remeshed only where cuts reached, faces in the colour of
// the operation that cut them, the comparison bands, the tool where the
// simulation holds it, frames that coalesce when nothing changed; and the
// toolpath overlay's records, colours and matrix inverse.
#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/VerifyFrame.h"
#include "Plugins/KRVerify/VerifyOverlay.h"
#include "Plugins/KRVerify/VerifyRender.h"
#include "Plugins/KRVerify/VerifyToolbars.h"

#include "Common/Util/OptionKeys.h"
#include "Common/Util/Params.h"
#include "GeomImpl/StockMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace krverify;

namespace {

topo::mesh::TriMesh3 boxMesh(double x0, double y0, double z0, double x1, double y1, double z1)
{
    topo::mesh::TriMesh3 mesh;
    topo::mesh::makeBoxMesh(geom::PointNd<3>(x0, y0, z0), geom::PointNd<3>(x1, y1, z1), mesh);
    return mesh;
}

simkit::ToolSpec endMill(double d, double r = 0)
{
    simkit::ToolSpec t;
    t.diameter = d;
    t.cornerRadius = r;
    t.lengthOfCut = 25;
    t.overallLength = 50;
    return t;
}

const unsigned kStock = 0xFF0000, kFirstCut = 0x7F7F7F, kSecondCut = 0x00FF00;

// A state with a 100 x 100 x 20 stock on a 0.5 mm lattice (200 x 200
// columns: 7 x 7 bricks) and two operations' tools.
class VerifyFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearVerifyFrames();
        dropMWVerifyState();
        state = getMWVerifyState();
        state->stockMaterial = kStock;
        state->toolMaterial = 0x3FFFFF;
        state->holderMaterial = 0xFF;
        state->toolMaterials = {kFirstCut, kSecondCut};
        state->tools = {endMill(10), endMill(6, 3)};
        state->installSimulation(std::make_unique<simkit::Simulation>(0.5, boxMesh(0, 0, 0, 100, 100, 20)));
        for (simkit::ToolSpec const& t : state->tools)
            state->toolPrims.push_back(state->simulation->addTool(t));
        startOperation(0, 0);
    }
    void TearDown() override
    {
        clearVerifyFrames();
        dropMWVerifyState();
    }
    void startOperation(int index, int record)
    {
        state->operationStarts.emplace_back(record, index);
        state->currentOperation = index;
        state->simulation->selectTool(state->toolPrims[std::size_t(index)]);
    }
    // A plunge at (x, y) down to z.
    void plunge(double x, double y, double z, int cut)
    {
        state->simulation->setPose(simkit::V3(x, y, 30), simkit::V3(0, 0, 1));
        state->simulation->moveLinear(simkit::V3(x, y, z), simkit::V3(0, 0, 1), simkit::Interaction::Cut, cut);
    }
    // The colours of the stock's triangles whose middle lies in the box.
    std::set<unsigned> coloursIn(VerifyFrame const& f, simkit::Box3 const& box)
    {
        std::set<unsigned> out;
        for (auto const& brick : f.bricks) {
            FrameMesh const& m = brick->mesh;
            for (std::size_t t = 0; t < m.triangleCount(); ++t) {
                simkit::V3 c;
                for (int k = 0; k < 3; ++k)
                    c = c + simkit::V3(m.positions[9 * t + 3 * k], m.positions[9 * t + 3 * k + 1],
                                       m.positions[9 * t + 3 * k + 2]);
                c = (1.0 / 3) * c;
                if (c.x < box.lo.x || c.y < box.lo.y || c.z < box.lo.z || c.x > box.hi.x || c.y > box.hi.y ||
                    c.z > box.hi.z)
                    continue;
                unsigned char const* rgb = &m.colours[9 * t];
                out.insert(unsigned(rgb[0]) | unsigned(rgb[1]) << 8 | unsigned(rgb[2]) << 16);
            }
        }
        return out;
    }
    static simkit::Box3 box(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        simkit::Box3 b;
        b.add(simkit::V3(x0, y0, z0));
        b.add(simkit::V3(x1, y1, z1));
        return b;
    }

    boost::shared_ptr<MWVerifyState> state;
};

TEST(VerifyFrame, NothingIsDrawnBeforeTheScene)
{
    clearVerifyFrames();
    dropMWVerifyState();
    EXPECT_FALSE(prepareVerifyFrame(*getMWVerifyState(), false, 4));
    EXPECT_FALSE(latestVerifyFrame());
    dropMWVerifyState();
}

// The first frame meshes every brick; a plunge in a corner remeshes the
// bricks round it only, the others are the same objects as before; a frame
// asked for again with nothing changed is no new frame.
TEST_F(VerifyFrameTest, OnlyTheBricksACutReachedAreRemeshed)
{
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 4));
    boost::shared_ptr<VerifyFrame const> first = latestVerifyFrame();
    ASSERT_TRUE(first);
    ASSERT_EQ(49u, first->bricks.size());
    EXPECT_EQ(49, first->remeshed);
    std::size_t triangles = 0;
    for (auto const& b : first->bricks)
        triangles += b->mesh.triangleCount();
    EXPECT_GT(triangles, 0u);

    EXPECT_FALSE(prepareVerifyFrame(*state, false, 4));
    EXPECT_EQ(first, latestVerifyFrame());

    plunge(5, 5, 10, 1);
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 4));
    boost::shared_ptr<VerifyFrame const> second = latestVerifyFrame();
    EXPECT_GE(second->remeshed, 1);
    EXPECT_LE(second->remeshed, 4);
    int same = 0;
    for (std::size_t b = 0; b < second->bricks.size(); ++b)
        same += second->bricks[b] == first->bricks[b];
    EXPECT_EQ(49 - second->remeshed, same);
    // The corner brick holds the hole's floor at z 10, in the cut colour.
    EXPECT_EQ(std::set<unsigned>{kFirstCut}, coloursIn(*second, box(2, 2, 9.9, 8, 8, 10.1)));

    // The tool moved: a new frame, the same bricks.
    state->simulation->setPose(simkit::V3(50, 50, 40), simkit::V3(0, 0, 1));
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 4));
    EXPECT_EQ(0, latestVerifyFrame()->remeshed);
    EXPECT_EQ(50, latestVerifyFrame()->toolPose.tip.x);

    // A hidden stock (its last fragment deleted) is a new frame.
    state->simulation->setStockHidden(true);
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 4));
    EXPECT_TRUE(latestVerifyFrame()->stockHidden);
    state->simulation->setStockHidden(false);

    // Another display style is a new frame.
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 3));
    EXPECT_EQ(3, latestVerifyFrame()->style);

    // A new simulation (rewind) is meshed whole again, with the fixture of
    // the run in its colour.
    EXPECT_FALSE(latestVerifyFrame()->fixture);
    state->fixtureSolid = boxMesh(-20, 0, 0, -5, 100, 20);
    state->fixtureMaterial = 0x7F;
    state->installSimulation(std::make_unique<simkit::Simulation>(0.5, boxMesh(0, 0, 0, 100, 100, 20)));
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 3));
    EXPECT_EQ(49, latestVerifyFrame()->remeshed);
    boost::shared_ptr<FrameMesh const> fixture = latestVerifyFrame()->fixture;
    ASSERT_TRUE(fixture);
    EXPECT_EQ(12u, fixture->triangleCount());
    EXPECT_EQ(0x7F, fixture->colours[0]);
    EXPECT_EQ(0, fixture->colours[1]);
    EXPECT_EQ(24u, fixture->edges.size() / 3);  // the box's 12 edges, two ends each
}

// The stock's own faces keep the stock colour; a face takes the cut colour
// of the operation whose records made it, also for the numbers of the fast
// forward (one per operation: the record it started at).
TEST_F(VerifyFrameTest, FacesTakeTheColourOfTheOperationThatCutThem)
{
    plunge(20, 20, 12, 3);
    startOperation(1, 40);
    plunge(70, 70, 8, 40);
    plunge(70, 30, 15, 57);
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 4));
    boost::shared_ptr<VerifyFrame const> f = latestVerifyFrame();
    EXPECT_EQ(std::set<unsigned>{kStock}, coloursIn(*f, box(40, 40, 19.9, 60, 60, 20.1)));
    EXPECT_EQ(std::set<unsigned>{kFirstCut}, coloursIn(*f, box(17, 17, 11.9, 23, 23, 12.1)));
    EXPECT_EQ(std::set<unsigned>{kSecondCut}, coloursIn(*f, box(68, 68, 7.9, 72, 72, 8.1)));
    EXPECT_EQ(std::set<unsigned>{kSecondCut}, coloursIn(*f, box(68, 28, 14.9, 72, 32, 15.1)));
    // Stepping back the last plunge puts the stock's top back over it.
    state->simulation->stepBack();
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 4));
    EXPECT_EQ(std::set<unsigned>{kStock}, coloursIn(*latestVerifyFrame(), box(68, 28, 19.9, 72, 32, 20.1)));
}

// With a target, the comparison picture colours the stock by band; without
// compare (or without a target) the plain picture stays.
TEST_F(VerifyFrameTest, TheComparisonColoursTheStockByBand)
{
    state->comparisonTolerances = {-0.7, -0.5, -0.2, 0.2, 0.5, 0.7};
    state->comparisonMaterials = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(prepareVerifyFrame(*state, true, 4));
    EXPECT_EQ(4, latestVerifyFrame()->style);
    EXPECT_FALSE(latestVerifyFrame()->comparison);

    state->simulation->setTarget(boxMesh(10, 10, 0, 90, 90, 15));
    plunge(50, 50, 15, 1);
    ASSERT_TRUE(prepareVerifyFrame(*state, true, 4));
    boost::shared_ptr<VerifyFrame const> f = latestVerifyFrame();
    EXPECT_EQ(6, f->style);
    ASSERT_TRUE(f->comparison);
    std::set<unsigned> bands;
    for (std::size_t k = 0; k < f->comparison->colours.size(); k += 3)
        bands.insert(f->comparison->colours[k]);
    // The plunge's floor lies on the target (band 3: within 0.2); the top
    // is 5 above it (band 6: beyond 0.7); no cut went into the target.
    EXPECT_TRUE(bands.count(4));
    EXPECT_TRUE(bands.count(7));
    EXPECT_FALSE(bands.count(1));
    ASSERT_TRUE(prepareVerifyFrame(*state, false, 4));
    EXPECT_EQ(4, latestVerifyFrame()->style);
}

// Flat, bull-nose and ball ends: the flutes' outline from the tip up, the
// shank to the overall length, the holder above it.
TEST(VerifyFrame, ToolOutlinesFollowTheToolsShape)
{
    simkit::ToolSpec tool = endMill(10);
    tool.holderOutline = {{0, 0}, {5, 0}, {5, 50}, {20, 50}, {20, 80}, {0, 80}};
    std::vector<FrameRevolved> flat = toolOutlines(tool, 1, 2, 3, 0.05);
    ASSERT_EQ(3u, flat.size());
    EXPECT_EQ((std::vector<std::pair<double, double>>{{0, 0}, {5, 0}, {5, 25}, {0, 25}}), flat[0].outline);
    EXPECT_EQ((std::vector<std::pair<double, double>>{{0, 25}, {5, 25}, {5, 50}, {0, 50}}), flat[1].outline);
    EXPECT_EQ(2u, flat[1].colour);
    EXPECT_EQ((std::vector<std::pair<double, double>>{{0, 50}, {5, 50}, {20, 50}, {20, 80}, {0, 80}}),
              flat[2].outline);
    EXPECT_EQ(3u, flat[2].colour);

    for (double corner : {2.0, 5.0, 9.0}) {
        std::vector<FrameRevolved> t = toolOutlines(endMill(10, corner), 1, 2, 3, 0.05);
        ASSERT_EQ(2u, t.size());
        double const r = std::min(corner, 5.0);
        auto const& o = t[0].outline;
        // Round the corner: every point between tip and side on its circle.
        for (std::size_t k = 1; k + 2 < o.size(); ++k)
            EXPECT_NEAR(r, std::hypot(o[k].first - (5 - r), o[k].second - r), 1e-9) << corner;
        EXPECT_EQ(std::make_pair(r < 5 ? 5 - r : 0.0, 0.0), o[r < 5 ? 1 : 0]);
        EXPECT_NEAR(5.0, o[o.size() - 3].first, 1e-9);
        EXPECT_NEAR(r, o[o.size() - 3].second, 1e-9);
    }
}

TEST(VerifyOverlay, TheLast200RecordsBeforeTheCursorFromTheMoveBefore)
{
    exchange::ToolpathRecords records;
    for (int i = 0; i < 300; ++i) {
        if (i % 10 == 5)
            records.Records.push_back(exchange::FeedRate{});
        else
            records.Records.push_back(exchange::LinearMove{geom::PointNd<3>(i, 0, 0)});
    }
    OverlayRange r = overlayRange(&records, 0);
    EXPECT_EQ(r.first, r.end);

    r = overlayRange(&records, 250);
    EXPECT_EQ(50, r.first);
    EXPECT_EQ(250, r.end);
    // Record 50 is a move: the walk starts at it.
    EXPECT_EQ(50, r.start[0]);
    r = overlayRange(&records, 255);
    EXPECT_EQ(55, r.first);
    EXPECT_EQ(54, r.start[0]);  // 55 is a feed rate: the move before it
    // A cursor past the records draws none of them.
    r = overlayRange(&records, 1000);
    EXPECT_EQ(r.first, r.end);
    // No records: no move to start from either.
    r = overlayRange(nullptr, 50);
    EXPECT_EQ(r.first, r.end);
    EXPECT_LT(r.start[0], -1e29);
    exchange::ToolpathRecords feedsOnly;
    feedsOnly.Records.assign(10, exchange::FeedRate{});
    EXPECT_LT(overlayRange(&feedsOnly, 5).start[0], -1e29);
}

TEST(VerifyOverlay, ColoursFromTheOptionsAndHiddenKinds)
{
    util::Parameterized options;
    OverlayColours c = overlayColours(options);
    EXPECT_NEAR(0xF9 / 255.0, c.rapid[0], 1e-12);  // 0x32F9: red F9, green 32
    EXPECT_NEAR(0x32 / 255.0, c.rapid[1], 1e-12);
    EXPECT_NEAR(0xBF / 255.0, c.feed[1], 1e-12);  // 0xBF00: green BF
    options.setParam(util::optionKeys::ShowRapidMoves, 0);
    c = overlayColours(options);
    EXPECT_EQ(-1, c.rapid[0]);
    EXPECT_NEAR(0xBF / 255.0, c.feed[1], 1e-12);
    options.setParam(util::optionKeys::ShowFeedMoves, 0);
    options.setParam(util::optionKeys::ToolpathRapidColor, 0x0000FF);
    c = overlayColours(options);
    EXPECT_EQ(-1, c.feed[0]);
    EXPECT_EQ(-1, c.rapid[0]);
}

TEST(VerifyOverlay, InvertMatrix4)
{
    double const identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double b[16];
    ASSERT_TRUE(invertMatrix4(identity, b));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identity[i], b[i]);

    // A view matrix: scaled, turned and moved; A x B is the identity.
    double const a[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, -3, 7, 1};
    ASSERT_TRUE(invertMatrix4(a, b));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + r] * b[c * 4 + k];
            EXPECT_NEAR(r == c ? 1 : 0, s, 1e-12);
        }

    // Determinant 1e-13: no inverse, b left as it was.
    double const tiny[16] = {1e-13, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double kept[16];
    std::copy(b, b + 16, kept);
    EXPECT_FALSE(invertMatrix4(tiny, b));
    EXPECT_TRUE(std::equal(b, b + 16, kept));
}

}  // namespace

namespace {

// The worker's frame request: the display style of the toolbar's button
// while playing, shaded while fast-forwarding.
TEST_F(VerifyFrameTest, PlayShowsTheChosenStyleFastForwardStaysShaded)
{
    setVerifyDisplayModeCommand("verifyDisplayModeWireframe");
    state->mode = kModePlay;
    renderMwViewport();
    ASSERT_TRUE(latestVerifyFrame());
    EXPECT_EQ(3, latestVerifyFrame()->style);
    state->mode = kModeFastForward;
    renderMwViewport();
    EXPECT_EQ(4, latestVerifyFrame()->style);
    state->mode = kModePlay;
    setVerifyDisplayModeCommand("verifyDisplayModeShadedWithEdges");
    renderMwViewport();
    EXPECT_EQ(5, latestVerifyFrame()->style);
}

}  // namespace
