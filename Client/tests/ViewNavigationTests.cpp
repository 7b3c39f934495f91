#include "Client/ViewNavigation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using geom::PointNd;
using geom::VecNd;
namespace view = client::view;

void topView(view::ModelMatrix m)
{
    view::fromTransform(view::lookAt(PointNd<3>(0, 0, 1), PointNd<3>(0, 0, 0), VecNd<3>(0, 1, 0)), m);
}

PointNd<3> toView(view::ModelMatrix const m, PointNd<3> const& p)
{
    return view::rowMajorCopy(m).transformPoint(p);
}

void expectNear(PointNd<3> const& a, PointNd<3> const& b, double tol = 1e-9)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a.coord[i], b.coord[i], tol) << i;
}

TEST(ViewNavigation, FitFillsNinetyFivePercentOfTheDecidingExtent)
{
    struct Case {
        PointNd<3> min, max;
        int width, height;
        double scale;
    };
    Case const cases[] = {
        // The height decides: 1.9 / 50.
        {PointNd<3>(0, 0, 0), PointNd<3>(100, 50, 10), 1000, 500, 0.038},
        // Relatively wider than the window: the width decides, 200 / 2.
        {PointNd<3>(0, 0, 0), PointNd<3>(200, 50, 10), 1000, 500, 1.9 / 100},
        // Flat in view y: its width is fitted instead.
        {PointNd<3>(0, 5, 0), PointNd<3>(80, 5, 0), 1000, 500, 1.9 / 80},
    };
    for (Case const& c : cases) {
        view::ModelMatrix m;
        topView(m);
        view::fit(m, geom::BoundingBox<PointNd<3>>(c.min, c.max), c.width, c.height);
        EXPECT_NEAR(c.scale, view::currentScale(m), 1e-12);
        // The box centre sits in the middle of the view.
        PointNd<3> centre((c.min.coord[0] + c.max.coord[0]) / 2, (c.min.coord[1] + c.max.coord[1]) / 2,
                          (c.min.coord[2] + c.max.coord[2]) / 2);
        PointNd<3> v = toView(m, centre);
        EXPECT_NEAR(0, v.coord[0], 1e-9);
        EXPECT_NEAR(0, v.coord[1], 1e-9);
    }
}

TEST(ViewNavigation, StandardViewsInTheWorldAndInARotatedSystem)
{
    PointNd<3> o(0, 0, 0), eye, centre;
    VecNd<3> up;
    geom::Transform identity;
    view::standardView(7, o, VecNd<3>(1, 0, 0), VecNd<3>(0, 1, 0), VecNd<3>(0, 0, 1), identity, eye, centre, up);
    expectNear(eye, PointNd<3>(0.57735, -0.57735, 0.57735), 1e-5);
    expectNear(PointNd<3>(up.coord[0], up.coord[1], up.coord[2]), PointNd<3>(-0.40825, 0.40825, 0.81650), 1e-5);

    // Front: looking along +y with z up the screen.
    view::ModelMatrix m;
    view::standardView(2, o, VecNd<3>(1, 0, 0), VecNd<3>(0, 1, 0), VecNd<3>(0, 0, 1), identity, eye, centre, up);
    view::fromTransform(view::lookAt(eye, centre, up), m);
    expectNear(toView(m, PointNd<3>(0, 0, 1)), PointNd<3>(0, 1, -1));
    expectNear(toView(m, PointNd<3>(1, 0, 0)), PointNd<3>(1, 0, -1));

    // The top view of a system turned a quarter about z puts its y up the screen.
    geom::Transform turned;
    turned.setRotation(VecNd<3>(0, 0, 1), M_PI / 2);
    VecNd<3> x = turned.transformVector(VecNd<3>(1, 0, 0));
    VecNd<3> y = turned.transformVector(VecNd<3>(0, 1, 0));
    view::standardView(1, o, x, y, VecNd<3>(0, 0, 1), turned, eye, centre, up);
    view::fromTransform(view::lookAt(eye, centre, up), m);
    // World -x is the system's y: up the screen.
    expectNear(toView(m, PointNd<3>(-1, 0, 0)), PointNd<3>(0, 1, -1));
}

