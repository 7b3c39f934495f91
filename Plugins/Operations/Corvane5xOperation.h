// The 5-axis roughing operation: roughs the part, wall and blade surfaces
// of its geometry group (or of the nearest ancestor group that has them),
// optionally as a rotary job about the Z axis of its coordinate system. Its
// settings live in its parameter set; its only own state is where the stock
// comes from.
#pragma once

#include "Exchange/JobBoundaries.h"
#include "GeomImpl/TriMesh.h"
#include "Plugins/Operations/CorvaneOperation.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>

#include <set>
#include <vector>

namespace exchange {
struct ModelingKernelInterface;
}

class Corvane5xOperation : public CorvaneOperation {
public:
    // Stock settings.
    enum { InheritedStock = 0, RestMaterialStock = 1 };
    // The parts of the job's boundaries getBoundaries fills.
    enum {
        PartMeshBoundary = 0x01,
        MaterialMeshBoundary = 0x02,
        CheckMeshBoundary = 0x04,
        ContainmentBoundary = 0x08,
        FlankConstraintBoundary = 0x10,
        FloorBoundary = 0x20,
        SetupStockBoundary = 0x40,
        AllBoundaries = 0x7F
    };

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

    // What the 5-axis job gets, in the operation's coordinate system: fills
    // the members whose bits are in mask and leaves the others as they were.
    // Part, wall and blade surfaces (floors left out) as the part mesh;
    // check surfaces; the stock (setup stock, swept blades in rotary mode, or
    // what the earlier operations leave); the containment chains; the flank
    // constraints of wall and blade faces; the floor mapping. Faces are
    // meshed by the modelling kernel at half the cut tolerance. *cancelled
    // becomes true when the user cancelled the remaining-stock run (the
    // stock is then empty). Throws std::runtime_error for a face the kernel
    // cannot mesh.
    void getBoundaries(exchange::Corvane5xBoundaries* boundaries, int mask, bool* cancelled = nullptr) const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    std::int32_t stockSetting;
};

namespace exchange {
class Corvane5xFloor;
}

namespace operations {

// The floor mesh of a rotary operation in its coordinate system, from its
// boundaries' stock and floor; false outside rotary mode, without a floor
// or without the CAD plug-in.
bool corvane5xFloorMesh(CorvaneOperation& operation, topo::mesh::TriMeshFacets<geom::PointNd<3>>* floor);

// Appends the flank-constraint chains of the ids that are meshes of a face
// of a shell, one engine call per shell (ascending shell id, its faces
// ascending). With rotary the chains start at the floor mesh.
void buildFlankConstraintChains(boost::shared_ptr<exchange::ModelingKernelInterface> const& kernel,
                                boost::shared_ptr<component::Project> const& project,
                                std::vector<component::ComponentId> const& ids, bool rotary,
                                boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> const& floorMesh,
                                bool isoparametric, double toolDiameter, double tolerance,
                                std::vector<std::vector<exchange::Corvane5xFlankConstraint>>* chains);

// The 61 default parameters of a 5-axis operation, overwriting.
void setDefaultCorvane5xParameters(util::Parameterized& params);

}  // namespace operations

BOOST_CLASS_VERSION(Corvane5xOperation, 8)
BOOST_CLASS_EXPORT_KEY2(Corvane5xOperation, "Corvane5xOperation")
