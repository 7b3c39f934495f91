// Open CASCADE curves as the system's own curves (lines, arcs in a placed
// plane, non-rational B-splines, all over [0, 1]), and the small curve
// utilities of the revolved floor.
#pragma once

#include "GeomImpl/Curve.h"
#include "GeomImpl/Transform.h"

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>

#include <boost/shared_ptr.hpp>

#include <vector>

namespace shapebridge {

// Rational and other non-polynomial curves are approximated by non-rational
// B-splines within this distance, in millimetres.
constexpr double kCurveApproximationTolerance = 1e-4;

// The part [first, last] of the curve, divided by unitScale and placed by m.
// 0 when *out was replaced; 1 (out unchanged) for a range shorter than 1e-5
// or a curve that cannot be converted. Open CASCADE failures pass out.
int convertCurve3d(Handle(Geom_Curve) const& curve, double first, double last, geom::Transform const& m,
                   double unitScale, boost::shared_ptr<geom::ParametricCurve<3>>* out);
// The same in a face's parameter space: no placement, no scaling.
int convertCurve2d(Handle(Geom2d_Curve) const& curve, double first, double last,
                   boost::shared_ptr<geom::ParametricCurve<2>>* out);

// Appends an adaptive sampling of [a, b]: parameters, points and first
// derivatives, a first and b last. Splits an interval while the tangents
// stray from its chord slope by 1.8 x tolerance / length, down to depth 11.
void sampleCurve(geom::ParametricCurve<3> const& curve, double a, double b, double tolerance, double maxStep,
                 short depth, std::vector<double>* params, std::vector<geom::PointNd<3>>* points,
                 std::vector<geom::VecNd<3>>* tangents);

// The point of segment p0 p1 closest to q, written to *out when given. False
// when the foot of q lies beyond an end by more than the tolerance or the
// segment is shorter than 1e-8.
bool closestPointOnSegment(geom::PointNd<3> const& p0, geom::PointNd<3> const& p1, geom::PointNd<3> const& q,
                           double tolerance, geom::PointNd<3>* out = nullptr);

geom::PointNd<3> getFirstControlPoint(boost::shared_ptr<geom::ControlPointCurveBase<3>> const& curve);
geom::PointNd<3> getLastControlPoint(boost::shared_ptr<geom::ControlPointCurveBase<3>> const& curve);

}  // namespace shapebridge