TEST(ViewNavigation, ZoomRectanglePanAndRotate)
{
    view::ModelMatrix m;
    topView(m);
    // Taller share of the window's height than of its width: height decides.
    EXPECT_TRUE(view::zoomToRectangle(m, 100, 100, 200, 200, PointNd<3>(-1, 1, 0), PointNd<3>(1, -1, 0), 1000, 500));
    EXPECT_NEAR(5.0, view::currentScale(m), 1e-12);
    view::ModelMatrix before;
    std::copy(m, m + 16, before);
    EXPECT_FALSE(view::zoomToRectangle(m, 100, 100, 100, 300, PointNd<3>(), PointNd<3>(), 1000, 500));
    EXPECT_TRUE(std::equal(m, m + 16, before));

    topView(m);
    view::pan(m, 100, 0, 1000, 500);
    expectNear(toView(m, PointNd<3>(0, 0, 0)), PointNd<3>(0.4, 0, -1));
    view::pan(m, 0, 50, 1000, 500);
    expectNear(toView(m, PointNd<3>(0, 0, 0)), PointNd<3>(0.4, -0.2, -1));

    // A quarter turn about the view's z keeps the centre where it is.
    topView(m);
    view::ModelMatrix start;
    std::copy(m, m + 16, start);
    float q[4] = {0, 0, float(std::sin(M_PI / 4)), float(std::cos(M_PI / 4))};
    view::rotate(m, start, q, PointNd<3>(1, 1, 0));
    expectNear(toView(m, PointNd<3>(1, 1, 0)), toView(start, PointNd<3>(1, 1, 0)), 1e-6);
    expectNear(toView(m, PointNd<3>(2, 1, 0)), PointNd<3>(1, 2, -1), 1e-6);
}

}  // namespace

TEST(ViewNavigation, WheelZoomKeepsThePointUnderTheCursorAndScalesBy1Point1)
{
    // Top view of a box centred on the origin, scale 0.01, in 1000 x 500.
    view::ModelMatrix m;
    view::fromTransform(view::uniformScale(0.01) *
                            view::lookAt(PointNd<3>(0, 0, 1), PointNd<3>(0, 0, 0), VecNd<3>(0, 1, 0)),
                        m);
    geom::BoundingBox<PointNd<3>> box;
    box.min = PointNd<3>(-50, -25, -5);
    box.max = PointNd<3>(50, 25, 5);

    // The view centre (500, 250) is the world origin; the cursor at
    // (750, 125) lies over world (0.25 * 2 * 2 / 0.01 / 2, ...) = (100, 50).
    PointNd<3> under = view::unproject(m, 750, 125, 0.5, 1000, 500);
    EXPECT_NEAR(under.coord[0], 100.0, 1e-9);
    EXPECT_NEAR(under.coord[1], 50.0, 1e-9);
    PointNd<3> before = toView(m, PointNd<3>(100, 50, 0));

    view::zoomAbout(m, box, 750, 125, 1.1, 1000, 500);
    EXPECT_NEAR(view::currentScale(m), 0.011, 1e-12);
    // The world point under the cursor stays where it was on screen.
    expectNear(toView(m, PointNd<3>(100, 50, 0)), before, 1e-9);
    // Others move away from it by the factor.
    PointNd<3> origin = toView(m, PointNd<3>(0, 0, 0));
    EXPECT_NEAR(origin.coord[0], before.coord[0] - 1.1, 1e-9);

    // One notch back undoes it.
    view::zoomAbout(m, box, 750, 125, 1 / 1.1, 1000, 500);
    EXPECT_NEAR(view::currentScale(m), 0.01, 1e-12);
    expectNear(toView(m, PointNd<3>(0, 0, 0)), PointNd<3>(0, 0, -0.01), 1e-9);
}
