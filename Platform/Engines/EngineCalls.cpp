// The library's calls (the stock caches are in StockCache.cpp).
#include "Exchange/CorvaneEngines.h"

#include "Exchange/StlReader.h"
#include "Platform/Engines/Corvane2dFileJob.h"
#include "Platform/Engines/Corvane2dJob.h"
#include "Platform/Engines/Corvane3dJob.h"
#include "Platform/Engines/Corvane5xHelpers.h"
#include "Platform/Engines/Corvane5xJob.h"
#include "Platform/Engines/EngineJobs.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/PocketParams.h"
#include "Platform/Engines/StockCache.h"

#include <boost/make_shared.hpp>

#include <stdexcept>

namespace {

// The same value a job reports when its work throws, so callers see one code for both.
const int kInternalError = -1007;

// Submits work on input prepared on the caller's thread; a failure while
// preparing fails the job with its reason.
template <class Prepared, class Work>
int submitPrepared(std::shared_ptr<Prepared> const& prepared, Work work)
{
    // The lambda shares ownership of the prepared input, which keeps it alive until the worker is
    // done with it, however soon the caller's own pointer goes. Copying the lambda copies only the
    // pointer, not the meshes or loops.
    return engine::JobRegistry::instance().submit(
        [prepared, work](engine::JobContext& context, engine::JobResult& result) {
            // Thrown on the worker, where EngineJob::run turns it into an internal-error result
            // with this message. The caller still gets an ordinary job id and learns of the
            // failure through the result calls.
            if (!prepared->failure.empty())
                throw std::runtime_error(prepared->failure);
            work(*prepared, context, result);
        });
}

}  // namespace

