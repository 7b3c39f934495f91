// The arithmetic of snapping a point to a curve or a mesh under the cursor,
// without GL: the point-selection editor hands it the window projection of
// the view.
#pragma once

#include "Client/HostApi.h"
#include "GeomImpl/Curve.h"
#include "GeomImpl/Point.h"

#include <functional>

namespace component {
class Component;
}
namespace util {
class Parameterized;
}

namespace editor {
namespace snap {

// The snap modes of the snap-mode box (bit values).
const int endpoint = 1;
const int midpoint = 2;
const int arcCenter = 4;
const int lineIntersection = 8;
const int noSnap = 16;
const int vertex = 32;
const int pointOnCurve = 64;
const int smartSnap = 119;

// A cursor is near a point within 8 pixels (squared distance below 64).
const double nearSquared = 64.0;

// A model point in GL window coordinates: x, y up from the bottom edge,
// depth 0 (near) to 1.
typedef std::function<geom::PointNd<3>(geom::PointNd<3> const&)> WindowProjection;

// The cursor q against the window segment a-b with a margin (pixels) past
// either end: t along the segment of the closest point, which goes into
// *closest. A segment no longer than 1e-8 fails.
CORVANE_HOST_API bool testSegment(geom::PointNd<2> const& a, geom::PointNd<2> const& b, geom::PointNd<2> const& q,
                                  double margin, double* t, geom::PointNd<2>* closest);

// The first snap of the component (a curve or, in vertex mode, a mesh) that
// the flags allow, for the cursor at window (x, y up). tolerance is the
// measuring tolerance that tessellates curves for Point on Curve. A line
// in Intersection of Lines answers with its start point: the crossing
// needs the second line.
CORVANE_HOST_API bool snapComponent(component::Component const& component, double cursorX, double cursorY, int flags,
                                    WindowProjection const& toWindow, double tolerance, geom::PointNd<3>* point,
                                    int* type);

// A straight line in 3-D or in a plane: what Intersection of Lines takes.
CORVANE_HOST_API bool isStraightLine(geom::ParametricCurve<3> const& curve);

// The midpoint of the closest points of the two infinite lines through
// p1-e1 and p2-e2. False for a zero-length line or parallel lines.
CORVANE_HOST_API bool intersectLines(geom::PointNd<3> const& p1, geom::PointNd<3> const& e1,
                                     geom::PointNd<3> const& p2, geom::PointNd<3> const& e2,
                                     geom::PointNd<3>* point);

// "Measuring Tolerance_0" (inch) or "_1" (metric) of the options, 0.0001 or
// 0.002 when absent, 1e-4 when below 1e-8. Null options count as absent.
CORVANE_HOST_API double measuringTolerance(util::Parameterized const* options, bool metric);
// The same from the profile's "Options"; a missing set or "Units" is inch.
CORVANE_HOST_API double measuringTolerance();

}  // namespace snap
}  // namespace editor
