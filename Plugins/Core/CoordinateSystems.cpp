#include "Plugins/Core/CoordinateSystems.h"

#include "Client/MessageSink.h"
#include "Component/AxesComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/TransactionScope.h"

#include <boost/make_shared.hpp>

#include <string>

namespace krxcore {

using component::AxesComponent;
using component::ComponentId;
using component::ProjectComponent;

namespace {

boost::shared_ptr<ProjectComponent> projectComponentOf(component::Project const& project)
{
    return boost::dynamic_pointer_cast<ProjectComponent>(project.getComponent(project.getProjectComponentId()));
}

}  // namespace

int switchActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project,
                                 boost::shared_ptr<component::Component> const& axes)
{
    auto chosen = boost::dynamic_pointer_cast<AxesComponent>(axes);
    auto pc = projectComponentOf(*project);
    if (!chosen || !pc)
        return -1;
    TransactionScope transaction(project, "Switch Active CS");
    pc->setActiveAxesId(chosen->getId());
    transaction.commit();
    return 0;
}

ComponentId createLocalCoordinateSystem(boost::shared_ptr<component::Project> const& project)
{
    auto pc = projectComponentOf(*project);
    if (!pc)
        return -1;
    TransactionScope transaction(project, "Create New CS");
    auto axes = boost::make_shared<AxesComponent>();
    ComponentId id = project->addComponent(axes);
    axes->getParamsForWrite().setParam("Name", std::string("New Local CS"));
    pc->setActiveAxesId(id);
    transaction.commit();
    return id;
}

int deleteActiveCoordinateSystem(boost::shared_ptr<component::Project> const& project)
{
    // The refusals come before the question, so a confirmed delete always
    // deletes.
    auto pc = projectComponentOf(*project);
    if (!pc)
        return -1;
    auto active = boost::dynamic_pointer_cast<AxesComponent>(project->getComponent(pc->getActiveAxesId()));
    if (!active || active->isWorldCS())
        return -1;
    ComponentId fallback = -1;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it) {
        if (it->first != active->getId() && boost::dynamic_pointer_cast<AxesComponent>(it->second)) {
            fallback = it->first;
            break;
        }
    }
    if (fallback == -1)
        return -1;
    if (!getMessageSink().askYesNo("Warning", "Really delete the active coordinate system?"))
        return 0;
    TransactionScope transaction(project, "Delete Active CS");
    pc->setActiveAxesId(fallback);
    project->deleteComponent(active->getId());
    transaction.commit();
    return 0;
}

}  // namespace krxcore
