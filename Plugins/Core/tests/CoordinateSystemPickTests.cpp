// Aligning one local axis of a coordinate system with a picked direction,
// and what each pick does to the dialog's values.
#include "Component/TriMeshComponent.h"
#include "GeomImpl/CurveFactories.h"
#include "Plugins/Core/CoordinateSystemPicks.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <cmath>

using geom::PointNd;
using geom::VecNd;

namespace {

// Each non-zero component of a unit vector at 45 degrees between two axes, about 0.7071, since r *
// r + r * r = 1.
const double r = std::sqrt(0.5);

void expectNear(VecNd<3> const& expected, VecNd<3> const& actual, std::string const& what, double tol = 1e-9)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], tol) << what << ", component " << i;
}

// The local axes as seen from the world, taken from the first three columns of the transform.
struct Frame {
    VecNd<3> x, y, z;
};

// The frame of a local Z direction and a turn about it, as the dialog
// composes it.
Frame frameOf(VecNd<3> const& d, double angle)
{
    // Only direction and angle are set. The axis keeps its default, and the table relies on the
    // direction then landing in the Z column.
    krxcore::AxesValues v;
    v.direction = d;
    v.angle = angle;
    geom::Transform t = krxcore::composeAxesTransform(v);
    auto column = [&](int c) { return VecNd<3>(t(0, c), t(1, c), t(2, c)); };
    return {column(0), column(1), column(2)};
}

// The cross product catches a mirrored frame, which unit lengths and right angles alone would let
// through: with Y turned over, X cross Y gives minus Z.
void expectRightHandedOrthonormal(Frame const& f, std::string const& what)
{
    EXPECT_NEAR(1, f.x.length(), 1e-12) << what;
    EXPECT_NEAR(1, f.z.length(), 1e-12) << what;
    EXPECT_NEAR(0, dot(f.x, f.z), 1e-12) << what;
    expectNear(cross(f.x, f.y), f.z, what + " (x cross y)", 1e-12);
}

}  // namespace

