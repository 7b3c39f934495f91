#include "GeomImpl/MeshRays.h"

#include <cmath>
#include <limits>

namespace geom {

namespace {

// Error-free transformations: a + b = x + y and a * b = x + y exactly.
inline void twoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    double bv = x - a;
    double av = x - bv;
    y = (a - av) + (b - bv);
}

inline void twoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    y = std::fma(a, b, -x);
}

// Adds b to the nonoverlapping expansion e[0..n) (smallest first), keeping
// it nonoverlapping and free of zeros; returns the new length.
int growExpansion(double* e, int n, double b)
{
    double q = b;
    int m = 0;
    for (int i = 0; i < n; ++i) {
        double sum, err;
        twoSum(q, e[i], sum, err);
        q = sum;
        if (err != 0)
            e[m++] = err;
    }
    if (q != 0)
        e[m++] = q;
    return m;
}

// Exact sign of (bx - ax) * (cy - ay) - (by - ay) * (cx - ax).
int orient2dExact(double ax, double ay, double bx, double by, double cx, double cy)
{
    double d[4][2];
    twoSum(bx, -ax, d[0][0], d[0][1]);
    twoSum(cy, -ay, d[1][0], d[1][1]);
    twoSum(by, -ay, d[2][0], d[2][1]);
    twoSum(cx, -ax, d[3][0], d[3][1]);
    double e[32];
    int n = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double x, y;
            twoProduct(d[0][i], d[1][j], x, y);
            n = growExpansion(e, n, y);
            n = growExpansion(e, n, x);
            twoProduct(d[2][i], d[3][j], x, y);
            n = growExpansion(e, n, -y);
            n = growExpansion(e, n, -x);
        }
    // The largest component is the last and carries the sign.
    return n == 0 ? 0 : (e[n - 1] > 0 ? 1 : -1);
}

// Bin of coordinate c; one function for triangles and queries, monotone in
// c, so a point inside a triangle's box finds the triangle in its bin.
inline int binOf(double c, double c0, double inv, int n)
{
    double b = std::floor((c - c0) * inv);
    if (!(b >= 0))
        return 0;
    return b >= n ? n - 1 : static_cast<int>(b);
}

}  // namespace

int orient2dSign(double ax, double ay, double bx, double by, double cx, double cy)
{
    double l = (bx - ax) * (cy - ay);
    double r = (by - ay) * (cx - ax);
    double det = l - r;
    // Bound on the rounding error of det (Shewchuk's first stage).
    double const bound = 3.3306690738754716e-16 * (std::fabs(l) + std::fabs(r));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    return orient2dExact(ax, ay, bx, by, cx, cy);
}

int orient2dSignPerturbed(double ax, double ay, double bx, double by, double cx, double cy)
{
    int s = orient2dSign(ax, ay, bx, by, cx, cy);
    if (s != 0)
        return s;
    // d/de of the orientation for c + (e, e^2): -(by - ay), then bx - ax.
    if (by != ay)
        return by > ay ? -1 : 1;
    if (bx != ax)
        return bx > ax ? 1 : -1;
    return 0;
}

std::vector<char> finiteCorners(topo::mesh::TriMesh3 const& mesh)
{
    std::vector<char> finite(mesh.vertices.size());
    for (std::size_t i = 0; i < finite.size(); ++i) {
        PointNd<3> const& p = mesh.vertices[i];
        finite[i] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    }
    return finite;
}

