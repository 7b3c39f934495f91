#include "Platform/SimKit/DexelMesh.h"

#include "Exchange/StlWriter.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

namespace simkit {

namespace {

// Cube corners are numbered by bits: 1 x, 2 y, 4 z. An edge of the split
// joins a corner to one holding all its bits and more, so it is named by its
// lower corner's node and the bits it adds (1..7); that key is the vertex's.
typedef std::uint64_t EdgeKey;
constexpr EdgeKey kCentreFlag = EdgeKey(1) << 63;

// A crossing never sits on a node: two vertices of a triangle would meet
// there and the facet would have no area.
constexpr double kEndMargin = 0.01;
// Faces further along a line than this many cells say little of the
// surface near a node.
constexpr double kReach = 2;

struct TetTable {
    int corners[6][4];
    // Per tetrahedron and inside-mask of its corners: up to two triangles,
    // each three edges as pairs of tetrahedron corners.
    int count[16];
    int tris[16][2][3][2];

    TetTable()
    {
        int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int t = 0; t < 6; ++t) {
            int c1 = 1 << axes[t][0];
            int c2 = c1 | (1 << axes[t][1]);
            int* c = corners[t];
            c[0] = 0, c[1] = c1, c[2] = c2, c[3] = 7;
            if (det(c) < 0)
                std::swap(c[1], c[2]);
        }
        for (int mask = 0; mask < 16; ++mask)
            build(mask);
    }

    static int bit(int corner, int axis) { return (corner >> axis) & 1; }
    static int det(int const* c)
    {
        int m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int a = 0; a < 3; ++a)
                m[r][a] = bit(c[r + 1], a) - bit(c[0], a);
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
               + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }

    // An even permutation of the tetrahedron's corners keeps it positive;
    // with the inside corners first the triangles' order follows from it.
    void build(int mask)
    {
        int inside = __builtin_popcount(mask);
        count[mask] = 0;
        if (inside == 0 || inside == 4)
            return;
        int p[4] = {0, 1, 2, 3};
        do {
            int inversions = 0;
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b)
                    inversions += p[a] > p[b];
            if (inversions % 2)
                continue;
            auto in = [&](int v) { return (mask >> p[v]) & 1; };
            auto set = [&](int tri, int k, int a, int b) {
                tris[mask][tri][k][0] = p[a];
                tris[mask][tri][k][1] = p[b];
            };
            if (inside == 1 && in(0)) {
                set(0, 0, 0, 1), set(0, 1, 0, 2), set(0, 2, 0, 3);
                count[mask] = 1;
                return;
            }
            if (inside == 3 && !in(0)) {
                set(0, 0, 0, 1), set(0, 1, 0, 3), set(0, 2, 0, 2);
                count[mask] = 1;
                return;
            }
            if (inside == 2 && in(0) && in(1)) {
                set(0, 0, 0, 2), set(0, 1, 0, 3), set(0, 2, 1, 3);
                set(1, 0, 0, 2), set(1, 1, 1, 3), set(1, 2, 1, 2);
                count[mask] = 2;
                return;
            }
        } while (std::next_permutation(p, p + 4));
    }
};

TetTable const& tetTable()
{
    static const TetTable table;
    return table;
}

Segment const* containing(Segment const* s, std::size_t n, double c)
{
    Segment const* it = std::upper_bound(s, s + n, c, [](double x, Segment const& g) { return x < g.lo; });
    if (it == s)
        return nullptr;
    --it;
    return c < it->hi ? it : nullptr;
}

// A plane normal to an axis: the axis, the cube layer along it, which side
// is material (0: below), the crossing coordinate.
typedef std::tuple<int, int, int, double> Plane;
// A flat cube by its indices along nextAxis(axis) and nextNextAxis(axis).
struct FlatCell {
    int u, v;
};
typedef std::map<Plane, std::vector<FlatCell>> PlaneCells;

struct SlabOut {
    std::vector<std::array<EdgeKey, 3>> tris;
    PlaneCells flats;
    PlaneCells::value_type* last[2] = {nullptr, nullptr};  // the planes met last
    void addFlat(Plane const& plane, FlatCell c)
    {
        for (int k = 0; k < 2; ++k)
            if (last[k] && last[k]->first == plane) {
                last[k]->second.push_back(c);
                std::swap(last[0], last[k]);
                return;
            }
        last[1] = last[0];
        last[0] = &*flats.emplace(plane, std::vector<FlatCell>()).first;
        last[0]->second.push_back(c);
    }
};

