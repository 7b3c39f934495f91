/*
 * Builds circular arcs from angles or end points, and the placement of a plane given by its
 * normal. The public arc makers differ in direction and in where the radius comes from; they share
 * one helper that turns end points into an angle range. That helper can return a null pointer, so
 * callers must check.
 */
#include "GeomImpl/CurveFactories.h"

#include "Common/Util/MathConstants.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

#include <cmath>

namespace geom {

boost::shared_ptr<Arc<2>> createArc(PointNd<2> const& center, double radius, double startAngle, double endAngle)
{
    return boost::make_shared<Arc2Impl>(center, radius, startAngle, endAngle);
}

boost::shared_ptr<Arc<2>> createCircle(PointNd<2> const& center, double radius)
{
    // A full turn has to be given as angles, because the end-point makers return null when both
    // ends lie in the same direction.
    return createArc(center, radius, 0.0, 2 * util::pi);
}

namespace {

double radiusTo(PointNd<2> const& center, PointNd<2> const& p)
{
    double const dx = p[0] - center[0];
    double const dy = p[1] - center[1];
    double const sq = dx * dx + dy * dy;
    // The comparison is false for NaN as well, which therefore gives radius 0.
    return sq > 0 ? std::sqrt(sq) : 0.0;
}

// The end point contributes only its direction from the centre; its distance is not compared with
// the radius.
boost::shared_ptr<Arc<2>> arcFromEnds(PointNd<2> const& center, PointNd<2> const& start, PointNd<2> const& end,
                                      double radius, bool counterClockwise)
{
    double const a1 = std::atan2(start[1] - center[1], start[0] - center[0]);
    double a2 = std::atan2(end[1] - center[1], end[0] - center[0]);
    if (std::fabs(a2 - a1) <= util::doubleEps)
        return boost::shared_ptr<Arc<2>>();
    // atan2 gives angles from -pi to pi, so one full turn is enough to fix the direction. From 90
    // to 0 degrees, counter-clockwise ends at 360 and sweeps 270, while clockwise keeps 0 and
    // sweeps -90.
    if (counterClockwise && a1 > a2)
        a2 += 2 * util::pi;
    else if (!counterClockwise && a1 < a2)
        a2 -= 2 * util::pi;
    // Repeated because directions on either side of the -x axis, near pi and -pi, look a full turn
    // apart until the shift brings them together.
    if (std::fabs(a2 - a1) <= util::doubleEps)
        return boost::shared_ptr<Arc<2>>();
    return boost::make_shared<Arc2Impl>(center, radius, a1, a2);
}

}  // namespace

boost::shared_ptr<Arc<2>> makeArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                   PointNd<2> const& end, double radius)
{
    return arcFromEnds(center, start, end, radius, true);
}

boost::shared_ptr<Arc<2>> makeArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                   PointNd<2> const& end)
{
    return arcFromEnds(center, start, end, radiusTo(center, start), true);
}

boost::shared_ptr<Arc<2>> makeClockwiseArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                            PointNd<2> const& end, double radius)
{
    return arcFromEnds(center, start, end, radius, false);
}

boost::shared_ptr<Arc<2>> makeClockwiseArcFromCenterAndEnds(PointNd<2> const& center, PointNd<2> const& start,
                                                            PointNd<2> const& end)
{
    return arcFromEnds(center, start, end, radiusTo(center, start), false);
}

namespace {

VecNd<3> unitOrZero(VecNd<3> const& v)
{
    double const sq = dot(v, v);
    if (!(sq > 0))
        return VecNd<3>();
    return v * (1.0 / std::sqrt(sq));
}

}  // namespace

// n is used as given for the z axis and the origin, so it must have unit length. For n = (0, 0, 1)
// and elevation 5 the axes stay unchanged and the origin is (0, 0, 5).
Transform makeOcsTransform(VecNd<3> const& n, double elevation)
{
    // The arbitrary axis algorithm of the DXF format.
    double const limit = 1.0 / 64.0;
    VecNd<3> ax;
    // Close to the z axis, a cross product with z would nearly vanish, so y is used instead.
    if (std::fabs(n[0]) < limit && std::fabs(n[1]) < limit)
        ax = cross(VecNd<3>(0, 1, 0), n);
    else
        ax = cross(VecNd<3>(0, 0, 1), n);
    ax = unitOrZero(ax);
    VecNd<3> const ay = unitOrZero(cross(n, ax));
    VecNd<3> const origin = elevation * n;

    Transform t;
    for (int r = 0; r < 3; ++r) {
        t(r, 0) = ax[r];
        t(r, 1) = ay[r];
        t(r, 2) = n[r];
        t(r, 3) = origin[r];
    }
    return t;
}

}  // namespace geom
