// Plan views of a triangle mesh at heights: what a tool coming from above
// sees of it (the shadow of everything at or above a height), and its
// cross-section. Both are unions of the projected facet pieces, so a mesh
// needs no stitching: shared corners land on the same integer points.
#pragma once

#include "GeomImpl/TriMesh.h"
#include "Platform/Engines/ClipperUtil.h"

#include <vector>

namespace engine3d {

using engine2d::IPaths;
using engine2d::IntScale;

struct Triangle {
    double x[3], y[3], z[3];
    double zMin() const;
    double zMax() const;
};

// The union (non-zero) of outlines that run counter-clockwise round their
// inside, holes inside them clockwise, checked to hold between `least` and
// `most` in area. The clipping library's union now and then gets the
// inside wrong (a running shadow of an OCCT part doubled at one height and
// halved at another), so one off the bounds is made again from cleaned
// input, then with the positive rule (the same inside for such outlines);
// failing all, the outlines are kept as they came, which fill the same
// under the non-zero rule.
IPaths uniteWithin(IPaths paths, double least, double most);
// The union of two such sets: at least the larger, at most both together.
// The first set's outlines go in first.
IPaths unite(IPaths first, IPaths const& second);

class MeshSlicer {
public:
    MeshSlicer(topo::mesh::TriMeshFacets<geom::PointNd<3>> const& mesh, IntScale const& scale);

    bool empty() const { return m_tris.empty(); }
    double zMin() const { return m_zMin; }
    double zMax() const { return m_zMax; }
    void xyBounds(double* x0, double* y0, double* x1, double* y1) const;

    // The projection of the mesh parts with z in [z0, z1] (non-zero filled).
    IPaths bandShadow(double z0, double z1) const;
    // The shadows at or above each height, heights sorted from the top down;
    // each one grows the one above by the band between them. The bands are
    // made on up to `threads` threads.
    std::vector<IPaths> shadowsAbove(std::vector<double> const& heightsTopDown, int threads = 1) const;
    // The solid's cross-section at z, from the signed projections of the
    // parts above z: a closed mesh of either orientation gives its inside.
    IPaths sectionAt(double z) const;
    // Heights of upward-facing flat facets, merged within tol, top down.
    std::vector<double> flatHeights(double tol) const;

private:
    std::vector<Triangle> m_tris;
    IntScale m_scale;
    double m_zMin = 0, m_zMax = 0;
};

}  // namespace engine3d
