// What a pick in the view does to the coordinate systems dialog's values:
// a new origin, one local axis along a curve or through a point, or the
// local Z normal to an arc. No windows here.
#pragma once

#include "Component/ComponentFilter.h"
#include "Plugins/Core/CoordinateSystems.h"

namespace krxcore {

// The dialog's values plus the local axis that gives way (is recomputed by
// a cross product) when another axis is aligned; it carries over from one
// alignment to the next.
struct CsPickFields {
    AxesValues values;
    int dependentAxis = 0;
};

// Turns the frame given by its local Z direction d and the rotation angle
// (degrees) about it so that local axis k lies along the unit vector t,
// keeping the frame right-handed and orthonormal. The axis that gives way
// is *dependentAxis (moved off k first); when the kept one is parallel to
// t the two swap roles, and the swap is remembered in *dependentAxis.
// The angle comes back in (-180, 180].
void alignAxis(geom::VecNd<3> const& t, int k, geom::VecNd<3>* d, double* angle, int* dependentAxis);

// Curves that turn at their start (arcs, circles, most splines): never a
// straight line.
class ArcSelectionFilter : public component::ComponentFilter {
public:
    bool matches(boost::shared_ptr<component::Component> const& component) const override;
};

// Each answers whether the fields changed; active is the active system's
// transform. A false answer leaves the fields as they were.
void pickOrigin(CsPickFields* fields, geom::PointNd<3> const& point);
// Local axis k through the point, from the dialog's origin; false when the
// point is the origin.
bool pointAxisThrough(CsPickFields* fields, geom::Transform const& active, geom::PointNd<3> const& point, int k);
// Local axis k along the curve's start tangent; false for anything but a
// curve with a tangent there.
bool alignAxisWithCurve(CsPickFields* fields, geom::Transform const& active, component::Component const* picked,
                        int k);
// Local Z normal to the curve's plane at its start, local X along its start
// tangent; the origin stays. False for a curve the arc filter refuses.
bool normalOfCurve(CsPickFields* fields, component::Component const* picked);

}  // namespace krxcore
