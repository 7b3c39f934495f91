// One face of an imported CAD model as a parametric surface, evaluated
// through the modelling-kernel interface: the floor surface of a projective
// 5-axis floor. The normal follows the face's orientation in its shell.
#pragma once

#include "Exchange/ModelingKernelInterface.h"
#include "GeomImpl/ParametricSurface.h"

#include <boost/shared_ptr.hpp>

namespace exchange {

class MKIFaceEvaluator : public geom::ParametricSurface<3> {
public:
    MKIFaceEvaluator(boost::shared_ptr<ModelingKernelInterface> kernel, boost::shared_ptr<void> shell,
                     boost::shared_ptr<void> face);

    std::pair<geom::PointNd<2>, geom::PointNd<2>> getParameterBounds() const override;
    // Negated for a face reversed in its shell.
    bool evaluateNormal(geom::PointNd<2> const& uv, geom::PointNd<3>& point, geom::VecNd<3>& normal) const override;
    bool evaluate(geom::PointNd<2> const& uv, geom::PointNd<3>& point, int nderivs,
                  std::vector<geom::VecNd<3>>* derivs) const override;

    bool isReversed() const { return m_reversed; }

private:
    boost::shared_ptr<ModelingKernelInterface> m_kernel;
    boost::shared_ptr<void> m_shell;
    boost::shared_ptr<void> m_face;
    bool m_reversed = false;
};

}  // namespace exchange
