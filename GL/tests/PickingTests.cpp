/*
 * Checks what the drawer reports under a small pick window, with every test run once on occlusion
 * queries and once on the selection buffer. A pick draws a normal frame, draws the project again
 * in pick mode through a narrowed projection, and reads the hits after the window is closed. Each
 * hit pairs a component id with a float that holds a depth or, on the query path without depth,
 * the bits of a sample count. The window is 200 x 100, so a unit is 50 pixels.
 */
#include "GL/tests/GLTestSupport.h"

#include "Common/Util/ParamNames.h"
#include "Component/CurveComponent.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>

#include <cstring>

using component::ComponentId;
using geom::PointNd;
using gltest::OffscreenGL;

namespace {

typedef component::TriMeshComponent::Mesh Mesh;

// The two triangles share the diagonal from corner 0 to corner 2, which runs through the centre
// where the tests pick.
boost::shared_ptr<Mesh> square(double half, double z)
{
    boost::shared_ptr<Mesh> mesh = boost::make_shared<Mesh>();
    mesh->vertices = {PointNd<3>(-half, -half, z), PointNd<3>(half, -half, z), PointNd<3>(half, half, z),
                      PointNd<3>(-half, half, z)};
    topo::mesh::TriMeshFacet a, b;
    a.idx[0] = 0, a.idx[1] = 1, a.idx[2] = 2;
    b.idx[0] = 0, b.idx[1] = 2, b.idx[2] = 3;
    mesh->faces = {a, b};
    return mesh;
}

// Reads the float's bits as an integer instead of converting its value; memcpy does this without
// breaking the aliasing rules.
unsigned bitsOf(float f)
{
    unsigned u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Both picking paths: occlusion queries, and the selection buffer of a
// driver without them.
class PickingTest : public ::testing::TestWithParam<bool>, protected gltest::Scene {
protected:
    // GetParam can be used here because gtest sets the parameter before it constructs the fixture.
    PickingTest() : Scene(200, 100, GetParam()) {}
    void SetUp() override
    {
        ASSERT_TRUE(gl.ok());
        // Makes sure the intended path is in use; otherwise both runs could pass on the same one.
        ASSERT_EQ(glx::glIsOcclusionSupported(), GetParam());
    }

    ComponentId addMesh(double half, double z)
    {
        auto c = boost::make_shared<component::TriMeshComponent>();
        c->getMeshForWrite() = square(half, z);
        return add(c);
    }

    // The view's point pick: a 10 x 10 window about (x, y), y up.
    void pick(double x, double y, bool depth)
    {
        gl.frame(*drawer, project);
        gl.setProjection();
        ::glMatrixMode(GL_PROJECTION);
        ::glPushMatrix();
        ::glLoadIdentity();
        // The pick window comes between the identity and the projection, so that it narrows what
        // glOrtho maps. The glOrtho values repeat those of setProjection, to keep the picked
        // geometry where the frame showed it.
        drawer->openPickWindow(x, y, 10, 10, depth);
        const double a = double(gl.width()) / gl.height();
        ::glOrtho(-a, a, -1, 1, -1000, 1000);
        ::glMatrixMode(GL_MODELVIEW);
        drawer->setRenderMode(graphics::RenderPick);
        drawer->drawProject(project);
        // Back to drawing mode, or the next frame would be taken for a pick.
        drawer->setRenderMode(graphics::RenderDraw);
        ::glMatrixMode(GL_PROJECTION);
        ::glPopMatrix();
        ::glMatrixMode(GL_MODELVIEW);
        ::glFlush();
        drawer->closePickWindow();
    }

    // Keeps the drawer's order, which the tests compare as well.
    std::vector<ComponentId> pickedIds() const
    {
        std::vector<ComponentId> ids;
        for (auto const& hit : drawer->getSelected())
            ids.push_back(hit.first);
        return ids;
    }

};

}  // namespace

TEST_P(PickingTest, PointAtTheWindowCentreReturnsTheMeshThere)
{
    ComponentId mesh = addMesh(0.3, 0);
    // The mesh spans 15 pixels either side of the centre, so it fills the whole pick window.
    pick(100, 50, false);
    EXPECT_EQ(pickedIds(), std::vector<ComponentId>{mesh});
    if (GetParam())
        // The faces fill the 10 x 10 window; the edges drawn for picking add
        // the diagonal's samples.
        EXPECT_GE(bitsOf(drawer->getSelected()[0].second), 100u);
    // Also shows that the hit of the pick before is not carried over.
    pick(10, 10, false);
    EXPECT_TRUE(drawer->getSelected().empty());
}

TEST_P(PickingTest, StackedMeshesAreBothReportedAndTheNearerHasTheSmallerDepth)
{
    ComponentId low = addMesh(0.3, 0);
    ComponentId high = addMesh(0.2, 0.5);
    pick(100, 50, true);
    ASSERT_EQ(pickedIds(), (std::vector<ComponentId>{low, high}));
    // z = 0 is at depth 0.5 and z = 0.5 at 0.5 - 0.5 / 2000 = 0.49975, so the two differ by a mere
    // 0.00025. The lower mesh is reported although the upper one covers it.
    const float lowDepth = drawer->getSelected()[0].second, highDepth = drawer->getSelected()[1].second;
    // Depths are fractions of the depth range, whichever path measured them.
    EXPECT_GT(lowDepth, 0.4f);
    EXPECT_LT(lowDepth, 0.6f);
    EXPECT_LT(highDepth, lowDepth);

    if (GetParam()) {
        // Without depth each keeps its sample count.
        pick(100, 50, false);
        ASSERT_EQ(drawer->getSelected().size(), 2u);
        EXPECT_GE(bitsOf(drawer->getSelected()[0].second), 100u);
        EXPECT_GE(bitsOf(drawer->getSelected()[1].second), 100u);
    }
}

TEST_P(PickingTest, CurvesTakePartOnlyInCurveSelection)
{
    auto curve = boost::make_shared<component::CurveComponent>();
    curve->getCurveForWrite() = geom::createLine<3>(PointNd<3>(-1, 0, 0), PointNd<3>(1, 0, 0));
    ComponentId id = add(curve);
    // Nothing but the snap type differs between the two picks: 2 leaves the curve out, 6 lets it
    // in.
    drawer->setSnapType(2);
    pick(100, 50, false);
    EXPECT_TRUE(drawer->getSelected().empty());
    drawer->setSnapType(6);
    pick(100, 50, false);
    EXPECT_EQ(pickedIds(), std::vector<ComponentId>{id});
}

INSTANTIATE_TEST_SUITE_P(Paths, PickingTest, ::testing::Values(true, false),
                         [](::testing::TestParamInfo<bool> const& info) {
                             // Names the runs in the test report, in place of the default index.
                             return info.param ? "OcclusionQueries" : "SelectionBuffer";
                         });
