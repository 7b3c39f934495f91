/*
 * Checks what evaluating lines, arcs, polylines, B-splines and plane curves placed in space gives:
 * the point, up to two derivatives, and the failures. The value tables go through runCases, which
 * evaluates each row with and without derivatives. The parameter t runs from 0 to 1 along a curve,
 * and derivatives are taken by t, so they grow with the size of the curve. The other tests cover
 * refused arguments, the parameters of a polyline, the B-spline basis and curves that can be
 * constructed but not evaluated.
 */
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/tests/CurveTestUtil.h"

#include "Common/Util/MathConstants.h"

#include <stdexcept>

using geom::PointNd;
using geom::VecNd;
using namespace curvetest;

namespace {

typedef PointNd<2> P2;
typedef VecNd<2> V2;
typedef PointNd<3> P3;
typedef VecNd<3> V3;
const double pi = util::pi;

// One row of a table. The length of derivs also sets how many derivatives are requested, so an
// empty list checks the point alone.
template <int N>
struct EvalCase {
    const char* name;
    boost::shared_ptr<geom::ParametricCurve<N>> curve;
    double t;
    PointNd<N> point;
    // Checked up to their count.
    std::vector<VecNd<N>> derivs;
};

template <int N>
void runCases(std::vector<EvalCase<N>> const& cases)
{
    for (EvalCase<N> const& c : cases) {
        // Several rows share a name, so the trace adds t to tell which one failed.
        SCOPED_TRACE(std::string(c.name) + " at t = " + std::to_string(c.t));
        int const nderivs = static_cast<int>(c.derivs.size());
        // One spare entry that evaluation must leave alone.
        VecNd<N> sentinel;
        sentinel[0] = 123.0;
        std::vector<VecNd<N>> derivs(nderivs + 1, sentinel);
        PointNd<N> p;
        c.curve->evaluate(c.t, p, nderivs, &derivs);
        EXPECT_TRUE(near<N>(p, c.point));
        for (int d = 0; d < nderivs; ++d)
            EXPECT_TRUE(near<N>(derivs[d], c.derivs[d])) << "derivative " << d + 1;
        EXPECT_EQ(derivs[nderivs], sentinel);
        // Without derivatives the point is the same and no list is needed.
        PointNd<N> q;
        c.curve->evaluate(c.t, q, 0, nullptr);
        // Exact, not near: asking for derivatives must not change how the point is computed.
        EXPECT_EQ(p, q);
    }
}

}  // namespace

