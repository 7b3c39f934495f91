#include "Plugins/Operations/Corvane5xOperation.h"

#include "Component/Project.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/CorvaneEngines.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/OperationMeshes.h"
#include "Plugins/Operations/OperationServices.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>

#include <algorithm>

using component::ComponentId;

namespace {

char const* const editCorvane5x = "Edit Corvane 5-Axis parameters";
char const* const regenerateCorvane5x = "Regenerate Corvane 5-axis operation";

char const* const noStockDefined = "No stock is defined in the operation's setup folder";

// The ids sorted, each once, less those to leave out.
std::vector<ComponentId> sortedIds(std::vector<ComponentId> ids, std::vector<ComponentId> const& without = {})
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](ComponentId id) {
                                 return std::find(without.begin(), without.end(), id) != without.end();
                             }),
              ids.end());
    return ids;
}

}  // namespace

Corvane5xOperation::Corvane5xOperation() : stockSetting(InheritedStock) {}

Corvane5xOperation::~Corvane5xOperation() = default;

void Corvane5xOperation::setStockSetting(int setting)
{
    preTouch();
    stockSetting = setting;
}

void Corvane5xOperation::getParents(std::set<ComponentId>* parents) const
{
    CorvaneOperation::getParents(parents);
    if (stockSetting == RestMaterialStock)
        for (ComponentId id : previousOperationIds())
            parents->insert(id);
}

int Corvane5xOperation::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds,
                               int k)
{
    return acceptAsRestOperation(modifiedIds, deletedIds, k, RestMaterialStock);
}

void Corvane5xOperation::getGoverningGeomTypes(std::vector<int>* types)
{
    CorvaneOperation::getGoverningGeomTypes(types);
    // Part, stock, check, boundaries, walls, floors, blades, splitters, hubs.
    for (int t : {1, 2, 3, 4, 5, 7, 9, 10, 11})
        types->push_back(t);
}

void Corvane5xOperation::edit()
{
    editInPropertySheet(editCorvane5x, &operations::setDefaultCorvane5xParameters);
}

int Corvane5xOperation::regenerate()
{
    boost::shared_ptr<component::Project> project = getProject();
    if (!project)
        return 0;
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    exchange::Corvane5xInput input;
    input.parameters = getParams();

    // The meshes of the group's mesh components, in the operation's frame.
    // Faces, flank constraints and the floor mapping need the modelling
    // kernel's 5-axis road, which the job does not take yet.
    geom::Transform const toFrame = operations::worldToOperationFrame(*this);
    int rotary = 0;
    getParams().getParam("5X Rotary Mode", &rotary);
    std::vector<ComponentId> walls = sortedIds(getGeomIds(5)), floors = sortedIds(getGeomIds(7));
    if (rotary != 0) {
        walls.insert(walls.end(), getGeomIds(10).begin(), getGeomIds(10).end());
        floors.insert(floors.end(), getGeomIds(11).begin(), getGeomIds(11).end());
        walls = sortedIds(walls);
        floors = sortedIds(floors);
    }
    std::vector<ComponentId> parts = sortedIds(getGeomIds(1), floors);
    parts.insert(parts.end(), walls.begin(), walls.end());
    std::vector<ComponentId> const blades = sortedIds(getGeomIds(9));
    parts.insert(parts.end(), blades.begin(), blades.end());
    operations::appendComponentMeshes(project, sortedIds(parts), input.boundaries.pPartMesh);
    operations::appendComponentMeshes(project, getGeomIds(3), input.boundaries.pCheckMesh);
    // Rest material keeps the stock as collected: the remaining stock comes
    // from the verification plug-in, which is not here.
    if (rotary == 0 && (stockSetting == InheritedStock || stockSetting == RestMaterialStock || stockSetting == 3)) {
        operations::appendComponentMeshes(project, getGeomIds(2), input.boundaries.pMaterialMesh);
        if (stockSetting != InheritedStock && !input.boundaries.pMaterialMesh)
            operations::showResourceMessage(operations::MessageKind::Warning, noStockDefined);
    }
    for (exchange::JobMeshPtr const& mesh :
         {input.boundaries.pPartMesh, input.boundaries.pCheckMesh, input.boundaries.pMaterialMesh})
        operations::transformMesh(toFrame, mesh);
    // The operation keeps its own value; the job never sees it.
    input.parameters.removeParam("Minimum Pocket Radius");

    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    progress->setJobId(exchange::submitCorvane5xJob(input));
    CorvaneResources::displayMultiProgressDialog(progress);
    int const r = exchange::getToolpathRecords(progress->getJobId(), *records, false);
    if (r > 0) {
        // A 5-axis job has no pre-drilled holes: the stored ones stay.
        storeRegenerationResult(records, boost::const_pointer_cast<exchange::CorvaneDrillHoles>(getPreDrilledHoles()),
                                regenerateCorvane5x);
    } else {
        operations::reportFailedRegeneration(*this, r);
    }
    return r;
}

namespace operations {

void setDefaultCorvane5xParameters(util::Parameterized& p)
{
    // The 3-axis set, with the coarser tessellation of 5-axis repositioning.
    setDefault3xParameters(p);
    p.setParam("Repositioning Tessellation Angle", 20.0);
}

}  // namespace operations
