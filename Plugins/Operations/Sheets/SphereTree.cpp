/*
 * Finds the floor triangle nearest to a point without measuring the distance to each one, and from
 * that the largest shroud distance. Triangles go in as leaf spheres, the build then joins them
 * under larger spheres, and the search skips a sphere that cannot hold anything nearer than the
 * best so far. This works only while each sphere encloses the triangles below it. Leaves must all
 * be inserted before the build, because leaf i of the nodes belongs to entry i of the identifiers.
 */
#include "Plugins/Operations/Sheets/SphereTree.h"

#include "Common/Util/ParamNumbers.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <queue>
#include <tuple>

namespace sheets {

namespace {

typedef geom::PointNd<3> P;

struct V {
    double x, y, z;
};
V sub(P const& a, P const& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dotv(V const& a, V const& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V crossv(V const& a, V const& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(V const& a) { return std::sqrt(dotv(a, a)); }
V scale(V const& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
// The zero vector for a vector of no length.
V unit(V const& a)
{
    double const l = len(a);
    return l > 0 ? scale(a, 1.0 / l) : V{0, 0, 0};
}
P add(P const& p, V const& v)
{
    P r;
    r[0] = p[0] + v.x;
    r[1] = p[1] + v.y;
    r[2] = p[2] + v.z;
    return r;
}
P mid(P const& a, P const& b)
{
    P r;
    for (int k = 0; k < 3; ++k)
        r[k] = (a[k] + b[k]) / 2;
    return r;
}

// Edge k runs from p[k] to p[(k + 1) % 3]. Squared lengths are enough to compare; the first of
// equal edges wins, and three equal points give 0.
int longestEdge(P const p[3])
{
    int best = 0;
    double bestLength = 0;
    for (int k = 0; k < 3; ++k) {
        V const e = sub(p[(k + 1) % 3], p[k]);
        double const l = dotv(e, e);
        if (l > bestLength) {
            bestLength = l;
            best = k;
        }
    }
    return best;
}

// Encloses the triangle in one sphere, or halves it until the pieces fit within the limit. The
// sphere on the longest edge is tried first, since it is the smallest possible when the third
// corner lies inside it. Pieces share the id, so one triangle may own several leaves.
void insertTriangle(P const p[3], int id, double limit, SphereTree& tree)
{
    int const b = longestEdge(p);
    P const& A = p[b];
    P const& B = p[(b + 1) % 3];
    P const& C = p[(b + 2) % 3];
    P centre = mid(A, B);
    double r = len(sub(A, centre));
    if (len(sub(C, centre)) > r) {
        // C lies outside the sphere on the longest edge: the circumcentre.
        V const u = unit(sub(B, A));
        V const w = unit(sub(C, A));
        V const n = unit(crossv(u, w));
        V const q = crossv(n, u);
        double const wq = dotv(w, q);
        if (wq != 0) {
            // Moves along q, the in-plane normal of AB, until the centre is level with the middle
            // of AC. With A (0,0,0), B (4,0,0) and C (2,3,0), s is 0.833, so the centre becomes
            // (2, 0.833, 0) and the radius 2.167 reaches all three corners.
            double const s = (len(sub(C, A)) / 2 - dotv(sub(centre, A), w)) / wq;
            centre = add(centre, scale(q, s));
        }
        r = len(sub(A, centre));
    }
    if (r <= limit) {
        SphereNode leaf;
        leaf.centre = centre;
        leaf.radius = r;
        // Node and identifier are added as a pair; the search relies on their having the same
        // index.
        tree.nodes.push_back(leaf);
        tree.leafIds.push_back(id);
        return;
    }
    int const e = longestEdge(p);
    // Ends the recursion for a sliver that still exceeds the limit; it gets no leaf.
    if (len(sub(p[(e + 1) % 3], p[e])) <= 0.00001)
        return;
    P const m = mid(p[e], p[(e + 1) % 3]);
    P first[3] = {p[0], p[1], p[2]};
    P second[3] = {p[0], p[1], p[2]};
    // Each half keeps one end of the split edge and takes the midpoint for the other, which
    // preserves the corner order.
    first[e] = m;
    second[(e + 1) % 3] = m;
    insertTriangle(first, id, limit, tree);
    insertTriangle(second, id, limit, tree);
}

}  // namespace

void addTriangleToSphereTree(FloorMesh const& mesh, int triangle, int id, SphereTree& tree)
{
    topo::mesh::TriMeshFacet const& face = mesh.faces[std::size_t(triangle)];
    P const p[3] = {mesh.vertices[std::size_t(face.idx[0])], mesh.vertices[std::size_t(face.idx[1])],
                    mesh.vertices[std::size_t(face.idx[2])]};
    // The huge limit keeps a triangle of ordinary size whole, as a single leaf.
    insertTriangle(p, id, 1e30, tree);
}

void buildSphereTree(SphereTree& tree)
{
    int const n = int(tree.leafIds.size());
    // Cuts off the internal nodes of an earlier build, so that building again starts from the
    // leaves alone.
    tree.nodes.resize(std::size_t(n));
    // No leaf, no tree; a single leaf is its own root, so that the search
    // never reads a leaf identifier that does not exist.
    if (n == 0) {
        tree.root = -1;
        return;
    }
    if (n == 1) {
        tree.root = 0;
        return;
    }
    tree.root = n;
    tree.nodes.push_back(SphereNode());
    std::deque<std::pair<int, std::vector<int>>> queue;
    std::vector<int> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        all[std::size_t(i)] = i;
    // Each entry pairs an internal node with the two or more leaves that it must cover.
    queue.emplace_back(n, std::move(all));
    while (!queue.empty()) {
        int const v = queue.front().first;
        std::vector<int> list = std::move(queue.front().second);
        queue.pop_front();
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (int leaf : list)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], tree.nodes[std::size_t(leaf)].centre[k]);
                hi[k] = std::max(hi[k], tree.nodes[std::size_t(leaf)].centre[k]);
            }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis])
                axis = k;
        // Sorting along the axis of widest spread keeps neighbours together. The sort is stable,
        // so leaves with equal centres keep their order and the same input gives the same tree.
        std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
            return tree.nodes[std::size_t(a)].centre[axis] < tree.nodes[std::size_t(b)].centre[axis];
        });
        P centre;
        centre[0] = centre[1] = centre[2] = 0;
        for (int leaf : list)
            for (int k = 0; k < 3; ++k)
                centre[k] += tree.nodes[std::size_t(leaf)].centre[k] / double(list.size());
        double radius = 0;
        // Adding the leaf's own radius makes the sphere hold whole leaf spheres, not just their
        // centres; without it the search could skip the nearest triangle.
        for (int leaf : list)
            radius = std::max(radius, len(sub(tree.nodes[std::size_t(leaf)].centre, centre)) +
                                          tree.nodes[std::size_t(leaf)].radius);
        tree.nodes[std::size_t(v)].centre = centre;
        tree.nodes[std::size_t(v)].radius = radius;
        // Five leaves split into 2 and 3. The list has at least two entries, so neither half is
        // empty, and n leaves end up with n - 1 internal nodes.
        std::size_t const half = list.size() / 2;
        std::vector<int> halves[2] = {std::vector<int>(list.begin(), list.begin() + long(half)),
                                      std::vector<int>(list.begin() + long(half), list.end())};
        for (int h = 0; h < 2; ++h) {
            int child = -1;
            if (halves[h].size() == 1) {
                child = halves[h].front();
                tree.nodes[std::size_t(child)].parent = v;
            } else if (!halves[h].empty()) {
                // Nodes are addressed by index throughout, because push_back may move the vector
                // and leave references dangling.
                child = int(tree.nodes.size());
                SphereNode node;
                node.parent = v;
                tree.nodes.push_back(node);
                queue.emplace_back(child, std::move(halves[h]));
            }
            (h == 0 ? tree.nodes[std::size_t(v)].firstChild : tree.nodes[std::size_t(v)].secondChild) = child;
        }
    }
}

