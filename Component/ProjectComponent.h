// PROVISIONAL: minimal project component until the structure branch lands;
// replaced by that branch's class of the same name.
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <vector>

namespace component {

class ProjectComponent : public Component {
public:
    ProjectComponent() = default;
    ProjectComponent(ProjectComponent const&) = default;
    ProjectComponent& operator=(ProjectComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    std::vector<ComponentId> const& getViewerIds() const { return m_viewerIds; }
    std::vector<ComponentId>& getViewerIdsForWrite()
    {
        preTouch();
        return m_viewerIds;
    }
    std::vector<ComponentId> const& getLayerIds() const { return m_layerIds; }
    std::vector<ComponentId>& getLayerIdsForWrite()
    {
        preTouch();
        return m_layerIds;
    }
#define CORVANE_PROVISIONAL_ID(Name, member) \
    ComponentId get##Name() const { return member; } \
    void set##Name(ComponentId id)                   \
    {                                                \
        preTouch();                                  \
        member = id;                                 \
    }
    CORVANE_PROVISIONAL_ID(ActiveLayerId, m_activeLayerId)
    CORVANE_PROVISIONAL_ID(ActiveOperationSetupId, m_activeOperationSetupId)
    CORVANE_PROVISIONAL_ID(ActiveAxesId, m_activeAxesId)
    CORVANE_PROVISIONAL_ID(WorldAxesId, m_worldAxesId)
    CORVANE_PROVISIONAL_ID(RootGeomGroupId, m_rootGeomGroupId)
#undef CORVANE_PROVISIONAL_ID

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    std::vector<ComponentId> m_viewerIds;
    std::vector<ComponentId> m_layerIds;
    ComponentId m_activeLayerId;
    ComponentId m_activeOperationSetupId;
    ComponentId m_activeAxesId;
    ComponentId m_worldAxesId;
    ComponentId m_rootGeomGroupId;
};

}  // namespace component

BOOST_CLASS_VERSION(component::ProjectComponent, 3)
BOOST_CLASS_EXPORT_KEY2(component::ProjectComponent, "component::ProjectComponent")
