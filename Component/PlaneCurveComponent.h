// The kind under which older projects stored a planar curve: a 2-D curve and
// the transform that places its plane in 3-D. Only read from files; the load
// upgrade replaces it by a CurveComponent under the same identifier.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Curve.h"
#include "GeomImpl/Transform.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

namespace component {

class CurveComponent;

class PlaneCurveComponent : public Component {
public:
    PlaneCurveComponent() = default;
    PlaneCurveComponent(PlaneCurveComponent const&) = default;
    PlaneCurveComponent& operator=(PlaneCurveComponent const&) = default;
    ~PlaneCurveComponent() override;

    LOKI_DEFINE_VISITABLE()

    boost::shared_ptr<geom::ParametricCurve<2>> const& getCurve() const { return m_curve; }
    geom::Transform const& getTransform() const { return m_trf; }
    // For the upgrade and for tests that write old files.
    void setCurve(boost::shared_ptr<geom::ParametricCurve<2>> const& curve) { m_curve = curve; }
    void setTransform(geom::Transform const& trf) { m_trf = trf; }

    // The curve component that takes this one's place in the load upgrade:
    // the same component part (identifier, layer, parameters, project link)
    // and the 2-D curve placed in 3-D by the transform (no curve when this one has none).
    boost::shared_ptr<CurveComponent> makeCurveComponent() const;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    boost::shared_ptr<geom::ParametricCurve<2>> m_curve;
    geom::Transform m_trf;
};

}  // namespace component

BOOST_CLASS_VERSION(component::PlaneCurveComponent, 0)
BOOST_CLASS_EXPORT_KEY2(component::PlaneCurveComponent, "component::PlaneCurveComponent")
