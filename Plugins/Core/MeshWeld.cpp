#include "Plugins/Core/MeshWeld.h"

#include "Common/Util/Assert.h"
#include "Plugins/Core/IncrementalBoundingSpheres.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace krxcore {

namespace {

// A uniform integer in 0..m-1 by bucket rejection over the generator's
// 32-bit outputs; spelt out because the welded numbering depends on every
// draw and must not change with the library's distribution code.
std::uint32_t draw(std::mt19937& generator, std::uint32_t m)
{
    const std::uint32_t r = m - 1;
    if (r == 0)
        return 0;
    const std::uint64_t range = 0xFFFFFFFFull;
    const std::uint64_t buckets = std::uint64_t(r) + 1;
    std::uint64_t bucket = range / buckets;
    if (range % buckets == r)
        bucket += 1;
    for (;;) {
        const std::uint64_t q = std::uint64_t(std::uint32_t(generator())) / bucket;
        if (q <= r)
            return std::uint32_t(q);
    }
}

bool isFinite(geom::PointNd<3> const& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

struct CellKey {
    std::int64_t c[3];
    bool operator==(CellKey const& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
};

std::int64_t cellIndex(double v, double cell)
{
    // Clamped so that far-away points cannot overflow the cell index (NaN
    // to the top, as fmin would); compared by hand, as fmin and fmax are
    // calls.
    const double c = std::floor(v / cell);
    if (!(c < 4.0e18))
        return std::int64_t(4.0e18);
    return c > -4.0e18 ? std::int64_t(c) : std::int64_t(-4.0e18);
}

CellKey cellOf(geom::PointNd<3> const& p, double cell)
{
    CellKey key;
    for (int k = 0; k < 3; ++k)
        key.c[k] = cellIndex(p[k], cell);
    return key;
}

std::size_t hashCell(CellKey const& k)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::int64_t v : k.c)
        h = (h ^ std::uint64_t(v)) * 1099511628211ull;
    return std::size_t(h ^ (h >> 29) ^ (h << 23));
}

// A bit per hash of the coarse cells (64 tolerances wide) that hold a kept
// representative. Most representatives have no kept one within the
// tolerance: the one or two coarse cells their reach overlaps tell so,
// where the grid would look into 27 cells.
class CoarseMarks {
public:
    CoarseMarks(std::size_t entries, double tolerance)
        // The reach a hair over the tolerance: a point the grid's distance
        // test takes is never outside it through rounding.
        : m_cell(64 * tolerance), m_reach(tolerance * (1 + 1e-6))
    {
        std::size_t bits = 1 << 12;
        while (bits < 16 * entries)
            bits *= 2;
        m_bits.assign(bits / 64, 0);
        m_mask = bits - 1;
    }

    void mark(geom::PointNd<3> const& p)
    {
        const std::size_t bit = hashCell(cellOf(p, m_cell)) & m_mask;
        m_bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }

    // False when no marked point lies within the tolerance of p.
    bool mayHoldNear(geom::PointNd<3> const& p) const
    {
        CellKey lo, hi;
        for (int k = 0; k < 3; ++k) {
            lo.c[k] = cellIndex(p[k] - m_reach, m_cell);
            hi.c[k] = cellIndex(p[k] + m_reach, m_cell);
        }
        CellKey key;
        for (key.c[0] = lo.c[0]; key.c[0] <= hi.c[0]; ++key.c[0])
            for (key.c[1] = lo.c[1]; key.c[1] <= hi.c[1]; ++key.c[1])
                for (key.c[2] = lo.c[2]; key.c[2] <= hi.c[2]; ++key.c[2]) {
                    const std::size_t bit = hashCell(key) & m_mask;
                    if (m_bits[bit / 64] >> (bit % 64) & 1)
                        return true;
                }
        return false;
    }

private:
    double m_cell, m_reach;
    std::vector<std::uint64_t> m_bits;
    std::size_t m_mask = 0;
};

// Lists of representatives per cell, each in the order of appending:
// open addressing over the cells, one link per vertex.
class CellGrid {
public:
    // entries lists at most, of vertices below vertices.
    CellGrid(std::size_t entries, std::size_t vertices) : m_next(vertices, -1)
    {
        std::size_t size = 16;
        while (size < entries + entries / 2)
            size *= 2;
        m_slots.assign(size, Slot());
        m_mask = size - 1;
        std::size_t bits = 1 << 12;
        while (bits < 16 * entries)
            bits *= 2;
        m_filled.assign(bits / 64, 0);
        m_filledMask = bits - 1;
    }

