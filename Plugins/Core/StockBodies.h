// Box and cylinder stock bodies of an operation setup: switching the setup's
// stock type and building the meshes from the bodies' parameters, placed in
// the setup's machining coordinate system.
#pragma once

#include "Component/ComponentId.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/Point.h"
#include "GeomImpl/StockMeshes.h"

#include <boost/shared_ptr.hpp>

namespace component {
class OperationSetupComponent;
class Project;
}  // namespace component

namespace krxcore {

using topo::mesh::cylinderSegmentCount;
using topo::mesh::makeBoxMesh;
using topo::mesh::makeCylinderMesh;
using topo::mesh::maxCylinderSegments;
using topo::mesh::minCylinderTolerance;

// The setup's new type is already stored; empties the bodies of the other
// kinds and makes or rebuilds the one chosen (box 0, cylinder 1).
void applyStockType(boost::shared_ptr<component::OperationSetupComponent> const& setup, int stockType);

void rebuildBoxStock(boost::shared_ptr<component::Project> const& project, component::ComponentId meshId,
                     component::ComponentId axesId, bool build);
void rebuildCylinderStock(boost::shared_ptr<component::Project> const& project, component::ComponentId meshId,
                          component::ComponentId axesId, bool build);

}  // namespace krxcore
