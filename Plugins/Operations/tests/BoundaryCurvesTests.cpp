/*
 * Checks how chains of 3D curves become 2D boundary curves: mapping into the operation frame,
 * joining head to tail, dropping very short curves, closing gaps and setting parameters on the
 * results. Some tests run the whole path through buildBoundaryCurvesFromChains on a small project;
 * the others call single steps on hand-made curves. Results are compared mainly by their points at
 * parameters 0 and 1, as a step may replace a curve by a new object or even by another curve type.
 */
#include "Plugins/Operations/BoundaryCurves.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Common/Util/MathConstants.h"
#include "Exchange/JobBoundaries.h"
#include "GeomImpl/CurveFactories.h"

#include <gtest/gtest.h>

#include <cmath>

using geom::PointNd;
using operations::Curve2dList;
using operations::test::OperationsProject;

namespace {

PointNd<2> at(geom::ParametricCurve<2> const& c, double t)
{
    PointNd<2> p;
    c.evaluate(t, p, 0, nullptr);
    return p;
}

// The text tells the callers apart, as a failure is reported at the same place in this helper for
// each of them.
void expectPoint(PointNd<2> const& expected, PointNd<2> const& actual, char const* what)
{
    EXPECT_NEAR(expected.x(), actual.x(), 1e-9) << what;
    EXPECT_NEAR(expected.y(), actual.y(), 1e-9) << what;
}

boost::shared_ptr<geom::ParametricCurve<2>> line2(double x0, double y0, double x1, double y1)
{
    return geom::createLine<2>(PointNd<2>(x0, y0), PointNd<2>(x1, y1));
}

int intParam(geom::ParametricCurve<2> const& c, char const* name)
{
    return c.getParam<int>(name);
}

}  // namespace

TEST(BoundaryCurves, FirstCurveReversedWhenTheJointIsAtItsStart)
{
    // Two lines as drawn, a then b, and the 2D points expected once they run head to tail. The
    // second line has to start at firstEnd, so no start is listed for it.
    struct Case {
        PointNd<3> a0, a1, b0, b1;
        PointNd<2> firstStart, firstEnd, secondEnd;
    };
    const Case cases[] = {
        // Already head to tail: neither reversed.
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0}, {1, 0}, {1, 1}},
        // (1,0)-(0,0) then (1,0)-(1,1): the first is reversed, the second not.
        {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0}, {1, 0}, {1, 1}},
        // The second runs backwards.
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0}, {1, 0}, {1, 1}},
    };
    for (Case const& c : cases) {
        OperationsProject p;
        component::ComponentId chain = p.addChain({p.addLine(c.a0, c.a1), p.addLine(c.b0, c.b1)});
        exchange::Corvane2dBoundaries out;
        operations::buildBoundaryCurvesFromChains(p.project, {chain}, geom::Transform(), 0.001, &out);
        ASSERT_EQ(2u, out.partBoundaries.size());
        // The loop is closed: the joint (1,1)-(0,0) is moved to its middle.
        expectPoint(PointNd<2>(0.5, 0.5), at(*out.partBoundaries[0], 0), "start");
        // Both lines already meet at (1,0), so the middle of that joint is the joint itself and it
        // stays where it is.
        expectPoint(c.firstEnd, at(*out.partBoundaries[0], 1), "first end");
        expectPoint(c.firstEnd, at(*out.partBoundaries[1], 0), "second start");
        expectPoint(PointNd<2>(0.5, 0.5), at(*out.partBoundaries[1], 1), "second end");
    }
}

