/*
 * Runs a pocket job described by two files, an XML parameter file and a DXF drawing. The exported
 * function queues the work with the job registry; the job then reads the parameters first, because
 * their tolerance governs how finely the curves are broken into points. The resulting pieces are
 * sorted into part and material by layer name, chained into loops and handed to run2dJob. Read
 * failures travel as exceptions up to runCorvane2dFileJob, which turns them into a result code and
 * message.
 */
#include "Platform/Engines/Corvane2dFileJob.h"

#include "Common/Util/ParamNumbers.h"

#include "Common/Util/ParamNames.h"
#include "Common/Util/XmlArchiveInput.h"
#include "GeomImpl/Tessellate.h"
#include "Platform/Engines/PocketParams.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#if __has_include("Exchange/DXFReader3d.h")
#include "Exchange/DXFReader3d.h"
#define CORVANE_ENGINE_HAS_DXF 1
#else
#define CORVANE_ENGINE_HAS_DXF 0
#endif

namespace engine {

namespace {
const int kNotClosedRegion = -1002;
const int kInternalError = -1007;
}  // namespace

util::Parameterized readParamsXml(std::string const& path)
{
    util::Parameterized params;
    try {
        std::ifstream in = util::openInputFile(path);
        util::XmlArchiveInput input(in);
        input.read("params", params);
    } catch (std::exception const& e) {
        // Opening and parsing failures alike are rethrown with the path, so the message tells
        // which file was at fault.
        throw std::runtime_error("Cannot read the parameter file \"" + path + "\": " + util::archiveFailureText(e));
    }
    return params;
}

bool isMaterialLayer(std::string const& layerName)
{
    std::string upper(layerName);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // A match anywhere in the name is enough, in either case: "Raw_Stock_1" is material. An empty
    // name matches neither word and so counts as part.
    return upper.find("MATERIAL") != std::string::npos || upper.find("STOCK") != std::string::npos;
}

std::vector<CurvePiece> readDxfPieces(std::string const& path, double tessTol)
{
#if CORVANE_ENGINE_HAS_DXF
    std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> curves;
    exchange::DXFReader3d reader(&curves, true);
    // The reader checks the file before dxflib sees it; damage throws.
    if (!reader.read(path))
        throw std::runtime_error("Cannot open the geometry file '" + path + "'");
    std::vector<CurvePiece> pieces;
    for (boost::shared_ptr<geom::ParametricCurve<3>> const& curve : curves) {
        if (!curve)
            continue;
        CurvePiece piece;
        std::string layer;
        curve->getParam(util::paramNames::LayerName, &layer);
        piece.type = isMaterialLayer(layer) ? engine2d::kMaterialLoop : engine2d::kPartLoop;
        std::vector<geom::PointNd<3>> pts;
        geom::tessellate(*curve, tessTol, &pts);
        // The job is planar, so Z is dropped and curves at different heights land in one plane.
        for (geom::PointNd<3> const& p : pts)
            piece.points.push_back(geom::PointNd<2>(p[0], p[1]));
        pieces.push_back(piece);
    }
    return pieces;
#else
    (void)tessTol;
    throw std::runtime_error("This build of the engine library reads no DXF files ('" + path + "')");
#endif
}

void runCorvane2dFileJob(std::string const& paramsXml, std::string const& geomDxf, JobContext& context,
                         JobResult& result)
{
    util::Parameterized params;
    try {
        params = readParamsXml(paramsXml);
    } catch (std::exception const& e) {
        result.code = kInternalError;
        result.message = e.what();
        return;
    }
    engine2d::PocketParams p = engine2d::readPocketParams(params);
    std::vector<CurvePiece> pieces;
    try {
        pieces = readDxfPieces(geomDxf, p.tolerance());
    } catch (std::exception const& e) {
        // Whatever stops the geometry from being read ends under this code, including a build
        // without DXF support; the message tells the cases apart.
        result.code = kNotClosedRegion;
        result.message = e.what();
        return;
    }
    double chaining = util::readNumberParam(params, util::paramNames::ChainingTolerance, 0.001);
    // The largest of the three wins: a chaining tolerance of 0.001 with a job tolerance of 0.01
    // gives 0.02. The floor of 1e-9 keeps it positive when both are zero.
    double tol = std::max({1e-9, chaining, 2 * p.tolerance()});
    // DXF curves carry no loop ids: chained by their ends within each kind.
    std::vector<engine2d::BoundaryLoop> loops = chainPieces(pieces, tol, false);
    run2dJob(loops, params, exchange::CorvaneDrillHoles(), context, result);
}

}  // namespace engine

extern "C" int submitCorvane2dJobXMLDXF(const char* paramsXml, const char* geomDxf)
{
    // Null pointers become empty strings, as building a std::string from null is undefined. The
    // job captures these copies by value, so it does not depend on how long the caller keeps its
    // buffers.
    std::string params = paramsXml ? paramsXml : "";
    std::string geom = geomDxf ? geomDxf : "";
    return engine::JobRegistry::instance().submit(
        [params, geom](engine::JobContext& context, engine::JobResult& result) {
            engine::runCorvane2dFileJob(params, geom, context, result);
        });
}
