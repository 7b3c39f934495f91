/*
 * Checks how curves behave apart from their exact values: when they count as closed, how an arc
 * brings its angles into range, and how reversing, cloning, control points and visitors work.
 * Tests of shared behaviour put several kinds into one list and call them through a base class,
 * with evaluate as the means to compare a curve with its reversed or cloned self. Cloning differs
 * by kind: a plane curve in space shares its 2-D curve with the clone, while the 2-D kinds tested
 * here are independent of theirs.
 */
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/tests/CurveTestUtil.h"

#include "Common/Util/MathConstants.h"

#include <stdexcept>
#include <typeinfo>

using geom::PointNd;
using geom::VecNd;
using namespace curvetest;

namespace {

typedef PointNd<2> P2;
typedef PointNd<3> P3;
const double pi = util::pi;

// Loki visitor for a single kind; the last argument, true, selects const visits. Accept takes a
// BaseVisitor and looks in it for the Visitor base of the curve's own kind. seen keeps the last
// object visited and stays null if there was none.
template <class Kind>
class KindRecorder : public Loki::BaseVisitor, public Loki::Visitor<Kind, void, true> {
public:
    void Visit(Kind const& visited) override { seen = &visited; }
    Kind const* seen = nullptr;
};

}  // namespace

TEST(Curve, ClosedOrNot)
{
    struct Case {
        const char* name;
        boost::shared_ptr<geom::ParametricCurve<2>> curve;
        bool closed;
    };
    std::vector<Case> cases = {
        {"line", geom::createLine(P2(0, 0), P2(0, 0)), false},
        {"b-spline whose ends coincide", bspline<2>({P2(0, 0), P2(1, 1), P2(2, 0), P2(0, 0)}, {0, 0, 0, 1, 1, 1}), false},
        {"polyline back at its start", polyline<2>({P2(0, 0), P2(1, 0), P2(1, 1), P2(0, 0.000009)}), true},
        {"polyline short of its start", polyline<2>({P2(0, 0), P2(1, 0), P2(1, 1), P2(0, 0.00002)}), false},
        {"polyline without points", boost::make_shared<geom::PolylineImpl<2>>(), false},
        {"full circle", arc(0, 0, 1, 0, 2 * pi), true},
        {"clockwise full circle", arc(0, 0, 1, 2 * pi, 0), true},
        {"no sweep", arc(0, 0, 1, 1, 1), true},
        {"just short of a turn", arc(0, 0, 1, 0, 2 * pi - 1e-6), false},
        {"half circle", arc(0, 0, 1, 0, pi), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.curve->isClosed(), c.closed) << c.name;

    auto placed = geom::createPlaneCurve3d(arc(0, 0, 1, 0, 2 * pi));
    EXPECT_TRUE(placed->isClosed());
    EXPECT_EQ(placed->getParamRange(), std::make_pair(0.0, 1.0));
}

TEST(Curve, ArcConstructorShiftsTheStartOnceTowardsOneTurn)
{
    struct Case {
        double radius, start, end;
        double expectedStart, expectedEnd;
    };
    const double turn = 2 * pi;
    // The end moves by the same turn as the start: 7 and 8 become about 0.717 and 1.717. A start
    // within the tolerance of 0 or of one turn becomes exactly 0. On radius 1 the angle 5e-7 is a
    // length of 5e-7 and is snapped, while on radius 1000 the angle 1e-7 is a length of 1e-4 and
    // is kept.
    std::vector<Case> cases = {
        {1, 1, 2, 1, 2},
        {1, 7, 8, 7 - turn, 8 - turn},
        {1, turn, 3 * pi, 0, 3 * pi - turn},
        {1, turn - 5e-7, turn + 1, 0, (turn + 1) - turn},
        {1, -1, 0, -1 + turn, turn},
        {1, 1e-7, 1, 0, 1},
        {1, -5e-7, 1, 0, 1},
        // Only one shift: a start three turns away stays outside.
        {1, 20, 21, 20 - turn, 21 - turn},
        // A zero radius makes every start "one turn": start 0, end one turn less.
        {0, 1, 2, 0, 2 - turn},
        // The tolerance is a length: on a large radius the same angle is far.
        {1e3, 1e-7, 1, 1e-7, 1},
    };
    for (Case const& c : cases) {
        geom::Arc2Impl a(P2(0, 0), c.radius, c.start, c.end);
        EXPECT_DOUBLE_EQ(a.getAngleRange().first, c.expectedStart) << c.radius << " " << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ(a.getAngleRange().second, c.expectedEnd) << c.radius << " " << c.start << " " << c.end;
    }
}

TEST(Curve, ArcSpanOverOneTurnIsReportedNotRefused)
{
    HandlerScope handler;
    geom::Arc2Impl fine(P2(0, 0), 1, 0, 2 * pi);
    EXPECT_TRUE(handler.reports().empty());
    // The excess of 1e-7 is larger than the margin in the condition. The report is not fatal, so
    // the arc is still built and keeps its end angle.
    geom::Arc2Impl tooLong(P2(0, 0), 1, 0, 2 * pi + 1e-7);
    ASSERT_EQ(handler.reports().size(), 1u);
    EXPECT_FALSE(handler.reports()[0].fatal);
    EXPECT_EQ(handler.reports()[0].text.rfind(
                  "Expression 'fabs (endAngle - startAngle) < 2*util::pi + util::doubleEps' failed in '", 0),
              0u);
    EXPECT_DOUBLE_EQ(tooLong.getAngleRange().second, 2 * pi + 1e-7);
}

TEST(Curve, ReverseRunsTheCurveTheOtherWay)
{
    // Each knot k becomes 1 - k and the order is turned round, so the knots still ascend: 0.3
    // becomes 0.7.
    geom::BSplineCurveImpl<2> spline({P2(0, 0), P2(1, 2), P2(2, 2), P2(3, 1), P2(4, 0)}, {0, 0, 0.3, 1, 1});
    spline.reverse();
    std::vector<double> knots;
    for (int i = 0; i < spline.getNumKnots(); ++i)
        knots.push_back(spline.getKnot(i));
    ASSERT_EQ(knots.size(), 5u);
    std::vector<double> expected = {0, 0, 0.7, 1, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(knots[i], expected[i]);
    EXPECT_EQ(spline.getControlPoint(0), P2(4, 0));
    EXPECT_EQ(spline.getControlPoint(4), P2(0, 0));

    geom::Arc2Impl quarter(P2(0, 0), 1, 0, pi / 2);
    EXPECT_TRUE(quarter.isCounterClockwise());
    // Swapping the angles turns the direction, since a descending range means clockwise.
    quarter.reverse();
    EXPECT_EQ(quarter.getAngleRange(), std::make_pair(pi / 2, 0.0));
    EXPECT_FALSE(quarter.isCounterClockwise());

    // Every kind: the reversed curve at t is the original at 1 - t.
    std::vector<boost::shared_ptr<geom::ParametricCurve<2>>> curves = {
        geom::createLine(P2(0, 0), P2(2, 1)),
        polyline<2>({P2(0, 0), P2(1, 0), P2(1, 3)}),
        bspline<2>({P2(0, 0), P2(1, 1), P2(2, 0), P2(3, 1), P2(4, 0)}, {0, 0, 0, 0.4, 1, 1, 1}),
        arc(1, 1, 2, 0.5, 2),
    };
    for (auto const& curve : curves) {
        // Reversing works in place, so a clone is reversed and the original stays for comparison.
        auto reversed = curve->clone();
        reversed->reverse();
        for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
            P2 a, b;
            curve->evaluate(t, a, 0, nullptr);
            // The polyline's lengths 1 and 3 give the inner parameter 0.25, which must become 0.75
            // in the reversed curve. At 0.2 the original gives (0.8, 0), and so does the reversed
            // one at 0.8.
            reversed->evaluate(1 - t, b, 0, nullptr);
            EXPECT_TRUE(near<2>(a, b)) << typeid(*curve).name() << " t = " << t;
        }
    }
}

TEST(Curve, PlaneCurveClonesShareTheirPlaneCurve)
{
    auto original = geom::createPlaneCurve3d(geom::createLine(P2(0, 0), P2(1, 0)), translation(0, 0, 2));
    auto copy = original->clone();
    // Clone and original hold the same 2-D curve, so this reverses the original as well: it now
    // starts at the line's former end (1, 0), lifted by 2.
    copy->reverse();
    P3 p;
    original->evaluate(0, p, 0, nullptr);
    EXPECT_EQ(p, P3(1, 0, 2));
    EXPECT_EQ(boost::dynamic_pointer_cast<geom::PlaneCurve3d>(copy)->getTransform(), translation(0, 0, 2));
}

TEST(Curve, CloneIsIndependentAndKeepsTheParameterSet)
{
    std::vector<boost::shared_ptr<geom::ParametricCurve<2>>> curves = {
        geom::createLine(P2(0, 0), P2(2, 1)),
        polyline<2>({P2(0, 0), P2(1, 0), P2(1, 3)}),
        bspline<2>({P2(0, 0), P2(1, 1), P2(2, 0), P2(3, 1)}, {0, 0, 0, 1, 1, 1}),
        arc(1, 1, 2, 0.5, 2),
    };
    for (auto const& curve : curves) {
        curve->setParam("Name", std::string("edge"));
        curve->setParam("Color", 0xff0000);
        auto copy = curve->clone();
        EXPECT_EQ(typeid(*copy), typeid(*curve));
        // The casts limit the comparison to the parameter sets.
        EXPECT_EQ(static_cast<util::Parameterized const&>(*copy), static_cast<util::Parameterized const&>(*curve));
        P2 before, after;
        // 0.3 and not 0.5, because the midpoint of a line stays the same when it is reversed and
        // would hide a change.
        curve->evaluate(0.3, before, 0, nullptr);
        copy->reverse();
        curve->evaluate(0.3, after, 0, nullptr);
        EXPECT_EQ(before, after) << typeid(*curve).name();
    }

    // set copies as given; the clone normalises again. The constructor
    // cannot make angles 7 and 8, so a source arc reports them.
    struct SevenEight : geom::Arc2Impl {
        SevenEight() : geom::Arc2Impl(P2(0, 0), 1, 0, 1) {}
        // set reads its source through this virtual getter, so the override is enough to hand over
        // a range that the constructor would have shifted.
        std::pair<double, double> const& getAngleRange() const override { return range; }
        std::pair<double, double> range{7.0, 8.0};
    } given;
    geom::Arc2Impl arc78;
    arc78.set(given);
    EXPECT_EQ(arc78.getAngleRange(), std::make_pair(7.0, 8.0));
    auto clone = boost::dynamic_pointer_cast<geom::Arc<2>>(arc78.clone());
    EXPECT_DOUBLE_EQ(clone->getAngleRange().first, 7 - 2 * pi);
    EXPECT_DOUBLE_EQ(clone->getAngleRange().second, 8 - 2 * pi);
    EXPECT_EQ(arc78.getAngleRange(), std::make_pair(7.0, 8.0));
}

TEST(Curve, ControlPoints)
{
    auto line = geom::createLine(P3(1, 2, 3), P3(4, 5, 6));
    EXPECT_EQ(line->getNumControlPoints(), 2);
    EXPECT_EQ(line->getControlPoint(0), P3(1, 2, 3));
    EXPECT_EQ(line->getControlPoint(1), P3(4, 5, 6));
    EXPECT_EQ(geom::createLine<3>()->getControlPoint(1), P3());
    EXPECT_EQ(geom::createLine<2>()->getNumControlPoints(), 2);

    // Degree 3 with 4 control points needs 4 + 3 - 1 = 6 knots, with indices 0 to 5.
    geom::BSplineCurveImpl<3> empty(3, 4);
    EXPECT_EQ(empty.getNumControlPoints(), 4);
    EXPECT_EQ(empty.getNumKnots(), 6);
    EXPECT_EQ(empty.getDegree(), 3);
    EXPECT_THROW(geom::BSplineCurveImpl<3>(-1, 4), std::invalid_argument);
    EXPECT_THROW(geom::BSplineCurveImpl<3>(2, 0), std::invalid_argument);

    // Held by the base class that has the control points, so the same index checks run over all
    // three kinds.
    std::vector<boost::shared_ptr<geom::ControlPointCurveBase<3>>> curves = {
        boost::dynamic_pointer_cast<geom::ControlPointCurveBase<3>>(line),
        boost::make_shared<geom::PolylineImpl<3>>(std::vector<P3>{P3(), P3(1, 0, 0), P3(1, 1, 0)}),
        boost::make_shared<geom::BSplineCurveImpl<3>>(3, 4),
    };
    for (auto const& curve : curves) {
        int const n = curve->getNumControlPoints();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(curve->getWeight(i), 1.0);
        curve->setControlPoint(n - 1, P3(9, 9, 9));
        EXPECT_EQ(curve->getControlPoint(n - 1), P3(9, 9, 9));
        // Indices are checked rather than trusted.
        EXPECT_THROW(curve->getControlPoint(n), std::out_of_range);
        EXPECT_THROW(curve->setControlPoint(-1, P3()), std::out_of_range);
    }
    EXPECT_THROW(empty.getKnot(6), std::out_of_range);
    EXPECT_THROW(empty.setKnot(-1, 0), std::out_of_range);
}

TEST(Curve, PolylineNeedsTwoPoints)
{
    // The constructor itself refuses a single point, whereas the default constructor makes a
    // polyline without points, which can be asked whether it is closed.
    HandlerScope handler;
    EXPECT_THROW(geom::PolylineImpl<2>(std::vector<P2>{P2(0, 0)}), std::runtime_error);
    ASSERT_EQ(handler.reports().size(), 1u);
    EXPECT_EQ(handler.reports()[0].text.rfind("Expression 'm_pts.size() >= 2' failed in '", 0), 0u);
    EXPECT_TRUE(handler.reports()[0].fatal);
}

TEST(Curve, AcceptsVisitorsOfItsOwnKindOnly)
{
    auto line = geom::createLine(P2(0, 0), P2(1, 0));
    auto curve = arc(0, 0, 1, 0, 1);
    // Visitors must see this as a plane curve, not as the line it contains.
    auto placed = geom::createPlaneCurve3d(line);
    auto poly = polyline<3>({P3(), P3(1, 0, 0)});
    auto spline = bspline<3>({P3(), P3(1, 0, 0)}, {0, 1});

    KindRecorder<geom::Line<2>> lines;
    KindRecorder<geom::Arc<2>> arcs;
    line->Accept(lines);
    line->Accept(arcs);
    curve->Accept(lines);
    curve->Accept(arcs);
    // The arc was offered to lines after the line was, so an unchanged seen shows that a visitor
    // of another kind is passed over without error.
    EXPECT_EQ(lines.seen, line.get());
    EXPECT_EQ(arcs.seen, curve.get());

    KindRecorder<geom::PlaneCurve3d> planeCurves;
    KindRecorder<geom::Polyline<3>> polylines;
    KindRecorder<geom::BSplineCurve<3>> splines;
    for (auto const& c : std::vector<boost::shared_ptr<geom::ParametricCurve<3>>>{placed, poly, spline}) {
        c->Accept(planeCurves);
        c->Accept(polylines);
        c->Accept(splines);
    }
    EXPECT_EQ(planeCurves.seen, placed.get());
    // Cast to the recorded type before comparing, since the list holds these curves by another
    // base class.
    EXPECT_EQ(polylines.seen, dynamic_cast<geom::Polyline<3>*>(poly.get()));
    EXPECT_EQ(splines.seen, dynamic_cast<geom::BSplineCurve<3>*>(spline.get()));
}