    std::int32_t first(CellKey const& key) const
    {
        // Most cells around a vertex are empty: a bit per hash, small enough
        // to stay in the cache, answers those without a probe.
        const std::size_t h = hash(key);
        const std::size_t bit = (h >> 32) & m_filledMask;
        if (!(m_filled[bit / 64] >> (bit % 64) & 1))
            return -1;
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot const& s = m_slots[i];
            if (s.head == -1)
                return -1;
            if (s.key == key)
                return s.head;
        }
    }
    std::int32_t next(std::int32_t vertex) const { return m_next[vertex]; }
    void prefetch(CellKey const& key) const
    {
        const std::size_t h = hash(key);
        const std::size_t bit = (h >> 32) & m_filledMask;
        __builtin_prefetch(&m_filled[bit / 64]);
        __builtin_prefetch(&m_slots[h & m_mask]);
    }

    void append(CellKey const& key, std::int32_t vertex)
    {
        const std::size_t h = hash(key);
        const std::size_t bit = (h >> 32) & m_filledMask;
        m_filled[bit / 64] |= std::uint64_t(1) << (bit % 64);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot& s = m_slots[i];
            if (s.head == -1) {
                s.key = key;
                s.head = s.tail = vertex;
                return;
            }
            if (s.key == key) {
                m_next[s.tail] = vertex;
                s.tail = vertex;
                return;
            }
        }
    }

private:
    struct Slot {
        CellKey key = {{0, 0, 0}};
        std::int32_t head = -1;
        std::int32_t tail = -1;
    };

    static std::size_t hash(CellKey const& k) { return hashCell(k); }

    // Read at random: on large pages where the system gives them.
    std::vector<Slot, LargePageAllocator<Slot>> m_slots;
    std::vector<std::int32_t> m_next;
    std::vector<std::uint64_t> m_filled;
    std::size_t m_mask = 0;
    std::size_t m_filledMask = 0;
};

}  // namespace

std::uint32_t weldSeed(topo::mesh::TriMesh3 const& mesh)
{
    const double f = double(std::uint64_t(mesh.faces.size()));
    const double n = double(std::uint64_t(mesh.vertices.size()));
    geom::PointNd<3> const& v = mesh.vertices.front();
    const double s = f * n + v[0] + v[1] + v[2];
    std::uint64_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    return std::uint32_t(bits & 0xFFFFFFFFu);
}

std::vector<std::uint32_t> weldVisitOrder(std::uint32_t seed, std::size_t n)
{
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = std::uint32_t(i);
    std::mt19937 generator(seed);
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t j = draw(generator, std::uint32_t(i + 1));
        std::swap(order[i], order[j]);
    }
    return order;
}