class Mesher {
public:
    Mesher(TriDexel const& model, DexelMeshOptions const& options) : m(model), opt(options)
    {
        for (int a = 0; a < 3; ++a)
            n[a] = model.count(a);
        words = (n[2] + 63) / 64;
        i1 = n[0] - 1;
        j1 = n[1] - 1;
    }
    // Only the cubes whose lower corner lies in [i0, i1) x [j0, j1).
    void limitTo(int ci0, int ci1, int cj0, int cj1)
    {
        i0 = std::max(ci0, 0), i1 = std::min(ci1, n[0] - 1);
        j0 = std::max(cj0, 0), j1 = std::min(cj1, n[1] - 1);
    }

    topo::mesh::TriMesh3 run();

private:
    TriDexel const& m;
    DexelMeshOptions opt;
    int n[3];
    int words;
    // The columns of cubes meshed.
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;

    bool border(int const* node) const
    {
        for (int a = 0; a < 3; ++a)
            if (node[a] <= 0 || node[a] >= n[a] - 1)
                return true;
        return false;
    }
    Segment const* line(int axis, int const* node, std::size_t* count) const
    {
        return m.segments(axis, node[nextAxis(axis)], node[nextNextAxis(axis)], count);
    }
    bool inside(int const* node) const
    {
        if (border(node))
            return false;
        std::size_t c;
        Segment const* s = line(2, node, &c);
        return containing(s, c, m.coord(2, node[2])) != nullptr;
    }
    int firstNodeAtOrAbove(double c) const
    {
        int k = int(std::ceil((c - m.origin().z) / m.cell() - 0.5));
        k = std::max(0, std::min(n[2], k));
        while (k > 0 && m.coord(2, k - 1) >= c)
            --k;
        while (k < n[2] && m.coord(2, k) < c)
            ++k;
        return k;
    }
    // Node states of z line (i, j), one bit a node; border nodes are out.
    void lineBits(int i, int j, std::uint64_t* w) const
    {
        std::fill(w, w + words, 0);
        if (i <= 0 || j <= 0 || i >= n[0] - 1 || j >= n[1] - 1)
            return;
        std::size_t c;
        Segment const* s = m.segments(2, i, j, &c);
        for (std::size_t g = 0; g < c; ++g) {
            int lo = std::max(1, firstNodeAtOrAbove(s[g].lo));
            int hi = std::min(n[2] - 1, firstNodeAtOrAbove(s[g].hi));
            for (int k = lo; k < hi;) {
                const int end = std::min(hi, (k & ~63) + 64);
                const int count = end - k;
                const std::uint64_t ones = count == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << count) - 1);
                w[k >> 6] |= ones << (k & 63);
                k = end;
            }
        }
    }

    EdgeKey key(int const* node, int dir) const
    {
        return ((EdgeKey(node[1]) * n[2] + node[2]) * n[0] + node[0]) * 8 + dir;
    }
    void decode(EdgeKey k, int* node, int* dir) const
    {
        *dir = int(k % 8);
        k /= 8;
        node[0] = int(k % n[0]);
        k /= n[0];
        node[2] = int(k % n[2]);
        node[1] = int(k / n[2]);
    }
    V3 nodePoint(int const* node) const { return V3(m.coord(0, node[0]), m.coord(1, node[1]), m.coord(2, node[2])); }

    // Parameter from the edge's lower node to its crossing, and the face a
    // line gave it when one did: the vertex takes that coordinate as it is,
    // so faces normal to an axis come out exactly flat.
    struct Crossing {
        double t = 0.5;
        int axis = -1;
        double at = 0;
    };
    static Crossing result(double t, int axis, double at);
    Crossing crossing(int const* a, int dir, bool aIn) const;
    struct Faces {
        bool found = false;
        bool upwards = false;  // the nearest face lies towards +axis
        double distance = 0;   // to it, in cells
        double at = 0;         // its coordinate
    };
    Faces faces(int const* node, bool in, int axis) const;
    int nearestFace(int const* node, bool in, Faces* f) const;
    static Crossing diagonal(int dir, Faces const* fa, int nearA, Faces const* fb, int nearB);
    V3 vertex(EdgeKey k) const
    {
        int a[3], dir;
        decode(k, a, &dir);
        return vertex(a, dir, inside(a));
    }
    V3 vertex(int const* a, int dir, bool aIn) const { return vertex(a, dir, crossing(a, dir, aIn)); }
    V3 vertex(int const* a, int dir, Crossing const& c) const
    {
        V3 p = nodePoint(a);
        for (int ax = 0; ax < 3; ++ax)
            if (dir >> ax & 1)
                p[ax] = ax == c.axis ? c.at : p[ax] + c.t * m.cell();
        return p;
    }

    void slab(int j, SlabOut& out) const;
    bool flatCube(int const* base, int states, Plane* plane, FlatCell* cell) const;
    void rectangles(Plane const& plane, std::vector<FlatCell> const& group, std::vector<std::array<EdgeKey, 3>>& tris,
                    std::vector<V3>& centres) const;
};

