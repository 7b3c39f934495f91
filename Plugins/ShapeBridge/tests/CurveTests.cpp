// Open CASCADE curves as the system's curves, and the floor's curve
// utilities: exact facts on small hand-made curves.
#include "GeomImpl/CurveImpl.h"
#include "Plugins/ShapeBridge/KernelCurves.h"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax22d.hxx>
#include <gp_Elips.hxx>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>

using namespace shapebridge;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Zero derivatives are asked for, so no array is needed for them.
geom::PointNd<3> at(geom::ParametricCurve<3> const& c, double t)
{
    geom::PointNd<3> p;
    c.evaluate(t, p, 0, nullptr);
    return p;
}

double distanceTo(geom::PointNd<3> const& p, gp_Pnt const& q)
{
    return geom::distance(p, geom::PointNd<3>(q.X(), q.Y(), q.Z()));
}

// The largest distance from points of the converted curve to a fine
// polyline of the original over [first, last].
double deviation(geom::ParametricCurve<3> const& c, Handle(Geom_Curve) const& original, double first, double last)
{
    // 4000 short chords stand in for the original. They lie slightly off a curved original, and
    // that error is part of the result, so the limits in the tests must leave room for it.
    std::vector<geom::PointNd<3>> polyline;
    for (int i = 0; i <= 4000; ++i) {
        gp_Pnt const q = original->Value(first + (last - first) * i / 4000.0);
        polyline.emplace_back(q.X(), q.Y(), q.Z());
    }
    double worst = 0;
    for (int i = 0; i <= 200; ++i) {
        // Converted curves run over 0 to 1 whatever the range of the original. Points are compared
        // by nearest distance and not by parameter, so a different speed along the curve does not
        // count. A curve that stops short would not show either, which is why the tests check the
        // end points separately.
        geom::PointNd<3> const p = at(c, i / 200.0);
        double best = 1e30;
        for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
            geom::PointNd<3> foot;
            // The result can be ignored: a foot beyond an end is still set, to that end, as the
            // last test of this file shows.
            closestPointOnSegment(polyline[k], polyline[k + 1], p, 0, &foot);
            best = std::min(best, geom::distance(p, foot));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// A spline of degree 3 over 0 to 2. The multiplicities add up to 9 = 5 poles + 3 + 1, and the
// fourfold end knots make it start at the first pole and end at the last.
Handle(Geom_BSplineCurve) clampedCubic()
{
    // Knots 0, 1, 2 with multiplicities 4, 1, 4: five poles.
    TColgp_Array1OfPnt poles(1, 5);
    poles(1) = gp_Pnt(0, 0, 0);
    poles(2) = gp_Pnt(1, 2, 0);
    poles(3) = gp_Pnt(3, 3, 0);
    poles(4) = gp_Pnt(5, 1, 0);
    poles(5) = gp_Pnt(6, 0, 0);
    TColStd_Array1OfReal knots(1, 3);
    knots(1) = 0;
    knots(2) = 1;
    knots(3) = 2;
    TColStd_Array1OfInteger mults(1, 3);
    mults(1) = 4;
    mults(2) = 1;
    mults(3) = 4;
    return new Geom_BSplineCurve(poles, knots, mults, 3);
}

}  // namespace

TEST(KernelCurves, LinesInEitherUnitSystem)
{
    // The direction is a unit vector, so the parameter is a length: 2 to 12 runs from x = 3 to x =
    // 13.
    Handle(Geom_Line) line = new Geom_Line(gp_Pnt(1, 1, 1), gp_Dir(1, 0, 0));
    for (double scale : {1.0, 25.4}) {
        boost::shared_ptr<geom::ParametricCurve<3>> out;
        ASSERT_EQ(0, convertCurve3d(line, 2, 12, geom::Transform(), scale, &out));
        auto l = boost::dynamic_pointer_cast<geom::LineImpl<3>>(out);
        ASSERT_TRUE(l);
        // The scale divides: with 25.4 the length 10 becomes about 0.394 and the start x = 3 about
        // 0.118.
        EXPECT_NEAR(10.0 / scale, geom::distance(l->getControlPoint(0), l->getControlPoint(1)), 1e-12);
        EXPECT_NEAR(3.0 / scale, l->getControlPoint(0)[0], 1e-12);
    }
    // A range of 1e-6 is too short to make a curve: the result is 1 and the output pointer stays
    // null.
    boost::shared_ptr<geom::ParametricCurve<3>> untouched;
    EXPECT_EQ(1, convertCurve3d(line, 2, 2 + 1e-6, geom::Transform(), 1, &untouched));
    EXPECT_FALSE(untouched);
}

TEST(KernelCurves, CirclesBecomePlacedArcs)
{
    // The normal is z and the X axis is +y, so the Y axis, z cross X, is -x. Turned axes reveal a
    // conversion that ignores the placement.
    Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0, 0, 1), gp_Dir(0, 1, 0)), 5);
    boost::shared_ptr<geom::ParametricCurve<3>> full, quarter;
    ASSERT_EQ(0, convertCurve3d(circle, 0, 2 * kPi, geom::Transform(), 1, &full));
    EXPECT_TRUE(full->isClosed());
    ASSERT_EQ(0, convertCurve3d(circle, 0, kPi / 2, geom::Transform(), 1, &quarter));
    ASSERT_TRUE(boost::dynamic_pointer_cast<geom::PlaneCurve3d>(quarter));
    // Starts on the circle's X axis (here +y) and ends a quarter turn on.
    EXPECT_LT(distanceTo(at(*quarter, 0), gp_Pnt(1, 7, 3)), 1e-9);
    // A quarter turn ends on the circle's Y axis: (1 - 5, 2, 3) = (-4, 2, 3).
    EXPECT_LT(distanceTo(at(*quarter, 1), gp_Pnt(-4, 2, 3)), 1e-9);
}

