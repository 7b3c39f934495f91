/*
 * Answers a surface's questions about one face by passing its shell and face handles on to the
 * kernel. The orientation is asked for once, at construction, and then applied to each normal. A
 * null kernel is allowed: the bounds are then zero and evaluate fails.
 */
#include "Exchange/MKIFaceEvaluator.h"

#include <algorithm>
#include <utility>

namespace exchange {

MKIFaceEvaluator::MKIFaceEvaluator(boost::shared_ptr<ModelingKernelInterface> kernel, boost::shared_ptr<void> shell,
                                   boost::shared_ptr<void> face)
    : m_kernel(std::move(kernel)), m_shell(std::move(shell)), m_face(std::move(face))
{
    if (m_kernel)
        m_kernel->isFaceReversed(m_shell, m_face, &m_reversed);
}

std::pair<geom::PointNd<2>, geom::PointNd<2>> MKIFaceEvaluator::getParameterBounds() const
{
    geom::PointNd<2> a(0, 0), b(0, 0);
    if (m_kernel)
        m_kernel->getFaceUVBounds(m_shell, m_face, &a, &b);
    // Sorts the two corners axis by axis, whichever way round they come: (5, 0) and (1, 2) give lo
    // (1, 0) and hi (5, 2).
    geom::PointNd<2> lo(1e30, 1e30), hi(-1e30, -1e30);
    for (geom::PointNd<2> const& p : {a, b})
        for (int i = 0; i < 2; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    return {lo, hi};
}

bool MKIFaceEvaluator::evaluateNormal(geom::PointNd<2> const& uv, geom::PointNd<3>& point,
                                      geom::VecNd<3>& normal) const
{
    bool const ok = geom::ParametricSurface<3>::evaluateNormal(uv, point, normal);
    if (ok && m_reversed)
        normal = -normal;
    return ok;
}

bool MKIFaceEvaluator::evaluate(geom::PointNd<2> const& uv, geom::PointNd<3>& point, int nderivs,
                                std::vector<geom::VecNd<3>>* derivs) const
{
    return m_kernel && m_kernel->evaluateFace(m_shell, m_face, uv, &point, nderivs, derivs) == 0;
}

}  // namespace exchange