TEST(CurveEvaluation, PlaneCurveKinds)
{
    auto line = geom::createLine(P2(0, 0), P2(2, 4));
    // Radius 2 swept by pi / 2 gives a first derivative of length 2 * pi / 2 = pi and a second of
    // length 2 * (pi / 2)^2 = pi^2 / 2 that points at the centre. Swapping the angles gives the
    // clockwise arc.
    auto ccw = arc(1, 1, 2, 0, pi / 2);
    auto cw = arc(1, 1, 2, pi / 2, 0);
    // Two segments of length 1 put the inner parameter at 0.5. The derivative is the segment
    // divided by its parameter width: (1, 0) / 0.5 = (2, 0).
    auto poly = polyline<2>({P2(0, 0), P2(1, 0), P2(1, 1)});
    // The degree follows from the counts as knots - points + 1, here 6 - 4 + 1 = 3, and the end
    // knots are repeated degree times. The first derivative at 0 is 3 * (1, 2) = (3, 6).
    auto bezier = bspline<2>({P2(0, 0), P2(1, 2), P2(3, 2), P2(4, 0)}, {0, 0, 0, 1, 1, 1});
    // The first knot span is only 0.5 wide, so the derivative at the start is 3 / 0.5 * (1, 1) =
    // (6, 6).
    auto cubic = bspline<2>({P2(0, 0), P2(1, 1), P2(2, 0), P2(3, 1), P2(4, 0)}, {0, 0, 0, 0.5, 1, 1, 1});
    auto linear = bspline<2>({P2(0, 0), P2(2, 0), P2(2, 2)}, {0, 0.5, 1});
    auto quadratic = bspline<2>({P2(0, 0), P2(1, 2), P2(2, 0)}, {0, 0, 1, 1});
    // Chord lengths 0 and 1 give the parameters 0, 0, 1: t up to 0 falls in the empty first
    // segment, 0.5 in the second.
    auto firstRepeated = polyline<2>({P2(0, 0), P2(0, 0), P2(1, 0)});
    auto lastRepeated = polyline<2>({P2(0, 0), P2(1, 0), P2(1, 0)});
    auto allSame = polyline<2>({P2(2, 2), P2(2, 2), P2(2, 2)});

    runCases<2>({
        {"line", line, 0.5, P2(1, 2), {V2(2, 4), V2(0, 0)}},
        {"line extended", line, 2.0, P2(4, 8), {V2(2, 4)}},
        {"arc", ccw, 0.0, P2(3, 1), {V2(0, pi), V2(-pi * pi / 2, 0)}},
        {"arc", ccw, 1.0, P2(1, 3), {V2(-pi, 0)}},
        {"arc", ccw, 0.5, P2(1 + std::sqrt(2.0), 1 + std::sqrt(2.0)), {}},
        {"reversed arc", cw, 0.0, P2(1, 3), {V2(pi, 0)}},
        {"reversed arc", cw, 1.0, P2(3, 1), {V2(0, -pi), V2(-pi * pi / 2, 0)}},
        {"polyline inner parameter ends segment 0", poly, 0.5, P2(1, 0), {V2(2, 0)}},
        {"polyline", poly, 0.75, P2(1, 0.5), {V2(0, 2)}},
        {"polyline before start", poly, -0.5, P2(-1, 0), {V2(2, 0)}},
        {"polyline beyond end", poly, 1.5, P2(1, 2), {V2(0, 2)}},
        {"polyline start", poly, 0.0, P2(0, 0), {V2(2, 0)}},
        {"bezier", bezier, 0.0, P2(0, 0), {V2(3, 6), V2(6, -12)}},
        {"bezier", bezier, 0.5, P2(2, 1.5), {V2(4.5, 0), V2(0, -12)}},
        {"bezier", bezier, 1.0, P2(4, 0), {V2(3, -6)}},
        {"bezier extended", bezier, 1.1, P2(4.268, -0.66), {}},
        {"cubic b-spline", cubic, 0.25, P2(1.1875, 0.625), {}},
        {"cubic b-spline", cubic, 0.5, P2(2, 0.5), {}},
        {"cubic b-spline", cubic, 0.0, P2(0, 0), {V2(6, 6)}},
        {"cubic b-spline", cubic, 1.0, P2(4, 0), {V2(6, -6)}},
        {"degree-1 b-spline", linear, 0.25, P2(1, 0), {V2(4, 0), V2(0, 0)}},
        {"degree-1 b-spline", linear, 0.75, P2(2, 1), {V2(0, 4), V2(0, 0)}},
        {"quadratic bezier", quadratic, 0.5, P2(1, 1), {V2(2, 0), V2(0, -8)}},
        // Zero-length segments and totals give the segment's start point and
        // no direction, never NaN.
        {"first points repeated, before start", firstRepeated, -0.5, P2(0, 0), {V2(0, 0)}},
        {"first points repeated, at start", firstRepeated, 0.0, P2(0, 0), {V2(0, 0)}},
        {"first points repeated", firstRepeated, 0.5, P2(0.5, 0), {V2(1, 0)}},
        {"last points repeated, beyond end", lastRepeated, 1.5, P2(1, 0), {V2(0, 0)}},
        {"all points coincide", allSame, 0.5, P2(2, 2), {V2(0, 0)}},
        {"all points coincide, before start", allSame, -1.0, P2(2, 2), {V2(0, 0)}},
    });
}

TEST(CurveEvaluation, SpaceCurveKinds)
{
    // Rotation by 90 degrees about x, then a shift by (1, 2, 3): (x, y, 0)
    // goes to (x + 1, 2, y + 3).
    const double m[16] = {1, 0, 0, 1, 0, 0, -1, 2, 0, 1, 0, 3, 0, 0, 0, 1};
    // The shift applies to points but not to derivatives: at 0.5 the point (0, 1) goes to (1, 2,
    // 4), while the derivative (0, 2) is only turned, to (0, 0, 2).
    auto lifted = geom::createPlaneCurve3d(geom::createLine(P2(0, 0), P2(0, 2)), geom::Transform(m));
    auto shifted = geom::createPlaneCurve3d(geom::createLine(P2(0, 0), P2(1, 0)), translation(0, 0, 5));
    auto placedArc = geom::createPlaneCurve3d(arc(1, 1, 2, 0, pi / 2), translation(0, 0, 5));

    // Lengths 3 and 4 put the polyline's inner parameter at 3/7. At 0.5 the second segment has run
    // 1/14 of its 4/7, an eighth of 4, so x is 0.5, and the derivative is 4 / (4/7) = 7.
    runCases<3>({
        {"line", geom::createLine(P3(0, 0, 0), P3(2, 4, 6)), 0.5, P3(1, 2, 3), {V3(2, 4, 6), V3(0, 0, 0)}},
        {"polyline", polyline<3>({P3(0, 0, 0), P3(0, 0, 3), P3(4, 0, 3)}), 0.5, P3(0.5, 0, 3), {V3(7, 0, 0)}},
        {"bezier", bspline<3>({P3(0, 0, 0), P3(1, 2, 1), P3(3, 2, 2), P3(4, 0, 3)}, {0, 0, 0, 1, 1, 1}), 0.5,
         P3(2, 1.5, 1.5), {V3(4.5, 0, 3), V3(0, -12, 0)}},
        {"plane curve shifted", shifted, 0.5, P3(0.5, 0, 5), {V3(1, 0, 0), V3(0, 0, 0)}},
        {"plane curve turned", lifted, 0.5, P3(1, 2, 4), {V3(0, 0, 2)}},
        {"plane arc", placedArc, 0.0, P3(3, 1, 5), {V3(0, pi, 0), V3(-pi * pi / 2, 0, 0)}},
    });
}