namespace exchange {

// The returned object is tied to the next job submitted, of whatever kind, so it has to be made
// before the submit call and kept until then. A second call before that submit takes the first
// one's place.
boost::shared_ptr<ProgressData> createLocallyLinkedProgressData()
{
    return engine::JobRegistry::instance().createLinkedProgress();
}

int submitCorvane2dJob(Corvane2dInput const& input)
{
    // The curves are tessellated here, on the caller's thread: they may be
    // shared with the project (job files share them with curve components),
    // and the job must not read them while the caller goes on.
    struct Prepared {
        std::vector<engine2d::BoundaryLoop> loops;
        util::Parameterized params;
        CorvaneDrillHoles holes;
        std::string failure;
    };
    auto prepared = std::make_shared<Prepared>();
    prepared->params = input.parameters;
    prepared->holes = input.preDrilledHoles;
    // A standard exception from reading the parameters or tessellating does not leave this call:
    // its text is kept, and the job made below fails with it.
    try {
        // The tolerance for tessellating the curves comes from the same parameters the job will
        // run with.
        prepared->loops = engine::boundaryLoops(input.boundaries, input.parameters,
                                                engine2d::readPocketParams(input.parameters).tolerance());
    } catch (std::exception const& e) {
        prepared->failure = e.what();
    }
    return submitPrepared(prepared, [](Prepared const& p, engine::JobContext& context, engine::JobResult& result) {
        engine::run2dJob(p.loops, p.params, p.holes, context, result);
    });
}

int submitCorvane3dJob(Corvane3dInput const& input)
{
    // Meshes and curves may be shared with the project: copied and
    // tessellated here, on the caller's thread.
    struct Prepared {
        engine3d::Roughing3dInput input;
        std::string failure;
    };
    auto prepared = std::make_shared<Prepared>();
    engine3d::Roughing3dInput& in = prepared->input;
    in.params = input.parameters;
    in.holes = input.preDrilledHoles;
    in.holderProfile = input.holderProfile;
    // A missing mesh stays a null pointer, and one that is there is duplicated, so the job never
    // reads the caller's object.
    auto copy = [](JobMeshPtr const& m) { return m ? boost::make_shared<StockTriMesh>(*m) : JobMeshPtr(); };
    try {
        in.part = copy(input.boundaries.pPartMesh);
        in.stock = copy(input.boundaries.pMaterialMesh);
        in.check = copy(input.boundaries.pCheckMesh);
        // Rest machining from a stock cache: the stock it holds.
        if (!in.stock)
            if (engine::StockCacheData* cache = engine::stockCacheData(input.boundaries.stockCache)) {
                // The lock is held only while the height field is copied. The job works on that
                // snapshot, so it neither blocks other users of the cache while it runs nor sees
                // what they change later. A stock mesh, when given, takes precedence and the cache
                // is not looked at.
                std::lock_guard<std::mutex> lock(cache->mutex);
                in.stockField = std::make_shared<engine::HeightField const>(cache->field);
            }
        // Containment curves go through the same tessellation as 2D boundaries. If this throws,
        // the meshes copied above stay in the prepared input but are not used, because the
        // recorded failure is checked first.
        in.containment = engine::boundaryLoops(input.boundaries.containmentBoundaries, input.parameters,
                                               engine2d::readPocketParams(input.parameters).tolerance());
    } catch (std::exception const& e) {
        prepared->failure = e.what();
    }
    return submitPrepared(prepared, [](Prepared const& p, engine::JobContext& context, engine::JobResult& result) {
        engine3d::run3dJob(p.input, context, result);
    });
}

int submitCorvane5xJob(Corvane5xInput const& input)
{
    // Meshes and curves may be shared with the project: copied here. The
    // floor only answers queries and is kept alive by the job.
    struct Prepared {
        engine5x::Roughing5xInput input;
        std::string failure;
    };
    auto prepared = std::make_shared<Prepared>();
    engine5x::Roughing5xInput& in = prepared->input;
    in.params = input.parameters;
    auto copy = [](JobMeshPtr const& m) { return m ? boost::make_shared<StockTriMesh>(*m) : JobMeshPtr(); };
    try {
        in.part = copy(input.boundaries.pPartMesh);
        in.stock = copy(input.boundaries.pMaterialMesh);
        in.check = copy(input.boundaries.pCheckMesh);
        in.chains = input.boundaries.flankConstraintChains;
        // Shared, not copied, unlike the meshes: the floor must therefore stay unchanged while the
        // job runs.
        in.floor = input.boundaries.pFloor;
        in.containment = engine::boundaryLoops(input.boundaries.containmentBoundaries, input.parameters,
                                               engine2d::readPocketParams(input.parameters).tolerance());
    } catch (std::exception const& e) {
        prepared->failure = e.what();
    }
    return submitPrepared(prepared, [](Prepared const& p, engine::JobContext& context, engine::JobResult& result) {
        engine5x::run5xJob(p.input, context, result);
    });
}

// Waits until the job has ended, then appends its records to those already in the list. The return
// value is the job's own code, or the unknown-job code when the id is not kept any more. At zero
// or below, the list is left as it was.
int getToolpathRecords(int jobId, ToolpathRecords& records, bool)
{
    int code = 0;
    std::shared_ptr<engine::EngineJob> job = engine::waitForJob(jobId, &code);
    if (job && code > 0)
        records.Records.insert(records.Records.end(), job->waitForResult().records.Records.begin(),
                               job->waitForResult().records.Records.end());
    return code;
}

// Returns how many holes this job gave, not how many the list now holds: with 2 in the list and 3
// from the job it returns 3 and the list has 5. Helixes are appended but not counted.
int getPreDrilledHoles(int jobId, CorvaneDrillHoles& holes, CorvaneHelixes& helixes, bool)
{
    int code = 0;
    std::shared_ptr<engine::EngineJob> job = engine::waitForJob(jobId, &code);
    if (!job)
        return code;
    engine::JobResult const& result = job->waitForResult();
    // Appended before the sign of the code is looked at, so whatever a job stored along with a
    // negative code is handed over too. A cancelled job or one that threw has an emptied result
    // and adds nothing.
    holes.Holes.insert(holes.Holes.end(), result.holes.Holes.begin(), result.holes.Holes.end());
    helixes.Helixes.insert(helixes.Helixes.end(), result.helixes.Helixes.begin(), result.helixes.Helixes.end());
    return code < 0 ? code : static_cast<int>(result.holes.Holes.size());
}

int getMinimumToolLengthForHolder(int jobId, double& length, bool)
{
    int code = 0;
    std::shared_ptr<engine::EngineJob> job = engine::waitForJob(jobId, &code);
    if (!job || code < 0)
        return code;
    // The length is written only when it is positive. Otherwise the caller's value stays and the
    // return is 0 all the same, so a caller can tell the two apart only by setting length
    // beforehand.
    double value = job->waitForResult().minimumToolLength;
    if (value > 0)
        length = value;
    return 0;
}

// False also stands for an unknown, failed or cancelled job, so a caller who must tell these from
// an unlimited path needs another result call.
bool isToolpathLimitedByHolder(int jobId, bool)
{
    int code = 0;
    std::shared_ptr<engine::EngineJob> job = engine::waitForJob(jobId, &code);
    return job && code >= 0 && job->waitForResult().limitedByHolder;
}

int getStockCache(int jobId, StockCache& cache, bool)
{
    int code = 0;
    std::shared_ptr<engine::EngineJob> job = engine::waitForJob(jobId, &code);
    if (!job || code < 0)
        return code;
    // The caller's handle is replaced even when the job has no cache, in which case it becomes
    // empty and the return is 0 rather than 1. A negative code leaves it alone.
    cache = job->waitForResult().stockCache;
    return cache ? 1 : 0;
}

int getStockMesh(int jobId, boost::shared_ptr<StockGridMesh>& mesh, bool)
{
    int code = 0;
    std::shared_ptr<engine::EngineJob> job = engine::waitForJob(jobId, &code);
    if (!job || code < 0)
        return code;
    // As for the stock cache: 1 with a mesh, 0 with the pointer set to null, and untouched on
    // failure.
    mesh = job->waitForResult().stockMesh;
    return mesh ? 1 : 0;
}

std::string jobFailureMessage(int jobId) { return engine::jobFailureMessage(jobId); }

util::Parameterized readParamsXml(std::string const& path) { return engine::readParamsXml(path); }

std::vector<std::string> refusedParameters(util::Parameterized const& params, bool hasGivenHoles,
                                           bool preDrilledChecks, bool* toolTooSmall)
{
    return engine2d::refusedParameters(params, hasGivenHoles, preDrilledChecks, toolTooSmall);
}

std::vector<std::string> missingParameterWarnings(util::Parameterized const& params)
{
    return engine2d::missingParameterWarnings(params);
}

std::string refusedHolderProfile(std::vector<geom::PointNd<2>> const& profile)
{
    return engine2d::refusedHolderProfile(profile);
}

namespace {

// Chains of the faces, one per face, appended; floor points orient them.
int flankChains(boost::shared_ptr<ModelingKernelInterface> const& kernel, boost::shared_ptr<void> const& shell,
                std::vector<boost::shared_ptr<void>> const& faces, double toolDiameter, double tolerance,
                std::vector<engine5x::V3> const& floor, std::vector<std::vector<Corvane5xFlankConstraint>>& chains)
{
    if (!kernel || !shell)
        return kInternalError;
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(toolDiameter > 0) || !(tolerance > 0))
        return -1012;
    // Gathered apart and appended only once every face has succeeded, so a failure halfway leaves
    // the caller's chains as they were.
    std::vector<std::vector<Corvane5xFlankConstraint>> made;
    for (boost::shared_ptr<void> const& face : faces) {
        // Null faces and faces that give an empty chain are passed over, so the index of a chain
        // need not match that of its face.
        if (!face)
            continue;
        std::vector<Corvane5xFlankConstraint> chain;
        if (engine5x::faceChain(*kernel, shell, face, toolDiameter, tolerance, floor, &chain) != 0)
            return kInternalError;
        if (!chain.empty())
            made.push_back(chain);
    }
    chains.insert(chains.end(), made.begin(), made.end());
    return 0;
}

}  // namespace

