#include "Plugins/Core/IncrementalBoundingSpheres.h"

#include <cmath>

#include <sys/mman.h>

namespace krxcore {

void adviseLargePages(void* memory, std::size_t bytes)
{
    // Only advice: without large pages the tree works the same.
    madvise(memory, bytes, MADV_HUGEPAGE);
}

void IncrementalBoundingSpheres::reserve(std::size_t leaves)
{
    m_spheres.reserve(2 * leaves);
    m_parents.reserve(2 * leaves);
    m_payloads.reserve(2 * leaves);
    m_pairs.reserve(leaves);
}

std::int32_t IncrementalBoundingSpheres::child(std::int32_t node, int k) const
{
    if (node < 2 || node % 2 != 0)
        return -1;
    const std::int32_t c = m_pairs[pairOf(node)].child[k];
    return c < 0 ? ~c : c;
}

std::int32_t IncrementalBoundingSpheres::findLeaf(geom::PointNd<3> const& p, double r) const
{
    if (m_spheres.size() < 2)
        return m_root;
    std::int32_t current = m_root;
    while (current >= 0) {
        Pair const& pair = m_pairs[pairOf(current)];
        const double score0 = geom::distance(p, pair.sphere[0].centre) - std::fabs(r - pair.sphere[0].radius);
        const double score1 = geom::distance(p, pair.sphere[1].centre) - std::fabs(r - pair.sphere[1].radius);
        current = score0 < score1 ? pair.child[0] : pair.child[1];
    }
    return ~current;
}

void IncrementalBoundingSpheres::findLeaves(geom::PointNd<3> const* const* points, int count, double r,
                                            std::int32_t* leaves, double* nearness, std::int32_t* paths,
                                            int pathRoom, int* depths) const
{
    if (m_spheres.size() < 2) {
        for (int k = 0; k < count; ++k) {
            leaves[k] = m_root;
            nearness[k] = m_root == -1 ? -1.0 : geom::distance(*points[k], m_spheres[m_root].centre);
            depths[k] = 0;
        }
        return;
    }
    for (int k = 0; k < count; ++k) {
        leaves[k] = m_root;
        depths[k] = 0;
    }
    for (int running = count; running > 0;) {
        running = 0;
        for (int k = 0; k < count; ++k) {
            const std::int32_t current = leaves[k];
            if (current < 0)
                continue;
            Pair const& pair = m_pairs[pairOf(current)];
            geom::PointNd<3> const& p = *points[k];
            const double d0 = geom::distance(p, pair.sphere[0].centre);
            const double d1 = geom::distance(p, pair.sphere[1].centre);
            const int side = d0 - std::fabs(r - pair.sphere[0].radius) < d1 - std::fabs(r - pair.sphere[1].radius) ? 0 : 1;
            const std::int32_t next = pair.child[side];
            nearness[k] = side == 0 ? d0 : d1;
            if (depths[k] >= 0) {
                if (depths[k] < pathRoom)
                    paths[k * pathRoom + depths[k]++] = current;
                else
                    depths[k] = -1;
            }
            leaves[k] = next;
            if (next >= 0) {
                __builtin_prefetch(&m_pairs[pairOf(next)]);
                ++running;
            }
        }
    }
    for (int k = 0; k < count; ++k)
        leaves[k] = ~leaves[k];
}

void IncrementalBoundingSpheres::insertLeaf(std::int32_t payload, geom::PointNd<3> const& p, double radius,
                                            std::int32_t hint)
{
    Sphere leaf;
    leaf.centre = p;
    leaf.radius = radius;
    const std::int32_t l = std::int32_t(m_spheres.size());
    m_spheres.push_back(leaf);
    m_parents.push_back(-1);
    m_payloads.push_back(payload);
    if (m_spheres.size() == 1) {
        m_root = l;
        return;
    }
    const std::int32_t a = hint != -1 ? hint : findLeaf(p, radius);

    // The smallest sphere around the spheres of a and the new leaf.
    Sphere inner;
    const Sphere na = m_spheres[a];
    const double d = geom::distance(na.centre, p);
    if (radius >= na.radius + d) {
        inner.centre = p;
        inner.radius = radius;
    } else if (na.radius >= radius + d) {
        inner = na;
    } else {
        inner.radius = (d + na.radius + radius) / 2;
        const double along = d > 0 ? (inner.radius - radius) / d : 0.0;
        for (int k = 0; k < 3; ++k)
            inner.centre[k] = p[k] + (na.centre[k] - p[k]) * along;
    }
    const std::int32_t i = std::int32_t(m_spheres.size());
    const std::int32_t parent = m_parents[a];
    m_spheres.push_back(inner);
    m_parents.push_back(parent);
    m_payloads.push_back(0);
    Pair pair;
    pair.sphere[0] = na;
    pair.sphere[1] = leaf;
    pair.child[0] = ~a;
    pair.child[1] = ~l;
    m_pairs.push_back(pair);

    if (a == m_root) {
        m_root = i;
    } else {
        Pair& up = m_pairs[pairOf(parent)];
        const int slot = up.child[0] == ~a ? 0 : 1;
        up.child[slot] = i;
        up.sphere[slot] = inner;
    }
    m_parents[a] = i;
    m_parents[l] = i;
}

}  // namespace krxcore
