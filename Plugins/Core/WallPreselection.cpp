/*
 * Proposes wall surfaces for a group from its picked part surfaces. preselectWalls finds the
 * solids those parts belong to, then tests every surface of these solids with isWallSurface
 * against the machining axis. The project is only read; the caller gets the ids and a flag telling
 * that no parts were picked.
 */
#include "Plugins/Core/WallPreselection.h"

#include "Component/AxesComponent.h"
#include "Component/FaceComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Project.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace krxcore {

using component::ComponentId;

char const* const noPartSurfacesMessage = "No Part surfaces selected. Preselect not available.";

// The cross product's length is twice the facet's area, and the factor cancels in the ratio. Its
// scaled dot product with the axis, which must have length 1, is the sine of the facet's tilt from
// the axis. At a limit of 5 degrees (0.087), a facet tilted by 3 degrees (0.052) counts as wall.
// More than 99 percent of the area must pass.
bool isWallSurface(component::TriMeshComponent::Mesh const& mesh, geom::VecNd<3> const& axis, double sinLimit)
{
    double wall = 0, other = 0;
    for (topo::mesh::TriMeshFacet const& f : mesh.faces) {
        geom::PointNd<3> const& p0 = mesh.vertices[std::size_t(f.idx[0])];
        geom::VecNd<3> normal = cross(mesh.vertices[std::size_t(f.idx[1])] - p0, mesh.vertices[std::size_t(f.idx[2])] - p0);
        double squared = dot(normal, normal);
        double n = squared > 0 ? std::sqrt(squared) : 0;
        if (n > 1e-8 && std::abs(dot(normal, axis)) / n <= sinLimit)
            wall += n;
        else
            other += n;
    }
    // No area at all is 0/0: not a wall.
    return wall + other > 0 && wall / (wall + other) > 0.99;
}

WallPreselection preselectWalls(component::Project const& project, component::GeomGroupComponent const& group,
                                double thresholdDegrees)
{
    // One pass over the project indexes faces both ways, so finding a part's solid and that
    // solid's surfaces needs no further search.
    std::map<ComponentId, ComponentId> solidOfSurface;
    std::map<ComponentId, std::vector<ComponentId>> surfacesOfSolid;
    for (auto it = project.getComponentBegin(); it != project.getComponentEnd(); ++it) {
        auto face = boost::dynamic_pointer_cast<component::FaceComponent>(it->second);
        if (!face)
            continue;
        solidOfSurface[face->getSurfaceId()] = face->getShellId();
        surfacesOfSolid[face->getShellId()].push_back(face->getSurfaceId());
    }

    WallPreselection result;
    std::vector<ComponentId> const& parts = group.getGeomIdsWithInheritance(1);
    result.noPartSurfaces = parts.empty();
    // A set, so several parts picked on one solid do not list its walls more than once.
    std::set<ComponentId> solids;
    for (ComponentId id : parts) {
        auto it = solidOfSurface.find(id);
        if (it != solidOfSurface.end())
            solids.insert(it->second);
    }

    // The world Z direction serves as axis unless the group's first coordinate system can be
    // found.
    geom::VecNd<3> axis(0, 0, 1);
    std::vector<ComponentId> const& systems = group.getGeomIdsWithInheritance(0);
    if (!systems.empty())
        if (auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project.getComponent(systems.front())))
            axis = axes->getTransform().transformVector(axis);
    // Capped at 90 degrees because the sine falls again beyond it: 120 would act like 60 instead
    // of accepting every tilt.
    const double limit = std::sin(std::min(thresholdDegrees, 90.0) * 3.14159265358979323846 / 180.0);

    for (ComponentId solid : solids) {
        for (ComponentId surface : surfacesOfSolid[solid]) {
            auto mesh = boost::dynamic_pointer_cast<component::TriMeshComponent>(project.getComponent(surface));
            // Surfaces without a mesh are passed over. Picked part surfaces are tested like the
            // others and can appear in the result.
            if (mesh && mesh->getMesh() && isWallSurface(*mesh->getMesh(), axis, limit))
                result.surfaces.push_back(surface);
        }
    }
    return result;
}

}  // namespace krxcore
