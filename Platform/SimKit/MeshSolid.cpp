#include "Platform/SimKit/MeshSolid.h"

#include <cmath>

namespace simkit {

MeshSolid::MeshSolid(topo::mesh::TriMesh3 const& mesh)
{
    for (int axis = 0; axis < 3; ++axis)
        m_rays[axis] = geom::MeshRays(mesh, axis);
    // The bounds of the facets that count, so a stray vertex leaves them be.
    std::vector<char> const finite = geom::finiteCorners(mesh);
    for (topo::mesh::TriMeshFacet const& f : mesh.faces)
        if (geom::usableFacet(f, finite))
            for (int k = 0; k < 3; ++k) {
                geom::PointNd<3> const& p = mesh.vertices[f.idx[k]];
                m_bounds.add(V3(p[0], p[1], p[2]));
            }
}

void MeshSolid::crossings(int axis, double u, double v, std::vector<geom::RayCrossing>& out) const
{
    m_rays[axis].crossings(u, v, out);
}

void MeshSolid::ranges(int axis, double u, double v, std::vector<Range>& out) const
{
    // One scratch list per thread: no allocation once it has grown.
    thread_local std::vector<geom::RayCrossing> scratch;
    scratch.clear();
    m_rays[axis].crossings(u, v, scratch);
    if (scratch.empty())
        return;
    geom::windingRanges(scratch, [&](double lo, double hi) { out.push_back(Range{lo, hi}); });
}

}  // namespace simkit
