#include "Exchange/StockCacheText.h"

#include <atomic>

namespace exchange {

namespace {
// Installed while a plug-in loads, read by whichever thread loads a job.
std::atomic<StockCacheTextReader> g_reader{nullptr};
}  // namespace

void setStockCacheTextReader(StockCacheTextReader reader) { g_reader.store(reader); }

StockCacheTextReader getStockCacheTextReader() { return g_reader.load(); }

}  // namespace exchange