TEST(BoundaryCurves, TypesLoopIdsAndSkippedChains)
{
    OperationsProject p;
    p.project->beginTransaction("chains");
    // The last list holds one value per line. The middle line's 2 sends it to the material
    // boundaries with Type 1, while the lines with 0 become part boundaries with Type 0.
    component::ComponentId first = p.addChain({p.addLine({0, 0, 0}, {2, 0, 0}), p.addLine({2, 0, 0}, {2, 2, 0}),
                                               p.addLine({2, 2, 0}, {0, 0, 0})},
                                              {0, 2, 0});
    component::ComponentId last = p.addRectangle(5, 5, 6, 6);
    p.project->endTransaction(true);
    exchange::Corvane2dBoundaries out;
    // 999 names nothing and does not count for "Loop Id".
    operations::buildBoundaryCurvesFromChains(p.project, {first, 999, last}, geom::Transform(), 0.001, &out);
    ASSERT_EQ(1u, out.materialBoundaries.size());
    EXPECT_EQ(1, intParam(*out.materialBoundaries[0], "Type"));
    EXPECT_EQ(0, intParam(*out.materialBoundaries[0], "Loop Id"));
    // Two lines of the triangle, its third being a material boundary, and four of the rectangle: 2
    // + 4 = 6.
    ASSERT_EQ(6u, out.partBoundaries.size());
    // Curves come out in the order of the chain ids, so 0 and 1 are the triangle's and 2 to 5 the
    // rectangle's. The material line above shares Loop Id 0 with these two: the id belongs to the
    // chain, not to the list a curve lands in.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0, intParam(*out.partBoundaries[i], "Type"));
        EXPECT_EQ(0, intParam(*out.partBoundaries[i], "Loop Id"));
    }
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(1, intParam(*out.partBoundaries[i], "Loop Id"));
    EXPECT_FALSE(out.partBoundaries[0]->hasParam("Z Max"));
}

TEST(BoundaryCurves, MappedIntoTheOperationFrame)
{
    OperationsProject p;
    component::ComponentId chain = p.addRectangle(10, 20, 11, 21, 5.0);
    exchange::Corvane2dBoundaries out;
    // The transform places the frame in the world, so points go through its inverse: (10,20,5)
    // becomes (0,0) and the far corner (11,21,5) becomes (1,1). Applied the other way round, the
    // first corner would land on (20,40).
    operations::buildBoundaryCurvesFromChains(p.project, {chain}, component::test::translation(10, 20, 5), 0.001, &out);
    ASSERT_EQ(4u, out.partBoundaries.size());
    expectPoint(PointNd<2>(0, 0), at(*out.partBoundaries[0], 0), "corner");
    expectPoint(PointNd<2>(1, 1), at(*out.partBoundaries[2], 0), "opposite corner");
    // Identity: world x and y.
    exchange::Corvane2dBoundaries world;
    operations::buildBoundaryCurvesFromChains(p.project, {chain}, geom::Transform(), 0.001, &world);
    expectPoint(PointNd<2>(10, 20), at(*world.partBoundaries[0], 0), "world");
}

