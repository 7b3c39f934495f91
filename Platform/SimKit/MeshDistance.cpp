/*
 * Answers nearest-point and signed-distance queries against a triangle mesh. The constructor
 * copies the corners, keeps the usable facets with their boxes and files those boxes in a grid of
 * bins. A query starts at the point's bin and widens ring by ring, pruning by box distance before
 * the exact triangle test. The entries of a bin index the facet and box arrays alike, so those two
 * must stay parallel. The sign comes from a separate ray test, not from the nearest facet.
 */
#include "Platform/SimKit/MeshDistance.h"

#include <cmath>

namespace simkit {

namespace {

inline double boxDistance2(Box3 const& b, V3 p)
{
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
        // At most one of the two differences is positive on an axis; between lo and hi both are
        // negative and the 0 wins, so a point in the box gets 0.
        double e = std::max({b.lo[i] - p[i], 0.0, p[i] - b.hi[i]});
        d2 += e * e;
    }
    return d2;
}

}  // namespace

V3 closestPointOnTriangle(V3 p, V3 a, V3 b, V3 c)
{
    // By the region of the point in the triangle's plane (vertex, edge, face).
    V3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    V3 bp = p - b;
    double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    double vc = d1 * d4 - d3 * d2;
    // d1 - d3 equals dot(ab, ab), so the ratio is the fraction of the way from a to b.
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + (d1 / (d1 - d3)) * ab;
    V3 cp = p - c;
    double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + (d2 / (d2 - d6)) * ac;
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    double denom = va + vb + vc;
    if (!(std::fabs(denom) > 0))  // degenerate: the nearest of the edges' ends
        return dot(p - a, p - a) <= dot(p - b, p - b) ? (dot(p - a, p - a) <= dot(p - c, p - c) ? a : c)
                                                      : (dot(p - b, p - b) <= dot(p - c, p - c) ? b : c);
    double v = vb / denom, w = vc / denom;
    return a + v * ab + w * ac;
}

MeshDistance::MeshDistance(topo::mesh::TriMesh3 const& mesh) : m_rays(mesh, 2)
{
    m_v.reserve(mesh.vertices.size());
    for (geom::PointNd<3> const& p : mesh.vertices)
        m_v.emplace_back(p[0], p[1], p[2]);
    std::vector<char> const finite = geom::finiteCorners(mesh);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        topo::mesh::TriMeshFacet const& t = mesh.faces[f];
        if (!geom::usableFacet(t, finite))
            continue;
        // Skipped facets shift positions in m_tris, so the facet's own number in the mesh is kept
        // for Nearest::facet.
        m_tris.push_back(Tri{{t.idx[0], t.idx[1], t.idx[2]}, static_cast<std::int32_t>(f)});
        Box3 b;
        for (int k = 0; k < 3; ++k)
            b.add(m_v[t.idx[k]]);
        m_boxes.push_back(b);
    }
    m_bins = BoxBins(m_boxes);
}

MeshDistance::Nearest MeshDistance::nearest(V3 p, double limit) const
{
    Nearest best;
    if (m_tris.empty() || !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
        return best;
    // Squared, so that candidates compare without a square root; best2 shrinks from here as facets
    // are found.
    double best2 = limit < std::numeric_limits<double>::infinity() ? limit * limit
                                                                    : std::numeric_limits<double>::infinity();
    int const n[3] = {m_bins.count(0), m_bins.count(1), m_bins.count(2)};
    int c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = m_bins.cellOf(p[i], i);
    Box3 const grid = m_bins.grid();
    double const h = m_bins.size();
    auto visitBin = [&](int x, int y, int z) {
        Box3 cell;
        cell.lo = grid.lo + h * V3(x, y, z);
        cell.hi = cell.lo + V3(h, h, h);
        // Strictly greater, so a bin at exactly the best distance is still searched for a tie.
        if (boxDistance2(cell, p) > best2)
            return;
        std::size_t bin = m_bins.bin(x, y, z);
        for (std::uint32_t const* k = m_bins.begin(bin); k != m_bins.end(bin); ++k) {
            Tri const& t = m_tris[*k];
            if (boxDistance2(m_boxes[*k], p) > best2)
                continue;
            V3 q = closestPointOnTriangle(p, m_v[t.idx[0]], m_v[t.idx[1]], m_v[t.idx[2]]);
            double d2 = dot(q - p, q - p);
            // Among the facets visited, equal distances go to the lower number, whatever order the
            // bins list them in. With none found yet, a facet exactly at the limit is accepted.
            if (d2 < best2 || (d2 == best2 && (best.facet < 0 || t.facet < best.facet))) {
                best2 = d2;
                best.point = q;
                best.facet = t.facet;
            }
        }
    };
    for (int r = 0;; ++r) {
        int lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::max(0, c[i] - r);
            hi[i] = std::min(n[i] - 1, c[i] + r);
        }
        // The shell of bins at Chebyshev distance r from the point's bin.
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y) {
                bool face = std::abs(z - c[2]) == r || std::abs(y - c[1]) == r;
                if (face) {
                    for (int x = lo[0]; x <= hi[0]; ++x)
                        visitBin(x, y, z);
                } else {
                    if (c[0] - r >= 0)
                        visitBin(c[0] - r, y, z);
                    if (r > 0 && c[0] + r < n[0])
                        visitBin(c[0] + r, y, z);
                }
            }
        // Nearest any bin outside the cube visited so far can be: the grid
        // beyond each face of the cube is a box.
        double bound2 = std::numeric_limits<double>::infinity();
        // With c = 4, r = 2 and n = 10 the cube holds bins 2 to 6, so the grid left over lies
        // below lo + 2h and above lo + 7h on this axis.
        for (int i = 0; i < 3; ++i) {
            if (c[i] - r > 0) {
                Box3 below = grid;
                below.hi[i] = grid.lo[i] + (c[i] - r) * h;
                bound2 = std::min(bound2, boxDistance2(below, p));
            }
            if (c[i] + r < n[i] - 1) {
                Box3 above = grid;
                above.lo[i] = grid.lo[i] + (c[i] + r + 1) * h;
                bound2 = std::min(bound2, boxDistance2(above, p));
            }
        }
        // The bound stays infinite once the cube covers the grid, which ends the loop even when no
        // facet was found.
        if (bound2 == std::numeric_limits<double>::infinity() || bound2 >= best2)
            break;
    }
    if (best.facet >= 0)
        best.distance = std::sqrt(best2);
    return best;
}

double MeshDistance::signedDistance(V3 p, double limit) const
{
    Nearest n = nearest(p, limit);
    // The limit stands in for the distance when nothing was found; the sign is still worked out
    // for the point itself.
    double d = n.facet >= 0 ? n.distance : limit;
    return inside(p) ? -d : d;
}

}  // namespace simkit
