// Box and cylinder stock bodies: meshes, placement and switching the type.
#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Plugins/Core/StockBodies.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <cmath>
#include <limits>

using component::ComponentId;
using component::OperationSetupComponent;
using component::TriMeshComponent;
using geom::PointNd;

namespace {

// Outward normals: every facet's normal points away from the body's centre.
void expectOutward(TriMeshComponent::Mesh const& mesh, PointNd<3> const& centre)
{
    for (auto const& f : mesh.faces) {
        PointNd<3> a = mesh.vertices[f.idx[0]], b = mesh.vertices[f.idx[1]], c = mesh.vertices[f.idx[2]];
        // The cross product follows the winding a, b, c, so a facet listed counter-clockwise as
        // seen from outside gives an outward normal.
        geom::VecNd<3> n = geom::cross(b - a, c - a);
        // The length of n is twice the facet's area. A facet with no area has no direction to
        // judge, and its zero normal would fail the strict comparison below.
        if (n.length() < 1e-12)
            continue;
        PointNd<3> mid((a.x() + b.x() + c.x()) / 3, (a.y() + b.y() + c.y()) / 3, (a.z() + b.z() + c.z()) / 3);
        // This works because the bodies are convex: their centre lies behind the plane of each
        // facet. On the box below, a top facet lies at z = 8 and the centre at 5.5, so mid -
        // centre has z = 2.5 and a normal along +Z gives a positive product.
        EXPECT_GT(geom::dot(n, mid - centre), 0);
    }
}

TEST(StockBodies, CylinderSegmentCounts)
{
    // The first counts fit the chord-height rule pi / acos(1 - tol / radius), rounded up: 10 and
    // 0.001 give 222.1, so 223; 1 and 0.001 give 70.2, so 71. Two is the floor, reached by a zero
    // radius and by a tolerance as large as the diameter. NaN compares false with everything, so a
    // plain "less than" clamp would let it through. The last row has a ratio of 1e-18, which
    // vanishes beside 1 in a double, and must stop at the cap.
    struct Case {
        double radius, tol;
        int n;
    } cases[] = {{10, 0.001, 223}, {1, 0.001, 71}, {0, 0.001, 2}, {10, 20, 2},
                 // Tolerances that are not positive are clamped, not endless.
                 {10, 0, krxcore::cylinderSegmentCount(10, krxcore::minCylinderTolerance)},
                 {10, -1, krxcore::cylinderSegmentCount(10, krxcore::minCylinderTolerance)},
                 {10, std::numeric_limits<double>::quiet_NaN(), krxcore::cylinderSegmentCount(10, 1e-6)},
                 {1e9, 1e-9, krxcore::maxCylinderSegments}};
    for (Case const& k : cases)
        EXPECT_EQ(k.n, krxcore::cylinderSegmentCount(k.radius, k.tol)) << k.radius << " " << k.tol;
    // The clamped rows above take their expected count from the function itself, so they show only
    // that the inputs are treated alike. These two bounds tie the clamped count to fixed limits:
    // finer than at 0.001, yet within the cap.
    EXPECT_LE(krxcore::cylinderSegmentCount(10, 0), krxcore::maxCylinderSegments);
    EXPECT_GT(krxcore::cylinderSegmentCount(10, 0), 223);
}

TEST(StockBodies, MeshLayouts)
{
    TriMeshComponent::Mesh box;
    krxcore::makeBoxMesh(PointNd<3>(1, 2, 3), PointNd<3>(4, 6, 8), box);
    // The ASSERTs end the test on a wrong size, so the fixed subscripts below stay in range.
    // Twelve facets are two triangles on each of six sides.
    ASSERT_EQ(8u, box.vertices.size());
    ASSERT_EQ(12u, box.faces.size());
    // The corner order is part of the contract, not just the set of corners. Vertices 3 and 6 fit
    // a walk round the lower face (0 to 3) followed by the same walk round the upper one (4 to 7).
    EXPECT_TRUE(box.vertices[6] == PointNd<3>(4, 6, 8));
    EXPECT_TRUE(box.vertices[3] == PointNd<3>(1, 6, 3));
    expectOutward(box, PointNd<3>(2.5, 4, 5.5));

    TriMeshComponent::Mesh cyl;
    krxcore::makeCylinderMesh(10, 5, 0.001, cyl);
    // Two rings of 223 points and the two end centres make 448 vertices. Each segment has two side
    // facets and one on either end, hence 4 * 223 = 892 facets.
    ASSERT_EQ(2u * 223 + 2, cyl.vertices.size());
    ASSERT_EQ(4u * 223, cyl.faces.size());
    // The centre of the far end is the last vertex, index 447. The axis test below finds the top
    // of its cylinder by this position.
    EXPECT_TRUE(cyl.vertices[2 * 223 + 1] == PointNd<3>(0, 0, 5));
    // Comes before expectOutward, which subscripts the vertices with the facet indices without
    // checking them.
    cyl.checkFacetIndices();
    expectOutward(cyl, PointNd<3>(0, 0, 2.5));
}

// The transaction opened in the constructor stays open through the test body and is ended in the
// destructor, so the tests edit parameters and switch types without opening one themselves.
class SetupFixture : public ::testing::Test {
protected:
    SetupFixture() : project(coretest::newProject())
    {
        project->beginTransaction("Setup");
        setup = boost::make_shared<OperationSetupComponent>();
        project->addComponent(setup);
    }
    ~SetupFixture() override { project->endTransaction(); }
    boost::shared_ptr<TriMeshComponent> stock(int type)
    {
        std::vector<boost::shared_ptr<component::Component>> found;
        component::getStockComponentsOfType(setup, type, &found);
        // EXPECT lets the test run on, so a missing body comes back as null and callers assert on
        // the pointer before using it. A duplicate is reported here too, though the first body is
        // still returned.
        EXPECT_EQ(1u, found.size());
        return found.empty() ? nullptr : boost::dynamic_pointer_cast<TriMeshComponent>(found.front());
    }
    static std::size_t facets(boost::shared_ptr<TriMeshComponent> const& m)
    {
        // A null body, a body without a mesh and an empty mesh all count as 0, so a zero below
        // means no facets, not that the body is gone.
        return m && m->getMesh() ? m->getMesh()->faces.size() : 0;
    }

