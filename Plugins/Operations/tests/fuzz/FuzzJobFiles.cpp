// Fuzz entry point: a job file (the XML archive of a 3-axis or a 2-axis job
// input) through the readers of the debug load commands and, when it reads,
// the engine's job on it, as the load commands run it, and the holder DXF
// the 3-axis load writes. A refused file or job is expected; a hang, a crash
// or a runaway allocation is a fault.
#include "Exchange/CorvaneEngines.h"
#include "GeomImpl/CurveImpl.h"
#include "Exchange/JobBoundaries.h"
#include "Exchange/ProgressData.h"
#include "Exchange/StockCacheText.h"
#include "Plugins/Operations/DxfWriter.h"
#include "Plugins/Operations/JobFiles.h"

#include "cmake/fuzz/CancelAfter.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Runs the submitted job as the progress dialog would, cancelled after a
// few seconds as a user would.
void runJob(std::function<int()> const& submit)
{
    boost::shared_ptr<exchange::ProgressData> progress = exchange::createLocallyLinkedProgressData();
    int const id = submit();
    CancelAfter watchdog(std::chrono::seconds(3), [&] { progress->cancel(); });
    exchange::ToolpathRecords records;
    exchange::getToolpathRecords(id, records, false);
}

void writeHolder(std::vector<geom::PointNd<2>> const& profile)
{
    if (profile.size() < 2 || !exchange::refusedHolderProfile(profile).empty())
        return;
    exchange::Corvane2dBoundaries lines;
    for (std::size_t i = 1; i < profile.size() && i < 1000; ++i)
        lines.partBoundaries.push_back(geom::createLine<2>(profile[i - 1], profile[i]));
    static std::string const path = "/tmp/FuzzJobFiles-holder-" + std::to_string(::getpid()) + ".dxf";
    try {
        operations::writeBoundariesDXF(lines, false, path);
    } catch (std::exception const&) {
    }
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The stock caches of the files are read as the plug-in reads them.
    static bool const reader = (exchange::setStockCacheTextReader(&exchange::fromStringToStockCache), true);
    (void)reader;
    std::string const text(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(text);
        exchange::Corvane3dInput input;
        bool read = false;
        try {
            operations::readInputXML(in, input);
            read = true;
        } catch (std::exception const&) {
        }
        if (read) {
            writeHolder(input.holderProfile);
            runJob([&] { return exchange::submitCorvane3dJob(input); });
            return 0;
        }
    }
    std::istringstream in(text);
    exchange::Corvane2dInput input;
    try {
        operations::readInputXML(in, input);
    } catch (std::exception const&) {
        return 0;
    }
    runJob([&] { return exchange::submitCorvane2dJob(input); });
    return 0;
}
