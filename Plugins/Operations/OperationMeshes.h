// The triangle meshes an operation's geometry group gives its job: mesh
// components of a geometry type gathered into one mesh, and the map from
// world coordinates into the operation's coordinate system.
#pragma once

#include "Component/ComponentId.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace component {
class OperationComponent;
class Project;
}  // namespace component

namespace operations {

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> OperationMesh;

// Appends the vertices and the facets (indices offset by the former vertex
// count); creates the target when it is empty.
void appendMesh(OperationMesh const& from, boost::shared_ptr<OperationMesh>& to);

// Appends the meshes of the ids that are mesh components with a mesh, in
// list order; other ids are skipped.
void appendComponentMeshes(boost::shared_ptr<component::Project> const& project,
                           std::vector<component::ComponentId> const& ids, boost::shared_ptr<OperationMesh>& to);

// World to the operation's coordinate system: the inverse of its axes'
// transform, identity when it has none.
geom::Transform worldToOperationFrame(component::OperationComponent const& operation);

// Maps every vertex through the transform (nothing for an empty mesh).
void transformMesh(geom::Transform const& transform, boost::shared_ptr<OperationMesh> const& mesh);

}  // namespace operations
