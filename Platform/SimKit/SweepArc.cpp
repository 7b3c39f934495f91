#include "Platform/SimKit/SweepArc.h"

#include "Platform/SimKit/SweepSolid.h"

#include <cmath>

namespace simkit {

namespace {

constexpr double kAligned = 1e-12;

// The coordinate axis `a` lies along, or -1.
int alignedAxis(V3 a)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[k]) >= 1 - kAligned && std::abs(a[nextAxis(k)]) <= kAligned &&
            std::abs(a[nextNextAxis(k)]) <= kAligned)
            return k;
    return -1;
}

inline double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

bool ArcSweepSolid::suits(Pose const& start, V3 const& arcAxis, double heightChange)
{
    if (std::abs(heightChange) > 1e-12)
        return false;
    int const k = alignedAxis(normalized(start.axis));
    return k >= 0 && alignedAxis(normalized(arcAxis)) == k;
}

ArcSweepSolid::ArcSweepSolid(RevolvedShape const& shape, Pose const& start, V3 const& centre, V3 const& arcAxis,
                             double sweepDegrees)
    : m_shape(shape)
{
    V3 const A = normalized(start.axis);
    m_k = std::max(0, alignedAxis(A));
    int const X = nextAxis(m_k), Y = nextNextAxis(m_k);
    m_sign = A[m_k] > 0 ? 1 : -1;
    m_tipK = start.tip[m_k];
    m_cx = centre[X], m_cy = centre[Y];
    double const vx = start.tip[X] - m_cx, vy = start.tip[Y] - m_cy;
    m_radius = std::hypot(vx, vy);
    m_u0x = m_radius > 0 ? vx / m_radius : 1;
    m_u0y = m_radius > 0 ? vy / m_radius : 0;
    // Right-handed about the arc axis: counter-clockwise in (X, Y) when it
    // points along +k.
    m_sweep = sweepDegrees * M_PI / 180 * (normalized(arcAxis)[m_k] > 0 ? 1 : -1);
    m_sx = start.tip[X], m_sy = start.tip[Y];
    double const c = std::cos(m_sweep), s = std::sin(m_sweep);
    m_ex = m_cx + m_radius * (c * m_u0x - s * m_u0y);
    m_ey = m_cy + m_radius * (s * m_u0x + c * m_u0y);
    m_maxRadius = shape.maxRadius();

    if (shape.empty())
        return;
    // The path's box: its ends and the points of the circle facing along
    // the plane's axes that the arc passes.
    double xlo = std::min(m_sx, m_ex), xhi = std::max(m_sx, m_ex);
    double ylo = std::min(m_sy, m_ey), yhi = std::max(m_sy, m_ey);
    double const dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (auto const& d : dirs)
        if (inSweep(d[0], d[1])) {
            xlo = std::min(xlo, m_cx + m_radius * d[0]), xhi = std::max(xhi, m_cx + m_radius * d[0]);
            ylo = std::min(ylo, m_cy + m_radius * d[1]), yhi = std::max(yhi, m_cy + m_radius * d[1]);
        }
    double const z0 = m_tipK + m_sign * shape.bottom(), z1 = m_tipK + m_sign * shape.top();
    m_bounds.lo[X] = xlo - m_maxRadius, m_bounds.hi[X] = xhi + m_maxRadius;
    m_bounds.lo[Y] = ylo - m_maxRadius, m_bounds.hi[Y] = yhi + m_maxRadius;
    m_bounds.lo[m_k] = std::min(z0, z1), m_bounds.hi[m_k] = std::max(z0, z1);
}

bool ArcSweepSolid::inSweep(double vx, double vy) const
{
    if (std::abs(m_sweep) >= 2 * M_PI - 1e-12)
        return true;
    double d = std::atan2(cross2(m_u0x, m_u0y, vx, vy), m_u0x * vx + m_u0y * vy);
    if (m_sweep > 0) {
        if (d < 0)
            d += 2 * M_PI;
        return d <= m_sweep + 1e-12;
    }
    if (d > 0)
        d -= 2 * M_PI;
    return d >= m_sweep - 1e-12;
}

double ArcSweepSolid::distanceToArc(double x, double y) const
{
    double const vx = x - m_cx, vy = y - m_cy;
    // Within the arc's angles the nearest point of it is the radial one;
    // elsewhere an end.
    if (inSweep(vx, vy))
        return std::abs(std::hypot(vx, vy) - m_radius);
    return std::min(std::hypot(x - m_sx, y - m_sy), std::hypot(x - m_ex, y - m_ey));
}

