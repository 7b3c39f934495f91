/*
 * The setters call preTouch before writing, while the old value still stands; adding a layer
 * resets its own layer id.
 */
#include "Component/LayerComponent.h"

namespace component {

void LayerComponent::postAddCallback() { setLayerIdWithoutSnapshot(-1); }

void LayerComponent::setName(std::string const& name)
{
    preTouch();
    m_name = name;
}

void LayerComponent::setVisible(bool visible)
{
    preTouch();
    m_isVisible = visible;
}

}  // namespace component
