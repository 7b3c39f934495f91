/*
 * Checks the functions that build arcs and the transform from an entity's plane into space. An arc
 * comes from a centre with a radius and angles, or from a centre with two ends, whose directions
 * give the angles. The transform is built from a normal and an elevation, and the normal alone
 * decides the x axis. Ends in the same direction give a null pointer, while a zero normal still
 * gives a transform with finite entries.
 */
#include "Common/Util/MathConstants.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/tests/CurveTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using curvetest::near;
using geom::PointNd;
using geom::VecNd;
using util::pi;

TEST(CurveFactories, ArcAndCircleKeepTheirValues)
{
    boost::shared_ptr<geom::Arc<2>> arc = geom::createArc(PointNd<2>(1, 2), 3, 0.5, 2.0);
    EXPECT_TRUE(near(arc->getCenter(), PointNd<2>(1, 2)));
    EXPECT_EQ(arc->getRadius(), 3);
    EXPECT_EQ(arc->getAngleRange(), std::make_pair(0.5, 2.0));

    boost::shared_ptr<geom::Arc<2>> circle = geom::createCircle(PointNd<2>(-1, 0), 2);
    EXPECT_EQ(circle->getAngleRange(), std::make_pair(0.0, 2 * pi));
    EXPECT_TRUE(circle->isClosed());
    EXPECT_TRUE(circle->isCounterClockwise());
}

TEST(CurveFactories, ArcsFromCentreAndEnds)
{
    PointNd<2> const o(0, 0), east(1, 0), north(0, 1);

    boost::shared_ptr<geom::Arc<2>> ccw = geom::makeArcFromCenterAndEnds(o, east, north);
    ASSERT_TRUE(ccw);
    // No radius was given, so it is the distance from the centre to the first end.
    EXPECT_EQ(ccw->getRadius(), 1);
    EXPECT_NEAR(ccw->getAngleRange().first, 0, 1e-12);
    EXPECT_NEAR(ccw->getAngleRange().second, pi / 2, 1e-12);

    // The clockwise way round from east to north is three quarters.
    boost::shared_ptr<geom::Arc<2>> cw = geom::makeClockwiseArcFromCenterAndEnds(o, east, north);
    ASSERT_TRUE(cw);
    EXPECT_FALSE(cw->isCounterClockwise());
    EXPECT_NEAR(cw->getAngleRange().first, 0, 1e-12);
    EXPECT_NEAR(cw->getAngleRange().second, -3 * pi / 2, 1e-12);

    // The counter-clockwise arc from north to east also goes three quarters.
    boost::shared_ptr<geom::Arc<2>> back = geom::makeArcFromCenterAndEnds(o, north, east, 5.0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getRadius(), 5.0);
    EXPECT_NEAR(back->getAngleRange().second - back->getAngleRange().first, 3 * pi / 2, 1e-12);

    // Coinciding ends never give a full circle.
    EXPECT_FALSE(geom::makeArcFromCenterAndEnds(o, east, east));
    EXPECT_FALSE(geom::makeClockwiseArcFromCenterAndEnds(o, east, east));
    EXPECT_FALSE(geom::makeArcFromCenterAndEnds(o, north, north, 1.0));
    // (0, 1) and (0, 2) are different points in the same direction, so their angles coincide and
    // no arc is made.
    EXPECT_FALSE(geom::makeClockwiseArcFromCenterAndEnds(o, north, PointNd<2>(0, 2), 1.0));
}

TEST(CurveFactories, ArcWithoutRadiusAtItsCentreHasRadiusZero)
{
    // The first end lies on the centre and sets the radius to 0, although the second is 1 away.
    boost::shared_ptr<geom::Arc<2>> arc = geom::makeArcFromCenterAndEnds(PointNd<2>(0, 0), PointNd<2>(0, 0),
                                                                        PointNd<2>(0, 1));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->getRadius(), 0.0);
}

TEST(CurveFactories, OcsTransformFollowsTheArbitraryAxisRule)
{
    struct Case {
        VecNd<3> normal;
        VecNd<3> ax, ay;
    };
    double const s = std::sqrt(0.5);
    // If the normal's x and y are both below 1/64 in size, ax is the y axis crossed with the
    // normal, otherwise the z axis crossed with it, scaled to length 1. ay is at right angles to
    // both. For (0, 0, -1) the first rule gives (0, 1, 0) x (0, 0, -1) = (-1, 0, 0).
    Case const cases[] = {
        {VecNd<3>(0, 0, 1), VecNd<3>(1, 0, 0), VecNd<3>(0, 1, 0)},
        {VecNd<3>(0, 0, -1), VecNd<3>(-1, 0, 0), VecNd<3>(0, 1, 0)},
        {VecNd<3>(1, 0, 0), VecNd<3>(0, 1, 0), VecNd<3>(0, 0, 1)},
        {VecNd<3>(0, -1, 0), VecNd<3>(1, 0, 0), VecNd<3>(0, 0, 1)},
        // Just inside the 1/64 limit the y axis is used.
        {VecNd<3>(0.015, 0, 1), VecNd<3>(1, 0, -0.015) * (1 / std::sqrt(1 + 0.015 * 0.015)),
         VecNd<3>(0, 1, 0)},
        {VecNd<3>(s, 0, s), VecNd<3>(0, 1, 0), VecNd<3>(-s, 0, s)},
    };
    for (Case const& c : cases) {
        geom::Transform const t = geom::makeOcsTransform(c.normal, 2.0);
        EXPECT_TRUE(near(t.transformVector(VecNd<3>(1, 0, 0)), c.ax, 1e-12)) << c.normal[0] << c.normal[1];
        EXPECT_TRUE(near(t.transformVector(VecNd<3>(0, 1, 0)), c.ay, 1e-12)) << c.normal[0] << c.normal[1];
        // The normal is used as given: (0.015, 0, 1) is slightly longer than 1 and must come back
        // unscaled.
        EXPECT_TRUE(near(t.transformVector(VecNd<3>(0, 0, 1)), c.normal, 1e-12));
        // The elevation moves the plane along the normal.
        EXPECT_TRUE(near(t.transformPoint(PointNd<3>(0, 0, 0)), PointNd<3>() + 2.0 * c.normal, 1e-12));
        EXPECT_EQ(t(3, 3), 1.0);
    }

    // The centre (5, 0, 2) of an entity with normal (0, 0, -1) lies at (-5, 0, -2).
    EXPECT_TRUE(near(geom::makeOcsTransform(VecNd<3>(0, 0, -1), 2.0).transformPoint(PointNd<3>(5, 0, 0)),
                     PointNd<3>(-5, 0, -2)));
}

TEST(CurveFactories, OcsTransformOfAZeroNormalIsDegenerateNotInvalid)
{
    // The cross product for the x axis has length 0 here, and dividing by that length would give
    // NaN.
    geom::Transform const t = geom::makeOcsTransform(VecNd<3>(0, 0, 0), 1.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(t.data()[i]));
}
