/*
 * Prepares and runs a 3-axis roughing job. Regeneration gathers part, check, stock and containment
 * geometry in the operation's frame, adjusts a job copy of the parameters, submits it, and stores
 * the toolpath only when the result is above 0. The stock setting steers the whole path: which
 * stock is gathered, whether earlier operations become parents, and whether the job runs as cavity
 * milling only. The stock must be settled before the parameters are, because one of them depends
 * on it. The free functions at the end supply defaults and thread counts.
 */
#include "Plugins/Operations/Corvane3xOperation.h"

#include "Client/CorvaneUniversalClientDoc.h"
#include "Component/AxesComponent.h"
#include "Component/OperationFunctions.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneEngines.h"
#include "Plugins/Operations/BoundaryCurves.h"
#include "Plugins/Operations/Corvane2xOperation.h"
#include "Plugins/Operations/HolderProfile.h"
#include "Plugins/Operations/OperationMeshes.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/StockFromOperations.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <thread>

using component::ComponentId;

namespace {
// The engine's result for a cancelled job.
const int kCancelledResult = -1008;
}  // namespace

// A new operation has no predecessor (-1) and stock setting 0, so it takes its own stock meshes
// or, without any, a box around the part.
Corvane3xOperation::Corvane3xOperation()
    : previousOperationId(-1), stockSetting(0), overrideFinalStepHeight(0), hitFlatsSetting(0)
{
}

Corvane3xOperation::~Corvane3xOperation() = default;

void Corvane3xOperation::setStockSetting(int setting)
{
    // The snapshot has to come before the assignment: taken afterwards, undo would bring back the
    // new value. The other setters keep the same order.
    preTouch();
    stockSetting = setting;
}

void Corvane3xOperation::edit()
{
    editInPropertySheet(operations::texts::editCorvane3x, &operations::setDefault3xParameters);
}

void Corvane3xOperation::setHitFlatsSetting(int setting)
{
    preTouch();
    hitFlatsSetting = setting;
}

void Corvane3xOperation::setOverrideFinalStepHeight(bool override)
{
    preTouch();
    overrideFinalStepHeight = override ? 1 : 0;
}

void Corvane3xOperation::setPreviousOperationId(component::ComponentId id)
{
    preTouch();
    previousOperationId = id;
}

void Corvane3xOperation::getParents(std::set<ComponentId>* parents) const
{
    // Earlier operations are parents only for rest machining. With any other stock setting their
    // toolpaths don't affect this one, so they add no dependency.
    CorvaneOperation::getParents(parents);
    if (stockSetting == 2)
        for (ComponentId id : previousOperationIds())
            parents->insert(id);
}

int Corvane3xOperation::accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds,
                               int k)
{
    // The 2 is the stock setting that marks a rest operation and must match the test in
    // getParents, or changes would be followed for one set of operations and declared for another.
    return acceptAsRestOperation(modifiedIds, deletedIds, k, 2);
}

void Corvane3xOperation::getGoverningGeomTypes(std::vector<int>* types)
{
    // Types 1 to 4 are the part, stock, check and containment entries that getBoundaries reads; a
    // type read there but not listed here would not be reported as governing the toolpath.
    CorvaneOperation::getGoverningGeomTypes(types);
    for (int t : {1, 2, 3, 4})
        types->push_back(t);
}

void Corvane3xOperation::synchronizeParameters(util::Parameterized const& previous, double factor)
{
    // The base class goes first, so the depth of cut read below is the one it leaves. The final
    // step then equals that depth unless it is overridden and no larger. With a depth of 0.5, an
    // overridden 0.2 stays, an overridden 0.8 becomes 0.5, and without the override either becomes
    // 0.5.
    CorvaneOperation::synchronizeParameters(previous, factor);
    util::Parameterized& p = getParamsForWrite();
    double doc = 0.0, finalStep = 0.0;
    p.getParam("Depth of Cut", &doc);
    p.getParam("Final Step Height", &finalStep);
    if (overrideFinalStepHeight == 0 || finalStep > doc)
        p.setParam("Final Step Height", doc);
}

