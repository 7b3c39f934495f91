// Cylinder and box stock bodies: their meshes, the enclosing circle and the
// fit to picked meshes, the checks of OK, where the body goes and that each
// is one undo step; the sweep request handed to the CAD plug-in.
#include "Common/Util/MathConstants.h"
#include "Component/OperationSetupComponent.h"
#include "Component/PluginCall.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Component/tests/OperationTestSupport.h"
#include "Exchange/StlReader.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/StockMeshes.h"
#include "Plugins/PathKit/StockBodies.h"
#include "Plugins/PathKit/SweepBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

using namespace pathkit;
using component::ComponentId;
using component::OperationSetupComponent;
using component::TriMeshComponent;
using geom::PointNd;

namespace {

// The enclosing circle is found in the plane across the cylinder's axis, hence points of two
// coordinates.
typedef PointNd<2> P2;

// A structured project with helpers to add meshes and setups and to switch the active system. Each
// of those wraps its change in a transaction it also ends, so none is open when a tested function
// starts its own. mesh and undoName only read.
struct StockProject : component::test::StructuredProject {
    // A closed box mesh between the corners, in world.
    boost::shared_ptr<TriMeshComponent> addBoxMesh(PointNd<3> const& low, PointNd<3> const& high)
    {
        auto mesh = boost::make_shared<TriMeshComponent>();
        auto m = boost::make_shared<TriMeshComponent::Mesh>();
        // The mesh is filled before the component gets it, and the component joins the project and
        // takes its mesh in one transaction, so the two form one step.
        topo::mesh::makeBoxMesh(low, high, *m);
        project->beginTransaction("mesh");
        project->addComponent(mesh);
        mesh->getMeshForWrite() = m;
        project->endTransaction(true);
        return mesh;
    }
    // A setup machining in axes, with an empty stock body of the kind when
    // stockType is 0 or 1.
    boost::shared_ptr<OperationSetupComponent> addSetup(ComponentId axes, int stockType = -1)
    {
        auto setup = boost::make_shared<OperationSetupComponent>();
        project->beginTransaction("setup");
        project->addComponent(setup);
        setup->setMachiningAxesId(axes);
        // The default of -1 leaves the setup without a stock body, so that a test can see one
        // being made for it.
        if (stockType >= 0) {
            auto body = boost::make_shared<TriMeshComponent>();
            // The setup refers to its stock by component id, so the body must join the project to
            // have an id to list. It gets a type but no mesh, which is the empty body that the
            // create functions fill.
            setup->getStockIdsForWrite().push_back(project->addComponent(body));
            body->getParamsForWrite().setParam("Stock Type", stockType);
        }
        project->endTransaction(true);
        return setup;
    }
    boost::shared_ptr<TriMeshComponent> mesh(ComponentId id)
    {
        return component::test::as<TriMeshComponent>(project, id);
    }
    // Without a setup, bodies are fitted in the active system, so this changes what later calls
    // with setup -1 return.
    void activate(ComponentId axes)
    {
        project->beginTransaction("active");
        projectComponent->setActiveAxesId(axes);
        project->endTransaction(true);
    }
    std::string undoName()
    {
        std::string name;
        project->getUndoName(&name);
        return name;
    }
};

// Grows over the vertices and does not look at the faces, so a vertex that no face uses would
// count too.
geom::BoundingBox<PointNd<3>> boundsOf(TriMeshComponent::Mesh const& mesh)
{
    geom::BoundingBox<PointNd<3>> b;
    for (PointNd<3> const& v : mesh.vertices)
        b.grow(v);
    return b;
}

// Compares coordinate by coordinate, so a failure names the one that is off. A tolerance of 0 asks
// for equal values.
void expectNear(PointNd<3> const& got, PointNd<3> const& want, double tol, std::string const& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << what << " coordinate " << i;
}

// The smallest circle through two or three of the points that holds them
// all: what the walk must find.
double bruteForceRadius(std::vector<P2> const& pts)
{
    // Stays infinite if no circle holds all points, which then fails the comparison in the caller.
    double best = std::numeric_limits<double>::infinity();
    // The points that define a circle lie on it only up to rounding; without the slack the right
    // circle could be turned down because of them.
    auto holdsAll = [&](P2 const& c, double r) {
        for (P2 const& p : pts)
            if (geom::distance(c, p) > r + 1e-9)
                return false;
        return true;
    };
    // The smallest circle either has two of the points as a diameter or passes through three of
    // them, so trying each pair and triple cannot miss it. For 15 points that is 105 pairs and 455
    // triples, each checked against the 15 points, which is fine for a test only.
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (std::size_t j = i + 1; j < pts.size(); ++j) {
            P2 c = geom::combine(pts[i], 0.5, pts[j], 0.5);
            double r = geom::distance(pts[i], pts[j]) / 2;
            if (r < best && holdsAll(c, r))
                best = r;
            for (std::size_t k = j + 1; k < pts.size(); ++k) {
                P2 cc = circumcenter(pts[i], pts[j], pts[k]);
                double rr = geom::distance(cc, pts[i]);
                // Three points on one line have no circumcircle, so a radius that is not finite is
                // passed over. Comparing with best first saves the check of all points for circles
                // that could not win.
                if (std::isfinite(rr) && rr < best && holdsAll(cc, rr))
                    best = rr;
            }
        }
    return best;
}

// The segment count is the smallest n for which r - r * cos(pi / n) stays within the accuracy, but
// at least 2. For diameter 1 and accuracy 0.001 that asks for cos(pi / n) >= 0.998, so n >= 49.7,
// giving 50. Diameter 20 gives 222.1, so 223.
TEST(StockBodies, CylinderMeshesFollowTheAccuracy)
{
    struct Case {
        double diameter, accuracy;
        int segments;
    } const cases[] = {
        {1, 0.001, 50},   // the dialog's defaults: 102 vertices, 200 triangles
        {20, 0.001, 223},
        {1, 1, 2},        // an accuracy as large as the diameter: a flat two-segment body
        {1, 5, 2},
    };
    for (Case const& c : cases) {
        TriMeshComponent::Mesh mesh;
        // The table holds diameters while the mesh function takes a radius; the length of 3 has no
        // part in the counts.
        topo::mesh::makeCylinderMesh(c.diameter / 2, 3, c.accuracy, mesh);
        // 2n + 2 vertices fit two rings of n and a centre for each cap; 4n triangles are 2n round
        // the side and n on each cap.
        EXPECT_EQ(mesh.vertices.size(), std::size_t(2 * c.segments + 2)) << c.diameter << " " << c.accuracy;
        EXPECT_EQ(mesh.faces.size(), std::size_t(4 * c.segments)) << c.diameter << " " << c.accuracy;
        mesh.checkFacetIndices();
        // Every chord's middle lies within the accuracy of the circle.
        if (c.segments > 2) {
            double const r = c.diameter / 2;
            // The distance from a chord's middle to the circle. With 50 segments on radius 0.5 it
            // is about 0.00099, just within 0.001; 49 would give about 0.00103.
            double const sag = r - r * std::cos(util::pi / c.segments);
            EXPECT_LE(sag, c.accuracy);
        }
    }
}

TEST(StockBodies, SmallestEnclosingCircles)
{
    struct Case {
        char const* what;
        std::vector<P2> points;
        // False where the input yields no circle: two points, or one point repeated. Repeats alone
        // do no harm, as the square's corners given twice show, and neither do points on a line,
        // whose circle spans the two outermost: from (0, 0) to (4, 4), radius 2 * sqrt(2).
        bool found;
        P2 centre;
        double radius;
    } const cases[] = {
        {"square's corners", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, {5, 5},
         5 * std::sqrt(2.0)},
        {"obtuse triangle: its longest side", {{0, 0}, {10, 0}, {5, 1}}, true, {5, 0}, 5},
        {"equilateral triangle: its circumcircle", {{0, 0}, {2, 0}, {1, std::sqrt(3.0)}}, true,
         {1, 1 / std::sqrt(3.0)}, 2 / std::sqrt(3.0)},
        {"points on a line", {{0, 0}, {4, 4}, {1, 1}, {3, 3}}, true, {2, 2}, 2 * std::sqrt(2.0)},
        {"two points", {{0, 0}, {1, 0}}, false, {0, 0}, 0},
        {"one point three times", {{1, 1}, {1, 1}, {1, 1}}, false, {0, 0}, 0},
    };
    for (Case const& c : cases) {
        // Set to zero before each row, so that a result cannot be left over from the row before.
        P2 centre(0, 0);
        double radius = 0;
        ASSERT_EQ(smallestEnclosingCircle(c.points, &centre, &radius), c.found) << c.what;
        if (!c.found)
            continue;
        EXPECT_NEAR(centre.x(), c.centre.x(), 1e-9) << c.what;
        EXPECT_NEAR(centre.y(), c.centre.y(), 1e-9) << c.what;
        EXPECT_NEAR(radius, c.radius, 1e-9) << c.what;
    }

    // Scattered clouds: the walk finds the same circle as trying every pair
    // and triple.
    std::mt19937 random(41);
    // The generator's seed is fixed, so a cloud number in a failure message leads back to the same
    // points on the next run.
    std::uniform_real_distribution<double> coordinate(-50, 50);
    for (int cloud = 0; cloud < 30; ++cloud) {
        std::vector<P2> pts;
        for (int i = 0; i < 15; ++i)
            pts.emplace_back(coordinate(random), coordinate(random));
        P2 centre(0, 0);
        double radius = 0;
        ASSERT_TRUE(smallestEnclosingCircle(pts, &centre, &radius)) << cloud;
        // Holding all points is only half of the claim, as a circle far too large would pass; the
        // radius check after the loop covers the other half.
        for (P2 const& p : pts)
            EXPECT_LE(geom::distance(centre, p), radius + 1e-9) << cloud;
        // The tolerance is wider than the 1e-9 by which the brute-force search lets a point lie
        // outside its circle, since that slack can make its radius slightly smaller.
        EXPECT_NEAR(radius, bruteForceRadius(pts), 1e-7) << cloud;
    }
}

TEST(StockBodies, FitsToThePickedMeshesInTheirCoordinateSystem)
{
    StockProject p;
    // The bar lies apart from the cube in X, but its section of 2 by 4 fits within the cube's 10
    // by 10. Along X the pair therefore needs the cube's circle and only a greater length, 0 to
    // 30.
    ComponentId const cube = p.addBoxMesh({0, 0, 0}, {10, 10, 10})->getId();
    ComponentId const bar = p.addBoxMesh({20, 0, 0}, {30, 2, 4})->getId();

    struct Case {
        char const* what;
        std::vector<ComponentId> picked;
        int axis;
        // The base is the centre of the circle at the low end of the axis, so along X its X is 0
        // and not the middle of the mesh.
        PointNd<3> base;
        // The diameter is the diagonal of the section across the axis: 10 by 10 gives 10 *
        // sqrt(2), and the bar along Y, 10 by 4, gives sqrt(100 + 16).
        double length, diameter;
    } const cases[] = {
        {"cube along Z", {cube}, 2, {5, 5, 0}, 10, 10 * std::sqrt(2.0)},
        {"cube along X", {cube}, 0, {0, 5, 5}, 10, 10 * std::sqrt(2.0)},
        {"bar along Y", {bar}, 1, {25, 0, 2}, 2, std::sqrt(116.0)},
        {"both along X", {cube, bar}, 0, {0, 5, 5}, 30, 10 * std::sqrt(2.0)},
    };
    for (Case const& c : cases) {
        CylinderBody body;
        // The axis is an input of the fit, which works out the base, length and diameter and
        // leaves the axis as it was.
        body.axis = c.axis;
        ASSERT_EQ(fitCylinder(p.project, -1, c.picked, &body), FitDone) << c.what;
        expectNear(body.base, c.base, 1e-9, c.what);
        EXPECT_NEAR(body.length, c.length, 1e-9) << c.what;
        EXPECT_NEAR(body.diameter, c.diameter, 1e-9) << c.what;
        EXPECT_EQ(body.axis, c.axis) << c.what;
    }
    BoxBody box;
    // The bar is picked first although it lies further out, so the result must not depend on the
    // order.
    ASSERT_EQ(fitBox(p.project, -1, {bar, cube}, &box), FitDone);
    expectNear(box.first, {0, 0, 0}, 0, "box low");
    expectNear(box.second, {30, 10, 10}, 0, "box high");

    // Nothing picked, or nothing that is a mesh: the values stay.
    CylinderBody untouched;
    // Both calls are given the same body, and the values checked after them are still the dialog's
    // defaults of 1.
    EXPECT_EQ(fitCylinder(p.project, -1, {}, &untouched), FitNothingPicked);
    EXPECT_EQ(fitCylinder(p.project, -1, {p.world->getId()}, &untouched), FitNothingPicked);
    EXPECT_EQ(untouched.diameter, 1.0);
    EXPECT_EQ(untouched.length, 1.0);

    // In a coordinate system shifted by (100, 0, 0) the cube lies at -100.
    ComponentId const shifted = p.addAxes(component::test::translation(100, 0, 0))->getId();
    p.activate(shifted);
    CylinderBody local;
    ASSERT_EQ(fitCylinder(p.project, -1, {cube}, &local), FitDone);
    // The cube's centre at X 5 in world is 5 - 100 = -95 in the shifted system; Y and Z do not
    // change.
    expectNear(local.base, {-95, 5, 0}, 1e-9, "active system");
    // A setup's body is fitted in its machining system, whichever is active.
    ComponentId const setup = p.addSetup(p.world->getId())->getId();
    // The shifted system is still active here, so a result at X 5 can only come from the setup's
    // own system, the world.
    CylinderBody ofSetup;
    ASSERT_EQ(fitCylinder(p.project, setup, {cube}, &ofSetup), FitDone);
    expectNear(ofSetup.base, {5, 5, 0}, 1e-9, "machining system");
}

// A real part: the cylinder round a bearing from Open CASCADE's samples
// holds every vertex, and its circle is the smallest, resting on points no
// half circle holds.
TEST(StockBodies, FitsARealPartWithTheSmallestCylinder)
{
    std::string const path = "/usr/share/opencascade/data/stl/bearing.stl";
    // The part comes from an installed package, so a machine without it skips the test instead of
    // failing.
    if (!std::ifstream(path))
        GTEST_SKIP() << "occt-misc is not installed";
    StockProject p;
    auto part = boost::make_shared<TriMeshComponent>();
    p.project->beginTransaction("part");
    ComponentId const id = p.project->addComponent(part);
    part->getMeshForWrite() = exchange::readStlFile(path);
    p.project->endTransaction(true);
    // Guards the loops below, which would check nothing if the file had been read as an empty
    // mesh.
    ASSERT_GT(part->getMesh()->vertices.size(), 1000u);

    for (int axis = 0; axis < 3; ++axis) {
        CylinderBody body;
        body.axis = axis;
        ASSERT_EQ(fitCylinder(p.project, -1, {id}, &body), FitDone) << axis;
        // The two coordinates across the axis: Y and Z for axis 0, X and Z for axis 1, X and Y for
        // axis 2.
        int const u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
        double const r = body.diameter / 2;
        // Angles, seen from the centre, of the vertices that lie on the circle itself within a
        // relative 1e-9.
        std::vector<double> resting;
        for (PointNd<3> const& q : part->getMesh()->vertices) {
            double const d = std::hypot(q[u] - body.base[u], q[v] - body.base[v]);
            ASSERT_LE(d, r * (1 + 1e-9)) << axis;
            ASSERT_GE(q[axis], body.base[axis] - 1e-9) << axis;
            ASSERT_LE(q[axis], body.base[axis] + body.length + 1e-9) << axis;
            if (d >= r * (1 - 1e-9))
                resting.push_back(std::atan2(q[v] - body.base[v], q[u] - body.base[u]));
        }
        // One point on the circle cannot fix it: the circle could shrink towards that point.
        ASSERT_GE(resting.size(), 2u) << axis;
        std::sort(resting.begin(), resting.end());
        // The sorted angles run from -pi to pi, so the gap across that seam, from the last angle
        // round to the first, is taken here and the others in the loop. Points at 0 and pi give
        // two gaps of pi, which is still allowed. Points at 0, 1 and 2 leave about 4.28, and the
        // circle could then move towards them and shrink.
        double gap = resting.front() + 2 * util::pi - resting.back();
        for (std::size_t i = 1; i < resting.size(); ++i)
            gap = std::max(gap, resting[i] - resting[i - 1]);
        EXPECT_LE(gap, util::pi + 1e-6) << axis;
    }
}

TEST(StockBodies, OkRefusesValuesThatMakeNoBodyAndSaysWhy)
{
    // Comparisons with a NaN are false, so a plain test for values that are too small would let it
    // through; the rows with it make sure it is refused.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Each refused row has one bad value, and its reason is a word the message must hold. A length
    // of 1e-5 is refused although it is positive, so the limit lies above zero.
    struct CylinderCase {
        double length, diameter, accuracy;
        char const* reason;  // empty: accepted
    } const cylinders[] = {
        {1, 1, 0.001, ""},
        {1e-5, 1, 0.001, "length"},
        {-4, 1, 0.001, "length"},
        {nan, 1, 0.001, "length"},
        {1, 0, 0.001, "diameter"},
        {1, -2, 0.001, "diameter"},
        {1, 1, 0, "accuracy"},
        {1, 1, -0.1, "accuracy"},
    };
    for (CylinderCase const& c : cylinders) {
        CylinderBody body;
        body.length = c.length;
        body.diameter = c.diameter;
        body.accuracy = c.accuracy;
        std::string const problem = cylinderProblem(body);
        if (!*c.reason) {
            EXPECT_EQ(problem, "") << c.length << " " << c.diameter << " " << c.accuracy;
            continue;
        }
        // Position 0 means that the message starts with the common text; the word for the bad
        // value may stand anywhere in it.
        EXPECT_EQ(problem.find(invalidStockDimensionsText), 0u) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }

    // The corners may come in any order, as the first row shows with X and Z running down. What is
    // refused is a box without extent along an axis, which the message names, or a coordinate that
    // is not a number.
    struct BoxCase {
        PointNd<3> first, second;
        char const* reason;
    } const boxes[] = {
        {{10, 0, 5}, {0, 8, 0}, ""},
        {{0, 0, 0}, {10, 8, 0}, "in Z"},
        {{0, 0, 0}, {10, 0, 5}, "in Y"},
        {{3, 0, 0}, {3, 8, 5}, "in X"},
        {{0, 0, 0}, {10, nan, 5}, "numbers"},
    };
    for (BoxCase const& c : boxes) {
        BoxBody body;
        body.first = c.first;
        body.second = c.second;
        std::string const problem = boxProblem(body);
        if (!*c.reason) {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_EQ(problem.find(invalidStockDimensionsText), 0u) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }

    // A refused body changes nothing.
    StockProject p;
    BoxBody flat;
    flat.second = PointNd<3>(10, 10, 0);
    // Counted before the two refused calls and again after them, so a component added by either
    // would show.
    std::size_t const before = std::distance(p.project->getComponentBegin(), p.project->getComponentEnd());
    EXPECT_FALSE(createBoxBody(p.project, -1, flat).isValid());
    CylinderBody none;
    none.length = 0;
    EXPECT_FALSE(createCylinderBody(p.project, -1, none).isValid());
    EXPECT_EQ(std::size_t(std::distance(p.project->getComponentBegin(), p.project->getComponentEnd())), before);
}

// The base is (1, 2, 3), the length 10 and the diameter the default 1. Along X the body so runs
// from 1 to 11 and reaches 0.5 to either side of Y 2 and Z 3. Each body is made with a call of its
// own, which is why a single undo at the end removes just the last.
TEST(StockBodies, FreeCylinderStandsAlongItsAxisAndIsOneUndoStep)
{
    StockProject p;
    struct Case {
        int axis;
        PointNd<3> low, high;
    } const cases[] = {
        {0, {1, 1.5, 2.5}, {11, 2.5, 3.5}},
        {1, {0.5, 2, 2.5}, {1.5, 12, 3.5}},
        {2, {0.5, 1.5, 3}, {1.5, 2.5, 13}},
    };
    for (Case const& c : cases) {
        CylinderBody values;
        values.base = PointNd<3>(1, 2, 3);
        values.length = 10;
        values.axis = c.axis;
        ComponentId const id = createCylinderBody(p.project, -1, values);
        ASSERT_TRUE(id.isValid());
        EXPECT_EQ(p.undoName(), createCylindricalBodyTransaction);
        boost::shared_ptr<TriMeshComponent> body = p.mesh(id);
        ASSERT_TRUE(body && body->getMesh());
        // The counts follow from the default diameter 1 and accuracy 0.001: 50 segments, so 102
        // vertices and 200 triangles.
        EXPECT_EQ(body->getMesh()->vertices.size(), 102u);
        EXPECT_EQ(body->getMesh()->faces.size(), 200u);
        geom::BoundingBox<PointNd<3>> const b = boundsOf(*body->getMesh());
        // The ring's corners reach the circle; its flats lie within the
        // accuracy inside it.
        expectNear(b.min, c.low, values.accuracy, "low");
        expectNear(b.max, c.high, values.accuracy, "high");
        EXPECT_EQ(body->getParams().getParam<int>("Translucent"), 1);
        // A free body carries no setup values.
        EXPECT_FALSE(body->getParams().hasParam("Cylinder Length"));
    }

    // The last one goes with one undo and comes back with one redo.
    std::size_t const count = std::distance(p.project->getComponentBegin(), p.project->getComponentEnd());
    p.project->undo();
    EXPECT_EQ(std::size_t(std::distance(p.project->getComponentBegin(), p.project->getComponentEnd())), count - 1);
    p.project->redo();
    EXPECT_EQ(std::size_t(std::distance(p.project->getComponentBegin(), p.project->getComponentEnd())), count);
}

TEST(StockBodies, SetupBodiesKeepTheirValuesInTheMachiningSystem)
{
    StockProject p;
    // The shift by 100 in X tells the two systems apart: parameters are kept in the machining
    // system, mesh vertices in world.
    ComponentId const shifted = p.addAxes(component::test::translation(100, 0, 0))->getId();
    boost::shared_ptr<OperationSetupComponent> setup = p.addSetup(shifted, OperationSetupComponent::BoxStock);
    ComponentId const stock = setup->getStockIds().front();

    // Corners in any order make the same box; the values stay as entered.
    BoxBody box;
    box.first = PointNd<3>(10, 0, 5);
    box.second = PointNd<3>(0, 8, 0);
    // The setup already lists an empty body of the box kind, so that one is filled and its id
    // returned, and no second body is made.
    ASSERT_EQ(createBoxBody(p.project, setup->getId(), box), stock);
    EXPECT_EQ(p.undoName(), createRectangularBodyTransaction);
    boost::shared_ptr<TriMeshComponent> body = p.mesh(stock);
    ASSERT_TRUE(body->getMesh());
    EXPECT_EQ(body->getMesh()->vertices.size(), 8u);
    geom::BoundingBox<PointNd<3>> const b = boundsOf(*body->getMesh());
    // X from 0 to 10 in the machining system is 100 to 110 in world.
    expectNear(b.min, {100, 0, 0}, 1e-12, "box low");
    expectNear(b.max, {110, 8, 5}, 1e-12, "box high");
    util::Parameterized const& params = body->getParams();
    // "X Min" holds the first corner's X as entered, here the larger value. Code that reads these
    // parameters must not take Min as the lower bound.
    EXPECT_EQ(params.getParam<double>("X Min"), 10);
    EXPECT_EQ(params.getParam<double>("X Max"), 0);
    EXPECT_EQ(params.getParam<double>("Z Min"), 5);
    EXPECT_EQ(params.getParam<int>("Translucent"), 1);
    // The dialog opened again shows what was entered.
    BoxBody const back = readBoxStock(p.project, setup->getId());
    expectNear(back.first, box.first, 0, "first corner");
    expectNear(back.second, box.second, 0, "second corner");

    // Undo puts the empty body back, redo the box.
    p.project->undo();
    // The body is looked up by its id again after undo and redo, so the checks do not rest on the
    // pointer taken before. No mesh and a mesh without vertices both count as empty.
    EXPECT_FALSE(p.mesh(stock)->getMesh() && !p.mesh(stock)->getMesh()->vertices.empty());
    EXPECT_FALSE(p.mesh(stock)->getParams().hasParam("X Min"));
    p.project->redo();
    ASSERT_TRUE(p.mesh(stock)->getMesh());
    EXPECT_EQ(p.mesh(stock)->getMesh()->vertices.size(), 8u);

    // A setup without a cylinder gets one of its own, found next time.
    CylinderBody cylinder;
    cylinder.base = PointNd<3>(1, 2, 3);
    cylinder.axis = 0;
    cylinder.length = 4;
    cylinder.diameter = 2;
    cylinder.accuracy = 0.01;
    // The setup has box stock only, so this call has to make a body, add it to the setup's stock
    // and give it the cylinder kind; the lookup by type below finds it.
    ComponentId const made = createCylinderBody(p.project, setup->getId(), cylinder);
    ASSERT_TRUE(made.isValid());
    EXPECT_NE(made, stock);
    std::vector<ComponentId> cylinders;
    component::getStockComponentIdsOfType(setup, OperationSetupComponent::CylinderStock, &cylinders);
    EXPECT_EQ(cylinders, std::vector<ComponentId>{made});
    CylinderBody const read = readCylinderStock(p.project, setup->getId());
    expectNear(read.base, cylinder.base, 0, "cylinder base");
    EXPECT_EQ(read.axis, 0);
    EXPECT_EQ(read.length, 4);
    EXPECT_EQ(read.diameter, 2);
    EXPECT_EQ(read.accuracy, 0.01);
    util::Parameterized const& cp = p.mesh(made)->getParams();
    // The axis is stored as a direction, one parameter for each coordinate, and readCylinderStock
    // turns it back into the index 0.
    EXPECT_EQ(cp.getParam<double>("Axis X"), 1.0);
    EXPECT_EQ(cp.getParam<double>("Axis Z"), 0.0);
    geom::BoundingBox<PointNd<3>> const cb = boundsOf(*p.mesh(made)->getMesh());
    // X runs from 1 + 100 to 101 + 4, Y is 2 and Z is 3, each with the radius 1 to either side.
    // The tolerance is the accuracy, as the ring's flats may lie that far inside the circle.
    expectNear(cb.min, {101, 1, 2}, cylinder.accuracy, "cylinder low");
    expectNear(cb.max, {105, 3, 4}, cylinder.accuracy, "cylinder high");
    // Editing it again rebuilds the same body.
    cylinder.length = 6;
    EXPECT_EQ(createCylinderBody(p.project, setup->getId(), cylinder), made);
    // 101 + 6. Along the axis the end faces are flat and exact, so the tolerance can be far
    // smaller than across it.
    EXPECT_NEAR(boundsOf(*p.mesh(made)->getMesh()).max.x(), 107, 1e-9);
}

TEST(StockBodies, AbsentSetupValuesKeepTheDialogDefaults)
{
    StockProject p;
    boost::shared_ptr<OperationSetupComponent> setup =
        p.addSetup(p.world->getId(), OperationSetupComponent::CylinderStock);
    boost::shared_ptr<TriMeshComponent> body = p.mesh(setup->getStockIds().front());
    p.project->beginTransaction("values");
    // Only the axis and the length are set, so the read must take each value by itself: those
    // present from the body, the diameter and accuracy from the defaults. "Axis Y" alone is enough
    // to give axis 1.
    body->getParamsForWrite().setParam("Axis Y", 1.0);
    body->getParamsForWrite().setParam("Cylinder Length", 7.0);
    p.project->endTransaction(true);
    CylinderBody const read = readCylinderStock(p.project, setup->getId());
    EXPECT_EQ(read.axis, 1);
    EXPECT_EQ(read.length, 7);
    EXPECT_EQ(read.diameter, 1);
    EXPECT_EQ(read.accuracy, 0.001);
    // No setup, or a setup without the kind: all defaults.
    EXPECT_EQ(readCylinderStock(p.project, -1).axis, 2);
    // The setup has cylinder stock but no box, so the box read returns its default corners.
    EXPECT_EQ(readBoxStock(p.project, setup->getId()).second.x(), 0);
}

TEST(SweepBody, RequestCarriesTheFaceTheAngleAndTheAxis)
{
    StockProject p;
    // Only the world system: one choice, "World", shown first.
    std::vector<component::ListedAxes> choices = sweepAxesChoices(*p.project);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].name, "World");
    EXPECT_EQ(initialSweepAxesIndex(p.project, choices), 0);

