// The file form of the 2-axis job: a parameter file (XML archive of a
// util::Parameterized under "params") and a DXF file of boundary curves.
// Curves on a layer whose name holds "MATERIAL" or "STOCK" (in any case)
// bound the material; all others the part. Curves are chained into loops
// within "Chaining Tolerance".
#pragma once

#include "Platform/Engines/Corvane2dJob.h"

#include <string>

namespace engine {

// Throws std::runtime_error with the path when the file cannot be read.
util::Parameterized readParamsXml(std::string const& path);

// True for a layer whose curves bound the material.
bool isMaterialLayer(std::string const& layerName);

// The tessellated curves of a DXF file with their types; throws
// std::runtime_error when the file cannot be read.
std::vector<CurvePiece> readDxfPieces(std::string const& path, double tessTol);

void runCorvane2dFileJob(std::string const& paramsXml, std::string const& geomDxf, JobContext& context,
                         JobResult& result);

}  // namespace engine
