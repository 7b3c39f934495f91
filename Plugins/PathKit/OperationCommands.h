// The small context commands on selected components (edit and regenerate
// an operation, colour, translucency) and the filters that offer them,
// without a toolkit: the colour chooser hands its choice in.
#pragma once

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {
class Component;
class Project;
}  // namespace component

namespace pathkit {

typedef std::vector<boost::shared_ptr<component::Component>> SelectedComponents;

extern char const* const changeColorTransaction;        // "Change Color"
extern char const* const toggleTranslucencyTransaction; // "Toggle Translucency"

// edit() or regenerate() of the first selected component when it is an
// operation; false when it is not (or nothing is selected).
bool editFirstSelectedOperation(boost::shared_ptr<component::Project> const& project);
bool regenerateFirstSelectedOperation(boost::shared_ptr<component::Project> const& project);

// "Color" 0xRRGGBB of every selected component, one undo step; the
// selection is cleared afterwards.
void applyColorToSelection(boost::shared_ptr<component::Project> const& project, int red, int green, int blue);
// Flips "Translucent" (0 when absent) of every selected triangle mesh, one
// undo step; the selection is cleared afterwards.
void toggleTranslucencyOfSelection(boost::shared_ptr<component::Project> const& project);

// Only meshes, curves and grid meshes (also when nothing is selected).
bool acceptsChangeColor(SelectedComponents const& selected);
// At least one triangle mesh.
bool acceptsToggleTranslucency(SelectedComponents const& selected);
// At least one component, and all of them operations.
bool acceptsPostOperation(SelectedComponents const& selected);
// Exactly one operation.
bool acceptsSingleOperation(SelectedComponents const& selected);

}  // namespace pathkit