    ComponentId const shifted = p.addAxes(component::test::translation(10, 0, 0))->getId();
    // Not made active, so that the initial choice has a wrong system to fall for.
    p.addAxes(component::test::translation(0, 0, 5));
    p.activate(shifted);
    choices = sweepAxesChoices(*p.project);
    ASSERT_EQ(choices.size(), 3u);
    // The active system is preselected. Index 1 is the shifted one, after "World" and before the
    // system added last.
    EXPECT_EQ(initialSweepAxesIndex(p.project, choices), 1);

    auto face = boost::make_shared<TriMeshComponent>();
    auto stl = boost::make_shared<TriMeshComponent>();
    p.project->beginTransaction("meshes");
    ComponentId const faceMesh = p.project->addComponent(face);
    // The id of a face in the CAD model is what sets this mesh apart from the other one, which
    // gets none.
    face->setOwningFaceId(77);
    p.project->addComponent(stl);
    p.project->endTransaction(true);
    // Lets the user pick just meshes that belong to a face: a mesh without a face id is refused,
    // and so is a component that is no mesh.
    CreateSweepFaceFilter filter;
    EXPECT_TRUE(filter.matches(face));
    EXPECT_FALSE(filter.matches(stl));
    EXPECT_FALSE(filter.matches(p.world));

