// The selection: bit Selected of each component's model node. It is not
// archived and not undone; these functions change it over a whole project
// and tell the project's selection observers which ids were concerned.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <set>
#include <vector>

namespace component {

class Component;
class ComponentFilter;
class Project;

// Output vectors are appended to, in ascending identifier order.
void getSelectedComponents(boost::shared_ptr<Project> const& project,
                           std::vector<boost::shared_ptr<Component>>* out);
void getSelectedComponents(boost::shared_ptr<Project> const& project, ComponentFilter const& filter,
                           std::vector<boost::shared_ptr<Component>>* out);
void getSelectedComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId>* out);
void getSelectedComponents(boost::shared_ptr<Project> const& project, ComponentFilter const& filter,
                           std::vector<ComponentId>* out);

// Fire the id when the component exists, also when nothing changed.
void selectComponent(boost::shared_ptr<Project> const& project, ComponentId id);
void unselectComponent(boost::shared_ptr<Project> const& project, ComponentId id);
void toggleComponentSelection(boost::shared_ptr<Project> const& project, ComponentId id);

// Fire the whole list, in the caller's order, when it is not empty.
void selectComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids);
void unselectComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids);
void toggleComponentsSelection(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids);
void selectComponents(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids);
void unselectComponents(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids);
void toggleComponentsSelection(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids);

// Fire the ids whose state changed, ascending, when there are any.
void unselectAllComponents(boost::shared_ptr<Project> const& project);
void unselectAllAndSelectComponents(boost::shared_ptr<Project> const& project, std::vector<ComponentId> const& ids);
void unselectAllAndSelectComponents(boost::shared_ptr<Project> const& project, std::set<ComponentId> const& ids);
void unselectAllAndSelectComponent(boost::shared_ptr<Project> const& project, ComponentId id);

}  // namespace component
