// Box and cylinder stock bodies of an operation setup: switching the setup's
// stock type and building the meshes from the bodies' parameters, placed in
// the setup's machining coordinate system.
#pragma once

#include "Component/ComponentId.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/Point.h"

#include <boost/shared_ptr.hpp>

namespace component {
class OperationSetupComponent;
class Project;
}  // namespace component

namespace krxcore {

// Bounds on the cylinder's approximation: a tolerance that is not a positive
// number would ask for an endless polygon.
extern double const minCylinderTolerance;
extern int const maxCylinderSegments;

// The setup's new type is already stored; empties the bodies of the other
// kinds and makes or rebuilds the one chosen (box 0, cylinder 1).
void applyStockType(boost::shared_ptr<component::OperationSetupComponent> const& setup, int stockType);

void rebuildBoxStock(boost::shared_ptr<component::Project> const& project, component::ComponentId meshId,
                     component::ComponentId axesId, bool build);
void rebuildCylinderStock(boost::shared_ptr<component::Project> const& project, component::ComponentId meshId,
                          component::ComponentId axesId, bool build);

void makeBoxMesh(geom::PointNd<3> const& low, geom::PointNd<3> const& high, component::TriMeshComponent::Mesh& mesh);
int cylinderSegmentCount(double radius, double tolerance);
void makeCylinderMesh(double radius, double length, double tolerance, component::TriMeshComponent::Mesh& mesh);

}  // namespace krxcore
