#include "Component/ActiveLayer.h"

#include "Component/Component.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

namespace component {

namespace {

// The default: the project component's active layer.
bool projectComponentActiveLayer(boost::shared_ptr<Project> const& project, ComponentId* layerId)
{
    boost::shared_ptr<ProjectComponent> pc = getProjectComponent(project);
    if (!pc)
        return false;
    *layerId = pc->getActiveLayerId();
    return true;
}

ActiveLayerLookup& installedLookup()
{
    static ActiveLayerLookup lookup;
    return lookup;
}

}  // namespace

void setActiveLayerLookup(ActiveLayerLookup const& lookup) { installedLookup() = lookup; }

void moveToActiveLayer(Component& component)
{
    boost::shared_ptr<Project> project = component.getProject();
    if (!project)
        return;
    ComponentId layerId;
    ActiveLayerLookup const& lookup = installedLookup();
    bool found = lookup ? lookup(*project, &layerId) : projectComponentActiveLayer(project, &layerId);
    if (found)
        component.setLayerId(layerId);
}

}  // namespace component
