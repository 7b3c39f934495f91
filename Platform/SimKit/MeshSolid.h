// A closed triangle mesh as a solid for the dexel model: stock, fixture and
// target meshes. Inside is where the winding number is positive, so shells
// that overlap make one solid and an inward-facing shell inside another
// leaves a cavity. Run the mesh through repairMesh first when it comes from
// a file.
#pragma once

#include "GeomImpl/MeshRays.h"
#include "GeomImpl/TriMesh.h"
#include "Platform/SimKit/RayShape.h"

namespace simkit {

class MeshSolid : public RayShape {
public:
    explicit MeshSolid(topo::mesh::TriMesh3 const& mesh);

    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override;

    // Crossings of the line (see RayShape) with the facets, unsorted.
    void crossings(int axis, double u, double v, std::vector<geom::RayCrossing>& out) const;
    // The winding number at p: above 0 inside.
    int winding(V3 p) const { return m_rays[2].winding(p.x, p.y, p.z); }
    bool contains(V3 p) const { return winding(p) > 0; }

private:
    Box3 m_bounds;
    geom::MeshRays m_rays[3];
};

}  // namespace simkit
