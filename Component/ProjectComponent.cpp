/*
 * Changes the project's describing component and draws its orientation triad. Each mutator calls
 * preTouch before it writes or hands out a list, so that the project can snapshot the old values
 * for undo. The triad hangs as one scaled and shifted node below an outer node, which becomes the
 * component's model node.
 */
#include "Component/ProjectComponent.h"

#include "Component/AxesComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

namespace component {

// Inside a PreTransactionStateScope the lookup answers with the component as it was before the
// open transaction.
boost::shared_ptr<ProjectComponent> getProjectComponent(boost::shared_ptr<Project> const& project)
{
    if (!project)
        return boost::shared_ptr<ProjectComponent>();
    return boost::dynamic_pointer_cast<ProjectComponent>(project->getComponent(project->getProjectComponentId()));
}

// The snapshot is taken when the reference is handed out, not when the list is written, so a
// reference kept for a later transaction would change the list there unrecorded.
std::vector<ComponentId>& ProjectComponent::getViewerIdsForWrite()
{
    preTouch();
    return m_viewerIds;
}

std::vector<ComponentId>& ProjectComponent::getLayerIdsForWrite()
{
    preTouch();
    return m_layerIds;
}

void ProjectComponent::setActiveLayerId(ComponentId id)
{
    preTouch();
    m_activeLayerId = id;
}

void ProjectComponent::setActiveOperationSetupId(ComponentId id)
{
    preTouch();
    m_activeOperationSetupId = id;
}

void ProjectComponent::setActiveAxesId(ComponentId id)
{
    preTouch();
    m_activeAxesId = id;
}

void ProjectComponent::setWorldAxesId(ComponentId id)
{
    preTouch();
    m_worldAxesId = id;
}

void ProjectComponent::setRootGeomGroupId(ComponentId id)
{
    preTouch();
    m_rootGeomGroupId = id;
}

void ProjectComponent::buildModelGNode()
{
    boost::shared_ptr<graphics::GNodeVec> outer = boost::make_shared<graphics::GNodeVec>();
    setModelGNode(outer);
    // Replaces whatever "Hidden" set: the triad is always drawn.
    outer->m_flags = graphics::Annotation;

    // Half size, anchored near the lower-left corner of the window; turns
    // with the view but does not move or zoom with it.
    boost::shared_ptr<graphics::GNodeVec> inner = boost::make_shared<graphics::GNodeVec>();
    inner->m_flags = graphics::ScreenAnchored | graphics::Annotation | graphics::ConstantSize | graphics::Thick;
    inner->m_transform = boost::make_shared<geom::Transform>();
    geom::Transform& trf = *inner->m_transform;
    // With the offset below, the origin lands at -0.9 in x and y, and a point at x = 1 lands at
    // 0.5 * 1 - 0.9 = -0.4; z gets no offset.
    trf(0, 0) = trf(1, 1) = trf(2, 2) = 0.5;
    trf(0, 3) = trf(1, 3) = -0.9;

    const int flags = graphics::ScreenAnchored | graphics::Annotation | graphics::Thick;
    addAxisGNodes(*inner, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(1, 0, 0), 0xFF0000, "X", flags);
    addAxisGNodes(*inner, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 1, 0), 0x00FF00, "Y", flags);
    addAxisGNodes(*inner, geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1), 0x0000FF, "Z", flags);
    outer->m_children.push_back(inner);
}

}  // namespace component