    // The angle goes in as degrees and is passed on in radians, so 90 becomes pi / 2. The axis is
    // the Z axis of the chosen system, given by its origin (10, 0, 0) and its direction.
    SweepHelper const request = makeSweepRequest(p.project, faceMesh, 90, shifted);
    // The request carries the id of the face behind the mesh, not the mesh's own component id.
    EXPECT_EQ(request.faceId, 77);
    EXPECT_DOUBLE_EQ(request.angle, util::pi / 2);
    EXPECT_EQ(std::vector<double>(request.axisPoint, request.axisPoint + 3), std::vector<double>({10, 0, 0}));
    EXPECT_EQ(std::vector<double>(request.axisDirection, request.axisDirection + 3), std::vector<double>({0, 0, 1}));
    // Nothing picked and no such system: face -1 about the world Z.
    SweepHelper const bare = makeSweepRequest(p.project, -1, 180, -1);
    EXPECT_EQ(bare.faceId, -1);
    EXPECT_EQ(std::vector<double>(bare.axisPoint, bare.axisPoint + 3), std::vector<double>({0, 0, 0}));
    EXPECT_EQ(std::vector<double>(bare.axisDirection, bare.axisDirection + 3), std::vector<double>({0, 0, 1}));

    // An angle of 0 sweeps nothing, and more than a full turn either way is refused, as is an
    // infinite one. Exactly 360 is still accepted, and so are negative angles, which turn the
    // other way.
    for (double refused : {0.0, 361.0, -400.0, std::numeric_limits<double>::infinity()})
        EXPECT_NE(sweepAngleProblem(refused), "") << refused;
    for (double accepted : {180.0, -90.0, 360.0})
        EXPECT_EQ(sweepAngleProblem(accepted), "") << accepted;
}

