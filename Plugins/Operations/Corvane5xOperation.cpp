#include "Plugins/Operations/Corvane5xOperation.h"

#include "Component/FaceComponent.h"
#include "Component/PluginCall.h"
#include "Component/ShellComponent.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/MKIFaceEvaluator.h"
#include "Exchange/PluginRequests.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/MeshOfRevolution.h"
#include "Plugins/Operations/OperationMeshes.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/ToolAxisDisplay.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>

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

// The floors, with the hubs in rotary mode.
std::vector<ComponentId> floorIds(component::OperationComponent const& op, bool rotary)
{
    std::vector<ComponentId> floors = op.getGeomIds(7);
    if (rotary)
        floors.insert(floors.end(), op.getGeomIds(11).begin(), op.getGeomIds(11).end());
    return sortedIds(floors);
}

// The floor of a 5-axis operation outside rotary mode: its first floor
// entry, a face's mesh, mapped by projection through the modelling kernel
// (in the operation's frame, given by toFrame). Empty when the entry is no
// face, the CAD plug-in is missing or the face cannot be meshed.
boost::shared_ptr<exchange::Corvane5xFloor> projectiveFloor(boost::shared_ptr<component::Project> project,
                                                           std::vector<ComponentId> const& floors,
                                                           geom::Transform const& toFrame)
{
    if (floors.empty() || !project)
        return nullptr;
    auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(floors.front()));
    if (!mesh || mesh->getOwningFaceId() == -1)
        return nullptr;
    auto faceComponent =
        boost::dynamic_pointer_cast<component::FaceComponent>(project->getComponent(mesh->getOwningFaceId()));
    if (!faceComponent || faceComponent->getShellId() == -1)
        return nullptr;
    char const* const shapes = component::ShellComponent::shapeModuleName;
    auto kernelRequest = boost::make_shared<ModelingKernelInterfaceOCCData>();
    kernelRequest->transform = toFrame;
    kernelRequest->transform.invert();
    boost::shared_ptr<void> call = kernelRequest;
    callPluginFunction2(shapes, "createModelingKernelInterfaceOCC", &project, &call);
    auto faces = boost::make_shared<FaceIdsToFacesData>();
    faces->faceIds = {faceComponent->getId()};
    call = faces;
    callPluginFunction2(shapes, "faceIdsToFaces", &project, &call);
    auto shell = boost::make_shared<ShellIdToShellData>();
    shell->shellId = faceComponent->getShellId();
    call = shell;
    callPluginFunction2(shapes, "shellIdToShell", &project, &call);
    boost::shared_ptr<exchange::ModelingKernelInterface> const kernel = kernelRequest->kernel;
    if (!kernel || faces->faces.empty() || !faces->faces.front() || !shell->shell)
        return nullptr;
    boost::shared_ptr<void> const shellHandle = shell->shell;
    auto surface = boost::make_shared<exchange::MKIFaceEvaluator>(kernel, shellHandle, faces->faces.front());
    exchange::ModelingKernelInterface::MeshPtr triangles;
    std::vector<geom::PointNd<2>> uvs;
    if (kernel->triangulateFace(shellHandle, faces->faces.front(), 0.001, 5.0, &triangles, &uvs) != 0 || !triangles ||
        triangles->faces.empty() || uvs.size() != triangles->vertices.size())
        return nullptr;
    // The face's normal at each vertex, outward as the shell holds the face.
    std::vector<geom::VecNd<3>> normals;
    for (geom::PointNd<2> const& uv : uvs) {
        geom::PointNd<3> point;
        geom::VecNd<3> normal(0, 0, 1);
        surface->evaluateNormal(uv, point, normal);
        normals.push_back(normal);
    }
    boost::shared_ptr<exchange::Corvane5xFloor> floor;
    if (exchange::createCorvane5xFloorProjective(surface, triangles, uvs, normals, floor) != 0)
        return nullptr;
    return floor;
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
    // Faces meshed by the modelling kernel and flank constraints are not
    // gathered yet.
    geom::Transform const toFrame = operations::worldToOperationFrame(*this);
    int rotary = 0;
    getParams().getParam("5X Rotary Mode", &rotary);
    std::vector<ComponentId> walls = sortedIds(getGeomIds(5));
    std::vector<ComponentId> const floors = floorIds(*this, rotary != 0);
    if (rotary != 0) {
        walls.insert(walls.end(), getGeomIds(10).begin(), getGeomIds(10).end());
        walls = sortedIds(walls);
    }
    std::vector<ComponentId> parts = sortedIds(getGeomIds(1), floors);
    parts.insert(parts.end(), walls.begin(), walls.end());
    std::vector<ComponentId> const blades9 = sortedIds(getGeomIds(9));
    parts.insert(parts.end(), blades9.begin(), blades9.end());
    operations::appendComponentMeshes(project, sortedIds(parts), input.boundaries.pPartMesh);
    operations::appendComponentMeshes(project, getGeomIds(3), input.boundaries.pCheckMesh);
    if (rotary != 0) {
        // The stock of one blade pitch: each blade swept about the rotary axis.
        int blades = 1;
        getParams().getParam("5X Rotary Total Number of Blades", &blades);
        double tolerance = 0.002;
        getParams().getParam("Cut Tolerance", &tolerance);
        // The rotary axis is the Z axis of the operation's coordinate system.
        geom::Transform fromFrame = toFrame;
        fromFrame.invert();
        geom::PointNd<3> const axisPoint = fromFrame.transformPoint(geom::PointNd<3>(0, 0, 0));
        geom::VecNd<3> const axisDirection = fromFrame.transformVector(geom::VecNd<3>(0, 0, 1));
        double const pitch = 2 * 3.14159265358979323846 / std::max(blades, 1);
        for (ComponentId id : blades9)
            if (auto blade = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id)))
                if (blade->getMesh())
                    operations::addMeshOfRevolution(*blade->getMesh(), axisPoint, axisDirection, pitch,
                                                    0.5 * tolerance, input.boundaries.pMaterialMesh,
                                                    !input.boundaries.pMaterialMesh ||
                                                        input.boundaries.pMaterialMesh->faces.empty());
    }
    // Rest material: what the earlier operations leave of the stock, from
    // the verification plug-in (in world coordinates, like the stock).
    if (rotary == 0 && (stockSetting == InheritedStock || stockSetting == RestMaterialStock || stockSetting == 3)) {
        operations::appendComponentMeshes(project, getGeomIds(2), input.boundaries.pMaterialMesh);
        if (stockSetting != InheritedStock && !input.boundaries.pMaterialMesh)
            operations::showResourceMessage(operations::MessageKind::Warning, noStockDefined);
        double tolerance = 0.002;
        getParams().getParam("Cut Tolerance", &tolerance);
        if (stockSetting == RestMaterialStock && input.boundaries.pMaterialMesh &&
            !takeRemainingStock(input.boundaries.pMaterialMesh, 2 * tolerance)) {
            // No rest toolpath from a stock nobody computed: the old one stays.
            operations::reportFailedRegeneration(*this, -1008);
            return -1008;
        }
    }
    // In rotary mode the CAD plug-in maps the hub (from world coordinates);
    // the job cuts its levels from it and says so when there is none.
    if (rotary != 0)
        input.boundaries.pFloor = operations::corvane5xFloor(*this, input.boundaries.pMaterialMesh);
    else
        input.boundaries.pFloor = projectiveFloor(project, floors, toFrame);
    for (exchange::JobMeshPtr const& mesh :
         {input.boundaries.pPartMesh, input.boundaries.pCheckMesh, input.boundaries.pMaterialMesh})
        operations::transformMesh(toFrame, mesh);
    // The operation keeps its own value; the job never sees it.
    input.parameters.removeParam("Minimum Pocket Radius");

    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    progress->setJobId(exchange::submitCorvane5xJob(input));
    CorvaneResources::displayMultiProgressDialog(progress);
    int const jobId = progress->getJobId();
    int const r = exchange::getToolpathRecords(jobId, *records, false);
    if (r > 0) {
        // A 5-axis job has no pre-drilled holes: the stored ones stay.
        storeRegenerationResult(records, nullptr, regenerateCorvane5x);
        // The debug meshes "Display Tool Axis Vectors" reads.
        if (std::getenv("CORVANE_LOG_LEVEL")) {
            geom::Transform fromFrame = toFrame;
            fromFrame.invert();
            try {
                operations::writeToolAxisMeshes(*records, fromFrame, operations::toolAxisMeshPath("floorAxisMesh.stl"),
                                                operations::toolAxisMeshPath("toolAxisMesh.stl"));
            } catch (std::exception const&) {
                // Debug output that cannot be written is left out.
            }
        }
    } else {
        // The job's own reason, not a bare "internal error".
        operations::reportFailedRegeneration(*this, r, exchange::jobFailureMessage(jobId));
    }
    return r;
}

