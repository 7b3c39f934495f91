// The plug-in's DXF writer: toolpath curves and job boundaries become LINE,
// ARC and CIRCLE entities of a complete AC1015 drawing (header, line types,
// three layers, style, view, UCS, application id, dimension style, block
// records and empty blocks, objects), so that any CAD program opens it.
#pragma once

#include "GeomImpl/Curve.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace exchange {
struct Corvane2dBoundaries;
}

namespace operations {

typedef std::vector<boost::shared_ptr<geom::ParametricCurve<3>>> Curve3dList;

// No value beyond this (or not finite) is written: std::runtime_error
// naming the path and the value, and no file is made.
const double kMaxDxfValue = 1e15;

// One entity per line, and per plane curve holding a line or an arc (at the
// height of its plane's origin), on layer "mainlayer"; other curve kinds
// are left out. std::runtime_error naming the path when the file cannot be
// opened.
void writeCurvesDXF(Curve3dList const& curves, std::string const& path);

// The part boundaries on "mainlayer", then the material boundaries on
// "anotherlayer"; with useZMax each curve lies at the height of its "Z Max",
// else (and for curves without one) at 0.
void writeBoundariesDXF(exchange::Corvane2dBoundaries const& boundaries, bool useZMax, std::string const& path);

}  // namespace operations