TEST(CurveEvaluation, NumberOfDerivativesOutsideZeroToTwoIsFatal)
{
    std::vector<boost::shared_ptr<geom::ParametricCurve<2>>> curves = {
        geom::createLine(P2(0, 0), P2(1, 0)),
        arc(0, 0, 1, 0, 1),
        polyline<2>({P2(0, 0), P2(1, 0)}),
        bspline<2>({P2(0, 0), P2(1, 0)}, {0, 1}),
    };
    for (auto const& curve : curves) {
        for (int nderivs : {-1, 3}) {
            // A fresh scope for each call, so that the count of reports starts at zero.
            HandlerScope handler;
            // Four entries are enough for either count, so a short list cannot be the cause of the
            // throw.
            std::vector<V2> derivs(4);
            P2 p(7, 7);
            EXPECT_THROW(curve->evaluate(0.5, p, nderivs, &derivs), std::runtime_error);
            ASSERT_EQ(handler.reports().size(), 1u);
            // rfind with position 0 matches only at the start, so this tests a prefix and leaves
            // the rest of the text open.
            EXPECT_EQ(handler.reports()[0].text.rfind("Expression 'nderivs >= 0 && nderivs <= 2' failed in '", 0), 0u);
            EXPECT_TRUE(handler.reports()[0].fatal);
            // Nothing written before the check.
            EXPECT_EQ(p, P2(7, 7));
        }
    }
    // The plane curve leaves the check to its 2-D curve.
    auto placed = geom::createPlaneCurve3d(geom::createLine(P2(0, 0), P2(1, 0)));
    std::vector<V3> derivs(3);
    P3 p;
    EXPECT_THROW(placed->evaluate(0.5, p, 3, &derivs), std::runtime_error);
}

// A missing or short list throws std::invalid_argument, which keeps it apart from the
// std::runtime_error of a bad count.
TEST(CurveEvaluation, TooShortDerivativeListIsRefused)
{
    auto line = geom::createLine(P2(0, 0), P2(1, 0));
    std::vector<V2> one(1);
    P2 p;
    EXPECT_THROW(line->evaluate(0.5, p, 1, nullptr), std::invalid_argument);
    EXPECT_THROW(line->evaluate(0.5, p, 2, &one), std::invalid_argument);
    auto placed = geom::createPlaneCurve3d(line);
    P3 q;
    EXPECT_THROW(placed->evaluate(0.5, q, 1, nullptr), std::invalid_argument);
}

TEST(CurveEvaluation, PolylineSecondDerivativeWarnsAndIsZero)
{
    HandlerScope handler;
    auto poly = polyline<2>({P2(0, 0), P2(1, 0), P2(1, 1)});
    // Filled with (5, 5), so the zero checked below must have been written by evaluate.
    std::vector<V2> derivs(2, V2(5, 5));
    P2 p;
    poly->evaluate(0.75, p, 2, &derivs);
    EXPECT_EQ(derivs[1], V2(0, 0));
    ASSERT_EQ(handler.reports().size(), 1u);
    EXPECT_EQ(handler.reports()[0].text.rfind("Expression '0' failed in '", 0), 0u);
    EXPECT_FALSE(handler.reports()[0].fatal);

    // A degree-1 B-spline has a zero second derivative without any report.
    auto linear = bspline<2>({P2(0, 0), P2(2, 0)}, {0, 1});
    linear->evaluate(0.5, p, 2, &derivs);
    EXPECT_EQ(derivs[1], V2(0, 0));
    EXPECT_EQ(handler.reports().size(), 1u);
}

