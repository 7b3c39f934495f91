// The grey body of the cutting tool that the playback bars stand at the
// tool position: flute, top cap, flat bottom and corner radius as triangle
// meshes in the tool's own frame (tip at the origin, axis along +Z). The
// bars place it through the group's transform.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

namespace component {
class OperationComponent;
class Project;
}  // namespace component
namespace geom {
class Transform;
}
namespace graphics {
class GNodeVec;
}
namespace util {
class Parameterized;
}

namespace pathkit {

// Mid grey, the "Color" of every mesh of the body.
const int toolBodyColor = 0x808080;

// The body's size: radius R, corner radius r, length L.
struct ToolShape {
    double radius = 0;
    double cornerRadius = 0;
    double length = 0;
};

// R and r from "Tool Diameter" and "Tool Corner Radius" (both must be
// present reals: the lookup's assertion otherwise); L four diameters, or
// "Tool Length of Cut" when lengthOfCut and it is a real.
ToolShape toolShapeOf(util::Parameterized const& params, bool lengthOfCut);

// Replaces the children of node by the body's meshes (flute, top cap, the
// bottom face when R - r > 1e-5, the corner when r > 1e-5) and resets its
// transform to the identity.
void fillToolBody(graphics::GNodeVec& node, ToolShape const& shape);

// The backplot bar's body: appended as the last child of the operation's
// node for the viewer (child 1 beside its toolpath). Null, nothing
// changed, when that node is not a group.
boost::shared_ptr<graphics::GNodeVec> buildToolBody(component::OperationComponent const& operation,
                                                    component::ComponentId viewerId);
// The verify bar's body: made on first use and appended once to group,
// later refilled for the operation; always four diameters long.
void buildToolBody(boost::shared_ptr<component::Project> const& project, component::ComponentId operationId,
                   graphics::GNodeVec& group, boost::shared_ptr<graphics::GNodeVec>& tool);

// The rigid frame whose Z axis is the unit axis and whose origin is the
// position; X and Y follow the DXF arbitrary-axis rule. A zero axis stands
// for +Z.
geom::Transform toolFrameTransform(geom::PointNd<3> const& position, geom::VecNd<3> const& axis);

}  // namespace pathkit
