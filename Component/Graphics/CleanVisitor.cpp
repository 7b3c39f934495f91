/*
 * Sets the cached list names of polylines, meshes and tables to -1, reaching them by descending
 * through group nodes and skipping null children.
 */
#include "Component/Graphics/CleanVisitor.h"

namespace graphics {

void forgetLists(GNode const& node)
{
    // The visitor interface passes const nodes, hence the cast.
    GNode& n = const_cast<GNode&>(node);
    n.m_lineList = -1;
    n.m_faceList = -1;
}

void CleanVisitor::Visit(GNodeVec const& node)
{
    for (boost::shared_ptr<GNode> const& child : node.m_children)
        if (child)
            child->Accept(*this);
}

void CleanVisitor::Visit(GPolyline const& node) { forgetLists(node); }
void CleanVisitor::Visit(GMesh const& node) { forgetLists(node); }
void CleanVisitor::Visit(GTable const& node) { forgetLists(node); }

}  // namespace graphics
