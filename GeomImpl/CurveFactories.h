// Small factories shared by the DXF reader, the boundary builders and the
// operations: 2-D arcs from centre and angles or from centre and end points,
// and the placement of a DXF entity's plane.
#pragma once

#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/Transform.h"

#include <boost/shared_ptr.hpp>

namespace geom {

// A new arc with exactly these values (radians); the arc class itself shifts
// the angles into one turn and checks the sweep.
boost::shared_ptr<Arc<2>> createArc(PointNd<2> const& center, double radius, double startAngle, double endAngle);
// The full circle from 0 to 2 pi.
boost::shared_ptr<Arc<2>> createCircle(PointNd<2> const& center, double radius);

// The counter-clockwise arc around center from the direction of start to the
// direction of end. Empty when the two directions agree within 1e-8 rad: a
// coinciding start and end never give a full circle. Without a radius the
// distance from center to start is used.
boost::shared_ptr<Arc<2>> makeArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                   PointNd<2> const& end, double radius);
boost::shared_ptr<Arc<2>> makeArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                   PointNd<2> const& end);
// The clockwise twins.
boost::shared_ptr<Arc<2>> makeClockwiseArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                            PointNd<2> const& end, double radius);
boost::shared_ptr<Arc<2>> makeClockwiseArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                            PointNd<2> const& end);

// The object coordinate system of a DXF entity with extrusion direction
// normal and elevation: maps (u, v, w) to elevation * normal + u Ax + v Ay +
// w normal, with Ax and Ay from the DXF arbitrary-axis rule. The normal is
// used as given (not normalised).
Transform makeOcsTransform(VecNd<3> const& normal, double elevation);

}  // namespace geom
