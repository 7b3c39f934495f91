// A machining setup: its operations in machining order, the coordinate
// system the machine works in and the stock components with the kind of
// stock (0 box, 1 cylinder, 2 geometry). Each stock component carries its
// own kind as the parameter "Stock Type" (2 when absent).
#pragma once

#include "Component/Component.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <vector>

namespace component {

class OperationSetupComponent : public Component {
public:
    enum StockType { BoxStock = 0, CylinderStock = 1, GeometryStock = 2 };

    OperationSetupComponent() = default;
    OperationSetupComponent(OperationSetupComponent const&) = default;
    OperationSetupComponent& operator=(OperationSetupComponent const&) = default;

    LOKI_DEFINE_VISITABLE()

    // The operations, the stock components and the machining system.
    void getParents(std::set<ComponentId>* parents) const override;
    // Drops deleted operations, stock and machining system (1); 1 also when
    // the machining system changed; never asks for its own deletion.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;
    // Takes the project's active coordinate system as machining system.
    void postAddCallback() override;

    // Setters and "ForWrite" accessors snapshot first.
    std::vector<ComponentId> const& getOpIds() const { return m_opIds; }
    std::vector<ComponentId>& getOpIdsForWrite();
    ComponentId getMachiningAxesId() const { return m_machiningAxesId; }
    void setMachiningAxesId(ComponentId id);
    std::vector<ComponentId> const& getStockIds() const { return m_stockIds; }
    std::vector<ComponentId>& getStockIdsForWrite();
    int getStockType() const { return m_stockType; }
    void setStockType(int stockType);

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    std::vector<ComponentId> m_opIds;
    ComponentId m_machiningAxesId;
    std::vector<ComponentId> m_stockIds;
    int m_stockType = GeometryStock;
};

// Appends the setup's stock components (or their ids) whose "Stock Type" is
// stockType, in the setup's order; ids without component are skipped.
void getStockComponentsOfType(boost::shared_ptr<OperationSetupComponent> const& setup, int stockType,
                              std::vector<boost::shared_ptr<Component>>* stock);
void getStockComponentIdsOfType(boost::shared_ptr<OperationSetupComponent> const& setup, int stockType,
                                std::vector<ComponentId>* ids);

}  // namespace component

BOOST_CLASS_VERSION(component::OperationSetupComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::OperationSetupComponent, "component::OperationSetupComponent")
