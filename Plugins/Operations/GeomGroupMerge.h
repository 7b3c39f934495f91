// Tidies the geometry-group tree that the load upgrade of projects older
// than version 5 builds from their setups: a root whose only child is a
// group of groups loses that middle level.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {
class Project;
}

namespace operations {

// When the root group has exactly one child, a group with children, and
// every child of that group is a group too, those children move up to the root and the
// emptied group is detached. Geometry the emptied group gave its children by
// inheritance is copied into each child that lacked it, so no operation
// sees other geometry afterwards. The detached groups stay in the component
// map; their identifiers are appended to discarded for the caller to erase.
void combineGeomGroupsForVersion5(boost::shared_ptr<component::Project> const& project,
                                  std::vector<component::ComponentId>* discarded);

}  // namespace operations
