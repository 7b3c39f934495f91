// PROVISIONAL: minimal machining setup until the structure branch lands;
// replaced by that branch's class of the same name.
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <vector>

namespace component {

class OperationSetupComponent : public Component {
public:
    OperationSetupComponent() = default;
    OperationSetupComponent(OperationSetupComponent const&) = default;
    OperationSetupComponent& operator=(OperationSetupComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    void postAddCallback() override;

    std::vector<ComponentId> const& getOpIds() const { return m_opIds; }
    std::vector<ComponentId>& getOpIdsForWrite()
    {
        preTouch();
        return m_opIds;
    }
    ComponentId getMachiningAxesId() const { return m_machiningAxesId; }
    void setMachiningAxesId(ComponentId id)
    {
        preTouch();
        m_machiningAxesId = id;
    }
    std::vector<ComponentId> const& getStockIds() const { return m_stockIds; }
    std::vector<ComponentId>& getStockIdsForWrite()
    {
        preTouch();
        return m_stockIds;
    }
    int getStockType() const { return m_stockType; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    std::vector<ComponentId> m_opIds;
    ComponentId m_machiningAxesId;
    std::vector<ComponentId> m_stockIds;
    int m_stockType = 2;
};

}  // namespace component

BOOST_CLASS_VERSION(component::OperationSetupComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::OperationSetupComponent, "component::OperationSetupComponent")
