// Merging the points of a triangle mesh that lie within a distance of an
// earlier kept point; used when 5-axis meshes are built.
#pragma once

#include "GeomImpl/TriMesh.h"

namespace operations {

// Points are kept in order of first appearance; a point within d of a kept
// point (bounds included) takes that point's index. Facets that come to
// repeat an index are kept.
void weldMeshVertices(topo::mesh::TriMeshFacets<geom::PointNd<3>>& mesh, double d);

}  // namespace operations
