/*
 * Carries out the operation manager's commands on a project and works out which menu entries are
 * enabled. Commands look components up by id, open a named transaction, make their change and
 * commit it. Regenerating, hiding and renaming return early when there is nothing to do, so they
 * commit no step then. Callers pass in the highlight, and for hiding also the tree it was taken
 * from, while copying and regenerating go by the selection kept in the project.
 */
#include "Plugins/Core/OperationManagerCommands.h"

#include "Common/Util/ParamNames.h"
#include "Component/AxesComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/OperationFunctions.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Plugins/Core/TransactionScope.h"

#include <boost/make_shared.hpp>

namespace krxcore {

using component::ComponentId;
using component::GeomGroupComponent;
using component::OperationComponent;
using component::Project;

char const* const changeNameName = "Change Name";
char const* const regenerateOperationsName = "Regenerate Operations";
char const* const deleteOperationsName = "Delete operations";
char const* const hideOperationsName = "Hide Operations";
char const* const unhideOperationsName = "Unhide Operations";
char const* const addGeometryName = "Add Geometry";

namespace {

// A toolpath job the user cancelled.
const int regenerationCancelled = -1008;

// Null when the id is unknown or names another kind of component; callers use that as their type
// test.
boost::shared_ptr<GeomGroupComponent> groupOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<GeomGroupComponent>(project.getComponent(id));
}

boost::shared_ptr<OperationComponent> operationOf(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<OperationComponent>(project.getComponent(id));
}

boost::shared_ptr<GeomGroupComponent> rootGroup(Project const& project)
{
    auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
        project.getComponent(project.getProjectComponentId()));
    return pc ? groupOf(project, pc->getRootGeomGroupId()) : nullptr;
}

// Appends the descendants in pre-order, parents before their children. The node itself is left out
// and out is not cleared.
void collectBelow(OperationTree const& tree, int node, std::vector<ComponentId>* out)
{
    for (int child : tree.nodes[std::size_t(node)].children) {
        out->push_back(tree.nodes[std::size_t(child)].id);
        collectBelow(tree, child, out);
    }
}

}  // namespace

bool canCopySelection(boost::shared_ptr<Project> const& project)
{
    std::vector<boost::shared_ptr<component::Component>> selected;
    component::getSelectedComponents(project, &selected);
    if (selected.empty())
        return false;
    for (auto const& c : selected) {
        // The root group is the one whose parent id is -1; a single selected root rules out the
        // whole copy.
        auto group = boost::dynamic_pointer_cast<GeomGroupComponent>(c);
        if (group && group->getParentId() == ComponentId(-1))
            return false;
    }
    return true;
}

PluginExportName const backplotExport = {"PathKit.dll", "backplotOperation"};
PluginExportName const verifyExport = {"KRVerify.dll", "verifyPlay"};

OperationMenuState operationMenuState(boost::shared_ptr<Project> const& project, OperationHighlight const& highlight,
                                      bool clipboardHasComponents)
{
    OperationMenuState state;
    std::size_t n = highlight.count();
    state.edit = n == 1;
    state.several = n >= 1;
    state.copy = canCopySelection(project);
    state.paste = clipboardHasComponents;
    state.remove = n >= 1 && !highlight.rootSelected;
    state.addGeometry = project->getActiveGeomGroupId() != ComponentId(-1);
    // The plug-in lookup is only reached when something is highlighted.
    state.backplot = state.several && hasPluginFunction(backplotExport.module, backplotExport.name);
    state.verify = state.several && hasPluginFunction(verifyExport.module, verifyExport.name);
    return state;
}

std::vector<ComponentId> operationsToRegenerate(boost::shared_ptr<Project> const& project)
{
    std::vector<ComponentId> ids;
    auto root = rootGroup(*project);
    // Bit 0 of the display flags marks a selected component. The second argument is true when the
    // root is not selected, which limits the result to selected operations and those below
    // selected groups.
    if (root)
        component::getDescendantOperationIds(root, (root->getDisplayFlags() & 1) == 0, &ids);
    return ids;
}