// Each row starts from the world-aligned frame unless it names another.
TEST(AlignAxis, TableOfDirectionsAndTheAxisThatGivesWay)
{
    // d and angle give the starting frame, axis and t the pick, and x, y, z the expected frame.
    // The dependent values name the axis that gives way, 0 for X to 2 for Z. It cannot be the
    // aligned axis, so the first row goes from 0 to 1. If the axis to be kept lies along t, the
    // other one is kept instead: X onto the old Z makes Z give way, and Z becomes X cross Y =
    // (-1,0,0).
    struct Case {
        char const* what;
        VecNd<3> d;
        double angle;
        int axis;
        VecNd<3> t;
        int dependentBefore, dependentAfter;
        VecNd<3> x, y, z;
    } const cases[] = {
        {"X to (1,1,0) keeps Z", {0, 0, 1}, 0, 0, {r, r, 0}, 0, 1, {r, r, 0}, {-r, r, 0}, {0, 0, 1}},
        {"Z to (1,0,0): Y kept, X recomputed", {0, 0, 1}, 0, 2, {1, 0, 0}, 0, 0, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"X along the old Z: Y kept, Z gives way", {0, 0, 1}, 0, 0, {0, 0, 1}, 0, 2, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"X against the old Z swaps too", {0, 0, 1}, 0, 0, {0, 0, -1}, 0, 2, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"Y along the old Z: X kept", {0, 0, 1}, 0, 1, {0, 0, 1}, 0, 2, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"a remembered give-way axis stays", {0, 0, 1}, 0, 0, {r, 0, r}, 2, 2, {r, 0, r}, {0, 1, 0}, {-r, 0, r}},
        {"Y after X: Z gives way, the new X kept", {0, 0, 1}, 45, 1, {0, 0, 1}, 1, 2, {r, r, 0}, {0, 0, 1}, {r, -r, 0}},
        {"already aligned changes nothing", {0, 0, 1}, 30, 2, {0, 0, 1}, 0, 0,
         {std::cos(M_PI / 6), std::sin(M_PI / 6), 0}, {-std::sin(M_PI / 6), std::cos(M_PI / 6), 0}, {0, 0, 1}},
        // Z tilted off the world Z: the give-way axis still makes the frame
        // whole.
        {"tilted frame, Z to world Z", {0, -r, r}, 0, 2, {0, 0, 1}, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (Case const& c : cases) {
        // alignAxis reads the current frame through these pointers and writes the new one back, so
        // each row works on copies.
        VecNd<3> d = c.d;
        double angle = c.angle;
        int dependent = c.dependentBefore;
        krxcore::alignAxis(c.t, c.axis, &d, &angle, &dependent);
        EXPECT_EQ(c.dependentAfter, dependent) << c.what;
        // The range is open at -180 and closed at 180, so a half turn has just one value.
        EXPECT_GT(angle, -180) << c.what;
        EXPECT_LE(angle, 180) << c.what;
        Frame f = frameOf(d, angle);
        // In the tilted row the kept Y starts at (0,r,r), which is not perpendicular to the new Z.
        // Recomputing X alone would leave the frame skewed, so Y has to come upright to (0,1,0) as
        // well.
        expectRightHandedOrthonormal(f, c.what);
        expectNear(c.x, f.x, std::string(c.what) + ", X");
        expectNear(c.y, f.y, std::string(c.what) + ", Y");
        expectNear(c.z, f.z, std::string(c.what) + ", Z");
    }
}

// After the swap, aligning X again keeps Y, as the remembered choice says.
TEST(AlignAxis, SwapIsRememberedForLaterAlignments)
{
    // These three values carry the whole state from one call to the next. The first call turns
    // dependent from 0 to 2, and the second must find it there and leave it.
    VecNd<3> d(0, 0, 1);
    double angle = 0;
    int dependent = 0;
    krxcore::alignAxis(VecNd<3>(0, 0, 1), 0, &d, &angle, &dependent);
    ASSERT_EQ(2, dependent);
    krxcore::alignAxis(VecNd<3>(r, 0, r), 0, &d, &angle, &dependent);
    EXPECT_EQ(2, dependent);
    Frame f = frameOf(d, angle);
    expectNear(VecNd<3>(r, 0, r), f.x, "X");
    expectNear(VecNd<3>(0, 1, 0), f.y, "Y kept");
}

namespace {

class PickFixture : public ::testing::Test {
protected:
    // The members are built before this body runs, so active is already the identity and the
    // values start with Z as direction and angle 0.
    PickFixture() : project(coretest::newProject()) { fields.values = krxcore::decomposeAxesTransform(active, 2); }

    // The start point is (5,4), where the tangent is (0,1,0). Reversing the circle turns that
    // tangent to (0,-1,0) and the normal from plus to minus Z.
    component::ComponentId circle(bool reversed)
    {
        auto arc = geom::createCircle(geom::PointNd<2>(3, 4), 2);
        if (reversed)
            arc->reverse();
        return coretest::addCurveComponent(project, boost::make_shared<geom::PlaneCurve3dImpl>(arc));
    }
    boost::shared_ptr<component::Component> get(component::ComponentId id) { return project->getComponent(id); }

    boost::shared_ptr<component::Project> project;
    // The fields hold values derived from this transform, so a test that moves it has to decompose
    // it again, as the next one does.
    geom::Transform active;
    krxcore::CsPickFields fields;
};

}  // namespace

TEST_F(PickFixture, OriginAndPointPicks)
{
    active.setTranslation(VecNd<3>(1, 2, 0));
    fields.values = krxcore::decomposeAxesTransform(active, 2);
    krxcore::CsPickFields before = fields;
    // The origin itself gives no direction.
    EXPECT_FALSE(krxcore::pointAxisThrough(&fields, active, PointNd<3>(1, 2, 0), 0));
    EXPECT_EQ(before.dependentAxis, fields.dependentAxis);
    expectNear(before.values.direction, fields.values.direction, "unchanged");

    // The direction runs from the system's origin to the point: (2,3,0) - (1,2,0) = (1,1,0), or
    // (r,r,0) at unit length. Although X was aligned, the stored direction is still that of axis
    // 2.
    ASSERT_TRUE(krxcore::pointAxisThrough(&fields, active, PointNd<3>(2, 3, 0), 0));
    EXPECT_EQ(1, fields.dependentAxis);
    EXPECT_EQ(2, fields.values.axis);
    geom::Transform t = krxcore::composeAxesTransform(fields.values);
    expectNear(VecNd<3>(r, r, 0), t.transformVector(VecNd<3>(1, 0, 0)), "X through the point");
    // The image of the local zero point is the system's origin. Subtracting the zero point turns
    // it into a vector that expectNear can take.
    expectNear(VecNd<3>(1, 2, 0), t.transformPoint(PointNd<3>(0, 0, 0)) - PointNd<3>(0, 0, 0), "origin kept");

    krxcore::pickOrigin(&fields, PointNd<3>(7, 8, 9));
    expectNear(VecNd<3>(7, 8, 9), fields.values.origin - PointNd<3>(0, 0, 0), "picked origin");
}

TEST_F(PickFixture, CurvePicksAndTheArcFilter)
{
    auto line = coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(0, 5, 5));
    // Both ends coincide, so this line has no direction and plays the part of a point.
    auto point = coretest::addLineComponent(project, PointNd<3>(1, 1, 1), PointNd<3>(1, 1, 1));
    auto ccw = circle(false), cw = circle(true);
    auto mesh = project->addComponent(boost::make_shared<component::TriMeshComponent>());
    // Its three points do not lie on one line, so it bends within a plane and passes the filter
    // without being a circle.
    auto spline = coretest::addCurveComponent(
        project, boost::make_shared<geom::BSplineCurveImpl<3>>(
                     std::vector<PointNd<3>>{{0, 0, 0}, {1, 0, 0}, {1, 1, 1}}, std::vector<double>{0, 0, 1, 1}));
    // Straight, its second derivative against its first.
    auto slowing = coretest::addCurveComponent(
        project, boost::make_shared<geom::BSplineCurveImpl<3>>(
                     std::vector<PointNd<3>>{{0, 0, 0}, {5, 0, 0}, {6, 0, 0}}, std::vector<double>{0, 0, 1, 1}));
    // It has a corner, but each of its pieces is straight, so the filter refuses it.
    auto polyline = coretest::addCurveComponent(
        project, boost::make_shared<geom::PolylineImpl<3>>(std::vector<PointNd<3>>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));

    krxcore::ArcSelectionFilter filter;
    struct Row {
        component::ComponentId id;
        bool accepted;
        char const* what;
    } const rows[] = {{line, false, "line"},   {point, false, "point"}, {ccw, true, "circle"},
                      {cw, true, "reversed circle"}, {mesh, false, "mesh"}, {spline, true, "spline"},
                      {polyline, false, "polyline"}, {slowing, false, "straight spline slowing down"}};
    for (Row const& row : rows)
        EXPECT_EQ(row.accepted, filter.matches(get(row.id))) << row.what;

    // Along a curve: the line's direction; a mesh or a point changes nothing.
    krxcore::CsPickFields before = fields;
    // The refusals come first, while the fields are untouched, so that any trace they left would
    // show. A null component is refused like a mesh.
    EXPECT_FALSE(krxcore::alignAxisWithCurve(&fields, active, get(mesh).get(), 1));
    EXPECT_FALSE(krxcore::alignAxisWithCurve(&fields, active, get(point).get(), 1));
    EXPECT_FALSE(krxcore::alignAxisWithCurve(&fields, active, nullptr, 1));
    EXPECT_EQ(before.dependentAxis, fields.dependentAxis);
    ASSERT_TRUE(krxcore::alignAxisWithCurve(&fields, active, get(line).get(), 1));
    geom::Transform t = krxcore::composeAxesTransform(fields.values);
    expectNear(VecNd<3>(0, r, r), t.transformVector(VecNd<3>(0, 1, 0)), "Y along the line");

    // Normal of a circle in the XY plane: its sense decides Z, its start
    // tangent X; the axis becomes Z and the origin stays.
    struct Normal {
        component::ComponentId id;
        VecNd<3> z, x;
    } const normals[] = {{ccw, {0, 0, 1}, {0, 1, 0}}, {cw, {0, 0, -1}, {0, -1, 0}}};
    for (Normal const& n : normals) {
        krxcore::CsPickFields f;
        // The start differs from the result on purpose: axis 0 must become 2 and the dependent
        // axis 2 must become 0. The origin is not the circle's centre (3,4,0), so a move there
        // would be noticed.
        f.values = krxcore::decomposeAxesTransform(active, 0);
        f.values.origin = PointNd<3>(5, 5, 5);
        f.dependentAxis = 2;
        ASSERT_TRUE(krxcore::normalOfCurve(&f, get(n.id).get()));
        EXPECT_EQ(2, f.values.axis);
        EXPECT_EQ(0, f.dependentAxis);
        geom::Transform c = krxcore::composeAxesTransform(f.values);
        expectNear(n.z, c.transformVector(VecNd<3>(0, 0, 1)), "Z");
        expectNear(n.x, c.transformVector(VecNd<3>(1, 0, 0)), "X");
        expectNear(VecNd<3>(5, 5, 5), c.transformPoint(PointNd<3>(0, 0, 0)) - PointNd<3>(0, 0, 0), "origin");
    }
    // No plane, no normal: the system is never given a zero axis.
    for (auto straight : {line, slowing}) {
        before = fields;
        EXPECT_FALSE(krxcore::normalOfCurve(&fields, get(straight).get()));
        expectNear(before.values.direction, fields.values.direction, "unchanged");
    }
}
