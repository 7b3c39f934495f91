// Calls into the toolpath-engine library (libCorvaneEngines) that take the
// job-input records. Declared here, next to the records they take; the
// engine library defines them. The model library never calls them.
//
// Order of every job, on the caller's thread: createLocallyLinkedProgressData,
// a submit call, ProgressData::setJobId, wait until the progress is negative
// (dialog or headless wait), getJobId, then the result calls. Jobs run on a
// worker thread of the library; every result call waits for its job to end.
// Results are kept for the most recent jobs only (see kEngineJobsKept).
#pragma once

#include "Exchange/CorvaneHelixes.h"
#include "Exchange/JobInputs.h"
#include "Exchange/ProgressData.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/TriGridMesh.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace geom {
template <int N>
class ParametricSurface;
}

namespace exchange {

class ModelingKernelInterface;
class Corvane5xFloor;

// Opaque stock-removal cache of the engine library.
typedef boost::shared_ptr<void> StockCache;
typedef topo::mesh::TriGridMesh<float, geom::PointNd<2>> StockGridMesh;
typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> StockTriMesh;

// How many finished jobs keep their results; older ones answer -1004.
constexpr int kEngineJobsKept = 32;

// A new progress object that the next job submitted by this process updates.
boost::shared_ptr<ProgressData> createLocallyLinkedProgressData();

// Start a job; the result is the job id to fetch its results with.
int submitCorvane2dJob(Corvane2dInput const& input);
int submitCorvane3dJob(Corvane3dInput const& input);
int submitCorvane5xJob(Corvane5xInput const& input);
// Cuts the record lists (one tool radius and corner radius per list) out of
// the stock mesh down to bottomZ; the stock comes back through getStockMesh
// and getStockCache.
int submitStockRemoval3xJob(boost::shared_ptr<StockTriMesh> const& stock,
                            std::vector<boost::shared_ptr<ToolpathRecords>> const& records,
                            std::vector<double> const& toolRadii, std::vector<double> const& cornerRadii,
                            double bottomZ, double tolerance);

// Result calls. The trailing flag is reserved: callers pass false. Each waits
// for the job; -1004 for a job id that is unknown (or no longer kept), -1008
// for a cancelled job, another negative code when the job failed.
// The record count (> 0), 0 for "no toolpath", or a negative result code.
int getToolpathRecords(int jobId, ToolpathRecords& records, bool reserved);
// The holes the job used (given holes with their usable depth) and its helixes.
int getPreDrilledHoles(int jobId, CorvaneDrillHoles& holes, CorvaneHelixes& helixes, bool reserved);
// Leaves length alone (callers preset -1) unless the holder limited the job.
int getMinimumToolLengthForHolder(int jobId, double& length, bool reserved);
bool isToolpathLimitedByHolder(int jobId, bool reserved);
int getStockCache(int jobId, StockCache& cache, bool reserved);
// Above 0 when the job produced a stock mesh.
int getStockMesh(int jobId, boost::shared_ptr<StockGridMesh>& mesh, bool reserved);
int getStockMesh(StockCache const& cache, boost::shared_ptr<StockGridMesh>& mesh);

// Stock caches: a height field of the library's own. An empty pointer means
// no cache could be made.
StockCache createStockCacheFromMesh(boost::shared_ptr<StockTriMesh> const& mesh, double floorZ, double tolerance);
StockCache createStockCacheFromExtrusion(Corvane2dBoundaries const& boundaries, double bottomZ, double topZ,
                                         double cellSize, double tolerance);
// Cuts the records [first, last) into the cache; the tool position, the
// engine state and the collision flag carry over from call to call. The
// number of records consumed, or a negative result code.
typedef std::deque<ToolpathRecord>::const_iterator RecordIterator;
int updateStockCache(StockCache const& cache, RecordIterator first, RecordIterator last, double toolRadius,
                     double cornerRadius, double highFeedRate, geom::PointNd<3>* toolPos, double* engineState,
                     int* collision);

// Replaces *pStockCache with the cache the text describes (the empty text
// gives an empty cache). Fits StockCacheTextReader.
void fromStringToStockCache(std::string const& text, StockCache* pStockCache);

// Why a kept job failed (the file it could not read, ...); empty otherwise.
std::string jobFailureMessage(int jobId);

// A parameter file (XML archive of a util::Parameterized under "params");
// throws std::runtime_error with the path when it cannot be read.
util::Parameterized readParamsXml(std::string const& path);

// The 2-axis job's refusal of its parameters, one message each; empty when
// the job may run. The checks of pre-drilled holes and the drill only with
// preDrilledChecks; *toolTooSmall tells the sheet's tool check apart, which
// has a result code of its own.
std::vector<std::string> refusedParameters(util::Parameterized const& params, bool hasGivenHoles,
                                           bool preDrilledChecks, bool* toolTooSmall);

// The names the 2-axis job reads that params lacks, each with the default
// the job takes instead, as warnings.
std::vector<std::string> missingParameterWarnings(util::Parameterized const& params);

// A holder profile (radius over height) from a file: empty when the jobs
// take it, else a message naming the first point they would not.
std::string refusedHolderProfile(std::vector<geom::PointNd<2>> const& profile);

// 5-axis helpers. Chains for the given faces are appended to chains; the
// result is 0 or a negative result code.
int createCorvane5xFlankConstraintChains(boost::shared_ptr<ModelingKernelInterface> const& kernel,
                                         boost::shared_ptr<void> const& shell,
                                         std::vector<boost::shared_ptr<void>> const& faces, bool isoparametric,
                                         double toolDiameter, double tolerance,
                                         std::vector<std::vector<Corvane5xFlankConstraint>>& chains);
int createCorvane5xFlankConstraintChainsRotary(boost::shared_ptr<ModelingKernelInterface> const& kernel,
                                               boost::shared_ptr<void> const& shell,
                                               std::vector<boost::shared_ptr<void>> const& faces,
                                               bool isoparametric, double toolDiameter, double tolerance,
                                               boost::shared_ptr<StockTriMesh> const& floorMesh,
                                               std::vector<std::vector<Corvane5xFlankConstraint>>& chains);
// The floor mapping of a floor face from its surface, its triangles, the
// (u, v) and the unit normal of every mesh vertex.
int createCorvane5xFloorProjective(boost::shared_ptr<geom::ParametricSurface<3>> const& surface,
                                   boost::shared_ptr<StockTriMesh> const& mesh,
                                   std::vector<geom::PointNd<2>> const& uvs,
                                   std::vector<geom::VecNd<3>> const& normals,
                                   boost::shared_ptr<Corvane5xFloor>& floor);

}  // namespace exchange

// The file forms, for command-line jobs: the parameter file is an XML archive
// of a util::Parameterized under "params"; the geometry a DXF file or STL
// files (a null pointer for an STL not given). They return the job id; a
// file that cannot be read makes the job fail with a result code.
extern "C" int submitCorvane2dJobXMLDXF(const char* paramsXml, const char* geomDxf);
extern "C" int submitCorvane3dJobXMLSTL(const char* paramsXml, const char* partStl, const char* stockStl,
                                        const char* checkStl);
