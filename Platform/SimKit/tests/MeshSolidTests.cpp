#include "Exchange/StlReader.h"
#include "GeomImpl/MeshRays.h"
#include "Platform/SimKit/MeshRepair.h"
#include "Platform/SimKit/MeshSolid.h"
#include "Platform/SimKit/tests/MeshFixtures.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <vector>

using simkit::MeshSolid;
using simkit::Range;
using simkit_test::box;

namespace {

std::vector<Range> rangesOf(MeshSolid const& s, int axis, double u, double v)
{
    std::vector<Range> out;
    s.ranges(axis, u, v, out);
    return out;
}

// Lines on a lattice whose lines run through every edge and corner of the
// mesh's facets: length times cell squared summed over the lines.
double latticeVolume(MeshSolid const& s, int axis, double lo, double hi, double step)
{
    double vol = 0;
    for (double u = lo; u <= hi + 1e-9; u += step)
        for (double v = lo; v <= hi + 1e-9; v += step)
            for (Range const& r : rangesOf(s, axis, u, v))
                vol += (r.hi - r.lo) * step * step;
    return vol;
}

}  // namespace

TEST(MeshSolid, LinesThroughEdgesAndCornersCountEachCrossingOnce)
{
    // The box's faces are split along diagonals; lines at every 0.5 run
    // through the diagonals, the face edges and the corners. A line inside
    // the outline must see the whole box, one on the outline all of it or
    // nothing, and the lattice must find the volume exactly: lines on the low
    // sides count, lines on the high sides do not.
    MeshSolid s(box(0, 0, 0, 10, 10, 10));
    for (int axis = 0; axis < 3; ++axis) {
        for (double u = -0.5; u <= 10.5; u += 0.5)
            for (double v = -0.5; v <= 10.5; v += 0.5) {
                std::vector<Range> r = rangesOf(s, axis, u, v);
                bool inside = u > 0 && u < 10 && v > 0 && v < 10;
                bool outside = u < 0 || u > 10 || v < 0 || v > 10;
                ASSERT_LE(r.size(), 1u) << axis << " " << u << " " << v;
                if (inside) {
                    ASSERT_EQ(1u, r.size()) << axis << " " << u << " " << v;
                }
                if (outside) {
                    ASSERT_TRUE(r.empty());
                }
                if (!r.empty()) {
                    EXPECT_EQ(0, r[0].lo);
                    EXPECT_EQ(10, r[0].hi);
                }
            }
        EXPECT_DOUBLE_EQ(1000, latticeVolume(s, axis, 0, 10, 0.5)) << axis;
    }
}

TEST(MeshSolid, OctahedronThroughItsCornersAndEdges)
{
    // |x| + |y| + |z| <= 5: corners on the axes, edges over the lattice.
    double const c[6][3] = {{5, 0, 0}, {-5, 0, 0}, {0, 5, 0}, {0, -5, 0}, {0, 0, 5}, {0, 0, -5}};
    int const f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    topo::mesh::TriMesh3 m = simkit_test::fromLists(c, f);
    MeshSolid s(m);
    struct Case {
        double u, v, half;
    } const cases[] = {{0, 0, 5}, {2, 0, 3}, {0, -2, 3}, {1, 1, 3}, {-1.5, 2, 1.5}, {2.5, 2.5, 0}, {6, 0, -1}};
    for (int axis = 0; axis < 3; ++axis)
        for (Case const& k : cases) {
            std::vector<Range> r = rangesOf(s, axis, k.u, k.v);
            if (k.half <= 0) {
                EXPECT_TRUE(r.empty()) << axis << " " << k.u << " " << k.v;
                continue;
            }
            ASSERT_EQ(1u, r.size()) << axis << " " << k.u << " " << k.v;
            EXPECT_DOUBLE_EQ(-k.half, r[0].lo);
            EXPECT_DOUBLE_EQ(k.half, r[0].hi);
        }
}

