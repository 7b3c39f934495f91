#include "Plugins/Core/MeshWeld.h"

#include "Common/Util/Assert.h"
#include "Plugins/Core/IncrementalBoundingSpheres.h"

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>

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

struct CellHash {
    std::size_t operator()(CellKey const& k) const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (std::int64_t v : k.c)
            h = (h ^ std::uint64_t(v)) * 1099511628211ull;
        return std::size_t(h);
    }
};

CellKey cellOf(geom::PointNd<3> const& p, double cell)
{
    CellKey key;
    for (int k = 0; k < 3; ++k) {
        // Clamped so that far-away points cannot overflow the cell index.
        const double v = std::floor(p[k] / cell);
        key.c[k] = std::int64_t(std::fmax(-4.0e18, std::fmin(4.0e18, v)));
    }
    return key;
}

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

    // Groups keyed by the vertex that opened them, the representative.
    std::map<std::int32_t, std::vector<std::int32_t>> groups;
    IncrementalBoundingSpheres tree;
    for (std::uint32_t u : weldVisitOrder(weldSeed(mesh), n)) {
        geom::PointNd<3> const& p = mesh.vertices[u];
        const std::int32_t b = tree.findLeaf(p, tolerance / 2);
        if (b != -1 && geom::distance(p, tree.nodes()[b].centre) < tolerance) {
            groups[tree.payload(b)].push_back(std::int32_t(u));
            continue;
        }
        groups[std::int32_t(u)].push_back(std::int32_t(u));
        tree.insertLeaf(std::int32_t(u), p, tolerance, b);
    }

    // The tree's descent may end at a leaf other than the one within the
    // tolerance, leaving coincident corners apart and cracks in the mesh.
    // Every representative is therefore matched once more against the kept
    // ones of the cells around it, in ascending order of the groups.
    if (tolerance > 0 && groups.size() > 1) {
        std::unordered_map<CellKey, std::vector<std::int32_t>, CellHash> grid;
        for (auto it = groups.begin(); it != groups.end();) {
            geom::PointNd<3> const& p = mesh.vertices[it->first];
            if (!isFinite(p)) {
                ++it;
                continue;
            }
            const CellKey home = cellOf(p, tolerance);
            std::int32_t target = -1;
            for (int dx = -1; dx <= 1 && target == -1; ++dx)
                for (int dy = -1; dy <= 1 && target == -1; ++dy)
                    for (int dz = -1; dz <= 1 && target == -1; ++dz) {
                        CellKey key{{home.c[0] + dx, home.c[1] + dy, home.c[2] + dz}};
                        auto cell = grid.find(key);
                        if (cell == grid.end())
                            continue;
                        for (std::int32_t kept : cell->second)
                            if (geom::distance(p, mesh.vertices[kept]) < tolerance) {
                                target = kept;
                                break;
                            }
                    }
            if (target == -1) {
                grid[home].push_back(it->first);
                ++it;
                continue;
            }
            std::vector<std::int32_t>& into = groups[target];
            into.insert(into.end(), it->second.begin(), it->second.end());
            it = groups.erase(it);
        }
    }

    const std::deque<geom::PointNd<3>> old = mesh.vertices;
    mesh.vertices.resize(groups.size());
    std::vector<std::int32_t> newIndex(n, -1);
    std::int32_t number = 0;
    for (auto& group : groups) {
        std::vector<std::int32_t>& members = group.second;
        std::sort(members.begin(), members.end());
        for (std::int32_t m : members)
            newIndex[m] = number;
        mesh.vertices[number] = old[members.front()];
        ++number;
    }
    for (topo::mesh::TriMeshFacet& face : mesh.faces)
        for (std::int32_t& corner : face.idx) {
            const std::int32_t moved = newIndex[corner];
            KRX_WARN(!(geom::distance(old[corner], mesh.vertices[moved]) > 1e-4));
            corner = moved;
        }
}

}  // namespace krxcore
