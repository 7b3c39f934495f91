/*
 * Builds graphics nodes by hand, wraps them in a component that shows them as they are, and checks
 * what the drawer makes of their transforms, flags and parameters. Lines are drawn unlit in
 * magenta and counted inside small window rectangles; meshes are lit, so their pixels are held
 * against loose thresholds. Unless a test changes the model matrix, a unit is 80 pixels and the
 * origin is at (120, 80).
 */
#include "GL/tests/GLTestSupport.h"

#include "Common/Util/ParamNames.h"
#include "GL/DisplayToolpathSetter.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriGridMesh.h"
#include "GeomImpl/TriMesh.h"
#include "Exchange/ToolpathRecords.h"

#include <cmath>

using component::ComponentId;
using geom::PointNd;
using gltest::OffscreenGL;
using gltest::RGB;

namespace {

// The flags go on the node itself, so a hidden or on-top curve is told apart from a curve inside a
// group that carries the flag.
boost::shared_ptr<graphics::GPolyline> polyline(std::vector<PointNd<3>> points, int color, int flags = 0)
{
    auto node = boost::make_shared<graphics::GPolyline>();
    node->m_points = std::move(points);
    node->m_params.setParam(util::paramNames::Color, color);
    node->m_flags = flags;
    return node;
}

boost::shared_ptr<graphics::GMesh> squareMesh(double cx, double cy, double half, double z, int color)
{
    auto node = boost::make_shared<graphics::GMesh>();
    node->m_mesh = gltest::square(cx, cy, half, z);
    node->m_params.setParam(util::paramNames::Color, color);
    return node;
}

class NodeDrawingTest : public ::testing::Test, protected gltest::Scene {
protected:
    NodeDrawingTest() : Scene(240, 160) {}
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    void frame()
    {
        gl.frame(*drawer, project);
    }
};

const RGB magenta{255, 0, 255};

}  // namespace

TEST_F(NodeDrawingTest, NestedTransformsComposeInDrawingAndInTheBoundingBox)
{
    auto inner = boost::make_shared<graphics::GNodeVec>();
    inner->m_transform = boost::make_shared<geom::Transform>();
    // A quarter turn takes (1, 0) to (0, 1) and (1, -1) to (1, 1); the outer shift then gives (10,
    // 1) and (11, 1). Applied the other way round, the shift would be rotated too and the line
    // would end up elsewhere.
    inner->m_transform->setRotation(geom::VecNd<3>(0, 0, 1), M_PI / 2);
    inner->m_children.push_back(polyline({PointNd<3>(1, 0, 0), PointNd<3>(1, -1, 0)}, 0xFF00FF));
    auto outer = boost::make_shared<graphics::GNodeVec>();
    outer->m_transform = boost::make_shared<geom::Transform>();
    outer->m_transform->setTranslation(geom::VecNd<3>(10, 0, 0));
    outer->m_children.push_back(inner);
    addNode(outer);
    double* m = drawer->getModelMatrix();
    // At unit scale x = 10 would lie far outside the window, which ends at 1.5.
    m[0] = m[5] = m[10] = 0.1;
    frame();
    // (10, 1) to (11, 1) at a tenth: window (200, 88) to (208, 88).
    EXPECT_GT(countIn(201, 87, 207, 89, magenta, 2), 3);
    // Equal counts mean that no magenta lies anywhere outside the expected place.
    EXPECT_EQ(countIn(0, 0, 239, 159, magenta, 2), countIn(199, 86, 209, 90, magenta, 2));
    // The box is in model units and leaves out the view's scale: 10, not 1.
    EXPECT_NEAR(drawer->getBoundingBox().min[0], 10, 1e-9);
    EXPECT_NEAR(drawer->getBoundingBox().min[1], 1, 1e-9);
    EXPECT_NEAR(drawer->getBoundingBox().max[0], 11, 1e-9);
    EXPECT_NEAR(drawer->getBoundingBox().max[1], 1, 1e-9);
}

TEST_F(NodeDrawingTest, VisibleIdSetShowsHiddenGroupsButNotHiddenCurves)
{
    auto group = boost::make_shared<graphics::GNodeVec>();
    group->m_flags = graphics::Hidden;
    group->m_children.push_back(polyline({PointNd<3>(-1, 0.5, 0), PointNd<3>(1, 0.5, 0)}, 0xFF00FF));
    ComponentId groupId = addNode(group);
    ComponentId curveId =
        addNode(polyline({PointNd<3>(-1, -0.5, 0), PointNd<3>(1, -0.5, 0)}, 0xFF00FF, graphics::Hidden));
    frame();
    EXPECT_EQ(gl.countPixels(magenta, 2), 0);
    // The set is reset by a frame that rebuilds; after it, it holds.
    drawer->addVisibleIdSet(groupId);
    drawer->addVisibleIdSet(curveId);
    frame();
    // The two lines lie at y = 0.5 and y = -0.5, window rows 120 and 40, so each rectangle sees
    // one of them.
    EXPECT_GT(countIn(40, 118, 200, 122, magenta, 2), 100);
    // The curve's id is in the set as well, yet its own Hidden flag still holds.
    EXPECT_EQ(countIn(40, 38, 200, 42, magenta, 2), 0);
}

