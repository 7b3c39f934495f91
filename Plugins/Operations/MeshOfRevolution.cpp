/*
 * Builds the closed body that a triangle mesh sweeps about an axis: strips of facets along the
 * silhouette edges, plus the mesh itself at the start and at the end angle. The geometry runs in a
 * frame about the axis, where a vertex is split into radius, angle and height, its angle is
 * advanced and the point is put together again. Strips and end meshes are made with points of
 * their own, so they hang together only after the weld that comes last.
 */
#include "Plugins/Operations/MeshOfRevolution.h"

#include "Plugins/Operations/MeshWeld.h"
#include "Plugins/Operations/OperationMeshes.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace operations {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A vector of length 1e-8 or less comes back unchanged, which avoids dividing by zero but means
// the result is not of unit length then.
geom::VecNd<3> unit(geom::VecNd<3> const& v)
{
    double const l = std::sqrt(geom::dot(v, v));
    return l > 1e-8 ? v * (1.0 / l) : v;
}

struct Edge {
    std::vector<geom::VecNd<3>> normals;
};

}  // namespace

// The result is emptied before the mesh is read, so out must point to another object than mesh. A
// null out does nothing.
void buildMeshOfRevolution(RevolvedMesh const& mesh, geom::PointNd<3> const& a, geom::VecNd<3> const& direction,
                           double w, double t, RevolvedMesh* out)
{
    if (!out)
        return;
    *out = RevolvedMesh();
    geom::VecNd<3> const d = unit(direction);
    // A frame about the axis with d x X = Y.
    geom::VecNd<3> const seed =
        std::fabs(d[0]) < 1.0 / 64 && std::fabs(d[1]) < 1.0 / 64 ? geom::VecNd<3>(0, 1, 0) : geom::VecNd<3>(0, 0, 1);
    // The seed is Y when d is close to Z and Z otherwise, so this cross product cannot vanish for
    // a unit d. For d = (0, 0, 1) it gives x = (1, 0, 0) and y = (0, 1, 0).
    geom::VecNd<3> const x = unit(geom::cross(seed, d));
    geom::VecNd<3> const y = geom::cross(d, x);
    auto angleOf = [&](geom::PointNd<3> const& v) {
        geom::VecNd<3> const r = v - a;
        return std::atan2(geom::dot(r, y), geom::dot(r, x));
    };
    auto radiusOf = [&](geom::PointNd<3> const& v) {
        geom::VecNd<3> const c = geom::cross(d, v - a);
        return std::sqrt(geom::dot(c, c));
    };

    // The middle of the mesh's angular span, in whichever of (-pi, pi] and
    // [0, 2 pi) spans it narrower, so a mesh across the seam is not split.
    double lo1 = 1e30, hi1 = -1e30, lo2 = 1e30, hi2 = -1e30;
    for (geom::PointNd<3> const& v : mesh.vertices) {
        double const b = angleOf(v);
        double const b2 = b < 0 ? b + 2 * kPi : b;
        lo1 = std::min(lo1, b), hi1 = std::max(hi1, b);
        lo2 = std::min(lo2, b2), hi2 = std::max(hi2, b2);
    }
    // Vertices at 170 and -170 degrees span 340 degrees in the first range but 20 in the second
    // (170 to 190), so the middle becomes 180 and not 0.
    double const m = hi1 - lo1 < hi2 - lo2 ? 0.5 * (lo1 + hi1) : 0.5 * (lo2 + hi2);
    // This points against the turn, but the silhouette test multiplies two dot products with it,
    // so its sign does not matter.
    geom::VecNd<3> const tangent = geom::cross(x * std::cos(m) + y * std::sin(m), d);

    // Each edge (smaller, larger index) with the normals of its facets.
    std::map<std::pair<int, int>, Edge> edges;
    for (topo::mesh::TriMeshFacet const& f : mesh.faces) {
        geom::VecNd<3> const n = unit(geom::cross(mesh.vertices[f.idx[1]] - mesh.vertices[f.idx[0]],
                                                  mesh.vertices[f.idx[2]] - mesh.vertices[f.idx[0]]));
        for (int k = 0; k < 3; ++k) {
            int const p = f.idx[k], q = f.idx[(k + 1) % 3];
            edges[{std::min(p, q), std::max(p, q)}].normals.push_back(n);
        }
    }
    // Open edges, and edges where the facets turn from facing the sweep to
    // facing away; an edge of three or more facets is never one.
    std::vector<std::pair<int, int>> silhouette;
    std::map<int, int> position;
    for (auto const& e : edges) {
        std::vector<geom::VecNd<3>> const& n = e.second.normals;
        // A product near zero counts as well, so a facet that lies along the sweep or has no area
        // puts its two-facet edges into the silhouette.
        if (n.size() == 1 || (n.size() == 2 && geom::dot(tangent, n[0]) * geom::dot(tangent, n[1]) < 1e-8)) {
            silhouette.push_back(e.first);
            position[e.first.first] = 0;
            position[e.first.second] = 0;
        }
    }
    int next = 0;
    double rMax = 0;
    for (auto& p : position) {
        // The numbers follow the map's order, in which the swept points are also pushed below, so
        // the points of a vertex start at (n + 1) times its number.
        p.second = next++;
        rMax = std::max(rMax, radiusOf(mesh.vertices[p.first]));
    }
    // A chord over the angle s leaves its arc by r * (1 - cos(s / 2)), solved here for s. With t =
    // 0.01 and rMax = 50 the step is about 0.04, and w = 0.5 takes 13 steps. The tolerance must be
    // above zero, or there is no finite count.
    double const step = rMax > 0 ? 2 * std::acos(std::max(1 - t / rMax, 0.0)) : kPi;
    int const n = std::max(1, static_cast<int>(std::ceil(w / step)));

    RevolvedMesh swept;
    for (auto const& p : position) {
        geom::PointNd<3> const& v = mesh.vertices[p.first];
        double const r = radiusOf(v), a0 = angleOf(v), h = geom::dot(v - a, d);
        for (int j = 0; j <= n; ++j) {
            double const b = a0 + j * w / n;
            swept.vertices.push_back(a + x * (r * std::cos(b)) + y * (r * std::sin(b)) + d * h);
        }
    }
    for (std::pair<int, int> e : silhouette) {
        // Turning the edge to run along the axis gives the strips a common winding: for an edge
        // parallel to d, both facets of a step face away from the axis.
        if (geom::dot(mesh.vertices[e.second] - mesh.vertices[e.first], d) < 0)
            std::swap(e.first, e.second);
        int const q = (n + 1) * position[e.first], r = (n + 1) * position[e.second];
        for (int i = 0; i < n; ++i) {
            topo::mesh::TriMeshFacet f1, f2;
            f1.idx[0] = q + i, f1.idx[1] = q + i + 1, f1.idx[2] = r + i;
            f2.idx[0] = q + i + 1, f2.idx[1] = r + i + 1, f2.idx[2] = r + i;
            swept.faces.push_back(f1);
            swept.faces.push_back(f2);
        }
    }

    // The mesh where the sweep starts and where it ends close the body.
    RevolvedMesh turned = mesh;
    double const c = std::cos(w), s = std::sin(w);
    for (geom::PointNd<3>& v : turned.vertices) {
        geom::VecNd<3> const r = v - a;
        double const h = geom::dot(r, d), rx = geom::dot(r, x), ry = geom::dot(r, y);
        v = a + x * (c * rx - s * ry) + y * (s * rx + c * ry) + d * h;
    }
    auto result = boost::make_shared<RevolvedMesh>(std::move(swept));
    appendMesh(mesh, result);
    appendMesh(turned, result);
    weldMeshVertices(*result, t);
    *out = std::move(*result);
}

void addMeshOfRevolution(RevolvedMesh const& mesh, geom::PointNd<3> const& axisPoint,
                         geom::VecNd<3> const& axisDirection, double angle, double tolerance,
                         boost::shared_ptr<RevolvedMesh>& target, bool replace)
{
    RevolvedMesh built;
    buildMeshOfRevolution(mesh, axisPoint, axisDirection, angle, tolerance, &built);
    // Replacing makes a new object, so other holders of the old mesh keep it unchanged, while
    // appending changes the mesh they share. The body is complete in built before the target is
    // touched.
    if (replace || !target)
        target = boost::make_shared<RevolvedMesh>(std::move(built));
    else
        appendMesh(built, target);
}

}  // namespace operations