TEST(CurveEvaluation, PolylineParametersFollowChordLengthAndChanges)
{
    geom::PolylineImpl<2> poly({P2(0, 0), P2(1, 0), P2(1, 1)});
    EXPECT_EQ(poly.getParams(), (std::vector<double>{0, 0.5, 1}));
    // Segment i holds (param[i], param[i + 1]]; t = 0 and earlier go to 0.
    std::vector<std::pair<double, int>> segments = {{-1, 0}, {0, 0}, {0.25, 0}, {0.5, 0}, {0.5000001, 1}, {1, 1}, {2, 1}};
    for (auto const& s : segments)
        EXPECT_EQ(poly.getSegmentIndex(s.first), s.second) << "t = " << s.first;

    // After reversing, the first evaluation recomputes the parameters.
    poly.reverse();
    P2 p;
    poly.evaluate(0.25, p, 0, nullptr);
    EXPECT_TRUE(near<2>(p, P2(1, 0.5)));

    // Now (1, 4), (1, 0), (0, 0): lengths 4 and 1.
    poly.setControlPoint(0, P2(1, 4));
    // The parameters become 0, 0.8, 1. At 0.5 the first segment has run 0.5 / 0.8 = 0.625 of its
    // length 4, so y is 4 - 2.5 = 1.5.
    poly.evaluate(0.5, p, 0, nullptr);
    EXPECT_TRUE(near<2>(p, P2(1, 1.5)));
    EXPECT_DOUBLE_EQ(poly.getParams()[1], 0.8);
}

TEST(CurveEvaluation, BSplineBasisSumsToOneAndSpansClampAtTheEnds)
{
    std::vector<double> const knots = {0, 0, 0, 0.5, 1, 1, 1};
    std::vector<double> values;
    // Unlike in a polyline, the inner knot 0.5 belongs to the span that starts there. Parameters
    // outside the range use the polynomials of the end span, which still sum to 1.
    std::vector<std::pair<double, int>> spans = {{-0.5, 0}, {0, 0}, {0.25, 0}, {0.5, 1}, {0.75, 1}, {1, 1}, {1.5, 1}};
    for (auto const& s : spans) {
        EXPECT_EQ(geom::detail::bsplineBasis(3, knots, s.first, values), s.second) << "t = " << s.first;
        ASSERT_EQ(values.size(), 4u);
        double sum = 0;
        for (double v : values)
            sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-12) << "t = " << s.first;
    }
}

TEST(CurveEvaluation, CurvesThatOnlyLoadingCanMakeAreRefused)
{
    P2 p;
    // Too few points, knots that do not fit the control points, no knots,
    // a last knot not repeated degree times.
    std::vector<boost::shared_ptr<geom::ParametricCurve<2>>> curves = {
        boost::shared_ptr<geom::ParametricCurve<2>>(new geom::PolylineImpl<2>()),
        boost::shared_ptr<geom::ParametricCurve<2>>(new geom::BSplineCurveImpl<2>()),
        bspline<2>({P2(0, 0), P2(1, 0), P2(2, 0), P2(3, 0)}, {0, 1}),
        bspline<2>({}, {0, 1}),
        bspline<2>({P2(0, 0), P2(1, 0), P2(2, 0), P2(3, 0)}, {0, 0, 0, 0.5, 1, 1}),
    };
    // Constructing these curves succeeds; evaluate refuses them, both in the last span and beyond
    // the end. In the last curve 6 knots for 4 points mean degree 3, but the knot 1 is there only
    // twice.
    for (std::size_t i = 0; i < curves.size(); ++i) {
        EXPECT_THROW(curves[i]->evaluate(0.99, p, 0, nullptr), std::runtime_error) << "curve " << i;
        EXPECT_THROW(curves[i]->evaluate(2.0, p, 0, nullptr), std::runtime_error) << "curve " << i;
    }
    geom::PolylineImpl<2> empty;
    EXPECT_THROW(empty.getSegmentIndex(0.5), std::runtime_error);

    // There is no 2-D curve to forward to, so each call has to throw instead of following a null
    // pointer.
    geom::PlaneCurve3dImpl bare;
    P3 q;
    EXPECT_THROW(bare.evaluate(0.5, q, 0, nullptr), std::runtime_error);
    EXPECT_THROW(bare.getParamRange(), std::runtime_error);
    EXPECT_THROW(bare.isClosed(), std::runtime_error);
    EXPECT_THROW(bare.reverse(), std::runtime_error);
}
