// The stock of the post processor's verify bar: a stock cache for the
// operation being verified, cut step by step by its toolpath, and the debug
// command that shows a stock cache stored in a file.
#pragma once

#include "Client/PluginInterface.h"
#include "GeomImpl/TriGridMesh.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

struct StockVerifyData;

namespace operations {

// A stock cache as a file holds it: the height grid, then one 4-byte value
// that nothing here reads.
struct StockCache {
    boost::shared_ptr<topo::mesh::TriGridMesh<float, geom::PointNd<2>>> mesh;
    std::uint32_t value = 0;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/)
    {
        ar& boost::serialization::make_nvp("mesh", mesh);
        ar& boost::serialization::make_nvp("value", value);
    }
};

// A new cache, and its grid in the stock node, for the current operation
// of the request: a 3-axis operation's stock mesh (or the box of its part),
// or a 2-axis operation's boundaries extruded between its material heights.
// 0 when a cache was made; 1, the request unchanged, for another kind, a
// 3-axis operation without part mesh, a 2-axis one without a closed outline,
// or a request without stock node.
int createInitialStock(plugin::ProjectPtr const& project, StockVerifyData& data);
// Cuts the next m_stepCount records of the current toolpath node into the
// cache and advances the node's m_endRecord by the records cut; the stock
// node shows the cut stock. 1, nothing changed, when the node has no records.
int updateStockCache(StockVerifyData& data);

// Reads the binary archive of a StockCache pointer; std::runtime_error (or
// boost's archive errors) for a file that is not one or is damaged.
void readStockCacheFile(std::istream& in, boost::shared_ptr<StockCache>& cache);

// Reads a stock cache file (a binary archive of a StockCache pointer) into a
// new grid-mesh component, as the one undo step "Load stock cache". False,
// the transaction aborted, when the file cannot be read.
bool loadStockCacheFile(plugin::ProjectPtr const& project, std::string const& path);

}  // namespace operations
