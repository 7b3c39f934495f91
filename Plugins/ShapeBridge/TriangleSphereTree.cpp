/*
 * Finds the triangle nearest to a point through a binary tree of bounding spheres, with a few
 * vector helpers alongside. Triangles are added first, then build arranges them, and findNearest
 * searches what the last build produced. A child number of zero or more is an entry, that is one
 * triangle, while a negative number c stands for node -1 - c. The exact distance comes from the
 * caller's function, and the spheres serve only to avoid calling it for triangles that cannot win.
 */
#include "Plugins/ShapeBridge/TriangleSphereTree.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace shapebridge {

// A zero vector comes back unchanged, which avoids a division by zero.
geom::VecNd<3> normalised(geom::VecNd<3> const& v)
{
    double const n = std::sqrt(geom::dot(v, v));
    return n > 0 ? v * (1.0 / n) : v;
}

// Gives two unit vectors that form a right-handed frame with the unit vector d. Near the Z axis
// the cross product with Z would almost vanish, so Y is used there: d = (0, 0, 1) gives r1 = (1,
// 0, 0) and r2 = (0, 1, 0). r1 must not point at d, which is read again after r1 is written.
void referencePair(geom::VecNd<3> const& d, geom::VecNd<3>* r1, geom::VecNd<3>* r2)
{
    bool const nearZ = std::fabs(d[0]) < 1.0 / 64 && std::fabs(d[1]) < 1.0 / 64;
    *r1 = normalised(geom::cross(nearZ ? geom::VecNd<3>(0, 1, 0) : geom::VecNd<3>(0, 0, 1), d));
    *r2 = normalised(geom::cross(d, *r1));
}

// Returns 0 inside, or the first edge that p is not more than tolerance inside of: 1 for ab, 2 for
// ca, 3 for bc. For a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and tolerance 0.001, the point (1,
// 0.5, 0) gives 0 and (1, 0, 0) gives 1. The normal follows the winding, so either orientation
// works.
int classifyPointInTriangle(geom::PointNd<3> const& p, geom::PointNd<3> const& a, geom::PointNd<3> const& b,
                            geom::PointNd<3> const& c, double tolerance)
{
    geom::VecNd<3> const n = normalised(geom::cross(b - a, c - a));
    // Signed distance of p inside the edge from s to e, in the plane.
    auto inside = [&](geom::PointNd<3> const& s, geom::PointNd<3> const& e) {
        geom::VecNd<3> const edge = e - s;
        double const length = std::sqrt(geom::dot(edge, edge));
        return length > 0 ? geom::dot(geom::cross(edge, p - s), n) / length : -1.0;
    };
    if (inside(a, b) <= tolerance)
        return 1;
    if (inside(c, a) <= tolerance)
        return 2;
    if (inside(b, c) <= tolerance)
        return 3;
    return 0;
}

void TriangleSphereTree::addTriangle(topo::mesh::TriMesh3 const& mesh, int triangle)
{
    topo::mesh::TriMeshFacet const& f = mesh.faces[triangle];
    geom::PointNd<3> const& a = mesh.vertices[f.idx[0]];
    geom::PointNd<3> const& b = mesh.vertices[f.idx[1]];
    geom::PointNd<3> const& c = mesh.vertices[f.idx[2]];
    Sphere s;
    for (int i = 0; i < 3; ++i)
        s.centre[i] = (a[i] + b[i] + c[i]) / 3.0;
    // Centred on the centroid, the sphere must reach the farthest corner to contain the whole
    // triangle.
    s.radius = std::max({geom::distance(s.centre, a), geom::distance(s.centre, b), geom::distance(s.centre, c)});
    m_entrySpheres.push_back(s);
    m_entryTriangles.push_back(triangle);
}

int TriangleSphereTree::buildNode(std::vector<int>& entries, int begin, int end)
{
    Node node;
    geom::PointNd<3> lo = m_entrySpheres[entries[begin]].centre, hi = lo;
    for (int i = begin; i < end; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], m_entrySpheres[entries[i]].centre[k]);
            hi[k] = std::max(hi[k], m_entrySpheres[entries[i]].centre[k]);
        }
    for (int k = 0; k < 3; ++k)
        node.sphere.centre[k] = 0.5 * (lo[k] + hi[k]);
    // Each child sphere must fit entirely, so its own radius is added to the distance between the
    // centres.
    for (int i = begin; i < end; ++i) {
        Sphere const& s = m_entrySpheres[entries[i]];
        node.sphere.radius = std::max(node.sphere.radius, geom::distance(node.sphere.centre, s.centre) + s.radius);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis] - lo[axis])
            axis = k;
    std::sort(entries.begin() + begin, entries.begin() + end, [&](int x, int y) {
        return m_entrySpheres[x].centre[axis] < m_entrySpheres[y].centre[axis];
    });
    // The node takes its slot before its children are built, so the root is node 0.
    int const index = int(m_nodes.size());
    m_nodes.push_back(node);
    // Halving by count keeps the tree balanced even when centres coincide: five entries split into
    // two and three.
    int const mid = begin + (end - begin) / 2;
    int const ranges[2][2] = {{begin, mid}, {mid, end}};
    for (auto const& r : ranges) {
        if (r[1] - r[0] < 1)
            continue;
        int const child = r[1] - r[0] == 1 ? entries[r[0]] : -1 - buildNode(entries, r[0], r[1]);
        // Fetched only after the recursion, which may grow m_nodes and move its elements.
        Node& n = m_nodes[index];
        n.children[n.numChildren++] = child;
    }
    return index;
}

void TriangleSphereTree::build()
{
    m_nodes.clear();
    m_hasRoot = !m_entrySpheres.empty();
    if (!m_hasRoot)
        return;
    std::vector<int> entries(m_entrySpheres.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = int(i);
    // A single triangle needs no node: the root is then entry 0 itself, otherwise -1 for node 0.
    m_root = entries.size() == 1 ? 0 : -1 - buildNode(entries, 0, int(entries.size()));
}

bool TriangleSphereTree::findNearest(geom::PointNd<3> const& point, Distance const& distance, double* best,
                                     int* triangle) const
{
    *best = 1e30;
    *triangle = -1;
    if (!m_hasRoot)
        return false;
    // The least distance any triangle in the sphere can have, zero when the point lies within it.
    // A centre 10 away with radius 3 gives 7, so that sphere is passed over once a triangle at 6
    // is known. This holds only if distance measures from the same point.
    auto bound = [&](Sphere const& s) { return std::max(0.0, geom::distance(point, s.centre) - s.radius); };
    auto sphereOf = [&](int child) -> Sphere const& {
        return child >= 0 ? m_entrySpheres[child] : m_nodes[-1 - child].sphere;
    };
    typedef std::pair<double, int> Pending;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
    pending.emplace(bound(sphereOf(m_root)), m_root);
    // The queue yields the smallest bound first, so once that is not below the best distance,
    // nothing still pending can improve on it.
    while (!pending.empty() && pending.top().first < *best) {
        int const child = pending.top().second;
        pending.pop();
        if (child >= 0) {
            double const d = distance(m_entryTriangles[child]);
            if (d < *best) {
                *best = d;
                *triangle = m_entryTriangles[child];
            }
            continue;
        }
        Node const& node = m_nodes[-1 - child];
        for (int i = 0; i < node.numChildren; ++i)
            pending.emplace(bound(sphereOf(node.children[i])), node.children[i]);
    }
    return *triangle >= 0;
}

}  // namespace shapebridge