// The isoparametric flag changes how the job leans the tool between the
// walls, not the rulings themselves.
int createCorvane5xFlankConstraintChains(boost::shared_ptr<ModelingKernelInterface> const& kernel,
                                         boost::shared_ptr<void> const& shell,
                                         std::vector<boost::shared_ptr<void>> const& faces, bool, double toolDiameter,
                                         double tolerance, std::vector<std::vector<Corvane5xFlankConstraint>>& chains)
{
    // An empty floor list: no points are given here to orient the rulings by.
    return flankChains(kernel, shell, faces, toolDiameter, tolerance, {}, chains);
}

int createCorvane5xFlankConstraintChainsRotary(boost::shared_ptr<ModelingKernelInterface> const& kernel,
                                               boost::shared_ptr<void> const& shell,
                                               std::vector<boost::shared_ptr<void>> const& faces, bool,
                                               double toolDiameter, double tolerance,
                                               boost::shared_ptr<StockTriMesh> const& floorMesh,
                                               std::vector<std::vector<Corvane5xFlankConstraint>>& chains)
{
    // A few thousand floor points are plenty to tell a ruling's floor end.
    std::vector<engine5x::V3> floor;
    if (floorMesh && !floorMesh->vertices.empty()) {
        // Integer division sets the thinning: 10000 vertices give a stride of 2 and 5000 points,
        // while fewer than 4000 give 0, raised to 1 so that the loop advances and takes them all.
        // The result stays below 8000 points.
        std::size_t stride = std::max<std::size_t>(1, floorMesh->vertices.size() / 4000);
        for (std::size_t i = 0; i < floorMesh->vertices.size(); i += stride)
            floor.emplace_back(floorMesh->vertices[i]);
    }
    return flankChains(kernel, shell, faces, toolDiameter, tolerance, floor, chains);
}