// The nearest face on each side of a node along the line of `axis` through
// it, within kReach cells: of the segment it is in, or of the gap it is in
// (none where the line does not agree with the node's state).
Mesher::Faces Mesher::faces(int const* node, bool in, int axis) const
{
    const double cell = m.cell();
    std::size_t c;
    Segment const* s = line(axis, node, &c);
    const double at = m.coord(axis, node[axis]);
    Segment const* it = std::upper_bound(s, s + c, at, [](double x, Segment const& g) { return x < g.lo; });
    Faces f;
    double upFace, downFace;
    if (in) {
        if (it == s || !(at < (it - 1)->hi))
            return f;
        upFace = (it - 1)->hi, downFace = (it - 1)->lo;
    } else {
        if (it != s && at < (it - 1)->hi)
            return f;
        if (it != s + c)
            upFace = it->lo;
        else
            upFace = at + 2 * kReach * cell;
        if (it != s)
            downFace = (it - 1)->hi;
        else
            downFace = at - 2 * kReach * cell;
    }
    const double up = (upFace - at) / cell, down = (at - downFace) / cell;
    if (up < kReach || down < kReach) {
        f.found = true;
        f.upwards = up <= down;
        f.distance = std::max(kEndMargin, std::min(up, down));
        f.at = f.upwards ? upFace : downFace;
    }
    return f;
}

// Off the nodes; a face a line gave stays exact unless it had to move.
Mesher::Crossing Mesher::result(double t, int axis, double at)
{
    Crossing c;
    c.t = std::max(kEndMargin, std::min(1 - kEndMargin, t));
    if (c.t == t)
        c.axis = axis, c.at = at;
    return c;
}

// The faces along the three lines through a node; returns the axis of the
// nearest (-1 for none).
int Mesher::nearestFace(int const* node, bool in, Faces* f) const
{
    int nearest = -1;
    for (int ax = 0; ax < 3; ++ax) {
        f[ax] = faces(node, in, ax);
        if (f[ax].found && (nearest < 0 || f[ax].distance < f[nearest].distance))
            nearest = ax;
    }
    return nearest;
}

Mesher::Crossing Mesher::crossing(int const* a, int dir, bool aIn) const
{
    int b[3];
    for (int ax = 0; ax < 3; ++ax)
        b[ax] = a[ax] + (dir >> ax & 1);
    const double cell = m.cell();
    if (dir == 1 || dir == 2 || dir == 4) {
        const int ax = dir == 1 ? 0 : dir == 2 ? 1 : 2;
        std::size_t c;
        Segment const* s = line(ax, a, &c);
        const double ca = m.coord(ax, a[ax]), cb = m.coord(ax, b[ax]);
        if (aIn) {
            // The first face where material ends from a on.
            Segment const* it =
                std::lower_bound(s, s + c, ca, [](Segment const& g, double x) { return g.hi < x; });
            if (it != s + c && it->hi <= cb)
                return result((it->hi - ca) / cell, ax, it->hi);
        } else {
            // The last face where material starts up to b.
            Segment const* it =
                std::upper_bound(s, s + c, cb, [](double x, Segment const& g) { return x < g.lo; });
            if (it != s && (it - 1)->lo >= ca)
                return result(((it - 1)->lo - ca) / cell, ax, (it - 1)->lo);
        }
        return Crossing();
    }
    Faces fa[3], fb[3];
    const int nearA = nearestFace(a, aIn, fa), nearB = nearestFace(b, !aIn, fb);
    return diagonal(dir, fa, nearA, fb, nearB);
}

    // A diagonal. With faces seen from both ends: the distance to the
    // surface varies linearly along the edge. At each end it is taken as the
    // nearest face along the three lines through it: for a plane that is
    // its distance over the largest component of its normal, the same factor
    // at both ends, so the crossing is exact; beside a convex edge it is the
    // distance itself.
