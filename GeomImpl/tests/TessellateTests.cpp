/*
 * Checks how curves are turned into point lists: how many points come out, how far the polyline
 * strays from the curve, and what happens to points already in the list. Lines and polylines give
 * their own points, arcs are cut into equal steps, and B-splines are split until they meet the
 * tolerance or reach a smallest interval. deviation() measures the error independently, by
 * sampling the curve and taking distances to the segments. The last test repeats the main kinds in
 * space and ends with a curve that must be refused.
 */
#include "GeomImpl/Tessellate.h"
#include "GeomImpl/tests/CurveTestUtil.h"

#include "Common/Util/MathConstants.h"

using geom::PointNd;
using namespace curvetest;

namespace {

typedef PointNd<2> P2;
typedef PointNd<3> P3;
const double pi = util::pi;

// Largest distance from the curve, sampled finely, to the point list read as
// a polyline.
double deviation(geom::ParametricCurve<2> const& curve, std::vector<P2> const& pts)
{
    double worst = 0;
    for (int k = 0; k <= 4000; ++k) {
        P2 c;
        curve.evaluate(k / 4000.0, c, 0, nullptr);
        // Stays at this huge value when the list has fewer than two points, so a missing polyline
        // cannot pass as a close one.
        double best = 1e300;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            geom::VecNd<2> seg = pts[i + 1] - pts[i], rel = c - pts[i];
            // Parameter of the nearest point on the segment's line. A repeated point makes a
            // segment of length zero, where the division is avoided and the point itself is used.
            double u = geom::dot(seg, seg) > 0 ? geom::dot(rel, seg) / geom::dot(seg, seg) : 0.0;
            // Keeps the nearest point between the two ends of the segment.
            u = std::min(1.0, std::max(0.0, u));
            best = std::min(best, (rel - seg * u).length());
        }
        worst = std::max(worst, best);
    }
    return worst;
}

}  // namespace

TEST(Tessellate, PointCountsByKind)
{
    auto bezier = bspline<2>({P2(0, 0), P2(1, 2), P2(3, 2), P2(4, 0)}, {0, 0, 0, 1, 1, 1});
    struct Case {
        const char* name;
        boost::shared_ptr<geom::ParametricCurve<2>> curve;
        double tolerance;
        std::size_t count;
    };
    // The half circle shows the arc rule. A chord may stray 0.01 from radius 10, so it may span 2
    // * acos(1 - 0.001) = 0.0894 radians; pi / 0.0894 is about 35.1, rounded up to 36 chords and
    // 37 points. At tolerance 0 the counts are limits plus one: 1024 intervals for the B-spline
    // and 65536 chords for the arc.
    std::vector<Case> cases = {
        {"line", geom::createLine(P2(0, 0), P2(5, 5)), 1e-9, 2},
        {"line, any tolerance", geom::createLine(P2(0, 0), P2(5, 5)), 100, 2},
        {"polyline keeps repeated points", polyline<2>({P2(0, 0), P2(1, 0), P2(1, 0), P2(1, 1)}), 0.1, 4},
        {"half circle", arc(0, 0, 10, 0, pi), 0.01, 37},
        {"clockwise half circle", arc(0, 0, 10, pi, 0), 0.01, 37},
        {"radius at most half the tolerance", arc(0, 0, 0.005, 0, 1.9 * pi), 0.01, 2},
        {"tiny full circle", arc(0, 0, 0.004, 0, 2 * pi), 0.01, 3},
        {"straight uniform b-spline", bspline<2>({P2(0, 0), P2(1, 0), P2(2, 0), P2(3, 0)}, {0, 0, 0, 1, 1, 1}), 1e-6, 2},
        {"b-spline at tolerance 0", bezier, 0.0, 1025},
        // The arc rule is bounded where its chord count would not be finite.
        {"arc at tolerance 0", arc(0, 0, 10, 0, pi), 0.0, 65537},
        {"arc of radius 0", arc(0, 0, 0, 0, pi / 2), 0.01, 2},
    };
    for (Case const& c : cases) {
        std::vector<P2> pts;
        geom::tessellate(*c.curve, c.tolerance, &pts);
        // Must stop the test on a mismatch, since front() and back() below need a list that is not
        // empty.
        ASSERT_EQ(pts.size(), c.count) << c.name;
        P2 start, end;
        c.curve->evaluate(0, start, 0, nullptr);
        c.curve->evaluate(1, end, 0, nullptr);
        EXPECT_TRUE(near<2>(pts.front(), start)) << c.name;
        EXPECT_TRUE(near<2>(pts.back(), end)) << c.name;
    }
}

