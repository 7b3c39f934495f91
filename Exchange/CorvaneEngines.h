// Calls into the toolpath-engine library (libCorvaneEngines) that take the
// job-input records. Declared here, next to the records they take; the
// engine library defines them. The model library never calls them.
#pragma once

#include "Exchange/JobInputs.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace exchange {

// Opaque stock-removal cache of the engine library.
typedef boost::shared_ptr<void> StockCache;

// Start a job; the result is the job id to fetch its results with.
int submitCorvane2dJob(Corvane2dInput const& input);
int submitCorvane3dJob(Corvane3dInput const& input);
int submitCorvane5xJob(Corvane5xInput const& input);

// Replaces *pStockCache with the cache the text describes (the empty text
// gives an empty cache). Fits StockCacheTextReader.
void fromStringToStockCache(std::string const& text, StockCache* pStockCache);

}  // namespace exchange