void Corvane3xOperation::getBoundaries(exchange::Corvane3dBoundaries* out, std::vector<ComponentId>*,
                                       bool* cancelled) const
{
    // Without a project nothing is filled in. Without a part mesh the containment curves and check
    // meshes are still delivered, but no stock is.
    boost::shared_ptr<component::Project> project = getProject();
    if (!project)
        return;
    // Meshes come in world coordinates; the job works in the operation's frame.
    geom::Transform const toFrame = operations::worldToOperationFrame(*this);
    // The containment chains hold the tool in, with or without a part.
    geom::Transform toWorld = toFrame;
    // The chain builder wants the opposite direction from transformMesh: frame to world, the
    // inverse of toFrame.
    toWorld.invert();
    double tolerance = 0.002;
    getParams().getParam("Cut Tolerance", &tolerance);
    operations::buildBoundaryCurvesFromChains(project, getGeomIds(4), toWorld, tolerance,
                                              &out->containmentBoundaries);
    // The transforms below move a whole mesh, not just the part appended here, so a mesh that out
    // already holds must be in world coordinates on entry.
    operations::appendComponentMeshes(project, getGeomIds(1), out->pPartMesh);
    operations::appendComponentMeshes(project, getGeomIds(3), out->pCheckMesh);
    operations::transformMesh(toFrame, out->pCheckMesh);
    if (!out->pPartMesh)
        return;
    operations::transformMesh(toFrame, out->pPartMesh);
    // Setting 0 falls back to the box when it finds no stock mesh, and setting 3 goes straight to
    // the box. Setting 2 never gets a box, and setting 1 adds no stock at all.
    if (stockSetting == 0 || stockSetting == 2)
        operations::appendComponentMeshes(project, getGeomIds(2), out->pMaterialMesh);
    // The verification plug-in takes and gives the stock in world coordinates.
    if (stockSetting == 2 && !takeRemainingStock(out->pMaterialMesh, 2 * tolerance) && cancelled)
        *cancelled = true;
    // The box is made in the operation's frame already.
    if (out->pMaterialMesh)
        operations::transformMesh(toFrame, out->pMaterialMesh);
    else if (stockSetting == 0 || stockSetting == 3)
    {
        // The part is already in the operation's frame here, so the box lies along the frame's
        // axes. Measured earlier, it would follow the world axes instead.
        auto bounds = operations::computeMeshBounds(*out->pPartMesh);
        out->pMaterialMesh = operations::createBoxMesh(bounds.first, bounds.second);
    }
}

