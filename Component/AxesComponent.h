// PROVISIONAL: minimal coordinate system until the structure branch lands;
// replaced by that branch's class of the same name.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Transform.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

namespace component {

class AxesComponent : public Component {
public:
    AxesComponent() = default;
    AxesComponent(AxesComponent const&) = default;
    AxesComponent& operator=(AxesComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    geom::Transform const& getTransform() const { return m_trf; }
    geom::Transform& getTransformForWrite()
    {
        preTouch();
        return m_trf;
    }
    bool isWorldCS() const { return m_isWorld; }
    void setWorldCS(bool world)
    {
        preTouch();
        m_isWorld = world;
    }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    geom::Transform m_trf;
    bool m_isWorld = false;
    bool m_isActive = true;
};

}  // namespace component

BOOST_CLASS_VERSION(component::AxesComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::AxesComponent, "component::AxesComponent")
