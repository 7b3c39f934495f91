/*
 * Converts a range of an Open CASCADE curve by trying kinds in turn: a circle stays an exact arc,
 * a line becomes its two end points, and the rest goes through polynomialPiece, which cuts the
 * range and removes weights, and then systemSpline, which copies poles and rescales knots. The
 * conversions in space and in parameter space share these two templates. Both accept first greater
 * than last and give a curve that runs backwards. The functions keep no state of their own;
 * sampleCurve carries the start of each interval in its output vectors.
 */
#include "Plugins/ShapeBridge/KernelCurves.h"

#include "GeomImpl/CurveImpl.h"

#include <Geom2dConvert.hxx>
#include <Geom2dConvert_ApproxCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <boost/make_shared.hpp>

#include <cmath>

namespace shapebridge {

namespace {

geom::PointNd<3> toPoint(gp_Pnt const& p, double unitScale)
{
    return geom::PointNd<3>(p.X() / unitScale, p.Y() / unitScale, p.Z() / unitScale);
}

// The B-spline of exactly [first, last] of the curve, clamped, not periodic
// and not rational: a copy is cut to the range (periodic curves are opened
// first) and rational pieces are approximated. Null when that fails. The
// same for 3-D and 2-D curves.
template <class Spline, class Trimmed, class Approx, class Curve, class ToSpline>
Handle(Spline) polynomialPiece(Handle(Curve) const& curve, double first, double last, double tolerance,
                               ToSpline toSpline)
{
    Handle(Trimmed) trimmed = new Trimmed(curve, first, last, Standard_True);
    Handle(Spline) spline;
    try {
        spline = toSpline(trimmed, Convert_TgtThetaOver2);
    } catch (Standard_Failure const&) {
        // Kinds without an exact B-spline form (offset curves) are
        // approximated below.
    }
    if (spline.IsNull()) {
        // Only the exact conversion above is guarded; a failure raised in here passes to the
        // caller.
        Approx approx(trimmed, tolerance, GeomAbs_C2, 200, 8);
        return approx.HasResult() ? approx.Curve() : spline;
    }
    // systemSpline sizes its knot array as poles + degree + 1, which holds only for a spline that
    // is not periodic.
    if (spline->IsPeriodic())
        spline->SetNotPeriodic();
    // systemSpline copies poles without weights, so a spline left rational would change shape
    // there.
    if (spline->IsRational()) {
        Approx approx(spline, tolerance, GeomAbs_C2, 200, 8);
        if (!approx.HasResult())
            return Handle(Spline)();
        spline = approx.Curve();
    }
    return spline;
}

// The spline as the system's B-spline: its poles through toPoint, and its
// knots in the system's convention (the flat clamped sequence without its
// first and last member, mapped onto [0, 1]).
template <int N, class Spline, class ToPoint>
boost::shared_ptr<geom::BSplineCurveImpl<N>> systemSpline(Spline const& spline, ToPoint toPoint)
{
    boost::shared_ptr<geom::BSplineCurveImpl<N>> out =
        boost::make_shared<geom::BSplineCurveImpl<N>>(spline->Degree(), spline->NbPoles());
    for (int i = 1; i <= spline->NbPoles(); ++i)
        out->setControlPoint(i - 1, toPoint(spline->Pole(i)));
    // With degree 2, 4 poles and range [2, 6], the flat sequence 2 2 2 3 6 6 6 loses its first and
    // last member and becomes 0 0 0.25 1 1.
    TColStd_Array1OfReal flat(1, spline->NbPoles() + spline->Degree() + 1);
    spline->KnotSequence(flat);
    double const k0 = flat(flat.Lower());
    double const span = flat(flat.Upper()) - k0;
    for (int j = 0; j < out->getNumKnots(); ++j)
        out->setKnot(j, span > 0 ? (flat(flat.Lower() + j + 1) - k0) / span : 0.0);
    return out;
}

}  // namespace

int convertCurve3d(Handle(Geom_Curve) const& curve, double first, double last, geom::Transform const& m,
                   double unitScale, boost::shared_ptr<geom::ParametricCurve<3>>* out)
{
    // The range is measured in the curve's parameter, which is an angle in radians for a circle
    // and a length for a line. The absolute value lets reversed ranges through.
    if (curve.IsNull() || std::fabs(last - first) < 1e-5)
        return 1;
    if (Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve)) {
        // The arc lies in the circle's own plane, centred on the origin. Because the placement's
        // first column is the circle's X direction, the parameters first and last serve directly
        // as the arc's angles.
        boost::shared_ptr<geom::Arc2Impl> arc =
            boost::make_shared<geom::Arc2Impl>(geom::PointNd<2>(0, 0), circle->Radius() / unitScale, first, last);
        gp_Ax2 const& ax = circle->Position();
        gp_Dir const axes[3] = {ax.XDirection(), ax.YDirection(), ax.Direction()};
        geom::Transform placement;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                placement(r, c) = axes[c].Coord(r + 1);
        for (int r = 0; r < 3; ++r)
            placement(r, 3) = ax.Location().Coord(r + 1) / unitScale;
        // Applies m after the circle's own placement. The radius and origin are already divided by
        // unitScale, so m acts on scaled coordinates, as it does for lines and splines.
        placement.preMultiply(m);
        *out = boost::make_shared<geom::PlaneCurve3dImpl>(arc, placement);
        return 0;
    }
    if (Handle(Geom_Line)::DownCast(curve)) {
        boost::shared_ptr<geom::LineImpl<3>> line = boost::make_shared<geom::LineImpl<3>>();
        line->setControlPoint(0, m.transformPoint(toPoint(curve->Value(first), unitScale)));
        line->setControlPoint(1, m.transformPoint(toPoint(curve->Value(last), unitScale)));
        *out = line;
        return 0;
    }
    // The piece is cut with ascending bounds because on a periodic curve descending ones would
    // select the part across the seam instead. For first = 3 and last = 1 the piece is [1, 3], and
    // the reversal below makes it start at the point of parameter 3. The tolerance applies before
    // the division by unitScale.
    Handle(Geom_BSplineCurve) spline = polynomialPiece<Geom_BSplineCurve, Geom_TrimmedCurve, GeomConvert_ApproxCurve>(
        curve, std::min(first, last), std::max(first, last), kCurveApproximationTolerance,
        [](Handle(Geom_Curve) const& c, Convert_ParameterisationType p) {
            return GeomConvert::CurveToBSplineCurve(c, p);
        });
    if (spline.IsNull())
        return 1;
    if (last < first)
        spline->Reverse();
    *out = systemSpline<3>(spline, [&](gp_Pnt const& p) { return m.transformPoint(toPoint(p, unitScale)); });
    return 0;
}

