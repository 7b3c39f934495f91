/*
 * Shows the component's mesh as a group node with one grid node below it, and moves the component
 * to the active layer once it has been added.
 */
#include "Component/TriGridMeshComponent.h"

#include "Component/ActiveLayer.h"
#include "Component/Graphics/GNode.h"

#include <boost/make_shared.hpp>

namespace component {

TriGridMeshComponent::~TriGridMeshComponent() = default;

void TriGridMeshComponent::buildModelGNode()
{
    if (!m_pMesh) {
        // An earlier node would still show the grid that is gone.
        clearGNodes();
        return;
    }
    boost::shared_ptr<graphics::GGridMesh> gridNode = boost::make_shared<graphics::GGridMesh>();
    gridNode->m_mesh = m_pMesh;
    gridNode->m_id = getId();
    gridNode->m_params = getParams();

    boost::shared_ptr<graphics::GNodeVec> group = boost::make_shared<graphics::GNodeVec>();
    group->m_id = getId();
    // The node gets its own copy of the placement, so a later change to m_trf shows only after a
    // rebuild.
    group->m_transform = boost::make_shared<geom::Transform>(m_trf);
    group->m_children.push_back(gridNode);
    setModelGNode(group);
}

void TriGridMeshComponent::postAddCallback() { moveToActiveLayer(*this); }

}  // namespace component
