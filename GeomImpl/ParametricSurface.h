// A surface evaluated at parameters (u, v): the 5-axis road's view of a
// face of the modelling kernel. Concrete surfaces supply their parameter
// bounds and their evaluation; the unit normal is derived here from the
// first partial derivatives.
#pragma once

#include "GeomImpl/Point.h"

#include <utility>
#include <vector>

namespace geom {

template <int N>
class ParametricSurface;

template <>
class ParametricSurface<3> {
public:
    // Virtual slots in this order: destructor, getParameterBounds,
    // evaluateNormal, evaluate.
    virtual ~ParametricSurface() = default;

    // The (u, v) ranges: first the low corner, then the high one.
    virtual std::pair<PointNd<2>, PointNd<2>> getParameterBounds() const = 0;
    // Su x Sv made unit length. False when the evaluation fails or the
    // normal is degenerate (length below 1e-8, as at a pole); the
    // unnormalised product then stays in normal.
    virtual bool evaluateNormal(PointNd<2> const& uv, PointNd<3>& point, VecNd<3>& normal) const;
    // The point and, for nderivs 1, Su and Sv in (*derivs)[0] and [1]
    // (resized by the callee). False when the surface cannot be evaluated
    // there.
    virtual bool evaluate(PointNd<2> const& uv, PointNd<3>& point, int nderivs,
                          std::vector<VecNd<3>>* derivs) const = 0;
};

}  // namespace geom