MeshRays::MeshRays(topo::mesh::TriMesh3 const& mesh, int axis) : m_axis(axis)
{
    int const ia = (axis + 1) % 3, ib = (axis + 2) % 3;
    std::size_t const nv = mesh.vertices.size();
    m_uvt.resize(3 * nv);
    for (std::size_t i = 0; i < nv; ++i) {
        PointNd<3> const& p = mesh.vertices[i];
        m_uvt[3 * i] = p[ia];
        m_uvt[3 * i + 1] = p[ib];
        m_uvt[3 * i + 2] = p[axis];
    }
    std::vector<char> const finite = finiteCorners(mesh);
    double u0 = std::numeric_limits<double>::infinity(), v0 = u0, u1 = -u0, v1 = -u0;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        topo::mesh::TriMeshFacet const& t = mesh.faces[f];
        if (!usableFacet(t, finite))
            continue;
        double const* a = &m_uvt[3 * t.idx[0]];
        double const* b = &m_uvt[3 * t.idx[1]];
        double const* c = &m_uvt[3 * t.idx[2]];
        int turn = orient2dSign(a[0], a[1], b[0], b[1], c[0], c[1]);
        if (turn == 0)
            continue;
        m_tris.push_back(Tri{{t.idx[0], t.idx[1], t.idx[2]}, static_cast<std::int32_t>(f), turn});
        for (double const* p : {a, b, c}) {
            u0 = std::min(u0, p[0]);
            u1 = std::max(u1, p[0]);
            v0 = std::min(v0, p[1]);
            v1 = std::max(v1, p[1]);
        }
    }
    if (m_tris.empty())
        return;
    // About one bin per triangle, shaped like the projection; coarser when
    // long triangles would fill too many bins.
    double const du = std::max(u1 - u0, 1e-300), dv = std::max(v1 - v0, 1e-300);
    double target = static_cast<double>(m_tris.size());
    auto range = [&](Tri const& t, int* i0, int* i1, int* j0, int* j1) {
        double const *a = &m_uvt[3 * t.idx[0]], *b = &m_uvt[3 * t.idx[1]], *c = &m_uvt[3 * t.idx[2]];
        *i0 = binOf(std::min({a[0], b[0], c[0]}), m_u0, m_invU, m_nu);
        *i1 = binOf(std::max({a[0], b[0], c[0]}), m_u0, m_invU, m_nu);
        *j0 = binOf(std::min({a[1], b[1], c[1]}), m_v0, m_invV, m_nv);
        *j1 = binOf(std::max({a[1], b[1], c[1]}), m_v0, m_invV, m_nv);
    };
    for (;;) {
        double nu = std::sqrt(target * du / dv), nvb = target / std::max(nu, 1.0);
        m_nu = static_cast<int>(std::min(2048.0, std::max(1.0, std::ceil(nu))));
        m_nv = static_cast<int>(std::min(2048.0, std::max(1.0, std::ceil(nvb))));
        m_u0 = u0;
        m_v0 = v0;
        m_invU = m_nu / du;
        m_invV = m_nv / dv;
        std::size_t entries = 0;
        for (Tri const& t : m_tris) {
            int i0, i1, j0, j1;
            range(t, &i0, &i1, &j0, &j1);
            entries += static_cast<std::size_t>(i1 - i0 + 1) * static_cast<std::size_t>(j1 - j0 + 1);
        }
        if ((entries <= 16 * m_tris.size() + 4096 || (m_nu == 1 && m_nv == 1)) && entries < 0xffffffffu)
            break;
        target = std::max(1.0, target / 4);
    }
    m_binStart.assign(static_cast<std::size_t>(m_nu) * m_nv + 1, 0);
    for (Tri const& t : m_tris) {
        int i0, i1, j0, j1;
        range(t, &i0, &i1, &j0, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                ++m_binStart[static_cast<std::size_t>(j) * m_nu + i + 1];
    }
    for (std::size_t b = 1; b < m_binStart.size(); ++b)
        m_binStart[b] += m_binStart[b - 1];
    m_binTris.resize(m_binStart.back());
    std::vector<std::uint32_t> fill(m_binStart.begin(), m_binStart.end() - 1);
    for (std::size_t k = 0; k < m_tris.size(); ++k) {
        int i0, i1, j0, j1;
        range(m_tris[k], &i0, &i1, &j0, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                m_binTris[fill[static_cast<std::size_t>(j) * m_nu + i]++] = static_cast<std::uint32_t>(k);
    }
    m_uMin = u0;
    m_uMax = u1;
    m_vMin = v0;
    m_vMax = v1;
}

namespace {

// Whether the line at (u, v) meets facet abc (corners u, v, t; `turn` the
// sign of its projection) and at which t. Closed: the facet's closed
// projection counts; else the tie rule of orient2dSignPerturbed.
template <bool Closed>
inline bool hitFacet(double const* a, double const* b, double const* c, int turn, double u, double v, double* t)
{
    if (u < std::min({a[0], b[0], c[0]}) || u > std::max({a[0], b[0], c[0]}) || v < std::min({a[1], b[1], c[1]}) ||
        v > std::max({a[1], b[1], c[1]}))
        return false;
    if (Closed) {
        if (orient2dSign(a[0], a[1], b[0], b[1], u, v) == -turn || orient2dSign(b[0], b[1], c[0], c[1], u, v) == -turn ||
            orient2dSign(c[0], c[1], a[0], a[1], u, v) == -turn)
            return false;
    } else if (orient2dSignPerturbed(a[0], a[1], b[0], b[1], u, v) != turn ||
               orient2dSignPerturbed(b[0], b[1], c[0], c[1], u, v) != turn ||
               orient2dSignPerturbed(c[0], c[1], a[0], a[1], u, v) != turn) {
        return false;
    }
    // Depth by the barycentric weights from the first corner, kept to the
    // facet's range (a facet nearly edge on divides by almost nothing).
    double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    double wb = ((u - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (v - a[1])) / det;
    double wc = ((b[0] - a[0]) * (v - a[1]) - (u - a[0]) * (b[1] - a[1])) / det;
    double z = a[2] + wb * (b[2] - a[2]) + wc * (c[2] - a[2]);
    *t = std::min(std::max(z, std::min({a[2], b[2], c[2]})), std::max({a[2], b[2], c[2]}));
    return true;
}

}  // namespace

template <class F>
void MeshRays::visit(double u, double v, F&& f) const
{
    if (m_tris.empty() || !(u >= m_uMin && u <= m_uMax && v >= m_vMin && v <= m_vMax))
        return;
    std::size_t bin = static_cast<std::size_t>(binOf(v, m_v0, m_invV, m_nv)) * m_nu + binOf(u, m_u0, m_invU, m_nu);
    for (std::uint32_t k = m_binStart[bin]; k < m_binStart[bin + 1]; ++k) {
        Tri const& t = m_tris[m_binTris[k]];
        double z;
        if (hitFacet<false>(&m_uvt[3 * t.idx[0]], &m_uvt[3 * t.idx[1]], &m_uvt[3 * t.idx[2]], t.turn, u, v, &z))
            f(t, z);
    }
}

void MeshRays::crossings(double u, double v, std::vector<RayCrossing>& out) const
{
    visit(u, v, [&](Tri const& t, double z) { out.push_back(RayCrossing{z, t.facet, -t.turn}); });
}

void MeshRays::raiseTops(double u0, double v0, double step, int nu, int nv, double* top) const
{
    if (nu <= 0 || nv <= 0 || !(step > 0))
        return;
    // Node index as a double kept to [lo, hi] first: a facet far off the
    // lattice would overflow an int.
    auto node = [](double x, int lo, int hi) { return !(x >= lo) ? lo : x > hi ? hi : static_cast<int>(x); };
    for (Tri const& t : m_tris) {
        double const *a = &m_uvt[3 * t.idx[0]], *b = &m_uvt[3 * t.idx[1]], *c = &m_uvt[3 * t.idx[2]];
        int i0 = node(std::floor((std::min({a[0], b[0], c[0]}) - u0) / step - 0.5), 0, nu - 1);
        int i1 = node(std::ceil((std::max({a[0], b[0], c[0]}) - u0) / step - 0.5), 0, nu - 1);
        int j0 = node(std::floor((std::min({a[1], b[1], c[1]}) - v0) / step - 0.5), 0, nv - 1);
        int j1 = node(std::ceil((std::max({a[1], b[1], c[1]}) - v0) / step - 0.5), 0, nv - 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                double z;
                if (hitFacet<true>(a, b, c, t.turn, u0 + (i + 0.5) * step, v0 + (j + 0.5) * step, &z)) {
                    double& h = top[static_cast<std::size_t>(j) * nu + i];
                    h = std::max(h, z);
                }
            }
    }
}

int MeshRays::winding(double u, double v, double t) const
{
    int w = 0;
    visit(u, v, [&](Tri const& tri, double z) {
        if (z < t)
            w -= tri.turn;
    });
    return w;
}

}  // namespace geom