void weldMeshVertices(topo::mesh::TriMesh3& mesh, double tolerance)
{
    const std::size_t n = mesh.vertices.size();
    if (n == 0)
        return;
    // The vertices are read at random: from one block rather than through
    // the list's blocks.
    const std::vector<geom::PointNd<3>> vertices(mesh.vertices.begin(), mesh.vertices.end());

    // The group of each vertex, named by the vertex that opened it (the
    // representative); opened[u] when u opened one.
    std::vector<std::int32_t> groupOf(n);
    std::vector<char> opened(n, 0);
    std::size_t groups = 0;
    IncrementalBoundingSpheres tree;
    tree.reserve(n / 4);
    const std::vector<std::uint32_t> order = weldVisitOrder(weldSeed(mesh), n);
    // The descents of a batch of vertices run at once on the tree as it was
    // before the batch. A leaf added for one of them changes the tree only
    // below the parent of the leaf it was paired with: a later descent of
    // the batch that did not pass that parent stays as it was, the others
    // are done again.
    const int kBatch = 64;
    geom::PointNd<3> const* points[kBatch];
    std::int32_t leaves[kBatch];
    std::uint64_t turns[kBatch];
    double nearness[kBatch];
    int depths[kBatch];
    // The nodes changed in this batch, each by its depth and the turns
    // that lead to it.
    struct Changed {
        int depth;
        std::uint64_t turns;
    };
    std::vector<Changed> changed;
    for (std::size_t start = 0; start < n; start += kBatch) {
        const int count = int(std::min<std::size_t>(kBatch, n - start));
        const bool batched = tree.size() >= 2;
        if (batched) {
            for (int k = 0; k < count; ++k)
                points[k] = &vertices[order[start + std::size_t(k)]];
            // The vertices of the next batch are read at random places.
            for (std::size_t k = start + kBatch; k < std::min(n, start + 2 * kBatch); ++k) {
                __builtin_prefetch(&vertices[order[k]]);
                __builtin_prefetch(&groupOf[order[k]], 1);
            }
            tree.findLeaves(points, count, tolerance / 2, leaves, nearness, turns, depths);
        }
        changed.clear();
        for (int k = 0; k < count; ++k) {
            const std::uint32_t u = order[start + std::size_t(k)];
            geom::PointNd<3> const& p = vertices[u];
            std::int32_t b = -1;
            bool stale = !batched;
            if (batched) {
                b = leaves[k];
                stale = !changed.empty() && depths[k] < 0;
                // A path passes a node when it took the node's turns down
                // to the node's depth.
                for (std::size_t c = 0; c < changed.size() && !stale; ++c) {
                    const int at = changed[c].depth;
                    stale = at < depths[k] && ((turns[k] ^ changed[c].turns) & ((std::uint64_t(1) << at) - 1)) == 0;
                }
            }
            if (stale)
                b = tree.findLeaf(p, tolerance / 2);
            if (b != -1 && (stale ? geom::distance(p, tree.sphere(b).centre) : nearness[k]) < tolerance) {
                groupOf[u] = tree.payload(b);
                continue;
            }
            groupOf[u] = std::int32_t(u);
            opened[u] = 1;
            ++groups;
            // The leaf's parent changes: the last node of the path, known
            // from the descent unless it was done again or ran deep.
            if (!stale && depths[k] > 0) {
                const int at = depths[k] - 1;
                changed.push_back({at, turns[k] & ((std::uint64_t(1) << at) - 1)});
            } else if (b != -1 && tree.parent(b) != -1) {
                changed.push_back({tree.depth(tree.parent(b)), tree.turns(tree.parent(b))});
            }
            tree.insertLeaf(std::int32_t(u), p, tolerance, b);
        }
    }

    // The tree's descent may end at a leaf other than the one within the
    // tolerance, leaving coincident corners apart and cracks in the mesh.
    // Every representative is therefore matched once more against the kept
    // ones of the cells around it, in ascending order of the groups; a
    // matched group joins the kept one (into[]).
    std::vector<std::int32_t> into(n, -1);
    for (std::size_t u = 0; u < n; ++u)
        if (opened[u])
            into[u] = std::int32_t(u);
    if (tolerance > 0 && groups > 1) {
        CellGrid grid(groups, n);
        CoarseMarks marks(groups, tolerance);
        // The cells of the representatives a few ahead are fetched early:
        // the grid's slots are read at random.
        std::size_t ahead = 0;
        for (int k = 0; k < 16 && ahead < n; ++ahead)
            if (opened[ahead] && isFinite(vertices[ahead])) {
                grid.prefetch(cellOf(vertices[ahead], tolerance));
                ++k;
            }
        for (std::size_t u = 0; u < n; ++u) {
            if (!opened[u])
                continue;
            for (; ahead < n; ++ahead)
                if (opened[ahead] && isFinite(vertices[ahead])) {
                    grid.prefetch(cellOf(vertices[ahead++], tolerance));
                    break;
                }
            geom::PointNd<3> const& p = vertices[u];
            if (!isFinite(p))
                continue;
            const CellKey home = cellOf(p, tolerance);
            std::int32_t target = -1;
            if (!marks.mayHoldNear(p)) {
                grid.append(home, std::int32_t(u));
                marks.mark(p);
                continue;
            }
            for (int dx = -1; dx <= 1 && target == -1; ++dx)
                for (int dy = -1; dy <= 1 && target == -1; ++dy)
                    for (int dz = -1; dz <= 1 && target == -1; ++dz) {
                        const CellKey key{{home.c[0] + dx, home.c[1] + dy, home.c[2] + dz}};
                        for (std::int32_t kept = grid.first(key); kept != -1; kept = grid.next(kept))
                            if (geom::distance(p, vertices[kept]) < tolerance) {
                                target = kept;
                                break;
                            }
                    }
            if (target == -1) {
                grid.append(home, std::int32_t(u));
                marks.mark(p);
            } else {
                into[u] = target;
            }
        }
    }

    // The kept groups numbered in ascending order of their representative;
    // each new vertex is where the group's smallest member was.
    std::vector<std::int32_t> number(n, -1);
    std::int32_t count = 0;
    for (std::size_t u = 0; u < n; ++u)
        if (opened[u] && into[u] == std::int32_t(u))
            number[u] = count++;
    std::vector<std::int32_t> newIndex(n);
    std::vector<geom::PointNd<3>> welded(static_cast<std::size_t>(count));
    std::vector<char> placed(static_cast<std::size_t>(count), 0);
    for (std::size_t v = 0; v < n; ++v) {
        const std::int32_t g = number[into[groupOf[v]]];
        newIndex[v] = g;
        if (!placed[g]) {
            placed[g] = 1;
            welded[g] = vertices[v];
        }
    }
    for (topo::mesh::TriMeshFacet& face : mesh.faces)
        for (std::int32_t& corner : face.idx) {
            const std::int32_t moved = newIndex[corner];
            KRX_WARN(!(geom::distance(vertices[corner], welded[moved]) > 1e-4));
            corner = moved;
        }
    mesh.vertices.assign(welded.begin(), welded.end());
}

}  // namespace krxcore
