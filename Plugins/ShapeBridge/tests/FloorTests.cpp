// The revolved floor of rotary jobs on hand-made profiles about the z axis.
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/FaceComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/ShapeBridge/ShapeHandle.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/ShapeBridge/RevolvedFloor.h"
#include "Exchange/PluginRequests.h"
#include "Plugins/ShapeBridge/tests/ShapeBridgeTestSupport.h"

#include <BRepPrimAPI_MakeCylinder.hxx>

#include <cmath>

// Checks a floor made by turning a profile curve about an axis, first on OCCRevolvedFloor itself
// and then through the exported createCorvane5xFloorMapping. The direct tests hand over curve,
// axis and tolerances; the exported ones put components in a project, pass their ids in a request
// and read the mapping back from request->result. Floor coordinates run as arc length around the
// axis, distance along the extended profile, and offset along the outward normal.
extern "C" int createCorvane5xFloorMapping(boost::shared_ptr<component::Project> const*,
                                           boost::shared_ptr<void> const*);

using namespace shapebridge;
using namespace shapebridge::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Control point 0 is the start, so the order of a and b sets the direction in which the profile is
// drawn.
boost::shared_ptr<geom::ParametricCurve<3>> line(geom::PointNd<3> a, geom::PointNd<3> b)
{
    auto l = boost::make_shared<geom::LineImpl<3>>();
    l->setControlPoint(0, a);
    l->setControlPoint(1, b);
    return l;
}

// Material around the +x side of the axis, within a quarter turn.
boost::shared_ptr<topo::mesh::TriMesh3> material()
{
    // Six vertices at radius 20, at angles of about 40 degrees either side of +x and at heights 0
    // and 10. The mesh has no triangles, so a floor can take its bearings from the points alone.
    auto mesh = boost::make_shared<topo::mesh::TriMesh3>();
    for (double a : {-0.7, 0.0, 0.7})
        for (double z : {0.0, 10.0})
            mesh->vertices.emplace_back(20 * std::cos(a), 20 * std::sin(a), z);
    return mesh;
}

}  // namespace

TEST(RevolvedFloor, CylinderFloorMapsBothWays)
{
    // A profile at radius 10, drawn downwards: the floor turns it to run
    // along the axis.
    OCCRevolvedFloor floor(material(), line(geom::PointNd<3>(0, 10, 10), geom::PointNd<3>(0, 10, 0)), 1.0, 0.01,
                           geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1));
    EXPECT_NEAR(12.0, floor.getProfileLength(), 1e-9);  // extended by 1 at both ends
    geom::PointNd<3> start;
    floor.getProfile()->evaluate(0, start, 0, nullptr);
    // The line was drawn from z 10 to z 0. A start at z -1 shows that it was turned round and that
    // the extension of 1 was added before the low end.
    EXPECT_NEAR(-1.0, start[2], 1e-9);
    // Turned into the middle of the material (+x), seam opposite.
    EXPECT_NEAR(10.0, start[0], 1e-9);
    // The profile was given on +y, so reaching +x takes a quarter turn about the axis.
    EXPECT_NEAR(0.0, start[1], 1e-9);
    ASSERT_FALSE(floor.getMesh()->faces.empty());
    // The loop below reads both lists with one index, so there has to be a normal for each vertex.
    EXPECT_EQ(floor.getMesh()->vertices.size(), floor.getVertexNormals().size());
    // Normals point away from the axis.
    for (std::size_t i = 0; i < floor.getMesh()->vertices.size(); i += 7) {
        geom::PointNd<3> const& v = floor.getMesh()->vertices[i];
        geom::VecNd<3> const& n = floor.getVertexNormals()[i];
        // For a unit normal the product is 10 when it points straight out from radius 10; the
        // factor 0.99 allows a tilt of about 8 degrees.
        EXPECT_GT(n[0] * v[0] + n[1] * v[1], 0.99 * 10) << i;
    }

    // Angle is in radians, and offset is the distance outwards from the radius of 10, negative
    // towards the axis.
    struct Case {
        double angle, z, offset;
    } const cases[] = {{0.0, 5.0, 0.0}, {0.5, 2.0, 0.0}, {-1.0, 8.0, 0.5}, {2.0, 0.0, -0.25}};
    for (Case c : cases) {
        double const r = 10 + c.offset;
        geom::PointNd<3> const q(r * std::cos(c.angle), r * std::sin(c.angle), c.z);
        geom::PointNd<3> f;
        ASSERT_TRUE(floor.mapToFloor(q, f));
        // Arc length is measured at the profile's radius, not at the point's own. The third case
        // lies at radius 10.5, angle -1 and z 8, and maps to (-10, 9, 0.5).
        EXPECT_NEAR(c.angle * 10, f[0], 0.01) << c.angle;
        // The extended profile begins at z -1, hence the added 1.
        EXPECT_NEAR(c.z + 1, f[1], 0.01) << c.angle;
        EXPECT_NEAR(c.offset, f[2], 0.01) << c.angle;
        geom::PointNd<3> back;
        ASSERT_TRUE(floor.mapToSpace(f, back));
        EXPECT_LT(geom::distance(q, back), 0.01) << c.angle;
    }

    // Past half a turn the point is still given, but flagged.
    geom::PointNd<3> p;
    geom::VecNd<3> dir;
    // 30 along the arc of radius 10 is 3.0 radians, still short of half a turn; 35 below is 3.5
    // and past it.
    EXPECT_TRUE(floor.mapToSpaceWithDirection(geom::PointNd<3>(3.0 * 10, 5, 0), geom::VecNd<3>(0, 0, 1), p, dir));
    EXPECT_NEAR(1.0, std::hypot(p[0], p[1]) / 10, 1e-9);
    EXPECT_NEAR(1.0, std::hypot(dir[0], dir[1]), 1e-9);  // w runs along the radial normal
    EXPECT_FALSE(floor.mapToSpaceWithDirection(geom::PointNd<3>(3.5 * 10, 5, 0), geom::VecNd<3>(1, 0, 0), p, dir));
    // The plain mapping raises no flag for the same point, so a caller who needs to know about the
    // half turn has to use the variant with a direction.
    EXPECT_TRUE(floor.mapToSpace(geom::PointNd<3>(3.5 * 10, 5, 0), p));
}

