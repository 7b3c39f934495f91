/*
 * Raises a loaded project from an older class version to version 10, changing its component map in
 * place. The entry point at the end compares the loaded version with the threshold of each step
 * and runs those that apply in ascending order. The order matters because later steps build on
 * earlier ones: the setup of step 1 and the world axes of step 3 are input to the conversion into
 * geometry groups, and the last steps clear layers and coordinate systems on the result. Entries
 * are replaced or erased directly in the map, so that part is not recorded for undo.
 */
#include "Component/ProjectUpgrade.h"

#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/ExtraProjectSerializationData.h"
#include "Component/FaceComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/LayerComponent.h"
#include "Component/OperationComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/PlaneCurveComponent.h"
#include "Component/PluginCall.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/ShellComponent.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace component {

const char* const operationsModuleName = "Corvane3x.dll";
const char* const combineGeomGroupsExport = "maybeCombineGeomGroupsForVersion5";

namespace {

const int layersAddedByUpgrade = 255;

template <class T>
boost::shared_ptr<T> get(Project const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<T>(project.getComponent(id));
}

// Also true for classes derived from T; an empty pointer gives false.
template <class T>
bool is(boost::shared_ptr<Component> const& component)
{
    return bool(boost::dynamic_pointer_cast<T>(component));
}

void setNoLayer(Component& component)
{
    if (component.getLayerId() != -1)
        component.setLayerId(-1);
}

// Step 1: one machining setup for every operation.
void addSetupForAllOperations(Project& project)
{
    boost::shared_ptr<OperationSetupComponent> setup = boost::make_shared<OperationSetupComponent>();
    ComponentId setupId = project.addComponent(setup);
    for (Project::ComponentMap::const_iterator it = project.getComponentBegin(); it != project.getComponentEnd(); ++it)
        if (boost::shared_ptr<OperationComponent> operation = boost::dynamic_pointer_cast<OperationComponent>(it->second)) {
            operation->setSetupId(setupId);
            // Step 5 finds operations through this list alone, so one missing here would get no
            // group. The map is walked in key order: operations 7 and 9 give the list 7, 9.
            setup->getOpIdsForWrite().push_back(it->first);
        }
}

// Step 2: plane-curve components become curve components in place.
void replacePlaneCurves(Project& project)
{
    for (Project::ComponentMap::iterator it = project.getComponentBegin(); it != project.getComponentEnd(); ++it)
        if (boost::shared_ptr<PlaneCurveComponent> old = boost::dynamic_pointer_cast<PlaneCurveComponent>(it->second)) {
            boost::shared_ptr<CurveComponent> curve = old->makeCurveComponent();
            // A layer of an older project may name no layer at all, which
            // would keep the curve from ever being drawn.
            if (curve->getLayerId() != -1)
                curve->setLayerId(-1);
            // Only the mapped pointer changes. The key stays, so identifiers held elsewhere now
            // lead to the curve, and the iterator remains valid.
            it->second = curve;
        }
}

// Step 3: the world coordinate system.
void addWorldAxes(Project& project, ProjectComponent& projectComponent)
{
    boost::shared_ptr<AxesComponent> world = boost::make_shared<AxesComponent>();
    ComponentId worldId = project.addComponent(world);
    projectComponent.setActiveAxesId(worldId);
    // Step 5 puts this identifier into the root group and the step for versions below 8 compares
    // against it, so it has to be set before either runs.
    projectComponent.setWorldAxesId(worldId);
    world->setWorldCS(true);
    world->getParamsForWrite().setParam("Name", std::string("World"));
}

// Step 4.
void addLayers(Project& project, ProjectComponent& projectComponent)
{
    // The new layers go behind whatever the list already holds; the active layer is left as it
    // was.
    for (int i = 0; i < layersAddedByUpgrade; ++i) {
        ComponentId id = project.addComponent(boost::make_shared<LayerComponent>());
        projectComponent.getLayerIdsForWrite().push_back(id);
    }
}

// The group an older operation's reader left for it; an empty one when the
// operation was stored without (its geometry is then inherited).
boost::shared_ptr<GeomGroupComponent> takeStoredGroup(ComponentId operationId)
{
    // The slot is a reference into the stored data, and emptying it hands the group over: a second
    // call for the same operation gets a new, empty group instead of adding one object twice. The
    // cast from void checks nothing, so the slot must hold a GeomGroupComponent.
    boost::shared_ptr<void>& slot = getExtraProjectSerializationData(operationId, extraDataGeomGroupKey);
    boost::shared_ptr<GeomGroupComponent> group = boost::static_pointer_cast<GeomGroupComponent>(slot);
    slot.reset();
    return group ? group : boost::make_shared<GeomGroupComponent>();
}

// Step 5, first part: each setup becomes a group under a new root, each of
// its operations a "Geometry" group of its own below that.
void convertSetupsToGroups(Project& project, ProjectComponent& projectComponent)
{
    ComponentId activeSetupId = projectComponent.getActiveOperationSetupId();

    boost::shared_ptr<GeomGroupComponent> root = boost::make_shared<GeomGroupComponent>();
    ComponentId rootId = project.addComponent(root);
    projectComponent.setRootGeomGroupId(rootId);
    // As used in this function, list 0 of a group holds its coordinate system, list 2 its stock
    // and list 6 its operations.
    root->getGeomIdsForWrite(0).push_back(projectComponent.getWorldAxesId());

    ComponentId activeGroupId = -1;
    for (Project::ComponentMap::iterator it = project.getComponentBegin(); it != project.getComponentEnd();) {
        // The walk steps on first because the entry at current may be erased below. Inserting the
        // new groups leaves map iterators valid.
        Project::ComponentMap::iterator current = it++;
        boost::shared_ptr<OperationSetupComponent> setup =
            boost::dynamic_pointer_cast<OperationSetupComponent>(current->second);
        if (!setup)
            continue;

        // No line here links the new group to its parent; that rests on the active group being set
        // before addComponent. It is set again for each setup because the operations of the
        // previous one moved it.
        project.setActiveGeomGroupId(rootId);
        boost::shared_ptr<GeomGroupComponent> group = boost::make_shared<GeomGroupComponent>();
        ComponentId groupId = project.addComponent(group);
        std::string name;
        if (!setup->getParams().getParam("Name", &name) || name.empty())
            name = "Setup";
        group->getParamsForWrite().setParam("Name", name);
        // A setup without a machining system gives the group none: a -1 in
        // the list would stop the inheritance from above.
        if (setup->getMachiningAxesId() != -1)
            group->getGeomIdsForWrite(0).assign(1, setup->getMachiningAxesId());
        group->getGeomIdsForWrite(2) = setup->getStockIds();

        // A setup listing operations 7 and 9 yields one group with two "Geometry" groups for it,
        // one receiving 7 in its list 6 and the other 9.
        for (ComponentId operationId : setup->getOpIds()) {
            boost::shared_ptr<OperationComponent> operation = get<OperationComponent>(project, operationId);
            // A setup may list what is no longer an operation.
            if (!operation)
                continue;
            project.setActiveGeomGroupId(groupId);
            boost::shared_ptr<GeomGroupComponent> geometry = takeStoredGroup(operationId);
            ComponentId geometryId = project.addComponent(geometry);
            geometry->getParamsForWrite().setParam("Name", std::string("Geometry"));
            geometry->getGeomIdsForWrite(6).push_back(operationId);
            // From here on the operation's setup identifier names its "Geometry" group, no longer
            // a setup.
            operation->setSetupId(geometryId);
        }

        // Copied because current is invalid once the entry is erased, while the comparison below
        // still needs the key.
        ComponentId setupId = current->first;
        project.eraseComponentFromMap(setupId);
        if (setupId == activeSetupId)
            activeGroupId = groupId;
    }
    // The loop moved the active group along while placing components, so the group made from the
    // active setup is selected again.
    if (activeGroupId != -1)
        project.setActiveGeomGroupId(activeGroupId);
}

// Step 5, second part: the operations plug-in merges groups the conversion
// left redundant and hands back the ones to drop.
void combineGeomGroups(boost::shared_ptr<Project> const& project)
{
    // Both pointers share one vector, so what the plug-in appends through the untyped one is read
    // back through this one.
    boost::shared_ptr<std::vector<ComponentId>> discarded = boost::make_shared<std::vector<ComponentId>>();
    boost::shared_ptr<Project> projectArgument = project;
    boost::shared_ptr<void> request = discarded;
    // Without the plug-in the groups stay as built: -2 and nothing to drop.
    callPluginFunction2(operationsModuleName, combineGeomGroupsExport, &projectArgument, &request);
    // Erasing by key ignores an identifier that is absent, so a repeated one does no harm.
    for (ComponentId id : *discarded)
        project->eraseComponentFromMap(id);
}

// Empty entries are skipped before the predicate runs: a negated test would accept them, and the
// dereference would then fail.
template <class Predicate>
void clearLayersWhere(Project& project, Predicate predicate)
{
    for (Project::ComponentMap::const_iterator it = project.getComponentBegin(); it != project.getComponentEnd(); ++it)
        if (it->second && predicate(it->second))
            setNoLayer(*it->second);
}

}  // namespace