TEST(MeshSolid, WindingNumberJoinsOverlapsAndKeepsCavities)
{
    topo::mesh::TriMesh3 m = box(0, 0, 0, 10, 10, 10);
    simkit_test::append(m, box(5, 2, 2, 15, 8, 8));     // overlaps the first
    simkit_test::append(m, box(15, 2, 2, 20, 8, 8));    // touches the second
    simkit_test::append(m, box(2, 3, 3, 4, 7, 7), true);  // a cavity in the first
    MeshSolid s(m);
    std::vector<Range> r = rangesOf(s, 0, 5, 5);  // along x at y = 5, z = 5
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ(0, r[0].lo);
    EXPECT_EQ(2, r[0].hi);
    EXPECT_EQ(4, r[1].lo);
    EXPECT_EQ(20, r[1].hi);
    EXPECT_TRUE(s.contains(simkit::V3(12, 5, 5)));
    EXPECT_FALSE(s.contains(simkit::V3(3, 5, 5)));
    EXPECT_FALSE(s.contains(simkit::V3(12, 9, 5)));
    // A shell turned inside out on its own is no solid.
    topo::mesh::TriMesh3 inverted;
    simkit_test::append(inverted, box(0, 0, 0, 1, 1, 1), true);
    EXPECT_TRUE(rangesOf(MeshSolid(inverted), 2, 0.5, 0.5).empty());
}

TEST(MeshSolid, SkipsBrokenFacetsAndAnswersFromManyThreads)
{
    topo::mesh::TriMesh3 m = simkit_test::sphere(10, 3);
    topo::mesh::TriMeshFacet bad;
    bad.idx[0] = 0;
    bad.idx[1] = 1;
    bad.idx[2] = 99999;
    m.faces.push_back(bad);
    MeshSolid s(m);
    int const n = 64;
    std::vector<std::vector<Range>> serial(n * n), parallel(n * n);
    for (int k = 0; k < n * n; ++k)
        s.ranges(2, -10 + 20.0 * (k % n) / n, -10 + 20.0 * (k / n) / n, serial[k]);
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
    tbb::parallel_for(0, n * n, [&](int k) { s.ranges(2, -10 + 20.0 * (k % n) / n, -10 + 20.0 * (k / n) / n, parallel[k]); });
    for (int k = 0; k < n * n; ++k) {
        ASSERT_EQ(serial[k].size(), parallel[k].size());
        for (std::size_t i = 0; i < serial[k].size(); ++i) {
            EXPECT_EQ(serial[k][i].lo, parallel[k][i].lo);
            EXPECT_EQ(serial[k][i].hi, parallel[k][i].hi);
        }
    }
    // The line through the pole vertex (0, 0) sees the sphere's diameter.
    std::vector<Range> r = rangesOf(s, 0, 0, 0);
    ASSERT_EQ(1u, r.size());
    EXPECT_NEAR(20, r[0].hi - r[0].lo, 1e-9);
}

TEST(MeshSolid, RealPartsGiveOneVolumeAlongEveryAxis)
{
    // Repaired and closed: on each of the three grids every line has as many
    // entries as exits, and the three volumes agree with the enclosed one
    // within what the sampling at 1/200 of the size can tell.
    for (char const* name : {"propeller.stl", "shape.stl", "motor.stl"}) {
        SCOPED_TRACE(name);
        exchange::StlMeshPtr mesh = exchange::readStlFile(std::string("/usr/share/opencascade/data/stl/") + name);
        simkit::RepairReport rep = simkit::repairMesh(*mesh);
        ASSERT_TRUE(rep.closed());
        MeshSolid s(*mesh);
        simkit::Box3 b = s.bounds();
        std::vector<double> vols;
        std::vector<geom::RayCrossing> c;
        for (int axis = 0; axis < 3; ++axis) {
            int a1 = simkit::nextAxis(axis), a2 = simkit::nextNextAxis(axis);
            int const n = 200;
            double du = (b.hi[a1] - b.lo[a1]) / n, dv = (b.hi[a2] - b.lo[a2]) / n, vol = 0;
            for (int p = 0; p < n; ++p)
                for (int q = 0; q < n; ++q) {
                    double u = b.lo[a1] + (p + 0.5) * du, v = b.lo[a2] + (q + 0.5) * dv;
                    c.clear();
                    s.crossings(axis, u, v, c);
                    int w = 0;
                    for (geom::RayCrossing const& x : c)
                        w += x.sign;
                    ASSERT_EQ(0, w);
                    for (Range const& r : rangesOf(s, axis, u, v))
                        vol += (r.hi - r.lo) * du * dv;
                }
            vols.push_back(vol);
        }
        // The motor's shells run through each other: the solid is their
        // union, less than the sum of their volumes.
        double expected = std::string(name) == "motor.stl" ? vols[2] : rep.volume;
        for (double v : vols)
            EXPECT_NEAR(expected, v, 0.005 * expected);
        if (std::string(name) == "motor.stl") {
            EXPECT_LT(vols[2], rep.volume);
        }
    }
}
