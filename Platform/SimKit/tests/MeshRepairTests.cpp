/*
 * Runs repairMesh on meshes whose defects are known beforehand and compares its report with
 * figures worked out by hand or noted beside real STL files. The table-driven tests go one way for
 * each case: build or read a mesh, damage it if it is a box, set the gap limit, repair in place,
 * then check closure, volume and the case's own counts. The other tests join boxes with append to
 * see how shells that touch, nest or overlap are told apart. The mesh is changed by the repair, so
 * each case starts from a fresh one.
 */
#include "Exchange/StlReader.h"
#include "Platform/SimKit/MeshRepair.h"
#include "Platform/SimKit/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using simkit::RepairOptions;
using simkit::RepairReport;
using simkit::repairMesh;
using simkit_test::box;
using simkit_test::soup;
using topo::mesh::TriMesh3;

namespace {

// Swapping two corners reverses the winding, and with it the side the facet faces, while its
// vertices stay where they are.
void flip(TriMesh3& m, std::size_t f) { std::swap(m.faces[f].idx[1], m.faces[f].idx[2]); }

}  // namespace

TEST(MeshRepair, MendsTheUsualDefectsOfABox)
{
    // A 10 x 20 x 5 box as an STL file gives it, each case with one defect.
    struct Case {
        char const* name;
        std::function<void(TriMesh3&)> damage;
        // Goes into maxGapPerimeter. A negative limit does not turn filling off: at -1 a single
        // missing facet is still put back.
        double maxGap;
        bool closed;
        // Compared only when the case expects a closed mesh, so the 0 of an open case is never
        // read.
        double volume;
        std::function<void(RepairReport const&)> check;
    } const cases[] = {
        {"as read", [](TriMesh3&) {}, -1, true, 1000,
         [](RepairReport const& r) {
             // 12 facets bring 3 corners each, 36 in all, and the box has 8, so 28 are merged
             // away.
             EXPECT_EQ(28u, r.weldedVertices);
             EXPECT_EQ(0u, r.flippedFacets);
             EXPECT_EQ(1u, r.shells);
             EXPECT_FALSE(r.addedFacets || r.degenerateFacets || r.duplicateFacets || r.selfIntersections);
         }},
        {"one facet turned", [](TriMesh3& m) { flip(m, 7); }, -1, true, 1000,
         [](RepairReport const& r) { EXPECT_EQ(1u, r.flippedFacets); }},
        {"first facet turned", [](TriMesh3& m) { flip(m, 0); }, -1, true, 1000,
         [](RepairReport const& r) { EXPECT_EQ(1u, r.flippedFacets); }},
        {"orientation shuffled",
         [](TriMesh3& m) {
             // Six of the twelve facets are turned, so the count is 6 whichever half is taken as
             // the right way round at first.
             for (std::size_t f : {1, 2, 5, 8, 9, 11})
                 flip(m, f);
         },
         -1, true, 1000, [](RepairReport const& r) { EXPECT_EQ(6u, r.flippedFacets); }},
        {"inside out",
         [](TriMesh3& m) {
             for (std::size_t f = 0; f < m.faces.size(); ++f)
                 flip(m, f);
         },
         -1, true, 1000,
         [](RepairReport const& r) {
             // All facets agree with their neighbours here, so only the shell as a whole shows the
             // fault: it counts as one inverted shell, and its 12 facets as flipped too.
             EXPECT_EQ(12u, r.flippedFacets);
             EXPECT_EQ(1u, r.invertedShells);
         }},
        {"a facet missing", [](TriMesh3& m) { m.faces.erase(m.faces.begin() + 4); }, -1, true, 1000,
         [](RepairReport const& r) {
             EXPECT_EQ(1u, r.filledGaps);
             EXPECT_EQ(1u, r.addedFacets);
         }},
        {"the top missing, gap allowed", [](TriMesh3& m) { m.faces.erase(m.faces.begin() + 8, m.faces.begin() + 10); },
         61, true, 1000,
         [](RepairReport const& r) {
             // The rim of the 10 x 20 face is 2 * (10 + 20) = 60 long, just under the limit of 61.
             // Its four edges take two triangles.
             EXPECT_EQ(1u, r.filledGaps);
             EXPECT_EQ(2u, r.addedFacets);
         }},
        {"the top missing, gap too long",
         [](TriMesh3& m) { m.faces.erase(m.faces.begin() + 8, m.faces.begin() + 10); }, 59, false, 0,
         [](RepairReport const& r) {
             // The same rim of 60 is over the limit of 59, so the loop stays open with its four
             // edges and nothing is added.
             EXPECT_EQ(1u, r.openLoops);
             EXPECT_EQ(4u, r.boundaryEdges);
             EXPECT_EQ(0u, r.addedFacets);
         }},
        {"a corner apart by less than the weld", [](TriMesh3& m) { m.vertices[5][2] += 4e-5; }, 0, true, 1000,
         [](RepairReport const&) {}},
        {"degenerate, broken and repeated facets",
         [](TriMesh3& m) {
             // A copy: the changes below build on one another in f and leave facet 3 itself as it
             // was.
             topo::mesh::TriMeshFacet f = m.faces[3];
             m.faces.push_back(f);  // repeated
             f.idx[2] = f.idx[0];
             m.faces.push_back(f);  // two corners the same after welding
             f.idx[2] = 1000;
             m.faces.push_back(f);  // no such corner
             m.vertices.push_back(geom::PointNd<3>(0, std::numeric_limits<double>::quiet_NaN(), 0));
             // This index is in range, unlike the 1000 above, so only a look at the coordinates
             // can reject the facet.
             f.idx[2] = static_cast<std::int32_t>(m.vertices.size()) - 1;
             m.faces.push_back(f);  // a corner that is not a number
         },
         0, true, 1000,
         [](RepairReport const& r) {
             // The four facets pushed are each counted once, under one heading: 1 repeated, 1
             // degenerate, 2 invalid.
             EXPECT_EQ(1u, r.duplicateFacets);
             EXPECT_EQ(1u, r.degenerateFacets);
             EXPECT_EQ(2u, r.invalidFacets);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh3 m = soup(box(0, 0, 0, 10, 20, 5));
        c.damage(m);
        RepairOptions o;
        o.maxGapPerimeter = c.maxGap;
        RepairReport r = repairMesh(m, o);
        EXPECT_EQ(c.closed, r.closed());
        if (c.closed) {
            // Tight enough to show where a weld puts the corner: the one moved by 4e-5 has to end
            // at the place of its unmoved copies, or the volume would be off by far more than
            // 1e-9.
            EXPECT_NEAR(c.volume, r.volume, 1e-9);
            // Vertices that no facet uses must be gone too, such as the one that is not a number.
            EXPECT_EQ(8u, m.vertices.size());
        }
        c.check(r);
        // Repairing again changes nothing.
        TriMesh3 again = m;
        // The options must be the same: with a larger gap limit, the case left open at 59 would be
        // filled now.
        RepairReport second = repairMesh(again, o);
        EXPECT_FALSE(second.changedMesh());
    }
}

TEST(MeshRepair, SharedWallsCancelAndCavitiesFaceIn)
{
    // Two boxes written as one mesh with the wall between them twice, facing
    // apart: one solid.
    TriMesh3 two = box(0, 0, 0, 10, 10, 10);
    simkit_test::append(two, box(0, 0, 10, 10, 10, 20));
    RepairReport r = repairMesh(two);
    // The wall is two triangles in each box, and all four go. A repeated facet facing the same
    // way, as in the test above, loses only the extra copy and counts 1.
    EXPECT_EQ(4u, r.duplicateFacets);
    EXPECT_TRUE(r.closed());
    EXPECT_EQ(1u, r.shells);
    EXPECT_NEAR(2000, r.volume, 1e-9);

    // A box inside a box, both facing out as a careless exporter writes
    // them: the inner one is the cavity.
    TriMesh3 hollow = box(0, 0, 0, 10, 10, 10);
    simkit_test::append(hollow, box(2, 2, 2, 8, 8, 8));
    r = repairMesh(hollow);
    EXPECT_EQ(2u, r.shells);
    EXPECT_EQ(1u, r.invertedShells);
    // The cavity is 6 on a side, so 6 * 6 * 6 = 216 comes off the outer 1000.
    EXPECT_NEAR(1000 - 216, r.volume, 1e-9);
    EXPECT_EQ(0u, r.selfIntersections);
}

TEST(MeshRepair, FindsWhereShellsRunThroughEachOther)
{
    TriMesh3 m = box(0, 0, 0, 10, 10, 10);
    simkit_test::append(m, box(5, 5, 5, 15, 15, 15));
    RepairOptions o;
    o.maxReportedIntersections = 5;
    RepairReport r = repairMesh(m, o);
    EXPECT_TRUE(r.closed());
    EXPECT_EQ(2u, r.shells);
    EXPECT_EQ(0u, r.invertedShells);  // overlapping, not nested: both face out
    EXPECT_GT(r.selfIntersections, 0u);
    // The list stops at the limit set above. It is asserted because the loop below would pass on
    // an empty list.
    ASSERT_EQ(5u, r.intersectionPoints.size());
    for (geom::PointNd<3> const& p : r.intersectionPoints) {
        // On a face of each box.
        auto onFace = [&](double lo, double hi) {
            // Both conditions are needed: (10, 20, 3) has a coordinate on a face plane of the box
            // from 0 to 10 but lies outside it. A true crossing such as (10, 5, 7) is on x = 10 of
            // the first box and on y = 5 of the second.
            bool in = true, face = false;
            for (int i = 0; i < 3; ++i) {
                in = in && p[i] >= lo - 1e-9 && p[i] <= hi + 1e-9;
                face = face || std::fabs(p[i] - lo) < 1e-9 || std::fabs(p[i] - hi) < 1e-9;
            }
            return in && face;
        };
        EXPECT_TRUE(onFace(0, 10) && onFace(5, 15)) << p[0] << " " << p[1] << " " << p[2];
    }
    // A clean sphere and boxes that only touch cross nowhere.
    TriMesh3 s = simkit_test::sphere(10, 3);
    EXPECT_EQ(0u, simkit::findSelfIntersections(s, 1e-9, 0, nullptr));
    TriMesh3 touching = box(0, 0, 0, 10, 10, 10);
    // The small box's face at x = 10 lies flat within the big one's, so contact in a shared plane
    // must not count as crossing.
    simkit_test::append(touching, box(10, 2, 2, 20, 8, 8));
    EXPECT_EQ(0u, simkit::findSelfIntersections(touching, 1e-9, 0, nullptr));
}

TEST(MeshRepair, RealFiles)
{
    // Figures beside each file as admesh finds them where it reports them.
    struct Case {
        std::string path;
        double maxGap;
        bool closed;
        double volume;  // 0: not checked
        std::function<void(RepairReport const&)> check;
    } const cases[] = {
        {"/usr/share/openscad/testdata/stl/adns2610_dev_circuit_inv.stl", -1, true, 1059.071,
         [](RepairReport const& r) {
             EXPECT_EQ(1u, r.shells);
             EXPECT_EQ(0u, r.flippedFacets);
         }},
        {"/usr/share/opencascade/data/stl/propeller.stl", -1, true, 1952924,
         [](RepairReport const& r) {
             EXPECT_EQ(1u, r.degenerateFacets);  // admesh: 1 degenerate facet, 4 reversed
             EXPECT_EQ(4u, r.flippedFacets);
         }},
        {"/usr/share/opencascade/data/stl/TR12J_OCC64K.stl", -1, true, 8720500,
         [](RepairReport const& r) {
             EXPECT_EQ(2u, r.addedFacets);  // admesh: 2 facets added
             EXPECT_GT(r.selfIntersections, 0u);
         }},
        // 244 edges with no partner (admesh too): 59 facets missing, put
        // back; 9 long cracks left open unless the caller allows gaps that
        // long.
        {"/usr/share/opencascade/data/stl/video_part.stl", -1, false, 0,
         [](RepairReport const& r) {
             EXPECT_EQ(59u, r.filledGaps);
             EXPECT_EQ(59u, r.addedFacets);
             EXPECT_EQ(9u, r.openLoops);
             // Each facet put back closes three open edges: 244 - 177 leaves 67, spread over the 9
             // loops.
             EXPECT_EQ(244u - 3 * 59, r.boundaryEdges);
             EXPECT_EQ(0u, r.unorientableShells);
         }},
        {"/usr/share/opencascade/data/stl/video_part.stl", 1e9, true, 2788223,
         [](RepairReport const& r) { EXPECT_EQ(122u, r.addedFacets); }},  // admesh: 122 added
        {"/usr/share/opencascade/data/stl/bearing.stl", -1, false, 0,
         [](RepairReport const& r) {
             EXPECT_EQ(16u, r.degenerateFacets);  // admesh: 16
             EXPECT_EQ(2u, r.shells);
             EXPECT_GT(r.openLoops, 0u);
         }},
        // Sixteen shells meeting at edges and running through each other.
        {"/usr/share/opencascade/data/stl/motor.stl", -1, true, 0,
         [](RepairReport const& r) {
             // Shells that share an edge give it more than two facets, yet each shell must still
             // find a consistent orientation.
             EXPECT_GT(r.nonManifoldEdges, 0u);
             EXPECT_GT(r.selfIntersections, 100u);
             EXPECT_EQ(0u, r.unorientableShells);
         }},
        {"/work/shared/fuzz/stl/ascii-upper-case.stl", -1, true, 0,
         [](RepairReport const& r) { EXPECT_EQ(1u, r.shells); }},
        // One corner of a copy moved to z = 1e20: a crack, not a gap to fill.
        {"/work/shared/fuzz/stl/stock-one-vertex-z1e20.stl", -1, false, 0,
         [](RepairReport const& r) {
             // Moving one corner of one facet parts two of its edges from their partners, which
             // leaves two open edges on the facet and two on its neighbours.
             EXPECT_EQ(4u, r.boundaryEdges);
             EXPECT_EQ(0u, r.addedFacets);
         }},
        {"/work/shared/fuzz/stl/stock-one-facet-z1e20.stl", -1, false, 0,
         [](RepairReport const& r) { EXPECT_EQ(3u, r.boundaryEdges); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        exchange::StlMeshPtr m = exchange::readStlFile(c.path);
        RepairOptions o;
        o.maxGapPerimeter = c.maxGap;
        RepairReport r = repairMesh(*m, o);
        EXPECT_EQ(c.closed, r.closed());
        if (c.volume > 0) {
            // Relative, as the sizes differ widely: about 0.1 for the volume of 1059.071, about
            // 872 for 8720500.
            EXPECT_NEAR(c.volume, r.volume, 1e-4 * c.volume);
        }
        c.check(r);
    }
}
