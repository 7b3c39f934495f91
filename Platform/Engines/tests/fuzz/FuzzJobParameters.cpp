// Fuzz entry point: a parameter file (the XML archive of a parameter set)
// through the 2-axis job's reading and checks, and, when the job accepts it,
// the job itself on a small pocket with an island. A refused or failed job
// is expected; a hang, a crash or a runaway allocation is a fault.
#include "Common/Util/XmlArchiveInput.h"
#include "Platform/Engines/Corvane2dFileJob.h"
#include "Platform/Engines/JobParamChecks.h"
#include "Platform/Engines/PocketParams.h"

#include "cmake/fuzz/CancelAfter.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

engine2d::BoundaryLoop square(double x0, double y0, double size)
{
    engine2d::BoundaryLoop loop;
    loop.closed = true;
    loop.points = {geom::PointNd<2>(x0, y0), geom::PointNd<2>(x0 + size, y0), geom::PointNd<2>(x0 + size, y0 + size),
                   geom::PointNd<2>(x0, y0 + size)};
    return loop;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    util::Parameterized params;
    try {
        util::XmlArchiveInput input(in);
        input.archive() >> boost::serialization::make_nvp("params", params);
    } catch (std::exception const&) {
        return 0;
    }
    engine2d::missingParameterWarnings(params);
    engine2d::readPocketParams(params);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    engine::JobContext context(cancel, boost::shared_ptr<exchange::ProgressData>());
    engine::JobResult result;
    CancelAfter watchdog(std::chrono::seconds(3), [&] { cancel->store(true); });
    try {
        engine::run2dJob({square(0, 0, 12), square(5, 5, 2)}, params, exchange::CorvaneDrillHoles(), context, result);
    } catch (engine2d::JobTooLarge const&) {
    } catch (std::exception const&) {
        // The worker turns these into an internal error with a message.
    }
    return 0;
}