int convertCurve2d(Handle(Geom2d_Curve) const& curve, double first, double last,
                   boost::shared_ptr<geom::ParametricCurve<2>>* out)
{
    // Unlike in space, only an empty range is refused, so very short pieces in parameter space are
    // still converted.
    if (curve.IsNull() || first == last)
        return 1;
    if (Handle(Geom2d_Circle) circle = Handle(Geom2d_Circle)::DownCast(curve)) {
        // The circle's parameter runs from its X axis in its own sense; the
        // arc measures angles from +x counter-clockwise.
        gp_Ax22d const& ax = circle->Position();
        double const a0 = std::atan2(ax.XDirection().Y(), ax.XDirection().X());
        bool const direct = ax.XDirection().Crossed(ax.YDirection()) > 0;
        // With the X axis at 90 degrees and a clockwise circle, the range 0 to 90 degrees becomes
        // the arc from 90 to 0.
        double const s = direct ? 1.0 : -1.0;
        *out = boost::make_shared<geom::Arc2Impl>(geom::PointNd<2>(ax.Location().X(), ax.Location().Y()),
                                                  circle->Radius(), a0 + s * first, a0 + s * last);
        return 0;
    }
    if (Handle(Geom2d_Line)::DownCast(curve)) {
        gp_Pnt2d const a = curve->Value(first);
        gp_Pnt2d const b = curve->Value(last);
        boost::shared_ptr<geom::LineImpl<2>> line = boost::make_shared<geom::LineImpl<2>>();
        line->setControlPoint(0, geom::PointNd<2>(a.X(), a.Y()));
        line->setControlPoint(1, geom::PointNd<2>(b.X(), b.Y()));
        *out = line;
        return 0;
    }
    Handle(Geom2d_BSplineCurve) spline =
        polynomialPiece<Geom2d_BSplineCurve, Geom2d_TrimmedCurve, Geom2dConvert_ApproxCurve>(
            curve, std::min(first, last), std::max(first, last), 1e-7,
            [](Handle(Geom2d_Curve) const& c, Convert_ParameterisationType p) {
                return Geom2dConvert::CurveToBSplineCurve(c, p);
            });
    if (spline.IsNull())
        return 1;
    if (last < first)
        spline->Reverse();
    *out = systemSpline<2>(spline, [](gp_Pnt2d const& p) { return geom::PointNd<2>(p.X(), p.Y()); });
    return 0;
}

