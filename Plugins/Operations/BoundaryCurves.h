// Turns boundary chains (ordered curve components picked by the user, in any
// direction and plane, with small gaps and tiny pieces) into clean closed
// loops of 2-D lines and arcs in an operation's coordinate system, tagged
// "Type" (0 part, 1 material) and "Loop Id", for the engine's job inputs.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {
class Project;
}
namespace exchange {
struct Corvane2dBoundaries;
}

namespace operations {

typedef std::vector<boost::shared_ptr<geom::ParametricCurve<2>>> Curve2dList;

// Appends one closed loop per chain that has curves; M places the
// operation's coordinate system in the world, tolerance is that of the
// tessellation of curves that are not lines or arcs in the frame's plane.
void buildBoundaryCurvesFromChains(boost::shared_ptr<component::Project> const& project,
                                   std::vector<component::ComponentId> const& chainIds, geom::Transform const& M,
                                   double tolerance, exchange::Corvane2dBoundaries* out);

// The curve in the frame of M as 2-D curves, appended to out.
void convertCurveTo2d(boost::shared_ptr<geom::ParametricCurve<3>> const& curve, geom::Transform const& M,
                      double tolerance, Curve2dList* out);

// Removes runs of curves shorter together than threshold, never the first
// or the last curve.
void removeShortCurveRuns(Curve2dList* curves, double threshold);

// Moves the curve ends onto the midpoints of the joints, treating the chain
// as closed; an arc that becomes a full circle replaces the whole chain.
void closeChainGaps(Curve2dList* curves);

// Gives the curve the ends a and b; true when the curve, an arc, became a
// full circle.
bool setCurveEndpoints(boost::shared_ptr<geom::ParametricCurve<2>>& curve, geom::PointNd<2> const& a,
                       geom::PointNd<2> const& b);

// Line length or radius times sweep; 0 for other kinds.
double curveLength2d(geom::ParametricCurve<2> const& curve);

}  // namespace operations
