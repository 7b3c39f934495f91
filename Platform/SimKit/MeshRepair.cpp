/*
 * Repairs a triangle mesh in place and reports what was done, and also finds facets that cross one
 * another. repairMesh welds corners, drops unusable and repeated facets, makes neighbours face
 * alike, fills small gaps, groups shells into bodies and finally turns whole bodies to face out or
 * in. Edge work rests on sorted half-edges, where the facets on one edge lie side by side. The
 * shell numbers run parallel to the facet list, so after they are assigned facets may be turned or
 * appended, but not removed or reordered.
 */
#include "Platform/SimKit/MeshRepair.h"

#include "GeomImpl/MeshRays.h"
#include "Platform/SimKit/BoxBins.h"
#include "Platform/SimKit/SimGeom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

namespace simkit {

namespace {

// Three corner numbers into the welded vertex list; their cyclic order gives the facing, so
// swapping two of them turns the facet over.
typedef std::array<std::int32_t, 3> Tri;

V3 toV3(geom::PointNd<3> const& p) { return V3(p[0], p[1], p[2]); }

bool finite(V3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Corners within tol of a kept corner take its number; kept in order of
// first appearance, matched through a hash grid of cells tol wide.
std::vector<std::int32_t> weld(std::vector<V3> const& v, double tol, std::vector<V3>* kept)
{
    // Corners with a coordinate that is not finite keep -1, by which repairMesh later rejects the
    // facets that use them.
    std::vector<std::int32_t> map(v.size(), -1);
    // With no tolerance the cell width only sorts corners into buckets, and any positive value
    // would do.
    double const cell = tol > 0 ? tol : 1;
    auto key = [&](double c) {
        double k = std::floor(c / cell);
        // The clamp keeps the cast within 64 bits and leaves room for the steps of one cell either
        // way in the search below.
        return static_cast<std::int64_t>(std::max(-4e18, std::min(4e18, k)));
    };
    struct Hash {
        std::size_t operator()(std::array<std::int64_t, 3> const& k) const
        {
            return static_cast<std::size_t>(k[0] * 73856093 ^ k[1] * 19349663 ^ k[2] * 83492791);
        }
    };
    std::unordered_map<std::array<std::int64_t, 3>, std::vector<std::int32_t>, Hash> grid;
    grid.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        V3 p = v[i];
        if (!finite(p))
            continue;
        std::array<std::int64_t, 3> k{key(p.x), key(p.y), key(p.z)};
        std::int32_t found = -1;
        double bestD = tol;
        if (tol > 0) {
            // A corner nearer than tol is at most one cell away on each axis. With tol 0.1, x =
            // 0.09 falls in cell 0 and x = 0.11 in cell 1, so looking in the point's own cell
            // alone would miss the match.
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        auto it = grid.find({k[0] + dx, k[1] + dy, k[2] + dz});
                        if (it == grid.end())
                            continue;
                        for (std::int32_t j : it->second) {
                            // Distances are taken to kept corners, not to corners already welded
                            // to them, so a chain cannot drift. With tol 0.1 and x = 0, 0.08,
                            // 0.16, the second joins the first, but the third is 0.16 from it and
                            // is kept on its own.
                            double d = norm((*kept)[j] - p);
                            if (d < tol && (found < 0 || d < bestD || (d == bestD && j < found))) {
                                bestD = d;
                                found = j;
                            }
                        }
                    }
        } else {
            // Without a tolerance only equal coordinates match, and those fall in the same cell,
            // so one lookup is enough.
            auto it = grid.find(k);
            if (it != grid.end())
                for (std::int32_t j : it->second)
                    if ((*kept)[j].x == p.x && (*kept)[j].y == p.y && (*kept)[j].z == p.z) {
                        found = j;
                        break;
                    }
        }
        if (found < 0) {
            found = static_cast<std::int32_t>(kept->size());
            kept->push_back(p);
            grid[k].push_back(found);
        }
        map[i] = found;
    }
    return map;
}

// One side of an edge: facet f runs from corner k to corner k + 1.
struct HalfEdge {
    std::uint64_t key;  // lower vertex, higher vertex
    std::int32_t f;
    std::int8_t k;
};

// Gives both directions of an edge the same key: 7 to 3 and 3 to 7 both yield 3 in the upper half
// and 7 in the lower. holeEdges unpacks the two vertices again from these halves.
inline std::uint64_t edgeKey(std::int32_t a, std::int32_t b)
{
    std::uint32_t lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

// Lists three sides per facet, sorted by edge, so callers find the facets on an edge by scanning a
// run of equal keys. Ties go by facet and corner, which makes the order depend on the input alone.
std::vector<HalfEdge> halfEdges(std::vector<Tri> const& t)
{
    std::vector<HalfEdge> e;
    e.reserve(3 * t.size());
    for (std::size_t f = 0; f < t.size(); ++f)
        for (int k = 0; k < 3; ++k)
            e.push_back(HalfEdge{edgeKey(t[f][k], t[f][(k + 1) % 3]), static_cast<std::int32_t>(f),
                                 static_cast<std::int8_t>(k)});
    std::sort(e.begin(), e.end(), [](HalfEdge const& a, HalfEdge const& b) {
        return a.key < b.key || (a.key == b.key && (a.f < b.f || (a.f == b.f && a.k < b.k)));
    });
    return e;
}

// True when the facet runs the edge from its lower to its higher vertex. The list must be in the
// state halfEdges saw, since k is a corner position and turning a facet moves its corners.
inline bool forward(std::vector<Tri> const& t, HalfEdge const& h)
{
    return t[h.f][h.k] < t[h.f][(h.k + 1) % 3];
}

// Gives each facet a shell and turns facets over so that neighbours across
// two-facet edges run their shared edge in opposite directions.
void orientConsistently(std::vector<Tri>& t, std::vector<std::int32_t>* shellOf, std::vector<char>* flipped,
                        RepairReport* r)
{
    // Taken before any facet is turned: f and k refer to the corner order as given, which is why a
    // copy of that order is kept further down.
    std::vector<HalfEdge> e = halfEdges(t);
    // Neighbour across each side, through edges with exactly two facets.
    std::vector<std::int32_t> across(3 * t.size(), -1);
    for (std::size_t i = 0; i < e.size();) {
        std::size_t j = i;
        while (j < e.size() && e[j].key == e[i].key)
            ++j;
        // The slot 3 * f + k holds the facet beyond side k of facet f. Sides on a border or on an
        // edge with more than two facets keep -1, so the walk stops there and the shell ends.
        if (j - i == 2) {
            across[3 * e[i].f + e[i].k] = e[i + 1].f;
            across[3 * e[i + 1].f + e[i + 1].k] = e[i].f;
        } else if (j - i > 2) {
            ++r->nonManifoldEdges;
        }
        i = j;
    }
    shellOf->assign(t.size(), -1);
    flipped->assign(t.size(), 0);
    std::vector<Tri> const original = t;
    auto runs = [](Tri const& x, std::int32_t a, std::int32_t b) {
        return (x[0] == a && x[1] == b) || (x[1] == a && x[2] == b) || (x[2] == a && x[0] == b);
    };
    std::vector<std::int32_t> queue;
    std::int32_t shells = 0;
    // Each facet not yet reached starts a new shell and sets the facing for it. Whether that
    // facing is the outward one is settled later, in repairMesh.
    for (std::size_t seed = 0; seed < t.size(); ++seed) {
        if ((*shellOf)[seed] >= 0)
            continue;
        bool conflict = false;
        (*shellOf)[seed] = shells;
        queue.assign(1, static_cast<std::int32_t>(seed));
        // Walks by index because the queue grows inside the loop.
        for (std::size_t q = 0; q < queue.size(); ++q) {
            std::int32_t f = queue[q];
            for (int k = 0; k < 3; ++k) {
                std::int32_t g = across[3 * f + k];
                if (g < 0)
                    continue;
                // The shared edge by its ends as first given (k counts the
                // corners before any turn); g agrees when it runs it the other
                // way from f now.
                std::int32_t a = original[f][k], b = original[f][(k + 1) % 3];
                if (!runs(t[f], a, b))
                    std::swap(a, b);
                bool agrees = runs(t[g], b, a);
                if ((*shellOf)[g] < 0) {
                    (*shellOf)[g] = shells;
                    // Turned before it is queued, so by the time its own neighbours are compared
                    // with it the facing is final.
                    if (!agrees) {
                        std::swap(t[g][1], t[g][2]);
                        (*flipped)[g] ^= 1;
                    }
                    queue.push_back(g);
                } else if (!agrees) {
                    // Both facets were already placed and still disagree, as on a Moebius band,
                    // where no facing suits the whole shell. The facets stay as they are and the
                    // shell is counted once.
                    conflict = true;
                }
            }
        }
        r->unorientableShells += conflict;
        ++shells;
    }
    r->shells = static_cast<std::size_t>(shells);
}

// Edges run more often one way than the other: the hole's side, from b to a
// for each a -> b left over.
std::vector<std::pair<std::int32_t, std::int32_t>> holeEdges(std::vector<Tri> const& t,
                                                             std::vector<std::int32_t>* besideFacet)
{
    std::vector<HalfEdge> e = halfEdges(t);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    besideFacet->clear();
    for (std::size_t i = 0; i < e.size();) {
        std::size_t j = i;
        int net = 0;
        while (j < e.size() && e[j].key == e[i].key) {
            // Opposite runs cancel. Two facets running 1 to 2 and one running 2 to 1 give net = 1,
            // so one hole edge from 2 to 1 is listed; an edge with as many runs each way gives
            // none.
            net += forward(t, e[j]) ? 1 : -1;
            ++j;
        }
        std::int32_t lo = static_cast<std::int32_t>(e[i].key >> 32), hi = static_cast<std::int32_t>(e[i].key & 0xffffffffu);
        for (int n = 0; n < std::abs(net); ++n) {
            // net > 0: lo -> hi is left over; the hole runs hi -> lo.
            out.push_back(net > 0 ? std::make_pair(hi, lo) : std::make_pair(lo, hi));
            // The last facet running the surplus way is named as the neighbour, and where several
            // edges are left over here they share it.
            std::int32_t f = e[i].f;
            for (std::size_t m = i; m < j; ++m)
                if (forward(t, e[m]) == (net > 0))
                    f = e[m].f;
            besideFacet->push_back(f);
        }
        i = j;
    }
    return out;
}

// Fills the loop (in the hole's direction) with facets that agree with its
// neighbours: ear clipping in the loop's mean plane, else a fan round its
// centre.
void fillLoop(std::vector<std::int32_t> const& loop, std::vector<V3>& v, std::vector<Tri>& out)
{
    std::size_t n = loop.size();
    // The loop needs at least three corners, which fillGaps checks before calling.
    if (n == 3) {
        out.push_back(Tri{loop[0], loop[1], loop[2]});
        return;
    }
    V3 normal, centre;
    for (std::size_t i = 0; i < n; ++i) {
        V3 a = v[loop[i]], b = v[loop[(i + 1) % n]];
        // Newell's sum, which also suits loops that are not flat. Its length is twice the enclosed
        // area: the unit square run counterclockwise in z = 0 gives (0, 0, 2), pointing to the
        // side from which the loop looks counterclockwise.
        normal = normal + V3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        centre = centre + a;
    }
    centre = (1.0 / n) * centre;
    // A zero sum means there is no mean plane to project on, as with corners in one line, and the
    // fan below is used.
    if (norm(normal) > 0) {
        V3 nz = normalized(normal);
        // The axis is picked so that it is not nearly parallel to the normal, where the cross
        // product would shrink toward zero. With ey = nz x ex the loop runs counterclockwise in
        // these coordinates.
        V3 ex = normalized(cross(std::fabs(nz.x) < 0.9 ? V3(1, 0, 0) : V3(0, 1, 0), nz));
        V3 ey = cross(nz, ex);
        std::vector<std::array<double, 2>> p(n);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = {dot(v[loop[i]] - centre, ex), dot(v[loop[i]] - centre, ey)};
        // Twice the signed area of corners a, b, c: positive when the path turns left at b.
        auto turn = [&](std::size_t a, std::size_t b, std::size_t c) {
            return (p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) - (p[b][1] - p[a][1]) * (p[c][0] - p[a][0]);
        };
        std::vector<std::size_t> left(n);
        for (std::size_t i = 0; i < n; ++i)
            left[i] = i;
        // Ears are gathered apart from the output, so that a clipping that gets stuck can be
        // dropped whole in favour of the fan.
        std::vector<Tri> ears;
        while (left.size() > 3) {
            bool cut = false;
            for (std::size_t i = 0; i < left.size() && !cut; ++i) {
                std::size_t a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
                // Corners that bend inward or lie straight cannot be ears.
                if (!(turn(a, b, c) > 0))
                    continue;
                bool empty = true;
                // A remaining corner inside the ear or on its border blocks it, since cutting
                // there would make the fill overlap itself.
                for (std::size_t m : left)
                    if (m != a && m != b && m != c && turn(a, b, m) >= 0 && turn(b, c, m) >= 0 && turn(c, a, m) >= 0)
                        empty = false;
                if (!empty)
                    continue;
                ears.push_back(Tri{loop[a], loop[b], loop[c]});
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
                cut = true;
            }
            // No ear was found with more than three corners left; the leftover count then fails
            // the test below and control falls through to the fan.
            if (!cut)
                break;
        }
        // A full clipping of n corners gives n - 2 facets and no new vertex: five corners make two
        // ears and this last triangle.
        if (left.size() == 3) {
            ears.push_back(Tri{loop[left[0]], loop[left[1]], loop[left[2]]});
            out.insert(out.end(), ears.begin(), ears.end());
            return;
        }
    }
    // The fan gives n facets round one added vertex. Each runs its rim edge in the loop's
    // direction, opposite to the neighbour already there.
    std::int32_t c = static_cast<std::int32_t>(v.size());
    v.push_back(centre);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(Tri{c, loop[i], loop[(i + 1) % n]});
}

// Chains the hole edges into loops and fills those that are closed and small enough. New facets go
// at the end of the list, and shellOf is extended in step, so earlier facet numbers stay valid.
void fillGaps(std::vector<Tri>& t, std::vector<V3>& v, std::vector<std::int32_t>& shellOf, double maxPerimeter,
              int maxEdges, RepairReport* r)
{
    std::vector<std::int32_t> beside;
    std::vector<std::pair<std::int32_t, std::int32_t>> h = holeEdges(t, &beside);
    if (h.empty())
        return;
    // Hole edges by starting vertex; a vertex has several where gaps touch at a corner.
    std::multimap<std::int32_t, std::size_t> from;
    for (std::size_t i = 0; i < h.size(); ++i)
        from.emplace(h[i].first, i);
    std::vector<char> used(h.size(), 0);
    std::vector<std::int32_t> loop;
    // A loop round a lone facet is its back, not a gap.
    std::set<Tri> facetCorners;
    // Corners are sorted so that a loop matches the facet whichever way it runs. The set is taken
    // before any filling, so it holds no fill facets.
    for (Tri f : t) {
        std::sort(f.begin(), f.end());
        facetCorners.insert(f);
    }
    auto isFacet = [&](std::vector<std::int32_t> const& l) {
        if (l.size() != 3)
            return false;
        Tri f{l[0], l[1], l[2]};
        std::sort(f.begin(), f.end());
        return facetCorners.count(f) > 0;
    };
    for (std::size_t s = 0; s < h.size(); ++s) {
        if (used[s])
            continue;
        loop.clear();
        used[s] = 1;
        loop.push_back(h[s].first);
        std::int32_t at = h[s].second;
        double perimeter = norm(v[h[s].second] - v[h[s].first]);
        bool closedLoop = false;
        for (;;) {
            // The loop ends on the first return to its starting vertex, even if more unused edges
            // leave from there; those seed loops of their own.
            if (at == h[s].first) {
                closedLoop = true;
                break;
            }
            std::size_t next = h.size();
            auto range = from.equal_range(at);
            for (auto it = range.first; it != range.second; ++it)
                if (!used[it->second]) {
                    next = it->second;
                    break;
                }
            // No unused edge leads on from here, so the chain stays open.
            if (next == h.size())
                break;
            used[next] = 1;
            loop.push_back(at);
            perimeter += norm(v[h[next].second] - v[h[next].first]);
            at = h[next].second;
        }
        // Either measure is enough: with maxEdges at 4, a gap of four edges counts as small
        // whatever its perimeter.
        bool small = perimeter <= maxPerimeter || static_cast<int>(loop.size()) <= maxEdges;
        // The edges of a rejected loop stay marked as used, so the loop is counted once and not
        // traced again from another edge.
        if (!closedLoop || loop.size() < 3 || !small || isFacet(loop)) {
            ++r->openLoops;
            continue;
        }
        std::size_t before = t.size();
        fillLoop(loop, v, t);
        // The new facets join the shell of the facet beside the loop's first edge.
        shellOf.resize(t.size(), shellOf[beside[s]]);
        ++r->filledGaps;
        r->addedFacets += t.size() - before;
    }
}

// Shells open on their own where they meet others at an edge (three or
// more facets there) close only together: such shells become one body,
// turned over as a whole. Renumbers shellOf to bodies; returns their count.
std::int32_t joinIntoBodies(std::vector<Tri> const& t, std::vector<std::int32_t>& shellOf, std::int32_t shells)
{
    std::vector<std::int32_t> root(static_cast<std::size_t>(shells));
    for (std::int32_t s = 0; s < shells; ++s)
        root[s] = s;
    // Follows the links to the shell's representative, shortening the path on the way.
    auto find = [&](std::int32_t s) {
        while (root[s] != s)
            s = root[s] = root[root[s]];
        return s;
    };
    std::vector<HalfEdge> e = halfEdges(t);
    std::vector<std::pair<std::int32_t, int>> net;
    for (std::size_t i = 0; i < e.size();) {
        std::size_t j = i;
        while (j < e.size() && e[j].key == e[i].key)
            ++j;
        // Shells can only meet at edges with more than two facets, because orientConsistently
        // walks across the two-facet ones.
        if (j - i > 2) {
            net.clear();
            for (std::size_t m = i; m < j; ++m) {
                std::int32_t s = shellOf[e[m].f];
                auto it = std::find_if(net.begin(), net.end(), [&](std::pair<std::int32_t, int> const& x) { return x.first == s; });
                if (it == net.end())
                    net.emplace_back(s, 0), it = net.end() - 1;
                // Sums the runs shell by shell. Two solids touching along an edge put four facets
                // there, but each shell has one run either way and nets 0, so they remain separate
                // bodies. Shells with a nonzero net are open here and get joined.
                it->second += forward(t, e[m]) ? 1 : -1;
            }
            std::int32_t first = -1;
            for (auto const& x : net)
                if (x.second != 0) {
                    // The first open shell's representative stays a root while the others are
                    // linked to it, so meeting a shell that is already joined changes nothing.
                    if (first < 0)
                        first = find(x.first);
                    else
                        root[find(x.first)] = first;
                }
        }
        i = j;
    }
    std::vector<std::int32_t> body(static_cast<std::size_t>(shells), -1);
    std::int32_t bodies = 0;
    // Bodies are numbered from 0 in order of first facet, so there are no unused numbers and each
    // body owns at least one facet.
    for (std::int32_t& s : shellOf) {
        std::int32_t r = find(s);
        if (body[r] < 0)
            body[r] = bodies++;
        s = body[r];
    }
    return bodies;
}

// Sums tetrahedra from ref to the facets, giving six times the volume, positive when a closed mesh
// faces out. For the corner tetrahedron with unit legs and ref at the origin, only the slanted
// facet contributes, 1, for a volume of 1/6.
double signedVolume6(std::vector<Tri> const& t, std::vector<V3> const& v, V3 ref)
{
    double s = 0;
    for (Tri const& f : t)
        s += dot(v[f[0]] - ref, cross(v[f[1]] - ref, v[f[2]] - ref));
    return s;
}

// Writes only the vertices that facets use, numbered by first use, and keeps the facets in order,
// so facet f of the result is facet f of the list. repairMesh relies on that to carry shell
// numbers over.
topo::mesh::TriMesh3 toMesh(std::vector<Tri> const& t, std::vector<V3> const& v)
{
    topo::mesh::TriMesh3 m;
    std::vector<std::int32_t> renumber(v.size(), -1);
    for (Tri const& f : t) {
        topo::mesh::TriMeshFacet out;
        for (int k = 0; k < 3; ++k) {
            std::int32_t& n = renumber[f[k]];
            if (n < 0) {
                n = static_cast<std::int32_t>(m.vertices.size());
                m.vertices.push_back(geom::PointNd<3>(v[f[k]].x, v[f[k]].y, v[f[k]].z));
            }
            out.idx[k] = n;
        }
        m.faces.push_back(out);
    }
    return m;
}

// Strict crossing of segment pq with triangle abc; the point in *at.
bool segmentCrossesTriangle(V3 p, V3 q, V3 a, V3 b, V3 c, double tol, V3* at)
{
    V3 n = cross(b - a, c - a);
    double len = norm(n);
    if (!(len > 0))
        return false;
    double dp = dot(n, p - a) / len, dq = dot(n, q - a) / len;
    // Both ends must lie beyond tol on opposite sides of the plane; an edge that merely ends on
    // the triangle does not cross it.
    if (!((dp > tol && dq < -tol) || (dp < -tol && dq > tol)))
        return false;
    // With dp = 3 and dq = -1 the point is 3/4 of the way from p to q, where the distance to the
    // plane is 0.
    V3 x = p + (dp / (dp - dq)) * (q - p);
    // Inside the triangle or on its edges: a crossing there is one too.
    V3 e[3] = {b - a, c - b, a - c};
    V3 o[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        double el = norm(e[k]);
        if (!(el > 0))
            return false;
        // The quotient is the in-plane distance of x from this side, positive toward the inside,
        // so tol is a length here as well.
        if (dot(cross(e[k], x - o[k]), n) / (len * el) < -tol)
            return false;
    }
    *at = x;
    return true;
}

// Corners of s on both sides of t's plane, beyond tol.
bool straddles(std::vector<V3> const& v, topo::mesh::TriMeshFacet const& s, topo::mesh::TriMeshFacet const& t, double tol)
{
    V3 a = v[t.idx[0]];
    V3 n = cross(v[t.idx[1]] - a, v[t.idx[2]] - a);
    double len = norm(n);
    if (!(len > 0))
        return false;
    bool above = false, below = false;
    for (int k = 0; k < 3; ++k) {
        // Signed distance from the plane. A corner within tol counts for neither side, so coplanar
        // facets never straddle.
        double d = dot(n, v[s.idx[k]] - a) / len;
        above = above || d > tol;
        below = below || d < -tol;
    }
    return above && below;
}

}  // namespace

// Returns the number of crossing facet pairs. The count and the pair list run on past maxPoints,
// which limits the points alone; either pointer may be null, and results are appended without
// clearing what is there.
std::size_t findSelfIntersections(topo::mesh::TriMesh3 const& mesh, double tolerance, std::size_t maxPoints,
                                  std::vector<geom::PointNd<3>>* points,
                                  std::vector<std::pair<std::int32_t, std::int32_t>>* pairs)
{
    std::vector<V3> v(mesh.vertices.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = toV3(mesh.vertices[i]);
    std::vector<char> const finiteCorner = geom::finiteCorners(mesh);
    std::vector<std::int32_t> facets;
    std::vector<Box3> boxes;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        topo::mesh::TriMeshFacet const& t = mesh.faces[f];
        if (!geom::usableFacet(t, finiteCorner))
            continue;
        Box3 b;
        for (int k = 0; k < 3; ++k)
            b.add(v[t.idx[k]]);
        // Boxes and bins count only usable facets, and this list leads back to the facet's number
        // in the mesh.
        facets.push_back(static_cast<std::int32_t>(f));
        boxes.push_back(b);
    }
    if (facets.size() < 2)
        return 0;
    // Each pair is tested once, in the lowest bin both boxes share.
    BoxBins const bins(boxes);
    int const n[3] = {bins.count(0), bins.count(1), bins.count(2)};
    std::vector<std::array<int, 3>> low(facets.size());
    for (std::size_t k = 0; k < facets.size(); ++k)
        for (int i = 0; i < 3; ++i)
            low[k][i] = bins.cellOf(boxes[k].lo[i], i);
    std::size_t count = 0;
    for (int z = 0; z < n[2]; ++z)
        for (int y = 0; y < n[1]; ++y)
            for (int x = 0; x < n[0]; ++x) {
                std::size_t b = bins.bin(x, y, z);
                for (std::uint32_t const* i = bins.begin(b); i != bins.end(b); ++i)
                    for (std::uint32_t const* j = i + 1; j != bins.end(b); ++j) {
                        std::uint32_t p = *i, q = *j;
                        std::array<int, 3> const &cp = low[p], &cq = low[q];
                        // The larger low bin on each axis marks the one place to test the pair:
                        // low bins (1, 2, 0) and (3, 1, 0) meet first in (3, 2, 0). In other
                        // shared bins the pair is passed over, or it would be counted repeatedly.
                        if (std::max(cp[0], cq[0]) != x || std::max(cp[1], cq[1]) != y || std::max(cp[2], cq[2]) != z)
                            continue;
                        // Sharing a bin does not mean the boxes meet; this cheap test spares the
                        // plane tests.
                        if (!boxes[p].overlaps(boxes[q]))
                            continue;
                        topo::mesh::TriMeshFacet const& s = mesh.faces[facets[p]];
                        topo::mesh::TriMeshFacet const& t = mesh.faces[facets[q]];
                        int shared = 0, sharedS = -1, sharedT = -1;
                        for (int a = 0; a < 3; ++a)
                            for (int c = 0; c < 3; ++c)
                                if (s.idx[a] == t.idx[c]) {
                                    // The two positions are used only when exactly one corner is
                                    // shared, and then they mark that corner in each facet.
                                    ++shared;
                                    sharedS = a;
                                    sharedT = c;
                                }
                        // Facets with two corners in common are neighbours along an edge and meet
                        // there by design.
                        if (shared >= 2)
                            continue;
                        // Each must have corners on both sides of the other's
                        // plane: facets that only touch (solids side by side)
                        // do not cross.
                        if (!straddles(v, s, t, tolerance) || !straddles(v, t, s, tolerance))
                            continue;
                        V3 at;
                        bool hit = false;
                        // Each edge of one (but the ones through a shared corner) against the other.
                        for (int side = 0; side < 2 && !hit; ++side) {
                            topo::mesh::TriMeshFacet const& e = side == 0 ? s : t;
                            topo::mesh::TriMeshFacet const& o = side == 0 ? t : s;
                            int skip = side == 0 ? sharedS : sharedT;
                            for (int k = 0; k < 3 && !hit; ++k) {
                                // Edge k joins corners k and k + 1, so a shared corner rules out
                                // two edges: with skip = 0, edges 0 and 2 go and only edge 1 is
                                // tested.
                                if (shared == 1 && (k == skip || (k + 1) % 3 == skip))
                                    continue;
                                hit = segmentCrossesTriangle(v[e.idx[k]], v[e.idx[(k + 1) % 3]], v[o.idx[0]],
                                                             v[o.idx[1]], v[o.idx[2]], tolerance, &at);
                            }
                        }
                        if (!hit)
                            continue;
                        ++count;
                        if (points && points->size() < maxPoints)
                            points->push_back(geom::PointNd<3>(at.x, at.y, at.z));
                        if (pairs)
                            pairs->emplace_back(facets[p], facets[q]);
                    }
            }
    return count;
}

// Works on copies throughout and replaces the mesh only at the end. The order of steps matters,
// since later ones read the welded corners, the shell numbers and the facet order left by earlier
// ones.
RepairReport repairMesh(topo::mesh::TriMesh3& mesh, RepairOptions const& options)
{
    RepairReport r;
    std::vector<V3> raw(mesh.vertices.size());
    Box3 bounds;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = toV3(mesh.vertices[i]);
        // Corners that are not finite stay out of the bounds, which set the default gap size and
        // the reference point for the volume.
        if (finite(raw[i]))
            bounds.add(raw[i]);
    }
    std::vector<V3> v;
    std::vector<std::int32_t> map = weld(raw, options.weldTolerance, &v);

