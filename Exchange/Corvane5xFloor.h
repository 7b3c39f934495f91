// The floor mapping of a 5-axis job: floor coordinates (u around, v along the
// profile, w along the normal) to 3-D space and back. Implemented by the CAD
// plug-in and by the engine library; job inputs only carry it.
#pragma once

#include "GeomImpl/Point.h"
#include "GeomImpl/TriMesh.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace exchange {

class Corvane5xFloor {
public:
    // Floors are owned through shared pointers made with their concrete type;
    // the virtual destructor keeps deletion through this base sound anyway.
    virtual ~Corvane5xFloor() = default;

    virtual bool mapToSpaceWithDirection(geom::PointNd<3> const& floorPt, geom::VecNd<3> const& floorDir,
                                         geom::PointNd<3>& spacePt, geom::VecNd<3>& spaceDir) const = 0;
    virtual bool mapToSpace(geom::PointNd<3> const& floorPt, geom::PointNd<3>& spacePt) const = 0;
    virtual bool mapToFloor(geom::PointNd<3> const& spacePt, geom::PointNd<3>& floorPt) const = 0;
    // The floor's triangles in the operation's coordinate system; empty when there are none.
    virtual boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> getMesh() const = 0;
    // One unit normal per mesh vertex.
    virtual std::vector<geom::VecNd<3>> const& getVertexNormals() const = 0;
};

}  // namespace exchange
