// The closed body a triangle mesh sweeps when it turns about an axis through
// an angle: rotary 5-axis operations make the stock of one blade pitch so.
#pragma once

#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

namespace operations {

typedef topo::mesh::TriMeshFacets<geom::PointNd<3>> RevolvedMesh;

// The silhouette of the mesh (open edges and edges where the facets turn
// from facing the sweep to facing away) swept through angle (radians, right
// handed about direction), closed by the mesh and by the mesh turned by the
// whole angle, welded within tolerance. The steps keep the chord within
// tolerance of the swept arc at the largest silhouette radius.
void buildMeshOfRevolution(RevolvedMesh const& mesh, geom::PointNd<3> const& axisPoint,
                           geom::VecNd<3> const& axisDirection, double angle, double tolerance, RevolvedMesh* out);

// The same into a new mesh that replaces the target (replace) or is
// appended to it; an empty target is created.
void addMeshOfRevolution(RevolvedMesh const& mesh, geom::PointNd<3> const& axisPoint,
                         geom::VecNd<3> const& axisDirection, double angle, double tolerance,
                         boost::shared_ptr<RevolvedMesh>& target, bool replace);

}  // namespace operations