TEST(BoundaryCurves, PlaneCurvesFlatFlippedAndTilted)
{
    // A half circle in the XY plane, placed once as it is and once turned
    // upside down (its plane faces the other way).
    boost::shared_ptr<geom::Arc<2>> half = geom::createArc(PointNd<2>(0, 0), 1.0, 0.0, util::pi);
    half->setParam("Color", 7);
    // Half a turn about x maps (x,y,z) to (x,-y,-z). Both ends of the arc lie on the x axis and
    // stay, while its middle goes from (0,1) to (0,-1), so the arc now runs clockwise. The ends
    // alone cannot tell the two cases apart, which is why the sense and the middle are checked as
    // well.
    geom::Transform flip;
    flip.setRotation(geom::VecNd<3>(1, 0, 0), util::pi);
    struct Case {
        geom::Transform trf;
        bool ccw;
        PointNd<2> end;
    };
    for (Case const& c : {Case{geom::Transform(), true, PointNd<2>(-1, 0)}, Case{flip, false, PointNd<2>(-1, 0)}}) {
        Curve2dList out;
        operations::convertCurveTo2d(geom::createPlaneCurve3d(half, c.trf), geom::Transform(), 0.001, &out);
        // A plane parallel to the frame's xy plane, facing either way, has to give one exact arc
        // and no tessellation.
        ASSERT_EQ(1u, out.size());
        boost::shared_ptr<geom::Arc<2>> arc = boost::dynamic_pointer_cast<geom::Arc<2>>(out[0]);
        ASSERT_TRUE(arc);
        EXPECT_EQ(c.ccw, arc->isCounterClockwise());
        expectPoint(PointNd<2>(1, 0), at(*arc, 0), "start");
        expectPoint(c.end, at(*arc, 1), "end");
        // Parameters of the source curve have to survive the conversion.
        EXPECT_EQ(7, arc->getParam<int>("Color"));
        // The flipped arc runs through (0,-1) instead of (0,1).
        EXPECT_NEAR(c.ccw ? 1.0 : -1.0, at(*arc, 0.5).y(), 1e-9);
    }

    // Tilted 90 degrees about x: tessellated into lines in the frame.
    geom::Transform tilt;
    // A quarter turn about x maps (x,y,0) to (x,0,y). Seen along z the half circle is flattened
    // onto the x axis, a shape no 2D arc can have, and so each line starts at y = 0.
    tilt.setRotation(geom::VecNd<3>(1, 0, 0), util::pi / 2);
    Curve2dList lines;
    operations::convertCurveTo2d(geom::createPlaneCurve3d(half, tilt), geom::Transform(), 0.001, &lines);
    ASSERT_GT(lines.size(), 2u);
    for (auto const& l : lines) {
        ASSERT_TRUE(boost::dynamic_pointer_cast<geom::Line<2>>(l));
        EXPECT_NEAR(0.0, at(*l, 0).y(), 1e-9);
    }
    // A line shorter than 0.00001 in the frame adds nothing; a vertical one
    // of some length adds a point-like line.
    Curve2dList none;
    operations::convertCurveTo2d(geom::createLine<3>(PointNd<3>(0, 0, 0), PointNd<3>(0, 0, 0.000005)),
                                 geom::Transform(), 0.001, &none);
    EXPECT_TRUE(none.empty());
    // Both vertical lines project onto a single point, so it is their length in space, 0.000005
    // against 1, that decides. The list is still empty here, so the one curve counted below comes
    // from this call.
    operations::convertCurveTo2d(geom::createLine<3>(PointNd<3>(0, 0, 0), PointNd<3>(0, 0, 1)), geom::Transform(),
                                 0.001, &none);
    EXPECT_EQ(1u, none.size());
}

TEST(BoundaryCurves, ShortRunsRemovedAtTheThreshold)
{
    // Lengths of lines laid end to end along the x axis, and the lengths that have to remain.
    struct Case {
        std::vector<double> lengths;
        std::vector<double> kept;
    };
    // The threshold passed below is 0.001. The short run of the first row adds up to 0.0008 and
    // goes as a whole; the second row has two separate runs and loses both. In the last row each
    // curve is short and all stay, so such a chain does not end up empty.
    const Case cases[] = {
        {{5, 0.0004, 0.0004, 5}, {5, 5}},
        {{5, 0.0004, 5, 0.0004, 5}, {5, 5, 5}},
        {{5, 0.0004, 5}, {5, 5}},
        {{5, 0.001, 5}, {5, 0.001, 5}},  // at the threshold: kept
        {{0.0001, 0.0001}, {0.0001, 0.0001}},
    };
    for (Case const& c : cases) {
        Curve2dList curves;
        double x = 0;
        for (double length : c.lengths) {
            curves.push_back(line2(x, 0, x + length, 0));
            x += length;
        }
        operations::removeShortCurveRuns(&curves, 0.001);
        std::vector<double> kept;
        for (auto const& curve : curves)
            kept.push_back(operations::curveLength2d(*curve));
        // The counts have to agree before the loop indexes both lists.
        ASSERT_EQ(c.kept.size(), kept.size());
        // The neighbours of a removed run keep their length of 5: this step leaves the gap open
        // and does not stretch them over it.
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(c.kept[i], kept[i], 1e-12);
    }
}

