// The rotary top-of-material measurement: the sphere tree of the floor and
// its nearest-triangle search against a brute-force answer.
#include "Plugins/Operations/Sheets/RotaryTopOfMaterial.h"
#include "Plugins/Operations/Sheets/SphereTree.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Component/TriMeshComponent.h"

#include "Common/Util/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace sheets;
// Checks a sphere hierarchy over floor triangles and the height measurement built on it. gridFloor
// makes a mesh, treeOf turns each face into a leaf and then builds the inner nodes, and
// findNearestTriangle searches the result through a distance callback that the test supplies.
// Expected distances come from a plain loop over the faces or from figures that can be worked out
// by hand. The last test replaces a floor source that outlives the call, so it has to reset it
// before its locals go away.
typedef geom::PointNd<3> P;

namespace {

// A floor of n x n squares of side 1 at height z(x, y), two triangles each.
FloorMesh gridFloor(int n, double (*z)(double, double))
{
    FloorMesh mesh;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh.vertices.push_back(P(i, j, z(i, j)));
    // Vertices were pushed row by row with n + 1 in each row, so for n = 9 the corner (2, 3) is 3
    // * 10 + 2 = 32.
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            topo::mesh::TriMeshFacet a, b;
            a.idx[0] = at(i, j), a.idx[1] = at(i + 1, j), a.idx[2] = at(i + 1, j + 1);
            b.idx[0] = at(i, j), b.idx[1] = at(i + 1, j + 1), b.idx[2] = at(i, j + 1);
            mesh.faces.push_back(a);
            mesh.faces.push_back(b);
        }
    return mesh;
}

double flat(double, double)
{
    return 0;
}

double wavy(double x, double y)
{
    return 0.3 * std::sin(x) * std::cos(0.7 * y);
}

SphereTree treeOf(FloorMesh const& mesh)
{
    SphereTree tree;
    // Leaves go in face order, so leaf i stands for face i; the containment check indexes nodes by
    // face and depends on it.
    for (std::size_t i = 0; i < mesh.faces.size(); ++i)
        addTriangleToSphereTree(mesh, int(i), int(i), tree);
    buildSphereTree(tree);
    return tree;
}

}  // namespace

