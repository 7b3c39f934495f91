// Where lines parallel to a coordinate axis cross a triangle mesh. The
// simulation's solids and the engine's height fields both sample meshes
// along lattice lines, and lattice lines at round coordinates run through
// the mesh's edges and vertices all the time (a box's top split along its
// diagonal). Each line is therefore decided by exact orientation signs and
// one tie-breaking rule: a line exactly on an edge or vertex is taken as
// moved by an infinitesimal (e, e^2) in its own two coordinates, so that on
// a closed mesh every crossing is counted exactly once. The tops for a
// height field count nothing and take the facets closed (raiseTops).
#pragma once

#include "GeomImpl/TriMesh.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace geom {

// Exact sign of (b - a) x (c - a): +1 when a, b, c turn left, -1 right, 0
// on one line.
int orient2dSign(double ax, double ay, double bx, double by, double cx, double cy);

// The same sign with c moved by (e, e^2) for an infinitesimal e: never 0
// unless a and b coincide.
int orient2dSignPerturbed(double ax, double ay, double bx, double by, double cx, double cy);

// Per corner of the mesh: all three coordinates are finite numbers.
std::vector<char> finiteCorners(topo::mesh::TriMesh3 const& mesh);
// The facet names corners that exist and are finite (see finiteCorners).
inline bool usableFacet(topo::mesh::TriMeshFacet const& f, std::vector<char> const& finite)
{
    for (int k = 0; k < 3; ++k)
        if (f.idx[k] < 0 || static_cast<std::size_t>(f.idx[k]) >= finite.size() || !finite[f.idx[k]])
            return false;
    return true;
}

struct RayCrossing {
    double t;            // coordinate along the axis
    std::int32_t facet;  // index into the mesh's faces
    int sign;            // +1 entering (the facet faces against the axis), -1 leaving
};

// The triangles of one mesh seen along one axis, binned over the plane of
// the other two coordinates. Axis 0 is x, 1 y, 2 z; a line along `axis` is
// named by (u, v), its coordinates along (axis + 1) % 3 and (axis + 2) % 3.
// Built once; queries are const and safe from several threads at once.
class MeshRays {
public:
    MeshRays() = default;
    // Facets naming missing vertices or a corner that is not finite are left
    // out, as are facets seen edge on (no area in the projection).
    MeshRays(topo::mesh::TriMesh3 const& mesh, int axis);

    int axis() const { return m_axis; }
    bool empty() const { return m_tris.empty(); }
    std::size_t facetCount() const { return m_tris.size(); }

    // Appends, unsorted, the crossings of the line at (u, v).
    void crossings(double u, double v, std::vector<RayCrossing>& out) const;
    // Raises top[j * nu + i] to the highest point of the mesh on the line
    // at (u0 + (i + 0.5) step, v0 + (j + 0.5) step), i < nu, j < nv. Here a
    // line on an edge meets the facets on both sides and one on the mesh's
    // outline meets it: for the top nothing is counted twice, and a height
    // field keeps the material its outline cells touch.
    void raiseTops(double u0, double v0, double step, int nu, int nv, double* top) const;
    // Entries minus exits below t on the line: above 0 inside a closed,
    // outward-facing mesh.
    int winding(double u, double v, double t) const;

private:
    struct Tri {
        std::int32_t idx[3];  // as in the facet
        std::int32_t facet;
        std::int32_t turn;    // +1 when the projection turns left, -1 right
    };
    template <class F> void visit(double u, double v, F&& f) const;

    int m_axis = 2;
    std::vector<double> m_uvt;  // per vertex u, v, t
    std::vector<Tri> m_tris;
    double m_u0 = 0, m_v0 = 0, m_invU = 0, m_invV = 0;
    double m_uMin = 0, m_uMax = -1, m_vMin = 0, m_vMax = -1;
    int m_nu = 0, m_nv = 0;
    std::vector<std::uint32_t> m_binStart;  // m_nu * m_nv + 1 offsets into m_binTris
    std::vector<std::uint32_t> m_binTris;
};

// Sorts the crossings of one line and hands emit(lo, hi) the ranges where
// the winding number (entries minus exits from below) is positive, in
// increasing order. At equal t entries come first, so solids that touch
// make one range; empty ranges are left out. Overlapping shells count as
// one solid, a shell inside another facing inward leaves a cavity.
template <class Emit>
void windingRanges(std::vector<RayCrossing>& c, Emit&& emit)
{
    std::sort(c.begin(), c.end(), [](RayCrossing const& a, RayCrossing const& b) {
        return a.t < b.t || (a.t == b.t && a.sign > b.sign);
    });
    int w = 0;
    double lo = 0;
    for (RayCrossing const& x : c) {
        int before = w;
        w += x.sign;
        if (before <= 0 && w > 0)
            lo = x.t;
        else if (before > 0 && w <= 0 && x.t > lo)
            emit(lo, x.t);
    }
}

}  // namespace geom
