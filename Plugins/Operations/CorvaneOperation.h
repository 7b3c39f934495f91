// The common base of the 2-axis, 3-axis and 5-axis operations: the flags
// that record which side-mill and slot values the user set by hand, the
// rules that keep an operation's parameters consistent after an edit, the
// merge of the last-used template of the kind, and the test whether the
// operations a rest operation depends on changed in the open transaction.
#pragma once

#include "Component/OperationComponent.h"
#include "GeomImpl/TriMesh.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace operations {
struct CorvaneOperationAccess;
}

class CorvaneOperation : public component::OperationComponent {
public:
    CorvaneOperation();
    CorvaneOperation(CorvaneOperation const& other) = default;
    CorvaneOperation& operator=(CorvaneOperation const& other) = default;
    ~CorvaneOperation() override;

    LOKI_DEFINE_VISITABLE()

    // Stops a running verification; the kinds then open their sheet.
    void edit() override;

    // 0 here; the kinds keep a member (their setters snapshot first).
    virtual int getStockSetting() const;
    virtual void setStockSetting(int setting);
    // Makes the dependent values consistent. factor is the ratio of the new
    // tool diameter to the old after a diameter edit, else 1.0.
    virtual void synchronizeParameters(util::Parameterized const& previous, double factor);
    // Overlays the stored template "<name>_mm" or "<name>_inch".
    virtual void mergeOperationWithCache(std::string const& name);

    // The property pages change the members below directly; they snapshot
    // the operation for undo first.
    using component::Component::preTouch;

    std::int32_t sideMillOnly;
    std::int32_t overrideSideMillStepover;
    std::int32_t overrideSlotDepth;
    std::int32_t overrideSlotFeedrate;
    std::int32_t overrideRampSpindleSpeed;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

protected:
    // The kinds' edit: opens the transaction, stops a verification, gives
    // names an older operation lacks their defaults (present values stay)
    // and opens the property sheet, which ends the transaction.
    void editInPropertySheet(char const* transactionName, void (*setDefaults)(util::Parameterized&));
    // Whether the earlier operations of a rest operation (stock setting 2)
    // differ from those before the open transaction.
    bool checkPrevOperations();
    // The operations before this one in the group that provides its stock;
    // empty when this one is not below that group.
    std::vector<component::ComponentId> previousOperationIds() const;
    // The operations whose cuts a rest operation takes off its stock: those
    // before this one below the stock's group, all of them when this one is
    // not below it (an operation outside the tree still machines after it).
    std::vector<component::ComponentId> restMaterialOperationIds() const;
    // Rest material: `stock` (world coordinates) becomes what the operations
    // before this one leave of it, as the verification plug-in simulates
    // them with every tool `tolerance` larger on each side. Unchanged
    // without earlier operations or without the plug-in; false when the
    // user cancelled the run (the stock is then empty).
    bool takeRemainingStock(boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>>& stock,
                            double tolerance) const;
    // accept of a rest operation whose stock setting is restSetting: the
    // base verdict, and 1 (regeneration flagged) when an operation before it
    // was deleted or now needs regeneration.
    int acceptAsRestOperation(std::set<component::ComponentId> const& modifiedIds,
                              std::set<component::ComponentId> const& deletedIds, int k, int restSetting);
    // Stores a successful job's records and holes (none for a job that has
    // no holes: the stored ones stay) as one nested step named
    // transactionName, then shows the operation selected.
    void storeRegenerationResult(boost::shared_ptr<exchange::ToolpathRecords> const& records,
                                 boost::shared_ptr<exchange::CorvaneDrillHoles> const& holes,
                                 char const* transactionName);

private:
    friend struct operations::CorvaneOperationAccess;
};

namespace operations {

// Slot depth and slot feed rate for a slot that removes material at half
// the rate of the main cut (tool D, stepover S, depth A, feed F). Values
// above 0 on entry were set by hand and are kept as the starting point.
void deriveSlotSettings(double D, double S, double A, double F, double* slotDepth, double* slotFeed);

}  // namespace operations

// A new object of the source's kind with equal members, through a binary
// archive (the kind's export registration creates it).
void copyOperationThroughArchive(boost::shared_ptr<CorvaneOperation> const& source,
                                 boost::shared_ptr<CorvaneOperation>* target);

BOOST_CLASS_VERSION(CorvaneOperation, 8)
BOOST_CLASS_EXPORT_KEY2(CorvaneOperation, "CorvaneOperation")
