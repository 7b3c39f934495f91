/*
 * Connects viewers to their project's modification signal and passes each change on to the
 * viewer's drawer. A process-wide map, guarded by one mutex, holds the connection of each project
 * and viewer identifier, so registering again replaces a connection instead of adding a second
 * one. On every signal the handler looks the viewer up by identifier; once the viewer is gone for
 * good, it disconnects itself and clears dead entries from the map.
 */
#include "Component/ViewerComponent.h"

#include "Component/Graphics/Drawer.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"

#include <boost/make_shared.hpp>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace component {

namespace {

// One connection per (project, viewer identifier). Entries whose signal is
// gone (the project was destroyed) read as not connected and are replaced.
typedef std::pair<Project const*, ComponentId> ViewerKey;

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold registryMutex() for as long as they use the map. The project pointer in a key is
// only compared, never followed, so an entry may outlive its project.
std::map<ViewerKey, boost::signals2::connection>& registry()
{
    static std::map<ViewerKey, boost::signals2::connection> connections;
    return connections;
}

void purgeStaleConnections(std::map<ViewerKey, boost::signals2::connection>& connections)
{
    for (std::map<ViewerKey, boost::signals2::connection>::iterator it = connections.begin();
         it != connections.end();) {
        if (it->second.connected())
            ++it;
        else
            it = connections.erase(it);
    }
}

// Whether undo or redo can put an object of the viewer back.
bool canComeBack(Project const& project, ComponentId viewerId)
{
    for (Project::UndoStack const* stack : {&project.getUndoStack(), &project.getRedoStack()}) {
        // Stacks are chained through their parents, so a viewer recorded only in an outer stack is
        // found as well.
        for (; stack; stack = stack->m_pParentStack.get())
            for (Project::UndoRecord const& record : stack->m_records) {
                std::map<ComponentId, boost::shared_ptr<Component>>::const_iterator it =
                    record.m_entries.find(viewerId);
                // An entry with a null pointer holds no object to put back and does not count.
                if (it != record.m_entries.end() && it->second)
                    return true;
            }
    }
    return false;
}

void onProjectModified(ComponentId viewerId, boost::shared_ptr<boost::signals2::connection> const& self,
                       ProjectModificationData const& data)
{
    if (!data.project)
        return;
    boost::shared_ptr<ViewerComponent> viewer =
        boost::dynamic_pointer_cast<ViewerComponent>(data.project->getComponent(viewerId));
    if (viewer) {
        if (boost::shared_ptr<graphics::Drawer> const& drawer = viewer->getDrawer())
            drawer->setComponentsDirty(data.addedIds, data.deletedIds, data.modifiedIds);
        return;
    }
    // An abort may be a suspension whose transaction, viewer included, is
    // resumed later; a later signal ends the connection when it is not.
    if (data.type == ProjectModificationData::Abort || canComeBack(*data.project, viewerId))
        return;
    // Disconnecting first makes this connection read as dead, so the purge below removes its entry
    // together with other stale ones.
    self->disconnect();
    std::lock_guard<std::mutex> lock(registryMutex());
    purgeStaleConnections(registry());
}

}  // namespace

ComponentId ViewerComponent::createViewerComponent(boost::shared_ptr<Project> const& project)
{
    if (!project)
        throw std::runtime_error("a viewer needs a project");
    boost::shared_ptr<ViewerComponent> viewer = boost::make_shared<ViewerComponent>();
    // The order matters: adding yields the identifier that the drawer is built with, and
    // registering throws unless the viewer already belongs to a project.
    ComponentId id = project->addComponent(viewer);
    viewer->m_pDrawer = boost::make_shared<graphics::Drawer>(id);
    viewer->registerAsProjectModificationObserver();
    return id;
}

void ViewerComponent::registerAsProjectModificationObserver()
{
    boost::shared_ptr<Project> project = getProject();
    if (!project)
        throw std::runtime_error("viewer " + std::to_string(int(getId())) + " belongs to no project");

    ViewerKey key(project.get(), getId());
    std::lock_guard<std::mutex> lock(registryMutex());
    std::map<ViewerKey, boost::signals2::connection>& connections = registry();
    std::map<ViewerKey, boost::signals2::connection>::iterator it = connections.find(key);
    // Without this the old handler would stay connected beside the new one, and the drawer would
    // be told of each change twice.
    if (it != connections.end())
        it->second.disconnect();

    // The handler needs its own connection, which exists only after the observer has been added.
    // Both therefore share this holder, which the assignment below fills.
    boost::shared_ptr<boost::signals2::connection> self = boost::make_shared<boost::signals2::connection>();
    ComponentId viewerId = getId();
    *self = project->addProjectModificationObserver(
        [viewerId, self](ProjectModificationData const& data) { onProjectModified(viewerId, self, data); });
    connections[key] = *self;
    purgeStaleConnections(connections);
}

bool ViewerComponent::isRegisteredAsProjectModificationObserver() const
{
    boost::shared_ptr<Project> project = getProject();
    if (!project)
        return false;
    // The lock has to cover the test of the iterator too, since another thread could erase the
    // entry in between.
    std::lock_guard<std::mutex> lock(registryMutex());
    std::map<ViewerKey, boost::signals2::connection>::const_iterator it =
        registry().find(ViewerKey(project.get(), getId()));
    return it != registry().end() && it->second.connected();
}

// Does nothing when the project has no project component. Repeating the call still leaves one
// connection per viewer, because registering ends the earlier one.
void registerProjectViewers(boost::shared_ptr<Project> const& project)
{
    boost::shared_ptr<ProjectComponent> projectComponent = getProjectComponent(project);
    if (!projectComponent)
        return;
    for (ComponentId id : projectComponent->getViewerIds())
        if (boost::shared_ptr<ViewerComponent> viewer =
                boost::dynamic_pointer_cast<ViewerComponent>(project->getComponent(id)))
            viewer->registerAsProjectModificationObserver();
}

}  // namespace component