Mesher::Crossing Mesher::diagonal(int dir, Faces const* fa, int nearA, Faces const* fb, int nearB)
{
    const bool seenA = nearA >= 0, seenB = nearB >= 0;
    if (seenA && seenB) {
        const double da = fa[nearA].distance, db = fb[nearB].distance;
        // One face nearest to both: the crossing lies on it.
        const bool oneFace = nearA == nearB && fa[nearA].at == fb[nearB].at && (dir >> nearA & 1);
        return result(da / (da + db), oneFace ? nearA : -1, fa[nearA].at);
    }
    // Faces seen from one end only (the other in the open beyond an edge).
    // For a plane, 1/t from that end is the sum over the edge's axes of the
    // step's direction over the signed distance to the face along the axis;
    // but the edge leaves the material no later than it reaches the first
    // face ahead of it (beside a convex corner that one decides).
    Faces const* f = seenA ? fa : seenB ? fb : nullptr;
    if (!f)
        return Crossing();
    double sum = 0, ahead = 2 * kReach;
    int used = 0, usedAxis = -1, aheadAxis = -1;
    for (int ax = 0; ax < 3; ++ax)
        if ((dir >> ax & 1) && f[ax].found) {
            // From a the step is +1 along each axis, from b -1.
            const bool towards = f[ax].upwards == (f == fa);
            sum += (towards ? 1 : -1) / f[ax].distance;
            ++used, usedAxis = ax;
            if (towards && f[ax].distance < ahead)
                ahead = f[ax].distance, aheadAxis = ax;
        }
    double t;
    int axis = -1;
    if (sum > 0 && (aheadAxis < 0 || 1 / sum < ahead)) {
        t = 1 / sum;
        axis = used == 1 ? usedAxis : -1;
    } else if (aheadAxis >= 0) {
        t = ahead;
        axis = aheadAxis;
    } else {
        return Crossing();
    }
    return result(f == fa ? t : 1 - t, axis, axis >= 0 ? f[axis].at : 0);
}

// A cube whose triangles all lie in one plane normal to an axis: its corners
// change state only along that axis and every crossing is on the plane.
bool Mesher::flatCube(int const* base, int states, Plane* plane, FlatCell* cell) const
{
    for (int ax = 0; ax < 3; ++ax) {
        const int abit = 1 << ax;
        int low = -1, high = -1;
        bool split = true;
        for (int c = 0; c < 8 && split; ++c) {
            int s = states >> c & 1;
            int& side = (c & abit) ? high : low;
            if (side < 0)
                side = s;
            split = side == s;
        }
        if (!split || low == high)
            continue;
        auto corner = [&](int c, int* node) {
            node[0] = base[0] + (c & 1), node[1] = base[1] + (c >> 1 & 1), node[2] = base[2] + (c >> 2 & 1);
        };
        // The axis edges first: all four must meet one face.
        double h = 0;
        for (int c1 = 0; c1 < 8; ++c1) {
            if (c1 & abit)
                continue;
            int node[3];
            corner(c1, node);
            const double at = vertex(node, abit, states >> c1 & 1)[ax];
            if (c1 == 0)
                h = at;
            else if (at != h)
                return false;
        }
        // The diagonals from a corner without the axis bit to one with it
        // holding all its bits, each corner's faces found once.
        struct Corner {
            bool done = false;
            int nearest = -1;
            Faces f[3];
        } corners[8];
        auto faces = [&](int c) -> Corner const& {
            Corner& k = corners[c];
            if (!k.done) {
                int node[3];
                corner(c, node);
                k.nearest = nearestFace(node, states >> c & 1, k.f);
                k.done = true;
            }
            return k;
        };
        for (int c1 = 0; c1 < 8; ++c1) {
            if (c1 & abit)
                continue;
            for (int c2 = c1 | abit; c2 < 8; ++c2) {
                if ((c2 & c1) != c1 || !(c2 & abit) || c2 == (c1 | abit))
                    continue;
                Corner const& a = faces(c1);
                Corner const& b = faces(c2);
                int node[3];
                corner(c1, node);
                if (vertex(node, c2 ^ c1, diagonal(c2 ^ c1, a.f, a.nearest, b.f, b.nearest))[ax] != h)
                    return false;
            }
        }
        *plane = Plane(ax, base[ax], low, h);
        cell->u = base[nextAxis(ax)];
        cell->v = base[nextNextAxis(ax)];
        return true;
    }
    return false;
}