TEST(KernelCurves, BSplinesKeepTheirKnotsAndOnlyTheEdgesRange)
{
    Handle(Geom_BSplineCurve) spline = clampedCubic();
    boost::shared_ptr<geom::ParametricCurve<3>> out;
    ASSERT_EQ(0, convertCurve3d(spline, 0, 2, geom::Transform(), 1, &out));
    auto b = boost::dynamic_pointer_cast<geom::BSplineCurveImpl<3>>(out);
    ASSERT_TRUE(b);
    EXPECT_EQ(5, b->getNumControlPoints());
    // The original's flat knots are 0 0 0 0 1 2 2 2 2. Ours are scaled to 0 to 1, hence 0.5 in the
    // middle, and have one knot fewer at each end: 7 = 5 poles + 3 - 1.
    std::vector<double> const knots = {0, 0, 0, 0.5, 1, 1, 1};
    // Stops here if the count is wrong, as the loop indexes the expected knots by the curve's own
    // count.
    ASSERT_EQ(int(knots.size()), b->getNumKnots());
    for (int i = 0; i < b->getNumKnots(); ++i)
        EXPECT_NEAR(knots[i], b->getKnot(i), 1e-12);

    // An edge on part of the spline gives that part only.
    ASSERT_EQ(0, convertCurve3d(spline, 0.5, 1.5, geom::Transform(), 1, &out));
    // The cut piece is mapped to 0 to 1 again, so its ends are the original at 0.5 and 1.5. The
    // deviation then checks what lies between them.
    EXPECT_LT(distanceTo(at(*out, 0), spline->Value(0.5)), 1e-9);
    EXPECT_LT(distanceTo(at(*out, 1), spline->Value(1.5)), 1e-9);
    EXPECT_LT(deviation(*out, spline, 0.5, 1.5), 1e-6);
}

TEST(KernelCurves, RationalAndPeriodicCurvesStayOnTheCurve)
{
    // Radii 20 and 8, over an open part of the ellipse. The limit is ten times the approximation
    // tolerance, while the starting point is held to 1e-6.
    Handle(Geom_Ellipse) ellipse = new Geom_Ellipse(gp_Elips(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 20, 8));
    boost::shared_ptr<geom::ParametricCurve<3>> out;
    ASSERT_EQ(0, convertCurve3d(ellipse, 0.3, 2.5, geom::Transform(), 1, &out));
    EXPECT_LT(deviation(*out, ellipse, 0.3, 2.5), 10 * kCurveApproximationTolerance);
    EXPECT_LT(distanceTo(at(*out, 0), ellipse->Value(0.3)), 1e-6);

    // An offset curve has no exact B-spline form: approximated as well.
    Handle(Geom_OffsetCurve) offset =
        new Geom_OffsetCurve(new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10), 2, gp_Dir(0, 0, 1));
    ASSERT_EQ(0, convertCurve3d(offset, 0.2, 1.4, geom::Transform(), 1, &out));
    EXPECT_LT(deviation(*out, offset, 0.2, 1.4), 10 * kCurveApproximationTolerance);

    // A periodic spline, also over a range across its seam.
    Handle(Geom_BSplineCurve) periodic = clampedCubic();
    periodic->SetPeriodic();
    // The knots run from 0 to 2, so the period is 2 and the range is 1.6 to 2.6. It crosses the
    // seam at 2, and the end is the point at parameter 0.6 of the next turn.
    double const period = periodic->LastParameter() - periodic->FirstParameter();
    double const first = periodic->FirstParameter() + 0.8 * period;
    double const last = first + 0.5 * period;
    ASSERT_EQ(0, convertCurve3d(periodic, first, last, geom::Transform(), 1, &out));
    EXPECT_LT(distanceTo(at(*out, 0), periodic->Value(first)), 1e-7);
    EXPECT_LT(distanceTo(at(*out, 1), periodic->Value(last)), 1e-7);
    EXPECT_LT(deviation(*out, periodic, first, last), 1e-5);
}