TEST(SweepBody, TheCadPluginsAnswerIsToldAndLeavesNoUndoStep)
{
    StockProject p;
    // Taken before either run and compared at the end, so a step left by the first or the second
    // would show.
    std::string const before = p.undoName();
    // Without the CAD plug-in: -2, and the user hears which.
    plugin::setPluginFolder(std::string(CORVANE_BIN_DIR) + "/no-plugins-here");
    int const missing = runSweep(p.project, makeSweepRequest(p.project, -1, 90, -1));
    EXPECT_EQ(missing, -2);
    // The text has to name what is absent, as a bare failure would not tell the user what to
    // install.
    EXPECT_NE(sweepResultText(missing).find("CAD plug-in"), std::string::npos);
    // With it, no face to turn: 1, said as such.
    plugin::setPluginFolder(std::string(CORVANE_BIN_DIR) + "/Plugins");
    int const noFace = runSweep(p.project, makeSweepRequest(p.project, -1, 90, -1));
    // The plug-in folder is not part of the project and outlives this test, so it is set again
    // before the checks.
    plugin::setPluginFolder("");
    EXPECT_EQ(noFace, 1);
    EXPECT_NE(sweepResultText(noFace), "");
    // Result 0 has no text, so a caller can take an empty string as nothing to report.
    EXPECT_EQ(sweepResultText(0), "");
    EXPECT_EQ(p.undoName(), before);
}

}  // namespace
