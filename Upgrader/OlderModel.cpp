/*
 * Builds up a project in memory: addComponent gives a component its id, project link and layer,
 * then runs its callback, which ties operations and setups to whatever the project component
 * currently names as active. Components hold the project weakly, and the lookups return an empty
 * pointer when nothing fits.
 */
#include "Upgrader/OlderModel.h"

#include <boost/make_shared.hpp>

namespace graphics {

Drawer::Drawer()
{
    // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity matrix.
    for (int i = 0; i < 16; ++i)
        modelMatrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

}  // namespace graphics

namespace component {

void OperationSetupComponent::postAddCallback()
{
    boost::shared_ptr<Project> project = getProject();
    if (!project)
        return;
    if (boost::shared_ptr<ProjectComponent> pc = project->getProjectComponent())
        machiningAxesId = pc->activeAxesId;
}

void OperationComponent::postAddCallback()
{
    boost::shared_ptr<Project> project = getProject();
    if (!project)
        return;
    if (boost::shared_ptr<ProjectComponent> pc = project->getProjectComponent()) {
        if (boost::shared_ptr<OperationSetupComponent> setup =
                boost::dynamic_pointer_cast<OperationSetupComponent>(project->getComponent(pc->activeOperationSetupId))) {
            // The link is stored on both sides, so the operation's own id must be set by now.
            setupId = setup->getId();
            setup->opIds.push_back(getId());
        }
        axesId = -1;
    }
}

boost::shared_ptr<Component> Project::getComponent(ComponentId id) const
{
    SafeSerializableComponentMap::const_iterator it = m_components.find(id);
    return it == m_components.end() ? boost::shared_ptr<Component>() : it->second;
}

boost::shared_ptr<ProjectComponent> Project::getProjectComponent() const
{
    return boost::dynamic_pointer_cast<ProjectComponent>(getComponent(m_projectComponentId));
}

ComponentId Project::addComponent(boost::shared_ptr<Component> const& component)
{
    const ComponentId id = m_nextId;
    m_components[id] = component;
    component->setId(id);
    // The callback below relies on the id and the project link, so both are set first;
    // shared_from_this needs the project to be owned by a shared_ptr.
    component->setProject(shared_from_this());
    if (boost::shared_ptr<ProjectComponent> pc = getProjectComponent())
        component->setLayerId(pc->activeLayerId);
    component->postAddCallback();
    m_nextId = ComponentId(std::int32_t(id) + 1);
    return id;
}

}  // namespace component
