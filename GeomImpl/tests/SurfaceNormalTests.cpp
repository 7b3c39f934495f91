// The unit normal that every parametric surface derives from its first
// partial derivatives.
#include "GeomImpl/ParametricSurface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A sphere of radius r by longitude u and latitude v: Su vanishes at the
// poles (v = +-pi/2). Evaluation fails outside |v| <= pi/2.
class Sphere : public geom::ParametricSurface<3> {
public:
    explicit Sphere(double r) : m_r(r) {}

    std::pair<geom::PointNd<2>, geom::PointNd<2>> getParameterBounds() const override
    {
        return {geom::PointNd<2>(0.0, -M_PI / 2), geom::PointNd<2>(2 * M_PI, M_PI / 2)};
    }

    bool evaluate(geom::PointNd<2> const& uv, geom::PointNd<3>& p, int nderivs,
                  std::vector<geom::VecNd<3>>* derivs) const override
    {
        double const u = uv[0], v = uv[1];
        if (std::fabs(v) > M_PI / 2 + 1e-12)
            return false;
        p = geom::PointNd<3>(m_r * std::cos(v) * std::cos(u), m_r * std::cos(v) * std::sin(u), m_r * std::sin(v));
        if (nderivs >= 1) {
            derivs->resize(2);
            (*derivs)[0] = geom::VecNd<3>(-m_r * std::cos(v) * std::sin(u), m_r * std::cos(v) * std::cos(u), 0.0);
            (*derivs)[1] =
                geom::VecNd<3>(-m_r * std::sin(v) * std::cos(u), -m_r * std::sin(v) * std::sin(u), m_r * std::cos(v));
        }
        return true;
    }

private:
    double m_r;
};

}  // namespace

TEST(SurfaceNormal, UnitNormalFromThePartialDerivatives)
{
    Sphere sphere(5.0);
    geom::PointNd<3> p;
    geom::VecNd<3> n;
    // On the equator at u = 0 the outward normal is +X, of unit length.
    ASSERT_TRUE(sphere.evaluateNormal(geom::PointNd<2>(0.0, 0.0), p, n));
    EXPECT_NEAR(5.0, p[0], 1e-12);
    EXPECT_NEAR(1.0, n[0], 1e-12);
    EXPECT_NEAR(0.0, n[1], 1e-12);
    EXPECT_NEAR(0.0, n[2], 1e-12);
    ASSERT_TRUE(sphere.evaluateNormal(geom::PointNd<2>(1.0, 0.7), p, n));
    EXPECT_NEAR(1.0, n.length(), 1e-12);
    // Parallel to the radius.
    EXPECT_NEAR(0.0, geom::cross(n, p - geom::PointNd<3>(0.0, 0.0, 0.0)).length(), 1e-10);
}

TEST(SurfaceNormal, PoleAndFailedEvaluationGiveNoNormal)
{
    Sphere sphere(5.0);
    geom::PointNd<3> p;
    geom::VecNd<3> n(7.0, 7.0, 7.0);
    // At the pole Su is zero: no normal; the unnormalised product is left.
    EXPECT_FALSE(sphere.evaluateNormal(geom::PointNd<2>(0.3, M_PI / 2), p, n));
    EXPECT_LT(n.length(), 1e-8);
    n = geom::VecNd<3>(7.0, 7.0, 7.0);
    EXPECT_FALSE(sphere.evaluateNormal(geom::PointNd<2>(0.3, 2.0), p, n));
    EXPECT_EQ(geom::VecNd<3>(7.0, 7.0, 7.0), n);
}