TEST(BoundaryCurves, GapsClosedAtJointMidpoints)
{
    // Joint 0 lies between the last end (0,0.002) and the first start (0,0), with its middle at
    // (0,0.001). Joint 1 lies between (1,0) and (1.002,0), with its middle at (1.001,0). The third
    // joint (1,1) has no gap.
    Curve2dList curves = {line2(0, 0, 1, 0), line2(1.002, 0, 1, 1), line2(1, 1, 0, 0.002)};
    geom::ParametricCurve<2>* first = curves[0].get();
    curves[0]->setParam("Keep", 1);
    operations::closeChainGaps(&curves);
    ASSERT_EQ(3u, curves.size());
    // A line is adjusted in place: the same object remains, and with it its parameters.
    EXPECT_EQ(first, curves[0].get());
    EXPECT_EQ(1, curves[0]->getParam<int>("Keep"));
    expectPoint(PointNd<2>(0, 0.001), at(*curves[0], 0), "joint 0");
    expectPoint(PointNd<2>(1.001, 0), at(*curves[0], 1), "joint 1");
    expectPoint(PointNd<2>(1.001, 0), at(*curves[1], 0), "joint 1 again");

    // An arc of at least three quarters whose new ends nearly meet becomes a
    // full circle, and the chain that one circle.
    Curve2dList circle = {geom::createArc(PointNd<2>(0, 0), 1.0, 0.0, 2 * util::pi - 0.0005), line2(1, -0.0005, 1, 0)};
    // The arc stops 0.0005 short of a full turn, near (1,-0.0005), and the tiny line bridges the
    // rest to its start (1,0). Once the arc is closed the line has nothing left to bridge and has
    // to go.
    operations::closeChainGaps(&circle);
    ASSERT_EQ(1u, circle.size());
    boost::shared_ptr<geom::Arc<2>> arc = boost::dynamic_pointer_cast<geom::Arc<2>>(circle[0]);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(2 * util::pi, arc->getAngleRange().second - arc->getAngleRange().first, 1e-9);

    // A tiny arc with nearly coincident ends becomes a line.
    boost::shared_ptr<geom::ParametricCurve<2>> tiny = geom::createArc(PointNd<2>(0, 0), 1.0, 0.0, 0.0005);
    tiny->setParam("Type", 1);
    // The call puts a new line into the pointer it is given, so a copy of the pointer taken
    // earlier would still refer to the old arc. The Type set above shows that parameters are
    // carried over to the new curve.
    EXPECT_FALSE(operations::setCurveEndpoints(tiny, PointNd<2>(1, 0), PointNd<2>(1, 0.0005)));
    ASSERT_TRUE(boost::dynamic_pointer_cast<geom::Line<2>>(tiny));
    EXPECT_EQ(1, tiny->getParam<int>("Type"));

    // A larger arc keeps its sense and gets a centre on the bisector.
    boost::shared_ptr<geom::ParametricCurve<2>> quarter = geom::createArc(PointNd<2>(0, 0), 1.0, 0.0, util::pi / 2);
    // The new ends mirror each other in the line y = x, which is therefore their bisector; only a
    // centre on it is equally far from both ends.
    EXPECT_FALSE(operations::setCurveEndpoints(quarter, PointNd<2>(1.01, 0), PointNd<2>(0, 1.01)));
    boost::shared_ptr<geom::Arc<2>> moved = boost::dynamic_pointer_cast<geom::Arc<2>>(quarter);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->isCounterClockwise());
    expectPoint(PointNd<2>(1.01, 0), at(*moved, 0), "arc start");
    expectPoint(PointNd<2>(0, 1.01), at(*moved, 1), "arc end");
}

TEST(BoundaryCurves, SingleCurveChainUnchanged)
{
    OperationsProject p;
    // A circle starts and ends at the same point, so there is no gap to close. It has to arrive as
    // a closed arc with its radius of 2 intact, not as lines or an arc with moved ends.
    boost::shared_ptr<geom::Arc<2>> circle = geom::createCircle(PointNd<2>(3, 4), 2.0);
    component::ComponentId chain = p.addChain({p.addCurve(geom::createPlaneCurve3d(circle))});
    exchange::Corvane2dBoundaries out;
    operations::buildBoundaryCurvesFromChains(p.project, {chain}, geom::Transform(), 0.001, &out);
    ASSERT_EQ(1u, out.partBoundaries.size());
    boost::shared_ptr<geom::Arc<2>> arc = boost::dynamic_pointer_cast<geom::Arc<2>>(out.partBoundaries[0]);
    ASSERT_TRUE(arc);
    EXPECT_TRUE(arc->isClosed());
    EXPECT_DOUBLE_EQ(2.0, arc->getRadius());
}
