// Stock made from operations: the box stock of a part's bounds, and the
// stock that selected 3-axis operations leave, as a grid-mesh component.
#pragma once

#include "Client/PluginInterface.h"
#include "Component/ComponentId.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace operations {

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> Mesh3;

// The closed box of the corners: 8 vertices, 12 triangles facing outwards.
boost::shared_ptr<Mesh3> createBoxMesh(geom::PointNd<3> const& low, geom::PointNd<3> const& high);
// The lowest and highest corner of the mesh's vertices (1e30 and -1e30
// for a mesh without vertices).
std::pair<geom::PointNd<3>, geom::PointNd<3>> computeMeshBounds(Mesh3 const& mesh);

// The selected 3-axis operations of the setups, in setup and list order.
std::vector<component::ComponentId> selected3xOperations(plugin::ProjectPtr const& project);
// Enabled when selected 3-axis operations share one coordinate system.
bool canCreateStockFromOperation(plugin::ProjectPtr const& project);
// Runs the stock-removal job of the operations' toolpaths on the first
// one's stock and adds the result as a grid-mesh component, as one undo
// step. False (transaction aborted, nothing reported) when there is no
// part mesh or the engine gives no stock.
bool createStockFromOperations(plugin::ProjectPtr const& project, std::vector<component::ComponentId> const& ids,
                               double tolerance);

}  // namespace operations
