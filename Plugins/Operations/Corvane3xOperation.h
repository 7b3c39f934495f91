// The 3-axis roughing operation: roughs the part meshes of its geometry
// group out of the stock meshes (or a box around the part), avoiding check
// meshes, inside containment chains. Its toolpath comes from the engine
// library's 3-axis job.
#pragma once

#include "Plugins/Operations/CorvaneOperation.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <set>
#include <vector>

namespace exchange {
struct Corvane3dBoundaries;
}

class Corvane3xOperation : public CorvaneOperation {
public:
    Corvane3xOperation();
    ~Corvane3xOperation() override;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<component::ComponentId>* parents) const override;
    // A rest operation (stock setting 2) follows the operations before it.
    int accept(std::set<component::ComponentId> const& modifiedIds,
               std::set<component::ComponentId> const& deletedIds, int k) override;
    // Opens the property sheet in the transaction "Edit Corvane 3-Axis
    // parameters"; names the operation lacks get their defaults.
    void edit() override;
    int regenerate() override;
    void getGoverningGeomTypes(std::vector<int>* types) override;
    int getStockSetting() const override { return stockSetting; }
    void setStockSetting(int setting) override;
    void synchronizeParameters(util::Parameterized const& previous, double factor) override;

    int getHitFlatsSetting() const { return hitFlatsSetting; }
    bool getOverrideFinalStepHeight() const { return overrideFinalStepHeight != 0; }
    // The setters snapshot the operation for undo first.
    void setHitFlatsSetting(int setting);
    void setOverrideFinalStepHeight(bool override);
    component::ComponentId getPreviousOperationId() const { return previousOperationId; }
    void setPreviousOperationId(component::ComponentId id);

    // Part (type 1), check (3) and stock (2, or a box around the part for
    // stock settings 0 and 3) meshes, appended to what out holds. Rest
    // material (stock setting 2): the stock is what the earlier operations
    // leave of it, simulated by the verification plug-in; *cancelled is set
    // when the user cancelled that (the stock is then empty).
    void getBoundaries(exchange::Corvane3dBoundaries* out, std::vector<component::ComponentId>* ids,
                       bool* cancelled = nullptr) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    component::ComponentId previousOperationId;
    std::int32_t stockSetting;
    std::int32_t overrideFinalStepHeight;
    std::int32_t hitFlatsSetting;
};

namespace operations {

// The 61 default parameters of a 3-axis operation, overwriting.
void setDefault3xParameters(util::Parameterized& params);

// Engine threads for a "Multiprocessor Usage" (per cent) of the hardware threads.
int concurrentThreads(unsigned hardwareThreads, double usagePercent);

// "Number of Concurrent Threads" of a job: the profile's "Multiprocessor
// Usage" of this machine's hardware threads.
void setConcurrentThreads(util::Parameterized& params);

}  // namespace operations

BOOST_CLASS_VERSION(Corvane3xOperation, 8)
BOOST_CLASS_EXPORT_KEY2(Corvane3xOperation, "Corvane3xOperation")
