// Reading the stock-cache text of 3-axis boundaries. Only the operations
// plug-in, which links the engine library, can turn the text into a cache; it
// installs the engine's reader when it loads. Without a reader the text is
// read and dropped and the record keeps its cache.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace exchange {

// Same form as the engine library's fromStringToStockCache.
typedef void (*StockCacheTextReader)(std::string const& text, boost::shared_ptr<void>* pStockCache);

// Null removes the reader.
void setStockCacheTextReader(StockCacheTextReader reader);
StockCacheTextReader getStockCacheTextReader();

}  // namespace exchange
