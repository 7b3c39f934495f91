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
namespace exchange {
struct ModelingKernelInterface;
}

namespace operations {

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> OperationMesh;

// Appends the vertices and the facets (indices offset by the former vertex
// count); creates the target when it is empty.
void appendMesh(OperationMesh const& from, boost::shared_ptr<OperationMesh>& to);

// Appends the meshes of the ids that are mesh components with a mesh, in
// list order; other ids are skipped.
void appendComponentMeshes(boost::shared_ptr<component::Project> const& project,
                           std::vector<component::ComponentId> const& ids, boost::shared_ptr<OperationMesh>& to);

// The operation's coordinate system in the world: its axes' transform,
// identity when it has none.
geom::Transform operationFrameToWorld(component::OperationComponent const& operation);
// World to the operation's coordinate system: the inverse of its axes'
// transform, identity when it has none.
geom::Transform worldToOperationFrame(component::OperationComponent const& operation);

// Appends, in list order, the meshes of plain mesh components mapped by
// toFrame, then the faces of the entries that are meshes of a face, meshed
// again by the kernel at tolerance (the kernel answers in the operation's
// frame already). A face the kernel cannot reach (no kernel, no shell, the
// face not found) gives its stored mesh, mapped by toFrame, so that no part
// face is left unprotected; one the kernel reaches but cannot mesh throws
// std::runtime_error "Failed to create mesh on face id <id>". Other ids are
// skipped.
void collectSurfaceMeshes(boost::shared_ptr<exchange::ModelingKernelInterface> const& kernel,
                          boost::shared_ptr<component::Project> const& project, geom::Transform const& toFrame,
                          std::vector<component::ComponentId> const& ids, double tolerance,
                          boost::shared_ptr<OperationMesh>& to);

// Maps every vertex through the transform (nothing for an empty mesh).
void transformMesh(geom::Transform const& transform, boost::shared_ptr<OperationMesh> const& mesh);

}  // namespace operations