TEST(KernelCurves, TwoDimensionalCirclesFollowTheirAxesAndSense)
{
    // Centre (1, 1), radius 2, X axis along +y; direct and indirect sense.
    for (bool direct : {true, false}) {
        // Both senses start at (1, 3). The direct circle reaches (-1, 1) after a quarter turn, the
        // indirect one (3, 1).
        Handle(Geom2d_Circle) circle =
            new Geom2d_Circle(gp_Ax22d(gp_Pnt2d(1, 1), gp_Dir2d(0, 1), direct), 2);
        boost::shared_ptr<geom::ParametricCurve<2>> out;
        ASSERT_EQ(0, convertCurve2d(circle, 0, kPi / 2, &out));
        // The middle point tells the quarter arc from the three-quarter arc between the same ends.
        // Comparing at t * pi / 2 also requires the parameter to follow the angle evenly.
        for (double t : {0.0, 0.5, 1.0}) {
            geom::PointNd<2> p;
            out->evaluate(t, p, 0, nullptr);
            gp_Pnt2d const q = circle->Value(t * kPi / 2);
            EXPECT_NEAR(q.X(), p[0], 1e-9) << direct << " " << t;
            EXPECT_NEAR(q.Y(), p[1], 1e-9) << direct << " " << t;
        }
    }
}

TEST(KernelCurves, SamplingAndClosestPoints)
{
    auto line = boost::make_shared<geom::LineImpl<3>>();
    line->setControlPoint(1, geom::PointNd<3>(3, 4, 0));
    std::vector<double> params;
    std::vector<geom::PointNd<3>> points;
    std::vector<geom::VecNd<3>> tangents;
    sampleCurve(*line, 0, 1, 0.001, 0.05, 1, &params, &points, &tangents);
    // A straight line needs no samples between its ends.
    EXPECT_EQ((std::vector<double>{0, 1}), params);

    // A quarter circle needs more samples, ascending from 0 to 1.
    Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(), 10);
    boost::shared_ptr<geom::ParametricCurve<3>> arc;
    ASSERT_EQ(0, convertCurve3d(circle, 0, kPi / 2, geom::Transform(), 1, &arc));
    // Emptied so that the line's samples cannot end up among the arc's.
    params.clear();
    points.clear();
    tangents.clear();
    sampleCurve(*arc, 0, 1, 0.001, 0.05, 1, &params, &points, &tangents);
    EXPECT_GT(params.size(), 8u);
    EXPECT_TRUE(std::is_sorted(params.begin(), params.end()));
    // Compared exactly: the ends must be 0 and 1 themselves, not values close to them.
    EXPECT_EQ(0.0, params.front());
    EXPECT_EQ(1.0, params.back());
    EXPECT_EQ(params.size(), tangents.size());

    geom::PointNd<3> const p0(0, 0, 0), p1(10, 0, 0);
    geom::PointNd<3> out;
    // The tolerance applies along the segment, beyond its ends: 0.05 past the end is within 0.1
    // and accepted, and the foot is moved back to the end point.
    EXPECT_TRUE(closestPointOnSegment(p0, p1, geom::PointNd<3>(10.05, 1, 0), 0.1, &out));
    EXPECT_EQ(p1, out);
    // 0.5 past the end is refused, yet the foot is still set to the end point.
    EXPECT_FALSE(closestPointOnSegment(p0, p1, geom::PointNd<3>(10.5, 1, 0), 0.1, &out));
    EXPECT_EQ(p1, out);
    // The distance of 3 from the segment plays no part, only where the foot falls.
    EXPECT_TRUE(closestPointOnSegment(p0, p1, geom::PointNd<3>(4, 3, 0), 0.1, &out));
    EXPECT_EQ(geom::PointNd<3>(4, 0, 0), out);
    // A segment of no length has no direction to project on, so the answer is false.
    EXPECT_FALSE(closestPointOnSegment(p0, p0, geom::PointNd<3>(4, 3, 0), 0.1, &out));
}
