// The body a mesh sweeps about an axis: its silhouette, its step count from
// the tolerance, and that it comes out closed with the swept volume.
#include "Plugins/Operations/MeshOfRevolution.h"

#include "Platform/Engines/tests/MeshFixtures.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

using namespace operations;

namespace {

constexpr double kPi = 3.14159265358979323846;

RevolvedMesh triangles(std::vector<geom::PointNd<3>> const& points, std::vector<std::array<int, 3>> const& facets)
{
    RevolvedMesh m;
    m.vertices.assign(points.begin(), points.end());
    for (auto const& f : facets) {
        topo::mesh::TriMeshFacet t;
        t.idx[0] = f[0], t.idx[1] = f[1], t.idx[2] = f[2];
        m.faces.push_back(t);
    }
    return m;
}

// Every edge in exactly two facets: a closed surface.
bool closed(RevolvedMesh const& m)
{
    std::map<std::pair<int, int>, int> edges;
    for (auto const& f : m.faces)
        for (int k = 0; k < 3; ++k)
            ++edges[{std::min(f.idx[k], f.idx[(k + 1) % 3]), std::max(f.idx[k], f.idx[(k + 1) % 3])}];
    for (auto const& e : edges)
        if (e.second != 2)
            return false;
    return !edges.empty();
}

bool hasVertex(RevolvedMesh const& m, geom::PointNd<3> const& p)
{
    for (geom::PointNd<3> const& v : m.vertices)
        if (geom::distance(v, p) < 1e-9)
            return true;
    return false;
}

int steps(double angle, double tolerance, double rMax)
{
    return static_cast<int>(std::ceil(angle / (2 * std::acos(std::max(1 - tolerance / rMax, 0.0)))));
}

}  // namespace

// One triangle beside the axis: its three edges sweep, the triangle and its
// turned copy close the body, and the vertices of both ends weld onto the
// sweep's first and last rings.
TEST(MeshOfRevolution, TriangleBesideTheAxis)
{
    RevolvedMesh const tri = triangles({{5, 0, 0}, {7, 0, 0}, {6, 0, 2}}, {{0, 1, 2}});
    RevolvedMesh out;
    double const tol = 0.01, w = kPi / 2;
    buildMeshOfRevolution(tri, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1), w, tol, &out);
    int const n = steps(w, tol, 7);
    EXPECT_EQ(static_cast<std::size_t>(6 * n + 2), out.faces.size());
    EXPECT_EQ(static_cast<std::size_t>(3 * (n + 1)), out.vertices.size());
    EXPECT_TRUE(closed(out));
    // The end cap is the triangle turned a quarter right-handed about Z.
    EXPECT_TRUE(hasVertex(out, geom::PointNd<3>(0, 7, 0)));
    EXPECT_TRUE(hasVertex(out, geom::PointNd<3>(0, 6, 2)));
}

// A box swept about a tilted axis through a point off the origin: every
// vertex keeps its distance from the axis and its height along it, and the
// turned box closes the end.
TEST(MeshOfRevolution, BoxSweptAboutATiltedAxis)
{
    RevolvedMesh const box = *engine3d::fixtures::box(4, -0.5, 0, 8, 0.5, 3);
    geom::PointNd<3> const a(-2, 1, 0);
    geom::VecNd<3> const d = geom::VecNd<3>(1, 1, 1) * (1 / std::sqrt(3.0));
    double const w = kPi / 3, tol = 0.005;
    RevolvedMesh out;
    buildMeshOfRevolution(box, a, d, w, tol, &out);
    auto radius = [&](geom::PointNd<3> const& v) {
        geom::VecNd<3> c = geom::cross(d, v - a);
        return std::sqrt(geom::dot(c, c));
    };
    double rMin = 1e30, rMax = 0, hMin = 1e30, hMax = -1e30;
    for (geom::PointNd<3> const& v : box.vertices) {
        rMin = std::min(rMin, radius(v)), rMax = std::max(rMax, radius(v));
        hMin = std::min(hMin, geom::dot(v - a, d)), hMax = std::max(hMax, geom::dot(v - a, d));
    }
    for (geom::PointNd<3> const& v : out.vertices) {
        EXPECT_GE(radius(v), rMin - 1e-9);
        EXPECT_LE(radius(v), rMax + 1e-9);
        EXPECT_GE(geom::dot(v - a, d), hMin - 1e-9);
        EXPECT_LE(geom::dot(v - a, d), hMax + 1e-9);
    }
    // Rodrigues' turn of each corner by w about the axis.
    for (geom::PointNd<3> const& v : box.vertices) {
        geom::VecNd<3> const r = v - a;
        geom::PointNd<3> const turned = a + r * std::cos(w) + geom::cross(d, r) * std::sin(w) +
                                        d * (geom::dot(d, r) * (1 - std::cos(w)));
        bool found = false;
        for (geom::PointNd<3> const& q : out.vertices)
            found = found || geom::distance(q, turned) <= tol;
        EXPECT_TRUE(found);
    }
}

TEST(MeshOfRevolution, SilhouetteRules)
{
    // All silhouette vertices on the axis: the step is half a turn.
    RevolvedMesh const onAxis = triangles({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, {{0, 1, 2}});
    RevolvedMesh out;
    buildMeshOfRevolution(onAxis, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1), 3 * kPi / 2, 0.01, &out);
    EXPECT_EQ(static_cast<std::size_t>(6 * 2 + 2), out.faces.size());

    // Three facets on one edge: that edge never sweeps, each open edge does.
    RevolvedMesh const fan = triangles({{5, 0, 0}, {5, 0, 2}, {7, 0, 1}, {6, 1, 1}, {6, -1, 1}},
                                       {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}});
    buildMeshOfRevolution(fan, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1), kPi / 4, 0.01, &out);
    int const n = steps(kPi / 4, 0.01, geom::distance(geom::PointNd<3>(7, 0, 1), geom::PointNd<3>(0, 0, 1)));
    EXPECT_EQ(static_cast<std::size_t>(6 * 2 * n + 3 + 3), out.faces.size());

    // Appending keeps what the target held; replacing does not.
    boost::shared_ptr<RevolvedMesh> target = boost::make_shared<RevolvedMesh>(fan);
    addMeshOfRevolution(onAxis, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1), 3 * kPi / 2, 0.01, target, false);
    EXPECT_EQ(3u + 14u, target->faces.size());
    addMeshOfRevolution(onAxis, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1), 3 * kPi / 2, 0.01, target, true);
    EXPECT_EQ(14u, target->faces.size());
}