// On entry, filled vectors must end with the values at a; empty ones get them here. On return they
// end with the values at b. b must be greater than a, since a negative length makes the limit v
// negative and every interval would split down to the depth limit.
void sampleCurve(geom::ParametricCurve<3> const& curve, double a, double b, double tolerance, double maxStep,
                 short depth, std::vector<double>* params, std::vector<geom::PointNd<3>>* points,
                 std::vector<geom::VecNd<3>>* tangents)
{
    std::vector<geom::VecNd<3>> d(1);
    if (points->empty()) {
        geom::PointNd<3> p;
        curve.evaluate(a, p, 1, &d);
        params->push_back(a);
        points->push_back(p);
        tangents->push_back(d[0]);
    }
    geom::PointNd<3> pb;
    curve.evaluate(b, pb, 1, &d);
    // Copied because the interior checks below overwrite d.
    geom::VecNd<3> const db = d[0];
    auto accept = [&] {
        params->push_back(b);
        points->push_back(pb);
        tangents->push_back(db);
    };
    // Ends the recursion at sharp bends, where the tangents never settle. Started at depth 0, the
    // shortest interval is 1/2048 of the range.
    if (depth > 10) {
        accept();
        return;
    }
    double const length = b - a;
    geom::VecNd<3> const slope = (pb - points->back()) * (1.0 / length);
    // The limit loosens as intervals shrink: with tolerance 0.01 it is 0.018 for length 1 and
    // 0.036 for length 0.5.
    double const v = 1.8 * tolerance / length;
    auto strays = [&](geom::VecNd<3> const& t) { return std::sqrt(geom::dot(t - slope, t - slope)) >= v; };
    bool split = strays(tangents->back()) || strays(db);
    if (!split) {
        // Looks inside the interval, since an S-shaped piece can have both end tangents along its
        // chord. Length 1 with maxStep 0.3 gives w = 4 and checks at 0.25, 0.5 and 0.75. These
        // points only decide the split and are not appended.
        int const w = int(std::ceil(length / maxStep));
        for (int i = 1; i < w && !split; ++i) {
            geom::PointNd<3> p;
            curve.evaluate(a + i * length / w, p, 1, &d);
            split = strays(d[0]);
        }
    }
    if (!split) {
        accept();
        return;
    }
    double const mid = 0.5 * (a + b);
    // The left half must go first: it leaves the values at mid at the back of the vectors, where
    // the right half takes its start from.
    sampleCurve(curve, a, mid, tolerance, maxStep, short(depth + 1), params, points, tangents);
    sampleCurve(curve, mid, b, tolerance, maxStep, short(depth + 1), params, points, tangents);
}

bool closestPointOnSegment(geom::PointNd<3> const& p0, geom::PointNd<3> const& p1, geom::PointNd<3> const& q,
                           double tolerance, geom::PointNd<3>* out)
{
    geom::VecNd<3> const e = p1 - p0;
    double const length = std::sqrt(geom::dot(e, e));
    if (length <= 1e-8) {
        if (out)
            *out = p0;
        return false;
    }
    // s is the distance of the foot of q from p0 along the segment. With length 10 and tolerance
    // 0.1, s = 0.05 snaps to p0 and gives true, s = -0.5 gives p0 and false, and s = 9.95 snaps to
    // p1 and gives true. How far q lies off the segment does not affect the result.
    double const s = geom::dot(q - p0, e) / length;
    if (s < tolerance) {
        if (out)
            *out = p0;
        return s > -tolerance;
    }
    if (s > length - tolerance) {
        if (out)
            *out = p1;
        return s < length + tolerance;
    }
    if (out)
        *out = p0 + e * (s / length);
    return true;
}

geom::PointNd<3> getFirstControlPoint(boost::shared_ptr<geom::ControlPointCurveBase<3>> const& curve)
{
    return curve->getControlPoint(0);
}

// The curve must have at least one control point. For a clamped spline this is also where the
// curve ends.
geom::PointNd<3> getLastControlPoint(boost::shared_ptr<geom::ControlPointCurveBase<3>> const& curve)
{
    return curve->getControlPoint(curve->getNumControlPoints() - 1);
}

}  // namespace shapebridge
