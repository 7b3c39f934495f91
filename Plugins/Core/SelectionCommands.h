// The commands on the selected components that need no window: delete,
// part/material, moving to a layer, and the filters that decide when the
// host offers them. Each change is one undo step; a command that finds
// nothing to do leaves no step.
#pragma once

#include "Component/ComponentId.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {
class Component;
class Project;
}  // namespace component

namespace krxcore {

typedef std::vector<boost::shared_ptr<component::Component>> Selection;

extern char const* const deleteObjectsName;       // "Delete selected objects"
extern char const* const togglePartMaterialName;  // "Toggle Part/Material"
extern char const* const moveToLayerName;         // "Change Layer Visibility"

bool canDelete(Selection const& selected);
bool isSingleSelection(Selection const& selected);
// Meshes, curves and height grids only; an empty selection passes.
bool canMoveToLayer(Selection const& selected);
// Curves only; an empty selection passes.
bool isCurveSelection(Selection const& selected);

// The number of components deleted.
int deleteSelectedComponents(boost::shared_ptr<component::Project> const& project);
// Swaps "Curve Type" 0 and 1 of the selected curves and unselects all; the
// number of curves changed.
int toggleSelectedPartMaterial(boost::shared_ptr<component::Project> const& project);
// Puts the selected components that have a layer on the layer; the number
// moved.
int moveSelectionToLayer(boost::shared_ptr<component::Project> const& project, component::ComponentId layerId);

}  // namespace krxcore
