#include "Plugins/Operations/Corvane5xOperation.h"

#include "Common/Util/Assert.h"
#include "Component/FaceComponent.h"
#include "Component/PluginCall.h"
#include "Component/ShellComponent.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/MKIFaceEvaluator.h"
#include "Exchange/PluginRequests.h"
#include "Plugins/Operations/BoundaryCurves.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/MeshOfRevolution.h"
#include "Plugins/Operations/OperationMeshes.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/Sheets/RotaryTopOfMaterial.h"
#include "Plugins/Operations/ToolAxisDisplay.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

using component::ComponentId;

namespace {

char const* const editCorvane5x = "Edit Corvane 5-Axis parameters";
char const* const regenerateCorvane5x = "Regenerate Corvane 5-axis operation";

char const* const noStockDefined = "No stock is defined in the operation's setup folder";

// Engine result codes.
int const kInternalError = -1007;
int const kCancelled = -1008;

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

std::vector<ComponentId> unionOf(std::vector<ComponentId> a, std::vector<ComponentId> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return sortedIds(a);
}

char const* const shapes = component::ShellComponent::shapeModuleName;

// The floor outside rotary mode: the first floor entry, a face's mesh,
// mapped by projection through the kernel (which answers in the
// operation's frame). Empty when the entry is no face, the kernel is
// missing or the face cannot be meshed.
boost::shared_ptr<exchange::Corvane5xFloor> projectiveFloor(
    boost::shared_ptr<exchange::ModelingKernelInterface> const& kernel, boost::shared_ptr<component::Project> project,
    std::vector<ComponentId> const& floors)
{
    if (floors.empty() || !kernel)
        return nullptr;
    auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(floors.front()));
    if (!mesh || mesh->getOwningFaceId() == -1)
        return nullptr;
    auto faceComponent =
        boost::dynamic_pointer_cast<component::FaceComponent>(project->getComponent(mesh->getOwningFaceId()));
    if (!faceComponent || faceComponent->getShellId() == -1)
        return nullptr;
    auto faces = boost::make_shared<FaceIdsToFacesData>();
    faces->faceIds = {faceComponent->getId()};
    boost::shared_ptr<void> call = faces;
    callPluginFunction2(shapes, "faceIdsToFaces", &project, &call);
    if (faces->faces.empty() || !faces->faces.front())
        return nullptr;
    auto shell = boost::make_shared<ShellIdToShellData>();
    shell->shellId = faceComponent->getShellId();
    call = shell;
    callPluginFunction2(shapes, "shellIdToShell", &project, &call);
    if (!shell->shell)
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

// The floor of a rotary operation: the CAD plug-in revolves its first floor
// or hub about the Z axis of its last coordinate system, in the operation's
// frame (toWorld places it); material (world coordinates) says where the
// stock lies, the seam goes opposite. Empty without a floor or the plug-in.
boost::shared_ptr<exchange::Corvane5xFloor> rotaryFloor(component::OperationComponent const& operation,
                                                       boost::shared_ptr<component::Project> project,
                                                       std::vector<ComponentId> const& floors,
                                                       geom::Transform const& toWorld,
                                                       boost::shared_ptr<operations::OperationMesh> const& material)
{
    auto request = boost::make_shared<Corvane5xFloorMappingData>();
    request->ids = floors;
    std::vector<ComponentId> const& systems = operation.getGeomIds(0);
    request->ids.insert(request->ids.end(), systems.begin(), systems.end());
    request->transform = toWorld;
    request->mesh = material;
    util::Parameterized parameters = operation.getParams();
    request->parameters = &parameters;
    boost::shared_ptr<void> call = request;
    callPluginFunction2(shapes, "createCorvane5xFloorMapping", &project, &call);
    return request->result;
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

void Corvane5xOperation::getBoundaries(exchange::Corvane5xBoundaries* b, int mask, bool* cancelled) const
{
    double half = 0.002;
    getParams().getParam("Cut Tolerance", &half);
    half *= 0.5;
    double toolDiameter = 0.5;
    getParams().getParam("Tool Diameter", &toolDiameter);
    boost::shared_ptr<component::Project> project = getProject();
    KRX_ASSERT(project);

    // Meshes of mesh components come in world coordinates; the job works in
    // the operation's frame, and so does the kernel made with toWorld.
    geom::Transform const toWorld = operations::operationFrameToWorld(*this);
    geom::Transform toFrame = toWorld;
    toFrame.invert();

    int rotaryMode = 0;
    getParams().getParam("5X Rotary Mode", &rotaryMode);
    bool const rotary = rotaryMode != 0;
    std::vector<ComponentId> walls = sortedIds(getGeomIds(5));
    std::vector<ComponentId> const floors = floorIds(*this, rotary);
    std::vector<ComponentId> const blades = sortedIds(getGeomIds(9));
    if (rotary)
        walls = unionOf(walls, getGeomIds(10));
    // The rotary axis: the Z axis of the operation's coordinate system.
    geom::PointNd<3> const axisPoint = toWorld.transformPoint(geom::PointNd<3>(0, 0, 0));
    geom::VecNd<3> const axisDirection = toWorld.transformVector(geom::VecNd<3>(0, 0, 1));
    std::vector<ComponentId> const parts = sortedIds(getGeomIds(1), floors);

    auto kernelRequest = boost::make_shared<ModelingKernelInterfaceOCCData>();
    kernelRequest->transform = toWorld;
    boost::shared_ptr<void> call = kernelRequest;
    callPluginFunction2(shapes, "createModelingKernelInterfaceOCC", &project, &call);
    boost::shared_ptr<exchange::ModelingKernelInterface> const kernel = kernelRequest->kernel;

    std::vector<ComponentId> const surfaces = unionOf(walls, blades);
    if (mask & PartMeshBoundary) {
        b->pPartMesh = boost::make_shared<operations::OperationMesh>();
        operations::collectSurfaceMeshes(kernel, project, toFrame, unionOf(surfaces, parts), half, b->pPartMesh);
    }
    if (mask & CheckMeshBoundary) {
        b->pCheckMesh = boost::make_shared<operations::OperationMesh>();
        operations::collectSurfaceMeshes(kernel, project, toFrame, getGeomIds(3), half, b->pCheckMesh);
    }

    // The stock, in world coordinates until it is complete.
    bool const stockAsked = (mask & (MaterialMeshBoundary | SetupStockBoundary)) != 0;
    if (mask & MaterialMeshBoundary) {
        b->pMaterialMesh.reset();
        if (rotary) {
            // One blade pitch: each blade swept about the rotary axis.
            int bladeCount = 1;
            getParams().getParam("5X Rotary Total Number of Blades", &bladeCount);
            double const pitch = 2 * 3.14159265358979323846 / std::max(bladeCount, 1);
            for (ComponentId id : blades)
                if (auto blade = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id)))
                    if (blade->getMesh())
                        operations::addMeshOfRevolution(*blade->getMesh(), axisPoint, axisDirection, pitch, half,
                                                        b->pMaterialMesh, !b->pMaterialMesh);
        } else if (stockSetting == InheritedStock) {
            operations::appendComponentMeshes(project, getGeomIds(2), b->pMaterialMesh);
        }
    }
    if ((mask & SetupStockBoundary) && (stockSetting == RestMaterialStock || stockSetting == 3)) {
        if (!rotary)
            operations::appendComponentMeshes(project, getGeomIds(2), b->pMaterialMesh);
        if (!b->pMaterialMesh || b->pMaterialMesh->faces.empty()) {
            operations::showResourceMessage(operations::MessageKind::Warning, noStockDefined);
        } else if (stockSetting == RestMaterialStock) {
            // The verification plug-in takes and gives the stock in world
            // coordinates; every tool grows by the cut tolerance.
            if (!takeRemainingStock(b->pMaterialMesh, 4 * half) && cancelled)
                *cancelled = true;
        }
    }

