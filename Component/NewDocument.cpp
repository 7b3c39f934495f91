/*
 * Fills a project with one viewer and newDocumentLayerCount layers, the first of them active, and
 * returns the viewer's id. All additions after init share one transaction, so a failure part-way
 * aborts them together and the exception still reaches the caller.
 */
#include "Component/NewDocument.h"

#include "Component/LayerComponent.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/ViewerComponent.h"

#include <boost/make_shared.hpp>

#include <stdexcept>

namespace component {

ComponentId initNewDocumentProject(boost::shared_ptr<Project> const& project)
{
    if (!project)
        throw std::runtime_error("a new document needs a project");
    project->init();
    boost::shared_ptr<ProjectComponent> projectComponent = getProjectComponent(project);

    project->beginTransaction(std::string());
    try {
        ComponentId viewerId = ViewerComponent::createViewerComponent(project);
        projectComponent->getViewerIdsForWrite().push_back(viewerId);
        for (int i = 0; i < newDocumentLayerCount; ++i) {
            // addComponent supplies the id, so a layer has to join the project before it can be
            // listed or made active.
            ComponentId layerId = project->addComponent(boost::make_shared<LayerComponent>());
            projectComponent->getLayerIdsForWrite().push_back(layerId);
            if (i == 0)
                projectComponent->setActiveLayerId(layerId);
        }
        project->endTransaction(false);
        return viewerId;
    } catch (...) {
        project->abortTransaction();
        throw;
    }
}

}  // namespace component
