// A convex piece swept along a straight step, met by a line p(s) = o + s e.
// With tau the distance moved (0..len), a point of the line is inside when
// some (s, tau) has |w| <= r(h), h in [h0, h1], tau in [0, len]; w, h and r
// are affine in (s, tau), so that set is convex and bounded by a conic and
// up to four straight lines. The line's range is [min s, max s] over it,
// reached at a corner of two lines, where the conic crosses a line, or
// where the conic runs parallel to the tau axis (dQ/dtau = 0, a line too).
// Every such point that passes the constraints is a candidate; the extremes
// among them are exact.
#include "Platform/SimKit/SweepSolid.h"

#include <cmath>

namespace simkit {

namespace {

// A candidate may miss a constraint by this much (rounding): mm.
constexpr double kSlack = 1e-7;
// Ranges closer than this are one.
constexpr double kJoin = 1e-7;

struct Line2 {
    double c, s, t;  // c + s S + t T = 0
};

inline V3 lineOrigin(int axis, double u, double v)
{
    V3 o;
    o[nextAxis(axis)] = u;
    o[nextNextAxis(axis)] = v;
    return o;
}

}  // namespace

void mergeRanges(std::vector<Range>& out, std::size_t start)
{
    std::size_t const n = out.size();
    if (n - start < 2)
        return;
    for (std::size_t i = start + 1; i < n; ++i) {
        Range const r = out[i];
        std::size_t j = i;
        while (j > start && out[j - 1].lo > r.lo) {
            out[j] = out[j - 1];
            --j;
        }
        out[j] = r;
    }
    std::size_t w = start;
    for (std::size_t i = start + 1; i < n; ++i) {
        if (out[i].lo <= out[w].hi + kJoin)
            out[w].hi = std::max(out[w].hi, out[i].hi);
        else
            out[++w] = out[i];
    }
    out.resize(w + 1);
}

bool SweepSolid::Piece::range(int a, double u, double v, double* lo, double* hi) const
{
    PerAxis const& P = ax[a];
    double const d1 = u * P.n1u + v * P.n1v;
    if (d1 < P.lo1 || d1 > P.hi1)
        return false;
    double const d2 = u * P.n2u + v * P.n2v;
    if (d2 < P.lo2 || d2 > P.hi2)
        return false;

    V3 const q0 = lineOrigin(a, u, v) - base;
    double hc = 0;
    V3 w0 = q0;
    if (!ball) {
        hc = dot(q0, axis);
        w0 = q0 - hc * axis;
    }
    double const rc = r0 + k * (hc - h0);

    Line2 lines[5];
    int nLinear = 0;
    lines[nLinear++] = {0, 0, 1};
    lines[nLinear++] = {-len, 0, 1};
    if (!ball) {
        if (std::abs(P.hs) + std::abs(P.ht) > 1e-13) {
            lines[nLinear++] = {hc - h0, P.hs, P.ht};
            lines[nLinear++] = {hc - h1, P.hs, P.ht};
        } else if (hc < h0 - kSlack || hc > h1 + kSlack) {
            return false;  // the line keeps a height off the piece
        }
    }
    int nLines = nLinear;
    lines[nLines++] = {dot(w0, P.wt) - rc * P.rt, P.extS, P.extT};

    double smin = std::numeric_limits<double>::infinity();
    double smax = -smin;
    auto consider = [&](double s, double t) {
        if (!(t >= -kSlack && t <= len + kSlack))
            return;
        double const r = rc + s * P.rs + t * P.rt;
        if (r < -kSlack)
            return;
        if (!ball) {
            double const h = hc + s * P.hs + t * P.ht;
            if (h < h0 - kSlack || h > h1 + kSlack)
                return;
        }
        V3 const w = w0 + s * P.ws + t * P.wt;
        double const rr = std::max(r, 0.0) + kSlack;
        if (dot(w, w) > rr * rr)
            return;
        smin = std::min(smin, s);
        smax = std::max(smax, s);
    };

    // Corners of the linear constraints (tau = 0 and tau = len are parallel,
    // so are the two height lines).
    for (int i = 0; i < 2; ++i)
        for (int j = 2; j < nLinear; ++j) {
            Line2 const& A = lines[i];
            Line2 const& B = lines[j];
            double const det = A.s * B.t - A.t * B.s;
            if (std::abs(det) < 1e-13)
                continue;
            consider((B.c * A.t - A.c * B.t) / det, (A.c * B.s - A.s * B.c) / det);
        }

    // The conic Q = |w|^2 - r^2 = 0 along each line.
    for (int i = 0; i < nLines; ++i) {
        Line2 const& L = lines[i];
        double const nn = L.s * L.s + L.t * L.t;
        if (nn < 1e-26)
            continue;
        double const ps = -L.c * L.s / nn, pt = -L.c * L.t / nn;
        double const inv = 1 / std::sqrt(nn);
        double const ds = -L.t * inv, dt = L.s * inv;
        V3 const wP = w0 + ps * P.ws + pt * P.wt;
        V3 const wD = ds * P.ws + dt * P.wt;
        double const rP = rc + ps * P.rs + pt * P.rt;
        double const rD = ds * P.rs + dt * P.rt;
        double const qa = dot(wD, wD) - rD * rD;
        double const qb = dot(wP, wD) - rP * rD;
        double const qc = dot(wP, wP) - rP * rP;
        double const disc = qb * qb - qa * qc;
        if (disc < 0)
            continue;
        double const q = -(qb + std::copysign(std::sqrt(disc), qb));
        if (q != 0) {
            double const l1 = qc / q;
            consider(ps + l1 * ds, pt + l1 * dt);
            if (qa != 0) {
                double const l2 = q / qa;
                if (std::isfinite(l2))
                    consider(ps + l2 * ds, pt + l2 * dt);
            }
        } else if (qa != 0) {
            consider(ps, pt);
        }
    }
    if (!(smin <= smax))
        return false;
    *lo = smin;
    *hi = smax;
    return true;
}

void SweepSolid::addStep(RevolvedShape const& shape, V3 const& tip0, V3 const& tip1, V3 const& axisIn)
{
    V3 const axis = normalized(axisIn);
    V3 const move = tip1 - tip0;
    double const len = norm(move);
    V3 const dir = len > 0 ? (1 / len) * move : V3();
    std::size_t const first = m_pieces.size();

    auto finishPiece = [&](Piece& p, double rad0, double rad1, V3 c0, V3 c1) {
        // c0..c1: the piece's axis segment at the step's start (a point for a
        // ball), with the radii of its end discs (the ball's twice).
        double const radius = std::max(rad0, rad1);
        p.axis = axis;
        p.dir = dir;
        p.len = len;
        Box3& box = p.box;
        for (int end = 0; end < 2; ++end)
            for (V3 cc : {end ? c1 : c0, (end ? c1 : c0) + len * dir}) {
                double const re = end ? rad1 : rad0;
                for (int i = 0; i < 3; ++i) {
                    double const g = p.ball ? re : re * std::sqrt(std::max(0.0, 1 - axis[i] * axis[i]));
                    box.lo[i] = std::min(box.lo[i], cc[i] - g);
                    box.hi[i] = std::max(box.hi[i], cc[i] + g);
                }
            }
        for (int a = 0; a < 3; ++a) {
            V3 e;
            e[a] = 1;
            Piece::PerAxis& P = p.ax[a];
            if (p.ball) {
                P.ws = e;
                P.wt = -dir;
                P.hs = P.ht = 0;
            } else {
                P.hs = axis[a];
                P.ht = -dot(dir, axis);
                P.ws = e - P.hs * axis;
                P.wt = -(dir - dot(dir, axis) * axis);
            }
            P.rs = p.k * P.hs;
            P.rt = p.k * P.ht;
            P.extS = dot(P.ws, P.wt) - P.rs * P.rt;
            P.extT = dot(P.wt, P.wt) - P.rt * P.rt;

            // The shadow on the (u, v) plane lies in the parallelogram of the
            // axis segment and the move, grown by the radius.
            int const pa = nextAxis(a), qa = nextNextAxis(a);
            double const cu = c0[pa], cv = c0[qa];
            double const e1u = c1[pa] - c0[pa], e1v = c1[qa] - c0[qa];
            double const e2u = len * dir[pa], e2v = len * dir[qa];
            double const l1 = std::hypot(e1u, e1v), l2 = std::hypot(e2u, e2v);
            double n1u = 1, n1v = 0, n2u = 0, n2v = 1;
            if (l1 > 1e-12 && l2 > 1e-12 && std::abs(e1u * e2v - e1v * e2u) > 1e-9 * l1 * l2) {
                n1u = -e1v / l1, n1v = e1u / l1;
                n2u = -e2v / l2, n2v = e2u / l2;
            } else if (std::max(l1, l2) > 1e-12) {
                double const l = std::max(l1, l2);
                double const du = l1 >= l2 ? e1u : e2u, dv = l1 >= l2 ? e1v : e2v;
                n1u = du / l, n1v = dv / l;
                n2u = -n1v, n2v = n1u;
            }
            auto extent = [&](double nu, double nv, double* lo, double* hi) {
                double const d0 = cu * nu + cv * nv;
                double const d1 = e1u * nu + e1v * nv;
                double const d2 = e2u * nu + e2v * nv;
                double const grow = radius + 1e-6;
                *lo = d0 + std::min(0.0, d1) + std::min(0.0, d2) - grow;
                *hi = d0 + std::max(0.0, d1) + std::max(0.0, d2) + grow;
            };
            P.n1u = n1u, P.n1v = n1v, P.n2u = n2u, P.n2v = n2v;
            extent(n1u, n1v, &P.lo1, &P.hi1);
            extent(n2u, n2v, &P.lo2, &P.hi2);
        }
        m_bounds.add(box);
        m_pieces.push_back(p);
    };

    for (Frustum const& f : shape.frusta) {
        if (!(f.h1 > f.h0) || (f.r0 <= 0 && f.r1 <= 0))
            continue;
        Piece p;
        p.base = tip0;
        p.h0 = f.h0;
        p.h1 = f.h1;
        p.r0 = f.r0;
        p.k = (f.r1 - f.r0) / (f.h1 - f.h0);
        finishPiece(p, f.r0, f.r1, tip0 + f.h0 * axis, tip0 + f.h1 * axis);
    }
    for (Ball const& b : shape.balls) {
        if (!(b.r > 0))
            continue;
        Piece p;
        p.ball = true;
        p.base = tip0 + b.h * axis;
        p.r0 = b.r;
        finishPiece(p, b.r, b.r, p.base, p.base);
    }
    // The pieces of one step make a cluster; a step has a handful, a long
    // arc many steps.
    if (m_pieces.size() > first) {
        Cluster c{Box3(), int(first), int(m_pieces.size() - first)};
        for (std::size_t i = first; i < m_pieces.size(); ++i)
            c.box.add(m_pieces[i].box);
        m_clusters.push_back(c);
    }
}

void SweepSolid::finish()
{
    m_pieces.shrink_to_fit();
    m_clusters.shrink_to_fit();
}

void SweepSolid::ranges(int axis, double u, double v, std::vector<Range>& out) const
{
    int const pa = nextAxis(axis), qa = nextNextAxis(axis);
    if (u < m_bounds.lo[pa] || u > m_bounds.hi[pa] || v < m_bounds.lo[qa] || v > m_bounds.hi[qa])
        return;
    std::size_t const start = out.size();
    for (Cluster const& c : m_clusters) {
        if (u < c.box.lo[pa] || u > c.box.hi[pa] || v < c.box.lo[qa] || v > c.box.hi[qa])
            continue;
        for (int i = c.first; i < c.first + c.count; ++i) {
            double lo, hi;
            if (m_pieces[i].range(axis, u, v, &lo, &hi))
                out.push_back({lo, hi});
        }
    }
    mergeRanges(out, start);
}

}  // namespace simkit