void Mesher::slab(int j, SlabOut& out) const
{
    TetTable const& table = tetTable();
    std::vector<std::uint64_t> bits(std::size_t(4) * words);
    std::uint64_t* w[4] = {&bits[0], &bits[words], &bits[2 * words], &bits[3 * words]};
    // w[0], w[1]: lines (i, j), (i, j+1); w[2], w[3]: (i+1, j), (i+1, j+1).
    lineBits(i0, j, w[2]);
    lineBits(i0, j + 1, w[3]);
    for (int i = i0; i < i1; ++i) {
        std::swap(w[0], w[2]);
        std::swap(w[1], w[3]);
        lineBits(i + 1, j, w[2]);
        lineBits(i + 1, j + 1, w[3]);
        for (int wi = 0; wi < words; ++wi) {
            auto next = [&](std::uint64_t const* x) {
                return (x[wi] >> 1) | (wi + 1 < words ? x[wi + 1] << 63 : 0);
            };
            std::uint64_t all = w[0][wi] & w[1][wi] & w[2][wi] & w[3][wi];
            std::uint64_t any = w[0][wi] | w[1][wi] | w[2][wi] | w[3][wi];
            std::uint64_t allNext = next(w[0]) & next(w[1]) & next(w[2]) & next(w[3]);
            std::uint64_t anyNext = next(w[0]) | next(w[1]) | next(w[2]) | next(w[3]);
            std::uint64_t mixed = ~((all & allNext) | (~any & ~anyNext));
            while (mixed) {
                const int k = wi * 64 + __builtin_ctzll(mixed);
                mixed &= mixed - 1;
                if (k + 1 >= n[2])
                    break;
                int states = 0;
                for (int c = 0; c < 8; ++c) {
                    const int line = (c & 1) * 2 + (c >> 1 & 1);
                    const int kk = k + (c >> 2 & 1);
                    states |= int(w[line][kk >> 6] >> (kk & 63) & 1) << c;
                }
                const int base[3] = {i, j, k};
                Plane plane;
                FlatCell flat;
                if (opt.mergeFlat && flatCube(base, states, &plane, &flat)) {
                    out.addFlat(plane, flat);
                    continue;
                }
                for (int t = 0; t < 6; ++t) {
                    int const* tc = table.corners[t];
                    int mask = 0;
                    for (int v = 0; v < 4; ++v)
                        mask |= (states >> tc[v] & 1) << v;
                    for (int f = 0; f < table.count[mask]; ++f) {
                        std::array<EdgeKey, 3> tri;
                        for (int e = 0; e < 3; ++e) {
                            const int ca = tc[table.tris[mask][f][e][0]], cb = tc[table.tris[mask][f][e][1]];
                            const int lo = ca & cb;
                            const int node[3] = {i + (lo & 1), j + (lo >> 1 & 1), k + (lo >> 2 & 1)};
                            tri[e] = key(node, (ca | cb) ^ lo);
                        }
                        out.tris.push_back(tri);
                    }
                }
            }
        }
    }
}

