// The engine's stock caches: a height field behind the opaque pointer the
// callers hold, with a lock so that a cache shared by the verify bar and a
// job is never cut and read at once.
#pragma once

#include "Exchange/CorvaneEngines.h"
#include "Platform/Engines/HeightField.h"

#include <mutex>

namespace engine {

struct StockCacheData {
    std::uint32_t magic = kMagic;
    std::mutex mutex;
    HeightField field;

    static constexpr std::uint32_t kMagic = 0x53484631;
};

exchange::StockCache makeStockCache(HeightField field);
// Null for an empty cache or one this library did not make.
StockCacheData* stockCacheData(exchange::StockCache const& cache);

// Cell size for a stock of this plan area: fine, but no more than about a
// million cells.
double stockCellSize(double area, double tolerance);

}  // namespace engine