void ArcSweepSolid::lineAgainstArc(double px, double py, double dx, double dy, double radius,
                                   std::vector<Range>& out) const
{
    double const inf = std::numeric_limits<double>::infinity();
    double const wx = px - m_cx, wy = py - m_cy;
    double const b = wx * dx + wy * dy, ww = wx * wx + wy * wy;
    // The annulus of the arc's circle, as one or two stretches.
    double a0 = inf, a1 = -inf;
    sphereChord(b, ww, m_radius + radius, &a0, &a1);
    if (!(a0 <= a1))
        return;  // the end discs lie inside the outer circle too
    Range ring[2] = {{a0, a1}, {0, -1}};
    double const inner = m_radius - radius;
    if (inner > 0) {
        double i0 = inf, i1 = -inf;
        sphereChord(b, ww, inner, &i0, &i1);
        if (i0 < i1) {
            ring[0] = {a0, i0};
            ring[1] = {i1, a1};
        }
    }
    // The wedge of the arc's angles: the line crosses each of its two rays
    // at most once; between the crossings it is wholly in or out.
    bool const full = std::abs(m_sweep) >= 2 * M_PI - 1e-12;
    double cuts[4];
    int nc = 0;
    cuts[nc++] = a0;
    if (!full) {
        double const ex = (m_ex - m_cx) / m_radius, ey = (m_ey - m_cy) / m_radius;
        for (auto const& u : {std::pair<double, double>(m_u0x, m_u0y), std::pair<double, double>(ex, ey)}) {
            double const det = cross2(u.first, u.second, dx, dy);
            if (std::abs(det) < 1e-15)
                continue;
            double const s = cross2(wx, wy, u.first, u.second) / det;
            double const lambda = cross2(wx, wy, dx, dy) / det;
            if (lambda >= 0 && s > a0 && s < a1)
                cuts[nc++] = s;
        }
        if (nc == 3 && cuts[1] > cuts[2])
            std::swap(cuts[1], cuts[2]);
    }
    cuts[nc++] = a1;
    for (int i = 0; i + 1 < nc; ++i) {
        double const lo = cuts[i], hi = cuts[i + 1];
        double const mid = 0.5 * (lo + hi);
        if (!full && !inSweep(wx + mid * dx, wy + mid * dy))
            continue;
        for (Range const& r : ring) {
            double const l = std::max(lo, r.lo), h = std::min(hi, r.hi);
            if (l <= h)
                out.push_back({l, h});
        }
    }
    for (auto const& e : {std::pair<double, double>(m_sx, m_sy), std::pair<double, double>(m_ex, m_ey)}) {
        double const qx = px - e.first, qy = py - e.second;
        double l = inf, h = -inf;
        sphereChord(qx * dx + qy * dy, qx * qx + qy * qy, radius, &l, &h);
        if (l <= h)
            out.push_back({l, h});
    }
}

void ArcSweepSolid::ranges(int axis, double u, double v, std::vector<Range>& out) const
{
    int const pa = nextAxis(axis), qa = nextNextAxis(axis);
    if (u < m_bounds.lo[pa] || u > m_bounds.hi[pa] || v < m_bounds.lo[qa] || v > m_bounds.hi[qa])
        return;
    std::size_t const start = out.size();
    if (axis == m_k) {
        // Along the tool axis: (u, v) is the point in the plane.
        double const d = distanceToArc(u, v);
        if (d > m_maxRadius)
            return;
        for (Frustum const& f : m_shape.frusta) {
            if (!(f.h1 > f.h0))
                continue;
            double lo, hi;
            if (frustumHeightsReaching(f.h0, f.h1, f.r0, (f.r1 - f.r0) / (f.h1 - f.h0), d, &lo, &hi)) {
                double const z0 = m_tipK + m_sign * lo, z1 = m_tipK + m_sign * hi;
                out.push_back({std::min(z0, z1), std::max(z0, z1)});
            }
        }
        for (Ball const& b : m_shape.balls)
            if (d <= b.r) {
                double const half = std::sqrt(b.r * b.r - d * d);
                double const z0 = m_tipK + m_sign * (b.h - half), z1 = m_tipK + m_sign * (b.h + half);
                out.push_back({std::min(z0, z1), std::max(z0, z1)});
            }
    } else {
        // Across it: one height, so the union of the pieces there is one
        // disc, swept along the arc.
        double const zk = pa == m_k ? u : v, w = pa == m_k ? v : u;
        double const h = m_sign * (zk - m_tipK);
        double radius = -1;
        for (Frustum const& f : m_shape.frusta)
            if (h >= f.h0 && h <= f.h1 && f.h1 > f.h0)
                radius = std::max(radius, f.r0 + (f.r1 - f.r0) * (h - f.h0) / (f.h1 - f.h0));
        for (Ball const& b : m_shape.balls)
            if (std::abs(h - b.h) <= b.r)
                radius = std::max(radius, std::sqrt(b.r * b.r - (h - b.h) * (h - b.h)));
        if (radius <= 0)
            return;
        // The line runs along X when the axis after k is its own.
        if (axis == nextAxis(m_k))
            lineAgainstArc(0, w, 1, 0, radius, out);
        else
            lineAgainstArc(w, 0, 0, 1, radius, out);
    }
    // Rounding must not carry a range past the bounds.
    for (std::size_t i = start; i < out.size(); ++i) {
        out[i].lo = std::max(out[i].lo, m_bounds.lo[axis]);
        out[i].hi = std::min(out[i].hi, m_bounds.hi[axis]);
        if (out[i].lo > out[i].hi)
            out[i].hi = out[i].lo;
    }
    mergeRanges(out, start);
}

}  // namespace simkit