TEST_F(NodeDrawingTest, OnTopPolylineStaysVisibleBehindAMesh)
{
    // At z = 1 the square is nearer than the lines at z = 0. It covers window x from 72 to 168, so
    // the last check, up to x = 70, looks at the uncovered part of the line.
    addNode(squareMesh(0, 0, 0.6, 1, 0x404040));
    addNode(polyline({PointNd<3>(-1, 0.2, 0), PointNd<3>(1, 0.2, 0)}, 0xFF00FF, graphics::OnTop));
    addNode(polyline({PointNd<3>(-1, -0.2, 0), PointNd<3>(1, -0.2, 0)}, 0xFF00FF));
    frame();
    EXPECT_GT(countIn(100, 95, 140, 97, magenta, 2), 30);  // y = 0.2 through the mesh
    EXPECT_EQ(countIn(100, 63, 140, 65, magenta, 2), 0);   // y = -0.2 hidden by it
    EXPECT_GT(countIn(41, 63, 70, 65, magenta, 2), 25);    // ... but not beside it
}

TEST_F(NodeDrawingTest, PreHighlightedMeshIsShadedAndOutlinedInDarkGrey)
{
    ComponentId id = addNode(squareMesh(0.6, 0.3, 0.3, 0, 0x2020C0));
    frame();
    // The list is filled before the index is set, as index 0 refers to its first entry.
    drawer->getPreHighlightedIds() = {id};
    drawer->setPreHighlightedIndex(project, 0);
    frame();
    gl.save("prehighlight");
    RGB inside = gl.pixel(168, 104);
    EXPECT_GT(inside[0], 150);  // 0xFF9141, lit
    // More green than blue rules out the mesh's own colour, 0x2020C0.
    EXPECT_GT(inside[1], inside[2]);
    // The edges, 7 pixels wide, show only outside the mask: the square
    // spans x 144..192; the outline reaches about 3 pixels beyond.
    const RGB grey{51, 51, 51};
    // The left edge is at x = 144, and half of 7 pixels reaches to about 140. The inner half falls
    // on the masked square, so from x = 147 on no grey may show.
    EXPECT_GT(countIn(140, 90, 142, 118, grey, 6), 20);
    EXPECT_EQ(countIn(147, 90, 189, 118, grey, 6), 0);
}

TEST_F(NodeDrawingTest, ASelectedGroupsMeshKeepsItsColourOnlyWhenAskedTo)
{
    auto group = boost::make_shared<graphics::GNodeVec>();
    group->m_children.push_back(squareMesh(-0.6, 0, 0.3, 0, 0xC02020));
    auto own = squareMesh(0.6, 0, 0.3, 0, 0xC02020);
    own->m_flags = graphics::OwnColor;
    group->m_children.push_back(own);
    group->m_flags = graphics::Selected;
    addNode(group);
    frame();
    RGB const plain = gl.pixel(72, 80), kept = gl.pixel(168, 80);
    // The mesh's own colour has little green, 0x20, so a value above 100 must come from the
    // selection.
    EXPECT_GT(plain[1], 100);  // the selection's yellow
    EXPECT_GT(kept[0], 100);   // its own red
    EXPECT_LT(kept[1], 60);
}

TEST_F(NodeDrawingTest, GridRowsBelowZMinDrawNoQuads)
{
    auto grid = boost::make_shared<graphics::TriGridMesh2>();
    grid->numX = 5;
    grid->numY = 5;
    grid->deltaX = grid->deltaY = 0.25;
    grid->bbox.grow(geom::PointNd<2>(-0.5, -0.5));
    grid->bbox.grow(geom::PointNd<2>(0.5, 0.5));
    grid->z.assign(5, std::vector<float>(5, 0.0f));
    // The first index is the row along y, the second the column along x. Row 2 is at y = 0, and
    // its -2 is below the limit of -1 set further down.
    grid->z[2].assign(5, -2.0f);  // the middle row lies below Z Min
    auto node = boost::make_shared<graphics::GGridMesh>();
    node->m_mesh = grid;
    node->m_params.setParam(util::paramNames::Color, 0xC02020);
    node->m_params.setParam(util::paramNames::StockZMin, -1.0);
    addNode(node);
    frame();
    gl.save("grid");
    // Blue is tested as well because the background alone passes the red test low in the window:
    // at row 45 its red is about 138, but its blue about 169.
    auto red = [&](int y) { return gl.pixel(130, y)[0] > 100 && gl.pixel(130, y)[2] < 80; };
    // Rows at y = -0.5, -0.25, 0, 0.25, 0.5 are window rows 40, 60, 80, 100, 120.
    EXPECT_TRUE(red(45));
    // A quad is dropped as soon as one of its rows is too low, so the gap runs from window row 60
    // to 100, not just along the middle row at 80.
    EXPECT_FALSE(red(65));
    EXPECT_FALSE(red(95));
    EXPECT_TRUE(red(115));
}

TEST_F(NodeDrawingTest, DisplayToolpathSetterHidesToolpathsWhileItLives)
{
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    records->Records = {exchange::RapidMove{PointNd<3>(-1, 0.5, 0)}, exchange::LinearMove{PointNd<3>(1, 0.5, 0)}};
    addNode(boost::make_shared<graphics::GToolpath>(records));
    int redraws = 0;
    // The callback is global and refers to the local counter, so it has to be replaced before the
    // test returns.
    graphics::setRedrawRequest([&redraws] { ++redraws; });
    const RGB feed{0, 191, 0};
    {
        graphics::DisplayToolpathSetter hide(drawer, false);
        frame();
        EXPECT_EQ(countIn(40, 118, 200, 122, feed, 4), 0);
        {
            graphics::DisplayToolpathSetter again(drawer, false);  // no change, no redraw
        }
        // The inner setter has come and gone by now; the single request is the outer one's, made
        // when it hid the toolpaths.
        EXPECT_EQ(redraws, 1);
    }
    // Leaving the scope restored the display and asked for the second redraw.
    EXPECT_EQ(redraws, 2);
    frame();
    EXPECT_GT(countIn(40, 118, 200, 122, feed, 4), 100);
    graphics::setRedrawRequest(std::function<void()>());
}