void upgradeProjectToCurrentVersion(boost::shared_ptr<Project> const& project)
{
    // This is the version of the project read last, so the upgrade has to run before another
    // project is loaded.
    const int version = getLoadedProjectVersion();
    if (version >= 10 || !project)
        return;
    // May be empty. The steps that need it are then skipped, while replacing plane curves and
    // combining groups still run.
    boost::shared_ptr<ProjectComponent> projectComponent = get<ProjectComponent>(*project, project->getProjectComponentId());

    // Each threshold is the first version that no longer needs the step: a version 7 project runs
    // only the last three, a version 0 project all of them.
    if (version < 1 && projectComponent)
        addSetupForAllOperations(*project);
    if (version < 2)
        replacePlaneCurves(*project);
    if (version < 3 && projectComponent)
        addWorldAxes(*project, *projectComponent);
    if (version < 4 && projectComponent)
        addLayers(*project, *projectComponent);
    if (version < 5) {
        if (projectComponent)
            convertSetupsToGroups(*project, *projectComponent);
        combineGeomGroups(project);
    }
    if (!projectComponent)
        return;
    if (version < 6)
        clearLayersWhere(*project, [](ComponentPtr const& c) { return is<LayerComponent>(c); });
    if (version < 7)
        clearLayersWhere(*project, [](ComponentPtr const& c) {
            return is<OperationComponent>(c) || is<GeomGroupComponent>(c) || is<FaceComponent>(c) || is<ShellComponent>(c);
        });
    if (version < 8) {
        ComponentId worldId = projectComponent->getWorldAxesId();
        // Only the first entry is compared, but the whole list goes. With world axes 3, the list
        // 3, 8 is emptied and 8, 3 stays. An empty list lets the group inherit its coordinate
        // system from above.
        for (Project::ComponentMap::const_iterator it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
            if (boost::shared_ptr<GeomGroupComponent> group = boost::dynamic_pointer_cast<GeomGroupComponent>(it->second))
                if (!group->getGeomIds(0).empty() && group->getGeomIds(0).front() == worldId)
                    group->getGeomIdsForWrite(0).clear();
    }
    if (version < 9)
        clearLayersWhere(*project, [](ComponentPtr const& c) {
            // Only these three kinds, and classes derived from them, keep their layer; the project
            // component loses its own too.
            return !is<TriMeshComponent>(c) && !is<CurveComponent>(c) && !is<TriGridMeshComponent>(c);
        });
    // Unlike the step for versions below 8, this empties the root's list whichever coordinate
    // system it names.
    if (version < 10)
        if (boost::shared_ptr<GeomGroupComponent> root = get<GeomGroupComponent>(*project, projectComponent->getRootGeomGroupId()))
            if (!root->getGeomIds(0).empty())
                root->getGeomIdsForWrite(0).clear();
}

}  // namespace component