namespace operations {

boost::shared_ptr<exchange::Corvane5xFloor> corvane5xFloor(CorvaneOperation& operation,
                                                          boost::shared_ptr<OperationMesh> const& material)
{
    boost::shared_ptr<component::Project> project = operation.getProject();
    if (!project)
        return nullptr;
    // The CAD plug-in revolves the first floor about the Z axis of the last
    // coordinate system, in the operation's frame.
    auto request = boost::make_shared<Corvane5xFloorMappingData>();
    request->ids = floorIds(operation, true);
    std::vector<ComponentId> const& systems = operation.getGeomIds(0);
    request->ids.insert(request->ids.end(), systems.begin(), systems.end());
    request->transform = worldToOperationFrame(operation);
    request->transform.invert();
    // Only where the material lies matters (the seam goes opposite it).
    request->mesh = material;
    util::Parameterized parameters = operation.getParams();
    request->parameters = &parameters;
    boost::shared_ptr<void> call = request;
    callPluginFunction2(component::ShellComponent::shapeModuleName, "createCorvane5xFloorMapping", &project, &call);
    return request->result;
}

bool corvane5xFloorMesh(CorvaneOperation& operation, topo::mesh::TriMeshFacets<geom::PointNd<3>>* floor)
{
    int rotary = 0;
    operation.getParams().getParam("5X Rotary Mode", &rotary);
    boost::shared_ptr<component::Project> project = operation.getProject();
    if (rotary == 0 || !project || !floor)
        return false;
    // The blades stand for the material.
    boost::shared_ptr<OperationMesh> blades;
    appendComponentMeshes(project, sortedIds(operation.getGeomIds(9)), blades);
    boost::shared_ptr<exchange::Corvane5xFloor> const mapping = corvane5xFloor(operation, blades);
    boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> mesh = mapping ? mapping->getMesh() : nullptr;
    if (!mesh || mesh->faces.empty())
        return false;
    *floor = *mesh;
    return true;
}

void setDefaultCorvane5xParameters(util::Parameterized& p)
{
    // The 3-axis set, with the coarser tessellation of 5-axis repositioning.
    setDefault3xParameters(p);
    p.setParam("Repositioning Tessellation Angle", 20.0);
}

}  // namespace operations
