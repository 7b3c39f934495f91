// Which faces of the part's solids are walls: faces whose area lies, to
// more than 99 percent, within a threshold angle of parallel to the
// group's Z axis.
#pragma once

#include "Component/ComponentId.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {
class GeomGroupComponent;
class Project;
}  // namespace component

namespace krxcore {

extern char const* const noPartSurfacesMessage;  // "No Part surfaces selected. Preselect not available."

// sinLimit: the sine of the threshold. Compares twice the triangle areas.
bool isWallSurface(component::TriMeshComponent::Mesh const& mesh, geom::VecNd<3> const& axis, double sinLimit);

struct WallPreselection {
    std::vector<component::ComponentId> surfaces;
    bool noPartSurfaces = false;
};
// Every face of the solids holding the group's part surfaces, solid by
// solid, that is a wall for the threshold in degrees (above 90 acts as 90).
WallPreselection preselectWalls(component::Project const& project, component::GeomGroupComponent const& group,
                                double thresholdDegrees);

}  // namespace krxcore