// Greedy rectangles over the flat cells of one plane, each a fan round its
// centre through every vertex its outline shares with the cells around.
void Mesher::rectangles(Plane const& plane, std::vector<FlatCell> const& group, std::vector<std::array<EdgeKey, 3>>& tris,
                        std::vector<V3>& centres) const
{
    const int ax = std::get<0>(plane), a1 = nextAxis(ax), a2 = nextNextAxis(ax);
    const int layer = std::get<1>(plane);
    // The cells come in rows of v, each in order of u.
    const int vFirst = group.front().v, vLast = group.back().v;
    std::vector<std::size_t> rowStart(std::size_t(vLast - vFirst) + 2, 0);
    for (FlatCell const& c : group)
        ++rowStart[c.v - vFirst + 1];
    for (std::size_t r = 1; r < rowStart.size(); ++r)
        rowStart[r] += rowStart[r - 1];
    auto find = [&](int u, int v) -> long {
        if (v < vFirst || v > vLast)
            return -1;
        auto first = group.begin() + rowStart[v - vFirst], last = group.begin() + rowStart[v - vFirst + 1];
        auto it = std::lower_bound(first, last, u, [](FlatCell const& c, int x) { return c.u < x; });
        return it != last && it->u == u ? long(it - group.begin()) : -1;
    };
    std::vector<char> used(group.size(), 0);
    auto node = [&](int u, int v, int* out) {
        out[ax] = layer, out[a1] = u, out[a2] = v;
    };
    for (std::size_t g = 0; g < group.size(); ++g) {
        if (used[g])
            continue;
        const int u0 = group[g].u, v0 = group[g].v;
        int u1 = u0;
        for (long x; (x = find(u1 + 1, v0)) >= 0 && !used[x];)
            ++u1;
        int v1 = v0;
        for (bool grow = true; grow;) {
            for (int u = u0; u <= u1 && grow; ++u) {
                long x = find(u, v1 + 1);
                grow = x >= 0 && !used[x];
            }
            if (grow)
                ++v1;
        }
        for (int v = v0; v <= v1; ++v)
            for (int u = u0; u <= u1; ++u)
                used[find(u, v)] = 1;
        // The outline counter-clockwise about +axis: nodes on the axis edges,
        // and the face diagonal of each side face whose cube across is not
        // flat. Face diagonals run from the face's lowest corner.
        std::vector<EdgeKey> ring;
        const int dirAx = 1 << ax, dir1 = 1 << a1, dir2 = 1 << a2;
        int nd[3];
        auto addNode = [&](int u, int v) {
            node(u, v, nd);
            ring.push_back(key(nd, dirAx));
        };
        auto addDiagonal = [&](int u, int v, int along) {
            node(u, v, nd);
            ring.push_back(key(nd, dirAx | along));
        };
        for (int u = u0; u <= u1; ++u) {  // side v = v0, towards +u
            addNode(u, v0);
            if (find(u, v0 - 1) < 0)
                addDiagonal(u, v0, dir1);
        }
        for (int v = v0; v <= v1; ++v) {  // side u = u1 + 1, towards +v
            addNode(u1 + 1, v);
            if (find(u1 + 1, v) < 0)
                addDiagonal(u1 + 1, v, dir2);
        }
        for (int u = u1; u >= u0; --u) {  // side v = v1 + 1, towards -u
            addNode(u + 1, v1 + 1);
            if (find(u, v1 + 1) < 0)
                addDiagonal(u, v1 + 1, dir1);
        }
        for (int v = v1; v >= v0; --v) {  // side u = u0, towards -v
            addNode(u0, v + 1);
            if (find(u0 - 1, v) < 0)
                addDiagonal(u0, v, dir2);
        }
        V3 c;
        c[ax] = std::get<3>(plane);
        c[a1] = 0.5 * (m.coord(a1, u0) + m.coord(a1, u1 + 1));
        c[a2] = 0.5 * (m.coord(a2, v0) + m.coord(a2, v1 + 1));
        const EdgeKey centre = kCentreFlag | EdgeKey(centres.size());
        centres.push_back(c);
        const bool up = std::get<2>(plane) == 1;  // material below: facing +axis
        for (std::size_t r = 0; r < ring.size(); ++r) {
            EdgeKey p = ring[r], q = ring[(r + 1) % ring.size()];
            tris.push_back(up ? std::array<EdgeKey, 3>{centre, p, q} : std::array<EdgeKey, 3>{centre, q, p});
        }
    }
}

