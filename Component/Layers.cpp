/*
 * Finds a project's layers by walking its whole component map and casting each entry. The vector
 * form of getLayerComponents does that walk; the name map, the id list and the search for an
 * unnamed layer all work on its result and depend on its order.
 */
#include "Component/Layers.h"

#include "Component/LayerComponent.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace component {

void getLayerComponents(boost::shared_ptr<Project> const& project, bool visibleOnly,
                        std::vector<boost::shared_ptr<LayerComponent>>* out)
{
    for (Project::ComponentMap::const_iterator it = project->getComponentBegin(); it != project->getComponentEnd();
         ++it) {
        boost::shared_ptr<LayerComponent> layer = boost::dynamic_pointer_cast<LayerComponent>(it->second);
        if (layer && (!visibleOnly || layer->isVisible()))
            out->push_back(layer);
    }
}

void getLayerComponents(boost::shared_ptr<Project> const& project, bool visibleOnly,
                        std::map<std::string, boost::shared_ptr<LayerComponent>>* out)
{
    out->clear();
    std::vector<boost::shared_ptr<LayerComponent>> layers;
    getLayerComponents(project, visibleOnly, &layers);
    // emplace leaves an existing key alone: with layers 4 and 9 both named "A", the map keeps 4.
    for (boost::shared_ptr<LayerComponent> const& layer : layers)
        out->emplace(layer->getName(), layer);
}

void getLayerComponentIds(boost::shared_ptr<Project> const& project, bool visibleOnly, std::vector<ComponentId>* out)
{
    std::vector<boost::shared_ptr<LayerComponent>> layers;
    getLayerComponents(project, visibleOnly, &layers);
    for (boost::shared_ptr<LayerComponent> const& layer : layers)
        out->push_back(layer->getId());
    // Ids the caller already had are sorted in too: {9} plus layers 3 and 5 gives {3, 5, 9}.
    if (!layers.empty())
        std::sort(out->begin(), out->end());
}

boost::shared_ptr<LayerComponent> getOrCreateEmptyLayerComponent(boost::shared_ptr<Project> const& project,
                                                                 std::string name)
{
    std::vector<boost::shared_ptr<LayerComponent>> layers;
    // Hidden layers are searched as well, so an unnamed hidden one is reused and has to be shown
    // again below.
    getLayerComponents(project, false, &layers);
    boost::shared_ptr<LayerComponent> layer;
    for (boost::shared_ptr<LayerComponent> const& candidate : layers)
        if (candidate->getName().empty()) {
            layer = candidate;
            break;
        }
    if (!layer) {
        layer = boost::make_shared<LayerComponent>();
        project->addComponent(layer);
    }
    // With an empty name the layer stays unnamed, and the next call can pick it again.
    layer->setName(name);
    layer->setVisible(true);
    return layer;
}

}  // namespace component
