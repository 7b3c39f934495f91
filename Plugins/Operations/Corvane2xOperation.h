// The 2-axis roughing operation: clears material inside planar boundary
// curves between "Top Material Z" and "Bottom Material Z". Its boundaries
// come from the boundary chains of its geometry group or, for rest
// machining, from the operation before it; its toolpath from the engine
// library.
#pragma once

#include "Plugins/Operations/CorvaneOperation.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <set>
#include <string>
#include <vector>

namespace exchange {
struct Corvane2dBoundaries;
struct CorvaneDrillHoles;
struct CorvaneHelixes;
}  // namespace exchange

class Corvane2xOperation : public CorvaneOperation {
public:
    Corvane2xOperation();
    Corvane2xOperation(Corvane2xOperation const& other) = default;
    Corvane2xOperation& operator=(Corvane2xOperation const& other) = default;
    ~Corvane2xOperation() override;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<component::ComponentId>* parents) const override;
    int accept(std::set<component::ComponentId> const& modifiedIds,
               std::set<component::ComponentId> const& deletedIds, int k) override;
    void edit() override;
    // Runs the job and stores its toolpath: above 0 success, 0 no toolpath,
    // below 0 an engine result code.
    int regenerate() override;
    void getGoverningGeomTypes(std::vector<int>* types) override;
    int getStockSetting() const override { return stockSetting; }
    void setStockSetting(int setting) override;
    void synchronizeParameters(util::Parameterized const& previous, double factor) override;

    component::ComponentId getPreviousOperationId() const { return previousOperationId; }
    void setPreviousOperationId(component::ComponentId id);

    // Boundaries from the own chains (stock setting 0) or from the first
    // operation up the rest chain that has its own (stock setting 1). A
    // chain that comes back to an operation already met gives nothing.
    void getBoundaryChains(exchange::Corvane2dBoundaries* out) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    component::ComponentId previousOperationId;
    std::int32_t stockSetting;
};

namespace operations {

// The defaults that 2-axis and 3-axis operations share, overwriting.
void setSharedRoughingDefaults(util::Parameterized& params);

// The 62 default parameters of a 2-axis operation, overwriting.
void setDefault2xParameters(util::Parameterized& params);

// Tells the user about helixes that use no pre-drilled point, with reasons;
// silent during regression runs.
void reportHelixesWithoutPreDrilledPoints(boost::shared_ptr<exchange::CorvaneHelixes> const& helixes);

// Asks for a holes file and loads it; nothing changes when none is given.
void askAndLoadPreDrilledHoles(exchange::CorvaneDrillHoles* holes);
// The holes a job is given: none when the engine detects its own; else a
// file's when CORVANE_LOAD_PREDRILLED_HOLES is set, else the operation's,
// their usable depths cleared for the engine to compute.
void preDrilledHolesForJob(CorvaneOperation const& op, exchange::CorvaneDrillHoles* holes);
// The XML archive: "number_of_holes", then that many "drillHole".
void loadPreDrilledHolesFromXML(std::string const& path, exchange::CorvaneDrillHoles* holes);

// Why a job of the operation made no toolpath, as far as its parameters and
// boundaries tell.
std::string noToolpathReason(component::OperationComponent const& operation);

// What regeneration does with the engine's result when it made no
// toolpath: 0 "No toolpath was generated"; below 0 the engine's message,
// asking a new operation (added in the open transaction) whether to keep
// it, which ends or aborts that transaction. During regression runs
// nothing is asked and the caller's transaction is left alone; the error is
// still reported.
void reportFailedRegeneration(component::OperationComponent& operation, int result);

}  // namespace operations

BOOST_CLASS_VERSION(Corvane2xOperation, 3)
BOOST_CLASS_EXPORT_KEY2(Corvane2xOperation, "Corvane2xOperation")
