/*
 * Grows a binary tree of spheres by pairing a new leaf with an existing one, and descends it to
 * find a leaf near a point. Every node has an entry in the parallel lists of parents, payloads,
 * depths and turns; an inner node also owns a record in m_pairs with both children's spheres. The
 * first leaf is node 0, the next insertion appends leaf 1 and inner node 2, then come 3 and 4, and
 * pairOf relies on exactly that order.
 */
#include "Plugins/Core/IncrementalBoundingSpheres.h"

#include <algorithm>
#include <cmath>

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace krxcore {

// madvise needs a page-aligned address, which the allocator's 2 MiB alignment provides.
void adviseLargePages(void* memory, std::size_t bytes)
{
    // Only advice: without large pages the tree works the same.
    madvise(memory, bytes, MADV_HUGEPAGE);
}

// A tree of n leaves has 2n - 1 nodes and n - 1 pairs: 1000 leaves take 1999 entries and 999
// pairs.
void IncrementalBoundingSpheres::reserve(std::size_t leaves)
{
    m_parents.reserve(2 * leaves);
    m_payloads.reserve(2 * leaves);
    m_depths.reserve(2 * leaves);
    m_turns.reserve(2 * leaves);
    m_pairs.reserve(leaves);
}

IncrementalBoundingSpheres::Sphere IncrementalBoundingSpheres::sphere(std::int32_t node) const
{
    if (node == m_root)
        return m_rootSphere;
    Pair const& pair = m_pairs[pairOf(m_parents[node])];
    // A slot holds an inner child's index but a leaf's complement, so both forms are tested.
    const int k = pair.child[0] == node || pair.child[0] == ~node ? 0 : 1;
    Sphere s;
    s.centre = geom::PointNd<3>(pair.x[k], pair.y[k], pair.z[k]);
    s.radius = pair.radius[k];
    return s;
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
    if (size() < 2)
        return m_root;
    std::int32_t current = m_root;
    while (current >= 0) {
        Pair const& pair = m_pairs[pairOf(current)];
        double score[2];
        for (int k = 0; k < 2; ++k) {
            geom::PointNd<3> const centre(pair.x[k], pair.y[k], pair.z[k]);
            // The lower score wins. With r = 0 and both centres 5 away, radii 1 and 4 score 4 and
            // 1, so the larger sphere is entered. Ties go to child 1, and findLeaves must keep to
            // that.
            score[k] = geom::distance(p, centre) - std::fabs(r - pair.radius[k]);
        }
        current = score[0] < score[1] ? pair.child[0] : pair.child[1];
    }
    return ~current;
}

void IncrementalBoundingSpheres::findLeaves(geom::PointNd<3> const* const* points, int count, double r,
                                            std::int32_t* leaves, double* nearness, std::uint64_t* turns,
                                            int* depths) const
{
    if (size() < 2) {
        for (int k = 0; k < count; ++k) {
            leaves[k] = m_root;
            nearness[k] = m_root == -1 ? -1.0 : geom::distance(*points[k], m_rootSphere.centre);
            depths[k] = 0;
            turns[k] = 0;
        }
        return;
    }
    for (int k = 0; k < count; ++k) {
        leaves[k] = m_root;
        depths[k] = 0;
        turns[k] = 0;
    }
    // The descents still going, in any order: one that reached its leaf
    // gives its place to the last.
    int going[64];
#if defined(__SSE2__)
    // findLeaf's scores for both children at once, lane by lane the same
    // operations in the same order, so that every step decides alike.
    __m128d const rr = _mm_set1_pd(r);
    // Just the sign bits are set, so andnot with this mask yields the absolute value.
    __m128d const sign = _mm_set1_pd(-0.0);
#endif
    // A batch is at most the size of going: 150 points run as 64, 64 and 22.
    for (int first = 0; first < count; first += 64) {
        int running = std::min(count - first, 64);
        for (int g = 0; g < running; ++g)
            going[g] = first + g;
        while (running > 0) {
            for (int g = 0; g < running;) {
                const int k = going[g];
                Pair const& pair = m_pairs[pairOf(leaves[k])];
                geom::PointNd<3> const& p = *points[k];
                double distances[2];
#if defined(__SSE2__)
                __m128d const dx = _mm_sub_pd(_mm_set1_pd(p[0]), _mm_loadu_pd(pair.x));
                __m128d const dy = _mm_sub_pd(_mm_set1_pd(p[1]), _mm_loadu_pd(pair.y));
                __m128d const dz = _mm_sub_pd(_mm_set1_pd(p[2]), _mm_loadu_pd(pair.z));
                __m128d const d = _mm_sqrt_pd(
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz)));
                __m128d const score = _mm_sub_pd(d, _mm_andnot_pd(sign, _mm_sub_pd(rr, _mm_loadu_pd(pair.radius))));
                const int side = _mm_cvtsd_f64(score) < _mm_cvtsd_f64(_mm_unpackhi_pd(score, score)) ? 0 : 1;
                _mm_storeu_pd(distances, d);
#else
                double score[2];
                for (int c = 0; c < 2; ++c) {
                    distances[c] = geom::distance(p, geom::PointNd<3>(pair.x[c], pair.y[c], pair.z[c]));
                    score[c] = distances[c] - std::fabs(r - pair.radius[c]);
                }
                const int side = score[0] < score[1] ? 0 : 1;
#endif
                const std::int32_t next = pair.child[side];
                const int depth = depths[k];
                // The word has room for 64 sides, and a shift by 64 would be undefined. Once
                // depths[k] is -1 neither branch applies, so it stays -1. Sides 1, 0, 1 give turns
                // 5 and depth 3.
                if (depth >= 64)
                    depths[k] = -1;
                else if (depth >= 0) {
                    turns[k] |= std::uint64_t(side) << depth;
                    depths[k] = depth + 1;
                }
                leaves[k] = next;
                if (next >= 0) {
                    // A pair spans two cache lines more often than not.
                    char const* const at = reinterpret_cast<char const*>(&m_pairs[pairOf(next)]);
                    __builtin_prefetch(at);
                    __builtin_prefetch(at + sizeof(Pair) - 1);
                    ++g;
                } else {
                    // Taken by index: a branch on the side would be
                    // mispredicted half the time.
                    nearness[k] = distances[side];
                    // The caller reads the leaf's payload next.
                    __builtin_prefetch(&m_payloads[std::size_t(~next)]);
                    // g is not advanced, as the descent moved into this place has yet to take its
                    // step in this round.
                    going[g] = going[--running];
                }
            }
        }
    }
    for (int k = 0; k < count; ++k)
        leaves[k] = ~leaves[k];
}