    if (mask & ContainmentBoundary) {
        b->containmentBoundaries = exchange::Corvane2dBoundaries();
        operations::buildBoundaryCurvesFromChains(project, getGeomIds(4), toWorld, half, &b->containmentBoundaries);
    }

    // Only a stock made here is carried into the frame: one left from an
    // earlier call is there already.
    if (stockAsked && b->pMaterialMesh) {
        auto frame = boost::make_shared<operations::OperationMesh>(*b->pMaterialMesh);
        operations::transformMesh(toFrame, frame);
        b->pMaterialMesh = frame;
    }

    if (mask & FloorBoundary) {
        if (rotary) {
            // The CAD plug-in takes the stock in world coordinates.
            boost::shared_ptr<operations::OperationMesh> world;
            if (b->pMaterialMesh) {
                world = boost::make_shared<operations::OperationMesh>(*b->pMaterialMesh);
                operations::transformMesh(toWorld, world);
            }
            b->pFloor = rotaryFloor(*this, project, floors, toWorld, world);
        } else {
            b->pFloor = projectiveFloor(kernel, project, floors);
        }
    }

    if (mask & FlankConstraintBoundary) {
        int isoparametric = 0;
        getParams().getParam("5X Constrain Wall Isoparametric", &isoparametric);
        b->flankConstraintChains.clear();
        boost::shared_ptr<operations::OperationMesh> floorMesh;
        if (b->pFloor)
            floorMesh = b->pFloor->getMesh();
        operations::buildFlankConstraintChains(kernel, project, surfaces, b->pFloor != nullptr, floorMesh,
                                               isoparametric != 0, toolDiameter, 2 * half,
                                               &b->flankConstraintChains);
    }
}

