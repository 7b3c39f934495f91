/*
 * Checks how window points map to the arcball's sphere and how a press and a drag become a
 * quaternion. Most tests use a 3 x 3 window, where the factors are 1 and the expected floats come
 * out exact, so they are compared with EXPECT_EQ. A press is mapped into clickVector first;
 * computeDragRotation then maps the drag point into dragVector and derives the rotation from both.
 */
#include "GeomImpl/ArcBall.h"
#include "GeomImpl/Transform.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct Vec3 {
    float x, y, z;
};

void expectVector(const float v[3], Vec3 e)
{
    EXPECT_EQ(v[0], e.x);
    EXPECT_EQ(v[1], e.y);
    EXPECT_EQ(v[2], e.z);
}

}  // namespace

TEST(ArcBall, FactorsFromWindowSize)
{
    ArcBall_t ball(3.0f, 3.0f);
    EXPECT_EQ(ball.widthFactor, 1.0f);
    EXPECT_EQ(ball.heightFactor, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ball.clickVector[i], 0.0f);
        EXPECT_EQ(ball.dragVector[i], 0.0f);
    }
    ArcBall_t wide(101.0f, 101.0f);
    // The factor is 2 / (size - 1), here 2 / 100, which spreads pixels 0 to 100 over -1 to 1;
    // pixel 50 lands on 0.
    EXPECT_EQ(wide.widthFactor, 0.02f);
    EXPECT_EQ(wide.heightFactor, 0.02f);
    const float centre[2] = {50, 50};
    float v[3];
    wide.mapToSphere(centre, v);
    expectVector(v, {0, 0, 1});
    // Two factors and two 3-vectors make the eight floats; a further member or a virtual method
    // would break this.
    static_assert(sizeof(ArcBall_t) == 8 * sizeof(float), "a plain record of eight floats");
}

TEST(ArcBall, MapToSphereInThreeByThreeWindow)
{
    struct Case {
        float point[2];
        Vec3 expected;
    };
    const Case cases[] = {
        {{1, 1}, {0, 0, 1}},
        {{0, 1}, {-1, 0, 0}},
        {{2, 1}, {1, 0, 0}},
        {{1, 0}, {0, 1, 0}},
        {{1, 2}, {0, -1, 0}},
        // Outside the ball: the silhouette point in the same direction.
        {{2, 0}, {0.70710677f, 0.70710677f, 0}},
        {{0, 2}, {-0.70710677f, -0.70710677f, 0}},
    };
    ArcBall_t ball(3.0f, 3.0f);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point[0] << "," << c.point[1]);
        // The 9s are no valid result, so a component left unwritten shows up.
        float v[3] = {9, 9, 9};
        ball.mapToSphere(c.point, v);
        expectVector(v, c.expected);
    }
    // On the rim (L = 1 exactly) the inside branch gives z = 0.
    ArcBall_t ellipse(5.0f, 3.0f);
    // The factors are 0.5 and 1, so x = 4 * 0.5 - 1 = 1 and y = 1 - 1 * 1 = 0.
    const float rim[2] = {4, 1};
    float v[3];
    ellipse.mapToSphere(rim, v);
    expectVector(v, {1, 0, 0});
    // EXPECT_EQ takes -0 and 0 as equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(v[2]));
}

TEST(ArcBall, DragRotations)
{
    struct Case {
        float press[2];
        float drag[2];
        float quaternion[4];
    };
    // The first three numbers are click x drag: (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Equal or
    // opposite vectors have a zero cross product and give no rotation, with the fourth number 0
    // too.
    const Case cases[] = {
        {{1, 1}, {2, 1}, {0, 1, 0, 0}},   // half a turn about +y
        {{1, 1}, {1, 0}, {-1, 0, 0, 0}},
        {{1, 1}, {1, 1}, {0, 0, 0, 0}},   // back at the press
        {{0, 1}, {2, 1}, {0, 0, 0, 0}},   // opposite sphere points
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press[0] << "," << c.press[1] << " -> " << c.drag[0] << "," << c.drag[1]);
        auto ball = boost::make_shared<ArcBall_t>(3.0f, 3.0f);
        ball->mapToSphere(c.press, ball->clickVector);
        float q[4] = {9, 9, 9, 9};
        ball->computeDragRotation(c.drag, q);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], c.quaternion[i]) << i;
    }
}

TEST(ArcBall, DragWithoutOutputOrPress)
{
    ArcBall_t ball(3.0f, 3.0f);
    const float press[2] = {1, 1};
    ball.mapToSphere(press, ball.clickVector);
    ArcBall_t before = ball;
    const float drag[2] = {2, 1};
    // A null output still updates dragVector, while the click vector and the factors stay as they
    // were.
    ball.computeDragRotation(drag, nullptr);
    expectVector(ball.dragVector, {1, 0, 0});
    expectVector(ball.clickVector, {0, 0, 1});
    EXPECT_EQ(ball.widthFactor, before.widthFactor);
    EXPECT_EQ(ball.heightFactor, before.heightFactor);

    // No press mapped yet: the click vector is 0, so no rotation.
    ArcBall_t fresh(3.0f, 3.0f);
    float q[4] = {9, 9, 9, 9};
    fresh.computeDragRotation(drag, q);
    for (float e : q) EXPECT_EQ(e, 0.0f);
}

// A window of one pixel or less cannot hold the ball: the drag is refused
// (zero quaternion, identity rotation) instead of dividing by zero.
TEST(ArcBall, TinyWindowRefusesTheDrag)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The list covers a zero divisor at size 1, smaller and negative sizes, one bad side beside a
    // good one, and NaN, for which every ordered comparison is false.
    const float sizes[][2] = {{1, 1}, {1, 300}, {300, 1}, {0, 0}, {-5, 200}, {200, 0.5f}, {nan, 200}};
    for (auto const& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        ArcBall_t ball(size[0], size[1]);
        EXPECT_TRUE(ball.refusesDrag());
        EXPECT_TRUE(std::isfinite(ball.widthFactor));
        EXPECT_TRUE(std::isfinite(ball.heightFactor));
        const float press[2] = {0, 0};
        ball.mapToSphere(press, ball.clickVector);
        const float drags[][2] = {{0, 0}, {150, 20}, {-40, 299}};
        for (auto const& drag : drags) {
            float q[4] = {9, 9, 9, 9};
            ball.computeDragRotation(drag, q);
            for (float e : q) EXPECT_EQ(e, 0.0f);
            for (float e : ball.dragVector) EXPECT_TRUE(std::isfinite(e));
            float m[9];
            geom::setRotationMatrixFromQuaternion(q, m);
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            // Comparing bytes also tells -0 from 0, so the zero quaternion must give the identity
            // bit for bit.
            EXPECT_EQ(std::memcmp(m, identity, sizeof m), 0);
        }
    }
    EXPECT_FALSE(ArcBall_t(2.0f, 2.0f).refusesDrag());
}