// Makes the new leaf l and an existing leaf a the children of a new inner node i, which takes over
// a's place in the tree. A given hint must be a leaf, because its slot is matched as ~a.
void IncrementalBoundingSpheres::insertLeaf(std::int32_t payload, geom::PointNd<3> const& p, double radius,
                                            std::int32_t hint)
{
    Sphere leaf;
    leaf.centre = p;
    leaf.radius = radius;
    const std::int32_t l = std::int32_t(size());
    m_parents.push_back(-1);
    m_payloads.push_back(payload);
    m_depths.push_back(0);
    m_turns.push_back(0);
    if (size() == 1) {
        m_root = l;
        m_rootSphere = leaf;
        return;
    }
    const std::int32_t a = hint != -1 ? hint : findLeaf(p, radius);

    // The smallest sphere around the spheres of a and the new leaf.
    Sphere inner;
    // Copied now, because the parent's slot that holds this sphere is overwritten below.
    const Sphere na = sphere(a);
    const double d = geom::distance(na.centre, p);
    if (radius >= na.radius + d) {
        inner.centre = p;
        inner.radius = radius;
    } else if (na.radius >= radius + d) {
        inner = na;
    } else {
        // Neither sphere contains the other, so the new one touches both on their far sides. For a
        // radius 2 sphere 10 away from a new leaf of radius 0, the radius is 6 and along is 0.6:
        // the centre lies 6 from p and 4 from a's centre, and 4 + 2 is 6 again.
        inner.radius = (d + na.radius + radius) / 2;
        const double along = d > 0 ? (inner.radius - radius) / d : 0.0;
        for (int k = 0; k < 3; ++k)
            inner.centre[k] = p[k] + (na.centre[k] - p[k]) * along;
    }
    const std::int32_t i = std::int32_t(size());
    const std::int32_t parent = m_parents[a];
    m_parents.push_back(parent);
    m_payloads.push_back(0);
    m_depths.push_back(m_depths[a]);
    m_turns.push_back(m_turns[a]);
    Pair pair;
    pair.setSphere(0, na);
    pair.setSphere(1, leaf);
    pair.child[0] = ~a;
    pair.child[1] = ~l;
    m_pairs.push_back(pair);

    if (a == m_root) {
        m_root = i;
        m_rootSphere = inner;
    } else {
        Pair& up = m_pairs[pairOf(parent)];
        const int slot = up.child[0] == ~a ? 0 : 1;
        up.child[slot] = i;
        up.setSphere(slot, inner);
    }
    m_parents[a] = i;
    m_parents[l] = i;
    m_depths[a] = m_depths[l] = m_depths[i] + 1;
    // The new leaf is child 1 of i, so its turns gain a set bit; a is child 0 and keeps its own.
    // With i at depth 2 and turns 1, l gets 5 and a stays at 1.
    if (m_depths[i] < 64)
        m_turns[l] = m_turns[i] | std::uint64_t(1) << m_depths[i];
}

}  // namespace krxcore
