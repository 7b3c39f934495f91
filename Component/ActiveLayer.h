// The layer that new geometry goes on: the active layer of the project's
// project component. The project component's kind lives with the project
// structure and installs the lookup; geometry components only ask.
#pragma once

#include "Component/ComponentId.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace component {

class Component;
class Project;

// True and *layerId set when the project has a project component.
typedef boost::function<bool(Project const& project, ComponentId* layerId)> ActiveLayerLookup;

// An empty lookup means "no project component"; the last one set wins.
void setActiveLayerLookup(ActiveLayerLookup const& lookup);

// Puts the component on its project's active layer (setLayerId, so the
// change is snapshotted); nothing happens without a project or a project
// component.
void moveToActiveLayer(Component& component);

}  // namespace component
