// The 5-axis roughing operation: roughs the part, wall and blade surfaces
// of its geometry group (or of the nearest ancestor group that has them),
// optionally as a rotary job about the Z axis of its coordinate system. Its
// settings live in its parameter set; its only own state is where the stock
// comes from.
#pragma once

#include "GeomImpl/TriMesh.h"
#include "Plugins/Operations/CorvaneOperation.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <set>
#include <vector>

class Corvane5xOperation : public CorvaneOperation {
public:
    // Stock settings.
    enum { InheritedStock = 0, RestMaterialStock = 1 };

    Corvane5xOperation();
    Corvane5xOperation(Corvane5xOperation const& other) = default;
    Corvane5xOperation& operator=(Corvane5xOperation const& other) = default;
    ~Corvane5xOperation() override;

    LOKI_DEFINE_VISITABLE()

    // A rest operation (stock setting 1) also depends on the operations
    // before it.
    void getParents(std::set<component::ComponentId>* parents) const override;
    int accept(std::set<component::ComponentId> const& modifiedIds,
               std::set<component::ComponentId> const& deletedIds, int k) override;
    // Gives parameters an older operation lacks their defaults and opens the
    // 5-axis sheet inside the transaction "Edit Corvane 5-Axis parameters".
    void edit() override;
    // Runs the 5-axis job: above 0 the record count (stored), 0 no toolpath,
    // below 0 an engine result code.
    int regenerate() override;
    void getGoverningGeomTypes(std::vector<int>* types) override;
    int getStockSetting() const override { return stockSetting; }
    void setStockSetting(int setting) override;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    std::int32_t stockSetting;
};

namespace exchange {
class Corvane5xFloor;
}

namespace operations {

// The floor mapping of a rotary operation, made by the CAD plug-in from its
// first floor or hub about the Z axis of its coordinate system; material
// (world coordinates) says where the stock lies. Empty without a floor or
// without the plug-in.
boost::shared_ptr<exchange::Corvane5xFloor> corvane5xFloor(
    CorvaneOperation& operation, boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> const& material);

// The floor mesh of a rotary operation in its coordinate system, made by
// the CAD plug-in from its first floor or hub; false outside rotary mode,
// without a floor or without the plug-in.
bool corvane5xFloorMesh(CorvaneOperation& operation, topo::mesh::TriMeshFacets<geom::PointNd<3>>* floor);

// The 61 default parameters of a 5-axis operation, overwriting.
void setDefaultCorvane5xParameters(util::Parameterized& params);

}  // namespace operations

BOOST_CLASS_VERSION(Corvane5xOperation, 8)
BOOST_CLASS_EXPORT_KEY2(Corvane5xOperation, "Corvane5xOperation")
