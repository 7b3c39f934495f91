// The load upgrade of projects older than version 5 turns every setup into
// a geometry group. A rest operation must sit in the group of the first
// operation of its rest chain (it machines what that one leaves), so the
// upgrade moves it there; groups left without children are handed back for
// deletion.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {
class Project;
}

namespace operations {

// Walks the tree from the root group, last child first, and moves every
// 2-axis or 3-axis rest operation to the end of the child list of its chain's first
// operation's group. Groups emptied that way are appended to emptied. A
// broken or looping chain leaves its operations where they are.
void mergeRestChainsIntoFirstGroup(boost::shared_ptr<component::Project> const& project,
                                   std::vector<component::ComponentId>* emptied);

// Removes each listed group from its parent group's child list.
void unlinkGroupsFromParents(boost::shared_ptr<component::Project> const& project,
                             std::vector<component::ComponentId> const& groups);

}  // namespace operations