int Corvane3xOperation::regenerate()
{
    // Returns the engine's result, or a negative code when it stops before submitting: the
    // cancelled code for an abandoned stock simulation, -1 for an unreadable holder. Neither early
    // return touches the stored toolpath.
    boost::shared_ptr<component::Project> project = getProject();
    exchange::Corvane3dInput input;
    operations::preDrilledHolesForJob(*this, &input.preDrilledHoles);
    input.parameters = getParams();
    bool cancelled = false;
    getBoundaries(&input.boundaries, nullptr, &cancelled);
    if (cancelled) {
        // No rest toolpath from a stock nobody computed: the old one stays.
        operations::reportFailedRegeneration(*this, kCancelledResult);
        return kCancelledResult;
    }
    if (stockSetting == 2 && input.boundaries.pMaterialMesh && !input.boundaries.pMaterialMesh->faces.empty()) {
        // The simulated stock is a fine staircase of facets, slow to slice at
        // every level; the job takes it as the height field a tool from
        // above meets, as it takes any stock cache.
        double tol = 0.002, floor = 1e30;
        getParams().getParam("Cut Tolerance", &tol);
        // The lowest vertex becomes the floor of the height field. The face check above guards
        // against an empty mesh, which would leave the floor at 1e30.
        for (geom::PointNd<3> const& p : input.boundaries.pMaterialMesh->vertices)
            floor = std::min(floor, p[2]);
        if (exchange::StockCache cache =
                exchange::createStockCacheFromMesh(input.boundaries.pMaterialMesh, floor, 2 * tol)) {
            // The cache replaces the mesh, so the job gets the stock in one form only. If no cache
            // could be made, the mesh stays and is used as it is.
            input.boundaries.stockCache = cache;
            input.boundaries.pMaterialMesh.reset();
        }
    }
    util::Parameterized& params = input.parameters;
    // Must follow the swap above and test both forms, since a cached stock has a null mesh. Stock
    // in either form gives 0; stock setting 1, which has none, gives 1.
    params.setParam("Cavity Milling Only", input.boundaries.pMaterialMesh || input.boundaries.stockCache ? 0 : 1);
    params.setParam("Hit Flats", static_cast<int>(hitFlatsSetting));
    // Removed from the job's parameters only; the operation keeps its value.
    params.removeParam("Minimum Pocket Radius");
    operations::setConcurrentThreads(params);

    HolderProfileHelper holder;
    // The tolerance is set before the profile is read into the same helper. With no holder path
    // the profile stays empty and the job runs without a holder.
    holder.tolerance = params.getParam<double>("Cut Tolerance");
    std::string holderPath;
    params.getParam("Holder Dxf Path", &holderPath);
    if (!holderPath.empty()) {
        holder.path = CCorvaneUniversalClientDoc::getHolderDxfFileName(holderPath);
        operations::readHolderProfileInto(holder);
        int avoidance = 0;
        params.getParam("Collision Avoidance Mode", &avoidance);
        // Without its holder the job would run unchecked and look as good:
        // stop and keep the toolpath there is.
        if (avoidance != 0 && holder.profile.empty()) {
            operations::showResourceMessage(operations::MessageKind::Error,
                                            "The holder file \"" + holder.path +
                                                "\" cannot be read: choose the holder again on the Tool page.");
            return -1;
        }
    }
    input.holderProfile = holder.profile;

    boost::shared_ptr<exchange::ToolpathRecords> records = boost::make_shared<exchange::ToolpathRecords>();
    boost::shared_ptr<exchange::CorvaneDrillHoles> holes = boost::make_shared<exchange::CorvaneDrillHoles>();
    boost::shared_ptr<exchange::CorvaneHelixes> helixes = boost::make_shared<exchange::CorvaneHelixes>();
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    // Every result below is fetched by this job id, including the failure message, so it is read
    // back once and kept.
    progress->setJobId(exchange::submitCorvane3dJob(input));
    CorvaneResources::displayProgressDialog(progress);
    int const jobId = progress->getJobId();
    int const r = exchange::getToolpathRecords(jobId, *records, false);
    exchange::getPreDrilledHoles(jobId, *holes, *helixes, false);
    bool const quiet = operations::isRegressionRunActive();
    if (r > 0) {
        storeRegenerationResult(records, holes, operations::texts::regenerateCorvane3x);
        int mode = 0;
        getParams().getParam("Collision Avoidance Mode", &mode);
        if (!quiet && mode == 2) {
            // The negative start means no message appears unless the engine supplies a positive
            // length.
            double length = -1.0;
            exchange::getMinimumToolLengthForHolder(jobId, length, false);
            if (length > 0) {
                char text[64];
                // A length of 2.5 reads "Minimum tool length is 2.500000"; snprintf cuts a very
                // long number to fit the buffer.
                std::snprintf(text, sizeof text, "Minimum tool length is %lf", length);
                operations::showResourceMessage(operations::MessageKind::Information, text);
            }
        }
        operations::reportHelixesWithoutPreDrilledPoints(helixes);
        if (!quiet && exchange::isToolpathLimitedByHolder(jobId, false))
            operations::showResourceMessage(operations::MessageKind::Information,
                                            "Toolpath adjusted to avoid collisions between the holder or shank and "
                                            "material; please review the resulting motion");
    } else if (r == 0 && exchange::isToolpathLimitedByHolder(jobId, false)) {
        // Only a result of exactly 0 gets this specific warning. A negative result goes to the
        // general report below even if the holder limited the job.
        operations::showResourceMessage(operations::MessageKind::Warning,
                                        "Unable to create a toolpath due to collisions with the defined holder");
    } else {
        operations::reportFailedRegeneration(*this, r, exchange::jobFailureMessage(jobId));
    }
    return r;
}

namespace operations {

int concurrentThreads(unsigned hardwareThreads, double usagePercent)
{
    // Rounds to the nearest whole thread, then clamps between 1 and the hardware count: 50 per
    // cent of 8 gives 4, 25 per cent of 6 gives 1.5 and so 2, and 200 per cent of 8 stays 8.
    // hardware_concurrency may return 0 when the count is unknown, which yields 1.
    int c = static_cast<int>(hardwareThreads);
    int n = static_cast<int>(c * usagePercent / 100.0 + 0.5);
    return std::min(std::max(n, 1), std::max(c, 1));
}

void setConcurrentThreads(util::Parameterized& params)
{
    // Full usage applies when there is no profile or its options cannot be read.
    double usage = 100.0;
    util::Parameterized options;
    if (boost::shared_ptr<ProfileSettings> settings = getProfileSettings())
        if (settings->readParams("Options", options))
            options.getParam("Multiprocessor Usage", &usage);
    params.setParam("Number of Concurrent Threads", concurrentThreads(std::thread::hardware_concurrency(), usage));
}

void setDefault3xParameters(util::Parameterized& p)
{
    // The shared set goes in first so that the values below win where names coincide. The final
    // step of 0 is a starting value: synchronizeParameters raises it to the depth of cut while the
    // override is off.
    setSharedRoughingDefaults(p);
    p.setParam("Bottom Material Z", -1.0);
    p.setParam("Material Clearance", 0.0);
    p.setParam("Check Clearance", 0.0);
    p.setParam("Final Step Height", 0.0);
}

}  // namespace operations