// Of equally near triangles the one measured first stays, as only a smaller distance replaces the
// best.
bool findNearestTriangle(SphereTree const& tree, P const& p, std::function<double(int)> const& distance,
                         double* best, int* id)
{
    *best = 1e30;
    if (tree.root < 0)
        return false;
    int const leaves = int(tree.leafIds.size());
    // Smallest key first; equal keys in the order they were put in.
    typedef std::tuple<double, long, int> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    long order = 0;
    queue.emplace(0.0, order++, tree.root);
    while (!queue.empty()) {
        Entry const top = queue.top();
        // Keys come out in rising order, so nothing left in the queue can be nearer.
        if (std::get<0>(top) >= *best)
            break;
        queue.pop();
        int const v = std::get<2>(top);
        SphereNode const& node = tree.nodes[std::size_t(v)];
        // No point in the sphere is nearer than this: 5 from the centre of a sphere of radius 2
        // gives 3, and a point inside gives 0.
        double const lb = std::max(0.0, len(sub(p, node.centre)) - node.radius);
        if (lb >= *best)
            continue;
        if (node.firstChild < 0) {
            if (v >= leaves)
                continue;  // an internal node without children holds no triangle
            double const d = distance(tree.leafIds[std::size_t(v)]);
            if (d < *best) {
                *best = d;
                *id = tree.leafIds[std::size_t(v)];
            }
        } else {
            // Children wait under the parent's bound; their own is worked out only when they are
            // taken out.
            queue.emplace(lb, order++, node.firstChild);
            if (node.secondChild >= 0)
                queue.emplace(lb, order++, node.secondChild);
        }
    }
    return *best < 1e29;
}