int regenerateOperations(boost::shared_ptr<Project> const& project)
{
    // Collected before the transaction opens, so an empty list leaves no step behind.
    std::vector<ComponentId> ids = operationsToRegenerate(project);
    if (ids.empty())
        return 0;
    TransactionScope transaction(project, regenerateOperationsName);
    int done = 0;
    for (ComponentId id : ids) {
        auto operation = operationOf(*project, id);
        if (!operation)
            continue;
        // Any result but the cancel code counts as done. If the second of three operations is
        // cancelled, the loop ends, the first one is committed and 1 is returned.
        int result = operation->regenerate();
        // What was regenerated before the cancel keeps its toolpath.
        if (result == regenerationCancelled)
            break;
        ++done;
    }
    transaction.commit();
    return done;
}

void deleteHighlighted(boost::shared_ptr<Project> const& project, OperationHighlight const& highlight)
{
    TransactionScope transaction(project, deleteOperationsName);
    std::vector<ComponentId> groups = highlight.groups;
    // Relies on the root being the first entry of groups whenever rootSelected is set; the copy is
    // needed because the highlight is const.
    if (highlight.rootSelected)
        groups.erase(groups.begin());
    // Each id is looked up again just before its deletion, since an earlier deletion may already
    // have taken it along.
    for (ComponentId id : highlight.operations)
        if (project->getComponent(id))
            project->deleteComponent(id);
    for (ComponentId id : groups)
        if (project->getComponent(id))
            project->deleteComponent(id);
    transaction.commit();
    // No group is active afterwards, so operationMenuState keeps Add Geometry disabled until one
    // is made active again.
    project->setActiveGeomGroupId(-1);
}

int setOperationsHidden(boost::shared_ptr<Project> const& project, OperationTree const& tree,
                        OperationHighlight const& highlight, bool hide)
{
    TransactionScope transaction(project, hide ? hideOperationsName : unhideOperationsName);
    component::ProjectModificationData record;
    record.project = project;
    // Ids that are not operations do nothing here, so the loops below may pass group ids as well.
    auto apply = [&](ComponentId id) {
        if (auto operation = operationOf(*project, id)) {
            if (hide)
                component::hideOperation(&record, operation);
            else
                component::unhideOperation(&record, operation);
        }
    };
    for (ComponentId id : highlight.operations)
        apply(id);
    // collectBelow leaves out the item itself; a highlighted operation is covered by the loop
    // above.
    for (int item : highlight.items) {
        std::vector<ComponentId> below;
        collectBelow(tree, item, &below);
        for (ComponentId id : below)
            apply(id);
    }
    // Nothing changed: no empty step in the history.
    if (record.modifiedIds.empty())
        return 0;
    transaction.commit();
    // Sent after the commit, so observers see the finished change. The operation manager page
    // rebuilds its tree in answer, and that can be the very tree passed in here: do not read tree
    // after this call.
    project->getProjectModificationSignal()(record);
    return int(record.modifiedIds.size());
}

ComponentId addGeometryGroup(boost::shared_ptr<Project> const& project)
{
    // Read before the new group takes over as the active one.
    auto active = groupOf(*project, project->getActiveGeomGroupId());
    TransactionScope transaction(project, addGeometryName);
    auto group = boost::make_shared<GeomGroupComponent>();
    ComponentId id = project->addComponent(group);
    group->getParamsForWrite().setParam(util::paramNames::Name, std::string("Geometry"));
    // Only a group made while the root is active gets a coordinate system: the first world axes
    // found become its geometry list 0. With a nested group active, or none, the list is left
    // alone.
    if (active && active->getParentId() == ComponentId(-1)) {
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
            auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(it->second);
            if (axes && axes->isWorldCS()) {
                group->getGeomIdsForWrite(0) = std::vector<ComponentId>{it->first};
                break;
            }
        }
    }
    project->setActiveGeomGroupId(id);
    transaction.commit();
    return id;
}

bool renameComponent(boost::shared_ptr<Project> const& project, ComponentId id, std::string const& text)
{
    auto component = project->getComponent(id);
    // Tested before the transaction opens, so a component that has gone in the meantime leaves no
    // step.
    if (!component)
        return false;
    TransactionScope transaction(project, changeNameName);
    component->getParamsForWrite().setParam(util::paramNames::Name, text);
    transaction.commit();
    return true;
}

}  // namespace krxcore
