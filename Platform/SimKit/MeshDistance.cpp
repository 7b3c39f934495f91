#include "Platform/SimKit/MeshDistance.h"

#include <cmath>

namespace simkit {

namespace {

inline double boxDistance2(Box3 const& b, V3 p)
{
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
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
    std::size_t const nv = mesh.vertices.size();
    m_v.reserve(nv);
    std::vector<char> finite(nv);
    for (std::size_t i = 0; i < nv; ++i) {
        geom::PointNd<3> const& p = mesh.vertices[i];
        m_v.emplace_back(p[0], p[1], p[2]);
        finite[i] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    }
    Box3 all;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        topo::mesh::TriMeshFacet const& t = mesh.faces[f];
        bool ok = true;
        for (int k = 0; k < 3; ++k)
            ok = ok && t.idx[k] >= 0 && static_cast<std::size_t>(t.idx[k]) < nv && finite[t.idx[k]];
        if (!ok)
            continue;
        Tri tri{{t.idx[0], t.idx[1], t.idx[2]}, static_cast<std::int32_t>(f), Box3()};
        for (int k = 0; k < 3; ++k)
            tri.box.add(m_v[t.idx[k]]);
        all.add(tri.box);
        m_tris.push_back(tri);
    }
    if (m_tris.empty())
        return;
    // Cubic bins, about one per facet; coarser when big facets would fill
    // too many of them.
    V3 ext = all.hi - all.lo;
    double diag = std::max(norm(ext), 1e-9);
    double vol = 1;
    for (int i = 0; i < 3; ++i)
        vol *= std::max(ext[i], diag * 1e-3);
    double target = static_cast<double>(m_tris.size());
    for (;;) {
        m_h = std::cbrt(vol / target);
        for (int i = 0; i < 3; ++i)
            m_h = std::max(m_h, std::max(ext[i], diag * 1e-3) / 512);
        m_inv = 1 / m_h;
        m_origin = all.lo;
        for (int i = 0; i < 3; ++i)
            m_n[i] = std::max(1, static_cast<int>(std::ceil(ext[i] * m_inv)));
        std::size_t entries = 0;
        for (Tri const& t : m_tris) {
            std::size_t cells = 1;
            for (int i = 0; i < 3; ++i)
                cells *= static_cast<std::size_t>(
                    std::min(m_n[i] - 1, static_cast<int>((t.box.hi[i] - m_origin[i]) * m_inv)) -
                    std::min(m_n[i] - 1, static_cast<int>((t.box.lo[i] - m_origin[i]) * m_inv)) + 1);
            entries += cells;
        }
        if (entries <= 32 * m_tris.size() + 4096 || target <= 1)
            break;
        target = std::max(1.0, target / 4);
    }
    auto cellOf = [&](double c, int i) {
        return std::max(0, std::min(m_n[i] - 1, static_cast<int>(std::floor((c - m_origin[i]) * m_inv))));
    };
    std::size_t const cells = static_cast<std::size_t>(m_n[0]) * m_n[1] * m_n[2];
    m_binStart.assign(cells + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::uint32_t> fill;
        if (pass == 1) {
            for (std::size_t b = 1; b <= cells; ++b)
                m_binStart[b] += m_binStart[b - 1];
            m_binTris.resize(m_binStart.back());
            fill.assign(m_binStart.begin(), m_binStart.end() - 1);
        }
        for (std::size_t k = 0; k < m_tris.size(); ++k) {
            Box3 const& b = m_tris[k].box;
            int lo[3], hi[3];
            for (int i = 0; i < 3; ++i) {
                lo[i] = cellOf(b.lo[i], i);
                hi[i] = cellOf(b.hi[i], i);
            }
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x) {
                        std::size_t bin = (static_cast<std::size_t>(z) * m_n[1] + y) * m_n[0] + x;
                        if (pass == 0)
                            ++m_binStart[bin + 1];
                        else
                            m_binTris[fill[bin]++] = static_cast<std::uint32_t>(k);
                    }
        }
    }
}

MeshDistance::Nearest MeshDistance::nearest(V3 p, double limit) const
{
    Nearest best;
    if (m_tris.empty() || !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
        return best;
    double best2 = limit < std::numeric_limits<double>::infinity() ? limit * limit
                                                                    : std::numeric_limits<double>::infinity();
    int c[3];
    for (int i = 0; i < 3; ++i) {
        double b = std::floor((p[i] - m_origin[i]) * m_inv);
        c[i] = b < 0 ? 0 : b >= m_n[i] ? m_n[i] - 1 : static_cast<int>(b);
    }
    auto visitBin = [&](int x, int y, int z) {
        std::size_t bin = (static_cast<std::size_t>(z) * m_n[1] + y) * m_n[0] + x;
        for (std::uint32_t k = m_binStart[bin]; k < m_binStart[bin + 1]; ++k) {
            Tri const& t = m_tris[m_binTris[k]];
            if (boxDistance2(t.box, p) > best2)
                continue;
            V3 q = closestPointOnTriangle(p, m_v[t.idx[0]], m_v[t.idx[1]], m_v[t.idx[2]]);
            double d2 = dot(q - p, q - p);
            if (d2 < best2 || (d2 == best2 && best.facet < 0) || (d2 == best2 && t.facet < best.facet)) {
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
            hi[i] = std::min(m_n[i] - 1, c[i] + r);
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
                    if (r > 0 && c[0] + r < m_n[0])
                        visitBin(c[0] + r, y, z);
                }
            }
        // Nearest any bin outside the cube visited so far can be: the grid
        // beyond each face of the cube is a box.
        double bound2 = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 3; ++i) {
            Box3 grid;
            grid.lo = m_origin;
            grid.hi = m_origin + m_h * V3(m_n[0], m_n[1], m_n[2]);
            if (c[i] - r > 0) {
                Box3 below = grid;
                below.hi[i] = m_origin[i] + (c[i] - r) * m_h;
                bound2 = std::min(bound2, boxDistance2(below, p));
            }
            if (c[i] + r < m_n[i] - 1) {
                Box3 above = grid;
                above.lo[i] = m_origin[i] + (c[i] + r + 1) * m_h;
                bound2 = std::min(bound2, boxDistance2(above, p));
            }
        }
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
    double d = n.facet >= 0 ? n.distance : limit;
    return inside(p) ? -d : d;
}

}  // namespace simkit