    boost::shared_ptr<component::Project> project;
    boost::shared_ptr<OperationSetupComponent> setup;
};

TEST_F(SetupFixture, SwitchingTypesKeepsOneBodyOfEachAndMeshesOnlyTheChosen)
{
    krxcore::applyStockType(setup, OperationSetupComponent::BoxStock);
    auto box = stock(OperationSetupComponent::BoxStock);
    ASSERT_TRUE(box);
    // A new box has no extent yet.
    EXPECT_EQ(0u, facets(box));
    box->getParamsForWrite().setParam("X Max", 2.0);
    box->getParamsForWrite().setParam("Y Max", 2.0);
    box->getParamsForWrite().setParam("Z Max", 1.0);

    krxcore::applyStockType(setup, OperationSetupComponent::CylinderStock);
    auto cylinder = stock(OperationSetupComponent::CylinderStock);
    ASSERT_TRUE(cylinder);
    cylinder->getParamsForWrite().setParam("Cylinder Length", 3.0);
    cylinder->getParamsForWrite().setParam("Cylinder Diameter", 20.0);
    // Applying the type already chosen rebuilds the mesh from the new parameters. Diameter 20 is
    // radius 10, so the 223 segments match a tolerance of 0.001.
    krxcore::applyStockType(setup, OperationSetupComponent::CylinderStock);
    EXPECT_EQ(4u * 223, facets(cylinder));
    EXPECT_EQ(0u, facets(box));

    krxcore::applyStockType(setup, OperationSetupComponent::BoxStock);
    // The box lost its mesh while the cylinder was chosen but kept its parameters, so switching
    // back is enough to get its 12 facets again.
    EXPECT_EQ(12u, facets(box));
    EXPECT_EQ(0u, facets(cylinder));
    // Both types have been applied twice by now; a body made anew on each switch would show up
    // here as a higher count.
    EXPECT_EQ(2u, setup->getStockIds().size());

    krxcore::applyStockType(setup, OperationSetupComponent::GeometryStock);
    EXPECT_EQ(0u, facets(box));
    EXPECT_EQ(0u, facets(cylinder));
    EXPECT_EQ(1, cylinder->getParams().getParam<int>("Translucent"));
}

TEST_F(SetupFixture, CylinderRunsAlongItsAxisInTheMachiningSystem)
{
    krxcore::applyStockType(setup, OperationSetupComponent::CylinderStock);
    auto cylinder = stock(OperationSetupComponent::CylinderStock);
    util::Parameterized& p = cylinder->getParamsForWrite();
    p.setParam("Cylinder Length", 4.0);
    p.setParam("Cylinder Diameter", 2.0);
    // The cylinder starts at x = 1 and is 4 long, and the expected top is at 1 + 4 = 5, not 1 - 4
    // = -3: the body extends against the axis vector (-1, 0, 0). Zeroing Axis Z keeps it from
    // leaning.
    p.setParam("X Min", 1.0);
    p.setParam("Axis X", -1.0);
    p.setParam("Axis Z", 0.0);

    struct Case {
        bool shifted;
        PointNd<3> top;
    } cases[] = {{false, PointNd<3>(5, 0, 0)}, {true, PointNd<3>(5, 0, 10)}};
    for (Case const& k : cases) {
        // An id of -1 stands for no machining system, so the parameters are then taken in world
        // coordinates. With the axes moved by 10 in Z, the same parameters put the top at (5, 0,
        // 10).
        ComponentId axesId = -1;
        if (k.shifted) {
            auto axes = boost::make_shared<component::AxesComponent>();
            axesId = project->addComponent(axes);
            axes->getTransformForWrite().setTranslation(geom::VecNd<3>(0, 0, 10));
        }
        krxcore::rebuildCylinderStock(project, cylinder->getId(), axesId, true);
        auto const& v = cylinder->getMesh()->vertices;
        PointNd<3> top = v[v.size() - 1];
        EXPECT_NEAR(k.top.x(), top.x(), 1e-12);
        EXPECT_NEAR(k.top.y(), top.y(), 1e-12);
        EXPECT_NEAR(k.top.z(), top.z(), 1e-12);
    }
}

}  // namespace
