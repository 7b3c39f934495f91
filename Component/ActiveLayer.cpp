#include "Component/ActiveLayer.h"

#include "Component/Component.h"
#include "Component/Project.h"

namespace component {

namespace {
ActiveLayerLookup& activeLayerLookup()
{
    static ActiveLayerLookup lookup;
    return lookup;
}
}  // namespace

void setActiveLayerLookup(ActiveLayerLookup const& lookup) { activeLayerLookup() = lookup; }

void moveToActiveLayer(Component& component)
{
    boost::shared_ptr<Project> project = component.getProject();
    ActiveLayerLookup const& lookup = activeLayerLookup();
    if (!project || !lookup)
        return;
    ComponentId layerId;
    if (lookup(*project, &layerId))
        component.setLayerId(layerId);
}

}  // namespace component
