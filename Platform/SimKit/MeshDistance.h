// Signed distance from a point to a closed triangle mesh, negative inside:
// the stock left measured against the target for the comparison bands and
// the gouge check. The nearest facet is searched over a grid of bins, ring
// by ring outward from the point's bin until no unvisited bin can hold a
// nearer one; the sign is the winding number of a line through the point
// (the rays' exact rule, so points over edges and vertices are sound).
#pragma once

#include "GeomImpl/MeshRays.h"
#include "GeomImpl/TriMesh.h"
#include "Platform/SimKit/BoxBins.h"
#include "Platform/SimKit/SimGeom.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace simkit {

class MeshDistance {
public:
    explicit MeshDistance(topo::mesh::TriMesh3 const& mesh);

    struct Nearest {
        double distance = std::numeric_limits<double>::infinity();
        V3 point;                // on the mesh
        std::int32_t facet = -1; // index into the mesh's faces; -1: none within the limit
    };
    // The nearest point of the mesh; only facets within `limit` are looked
    // for (a band needs no more, and the search stops sooner).
    Nearest nearest(V3 p, double limit = std::numeric_limits<double>::infinity()) const;
    // Negative inside. Beyond `limit` (or with no facets) returns +-limit.
    double signedDistance(V3 p, double limit = std::numeric_limits<double>::infinity()) const;
    bool inside(V3 p) const { return m_rays.winding(p.x, p.y, p.z) > 0; }
    bool empty() const { return m_tris.empty(); }

private:
    struct Tri {
        std::int32_t idx[3];
        std::int32_t facet;
    };
    std::vector<V3> m_v;
    std::vector<Tri> m_tris;
    std::vector<Box3> m_boxes;  // per entry of m_tris
    BoxBins m_bins;
    geom::MeshRays m_rays;
};

// The point of triangle abc nearest to p.
V3 closestPointOnTriangle(V3 p, V3 a, V3 b, V3 c);

}  // namespace simkit
