// What the operation manager's toolbar, context menus and label editing do
// to the project, without windows. Each change is one named undo step.
#pragma once

#include "Component/ComponentId.h"
#include "Plugins/Core/OperationTreeModel.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Component;
class Project;
}  // namespace component

namespace krxcore {

extern char const* const changeNameName;          // "Change Name"
extern char const* const regenerateOperationsName; // "Regenerate Operations"
extern char const* const deleteOperationsName;    // "Delete operations"
extern char const* const hideOperationsName;      // "Hide Operations"
extern char const* const unhideOperationsName;    // "Unhide Operations"
extern char const* const addGeometryName;         // "Add Geometry"

// The plug-in exports that Backplot and Verify call by name.
struct PluginExportName {
    char const* module;
    char const* name;
};
extern PluginExportName const backplotExport;  // PathKit's "backplotOperation"
extern PluginExportName const verifyExport;    // KRVerify's "verifyPlay"

// The enabling of a context menu's entries. Backplot and Verify also need
// their plug-in's export: without it they would do nothing.
struct OperationMenuState {
    bool edit = false, several = false, copy = false, paste = false, remove = false, addGeometry = false;
    bool backplot = false, verify = false;
};
OperationMenuState operationMenuState(boost::shared_ptr<component::Project> const& project,
                                      OperationHighlight const& highlight, bool clipboardHasComponents);
// Something is selected and the root group is not part of it.
bool canCopySelection(boost::shared_ptr<component::Project> const& project);

// The operations a regeneration runs, in tree order: all below the root when
// it is selected, else the selected ones and those below selected groups.
std::vector<component::ComponentId> operationsToRegenerate(boost::shared_ptr<component::Project> const& project);
// One step for the whole run; a cancelled toolpath job (-1008) stops it.
// Returns how many were regenerated.
int regenerateOperations(boost::shared_ptr<component::Project> const& project);
// Deletes the highlighted operations, then groups, never the root.
void deleteHighlighted(boost::shared_ptr<component::Project> const& project, OperationHighlight const& highlight);
// Hides (or unhides) the highlighted operations and every operation below
// a highlighted item; the modification signal fires when any changed.
// Returns how many changed.
int setOperationsHidden(boost::shared_ptr<component::Project> const& project, OperationTree const& tree,
                        OperationHighlight const& highlight, bool hide);
// A new "Geometry" group in the active group (or the root), made active;
// a group of the root gets the world coordinate system.
component::ComponentId addGeometryGroup(boost::shared_ptr<component::Project> const& project);
// The label's text as the component's "Name"; false when it is gone.
bool renameComponent(boost::shared_ptr<component::Project> const& project, component::ComponentId id,
                     std::string const& text);

}  // namespace krxcore
