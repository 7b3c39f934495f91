// One 3-D curve in a project (a line, B-spline, polyline or placed plane
// curve), drawn as a polyline. An edge curve of an imported solid names the
// shell that owns the edge; deleting that shell deletes the curve.
#pragma once

#include "Component/Component.h"
#include "GeomImpl/Curve.h"

#include <boost/serialization/export.hpp>
#include <boost/serialization/version.hpp>
#include <boost/shared_ptr.hpp>

namespace component {

class CurveComponent : public Component {
public:
    typedef boost::shared_ptr<geom::ParametricCurve<3>> CurvePtr;

    CurveComponent();
    // Copies share the curve object.
    CurveComponent(CurveComponent const& other);
    CurveComponent& operator=(CurveComponent const& other);
    ~CurveComponent() override;

    LOKI_DEFINE_VISITABLE()

    void getParents(std::set<ComponentId>* parents) const override;
    // 2 when the owning component was deleted, else 0.
    int accept(std::set<ComponentId> const& modifiedIds, std::set<ComponentId> const& deletedIds, int) override;
    // A polyline through the curve, tessellated at 1e-4; without a curve an
    // empty polyline (the archive allows a null curve).
    void buildModelGNode() override;
    void postAddCallback() override;

    CurvePtr const& getCurve() const { return m_curve; }
    // Snapshots first; only on a component that is in a project.
    CurvePtr& getCurveForWrite();
    ComponentId getOwningEdgeId() const { return m_owningEdgeId; }
    void setOwningEdgeId(ComponentId id);

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version);

private:
    // Builds its replacement outside any transaction.
    friend class PlaneCurveComponent;

    CurvePtr m_curve;
    ComponentId m_owningEdgeId;
};

}  // namespace component

BOOST_CLASS_VERSION(component::CurveComponent, 1)
BOOST_CLASS_EXPORT_KEY2(component::CurveComponent, "component::CurveComponent")
