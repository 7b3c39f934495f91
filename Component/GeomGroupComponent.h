// PROVISIONAL: minimal geometry group until the structure branch lands;
// replaced by that branch's class of the same name.
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <vector>

namespace component {

class GeomGroupComponent : public Component {
public:
    GeomGroupComponent() : m_geomIds(13) {}
    GeomGroupComponent(GeomGroupComponent const&) = default;
    GeomGroupComponent& operator=(GeomGroupComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<ComponentId>* parents) const override;
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;
    void postAddCallback() override;

    ComponentId getParentId() const { return m_parentId; }
    void setParentId(ComponentId id)
    {
        preTouch();
        m_parentId = id;
    }
    std::vector<ComponentId> const& getGeomIds(int type) const { return m_geomIds.at(type); }
    std::vector<ComponentId>& getGeomIdsForWrite(int type)
    {
        preTouch();
        return m_geomIds.at(type);
    }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    ComponentId m_parentId;
    std::vector<std::vector<ComponentId>> m_geomIds;
};

void getDescendantOperationIds(boost::shared_ptr<GeomGroupComponent> const& group, bool selectedOnly,
                               std::vector<ComponentId>* out);

}  // namespace component

BOOST_CLASS_VERSION(component::GeomGroupComponent, 4)
BOOST_CLASS_EXPORT_KEY2(component::GeomGroupComponent, "component::GeomGroupComponent")