TEST(Tessellate, ArcPointsAreEvenOnTheCircle)
{
    std::vector<P2> pts;
    auto half = arc(1, 2, 10, 0, pi);
    geom::tessellate(*half, 0.01, &pts);
    ASSERT_EQ(pts.size(), 37u);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        P2 expected;
        // 37 points make 36 equal steps, so point i belongs to parameter i / 36.
        half->evaluate(i / 36.0, expected, 0, nullptr);
        EXPECT_TRUE(near<2>(pts[i], expected));
    }
    EXPECT_LE(deviation(*half, pts), 0.01);
}

TEST(Tessellate, BSplineStaysWithinTolerance)
{
    auto cubic = bspline<2>({P2(0, 0), P2(1, 1), P2(2, 0), P2(3, 1), P2(4, 0)}, {0, 0, 0, 0.5, 1, 1, 1});
    for (double tol : {0.1, 0.01, 1e-3}) {
        std::vector<P2> pts;
        geom::tessellate(*cubic, tol, &pts);
        // More than the two end points shows that the curve was really split.
        EXPECT_GT(pts.size(), 2u);
        EXPECT_LE(deviation(*cubic, pts), tol) << "tolerance " << tol;
    }

    // At tolerance 0 every interval is split down to 1/1024.
    std::vector<P2> pts;
    geom::tessellate(*cubic, 0.0, &pts);
    ASSERT_EQ(pts.size(), 1025u);
    // 1024 equal intervals put point k at parameter k / 1024; the sample takes both ends, the
    // first step, the middle and an odd index.
    for (int k : {0, 1, 512, 777, 1024}) {
        P2 expected;
        cubic->evaluate(k / 1024.0, expected, 0, nullptr);
        EXPECT_TRUE(near<2>(pts[k], expected)) << k;
    }
}

TEST(Tessellate, AppendsWithoutRemoving)
{
    std::vector<P2> pts = {P2(-1, -1)};
    geom::tessellate(*geom::createLine(P2(0, 0), P2(1, 0)), 0.1, &pts);
    // One point was there before and the line adds both of its ends.
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], P2(-1, -1));

    // A B-spline added to a list is taken to continue it: its start is not
    // repeated, and its own start still anchors the first interval.
    auto straight = bspline<2>({P2(1, 0), P2(2, 0), P2(3, 0), P2(4, 0)}, {0, 0, 0, 1, 1, 1});
    geom::tessellate(*straight, 1e-6, &pts);
    // Alone this straight spline would give two points. Its start (1, 0) is already the last in
    // the list, so only the end is added: 3 + 1 = 4.
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_TRUE(near<2>(pts[3], P2(4, 0)));
}

TEST(Tessellate, SpaceCurves)
{
    // A plane curve with the identity placement gives its 2-D points at z = 0.
    auto half = arc(0, 0, 10, 0, pi);
    std::vector<P2> flat;
    geom::tessellate(*half, 0.01, &flat);
    std::vector<P3> pts;
    geom::tessellate(*geom::createPlaneCurve3d(half), 0.01, &pts);
    ASSERT_EQ(pts.size(), flat.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
        EXPECT_EQ(pts[i], P3(flat[i].x(), flat[i].y(), 0));

    // Needed between the cases because tessellate() appends.
    pts.clear();
    geom::tessellate(*geom::createPlaneCurve3d(geom::createLine(P2(0, 0), P2(1, 0)), translation(0, 0, 5)), 0.1, &pts);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1], P3(1, 0, 5));

    pts.clear();
    geom::tessellate(*geom::createLine(P3(1, 2, 3), P3(4, 5, 6)), 0.1, &pts);
    EXPECT_EQ(pts, (std::vector<P3>{P3(1, 2, 3), P3(4, 5, 6)}));

    pts.clear();
    geom::tessellate(*polyline<3>({P3(), P3(1, 0, 0), P3(1, 1, 1)}), 0.1, &pts);
    EXPECT_EQ(pts.size(), 3u);

    pts.clear();
    auto spline = bspline<3>({P3(0, 0, 0), P3(1, 2, 1), P3(3, 2, 2), P3(4, 0, 3)}, {0, 0, 0, 1, 1, 1});
    geom::tessellate(*spline, 0.0, &pts);
    EXPECT_EQ(pts.size(), 1025u);

    geom::PlaneCurve3dImpl bare;
    // A default-constructed plane curve has been given no curve to evaluate, and the call must
    // throw.
    EXPECT_THROW(geom::tessellate(bare, 0.1, &pts), std::runtime_error);
}
