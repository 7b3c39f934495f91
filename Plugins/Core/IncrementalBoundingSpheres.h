// A binary tree of bounding spheres grown one leaf at a time, used to find
// an earlier vertex close to a new one while welding. Nodes are only
// appended; a node's index is its position. The descent never backtracks,
// so a lookup finds one candidate, not necessarily the nearest.
#pragma once

#include "GeomImpl/Point.h"

#include <cstdint>
#include <vector>

namespace krxcore {

class IncrementalBoundingSpheres {
public:
    struct Node {
        geom::PointNd<3> centre;
        double radius = 0.0;
        std::int32_t parent = -1;
        std::int32_t child[2] = {-1, -1};
    };

    // The leaf to compare a point with: a descent towards the child whose
    // sphere best fits a sphere of radius r at p. -1 for an empty tree.
    std::int32_t findLeaf(geom::PointNd<3> const& p, double r) const;
    // Adds a leaf of the given radius carrying payload; hint is the leaf to
    // pair it with, or -1 to look it up.
    void insertLeaf(std::int32_t payload, geom::PointNd<3> const& p, double radius, std::int32_t hint);

    std::vector<Node> const& nodes() const { return m_nodes; }
    std::int32_t payload(std::int32_t node) const { return m_payloads[node]; }
    std::int32_t root() const { return m_root; }

private:
    std::vector<Node> m_nodes;
    std::vector<std::int32_t> m_payloads;
    std::int32_t m_root = -1;
};

}  // namespace krxcore
