// Lookups over a project's layer components. They go over the components
// themselves, not over the project component's list of layers.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace component {

class LayerComponent;
class Project;

// Appends the layers in ascending identifier order.
void getLayerComponents(boost::shared_ptr<Project> const& project, bool visibleOnly,
                        std::vector<boost::shared_ptr<LayerComponent>>* out);
// Clears the map first; of two layers with one name the lower id stays.
void getLayerComponents(boost::shared_ptr<Project> const& project, bool visibleOnly,
                        std::map<std::string, boost::shared_ptr<LayerComponent>>* out);
// Appends the ids, then sorts the whole vector when it appended any.
void getLayerComponentIds(boost::shared_ptr<Project> const& project, bool visibleOnly, std::vector<ComponentId>* out);
// Names the first unnamed layer (or a new one) and makes it visible. Meant
// to run inside a transaction so that the change is undoable.
boost::shared_ptr<LayerComponent> getOrCreateEmptyLayerComponent(boost::shared_ptr<Project> const& project,
                                                                 std::string name);

}  // namespace component