TEST(RevolvedFloor, CoarseTolerancesGiveTwoVerticesPerRing)
{
    // The tolerance of 20 is far above the radius of 1, so it sets no useful limit on the facets
    // and the smallest ring remains.
    OCCRevolvedFloor floor(material(), line(geom::PointNd<3>(1, 0, 0), geom::PointNd<3>(1, 0, 4)), 0.0, 20.0,
                           geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1));
    std::size_t const rings = floor.getMesh()->vertices.size() / 2;
    // The ring count comes from an integer division, so this shows that no odd vertex was dropped.
    EXPECT_EQ(2 * rings, floor.getMesh()->vertices.size());
    // Four triangles join each pair of neighbouring rings: two rings give 4 vertices and 4 faces,
    // three give 6 and 8.
    EXPECT_EQ(2 * (rings - 1) * 2, floor.getMesh()->faces.size());
}

TEST(RevolvedFloor, SplinesAreExtendedAlongTheirEndTangentsArcsStay)
{
    // The first leg of the control polygon runs along (1, 0, 1) and the last along (1, 0, -1);
    // these are the end tangents.
    std::vector<geom::PointNd<3>> points = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}};
    boost::shared_ptr<geom::ParametricCurve<3>> spline =
        boost::make_shared<geom::BSplineCurveImpl<3>>(points, std::vector<double>{0, 0, 0, 1, 1, 1});
    extendCurveEnds(spline, 2.0);
    geom::PointNd<3> s, e;
    // The lengthened curve still has its ends at parameters 0 and 1.
    spline->evaluate(0, s, 0, nullptr);
    spline->evaluate(1, e, 0, nullptr);
    // The length of 2 splits evenly between x and z, about 1.414 each, so the end moves from (3,
    // 0, 0) to about (4.414, 0, -1.414).
    double const k = 2.0 / std::sqrt(2.0);
    EXPECT_LT(geom::distance(s, geom::PointNd<3>(-k, 0, -k)), 1e-9);
    EXPECT_LT(geom::distance(e, geom::PointNd<3>(3 + k, 0, -k)), 1e-9);

    boost::shared_ptr<geom::ParametricCurve<3>> arc = boost::make_shared<geom::PlaneCurve3dImpl>(
        boost::make_shared<geom::Arc2Impl>(geom::PointNd<2>(0, 0), 5, 0, 1));
    boost::shared_ptr<geom::ParametricCurve<3>> const before = arc;
    extendCurveEnds(arc, 2.0);
    // This compares pointers: the arc must still be the same object, not an equal copy.
    EXPECT_EQ(before, arc);
}

