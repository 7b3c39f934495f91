// A binary tree of bounding spheres grown one leaf at a time, used to find
// an earlier vertex close to a new one while welding. Nodes are only
// appended; a node's index is its position. The descent never backtracks,
// so a lookup finds one candidate, not necessarily the nearest.
#pragma once

#include "GeomImpl/Point.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace krxcore {

void adviseLargePages(void* memory, std::size_t bytes);

// Memory for the tree's pairs on large pages where the system gives them:
// the descents read the pairs at random, and with small pages the address
// lookups cost as much as the reads.
template <class T>
struct LargePageAllocator {
    typedef T value_type;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(LargePageAllocator<U> const&)
    {
    }
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <class U>
    bool operator==(LargePageAllocator<U> const&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(LargePageAllocator<U> const&) const
    {
        return false;
    }
};

class IncrementalBoundingSpheres {
public:
    struct Sphere {
        geom::PointNd<3> centre;
        double radius = 0.0;
    };

    // Room for that many leaves without growing the lists.
    void reserve(std::size_t leaves);

    // The leaf to compare a point with: a descent towards the child whose
    // sphere best fits a sphere of radius r at p. -1 for an empty tree.
    std::int32_t findLeaf(geom::PointNd<3> const& p, double r) const;
    // findLeaf for count points at once on the tree as it is, the descents
    // side by side so that their reads of the tree overlap; nearness[k] is
    // the distance from point k to its leaf's centre (-1 for an empty
    // tree). depths[k] is the number of inner nodes point k passed, -1 when
    // more than 64, and bit i of turns[k] the side it took at the i-th.
    void findLeaves(geom::PointNd<3> const* const* points, int count, double r, std::int32_t* leaves,
                    double* nearness, std::uint64_t* turns, int* depths) const;
    // Adds a leaf of the given radius carrying payload; hint is the leaf to
    // pair it with, or -1 to look it up.
    void insertLeaf(std::int32_t payload, geom::PointNd<3> const& p, double radius, std::int32_t hint);

    std::size_t size() const { return m_parents.size(); }
    Sphere sphere(std::int32_t node) const;
    std::int32_t parent(std::int32_t node) const { return m_parents[node]; }
    // The children of an inner node; -1, -1 for a leaf.
    std::int32_t child(std::int32_t node, int k) const;
    std::int32_t payload(std::int32_t node) const { return m_payloads[node]; }
    std::int32_t root() const { return m_root; }
    // The number of nodes above a node (0 for the root). An inner node keeps
    // its depth for good: it only ever takes the place of a leaf.
    int depth(std::int32_t node) const { return m_depths[node]; }
    // The sides taken from the root to a node, as findLeaves gives them
    // (bits from depth(node) on are 0; unknown below depth 64).
    std::uint64_t turns(std::int32_t node) const { return m_turns[node]; }

private:
    // An inner node's two children with their spheres side by side, so that
    // a step of the descent reads one record, each coordinate of the two in
    // one pair of lanes. A leaf child is stored as ~index (negative), which
    // ends the descent without a further read.
    struct Pair {
        double x[2], y[2], z[2], radius[2];
        std::int32_t child[2];
        void setSphere(int k, Sphere const& s)
        {
            x[k] = s.centre[0], y[k] = s.centre[1], z[k] = s.centre[2];
            radius[k] = s.radius;
        }
    };

    // Every leaf after the first comes with an inner node appended right
    // after it, so inner nodes are the even nodes from 2 on: their pairs
    // are kept densely.
    static std::size_t pairOf(std::int32_t inner) { return std::size_t(inner) / 2 - 1; }

    // A node's sphere is kept in its parent's pair; the root's here.
    Sphere m_rootSphere;
    std::vector<std::int32_t> m_parents;
    std::vector<std::int32_t> m_payloads;
    std::vector<std::int32_t> m_depths;
    std::vector<std::uint64_t> m_turns;
    std::vector<Pair, LargePageAllocator<Pair>> m_pairs;
    std::int32_t m_root = -1;
};

template <class T>
T* LargePageAllocator<T>::allocate(std::size_t n)
{
    const std::size_t page = std::size_t(2) << 20;
    const std::size_t bytes = n * sizeof(T);
    void* p = nullptr;
    if (bytes >= page) {
        p = std::aligned_alloc(page, (bytes + page - 1) / page * page);
        if (p)
            adviseLargePages(p, (bytes + page - 1) / page * page);
    } else {
        p = std::malloc(bytes);
    }
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

}  // namespace krxcore
