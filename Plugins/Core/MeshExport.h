// Export of one mesh component as a binary STL file: a triangle mesh as it
// is, a height grid (simulated stock) triangulated, trimmed at its "Z Min"
// and placed by its transform.
#pragma once

#include "Component/TriGridMeshComponent.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace component {
class Component;
}

namespace krxcore {

// Nodes higher than zmin (strictly) become vertices; each grid cell gives
// up to two facets facing +z.
void triangulateHeightGrid(component::TriGridMeshComponent::Grid const& grid, double zmin,
                           boost::shared_ptr<topo::mesh::TriMesh3>& mesh);

// True for exactly one triangle mesh or height grid.
bool isExportableMeshSelection(std::vector<boost::shared_ptr<component::Component>> const& selected);

// The component's faces as they stand in the project; null for other kinds.
boost::shared_ptr<topo::mesh::TriMesh3> exportableMesh(boost::shared_ptr<component::Component> const& component);

// Writes the file; false with *error set when it cannot be written. The
// project is not changed.
bool writeMeshFile(topo::mesh::TriMesh3 const& mesh, std::string const& path, std::string* error);

}  // namespace krxcore