    // Facets on the welded corners; facets with no area go.
    std::vector<Tri> t;
    t.reserve(mesh.faces.size());
    for (topo::mesh::TriMeshFacet const& f : mesh.faces) {
        Tri c;
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            // The tests run in this order so that map is read only with a valid index.
            ok = ok && f.idx[k] >= 0 && static_cast<std::size_t>(f.idx[k]) < raw.size() && map[f.idx[k]] >= 0;
            c[k] = ok ? map[f.idx[k]] : -1;
        }
        // A facet counts as degenerate when two of its corners have become the same after welding;
        // a thin one with three different corners stays.
        if (!ok)
            ++r.invalidFacets;
        else if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            ++r.degenerateFacets;
        else
            t.push_back(c);
    }
    // Only corners that facets refer to are counted. A cube given as 12 separate triangles has 36
    // used corners and 8 kept ones, so 28 are reported as welded.
    std::size_t usedRaw = 0;
    {
        std::vector<char> used(raw.size(), 0);
        for (topo::mesh::TriMeshFacet const& f : mesh.faces)
            for (int k = 0; k < 3; ++k)
                if (f.idx[k] >= 0 && static_cast<std::size_t>(f.idx[k]) < raw.size() && map[f.idx[k]] >= 0)
                    used[f.idx[k]] = 1;
        std::vector<char> usedKept(v.size(), 0);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (used[i]) {
                ++usedRaw;
                kept += !usedKept[map[i]];
                usedKept[map[i]] = 1;
            }
        r.weldedVertices = usedRaw - kept;
    }

    // Facets on the same corners: those facing one way cancel those facing
    // the other (two solids' shared wall), the rest repeat.
    {
        std::map<Tri, std::vector<std::size_t>> same;
        for (std::size_t f = 0; f < t.size(); ++f) {
            Tri s = t[f];
            std::sort(s.begin(), s.end());
            same[s].push_back(f);
        }
        std::vector<char> drop(t.size(), 0);
        for (auto const& g : same) {
            if (g.second.size() < 2)
                continue;
            // Even turns of the sorted corners face like the sorted order.
            std::vector<std::size_t> up, down;
            for (std::size_t f : g.second) {
                Tri const& c = t[f];
                bool even = (c[0] == g.first[0] && c[1] == g.first[1]) || (c[1] == g.first[0] && c[2] == g.first[1]) ||
                            (c[2] == g.first[0] && c[0] == g.first[1]);
                (even ? up : down).push_back(f);
            }
            std::vector<std::size_t>& more = up.size() >= down.size() ? up : down;
            std::vector<std::size_t>& fewer = up.size() >= down.size() ? down : up;
            // At most one facet of a group survives. Three up and one down leave one up, while two
            // up and two down leave none.
            std::size_t keep = more.size() > fewer.size() ? 1 : 0;
            for (std::size_t f : fewer)
                drop[f] = 1;
            for (std::size_t i = keep; i < more.size(); ++i)
                drop[more[i]] = 1;
        }
        std::vector<Tri> kept;
        for (std::size_t f = 0; f < t.size(); ++f)
            if (!drop[f])
                kept.push_back(t[f]);
        r.duplicateFacets = t.size() - kept.size();
        t.swap(kept);
    }

    std::vector<std::int32_t> shellOf;
    std::vector<char> flipped;  // per facet of the input: turned over
    // Runs after repeated facets are gone, since a repeat would put a third facet on its edges and
    // cut the shell apart there.
    orientConsistently(t, &shellOf, &flipped, &r);

    V3 ext = bounds.empty() ? V3() : bounds.hi - bounds.lo;
    // A negative setting means 2% of the diagonal of the bounds: a diagonal of 100 allows gaps up
    // to a perimeter of 2.
    double maxGap = options.maxGapPerimeter >= 0 ? options.maxGapPerimeter : 0.02 * norm(ext);
    fillGaps(t, v, shellOf, maxGap, options.maxGapEdges, &r);
    // Runs after filling, so the added facets count toward what a shell leaves open at an edge.
    // From here on r.shells is the number of bodies.
    r.shells = static_cast<std::size_t>(joinIntoBodies(t, shellOf, static_cast<std::int32_t>(r.shells)));

    topo::mesh::TriMesh3 out = toMesh(t, v);
    // After fillGaps facets are in t's order: out.faces[f] is t[f].
    std::vector<std::pair<std::int32_t, std::int32_t>> crossing;
    // If the search is switched off the crossing list stays empty, and no pair of bodies is
    // exempted from the nesting test below.
    if (options.findSelfIntersections)
        r.selfIntersections = findSelfIntersections(out, std::max(options.weldTolerance, 0.0),
                                                    options.maxReportedIntersections, &r.intersectionPoints, &crossing);

    // Each shell faces out, or in when it lies inside an odd number of other
    // shells it does not cross (a cavity).
    std::int32_t const shells = static_cast<std::int32_t>(r.shells);
    if (shells > 0) {
        std::set<std::pair<std::int32_t, std::int32_t>> crossingShells;
        for (auto const& c : crossing) {
            // Facet numbers in the copy equal those in t, so they index shellOf directly. A
            // crossing within one body adds a pair of equal numbers, which the nesting test never
            // looks up.
            std::int32_t a = shellOf[c.first], b = shellOf[c.second];
            crossingShells.insert(std::make_pair(std::min(a, b), std::max(a, b)));
        }
        // Up to 16 corners spread over each shell; a shell lies inside
        // another when all of them do.
        std::vector<std::vector<std::int32_t>> facetsOf(shells);
        for (std::size_t f = 0; f < t.size(); ++f)
            facetsOf[shellOf[f]].push_back(static_cast<std::int32_t>(f));
        std::vector<int> depth(shells, 0);
        if (shells > 1) {
            geom::MeshRays rays(out, 2);
            std::vector<geom::RayCrossing> hits;
            std::vector<int> inside(shells), parity(shells);
            for (std::int32_t s = 0; s < shells; ++s) {
                std::vector<std::int32_t> const& fs = facetsOf[s];
                std::size_t samples = std::min<std::size_t>(16, fs.size());
                std::fill(inside.begin(), inside.end(), 0);
                for (std::size_t k = 0; k < samples; ++k) {
                    // Spreads the samples evenly: with 100 facets and 16 samples, k = 15 picks
                    // facet 93. The corner position changes with k as well.
                    V3 p = v[t[fs[k * fs.size() / samples]][k % 3]];
                    hits.clear();
                    rays.crossings(p.x, p.y, hits);
                    std::fill(parity.begin(), parity.end(), 0);
                    // Counts, body by body, whether the crossings below the point are odd in
                    // number. For a body from z = 0 to 10, a point at 5 has one below and is
                    // inside, and a point at 12 has two and is outside. Facing plays no part, so
                    // this works before bodies are turned.
                    for (geom::RayCrossing const& h : hits)
                        if (h.t < p.z)
                            parity[shellOf[h.facet]] ^= 1;
                    for (std::int32_t o = 0; o < shells; ++o)
                        inside[o] += parity[o];
                }
                // One sample outside is enough to rule out nesting, and bodies that cross are not
                // treated as one inside the other.
                for (std::int32_t o = 0; o < shells; ++o)
                    if (o != s && inside[o] == static_cast<int>(samples) &&
                        !crossingShells.count(std::make_pair(std::min(o, s), std::max(o, s))))
                        ++depth[s];
            }
        }
        // Volumes about each shell's mean corner: an open shell's volume then
        // still says which way it faces, holes counting as cones to it.
        std::vector<V3> ref(shells);
        std::vector<double> weight(shells, 0);
        for (std::size_t f = 0; f < t.size(); ++f) {
            ref[shellOf[f]] = ref[shellOf[f]] + v[t[f][0]] + v[t[f][1]] + v[t[f][2]];
            weight[shellOf[f]] += 3;
        }
        // The weight is at least 3, because each body owns at least one facet.
        for (std::int32_t s = 0; s < shells; ++s)
            ref[s] = (1.0 / weight[s]) * ref[s];
        std::vector<double> vol6(shells, 0);
        for (std::size_t f = 0; f < t.size(); ++f) {
            V3 o = ref[shellOf[f]];
            vol6[shellOf[f]] += dot(v[t[f][0]] - o, cross(v[t[f][1]] - o, v[t[f][2]] - o));
        }
        for (std::int32_t s = 0; s < shells; ++s) {
            // An outer body has depth 0 and faces out, a cavity in it has depth 1 and faces in,
            // and a solid within that cavity has depth 2 and faces out again.
            bool wantOut = depth[s] % 2 == 0;
            // A volume of exactly 0, as for a flat sheet, says nothing about facing, so such a
            // body is left alone.
            if (vol6[s] != 0 && (vol6[s] > 0) != wantOut) {
                ++r.invertedShells;
                for (std::size_t f = 0; f < t.size(); ++f)
                    if (shellOf[f] == s) {
                        // The facet is turned in both lists, because t still serves the edge count
                        // and the volume below while the other becomes the result. Turning the
                        // whole body keeps its neighbours in agreement.
                        std::swap(t[f][1], t[f][2]);
                        std::swap(out.faces[f].idx[1], out.faces[f].idx[2]);
                        // Facets added by filling lie past the end of this list and are not
                        // reported as flipped. A facet turned twice is back as given and drops out
                        // of the count.
                        if (f < flipped.size())
                            flipped[f] ^= 1;
                    }
            }
        }
    }
    for (char c : flipped)
        r.flippedFacets += c;
    {
        std::vector<std::int32_t> beside;
        // Counts the edges still open in the finished mesh, gaps that were left unfilled included.
        r.boundaryEdges = holeEdges(t, &beside).size();
    }
    // Measured from a corner of the bounds rather than the origin, which keeps the terms small for
    // a mesh far from it. Cavities face in and so subtract.
    r.volume = signedVolume6(t, v, bounds.empty() ? V3() : bounds.lo) / 6;
    // Vertices and facets are renumbered by now, so indices held from before the call no longer
    // apply.
    mesh = std::move(out);
    return r;
}

}  // namespace simkit
