// The one component that describes a project as a whole: its viewers and
// layers, the active layer, setup and coordinate system, the world
// coordinate system and the root geometry group. Nothing checks that the
// identifiers name components of the expected kind, and they are not
// updated when those components are deleted.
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

    // The orientation triad in the lower-left corner of the window.
    void buildModelGNode() override;

    // Setters and "ForWrite" accessors snapshot first.
    std::vector<ComponentId> const& getViewerIds() const { return m_viewerIds; }
    std::vector<ComponentId>& getViewerIdsForWrite();
    std::vector<ComponentId> const& getLayerIds() const { return m_layerIds; }
    std::vector<ComponentId>& getLayerIdsForWrite();
    ComponentId getActiveLayerId() const { return m_activeLayerId; }
    void setActiveLayerId(ComponentId id);
    ComponentId getActiveOperationSetupId() const { return m_activeOperationSetupId; }
    void setActiveOperationSetupId(ComponentId id);
    ComponentId getActiveAxesId() const { return m_activeAxesId; }
    void setActiveAxesId(ComponentId id);
    ComponentId getWorldAxesId() const { return m_worldAxesId; }
    void setWorldAxesId(ComponentId id);
    ComponentId getRootGeomGroupId() const { return m_rootGeomGroupId; }
    void setRootGeomGroupId(ComponentId id);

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

// The project's project component, empty when there is none (or the
// identifier names another kind).
boost::shared_ptr<ProjectComponent> getProjectComponent(boost::shared_ptr<Project> const& project);

}  // namespace component

BOOST_CLASS_VERSION(component::ProjectComponent, 3)
BOOST_CLASS_EXPORT_KEY2(component::ProjectComponent, "component::ProjectComponent")
