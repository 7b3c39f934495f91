#include "Exchange/StlReader.h"
#include "Platform/SimKit/MeshDistance.h"
#include "Platform/SimKit/MeshRepair.h"
#include "Platform/SimKit/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using simkit::MeshDistance;
using simkit::V3;

namespace {

// Every facet, for comparison.
double bruteDistance(topo::mesh::TriMesh3 const& m, V3 p)
{
    double best = std::numeric_limits<double>::infinity();
    auto at = [&](std::int32_t i) { return V3(m.vertices[i][0], m.vertices[i][1], m.vertices[i][2]); };
    for (topo::mesh::TriMeshFacet const& f : m.faces)
        best = std::min(best, norm(simkit::closestPointOnTriangle(p, at(f.idx[0]), at(f.idx[1]), at(f.idx[2])) - p));
    return best;
}

}  // namespace

TEST(MeshDistance, BoxDistancesAndSigns)
{
    MeshDistance d(simkit_test::box(0, 0, 0, 10, 20, 5));
    struct Case {
        V3 p;
        double expected;
    } const cases[] = {
        {{5, 10, 2.5}, -2.5},                        // centre: nearest the top and bottom
        {{1, 10, 2.5}, -1},                          // near the x = 0 side
        {{5, 5, 2.5}, -2.5},                         // over the top's diagonal
        {{15, 10, 2.5}, 5},                          // beside a face
        {{12, 23, 2.5}, std::sqrt(4.0 + 9.0)},       // beside an edge
        {{12, 23, 9}, std::sqrt(4.0 + 9.0 + 16.0)},  // beside a corner
        {{-1, -1, -1}, std::sqrt(3.0)},
        {{10, 20, 5}, 0},                            // on a corner
        {{5, 10, 5}, 0},                             // on a face
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.y << " " << c.p.z);
        EXPECT_NEAR(c.expected, d.signedDistance(c.p), 1e-12);
    }
    // Within a limit: beyond it, the limit with the sign.
    EXPECT_EQ(3, d.signedDistance(V3(50, 10, 2.5), 3));
    EXPECT_EQ(-1, d.signedDistance(V3(5, 10, 2.5), 1));
    EXPECT_NEAR(2, d.signedDistance(V3(12, 10, 2.5), 3), 1e-12);
    MeshDistance::Nearest n = d.nearest(V3(5, 10, 7));
    EXPECT_NEAR(2, n.distance, 1e-12);
    EXPECT_NEAR(5, n.point.z, 1e-12);
    EXPECT_GE(n.facet, 8);  // a facet of the top
    EXPECT_LE(n.facet, 9);
    EXPECT_EQ(-1, d.nearest(V3(5, 10, 7), 1).facet);
}

TEST(MeshDistance, SphereWithinItsChordError)
{
    double const r = 20;
    topo::mesh::TriMesh3 m = simkit_test::sphere(r, 4, 3, -2, 1);
    MeshDistance d(m);
    // The facets lie at most `gap` inside the sphere.
    double gap = r - d.nearest(V3(3, -2, 1)).distance;
    ASSERT_GT(gap, 0);
    ASSERT_LT(gap, 0.1);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-40, 40);
    for (int k = 0; k < 300; ++k) {
        V3 p(3 + u(rng), -2 + u(rng), 1 + u(rng));
        double exact = norm(p - V3(3, -2, 1)) - r;
        double got = d.signedDistance(p);
        ASSERT_NEAR(exact, got, gap + 1e-9) << p.x << " " << p.y << " " << p.z;
        if (std::fabs(exact) > gap) {
            ASSERT_EQ(exact < 0, got < 0);
        }
    }
}

TEST(MeshDistance, RingSearchFindsTheNearestFacetOfARealPart)
{
    // Against every facet: the search must stop neither early nor far off,
    // also for points outside the bins' grid.
    exchange::StlMeshPtr m = exchange::readStlFile("/usr/share/opencascade/data/stl/propeller.stl");
    simkit::repairMesh(*m);
    MeshDistance d(*m);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(-120, 120), y(-120, 120), z(-120, 120);
    for (int k = 0; k < 200; ++k) {
        V3 p(x(rng), y(rng), z(rng));
        ASSERT_DOUBLE_EQ(bruteDistance(*m, p), d.nearest(p).distance) << p.x << " " << p.y << " " << p.z;
    }
    for (V3 p : {V3(500, 0, 0), V3(-300, 400, -900), V3(0, 0, 1e4)})
        EXPECT_DOUBLE_EQ(bruteDistance(*m, p), d.nearest(p).distance);
}