TEST(SphereTree, NearestTriangleMatchesBruteForce)
{
    FloorMesh const mesh = gridFloor(9, &wavy);
    SphereTree const tree = treeOf(mesh);
    // The 9 x 9 squares give 162 faces, whose leaves take slots 0 to 161; the root is expected
    // right after them.
    ASSERT_EQ(int(mesh.faces.size()), tree.root);
    // Each node's sphere holds the spheres of all leaves below it.
    for (std::size_t leaf = 0; leaf < mesh.faces.size(); ++leaf) {
        SphereNode const& l = tree.nodes[leaf];
        for (int v = l.parent; v >= 0; v = tree.nodes[std::size_t(v)].parent) {
            SphereNode const& n = tree.nodes[std::size_t(v)];
            double const d = std::sqrt(std::pow(l.centre[0] - n.centre[0], 2) + std::pow(l.centre[1] - n.centre[1], 2) +
                                       std::pow(l.centre[2] - n.centre[2], 2));
            // One sphere lies inside another when the centre distance plus the inner radius does
            // not exceed the outer radius; 1e-9 absorbs rounding.
            EXPECT_LE(d + l.radius, n.radius + 1e-9);
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> xy(-2, 11), z(-3, 3);
    for (int k = 0; k < 200; ++k) {
        P const p(xy(random), xy(random), z(random));
        double brute = 1e30;
        for (std::size_t t = 0; t < mesh.faces.size(); ++t)
            brute = std::min(brute, pointTriangleDistance(mesh, int(t), p, 1e-8));
        double best = 0;
        int id = -1;
        ASSERT_TRUE(findNearestTriangle(
            tree, p, [&](int t) { return pointTriangleDistance(mesh, t, p, 1e-8); }, &best, &id));
        EXPECT_DOUBLE_EQ(brute, best);
        // Near a shared edge or corner several triangles can be equally close, so the returned id
        // is checked by its distance, not against the loop's own pick.
        EXPECT_DOUBLE_EQ(brute, pointTriangleDistance(mesh, id, p, 1e-8));
    }
}

// A floor of no triangle finds nothing; one of one triangle finds it (the
// root is then the leaf itself, never an empty internal node).
TEST(SphereTree, EmptyAndSingleTriangleFloors)
{
    FloorMesh empty;
    SphereTree none = treeOf(empty);
    double best = 0;
    int id = -1;
    EXPECT_FALSE(findNearestTriangle(none, P(0, 0, 1), [](int) { return 0.0; }, &best, &id));
    EXPECT_EQ(-1, id);
    // A negative height means there was nothing to measure; applyRotaryTopOfMaterial turns such a
    // value down.
    EXPECT_LT(rotaryTopOfMaterial(empty, {P(0, 0, 1)}), 0);

    FloorMesh one = gridFloor(1, &flat);
    // Dropping the second face leaves the triangle (0, 0), (1, 0), (1, 1), which contains (0.9,
    // 0.1), so the distance is the plain height 2.
    one.faces.pop_back();
    SphereTree single = treeOf(one);
    ASSERT_EQ(1u, single.nodes.size());
    ASSERT_EQ(0, single.root);
    EXPECT_TRUE(findNearestTriangle(
        single, P(0.9, 0.1, 2), [&](int t) { return pointTriangleDistance(one, t, P(0.9, 0.1, 2), 1e-8); }, &best,
        &id));
    EXPECT_EQ(0, id);
    EXPECT_DOUBLE_EQ(2.0, best);

    // Coinciding vertices give a leaf of radius 0 at that point.
    FloorMesh dot;
    dot.vertices = {P(1, 2, 3), P(1, 2, 3), P(1, 2, 3)};
    dot.faces.resize(1);
    dot.faces[0].idx[1] = 1, dot.faces[0].idx[2] = 2;
    SphereTree point;
    addTriangleToSphereTree(dot, 0, 5, point);
    ASSERT_EQ(1u, point.nodes.size());
    EXPECT_DOUBLE_EQ(0.0, point.nodes[0].radius);
    EXPECT_DOUBLE_EQ(2.0, point.nodes[0].centre[1]);
}

TEST(SphereTree, RotaryTopOfMaterialIsTheFarthestShroudVertex)
{
    // Over the floor the distance is the height, so 0, 2.5 and 1 give 2.5. For (7, 4, 4) the
    // nearest floor point is (4, 4, 0), and 3 across with 4 up makes 5.
    FloorMesh const floor = gridFloor(4, &flat);
    // A vertex on the floor measures 0; the top comes from the farthest.
    EXPECT_DOUBLE_EQ(2.5, rotaryTopOfMaterial(floor, {P(1, 1, 0), P(2, 2, 2.5), P(3, 1, 1)}));
    // Beyond the floor's edge the distance is to the edge.
    EXPECT_DOUBLE_EQ(5.0, rotaryTopOfMaterial(floor, {P(7, 4, 4)}));

    util::Parameterized params;
    params.setParam("Top Material Z", 2.5);
    EXPECT_FALSE(applyRotaryTopOfMaterial(params, 2.500005));
    EXPECT_FALSE(applyRotaryTopOfMaterial(params, -1));
    EXPECT_TRUE(applyRotaryTopOfMaterial(params, 3.0));
    EXPECT_DOUBLE_EQ(3.0, params.getParam<double>("Top Material Z"));
}

TEST(SphereTree, PointTriangleClassification)
{
    P const a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    // The side is 0 over the triangle whatever the height, 1 beyond ab, 2 beyond ac and 3 beyond
    // bc.
    struct Case {
        P p;
        int side;
    } const cases[] = {{P(1, 1, 3), 0}, {P(1, -1, 0), 1}, {P(-1, 1, 0), 2}, {P(3, 3, 0), 3}, {P(1, 1e-9, 0), 0}};
    for (Case const& k : cases)
        EXPECT_EQ(k.side, classifyPointInTriangle(k.p, a, b, c, 1e-8)) << k.p[0] << "," << k.p[1];
    P q;
    double s = 0;
    // The foot at x = 1 on a segment of length 4 gives 0.25. A foot before a fails with the
    // parameter held at 0 instead of -0.25, and a segment without length fails too.
    EXPECT_TRUE(projectPointOntoSegment(a, b, P(1, 5, 0), 1e-8, &q, &s));
    EXPECT_DOUBLE_EQ(0.25, s);
    EXPECT_FALSE(projectPointOntoSegment(a, b, P(-1, 0, 0), 1e-8, &q, &s));
    EXPECT_DOUBLE_EQ(0.0, s);
    EXPECT_FALSE(projectPointOntoSegment(a, a, P(1, 0, 0), 1e-8, &q, &s));
}

TEST(SphereTree, RotaryUpdateMeasuresTheShroudInTheOperationsSystem)
{
    operations::test::OperationsProject p;
    boost::shared_ptr<Corvane2xOperation> op = p.add2x();
    op->getParamsForWrite().setParam("Cut Tolerance", 0.05);
    op->getParamsForWrite().setParam("Top Material Z", 1.0);
    // Moves the operation's system up by 10, which is why shroud vertices at z 13 should later
    // yield 13 - 10 = 3.
    boost::shared_ptr<component::AxesComponent> axes = p.addAxes(component::test::translation(0, 0, 10));
    p.geometry->getGeomIdsForWrite(0).insert(p.geometry->getGeomIdsForWrite(0).begin(), axes->getId());
    boost::shared_ptr<component::TriMeshComponent> shroud = boost::make_shared<component::TriMeshComponent>();
    shroud->getMeshForWrite() = boost::make_shared<FloorMesh>(gridFloor(2, &flat));
    for (P& v : shroud->getMeshForWrite()->vertices)
        v[2] = 13.0;  // 3 above the floor in the operation's system
    p.geometry->getGeomIdsForWrite(12).push_back(p.project->addComponent(shroud));

    double seenTolerance = 0;
    int calls = 0;
    // The callback captures locals by reference, so it must not stay installed past the end of the
    // test; the final call clears it.
    setFloorMeshSource([&](CorvaneOperation& operation, FloorMesh* floor) {
        ++calls;
        operation.getParams().getParam("Cut Tolerance", &seenTolerance);
        *floor = gridFloor(4, &flat);
        return true;
    });
    // Not in rotary mode: nothing is measured, nothing changes.
    updateRotaryTopMaterialZ(op, true);
    EXPECT_EQ(0, calls);
    op->getParamsForWrite().setParam("5X Rotary Mode", 1);
    updateRotaryTopMaterialZ(op, true);
    EXPECT_EQ(1, calls);
    // The floor is requested with the tolerance raised from 0.05 to 0.2; the next check shows that
    // the original value is put back.
    EXPECT_DOUBLE_EQ(0.2, seenTolerance);
    EXPECT_DOUBLE_EQ(0.05, op->getParams().getParam<double>("Cut Tolerance"));
    EXPECT_DOUBLE_EQ(3.0, op->getParams().getParam<double>("Top Material Z"));
    // Without a floor the top stays.
    op->getParamsForWrite().setParam("Top Material Z", 1.0);
    setFloorMeshSource([](CorvaneOperation&, FloorMesh*) { return false; });
    updateRotaryTopMaterialZ(op, false);
    EXPECT_DOUBLE_EQ(1.0, op->getParams().getParam<double>("Top Material Z"));
    setFloorMeshSource({});
}
