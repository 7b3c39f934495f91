/*
 * Derives a surface's unit normal as the cross product of the two first partial derivatives that
 * the concrete class's evaluate supplies.
 */
#include "GeomImpl/ParametricSurface.h"

#include <cmath>

namespace geom {

bool ParametricSurface<3>::evaluateNormal(PointNd<2> const& uv, PointNd<3>& point, VecNd<3>& normal) const
{
    std::vector<VecNd<3>> derivs(2);
    if (!evaluate(uv, point, 1, &derivs) || derivs.size() < 2)
        return false;
    normal = cross(derivs[0], derivs[1]);
    double const squared = dot(normal, normal);
    // Negated so that a NaN product is rejected along with zero.
    if (!(squared > 0))
        return false;
    double const length = std::sqrt(squared);
    if (length < 1e-8)
        return false;
    normal = normal * (1.0 / length);
    return true;
}

}  // namespace geom
