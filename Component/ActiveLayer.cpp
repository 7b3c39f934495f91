#include "Component/ActiveLayer.h"

#include "Component/Component.h"
#include "Component/Project.h"

namespace component {

namespace {

// The default: the project component's active layer. The project
// component's kind is not part of this library yet, so there is none to
// offer.
bool projectComponentActiveLayer(Project const& /*project*/, ComponentId* /*layerId*/)
{
    return false;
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
    bool found = lookup ? lookup(*project, &layerId) : projectComponentActiveLayer(*project, &layerId);
    if (found)
        component.setLayerId(layerId);
}

}  // namespace component