int Corvane5xOperation::regenerate()
{
    boost::shared_ptr<component::Project> project = getProject();
    if (!project)
        return 0;
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    exchange::Corvane5xInput input;
    input.parameters = getParams();
    bool cancelled = false;
    try {
        getBoundaries(&input.boundaries, AllBoundaries, &cancelled);
    } catch (std::exception const& e) {
        // A face that cannot be meshed: no job, the operation as it was.
        operations::reportFailedRegeneration(*this, kInternalError, e.what());
        return kInternalError;
    }
    if (cancelled) {
        // No rest toolpath from a stock nobody computed: the old one stays.
        operations::reportFailedRegeneration(*this, kCancelled);
        return kCancelled;
    }
    // The operation keeps its own value; the job never sees it.
    input.parameters.removeParam("Minimum Pocket Radius");
    // A rotary operation's top of material follows its geometry; the job
    // measures its levels from the stock itself.
    if (auto self = boost::dynamic_pointer_cast<CorvaneOperation>(project->getComponent(getId())))
        sheets::updateRotaryTopMaterialZ(self, operations::metricUnitsOfOptions());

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
            geom::Transform const fromFrame = operations::operationFrameToWorld(*this);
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

bool corvane5xFloorMesh(CorvaneOperation& operation, topo::mesh::TriMeshFacets<geom::PointNd<3>>* floor)
{
    int rotary = 0;
    operation.getParams().getParam("5X Rotary Mode", &rotary);
    auto op5x = dynamic_cast<Corvane5xOperation*>(&operation);
    if (rotary == 0 || !op5x || !operation.getProject() || !floor)
        return false;
    exchange::Corvane5xBoundaries boundaries;
    op5x->getBoundaries(&boundaries, Corvane5xOperation::MaterialMeshBoundary | Corvane5xOperation::FloorBoundary);
    boost::shared_ptr<OperationMesh> mesh = boundaries.pFloor ? boundaries.pFloor->getMesh() : nullptr;
    if (!mesh || mesh->faces.empty())
        return false;
    *floor = *mesh;
    return true;
}

void buildFlankConstraintChains(boost::shared_ptr<exchange::ModelingKernelInterface> const& kernel,
                                boost::shared_ptr<component::Project> const& project,
                                std::vector<ComponentId> const& ids, bool rotary,
                                boost::shared_ptr<OperationMesh> const& floorMesh, bool isoparametric,
                                double toolDiameter, double tolerance,
                                std::vector<std::vector<exchange::Corvane5xFlankConstraint>>* chains)
{
    if (!kernel || !project)
        return;
    std::map<ComponentId, std::set<ComponentId>> facesOfShell;
    for (ComponentId id : ids) {
        auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project->getComponent(id));
        if (!mesh || mesh->getOwningFaceId() == -1)
            continue;
        auto face = boost::dynamic_pointer_cast<component::FaceComponent>(project->getComponent(mesh->getOwningFaceId()));
        if (face && face->getShellId() != -1)
            facesOfShell[face->getShellId()].insert(face->getId());
    }
    boost::shared_ptr<component::Project> caller = project;
    for (auto const& entry : facesOfShell) {
        auto faces = boost::make_shared<FaceIdsToFacesData>();
        faces->faceIds.assign(entry.second.begin(), entry.second.end());
        boost::shared_ptr<void> call = faces;
        callPluginFunction2(shapes, "faceIdsToFaces", &caller, &call);
        auto shell = boost::make_shared<ShellIdToShellData>();
        shell->shellId = entry.first;
        call = shell;
        callPluginFunction2(shapes, "shellIdToShell", &caller, &call);
        std::vector<boost::shared_ptr<void>> handles;
        for (boost::shared_ptr<void> const& handle : faces->faces)
            if (handle)
                handles.push_back(handle);
        if (!shell->shell || handles.empty())
            continue;
        // A face the engine cannot follow gives no chain; the job then keeps
        // the tool clear of it without leaning.
        if (rotary)
            exchange::createCorvane5xFlankConstraintChainsRotary(kernel, shell->shell, handles, isoparametric,
                                                                 toolDiameter, tolerance, floorMesh, *chains);
        else
            exchange::createCorvane5xFlankConstraintChains(kernel, shell->shell, handles, isoparametric,
                                                           toolDiameter, tolerance, *chains);
    }
}

void setDefaultCorvane5xParameters(util::Parameterized& p)
{
    // The 3-axis set, with the coarser tessellation of 5-axis repositioning.
    setDefault3xParameters(p);
    p.setParam("Repositioning Tessellation Angle", 20.0);
}

}  // namespace operations
