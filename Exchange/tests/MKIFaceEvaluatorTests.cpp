// A kernel face as a parametric surface: bounds from the kernel's corners in
// either order, the evaluation passed through, and the normal turned for a
// face reversed in its shell.
#include "Exchange/MKIFaceEvaluator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>

namespace {

// A cylinder of radius 2 about Z: u the angle, v the height.
struct CylinderKernel : exchange::ModelingKernelInterface {
    bool reversed = false;
    int isFaceReversed(Handle const&, Handle const&, bool* r) override
    {
        *r = reversed;
        return 0;
    }
    int getFaceUVBounds(Handle const&, Handle const&, geom::PointNd<2>* a, geom::PointNd<2>* b) override
    {
        *a = geom::PointNd<2>(3, 5);  // corners given high u, low v first
        *b = geom::PointNd<2>(0, -1);
        return 0;
    }
    int evaluateFace(Handle const&, Handle const&, geom::PointNd<2> const& uv, geom::PointNd<3>* p, int n,
                     std::vector<geom::VecNd<3>>* d) override
    {
        if (uv[1] > 5)
            return 1;
        *p = geom::PointNd<3>(2 * std::cos(uv[0]), 2 * std::sin(uv[0]), uv[1]);
        if (n > 0 && d) {
            d->resize(2);
            (*d)[0] = geom::VecNd<3>(-2 * std::sin(uv[0]), 2 * std::cos(uv[0]), 0);
            (*d)[1] = geom::VecNd<3>(0, 0, 1);
        }
        return 0;
    }
};

}  // namespace

TEST(MKIFaceEvaluator, BoundsEvaluationAndReversedNormal)
{
    auto kernel = boost::make_shared<CylinderKernel>();
    exchange::MKIFaceEvaluator forward(kernel, nullptr, nullptr);
    auto const bounds = forward.getParameterBounds();
    EXPECT_DOUBLE_EQ(0, bounds.first[0]);
    EXPECT_DOUBLE_EQ(-1, bounds.first[1]);
    EXPECT_DOUBLE_EQ(3, bounds.second[0]);
    EXPECT_DOUBLE_EQ(5, bounds.second[1]);

    geom::PointNd<3> p, q;
    geom::VecNd<3> n, m;
    ASSERT_TRUE(forward.evaluateNormal(geom::PointNd<2>(0, 1), p, n));
    EXPECT_NEAR(1, n[0], 1e-12);  // outward: du x dv
    kernel->reversed = true;
    exchange::MKIFaceEvaluator reversed(kernel, nullptr, nullptr);
    EXPECT_TRUE(reversed.isReversed());
    ASSERT_TRUE(reversed.evaluateNormal(geom::PointNd<2>(0, 1), q, m));
    EXPECT_NEAR(0, geom::distance(p, q), 1e-12);
    EXPECT_NEAR(-1, m[0], 1e-12);
    // The kernel's failure is the surface's.
    EXPECT_FALSE(reversed.evaluate(geom::PointNd<2>(0, 9), q, 0, nullptr));
    EXPECT_FALSE(exchange::MKIFaceEvaluator(nullptr, nullptr, nullptr).evaluate(geom::PointNd<2>(0, 1), q, 0, nullptr));
}
