// The layer that new geometry goes on: the active layer of the project's
// project component. Geometry components ask through moveToActiveLayer; the
// lookup itself can be replaced (tests, hosts without a project component).
#pragma once

#include "Component/ComponentId.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace component {

class Component;
class Project;

// True and *layerId set when the project has an active layer to offer.
typedef boost::function<bool(Project const& project, ComponentId* layerId)> ActiveLayerLookup;

// Replaces the lookup; an empty one restores the default, which reads the
// project's project component.
void setActiveLayerLookup(ActiveLayerLookup const& lookup);

// Puts the component on its project's active layer (setLayerId, so the
// change is snapshotted); nothing happens without a project or without an
// active layer.
void moveToActiveLayer(Component& component);

}  // namespace component