TEST(RevolvedFloor, ExportMakesTheFloorFromACurveAndAxes)
{
    auto project = boost::make_shared<component::Project>();
    project->beginTransaction("floor");
    auto curve = boost::make_shared<component::CurveComponent>();
    component::ComponentId const curveId = project->addComponent(curve);
    curve->getCurveForWrite() = line(geom::PointNd<3>(10, 0, 0), geom::PointNd<3>(10, 0, 10));
    auto axes = boost::make_shared<component::AxesComponent>();
    component::ComponentId const axesId = project->addComponent(axes);
    project->endTransaction();

    util::Parameterized params;
    params.setParam("Tool Diameter", 1.0);
    auto request = boost::make_shared<Corvane5xFloorMappingData>();
    request->ids = {curveId};
    request->mesh = material();
    request->parameters = &params;
    // The exported function takes an untyped pointer. It shares ownership with request, so the
    // result written through r shows up there.
    boost::shared_ptr<void> r = request;
    // The return value is 0 with and without a floor, so a caller has to test result as well.
    EXPECT_EQ(0, createCorvane5xFloorMapping(&project, &r));
    EXPECT_FALSE(request->result);  // a single id is no floor

    request->ids = {curveId, axesId};
    EXPECT_EQ(0, createCorvane5xFloorMapping(&project, &r));
    ASSERT_TRUE(request->result);
    geom::PointNd<3> f;
    ASSERT_TRUE(request->result->mapToFloor(geom::PointNd<3>(10, 0, 5), f));
    EXPECT_NEAR(0, f[0], 1e-6);
    // Three times the diameter of 1.0 puts the profile's start at z -3, which makes z 5 lie 8
    // along it.
    EXPECT_NEAR(5 + 3, f[1], 0.01);  // extended by three tool diameters
    EXPECT_NEAR(0, f[2], 1e-6);
}

TEST(RevolvedFloor, ExportTakesTheProfileFromAFaceAlongTheAxis)
{
    // The side of a cylinder of radius 10 about z: its u-iso runs along z.
    UnitScope metric(true);
    auto project = boost::make_shared<component::Project>();
    auto shell = boost::make_shared<component::ShellComponent>();
    shell->getModelForWrite() = makeShapeHandle(BRepPrimAPI_MakeCylinder(10, 10).Shape());
    project->beginTransaction("floor");
    component::ComponentId const shellId = project->addComponent(shell);
    auto face = boost::make_shared<component::FaceComponent>();
    component::ComponentId const faceId = project->addComponent(face);
    face->setShellId(shellId);
    auto mesh = boost::make_shared<component::TriMeshComponent>();
    component::ComponentId const meshId = project->addComponent(mesh);
    // The mesh names its face and the face its shell; the id picked below is the mesh's, so the
    // model with the cylinder is reached through both links.
    mesh->setOwningFaceId(faceId);
    component::ComponentId const axesId = project->addComponent(boost::make_shared<component::AxesComponent>());
    project->endTransaction();

    util::Parameterized params;
    auto request = boost::make_shared<Corvane5xFloorMappingData>();
    request->ids = {meshId, axesId};
    request->mesh = material();
    request->parameters = &params;
    boost::shared_ptr<void> r = request;
    EXPECT_THROW(createCorvane5xFloorMapping(&project, &r), std::runtime_error);  // not rotary

    // The request holds the address of params, so the change reaches it without a new assignment.
    params.setParam("5X Rotary Mode", 1);
    EXPECT_EQ(0, createCorvane5xFloorMapping(&project, &r));
    ASSERT_TRUE(request->result);
    geom::PointNd<3> f;
    ASSERT_TRUE(request->result->mapToFloor(geom::PointNd<3>(10, 0, 5), f));
    EXPECT_NEAR(0, f[0], 0.01);
    EXPECT_NEAR(0, f[2], 0.01);
}
