/*
 * Turns a stored parametric curve into a polyline node and ties its life to the component that
 * owns its edge. The owner's identifier drives both getParents, which reports the dependency, and
 * accept, which asks for deletion when that owner goes.
 */
#include "Component/CurveComponent.h"

#include "Component/ActiveLayer.h"
#include "Component/Graphics/GNode.h"
#include "GeomImpl/Tessellate.h"

#include <boost/make_shared.hpp>

namespace component {

namespace {
const double nodeTolerance = 1e-4;
}

CurveComponent::CurveComponent() : m_owningEdgeId(-1) {}

CurveComponent::CurveComponent(CurveComponent const& other)
    : Component(other), m_curve(other.m_curve), m_owningEdgeId(other.m_owningEdgeId)
{
}

CurveComponent& CurveComponent::operator=(CurveComponent const& other)
{
    Component::operator=(other);
    m_curve = other.m_curve;
    m_owningEdgeId = other.m_owningEdgeId;
    return *this;
}

CurveComponent::~CurveComponent() = default;

void CurveComponent::getParents(std::set<ComponentId>* parents) const
{
    // -1 means no owner and must not be reported as a parent.
    if (m_owningEdgeId != -1)
        parents->insert(m_owningEdgeId);
}

int CurveComponent::accept(std::set<ComponentId> const&, std::set<ComponentId> const& deletedIds, int)
{
    return m_owningEdgeId != -1 && deletedIds.count(m_owningEdgeId) ? 2 : 0;
}

void CurveComponent::buildModelGNode()
{
    boost::shared_ptr<graphics::GPolyline> node = boost::make_shared<graphics::GPolyline>();
    if (m_curve)
        geom::tessellate(*m_curve, nodeTolerance, &node->m_points);
    node->m_params = getParams();
    node->m_id = getId();
    setModelGNode(node);
}

void CurveComponent::postAddCallback() { moveToActiveLayer(*this); }

CurveComponent::CurvePtr& CurveComponent::getCurveForWrite()
{
    // The snapshot must precede the caller's change. Copies share the curve object, so editing it
    // in place reaches them too, while assigning a new pointer does not.
    preTouch();
    return m_curve;
}

void CurveComponent::setOwningEdgeId(ComponentId id)
{
    preTouch();
    m_owningEdgeId = id;
}

}  // namespace component
