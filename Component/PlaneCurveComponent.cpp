#include "Component/PlaneCurveComponent.h"

#include "Component/CurveComponent.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

namespace component {

PlaneCurveComponent::~PlaneCurveComponent() = default;

boost::shared_ptr<CurveComponent> PlaneCurveComponent::makeCurveComponent() const
{
    boost::shared_ptr<CurveComponent> curve = boost::make_shared<CurveComponent>();
    static_cast<Component&>(*curve) = *this;
    // The old node belongs to the old kind.
    curve->clearGNodes();
    // Written directly: the replacement happens outside any transaction and
    // must not snapshot.
    if (m_curve)
        curve->m_curve = geom::createPlaneCurve3d(m_curve, m_trf);
    return curve;
}

}  // namespace component
