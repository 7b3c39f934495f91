// Switching, creating and deleting the project's active coordinate system,
// each one undo step. No windows here.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

namespace component {
class Component;
class Project;
}  // namespace component

namespace krxcore {

// 0, or -1 when axes is no coordinate system or the project has no project
// component.
int switchActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project,
                                 boost::shared_ptr<component::Component> const& axes);
// Adds "New Local CS" (identity, not world) and makes it active; -1 without
// a project component.
component::ComponentId createLocalCoordinateSystem(boost::shared_ptr<component::Project> const& project);
// Checks first, then asks "Really delete the active coordinate system?":
// 0 when done or declined, -1 when there is nothing that may be deleted
// (no active system, the world system, nothing to fall back to).
int deleteActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project);

}  // namespace krxcore