topo::mesh::TriMesh3 Mesher::run()
{
    topo::mesh::TriMesh3 mesh;
    if (n[0] < 2 || n[1] < 2 || n[2] < 2 || i0 >= i1 || j0 >= j1)
        return mesh;
    const int slabs = j1 - j0;
    std::vector<SlabOut> out(slabs);
    tbb::parallel_for(tbb::blocked_range<int>(0, slabs), [&](tbb::blocked_range<int> const& r) {
        for (int j = r.begin(); j < r.end(); ++j)
            slab(j0 + j, out[j]);
    });

    // Flat cells by plane (in order of planes), each plane's in rows of v.
    PlaneCells planes;
    for (SlabOut const& s : out)
        for (auto const& p : s.flats)
            planes[p.first].reserve(planes[p.first].capacity() + p.second.size());
    for (SlabOut& s : out) {
        for (auto const& p : s.flats) {
            std::vector<FlatCell>& cells = planes[p.first];
            cells.insert(cells.end(), p.second.begin(), p.second.end());
        }
        PlaneCells().swap(s.flats);
    }
    std::vector<PlaneCells::value_type*> groupCells;
    for (auto& p : planes)
        groupCells.push_back(&p);
    const std::size_t groups = groupCells.size();
    std::vector<std::vector<std::array<EdgeKey, 3>>> groupTris(groups);
    std::vector<std::vector<V3>> groupCentres(groups);
    tbb::parallel_for(std::size_t(0), groups, [&](std::size_t g) {
        std::vector<FlatCell>& cells = groupCells[g]->second;
        auto rows = [](FlatCell const& a, FlatCell const& b) { return a.v < b.v || (a.v == b.v && a.u < b.u); };
        if (!std::is_sorted(cells.begin(), cells.end(), rows))
            std::sort(cells.begin(), cells.end(), rows);
        rectangles(groupCells[g]->first, cells, groupTris[g], groupCentres[g]);
    });

    // All triangles in order: the slabs', then the planes' (centres renumbered).
    std::vector<std::array<EdgeKey, 3>> tris;
    std::vector<V3> centres;
    for (SlabOut& s : out) {
        tris.insert(tris.end(), s.tris.begin(), s.tris.end());
        std::vector<std::array<EdgeKey, 3>>().swap(s.tris);
    }
    for (std::size_t g = 0; g < groups; ++g) {
        const EdgeKey offset = centres.size();
        for (auto tri : groupTris[g]) {
            for (EdgeKey& k : tri)
                if (k & kCentreFlag)
                    k += offset;
            tris.push_back(tri);
        }
        centres.insert(centres.end(), groupCentres[g].begin(), groupCentres[g].end());
    }

    std::vector<EdgeKey> keys;
    keys.reserve(tris.size() * 3);
    for (auto const& tri : tris)
        for (EdgeKey k : tri)
            if (!(k & kCentreFlag))
                keys.push_back(k);
    tbb::parallel_sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<V3> points(keys.size());
    tbb::parallel_for(std::size_t(0), keys.size(), [&](std::size_t v) { points[v] = vertex(keys[v]); });
    std::vector<topo::mesh::TriMeshFacet> facets(tris.size());
    tbb::parallel_for(std::size_t(0), tris.size(), [&](std::size_t f) {
        for (int e = 0; e < 3; ++e) {
            EdgeKey k = tris[f][e];
            facets[f].idx[e] = (k & kCentreFlag)
                                   ? std::int32_t(keys.size() + (k & ~kCentreFlag))
                                   : std::int32_t(std::lower_bound(keys.begin(), keys.end(), k) - keys.begin());
        }
    });
    for (V3 const& p : points)
        mesh.vertices.emplace_back(p.x, p.y, p.z);
    for (V3 const& p : centres)
        mesh.vertices.emplace_back(p.x, p.y, p.z);
    mesh.faces.assign(facets.begin(), facets.end());
    return mesh;
}

}  // namespace

topo::mesh::TriMesh3 dexelMesh(TriDexel const& model, DexelMeshOptions const& options)
{
    if (model.emptyGrid())
        return topo::mesh::TriMesh3();
    return Mesher(model, options).run();
}

topo::mesh::TriMesh3 dexelMeshColumns(TriDexel const& model, int i0, int i1, int j0, int j1,
                                      DexelMeshOptions const& options)
{
    if (model.emptyGrid())
        return topo::mesh::TriMesh3();
    Mesher mesher(model, options);
    mesher.limitTo(i0, i1, j0, j1);
    return mesher.run();
}

void writeDexelStl(TriDexel const& model, std::string const& path, DexelMeshOptions const& options)
{
    exchange::writeBinaryStlFile(path, dexelMesh(model, options));
}

}  // namespace simkit