// Within t of an end, the result snaps to that end. For a segment of length 10 and t 0.1, a
// projection at 4 gives parameter 0.4, one at 9.95 gives the end b and true, and one at 10.2 gives
// b and false.
bool projectPointOntoSegment(P const& a, P const& b, P const& p, double t, P* nearest, double* parameter)
{
    V const ab = sub(b, a);
    double const L = len(ab);
    if (L <= 1e-8) {
        *nearest = a;
        *parameter = 0;
        return false;
    }
    double const along = dotv(sub(p, a), ab) / L;
    if (along < t) {
        *nearest = a;
        *parameter = 0;
        return along > -t;
    }
    if (along > L - t) {
        *nearest = b;
        *parameter = 1;
        return along < L + t;
    }
    *parameter = along / L;
    *nearest = add(a, scale(ab, *parameter));
    return true;
}

int classifyPointInTriangle(P const& p, P const& a, P const& b, P const& c, double t)
{
    V n = crossv(sub(b, a), sub(c, a));
    n = dotv(n, n) > 0 ? unit(n) : V{0, 0, 0};
    // Signed distance of p from the edge, measured in the triangle's plane and positive towards
    // the inside; height above the plane does not count.
    auto side = [&](P const& from, P const& to) {
        double const l = len(sub(to, from));
        return l > 0 ? dotv(n, crossv(sub(to, from), sub(p, from))) / l : 0.0;
    };
    // The edges are tested in the order AB, CA, BC, and the first that p lies outside decides the
    // code.
    if (!(side(a, b) > -t))
        return 1;
    if (!(side(c, a) > -t))
        return 2;
    if (!(side(b, c) > -t))
        return 3;
    return 0;
}

double pointTriangleDistance(FloorMesh const& mesh, int triangle, P const& p, double tolerance)
{
    topo::mesh::TriMeshFacet const& face = mesh.faces[std::size_t(triangle)];
    P const& a = mesh.vertices[std::size_t(face.idx[0])];
    P const& b = mesh.vertices[std::size_t(face.idx[1])];
    P const& c = mesh.vertices[std::size_t(face.idx[2])];
    P q;
    double s = 0;
    switch (classifyPointInTriangle(p, a, b, c, tolerance)) {
    case 1:
        // The returned flag is not needed, since q is set in every case, clamped to the segment's
        // ends.
        projectPointOntoSegment(a, b, p, tolerance, &q, &s);
        return len(sub(p, q));
    case 2:
        projectPointOntoSegment(a, c, p, tolerance, &q, &s);
        return len(sub(p, q));
    case 3:
        projectPointOntoSegment(b, c, p, tolerance, &q, &s);
        return len(sub(p, q));
    default:
        return std::fabs(dotv(sub(p, a), unit(crossv(sub(b, a), sub(c, a)))));
    }
}

// Face index and identifier are the same number here, so the distance callback can use the
// identifier to look up the face.
double rotaryTopOfMaterial(FloorMesh const& floor, std::vector<P> const& shroudVertices)
{
    SphereTree tree;
    for (std::size_t i = 0; i < floor.faces.size(); ++i)
        addTriangleToSphereTree(floor, int(i), int(i), tree);
    buildSphereTree(tree);
    // Stays negative when there is no floor or no shroud vertex, which applyRotaryTopOfMaterial
    // takes as nothing measured.
    double dmax = -1e30;
    for (P const& p : shroudVertices) {
        double best = 1e30;
        int id = -1;
        findNearestTriangle(tree, p, [&](int t) { return pointTriangleDistance(floor, t, p, 1e-8); }, &best, &id);
        if (id != -1 && best < 1e29)
            dmax = std::max(dmax, best);
    }
    return dmax;
}

bool applyRotaryTopOfMaterial(util::Parameterized& params, double measured)
{
    // Written as a negation so that a NaN is turned away along with negative values.
    if (!(measured >= 0))
        return false;
    double const top = util::readNumberParam(params, "Top Material Z", 0.0);
    if (std::fabs(top - measured) <= 0.00001)
        return false;
    params.setParam("Top Material Z", measured);
    return true;
}

}  // namespace sheets
