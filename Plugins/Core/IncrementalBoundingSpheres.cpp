#include "Plugins/Core/IncrementalBoundingSpheres.h"

#include <cmath>

namespace krxcore {

std::int32_t IncrementalBoundingSpheres::findLeaf(geom::PointNd<3> const& p, double r) const
{
    if (m_nodes.size() < 2)
        return m_root;
    std::int32_t current = m_root;
    while (m_nodes[current].child[0] != -1) {
        Node const& node = m_nodes[current];
        double score[2];
        for (int k = 0; k < 2; ++k) {
            Node const& c = m_nodes[node.child[k]];
            score[k] = geom::distance(p, c.centre) - std::fabs(r - c.radius);
        }
        current = score[0] < score[1] ? node.child[0] : node.child[1];
    }
    return current;
}

void IncrementalBoundingSpheres::insertLeaf(std::int32_t payload, geom::PointNd<3> const& p, double radius,
                                            std::int32_t hint)
{
    Node leaf;
    leaf.centre = p;
    leaf.radius = radius;
    const std::int32_t l = std::int32_t(m_nodes.size());
    m_nodes.push_back(leaf);
    m_payloads.push_back(payload);
    if (m_nodes.size() == 1) {
        m_root = l;
        return;
    }
    const std::int32_t a = hint != -1 ? hint : findLeaf(p, radius);

    // The smallest sphere around the spheres of a and the new leaf.
    Node inner;
    Node const& na = m_nodes[a];
    const double d = geom::distance(na.centre, p);
    if (radius >= na.radius + d) {
        inner.centre = p;
        inner.radius = radius;
    } else if (na.radius >= radius + d) {
        inner.centre = na.centre;
        inner.radius = na.radius;
    } else {
        inner.radius = (d + na.radius + radius) / 2;
        const double along = d > 0 ? (inner.radius - radius) / d : 0.0;
        for (int k = 0; k < 3; ++k)
            inner.centre[k] = p[k] + (na.centre[k] - p[k]) * along;
    }
    const std::int32_t i = std::int32_t(m_nodes.size());
    const std::int32_t parent = na.parent;
    inner.parent = parent;
    inner.child[0] = a;
    inner.child[1] = l;
    m_nodes.push_back(inner);
    m_payloads.push_back(0);

    if (a == m_root) {
        m_root = i;
    } else {
        Node& up = m_nodes[parent];
        up.child[up.child[0] == a ? 0 : 1] = i;
    }
    m_nodes[a].parent = i;
    m_nodes[l].parent = i;
}

}  // namespace krxcore
