// Fuzz entry point: a stock cache through both of its readers, the text a
// job file holds and the binary file of the debug load command; a text that
// reads is cut by a tool and shown as a grid, as the verify bar does. A
// refused cache is expected; a hang, a crash or a runaway allocation is a
// fault.
#include "Exchange/CorvaneEngines.h"
#include "Exchange/StockCacheText.h"
#include "Plugins/Operations/StockVerify.h"

#include <boost/serialization/shared_ptr.hpp>

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string const text(reinterpret_cast<const char*>(data), size);
    exchange::StockCache cache;
    try {
        exchange::fromStringToStockCache(text, &cache);
    } catch (std::exception const&) {
    }
    if (cache) {
        exchange::ToolpathRecords records;
        exchange::RapidMove rapid;
        rapid.endPt = geom::PointNd<3>(0, 0, 10);
        exchange::LinearMove feed;
        feed.endPt = geom::PointNd<3>(5, 5, 0);
        records.Records.push_back(rapid);
        records.Records.push_back(feed);
        geom::PointNd<3> position(0, 0, 10);
        double state = 0;
        int collision = 0;
        exchange::updateStockCache(cache, records.Records.begin(), records.Records.end(), 1.0, 0.2, 0.0, &position,
                                   &state, &collision);
        boost::shared_ptr<exchange::StockGridMesh> mesh;
        exchange::getStockMesh(cache, mesh);
    }
    std::istringstream in(text);
    try {
        boost::shared_ptr<operations::StockCache> stock;
        operations::readStockCacheFile(in, stock);
    } catch (std::exception const&) {
    }
    return 0;
}