int createCorvane5xFloorProjective(boost::shared_ptr<geom::ParametricSurface<3>> const&,
                                   boost::shared_ptr<StockTriMesh> const& mesh, std::vector<geom::PointNd<2>> const&,
                                   std::vector<geom::VecNd<3>> const& normals, boost::shared_ptr<Corvane5xFloor>& floor)
{
    // The triangles and their normals are the mapping; the surface and the
    // (u, v) of the vertices add nothing to a projection along Z.
    try {
        // The caller's floor is assigned only after construction succeeds, so a refused mesh or
        // refused normals leave the earlier floor in place. Only invalid_argument becomes a return
        // code; other exceptions pass on to the caller.
        floor = boost::make_shared<engine5x::ProjectiveFloor>(mesh, normals);
    } catch (std::invalid_argument const&) {
        return -1002;
    }
    return 0;
}

}  // namespace exchange

extern "C" int submitCorvane3dJobXMLSTL(const char* paramsXml, const char* partStl, const char* stockStl,
                                        const char* checkStl)
{
    // A null argument becomes an empty string, since building a std::string from null is
    // undefined. The texts are copied before the job is submitted, so the caller may release its
    // buffers as soon as this returns.
    auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    std::string params = text(paramsXml), part = text(partStl), stock = text(stockStl), check = text(checkStl);
    // Here the files are read on the worker, unlike in the calls above: nothing is shared with the
    // caller but the strings captured by value, so a slow read does not hold up the submit.
    return engine::JobRegistry::instance().submit([=](engine::JobContext& context, engine::JobResult& result) {
        engine3d::Roughing3dInput in;
        // A file that cannot be read fails the job with the code of its role.
        int code = kInternalError;
        // The code is set ahead of each read so that the handler knows which one failed: -1023 for
        // the part, -1022 for the stock, and the internal error for the parameters or the check
        // mesh. An empty path is no failure here; its mesh just stays unset.
        try {
            in.params = engine::readParamsXml(params);
            code = -1023;  // no part
            if (!part.empty())
                in.part = exchange::readStlFile(part);
            code = -1022;  // no stock
            if (!stock.empty())
                in.stock = exchange::readStlFile(stock);
            code = kInternalError;
            if (!check.empty())
                in.check = exchange::readStlFile(check);
        } catch (std::exception const& e) {
            // Stored directly and not rethrown, because EngineJob::run would replace the code of
            // any exception with the internal error.
            result.code = code;
            result.message = e.what();
            return;
        }
        engine3d::run3dJob(in, context, result);
    });
}
