// A display layer: a name and a visibility flag. Components name their
// layer by identifier (-1 for none); a layer belongs to no layer itself.
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <string>

namespace component {

class LayerComponent : public Component {
public:
    LayerComponent() = default;
    LayerComponent(LayerComponent const&) = default;
    LayerComponent& operator=(LayerComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    void postAddCallback() override;

    std::string const& getName() const { return m_name; }
    void setName(std::string const& name);
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    std::string m_name;
    bool m_isVisible = true;
};

}  // namespace component

BOOST_CLASS_VERSION(component::LayerComponent, 0)
BOOST_CLASS_EXPORT_KEY2(component::LayerComponent, "component::LayerComponent")
