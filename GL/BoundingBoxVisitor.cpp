/*
 * Walks a scene tree and hands add() the points that its bounding box must cover. Group nodes send
 * the visitor on to their children, and the other nodes contribute points of their own. Along the
 * way m_matrix holds the product of the transforms of the enclosing groups.
 */
#include "GL/BoundingBoxVisitor.h"

#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/TriGridMesh.h"
#include "GeomImpl/TriMesh.h"

#include <algorithm>

namespace graphics {

void BoundingBoxVisitor::Visit(GNodeVec const& node)
{
    // Skips the whole subtree, whatever flags the children have.
    if (node.m_flags & BoundingBoxExcludeMask)
        return;
    if (node.m_transform) {
        geom::Transform saved = m_matrix;
        m_matrix = m_matrix * *node.m_transform;
        for (boost::shared_ptr<GNode> const& child : node.m_children)
            if (child)
                child->Accept(*this);
        // Siblings visited next must see the parent's matrix again.
        m_matrix = saved;
        return;
    }
    for (boost::shared_ptr<GNode> const& child : node.m_children)
        if (child)
            child->Accept(*this);
}

void BoundingBoxVisitor::Visit(GPolyline const& node)
{
    if (node.m_flags & BoundingBoxExcludeMask)
        return;
    for (geom::PointNd<3> const& p : node.m_points)
        add(p);
}

void BoundingBoxVisitor::Visit(GMesh const& node)
{
    if ((node.m_flags & BoundingBoxExcludeMask) || !node.m_mesh)
        return;
    for (geom::PointNd<3> const& p : node.m_mesh->vertices)
        add(p);
}

void BoundingBoxVisitor::Visit(GGridMesh const& node)
{
    if ((node.m_flags & BoundingBoxExcludeMask) || !node.m_mesh)
        return;
    TriGridMesh2 const& grid = *node.m_mesh;
    // X and Y come from the grid's stored box; only the height range has to be searched for.
    float low = 1e30f, high = -1e30f;
    for (std::vector<float> const& row : grid.z)
        for (float z : row) {
            low = std::min(low, z);
            high = std::max(high, z);
        }
    add(geom::PointNd<3>(grid.bbox.min[0], grid.bbox.min[1], low));
    add(geom::PointNd<3>(grid.bbox.max[0], grid.bbox.max[1], high));
}

void BoundingBoxVisitor::Visit(GToolpath const& node)
{
    // Toolpaths have a mask of their own, so they can be excluded by other flags than the rest.
    if ((node.m_flags & ToolpathBoundingBoxExcludeMask) || !node.m_records)
        return;
    geom::PointNd<3> p;
    // Records without an end point return false and add nothing.
    for (exchange::ToolpathRecord const& r : node.m_records->Records)
        if (exchange::recordEndPoint(r, &p))
            add(p);
}

void BoundingBoxVisitor::Visit(GBitmap const& node)
{
    if (!(node.m_flags & BoundingBoxExcludeMask))
        add(node.getPosition());
}

void BoundingBoxVisitor::Visit(GTable const& node)
{
    if (!(node.m_flags & BoundingBoxExcludeMask))
        add(node.getPosition());
}

}  // namespace graphics
