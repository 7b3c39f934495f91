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

#include "Platform/SimKit/KeptBlocks.h"
#include "Platform/SimKit/Lanes4.h"
#include "Platform/SimKit/MinMax.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace simkit {

namespace {

// A candidate may miss a constraint by this much (rounding): mm.
constexpr double kSlack = 1e-7;
constexpr double kJoin = kRangeJoin;

#if defined(__x86_64__) && defined(__GNUC__)
// Set at load, so the commonest asks test no guard (whose first-call path
// would have them save registers).
bool const g_avx = laneKind() >= 1;
bool const g_wide = laneKind() == 2;
#endif

struct Line2 {
    double c, s, t;  // c + s S + t T = 0
};

// On a move that rises ht per unit moved, the stretch [ta, tb] of
// [0, len] at which heights h0..h1 of the piece stand at height hc.
inline bool riseStretch(double h0, double h1, double len, double hc, double ht, double* ta, double* tb)
{
    double t0 = (h0 - hc) / ht, t1 = (h1 - hc) / ht;
    if (t0 > t1)
        std::swap(t0, t1);
    *ta = std::max(0.0, t0);
    *tb = std::min(len, t1);
    return !(*ta > *tb);
}

// std::hypot() but for a zero side, where it is the other's magnitude bit
// for bit: a tool along an axis has many.
inline double hypotOf(double x, double y)
{
    if (x == 0)
        return std::abs(y);
    if (y == 0)
        return std::abs(x);
    return std::hypot(x, y);
}

inline V3 lineOrigin(int axis, double u, double v)
{
    switch (axis) {
    case 0:
        return V3(0, u, v);
    case 1:
        return V3(v, 0, u);
    default:
        return V3(u, v, 0);
    }
}

}  // namespace

void mergeRangesMany(std::vector<Range>& out, std::size_t start)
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

namespace {

// Where c + s g lies in [a, b] (g may be 0; ig = 1 / g): narrows [lo, hi].
// Inlined: GCC would make a call of it in range()'s capsules.
inline __attribute__((always_inline)) void slab(double c, double g, double ig, double a, double b, double* lo, double* hi)
{
    if (g == 0) {
        if (c < a || c > b)
            *hi = -std::numeric_limits<double>::infinity();
        return;
    }
    double s0 = (a - c) * ig, s1 = (b - c) * ig;
    if (s0 > s1)
        std::swap(s0, s1);
    *lo = std::max(*lo, s0);
    *hi = std::min(*hi, s1);
}

}  // namespace

namespace {

// The 2-D capsule of across(): the line at offsets we = w0.e, ww = w0.w0,
// wd = w0.d and wm = w0.m against radius r swept over [ga, gb] along d.
// kFromZero: ga is 0 (a level move), whose terms in the start disc drop out
// bit for bit (ww is never -0, wd is finite).
template <bool kFromZero = false>
inline __attribute__((always_inline)) bool acrossCapsule(SweepSolid::Piece::PerAxis const& P, double r, double ga,
                                                         double gb, double we, double ww, double wd, double wm,
                                                         double* lo, double* hi)
{
    double const inf = std::numeric_limits<double>::infinity();
    double smin = inf, smax = -inf;
    if (gb > ga) {
        // The band between the end discs first: no root to take, and where
        // it holds the range the discs need none either.
        double blo = -inf, bhi = inf;
        slab(wm, P.em, P.iem, -r, r, &blo, &bhi);
        slab(wd, P.ed, P.ied, ga, gb, &blo, &bhi);
        if (blo <= bhi && std::isfinite(blo) && std::isfinite(bhi)) {
            smin = blo;
            smax = bhi;
        }
    }
    // Both discs against the band alone, so their roots can be taken side
    // by side.
    double const ceA = we - ga * P.ed, ceB = we - gb * P.ed;
    bool const needA = !(-ceA - r >= smin && -ceA + r <= smax);
    bool const needB = gb > ga && !(-ceB - r >= smin && -ceB + r <= smax);
    double const discA = !needA ? -1 : kFromZero ? ceA * ceA - (ww - r * r) : ceA * ceA - (ww - 2 * ga * wd + ga * ga - r * r);
    double const discB = needB ? ceB * ceB - (ww - 2 * gb * wd + gb * gb - r * r) : -1;
    if (discA >= 0) {
        double const root = std::sqrt(discA);
        smin = std::min(smin, -ceA - root);
        smax = std::max(smax, -ceA + root);
    }
    if (discB >= 0) {
        double const root = std::sqrt(discB);
        smin = std::min(smin, -ceB - root);
        smax = std::max(smax, -ceB + root);
    }
    if (!(smin <= smax))
        return false;
    *lo = smin;
    *hi = smax;
    return true;
}


}  // namespace

inline __attribute__((always_inline)) bool SweepSolid::Piece::across(PerAxis const& P, V3 const& w0, double hc,
                                                                      double* lo, double* hi) const
{
    // The line lies across the axis, so the height h = hc + tau ht does not
    // change along it: the move is cut to the stretch of tau inside the
    // piece's heights, whose radius then stays (a cone only on a level
    // move). In the cross-section the line meets the 2-D capsule of that
    // stretch of the tip's path, g per unit of tau.
    double r, ga, gb;
    if (P.ht == 0) {
        if (hc < h0Lo || hc > h1Hi)
            return false;
        r = P.rLevel >= 0 ? P.rLevel : std::max(0.0, r0 + k * (std::clamp(hc, h0, h1) - h0));
        return acrossCapsule<true>(P, r, 0, P.gLevel, dot(w0, P.ws), dot(w0, w0), dot(w0, P.d), dot(w0, P.m), lo,
                                   hi);
    } else {
        double ta, tb;
        if (!riseStretch(h0, h1, len, hc, P.ht, &ta, &tb))
            return false;
        r = r0;
        ga = ta * P.gl, gb = tb * P.gl;  // along d
    }
    return acrossCapsule(P, r, ga, gb, dot(w0, P.ws), dot(w0, w0), dot(w0, P.d), dot(w0, P.m), lo, hi);
}

namespace {

// A level capsule's end discs on the line, widening [smin, smax] (both
// forms of the capsule keep the same constants under the same names).
template <class C>
inline __attribute__((always_inline)) void endDiscs(C const& c, double ww, double wd, bool needA, bool needB,
                                                    double* smin, double* smax)
{
    double const discA = !needA ? -1 : c.ceA2 - (ww - c.rr);
    double const discB = needB ? c.ceB2 - (ww - c.g2 * wd + c.gg - c.rr) : -1;
    if (discA >= 0) {
        double const root = std::sqrt(discA);
        *smin = std::min(*smin, c.nceA - root);
        *smax = std::max(*smax, c.nceA + root);
    }
    if (discB >= 0) {
        double const root = std::sqrt(discB);
        *smin = std::min(*smin, c.nceB - root);
        *smax = std::max(*smax, c.nceB + root);
    }
}

// acrossCapsule<true>() of a PerAxis::fast piece, whose radius, move and
// offset along the line stay: the same operations on the same values, with
// those done once per move.
inline __attribute__((always_inline)) bool levelCapsule(SweepSolid::Piece::PerAxis const& P, double qj, double* lo,
                                                        double* hi)
{
    double const inf = std::numeric_limits<double>::infinity();
    double const ww = P.qaqa + qj * qj, wd = P.qad + qj * P.dj;
    double smin = inf, smax = -inf;
    if (P.band) {
        double const wm = P.qam + qj * P.mj;
        double blo = -inf, bhi = inf;
        if (P.em0) {
            if (wm < P.nr || wm > P.rLevel)
                bhi = -inf;
        } else {
            blo = std::max(blo, (P.a1 - wm) * P.iem);
            bhi = std::min(bhi, (P.b1 - wm) * P.iem);
        }
        if (P.ed0) {
            if (wd < 0 || wd > P.gLevel)
                bhi = -inf;
        } else {
            blo = std::max(blo, (P.a2 - wd) * P.ied);
            bhi = std::min(bhi, (P.b2 - wd) * P.ied);
        }
        if (blo <= bhi && std::isfinite(blo) && std::isfinite(bhi)) {
            smin = blo;
            smax = bhi;
        }
    }
    bool const needA = !(P.aLoA >= smin && P.aHiA <= smax);
    bool const needB = P.band && !(P.aLoB >= smin && P.aHiB <= smax);
    endDiscs(P, ww, wd, needA, needB, &smin, &smax);
    if (!(smin <= smax))
        return false;
    *lo = smin;
    *hi = smax;
    return true;
}

}  // namespace

// across() for a level cylinder whose axis lies along a coordinate axis
// (PerAxis::fast): the zero parts of the axis drop out of every product,
// bit for bit, as long as the line's offsets off it are not zero (the
// caller checks qj; Qa is checked once).
inline __attribute__((always_inline)) bool SweepSolid::Piece::acrossLevel(PerAxis const& P, double hc, double qj,
                                                                          double* lo, double* hi) const
{
    if (hc < h0Lo || hc > h1Hi)
        return false;
    return levelCapsule(P, qj, lo, hi);
}

// across() on a move with a rise (PerAxis::rampFast), the line off the
// tip's coordinate (qj not 0): its offsets drop out as on a level move.
inline __attribute__((always_inline)) bool SweepSolid::Piece::acrossRamp(PerAxis const& P, double qk, double qj,
                                                                         double* lo, double* hi) const
{
    double const hc = P.sigma * qk;
    double ta, tb;
    if (!riseStretch(h0, h1, len, hc, P.ht, &ta, &tb))
        return false;
    double const ww = P.qaqa + qj * qj, wd = P.qad + qj * P.dj, wm = P.qam + qj * P.mj;
    return acrossCapsule(P, r0, ta * P.gl, tb * P.gl, P.qa, ww, wd, wm, lo, hi);
}

__attribute__((noinline)) bool SweepSolid::Piece::range(int a, double u, double v, double* lo, double* hi, double* stepDistance) const
{
    PerAxis const* PP = &ax[a];
    asm("" : "+r"(PP));  // as in ranges()
    PerAxis const& P = *PP;
    if (P.fast) {
        // Every caller has passed the piece's box first, and for such a
        // piece the two slabs below are that box grown by a hair: they
        // would pass the line too.
        double const qk = (P.kIsU ? u : v) - P.bk, qj = (P.kIsU ? v : u) - P.bj;
        if (qj != 0)
            return acrossLevel(P, P.sigma * qk, qj, lo, hi);
        double n1u, n1v, lo1, hi1, n2u, n2v, lo2, hi2;
        slabsOf(a, &n1u, &n1v, &lo1, &hi1, &n2u, &n2v, &lo2, &hi2);
        double const d1 = u * n1u + v * n1v;
        if (d1 < lo1 || d1 > hi1)
            return false;
        double const d2 = u * n2u + v * n2v;
        if (d2 < lo2 || d2 > hi2)
            return false;
    } else if (!P.inSlabs(u, v)) {
        return false;
    }
    if (P.alongFast) {
        // The axis exactly along the line: the height is the tip's own and
        // w0 the line's offset from it, bit for bit, when neither part of
        // that offset is zero.
        double const qu = u - P.bu, qv = v - P.bv;
        if (qu != 0 && qv != 0)
            return along(P, lineOrigin(a, qu, qv), P.hcAlong, lo, hi, stepDistance);
    }
    if (P.rampFast) {
        // The steps of a helix, most of them.
        double const qk = (P.kIsU ? u : v) - P.bk, qj = (P.kIsU ? v : u) - P.bj;
        if (qj != 0)
            return acrossRamp(P, qk, qj, lo, hi);
    }

    V3 const q0 = lineOrigin(a, u, v) - base;
    if (ball)
        return capsule(P, q0, q0[a], lo, hi);
    double const hc = dot(q0, axis);
    V3 const w0 = q0 - hc * axis;
    switch (P.kind) {
    case PerAxis::kAlong:
        return along(P, w0, hc, lo, hi, stepDistance);
    case PerAxis::kAcross:
        return across(P, w0, hc, lo, hi);
    default:
        return general(P, w0, hc, lo, hi);
    }
}

bool SweepSolid::Piece::capsule(PerAxis const& P, V3 const& q0, double qe, double* lo, double* hi) const
{
    // The ball's centre runs from 0 to len dir (q0 is the line's origin
    // seen from the start centre, qe = q0 . e): its two end balls and the
    // cylinder between them.
    double const inf = std::numeric_limits<double>::infinity();
    double smin = inf, smax = -inf;
    double const qq = dot(q0, q0);
    if (len > 0) {
        double const qd = dot(q0, dir);
        if (P.ePerp2 > 1e-24) {
            // The cylinder first (the end balls then mostly need no root):
            // |q0perp + s eperp|^2 <= r^2 and 0 <= qd + s eDir <= len.
            V3 const qp = q0 - qd * dir;
            double const b = dot(qp, V3(P.ePerp[0], P.ePerp[1], P.ePerp[2])), c = dot(qp, qp) - r0 * r0;
            double const disc = b * b - P.ePerp2 * c;
            if (disc >= 0) {
                double const root = std::sqrt(disc);
                double blo = (-b - root) / P.ePerp2, bhi = (-b + root) / P.ePerp2;
                slab(qd, P.eDir, P.ieDir, 0, len, &blo, &bhi);
                if (blo <= bhi) {
                    smin = blo;
                    smax = bhi;
                }
            }
        }
        sphereChordBeyond(qe - len * P.eDir, qq - 2 * len * qd + len * len, r0, &smin, &smax);
    }
    sphereChordBeyond(qe, qq, r0, &smin, &smax);
    if (!(smin <= smax))
        return false;
    *lo = smin;
    *hi = smax;
    return true;
}

inline __attribute__((always_inline)) bool SweepSolid::Piece::along(PerAxis const& P, V3 const& w0, double hc, double* lo, double* hi,
                              double* stepDistance) const
{
    // The line runs up the axis (s = (h - hc) / hs, hs = +-1); w depends on
    // tau alone.
    double const ww = P.wtwt;
    double hlo, hhi;
    if (P.ht == 0) {
        // The height does not move with tau: the chord at the closest
        // approach holds all others (radius falls off monotonically). The
        // frusta of one step share tip, axis and move, so that distance.
        double d = *stepDistance;
        if (d < 0) {
            double const tau = ww > 0 ? std::clamp(-dot(w0, P.wt) / ww, 0.0, len) : 0.0;
            V3 const wc = w0 + tau * P.wt;
            d = *stepDistance = std::sqrt(dot(wc, wc));
        }
        if (!frustumHeightsReaching(h0, h1, r0, k, d, &hlo, &hhi))
            return false;
        hlo -= hc, hhi -= hc;
    } else {
        // A cylinder on a move with a rise (ramp, plunge): tau is bounded
        // by the disc alone, the heights run linearly with it.
        double const b = dot(w0, P.wt), c = dot(w0, w0) - r0 * r0;
        double ta = 0, tb = len;
        if (ww > 1e-24) {
            double const disc = b * b - ww * c;
            if (disc < 0)
                return false;
            double const root = std::sqrt(disc);
            ta = std::max(ta, (-b - root) / ww);
            tb = std::min(tb, (-b + root) / ww);
        } else if (c > 0) {
            return false;
        }
        if (ta > tb)
            return false;
        // h - hc = s hs + tau ht in [h0 - hc, h1 - hc]
        hlo = std::min(h0 - hc - ta * P.ht, h0 - hc - tb * P.ht);
        hhi = std::max(h1 - hc - ta * P.ht, h1 - hc - tb * P.ht);
    }
    if (P.hs > 0) {
        *lo = hlo, *hi = hhi;
    } else {
        *lo = -hhi, *hi = -hlo;
    }
    return true;
}

bool SweepSolid::Piece::general(PerAxis const& P, V3 const& w0, double hc, double* lo, double* hi) const
{
    double const rc = r0 + k * (hc - h0);

    Line2 lines[5];
    int nLinear = 0;
    lines[nLinear++] = {0, 0, 1};
    lines[nLinear++] = {-len, 0, 1};
    if (std::abs(P.hs) + std::abs(P.ht) > 1e-13) {
        lines[nLinear++] = {hc - h0, P.hs, P.ht};
        lines[nLinear++] = {hc - h1, P.hs, P.ht};
    } else if (hc < h0 - kSlack || hc > h1 + kSlack) {
        return false;  // the line keeps a height off the piece
    }
    int nLines = nLinear;
    lines[nLines++] = {dot(w0, P.wt) - rc * P.rt, P.extS, P.extT};

    double smin = std::numeric_limits<double>::infinity();
    double smax = -smin;
    auto keep = [&](double s) {
        smin = std::min(smin, s);
        smax = std::max(smax, s);
    };
    // A corner of two straight boundaries meets them both: only the conic
    // is left to test.
    auto corner = [&](double s, double t) __attribute__((always_inline)) {
        double const r = rc + s * P.rs + t * P.rt;
        if (r < -kSlack)
            return;
        V3 const w = w0 + s * P.ws + t * P.wt;
        double const rr = std::max(r, 0.0) + kSlack;
        if (dot(w, w) <= rr * rr)
            keep(s);
    };
    // A point on the conic: on the piece's nappe, within the move and the
    // heights.
    auto onConic = [&](double s, double t) __attribute__((always_inline)) {
        if (!(t >= -kSlack && t <= len + kSlack))
            return;
        if (rc + s * P.rs + t * P.rt < -kSlack)
            return;
        double const h = hc + s * P.hs + t * P.ht;
        if (h >= h0 - kSlack && h <= h1 + kSlack)
            keep(s);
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
            corner((B.c * A.t - A.c * B.t) / det, (A.c * B.s - A.s * B.c) / det);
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
            onConic(ps + l1 * ds, pt + l1 * dt);
            if (qa != 0) {
                double const l2 = q / qa;
                if (std::isfinite(l2))
                    onConic(ps + l2 * ds, pt + l2 * dt);
            }
        } else if (qa != 0) {
            onConic(ps, pt);
        }
    }
    if (!(smin <= smax))
        return false;
    *lo = smin;
    *hi = smax;
    return true;
}

namespace {

// The box of a piece's step (see addStep()), joined to *box.
inline void addPieceBox(bool ball, double rad0, double rad1, V3 const& c0, V3 const& c1, V3 const& axis,
                        V3 const& dir, double len, Box3* box)
{
    double across[3];  // a frustum's disc reaches its radius times this off its centre
    for (int i = 0; i < 3; ++i)
        across[i] = std::sqrt(std::max(0.0, 1 - axis[i] * axis[i]));
    for (int end = 0; end < 2; ++end)
        for (V3 cc : {end ? c1 : c0, (end ? c1 : c0) + len * dir}) {
            double const re = end ? rad1 : rad0;
            for (int i = 0; i < 3; ++i) {
                double const g = ball ? re : re * across[i];
                box->lo[i] = std::min(box->lo[i], cc[i] - g);
                box->hi[i] = std::max(box->hi[i], cc[i] + g);
            }
        }
}

}  // namespace

void SweepSolid::addStepBounds(RevolvedShape const& shape, V3 const& tip0, V3 const& tip1, V3 const& axisIn,
                               Box3* bounds)
{
    // As addStep() makes the pieces' boxes, value for value.
    V3 const axis = normalized(axisIn);
    V3 const move = tip1 - tip0;
    double const len = norm(move);
    V3 const dir = len > 0 ? (1 / len) * move : V3();
    for (Frustum const& f : shape.frusta) {
        if (!(f.h1 > f.h0) || (f.r0 <= 0 && f.r1 <= 0))
            continue;
        Box3 box;
        addPieceBox(false, f.r0, f.r1, tip0 + f.h0 * axis, tip0 + f.h1 * axis, axis, dir, len, &box);
        bounds->add(box);
    }
    for (Ball const& b : shape.balls) {
        if (!(b.r > 0))
            continue;
        Box3 box;
        V3 const base = tip0 + b.h * axis;
        addPieceBox(true, b.r, b.r, base, base, axis, dir, len, &box);
        bounds->add(box);
    }
}

namespace {

// The shadow on the (u, v) plane lies in the parallelogram of the axis
// segment (from (cu, cv), e1 along it) and the move (e2), grown by the
// radius: two slabs that hold it.
inline __attribute__((always_inline)) void shadowSlabs(double cu, double cv, double e1u, double e1v, double e2u,
                                                       double e2v, double radius, double* n1uOut, double* n1vOut,
                                                       double* lo1, double* hi1, double* n2uOut, double* n2vOut,
                                                       double* lo2, double* hi2)
{
    double const l1 = hypotOf(e1u, e1v), l2 = hypotOf(e2u, e2v);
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
    *n1uOut = n1u, *n1vOut = n1v, *n2uOut = n2u, *n2vOut = n2v;
    extent(n1u, n1v, lo1, hi1);
    extent(n2u, n2v, lo2, hi2);
}

}  // namespace

void SweepSolid::Piece::slabsOf(int a, double* n1u, double* n1v, double* lo1, double* hi1, double* n2u, double* n2v,
                                double* lo2, double* hi2) const
{
    // A `fast` piece is a frustum: its segment as addStep() has it.
    V3 const c0 = base + h0 * axis, c1 = base + h1 * axis;
    int const pa = nextAxis(a), qa = nextNextAxis(a);
    shadowSlabs(c0[pa], c0[qa], c1[pa] - c0[pa], c1[qa] - c0[qa], len * dir[pa], len * dir[qa], radius, n1u, n1v,
                lo1, hi1, n2u, n2v, lo2, hi2);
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
        p.radius = radius;
        p.axis = axis;
        p.dir = dir;
        p.len = len;
        Box3 box;
        addPieceBox(p.ball, rad0, rad1, c0, c1, axis, dir, len, &box);
        // Each axis with its number known: every coordinate picked by it
        // is then a field, not a choice among three.
        auto perAxis = [&](auto axisNumber) __attribute__((always_inline)) {
            constexpr int a = decltype(axisNumber)::value;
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
            P.kind = Piece::PerAxis::kGeneral;
            P.em = P.ed = P.iem = P.ied = P.gl = 0;
            P.rLevel = -1;
            if (p.ball) {
                // What capsule() reads, which takes every ball's line.
                P.eDir = dir[a];
                V3 const ePerp = e - P.eDir * dir;
                P.ePerp[0] = ePerp.x, P.ePerp[1] = ePerp.y, P.ePerp[2] = ePerp.z;
                P.ePerp2 = dot(ePerp, ePerp);
                P.ieDir = P.eDir != 0 ? 1 / P.eDir : 0;
            } else {
                double const tiny = 1e-12;
                if (dot(P.ws, P.ws) < tiny * tiny && (std::abs(P.ht) < tiny || p.k == 0)) {
                    P.kind = Piece::PerAxis::kAlong;
                    P.hs = P.hs > 0 ? 1 : -1;
                    P.ws = V3();
                    if (std::abs(P.ht) < tiny) {
                        P.ht = 0;
                        P.wt = -dir;  // the move lies across the axis
                    }
                } else if (std::abs(P.hs) < tiny && (std::abs(P.ht) < tiny || p.k == 0)) {
                    P.kind = Piece::PerAxis::kAcross;
                    P.hs = 0;
                    P.ws = e;
                    if (std::abs(P.ht) < tiny) {
                        P.ht = 0;
                        P.wt = -dir;
                    }
                    P.gl = norm(P.wt);
                    P.d = P.gl > 1e-12 ? (-1 / P.gl) * P.wt : V3();
                    if (P.gl <= 1e-12)
                        P.gl = 0;
                    P.m = cross(axis, P.d);
                    P.em = P.m[a];
                    P.ed = P.d[a];
                    P.iem = P.em != 0 ? 1 / P.em : 0;
                    P.ied = P.ed != 0 ? 1 / P.ed : 0;
                    // r0 + 0 (h - h0) is r0 for any finite height.
                    if (p.k == 0 && p.r0 > 0)
                        P.rLevel = p.r0;
                }
                if (P.kind == Piece::PerAxis::kGeneral) {
                    // What general() reads, the one form to take such a frustum's lines.
                    P.rs = p.k * P.hs;
                    P.rt = p.k * P.ht;
                    P.extS = dot(P.ws, P.wt) - P.rs * P.rt;
                    P.extT = dot(P.wt, P.wt) - P.rt * P.rt;
                }
            }
            P.gLevel = len * P.gl;
            P.wtwt = dot(P.wt, P.wt);
            P.alongFast = false;
            {
                int const pa = nextAxis(a), qa = nextNextAxis(a);
                double const q0a = 0.0 - p.base[a];
                if (P.kind == Piece::PerAxis::kAlong && std::abs(axis[a]) == 1 && axis[pa] == 0 && axis[qa] == 0 &&
                    q0a != 0) {
                    P.alongFast = true;
                    P.bu = p.base[pa], P.bv = p.base[qa];
                    P.hcAlong = axis[a] * q0a;
                }
            }
            P.fast = P.rampFast = false;
            {
                // The fast across: the axis exactly along k, the line's own
                // coordinate off the tip (qa) not zero.
                int const ka = nextAxis(a), kb = nextNextAxis(a);
                int const k = std::abs(axis[ka]) == 1 ? ka : kb, j = k == ka ? kb : ka;
                double const qa = 0.0 - p.base[a];
                bool const exact = P.kind == Piece::PerAxis::kAcross && axis[a] == 0 && axis[j] == 0 &&
                                   std::abs(axis[k]) == 1 && qa != 0;
                if (exact) {
                    P.kIsU = k == ka;
                    P.sigma = axis[k];
                    P.bk = p.base[k], P.bj = p.base[j];
                    P.qa = qa, P.qaqa = qa * qa;
                    P.qad = qa * P.d[a], P.dj = P.d[j];
                    P.qam = qa * P.m[a], P.mj = P.m[j];
                }
                // A ramp takes h0 - hc and h1 - hc, the same for either
                // zero of hc unless h0 or h1 is -0.
                auto const negZero = [](double h) { return h == 0 && std::signbit(h); };
                P.rampFast = exact && P.ht != 0 && !negZero(p.h0) && !negZero(p.h1);
                if (exact && P.ht == 0 && P.rLevel >= 0) {
                    P.fast = true;
                    // acrossCapsule<true>()'s terms that stay: ga = 0,
                    // gb = gLevel, r = rLevel, we = qa. A slab's ends come
                    // out in order when its inverse is positive, swapped
                    // when negative (never equal: r > 0).
                    double const r = P.rLevel, ga = 0, gb = P.gLevel;
                    P.band = gb > ga;
                    P.em0 = P.em == 0, P.ed0 = P.ed == 0;
                    P.nr = -r;
                    P.a1 = P.iem > 0 ? -r : r, P.b1 = P.iem > 0 ? r : -r;
                    P.a2 = P.ied > 0 ? ga : gb, P.b2 = P.ied > 0 ? gb : ga;
                    double const ceA = qa - ga * P.ed, ceB = qa - gb * P.ed;
                    P.nceA = -ceA, P.nceB = -ceB;
                    P.aLoA = -ceA - r, P.aHiA = -ceA + r;
                    P.aLoB = -ceB - r, P.aHiB = -ceB + r;
                    P.ceA2 = ceA * ceA, P.ceB2 = ceB * ceB;
                    P.rr = r * r, P.g2 = 2 * gb, P.gg = gb * gb;
                }
            }

            if (!P.fast) {
                int const pa = nextAxis(a), qa = nextNextAxis(a);
                shadowSlabs(c0[pa], c0[qa], c1[pa] - c0[pa], c1[qa] - c0[qa], len * dir[pa], len * dir[qa], radius,
                            &P.n1u, &P.n1v, &P.lo1, &P.hi1, &P.n2u, &P.n2v, &P.lo2, &P.hi2);
            }
        };
        perAxis(std::integral_constant<int, 0>());
        perAxis(std::integral_constant<int, 1>());
        perAxis(std::integral_constant<int, 2>());
        for (int a = 0; a < 3; ++a)
            p.span[a] = AxisSpan::of(box, a);
        m_bounds.add(box);
    };

    for (Frustum const& f : shape.frusta) {
        if (!(f.h1 > f.h0) || (f.r0 <= 0 && f.r1 <= 0))
            continue;
        Piece& p = m_pieces.grow();  // made in place: a piece is some 1.5 kB
        p.base = tip0;
        p.h0 = f.h0;
        p.h1 = f.h1;
        p.h0Lo = f.h0 - kSlack;
        p.h1Hi = f.h1 + kSlack;
        p.r0 = f.r0;
        p.k = (f.r1 - f.r0) / (f.h1 - f.h0);
        finishPiece(p, f.r0, f.r1, tip0 + f.h0 * axis, tip0 + f.h1 * axis);
    }
    for (Ball const& b : shape.balls) {
        if (!(b.r > 0))
            continue;
        Piece& p = m_pieces.grow();
        p.ball = true;
        p.base = tip0 + b.h * axis;
        p.r0 = b.r;
        finishPiece(p, b.r, b.r, p.base, p.base);
    }
    // The pieces of one step make a cluster; a step has a handful, a long
    // arc many steps. Its spans wait for finish().
    if (m_pieces.size() > first) {
        Cluster& c = m_clusters.grow();
        c.first = int(first);
        c.count = int(m_pieces.size() - first);
    }
}

void SweepSolid::finish()
{
    for (int a = 0; a < 3; ++a)
        m_span[a] = AxisSpan::of(m_bounds, a);
    m_pieces.shrinkToFit();
    m_clusters.shrinkToFit();
    // Only the lines of several pieces read the clusters (rangesOfMany()).
    if (m_pieces.size() != 1)
        for (std::size_t k = 0; k < m_clusters.size(); ++k) {
            Cluster& c = m_clusters[k];
            Box3 box;
            for (int i = c.first; i < c.first + c.count; ++i) {
                AxisSpan const& sp = m_pieces[i].span[2];
                Box3 b;
                b.lo = V3(sp.ulo, sp.vlo, sp.alo), b.hi = V3(sp.uhi, sp.vhi, sp.ahi);
                box.add(b);
            }
            for (int a = 0; a < 3; ++a)
                c.span[a] = AxisSpan::of(box, a);
        }
    setLevel();
    setRamp();
    if (m_pieces.size() != 1 || m_pieces[0].ball)
        return;
    Piece const& p = m_pieces[0];
    int axis = 0;
    while (axis < 3 && p.ax[axis].kind != Piece::PerAxis::kAlong)
        ++axis;
    if (axis == 3)
        return;
    Shadow& s = m_shadow;
    int const pa = nextAxis(axis), qa = nextNextAxis(axis);
    s.axis = axis;
    s.u0 = p.base[pa], s.v0 = p.base[qa];
    double const du = p.len * p.dir[pa], dv = p.len * p.dir[qa];
    s.l = std::sqrt(du * du + dv * dv);
    if (s.l > 1e-12) {
        s.nu = -dv / s.l, s.nv = du / s.l, s.eu = du / s.l, s.ev = dv / s.l;
        s.inu = s.nu != 0 ? 1 / s.nu : 0;
        s.ieu = s.eu != 0 ? 1 / s.eu : 0;
    }
    s.u1 = s.u0 + du, s.v1 = s.v0 + dv;
    s.nuU0 = s.nu * s.u0, s.euU0 = s.eu * s.u0;
    s.reach = std::max({0.0, p.r0, p.r0 + p.k * (p.h1 - p.h0)}) + 1e-6;
    s.reachSq = s.reach * s.reach;
    s.setRim(s.reachRim, s.reach, 0, s.rimEnds());
    // A cylinder whose axis is the lines' own: the line's offset along it
    // cancels exactly, so every line within its radius of the axis' path
    // spans the same heights, on a level move (the closest approach only
    // decides whether) or straight along the axis (no offset across it).
    // A hair inside the radius, so rounding cannot tell.
    Piece::PerAxis const& P = p.ax[axis];
    bool const plunge = P.wt[0] == 0 && P.wt[1] == 0 && P.wt[2] == 0;
    // onePiece() on the tip's own line as range() takes it, on a level
    // move: the line's offset off the axis is zero in every part, so the
    // closest approach along() finds is +0, and such a cylinder spans its
    // heights whole. A plunge asks range().
    auto tipLine = [&](Range* r) {
        if (P.ht != 0)
            return onePiece(axis, s.u0, s.v0, r);
        double const u = s.u0, v = s.v0;
        if (!P.inSlabs(u, v))
            return false;
        double const hc = dot(lineOrigin(axis, u, v) - p.base, p.axis);
        double const hlo = p.h0 - hc, hhi = p.h1 - hc;
        double const lo = std::max(P.hs > 0 ? hlo : -hhi, p.span[axis].alo);
        double const hi = std::min(P.hs > 0 ? hhi : -hlo, p.span[axis].ahi);
        if (!(lo <= hi))
            return false;
        *r = Range{lo, hi};
        return true;
    };
    if (p.k == 0 && p.axis[pa] == 0 && p.axis[qa] == 0 && (P.ht == 0 || plunge) && p.r0 > 1e-6 && tipLine(&s.flat)) {
        s.flatRadius = p.r0 - 1e-6;
        double const in = s.flatRadius - 1e-6 * (1 + s.flatRadius);
        s.flatInSq = in > 0 ? in * in : 0;
    }
    if (p.k == 0 && P.ht == 0 && p.r0 - 1e-6 > 0)
        s.holeRadius = p.r0 - 1e-6;
    s.holeSq = s.holeRadius * s.holeRadius;
}

void SweepSolid::setRamp()
{
    RampAlong& R = m_ramp;
    R.on = false;
    if (m_pieces.size() != 1 || m_pieces[0].ball)
        return;
    Piece const& p = m_pieces[0];
    Piece::PerAxis const& P = p.ax[2];
    if (!P.alongFast || P.ht == 0)
        return;
    R.on = true;
    R.moving = P.wtwt > 1e-24;
    R.rise = P.ht > 0;
    R.up = P.hs > 0;
    AxisSpan const& sp = m_span[2];
    R.ulo = sp.ulo, R.uhi = sp.uhi, R.vlo = sp.vlo, R.vhi = sp.vhi;
    R.alo = p.span[2].alo, R.ahi = p.span[2].ahi;
    R.bu = P.bu, R.bv = P.bv;
    R.len = p.len, R.ww = P.wtwt, R.rr = p.r0 * p.r0, R.ht = P.ht;
    R.dh0 = p.h0 - P.hcAlong, R.dh1 = p.h1 - P.hcAlong;
    R.wt = P.wt;
}

void SweepSolid::setLevel()
{
    for (int a = 0; a < 2; ++a) {
        LevelAcross& L = m_level[a];
        L.kind = LevelAcross::kNone;
        L.zoned = false;
        L.one = nullptr;
        if (m_pieces.size() != 1 || m_pieces[0].ball)
            continue;
        Piece const& p = m_pieces[0];
        Piece::PerAxis const& P = p.ax[a];
        // The tool along z: k is v's axis for x lines, u's for y lines.
        if (!P.fast || P.kIsU != (a == 1) || !P.band || (P.em0 && P.ed0))
            continue;
        // Where e.m and e.d are not zero the slabs' ends are finite, so
        // levelCapsule()'s test of that always passes: so long as the
        // products cannot overflow for any line within the span.
        AxisSpan const& sp = m_span[a];
        double const jlo = a == 0 ? sp.ulo : sp.vlo, jhi = a == 0 ? sp.uhi : sp.vhi;
        double const qjMax = std::max(std::abs(jlo - P.bj), std::abs(jhi - P.bj)) + 1;
        double const big = 1e300;
        bool const mFinite =
            P.em0 || (P.rLevel + std::abs(P.qam) + qjMax * std::abs(P.mj)) * 2 * std::abs(P.iem) < big;
        bool const dFinite =
            P.ed0 || (P.gLevel + std::abs(P.qad) + qjMax * std::abs(P.dj)) * 2 * std::abs(P.ied) < big;
        if (!mFinite || !dFinite)
            continue;
        // The line's height off the tip, sigma (v - bk) for x lines, is
        // monotonic in the coordinate: when both ends of the span lie within
        // the piece's heights, every line the span passes does, and the
        // test is left out.
        double const klo = a == 0 ? sp.vlo : sp.ulo, khi = a == 0 ? sp.vhi : sp.uhi;
        double const hLo = P.sigma * (klo - P.bk), hHi = P.sigma * (khi - P.bk);
        if (!(hLo >= p.h0Lo && hLo <= p.h1Hi && hHi >= p.h0Lo && hHi <= p.h1Hi))
            continue;
        L.kind = P.em0 ? LevelAcross::kAlong : P.ed0 ? LevelAcross::kAcross : LevelAcross::kSlanted;
        L.ulo = sp.ulo, L.uhi = sp.uhi, L.vlo = sp.vlo, L.vhi = sp.vhi;
        L.alo = p.span[a].alo, L.ahi = p.span[a].ahi;
        L.bj = P.bj;
        L.qaqa = P.qaqa, L.qad = P.qad, L.dj = P.dj, L.qam = P.qam, L.mj = P.mj;
        L.a1 = P.a1, L.b1 = P.b1, L.iem = P.iem, L.a2 = P.a2, L.b2 = P.b2, L.ied = P.ied;
        L.nr = P.nr, L.r = P.rLevel, L.g = P.gLevel;
        L.aLoA = P.aLoA, L.aHiA = P.aHiA, L.aLoB = P.aLoB, L.aHiB = P.aHiB;
        L.ceA2 = P.ceA2, L.ceB2 = P.ceB2, L.nceA = P.nceA, L.nceB = P.nceB;
        L.rr = P.rr, L.g2 = P.g2, L.gg = P.gg;
        setZones(L, P, qjMax);
#if defined(__x86_64__) && defined(__GNUC__)
        // levelMany()'s choice of lanes, made here rather than at each ask.
        if (g_avx) {
            if (L.zoned)
                L.one = g_wide ? levelZonedWideOne : levelZonedOne;
            else if (L.kind == LevelAcross::kSlanted)
                L.one = levelLanesOne<LevelAcross::kSlanted>;
            else if (L.kind == LevelAcross::kAlong)
                L.one = levelLanesOne<LevelAcross::kAlong>;
            else
                L.one = levelLanesOne<LevelAcross::kAcross>;
        }
#endif
    }
}

void SweepSolid::setZones(LevelAcross& L, Piece::PerAxis const& P, double qjMax)
{
    // The chord's ends run along the capsule's rim: from the lower disc's
    // arc up each side to the higher disc's arc, changing term where the
    // side touches a disc (at qj = c mj and g dj + c mj, c the side's
    // offset). Away from those rows the winning term wins by more than its
    // rounding: the side's gap to a disc grows as d^2 / 2r (d the rows
    // off the touch, where a disc's root is at least r |e.m|), a cap's or
    // the other disc's linearly, and near a disc's top or bottom, where
    // its root may be off by sqrt(E), the side is r (1 - |m_j|)^2 / 2 away.
    L.zoned = false;
    if (L.kind != LevelAcross::kSlanted)
        return;
    double const r = P.rLevel, g = P.gLevel;
    double const em = std::abs(P.em), mj = std::abs(P.mj);
    double const big = std::abs(P.qa) + qjMax + g + r;
    double const E = 16 * std::numeric_limits<double>::epsilon() * big * big;
    double const mu = std::max(1e-4, std::sqrt(1e4 * E / em));
    double const rise = g * std::abs(P.dj);  // the rows between a side's two touches
    double const topGap = 0.5 * r * (1 - mj) * (1 - mj);
    if (!(em >= 0.05 && mj > 0 && rise >= 4 * mu && mu <= r / 16 && topGap >= 32 * std::sqrt(E)))
        return;
    double const gd = g * P.dj;
    for (int e = 0; e < 2; ++e) {
        double const c = e == 0 ? P.a1 : P.b1;
        double const t0 = std::min(c * P.mj, gd + c * P.mj), t1 = std::max(c * P.mj, gd + c * P.mj);
        double* z = e == 0 ? L.zLo : L.zHi;
        z[0] = t0 - mu, z[1] = t0 + mu, z[2] = t1 - mu, z[3] = t1 + mu;
    }
    // The discs by height: the lower first. The start's root in the end's
    // form, whose terms in g are then 0 and drop out bit for bit (ww > 0,
    // wd finite).
    int const lower = P.dj > 0 ? 0 : 1;
    for (int k = 0; k < 2; ++k) {
        bool const end = (k == 0) == (lower == 1);
        L.ce2[k] = end ? P.ceB2 : P.ceA2;
        L.g2k[k] = end ? P.g2 : 0;
        L.ggk[k] = end ? P.gg : 0;
        L.nce[k] = end ? P.nceB : P.nceA;
    }
    L.zoned = true;
}

// Inlined: the z pass asks it of every row a shape reaches.
__attribute__((always_inline)) inline void SweepSolid::Shadow::chord(double r, double rr, double v, double* lo,
                                                                     double* hi) const
{
    // discChord() of both end discs, with r * r and the end kept.
    double const dv0 = v - v0, h0 = rr - dv0 * dv0;
    if (h0 >= 0) {
        double const w = std::sqrt(h0);
        *lo = std::min(*lo, u0 - w);
        *hi = std::max(*hi, u0 + w);
    }
    if (l > 1e-12) {
        double const dv1 = v - v1, h1 = rr - dv1 * dv1;
        if (h1 >= 0) {
            double const w = std::sqrt(h1);
            *lo = std::min(*lo, u1 - w);
            *hi = std::max(*hi, u1 + w);
        }
        // The band between: |n.(x - x0)| <= r and 0 <= d.(x - x0) <= l.
        double const inf = std::numeric_limits<double>::infinity();
        double blo = -inf, bhi = inf;
        slab(nv * dv0 - nuU0, nu, inu, -r, r, &blo, &bhi);
        slab(ev * dv0 - euU0, eu, ieu, 0, l, &blo, &bhi);
        if (blo <= bhi) {
            *lo = std::min(*lo, blo);
            *hi = std::max(*hi, bhi);
        }
    }
}

SweepSolid::Shadow::Ends SweepSolid::Shadow::rimEnds() const
{
    Ends e{{u0, u1}, {v0, v1}, {0, 0}, {0, 0}};
    if (l > 1e-12 && nu != 0) {
        e.above[0] = e.above[1] = ev > 0 ? 1 : 0;
        e.below[0] = e.below[1] = 1 - e.above[0];
    } else if (l > 1e-12) {
        // Along u: each end on the one disc that faces it.
        e.above[0] = e.below[0] = eu > 0 ? 0 : 1;
        e.above[1] = e.below[1] = 1 - e.above[0];
    }  // else at rest or along the axis: the start disc alone, as chord()
    return e;
}

void SweepSolid::Shadow::flatRimOf(Rim* m) const
{
    // Well clear of rounding where the winning term of chord() changes.
    setRim(*m, flatRadius, 1e-4, rimEnds());
}

void SweepSolid::Shadow::setRim(Rim& m, double r, double margin, Ends const& at) const
{
    double const* cu = at.cu;
    double const* cv = at.cv;
    int const* above = at.above;
    int const* below = at.below;
    double const inf = std::numeric_limits<double>::infinity();
    // Every field is set below, most of them on both ways: no Rim() first.
    m.rr = r * r;
    if (l > 1e-12 && nu != 0) {
        // The low end's side faces -u: the strip's bound the nearer along -u.
        double const off = r * (nu < 0 ? nv : -nv), vlo = std::min(v0, v1), vhi = std::max(v0, v1);
        m.sideLo[0] = vlo + off, m.sideHi[0] = vhi + off;
        m.sideLo[1] = vlo - off, m.sideHi[1] = vhi - off;
        m.sideR[0] = inu > 0 ? -r : r;
        m.sideR[1] = -m.sideR[0];
        for (int i = 0; i < 2; ++i) {
            m.discLo[i] = m.sideLo[i] - margin, m.discHi[i] = m.sideHi[i] + margin;
            m.sideLo[i] += margin, m.sideHi[i] -= margin;
        }
        m.bothLo = std::min(m.discLo[0], m.discLo[1]), m.bothHi = std::max(m.discHi[0], m.discHi[1]);
        if (margin > 0 && vhi - vlo < 4 * margin) {
            // Too short a side to tell its margins from the discs': none known.
            m.sideLo[0] = m.sideLo[1] = 1, m.sideHi[0] = m.sideHi[1] = 0;
            m.discLo[0] = m.discLo[1] = m.bothLo = -inf;
            m.discHi[0] = m.discHi[1] = m.bothHi = inf;
        }
    } else {
        // One disc for each end on every row (along u the other lies
        // farther in by the move, at rest there is one).
        m.sideLo[0] = m.sideLo[1] = 1, m.sideHi[0] = m.sideHi[1] = 0;
        m.sideR[0] = m.sideR[1] = 0;
        m.discLo[0] = m.discLo[1] = m.bothLo = -inf;
        m.discHi[0] = m.discHi[1] = m.bothHi = -inf;
    }
    for (int t = 0; t < 2; ++t) {
        int const* e = t == 1 ? above : below;
        if (cv[e[0]] != cv[e[1]])
            m.bothLo = -inf, m.bothHi = inf;  // two offsets: end by end
    }
    for (int i = 0; i < 2; ++i) {
        m.aboveU[i] = cu[above[i]], m.aboveV[i] = cv[above[i]];
        m.belowU[i] = cu[below[i]], m.belowV[i] = cv[below[i]];
    }
}

// Inlined: the z pass asks it of every row a shape reaches.
__attribute__((always_inline)) inline int SweepSolid::Shadow::ends(Rim const& m, double v, double* lo,
                                                                   double* hi) const
{
    // The top (bottom) ends: the discs above (below) each end, at one offset.
    auto both = [&](double const* eu, double const* ev) __attribute__((always_inline)) {
        double const dv = v - ev[0], h = m.rr - dv * dv;
        if (!(h >= 0))
            return 1;
        double const w = std::sqrt(h);
        *lo = eu[0] - w;
        *hi = eu[1] + w;
        return 0;
    };
    if (v > m.bothHi)
        return both(m.aboveU, m.aboveV);
    if (v < m.bothLo)
        return both(m.belowU, m.belowV);
    // Each end from the one term of chord() that gives it, as chord() works
    // it out.
    // The side lies within [discLo, discHi], so the three are apart and
    // may be told in any order: the discs' first, the commoner.
    double end[2];
    for (int i = 0; i < 2; ++i) {
        double eu, ev;
        if (v < m.discLo[i])
            eu = m.belowU[i], ev = m.belowV[i];
        else if (v > m.discHi[i])
            eu = m.aboveU[i], ev = m.aboveV[i];
        else if (v >= m.sideLo[i] && v <= m.sideHi[i]) {
            end[i] = (m.sideR[i] - (nv * (v - v0) - nuU0)) * inu;
            continue;
        } else
            return 2;
        double const dv = v - ev, h = m.rr - dv * dv;
        if (!(h >= 0))
            return 1;
        double const w = std::sqrt(h);
        end[i] = i == 0 ? eu - w : eu + w;
    }
    *lo = end[0];
    *hi = end[1];
    return 0;
}

void SweepSolid::rowSpan(int axis, double v, double* ulo, double* uhi) const
{
    // Every line a piece along it meets passes within its widest radius of
    // the path of the piece's axis, a segment in (u, v).
    if (axis != m_shadow.axis)
        return;
    double const inf = std::numeric_limits<double>::infinity();
    double lo = inf, hi = -inf;
    m_shadow.chord(m_shadow.reach, m_shadow.reachSq, v, &lo, &hi);
    if (!(lo <= hi)) {
        *ulo = inf, *uhi = -inf;
        return;
    }
    *ulo = std::max(*ulo, lo);
    *uhi = std::min(*uhi, hi);
}

bool SweepSolid::rowFlat(int axis, double v, double* ulo, double* uhi, Range* r) const
{
    if (axis != m_shadow.axis || !(m_shadow.flatRadius > 0))
        return false;
    double const inf = std::numeric_limits<double>::infinity();
    double lo, hi;
    // The rim made here, not with the sweep: fast forward asks this only
    // of the few rows its capsule test leaves, most sweeps never.
    Shadow::Rim flatRim;
    m_shadow.flatRimOf(&flatRim);
    if (m_shadow.ends(flatRim, v, &lo, &hi) != 0) {
        // Not known, or a miss chord() may still see by rounding.
        lo = inf, hi = -inf;
        m_shadow.chord(m_shadow.flatRadius, m_shadow.flatRadius * m_shadow.flatRadius, v, &lo, &hi);
        if (!(lo <= hi))
            return false;
    }
    *ulo = lo;
    *uhi = hi;
    *r = m_shadow.flat;
    return true;
}

bool SweepSolid::flatCapsule(int axis, FlatCapsule* c) const
{
    // rowFlat()'s stretch is the row's chord of the capsule of flatRadius,
    // convex: both ends inside it hold the lines between. Inside by more
    // than rounding moves the chord's ends (its roots near a disc's top
    // and bottom the most, about sqrt(eps) r), so each line lies within
    // the stretch as rowFlat() gives it, whatever its last bits.
    Shadow const& s = m_shadow;
    if (axis != s.axis || !(s.flatInSq > 0))
        return false;
    c->inSq = s.flatInSq;
    c->u0 = s.u0, c->v0 = s.v0, c->u1 = s.u1, c->v1 = s.v1;
    c->eu = s.eu, c->ev = s.ev, c->nu = s.nu, c->nv = s.nv, c->l = s.l;
    c->flat = s.flat;
    return true;
}

bool SweepSolid::rowFlatHolds(int axis, double v, double ua, double ub, Range* r) const
{
    FlatCapsule c;
    if (!flatCapsule(axis, &c) || !c.holds(v, ua, ub))
        return false;
    *r = c.flat;
    return true;
}

bool SweepSolid::heightSpan(double* zlo, double* zhi) const
{
    // Across z the cylinder answers from the line's offset off the axis
    // alone (exactly: the height cancels) wherever it spans the line's
    // height over the whole move; a hair inside, so rounding cannot tell.
    if (m_pieces.size() != 1)
        return false;
    Piece const& p = m_pieces[0];
    if (p.ball || p.k != 0 || p.axis.x != 0 || p.axis.y != 0 || p.axis.z != 1 ||
        p.ax[0].kind != Piece::PerAxis::kAcross || p.ax[1].kind != Piece::PerAxis::kAcross)
        return false;
    double const z0 = p.base.z, z1 = p.base.z + p.len * p.dir.z;
    double const margin = 1e-6;
    if (p.ax[0].gl == 0 && p.ax[1].gl == 0) {
        // Straight along the axis (a plunge, a retract) or at rest: no move
        // in the cross-section, so a line answers the disc's chord at every
        // height the cylinder passes, not only those it spans throughout.
        *zlo = std::min(z0, z1) + p.h0 + margin;
        *zhi = std::max(z0, z1) + p.h1 - margin;
    } else {
        *zlo = std::max(z0, z1) + p.h0 + margin;
        *zhi = std::min(z0, z1) + p.h1 - margin;
    }
    return *zlo <= *zhi;
}

bool SweepSolid::startHole(int axis, double v, double* ulo, double* uhi) const
{
    // Inside the start disc the closest approach to the path is within the
    // radius, so the line spans the cylinder's heights as at the start.
    if (m_pieces.size() != 1)
        return false;
    Piece const& p = m_pieces[0];
    if (p.ball || p.k != 0 || p.ax[axis].kind != Piece::PerAxis::kAlong || p.ax[axis].ht != 0)
        return false;
    double const r = p.r0 - 1e-6, dv = v - p.base[nextNextAxis(axis)];
    double const h = r * r - dv * dv;
    if (!(r > 0 && h > 0))
        return false;
    double const w = std::sqrt(h), u0 = p.base[nextAxis(axis)];
    *ulo = u0 - w;
    *uhi = u0 + w;
    return true;
}

// rowReach() on the shadow's own axis.
__attribute__((always_inline)) inline void SweepSolid::Shadow::reachRow(double v, double* ulo, double* uhi, bool hole,
                                                                        double* hlo, double* hhi) const
{
    // Where rounding picks another term of chord(), both are within it of
    // the rim, and the reach's hair keeps every line the shape meets.
    double lo, hi;
    if (ends(reachRim, v, &lo, &hi) != 0) {
        double const inf = std::numeric_limits<double>::infinity();
        *ulo = inf, *uhi = -inf;
        *hlo = 1, *hhi = 0;
        return;  // the row is passed by whole: no hole to take
    }
    *ulo = std::max(*ulo, lo);
    *uhi = std::min(*uhi, hi);
    // startHole() as it stands, on the shadow's copy of the start (holeSq
    // is 0 without one).
    double const dv = v - v0, h = holeSq - dv * dv;
    if (!hole || !(h > 0)) {
        *hlo = 1, *hhi = 0;
        return;
    }
    double const w = std::sqrt(h);
    *hlo = u0 - w;
    *hhi = u0 + w;
}

void SweepSolid::rowReach(int axis, double v, double* ulo, double* uhi, bool hole, double* hlo, double* hhi) const
{
    if (axis != m_shadow.axis) {
        *hlo = 1, *hhi = 0;
        return;  // neither narrows (a hole needs a piece along the lines)
    }
    m_shadow.reachRow(v, ulo, uhi, hole, hlo, hhi);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

#define SIMKIT_AVX __attribute__((target("avx"), always_inline)) inline
SIMKIT_AVX __m256d fill4(double x) { return _mm256_set1_pd(x); }
// yes where mask, else no. In assembly: GCC takes a blend's sign bits lane
// by lane in scalars.
SIMKIT_AVX __m256d pick4(__m256d no, __m256d yes, __m256d mask)
{
    __m256d r;
    asm("vblendvpd %3, %2, %1, %0" : "=x"(r) : "x"(no), "xm"(yes), "x"(mask));
    return r;
}
#undef SIMKIT_AVX

}  // namespace

template <bool kLanes>
__attribute__((target("avx"))) void SweepSolid::Shadow::reachRows(double origin, double cell, int q0, int count,
                                                                  double ulo, double uhi, bool hole,
                                                                  double* out) const
{
    // ends() and reachRow() with each branch a lane's choice. The reach's
    // rim has no margin, so each end lies on its side or a disc, never not
    // known; and where both ends lie on one disc of one offset (bothLo,
    // bothHi) each end's own disc is that one, read alike: the same bits.
    using lanes4::maxOf;
    using lanes4::minOf;
    Rim const& m = reachRim;
    __m256d const cell4 = fill4(cell), origin4 = fill4(origin), rr = fill4(m.rr);
    __m256d const v04 = fill4(v0), ulo4 = fill4(ulo), uhi4 = fill4(uhi), u04 = fill4(u0);
    __m256d const zero = _mm256_setzero_pd();
    __m256d const holeOn = _mm256_castsi256_pd(_mm256_set1_epi64x(hole ? -1 : 0));
    // q + 0.5 of the four rows, exact as the rows' indices are.
    __m256d qh = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(q0), _mm_setr_epi32(0, 1, 2, 3))),
                               fill4(0.5));
    // The rim's values in lanes once: the stores to out may alias them, so
    // filled in the loop they were read and filled again every step.
    __m256d const nv4 = fill4(nv), nuU04 = fill4(nuU0), inu4 = fill4(inu);
    __m256d discLo4[2], discHi4[2], aboveU4[2], belowU4[2], aboveV4[2], belowV4[2], sideR4[2];
    for (int e = 0; e < 2; ++e) {
        discLo4[e] = fill4(m.discLo[e]), discHi4[e] = fill4(m.discHi[e]);
        aboveU4[e] = fill4(m.aboveU[e]), belowU4[e] = fill4(m.belowU[e]);
        aboveV4[e] = fill4(m.aboveV[e]), belowV4[e] = fill4(m.belowV[e]);
        sideR4[e] = fill4(m.sideR[e]);
    }
    for (int i = 0; i < count; i += 4, qh = _mm256_add_pd(qh, fill4(4))) {
        __m256d const v = _mm256_add_pd(origin4, _mm256_mul_pd(qh, cell4));
        __m256d const dv0 = _mm256_sub_pd(v, v04);
        __m256d const sideAt = _mm256_sub_pd(_mm256_mul_pd(nv4, dv0), nuU04);
        __m256d end[2], miss = zero;
        for (int e = 0; e < 2; ++e) {
            __m256d const below = _mm256_cmp_pd(v, discLo4[e], _CMP_LT_OQ);
            __m256d const disc = _mm256_or_pd(below, _mm256_cmp_pd(v, discHi4[e], _CMP_GT_OQ));
            __m256d const eu = pick4(aboveU4[e], belowU4[e], below);
            __m256d const ev = pick4(aboveV4[e], belowV4[e], below);
            __m256d const dv = _mm256_sub_pd(v, ev), h = _mm256_sub_pd(rr, _mm256_mul_pd(dv, dv));
            __m256d const w = _mm256_sqrt_pd(h);
            __m256d const atDisc = e == 0 ? _mm256_sub_pd(eu, w) : _mm256_add_pd(eu, w);
            __m256d const atSide = _mm256_mul_pd(_mm256_sub_pd(sideR4[e], sideAt), inu4);
            end[e] = pick4(atSide, atDisc, disc);
            // A disc's root of a negative (or NaN): the row misses.
            miss = _mm256_or_pd(miss, _mm256_and_pd(disc, _mm256_cmp_pd(h, zero, _CMP_NGE_UQ)));
        }
        double const inf = std::numeric_limits<double>::infinity();
        __m256d const lo = pick4(maxOf(ulo4, end[0]), fill4(inf), miss);
        __m256d const hi = pick4(minOf(uhi4, end[1]), fill4(-inf), miss);
        __m256d const h = _mm256_sub_pd(fill4(holeSq), _mm256_mul_pd(dv0, dv0));
        __m256d const has = _mm256_andnot_pd(miss, _mm256_and_pd(holeOn, _mm256_cmp_pd(h, zero, _CMP_GT_OQ)));
        __m256d const w = _mm256_sqrt_pd(h);
        __m256d const hlo = pick4(fill4(1), _mm256_sub_pd(u04, w), has);
        __m256d const hhi = pick4(zero, _mm256_add_pd(u04, w), has);
        // Four rows of (ulo, uhi, hlo, hhi).
        static_assert(sizeof(RowReach) == 4 * sizeof(double), "a row's reach as four doubles");
        if constexpr (kLanes)
            lanes4::storeLanes(out + 4 * i, lo, hi, hlo, hhi);
        else
            lanes4::storeRows(out + 4 * i, count - i, lo, hi, hlo, hhi);
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

#define SIMKIT_WIDE __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"), always_inline)) inline
// Each product and sum rounded on its own, as the four-lane form rounds
// it: an explicit rounding (to nearest, as the default) keeps GCC from
// fusing them, which the AVX-512 target would allow. The masked forms with
// every lane set: the plain ones pass a vector GCC 12 warns of as unset.
constexpr int kNear = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
SIMKIT_WIDE __m512d add8(__m512d a, __m512d b) { return _mm512_maskz_add_round_pd(0xff, a, b, kNear); }
SIMKIT_WIDE __m512d sub8(__m512d a, __m512d b) { return _mm512_maskz_sub_round_pd(0xff, a, b, kNear); }
SIMKIT_WIDE __m512d mul8(__m512d a, __m512d b) { return _mm512_maskz_mul_round_pd(0xff, a, b, kNear); }
// Lanes 0-3 to one block of four rows, 4-7 to the next.
SIMKIT_WIDE void store8(double* b0, double* b1, __m512d x, bool second)
{
    _mm256_storeu_pd(b0, _mm512_maskz_extractf64x4_pd(0xf, x, 0));
    if (second)
        _mm256_storeu_pd(b1, _mm512_maskz_extractf64x4_pd(0xf, x, 1));
}
#undef SIMKIT_WIDE

}  // namespace

__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void SweepSolid::Shadow::reachRowsWide(
    double origin, double cell, int q0, int count, double ulo, double uhi, bool hole, double* out) const
{
    // reachRows<true>() eight rows to a step, each choice a mask.
    Rim const& m = reachRim;
    __m512d const cell8 = _mm512_set1_pd(cell), origin8 = _mm512_set1_pd(origin), rr = _mm512_set1_pd(m.rr);
    __m512d const v08 = _mm512_set1_pd(v0), ulo8 = _mm512_set1_pd(ulo), uhi8 = _mm512_set1_pd(uhi);
    __m512d const u08 = _mm512_set1_pd(u0), zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1);
    __m512d const holeSq8 = _mm512_set1_pd(holeSq), eight = _mm512_set1_pd(8);
    double const inf = std::numeric_limits<double>::infinity();
    __m512d const inf8 = _mm512_set1_pd(inf), minusInf8 = _mm512_set1_pd(-inf);
    __mmask8 const holeOn = hole ? 0xff : 0;
    __m256i const q = _mm256_add_epi32(_mm256_set1_epi32(q0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m512d qh = add8(_mm512_maskz_cvtepi32_pd(0xff, q), _mm512_set1_pd(0.5));
    __m512d const nv8 = _mm512_set1_pd(nv), nuU08 = _mm512_set1_pd(nuU0), inu8 = _mm512_set1_pd(inu);
    __m512d discLo8[2], discHi8[2], aboveU8[2], belowU8[2], aboveV8[2], belowV8[2], sideR8[2];
    for (int e = 0; e < 2; ++e) {
        discLo8[e] = _mm512_set1_pd(m.discLo[e]), discHi8[e] = _mm512_set1_pd(m.discHi[e]);
        aboveU8[e] = _mm512_set1_pd(m.aboveU[e]), belowU8[e] = _mm512_set1_pd(m.belowU[e]);
        aboveV8[e] = _mm512_set1_pd(m.aboveV[e]), belowV8[e] = _mm512_set1_pd(m.belowV[e]);
        sideR8[e] = _mm512_set1_pd(m.sideR[e]);
    }
    for (int i = 0; i < count; i += 8, qh = add8(qh, eight)) {
        __m512d const v = add8(origin8, mul8(qh, cell8));
        __m512d const dv0 = sub8(v, v08);
        __m512d const sideAt = sub8(mul8(nv8, dv0), nuU08);
        __m512d end[2];
        __mmask8 miss = 0;
        for (int e = 0; e < 2; ++e) {
            __mmask8 const below = _mm512_cmp_pd_mask(v, discLo8[e], _CMP_LT_OQ);
            __mmask8 const disc = static_cast<__mmask8>(below | _mm512_cmp_pd_mask(v, discHi8[e], _CMP_GT_OQ));
            __m512d const eu = _mm512_mask_blend_pd(below, aboveU8[e], belowU8[e]);
            __m512d const ev = _mm512_mask_blend_pd(below, aboveV8[e], belowV8[e]);
            __m512d const dv = sub8(v, ev), h = sub8(rr, mul8(dv, dv));
            __m512d const w = _mm512_maskz_sqrt_pd(0xff, h);
            __m512d const atDisc = e == 0 ? sub8(eu, w) : add8(eu, w);
            __m512d const atSide = mul8(sub8(sideR8[e], sideAt), inu8);
            end[e] = _mm512_mask_blend_pd(disc, atSide, atDisc);
            miss = static_cast<__mmask8>(miss | _mm512_mask_cmp_pd_mask(disc, h, zero, _CMP_NGE_UQ));
        }
        // std::max(ulo, end) and std::min(uhi, end), ties and NaNs as the
        // four-lane form takes them.
        __m512d const lo = _mm512_mask_blend_pd(miss, _mm512_maskz_max_pd(0xff, end[0], ulo8), inf8);
        __m512d const hi = _mm512_mask_blend_pd(miss, _mm512_maskz_min_pd(0xff, end[1], uhi8), minusInf8);
        __m512d const h = sub8(holeSq8, mul8(dv0, dv0));
        __mmask8 const has = static_cast<__mmask8>(_mm512_mask_cmp_pd_mask(holeOn, h, zero, _CMP_GT_OQ) & ~miss);
        __m512d const w = _mm512_maskz_sqrt_pd(0xff, h);
        __m512d const hlo = _mm512_mask_blend_pd(has, one, sub8(u08, w));
        __m512d const hhi = _mm512_mask_blend_pd(has, zero, add8(u08, w));
        double* const b0 = out + 4 * i;
        bool const second = i + 4 < count;
        store8(b0, b0 + 16, lo, second), store8(b0 + 4, b0 + 20, hi, second);
        store8(b0 + 8, b0 + 24, hlo, second), store8(b0 + 12, b0 + 28, hhi, second);
    }
}
#endif

void SweepSolid::rowsReach(int axis, double origin, double cell, int q0, int count, double ulo, double uhi, bool hole,
                           RowReach* out) const
{
    Shadow const& s = m_shadow;
    if (axis != s.axis) {
        for (int i = 0; i < count; ++i)
            out[i] = RowReach{ulo, uhi, 1, 0};
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    static bool const avx = __builtin_cpu_supports("avx");
    if (avx) {
        s.reachRows<false>(origin, cell, q0, count, ulo, uhi, hole, reinterpret_cast<double*>(out));
        return;
    }
#endif
    eachRow(origin, cell, q0, count, ulo, uhi, hole, out,
            [&](double v, double* lo, double* hi, bool h, double* hlo, double* hhi)
                __attribute__((always_inline)) { s.reachRow(v, lo, hi, h, hlo, hhi); });
}

void SweepSolid::rowsReachLanes(int axis, double origin, double cell, int q0, int count, double ulo, double uhi,
                                bool hole, double* out) const
{
#if defined(__x86_64__) && defined(__GNUC__)
    int const kind = laneKind();
    if (kind == 2 && axis == m_shadow.axis) {
        m_shadow.reachRowsWide(origin, cell, q0, count, ulo, uhi, hole, out);
        return;
    }
    if (kind == 1 && axis == m_shadow.axis) {
        m_shadow.reachRows<true>(origin, cell, q0, count, ulo, uhi, hole, out);
        return;
    }
#endif
    RayShape::rowsReachLanes(axis, origin, cell, q0, count, ulo, uhi, hole, out);
}

inline bool SweepSolid::onePiece(int axis, double u, double v, Range* r) const
{
    Piece const& p = m_pieces[0];
    double lo, hi, stepDistance = -1;
    if (!p.range(axis, u, v, &lo, &hi, &stepDistance))
        return false;
    lo = std::max(lo, p.span[axis].alo);
    hi = std::min(hi, p.span[axis].ahi);
    if (!(lo <= hi))
        return false;
    *r = Range{lo, hi};
    return true;
}

__attribute__((noinline)) void pushGrowing(std::vector<Range>& out, Range r) { out.push_back(r); }

namespace {

// The storage of sweeps dropped, shared by the threads (they are made in
// one and dropped in another); a lock taken once a move.
KeptBlocks<2048> g_sweepStore;

}  // namespace

void* SweepSolid::operator new(std::size_t size) { return g_sweepStore.allocate(size, sizeof(SweepSolid)); }

void SweepSolid::operator delete(void* p, std::size_t size) noexcept { g_sweepStore.release(p, size, sizeof(SweepSolid)); }

template <int A>
inline __attribute__((always_inline)) void SweepSolid::levelAcross(double u, double v, std::vector<Range>& out) const
{
    LevelAcross const& L = m_level[A];
    // As m_span's misses(), and NaN misses too: the slabs below take finite
    // lines only.
    if (!(u >= L.ulo && u <= L.uhi && v >= L.vlo && v <= L.vhi))
        return;
    levelChord(L, (A == 1 ? v : u) - L.bj, out);
}

template <int A>
inline __attribute__((always_inline)) void SweepSolid::levelMany(double fixed, double const* w, int count,
                                                                 std::vector<Range>& out, std::uint32_t* ends) const
{
    LevelAcross const& L = m_level[A];
    // levelAcross()'s span test split: the height once, each line's own
    // coordinate (qj's) alone. The height is v on the lines along x, u
    // along y.
    bool const in = A == 0 ? fixed >= L.vlo && fixed <= L.vhi : fixed >= L.ulo && fixed <= L.uhi;
    if (!in) {
        std::uint32_t const n = static_cast<std::uint32_t>(out.size());
        for (int i = 0; i < count; ++i)
            ends[i] = n;
        return;
    }
    double const wlo = A == 0 ? L.ulo : L.vlo, whi = A == 0 ? L.uhi : L.vhi;
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_avx) {
        if (L.zoned && g_wide)
            levelZonedWide(L, wlo, whi, w, count, out, ends);
        else if (L.zoned)
            levelZoned(L, wlo, whi, w, count, out, ends);
        else if (L.kind == LevelAcross::kSlanted)
            levelLanes<LevelAcross::kSlanted>(L, wlo, whi, w, count, out, ends);
        else if (L.kind == LevelAcross::kAlong)
            levelLanes<LevelAcross::kAlong>(L, wlo, whi, w, count, out, ends);
        else
            levelLanes<LevelAcross::kAcross>(L, wlo, whi, w, count, out, ends);
        return;
    }
#endif
    levelEach(L, wlo, whi, w, count, out, ends);
}

template <int A>
inline __attribute__((always_inline)) bool SweepSolid::levelOne(double fixed, double const* w, int count,
                                                                Range* one) const
{
    LevelAcross const& L = m_level[A];
    if (!L.one)
        return false;
    bool const in = A == 0 ? fixed >= L.vlo && fixed <= L.vhi : fixed >= L.ulo && fixed <= L.uhi;
    // (No line meets it off the height: that answer is levelMany()'s.)
    if (!in)
        return false;
    return L.one(L, A == 0 ? L.ulo : L.vlo, A == 0 ? L.uhi : L.vhi, w, count, one);
}

__attribute__((noinline)) void SweepSolid::levelEach(LevelAcross const& L, double wlo, double whi, double const* w,
                                                     int count, std::vector<Range>& out, std::uint32_t* ends)
{
    for (int i = 0; i < count; ++i) {
        double const x = w[i];
        if (x >= wlo && x <= whi)
            levelChord(L, x - L.bj, out);
        ends[i] = static_cast<std::uint32_t>(out.size());
    }
}

inline __attribute__((always_inline)) void SweepSolid::levelChord(LevelAcross const& L, double qj,
                                                                  std::vector<Range>& out)
{
    // Within the span the line lies within the piece's heights (see
    // setLevel()). A line on the tip's own coordinate (qj = 0) has the
    // general form's offsets but for the sign of zeros, which no result
    // depends on: qa is not 0, nor is r, and a slab of a zero e.m or e.d
    // only compares.
    double const inf = std::numeric_limits<double>::infinity();
    double const ww = L.qaqa + qj * qj, wd = L.qad + qj * L.dj;
    double smin = inf, smax = -inf;
    if (L.zoned) {
        // Each end from the one term that wins it, as below: a disc's root
        // (where the disc reaches the row, else not known; a negative
        // disc's root goes unused) or the side.
        int const zl = zoneOf(L.zLo, qj), zh = zoneOf(L.zHi, qj);
        if (!((zl | zh) & 4)) {
            auto root = [&](int k, double* w) {
                double const disc = L.ce2[k] - (ww - L.g2k[k] * wd + L.ggk[k] - L.rr);
                *w = std::sqrt(disc);
                return disc >= 0;
            };
            // Each pair of ends in its own code: every disc's numbers
            // where they lie. True: answered.
            auto ends = [&](auto loEnd, auto hiEnd) __attribute__((always_inline)) {
                constexpr int l = decltype(loEnd)::value, h = decltype(hiEnd)::value;
                double lo, hi, wl, wh;
                bool known = true;
                if constexpr (l != 2 && h != 2) {
                    known = root(l, &wl);
                    lo = L.nce[l] - wl;
                    if constexpr (h == l)
                        hi = L.nce[l] + wl;
                    else
                        known = root(h, &wh) && known, hi = L.nce[h] + wh;
                } else {
                    double const wm = L.qam + qj * L.mj;
                    if constexpr (l == 2)
                        lo = (L.a1 - wm) * L.iem;
                    else
                        known = root(l, &wl), lo = L.nce[l] - wl;
                    if constexpr (h == 2)
                        hi = (L.b1 - wm) * L.iem;
                    else
                        known = root(h, &wh) && known, hi = L.nce[h] + wh;
                }
                if (!known)
                    return false;
                if (!(lo <= hi))
                    return true;
                lo = greater(lo, L.alo), hi = lesser(hi, L.ahi);
                if (lo <= hi)
                    pushRange(out, Range{lo, hi});
                return true;
            };
            using Z0 = std::integral_constant<int, 0>;
            using Z1 = std::integral_constant<int, 1>;
            using Z2 = std::integral_constant<int, 2>;
            bool done;
            switch (zl * 3 + zh) {
            case 0: done = ends(Z0(), Z0()); break;
            case 1: done = ends(Z0(), Z1()); break;
            case 2: done = ends(Z0(), Z2()); break;
            case 3: done = ends(Z1(), Z0()); break;
            case 4: done = ends(Z1(), Z1()); break;
            case 5: done = ends(Z1(), Z2()); break;
            case 6: done = ends(Z2(), Z0()); break;
            case 7: done = ends(Z2(), Z1()); break;
            default: done = ends(Z2(), Z2()); break;
            }
            if (done)
                return;
        }
    }
    if (L.kind == LevelAcross::kSlanted) {
        double const wm = L.qam + qj * L.mj;
        double const blo = greater((L.a1 - wm) * L.iem, (L.a2 - wd) * L.ied);
        double const bhi = lesser((L.b1 - wm) * L.iem, (L.b2 - wd) * L.ied);
        if (blo <= bhi)
            smin = blo, smax = bhi;
    } else if (L.kind == LevelAcross::kAlong) {
        double const wm = L.qam + qj * L.mj;
        if (!(wm < L.nr || wm > L.r)) {
            double const blo = (L.a2 - wd) * L.ied, bhi = (L.b2 - wd) * L.ied;
            if (blo <= bhi)
                smin = blo, smax = bhi;
        }
    } else if (!(wd < 0 || wd > L.g)) {
        double const wm = L.qam + qj * L.mj;
        double const blo = (L.a1 - wm) * L.iem, bhi = (L.b1 - wm) * L.iem;
        if (blo <= bhi)
            smin = blo, smax = bhi;
    }
    // endDiscs(), with the one-instruction minima.
    bool const needA = !(L.aLoA >= smin && L.aHiA <= smax);
    bool const needB = !(L.aLoB >= smin && L.aHiB <= smax);
    double const discA = !needA ? -1 : L.ceA2 - (ww - L.rr);
    double const discB = needB ? L.ceB2 - (ww - L.g2 * wd + L.gg - L.rr) : -1;
    if (discA >= 0) {
        double const root = std::sqrt(discA);
        smin = lesser(smin, L.nceA - root);
        smax = greater(smax, L.nceA + root);
    }
    if (discB >= 0) {
        double const root = std::sqrt(discB);
        smin = lesser(smin, L.nceB - root);
        smax = greater(smax, L.nceB + root);
    }
    if (!(smin <= smax))
        return;
    double const lo = greater(smin, L.alo), hi = lesser(smax, L.ahi);
    if (lo <= hi)
        pushRange(out, Range{lo, hi});
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// zoneOf() of four rows' offsets: the lower disc, the higher, the side
// (none of the three: not known). setZones()'s bounds lie in order
// (z[0] <= z[1], z[2] <= z[3], z[0] <= z[3], or NaN), so no row is in two
// zones and zoneOf()'s order of tests is not needed.
__attribute__((target("avx"), always_inline)) inline void zones4(double const* z, __m256d qj, __m256d* d0, __m256d* d1,
                                                                 __m256d* side)
{
    *d0 = _mm256_cmp_pd(qj, fill4(z[0]), _CMP_LT_OQ);
    *d1 = _mm256_cmp_pd(qj, fill4(z[3]), _CMP_GT_OQ);
    *side = _mm256_and_pd(_mm256_cmp_pd(qj, fill4(z[1]), _CMP_GT_OQ), _mm256_cmp_pd(qj, fill4(z[2]), _CMP_LT_OQ));
}

}  // namespace

struct SweepSolid::Four {
    __m256d lo, hi;
    int has, alone;
};

namespace {

// Four lanes' ranges [lo[j], hi[j]] onto `out`, which has room for them.
__attribute__((target("avx"), always_inline)) inline void pushFour(std::vector<Range>& out, __m256d lo, __m256d hi)
{
    // Lane j's (lo, hi) as one half: [0 2] in t0, [1 3] in t1. Each push
    // known to fit, so with no test (an insert of four may be left out of
    // line).
    __m256d const t0 = _mm256_unpacklo_pd(lo, hi), t1 = _mm256_unpackhi_pd(lo, hi);
    auto put = [&](__m128d r) __attribute__((target("avx"), always_inline)) {
        if (out.size() == out.capacity())
            __builtin_unreachable();
        Range x;
        _mm_storeu_pd(&x.lo, r);
        out.push_back(x);
    };
    put(_mm256_castpd256_pd128(t0));
    put(_mm256_castpd256_pd128(t1));
    put(_mm256_extractf128_pd(t0, 1));
    put(_mm256_extractf128_pd(t1, 1));
}

// The first n (1 to 4) of four lanes' ranges the same way: all four put,
// the spare ones taken back (a store each, not a branch a lane).
__attribute__((target("avx"), always_inline)) inline void pushFirst(std::vector<Range>& out, int n, __m256d lo,
                                                                   __m256d hi)
{
    pushFour(out, lo, hi);
    out.erase(out.end() - (4 - n), out.end());
}

// Four lanes' ranges [lo[j], hi[j]] as r[0 .. 4).
__attribute__((target("avx"), always_inline)) inline void storeFour(Range* r, __m256d lo, __m256d hi)
{
    __m256d const t0 = _mm256_unpacklo_pd(lo, hi), t1 = _mm256_unpackhi_pd(lo, hi);
    double* const d = &r[0].lo;
    _mm_storeu_pd(d, _mm256_castpd256_pd128(t0));
    _mm_storeu_pd(d + 2, _mm256_castpd256_pd128(t1));
    _mm_storeu_pd(d + 4, _mm256_extractf128_pd(t0, 1));
    _mm_storeu_pd(d + 6, _mm256_extractf128_pd(t1, 1));
}

// ends[0 .. n) of n lines (1 to 4) a range each, the first going in at `at`.
__attribute__((target("avx"), always_inline)) inline void endsOne(std::uint32_t* ends, std::uint32_t at, int n)
{
    if (n >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ends),
                         _mm_add_epi32(_mm_set1_epi32(static_cast<int>(at)), _mm_setr_epi32(1, 2, 3, 4)));
        return;
    }
    ends[0] = at + 1;
    if (n > 1)
        ends[1] = at + 2;
    if (n > 2)
        ends[2] = at + 3;
}

}  // namespace

template <class Lanes>
__attribute__((target("avx"), always_inline)) inline void SweepSolid::putFour(LevelAcross const& L, double const* w,
                                                                            int n, Lanes lo, Lanes hi, int hasBits,
                                                                            int aloneBits, std::vector<Range>& out,
                                                                            std::uint32_t* ends)
{
    // (The spare lanes past n answer lines of their own: their bits are not read.)
    int const lanes = (1 << n) - 1;
    if ((aloneBits & lanes) == 0 && (hasBits & lanes) == lanes && out.capacity() - out.size() >= 4) {
        // The commonest step: each line a range, and room for four, so no
        // lane's branch and no size read back.
        std::uint32_t const at = static_cast<std::uint32_t>(out.size());
        pushFirst(out, n, lo, hi);
        endsOne(ends, at, n);
        return;
    }
    double lohi[8];
    _mm256_storeu_pd(lohi, lo);
    _mm256_storeu_pd(lohi + 4, hi);
    putSome(L, w, n, lohi, hasBits, aloneBits, out, ends);
}

__attribute__((noinline)) void SweepSolid::putSome(LevelAcross const& L, double const* w, int n, double const* lohi,
                                                   int hasBits, int aloneBits, std::vector<Range>& out,
                                                   std::uint32_t* ends)
{
    for (int j = 0; j < n; ++j) {
        if (aloneBits >> j & 1)
            levelChord(L, w[j] - L.bj, out);
        else if (hasBits >> j & 1)
            pushRange(out, Range{lohi[j], lohi[4 + j]});
        ends[j] = static_cast<std::uint32_t>(out.size());
    }
}

template <class Lanes>
__attribute__((target("avx"), always_inline)) inline void SweepSolid::zonedLanes(LevelAcross const& L, Lanes qj,
                                                                               Lanes in, Four* f)
{
    // levelChord()'s zoned ends with each branch a lane's choice: both
    // discs' roots and the side's bound worked out, each end takes its
    // zone's. The steps are levelChord()'s own, so each lane rounds alike.
    using lanes4::maxOf;
    using lanes4::minOf;
    __m256d const ww = _mm256_add_pd(fill4(L.qaqa), _mm256_mul_pd(qj, qj));
    __m256d const wd = _mm256_add_pd(fill4(L.qad), _mm256_mul_pd(qj, fill4(L.dj)));
    __m256d const wm = _mm256_add_pd(fill4(L.qam), _mm256_mul_pd(qj, fill4(L.mj)));
    // Each disc's root, and whether it reaches the row.
    __m256d root[2], reach[2];
    for (int k = 0; k < 2; ++k) {
        __m256d const t = _mm256_sub_pd(
            _mm256_add_pd(_mm256_sub_pd(ww, _mm256_mul_pd(fill4(L.g2k[k]), wd)), fill4(L.ggk[k])), fill4(L.rr));
        __m256d const disc = _mm256_sub_pd(fill4(L.ce2[k]), t);
        root[k] = _mm256_sqrt_pd(disc);
        reach[k] = _mm256_cmp_pd(disc, _mm256_setzero_pd(), _CMP_GE_OQ);
    }
    // Each end's zone (zoneOf()).
    __m256d l0, l1, l2, h0, h1, h2;
    zones4(L.zLo, qj, &l0, &l1, &l2);
    zones4(L.zHi, qj, &h0, &h1, &h2);
    __m256d const iem = fill4(L.iem);
    __m256d const lo = pick4(pick4(_mm256_mul_pd(_mm256_sub_pd(fill4(L.a1), wm), iem),
                                   _mm256_sub_pd(fill4(L.nce[1]), root[1]), l1),
                             _mm256_sub_pd(fill4(L.nce[0]), root[0]), l0);
    __m256d const hi = pick4(pick4(_mm256_mul_pd(_mm256_sub_pd(fill4(L.b1), wm), iem),
                                   _mm256_add_pd(fill4(L.nce[1]), root[1]), h1),
                             _mm256_add_pd(fill4(L.nce[0]), root[0]), h0);
    __m256d const knownLo = _mm256_or_pd(_mm256_or_pd(_mm256_and_pd(l0, reach[0]), _mm256_and_pd(l1, reach[1])), l2);
    __m256d const knownHi = _mm256_or_pd(_mm256_or_pd(_mm256_and_pd(h0, reach[0]), _mm256_and_pd(h1, reach[1])), h2);
    __m256d const known = _mm256_and_pd(knownLo, knownHi);
    __m256d const clo = maxOf(lo, fill4(L.alo)), chi = minOf(hi, fill4(L.ahi));
    __m256d const has = _mm256_and_pd(_mm256_and_pd(in, known), _mm256_and_pd(_mm256_cmp_pd(lo, hi, _CMP_LE_OQ),
                                                                            _mm256_cmp_pd(clo, chi, _CMP_LE_OQ)));
    f->lo = clo, f->hi = chi;
    f->has = _mm256_movemask_pd(has);
    f->alone = _mm256_movemask_pd(_mm256_andnot_pd(known, in));
}

__attribute__((target("avx"), noinline, flatten)) void SweepSolid::levelZoned(LevelAcross const& L, double wlo,
                                                                             double whi, double const* w, int count,
                                                                             std::vector<Range>& out,
                                                                             std::uint32_t* ends)
{
    // A block's eight lines (or fewer) as two fours, both worked out
    // before either is put: what they read is then read once, and eight
    // ranges go out with one test of room. Where a line has no range or is
    // asked alone (few do), levelZonedRun() takes the lines anew: this then
    // makes no call but that last one, and keeps no registers across one.
    if (count >= 1 && count <= 8 && out.capacity() - out.size() >= 8) {
        int const n0 = std::min(count, 4), n1 = count - n0;
        __m256d const x0 = lanes4::firstLines(w, n0);
        __m256d const in0 =
            _mm256_and_pd(_mm256_cmp_pd(x0, fill4(wlo), _CMP_GE_OQ), _mm256_cmp_pd(x0, fill4(whi), _CMP_LE_OQ));
        // The second four reads L anew, through a pointer the compiler
        // cannot tell is L: else it keeps the first's broadcasts of L's
        // numbers and, the registers being too few, spills them all.
        LevelAcross const* L1 = &L;
        asm("" : "+r"(L1));
        Four f0, f1;
        zonedLanes(L, _mm256_sub_pd(x0, fill4(L.bj)), in0, &f0);
        std::uint32_t const at = static_cast<std::uint32_t>(out.size());
        // (The spare lanes past a four's lines answer lines of their own:
        // their bits are not read.)
        if (n1 == 0) {
            int const lanes0 = (1 << n0) - 1;
            if ((f0.has & lanes0) == lanes0 && (f0.alone & lanes0) == 0) {
                pushFirst(out, n0, f0.lo, f0.hi);
                endsOne(ends, at, n0);
                return;
            }
        } else {
            __m256d const x1 = lanes4::firstLines(w + 4, n1);
            __m256d const in1 =
                _mm256_and_pd(_mm256_cmp_pd(x1, fill4(wlo), _CMP_GE_OQ), _mm256_cmp_pd(x1, fill4(whi), _CMP_LE_OQ));
            zonedLanes(*L1, _mm256_sub_pd(x1, fill4(L1->bj)), in1, &f1);
            int const lanes1 = (1 << n1) - 1;
            if ((f0.has & f1.has & lanes1) == lanes1 && (f0.has & 15) == 15 && (f0.alone | (f1.alone & lanes1)) == 0) {
                pushFour(out, f0.lo, f0.hi);
                if (n1 == 4) {
                    pushFour(out, f1.lo, f1.hi);
                    endsOne(ends, at, 4);
                    endsOne(ends + 4, at + 4, 4);
                    return;
                }
                pushFirst(out, n1, f1.lo, f1.hi);
                endsOne(ends, at, 4);
                endsOne(ends + 4, at + 4, n1);
                return;
            }
        }
    }
    levelZonedRun(L, wlo, whi, w, count, out, ends);
}

__attribute__((target("avx"), noinline, flatten)) bool SweepSolid::levelZonedOne(LevelAcross const& L, double wlo,
                                                                                double whi, double const* w, int count,
                                                                                Range* one)
{
    // levelZoned()'s two fours, each put as it is worked out: the answer
    // is the bits' alone, so no branch but the one on the second four. (A
    // lane that has a range is not one asked alone: `has` is all it needs.)
    int const n0 = std::min(count, 4), n1 = count - n0;
    __m256d const x0 = lanes4::firstLines(w, n0);
    __m256d const in0 =
        _mm256_and_pd(_mm256_cmp_pd(x0, fill4(wlo), _CMP_GE_OQ), _mm256_cmp_pd(x0, fill4(whi), _CMP_LE_OQ));
    LevelAcross const* L1 = &L;
    asm("" : "+r"(L1));  // as in levelZoned()
    Four f;
    zonedLanes(L, _mm256_sub_pd(x0, fill4(L.bj)), in0, &f);
    storeFour(one, f.lo, f.hi);
    int const lanes0 = (1 << n0) - 1;
    bool ok = (f.has & lanes0) == lanes0;
    if (n1 != 0) {
        __m256d const x1 = lanes4::firstLines(w + 4, n1);
        __m256d const in1 =
            _mm256_and_pd(_mm256_cmp_pd(x1, fill4(wlo), _CMP_GE_OQ), _mm256_cmp_pd(x1, fill4(whi), _CMP_LE_OQ));
        zonedLanes(*L1, _mm256_sub_pd(x1, fill4(L1->bj)), in1, &f);
        storeFour(one + 4, f.lo, f.hi);
        int const lanes1 = (1 << n1) - 1;
        ok &= (f.has & lanes1) == lanes1;
    }
    return ok;
}

__attribute__((target("avx"), noinline, flatten)) void SweepSolid::levelZonedRun(LevelAcross const& L, double wlo,
                                                                                double whi, double const* w, int count,
                                                                                std::vector<Range>& out,
                                                                                std::uint32_t* ends)
{
    __m256d const wlo4 = fill4(wlo), whi4 = fill4(whi), bj = fill4(L.bj);
    for (int i = 0; i < count; i += 4) {
        int const n = std::min(4, count - i);
        __m256d const x = lanes4::firstLines(w + i, n);
        __m256d const in = _mm256_and_pd(_mm256_cmp_pd(x, wlo4, _CMP_GE_OQ), _mm256_cmp_pd(x, whi4, _CMP_LE_OQ));
        Four f;
        zonedLanes(L, _mm256_sub_pd(x, bj), in, &f);
        putFour(L, w + i, n, f.lo, f.hi, f.has, f.alone, out, ends + i);
    }
}

#define SIMKIT_WIDE_TARGET "avx512f,avx512vl,avx512dq,avx512bw"

namespace {

#define SIMKIT_WIDE __attribute__((target(SIMKIT_WIDE_TARGET), always_inline)) inline
SIMKIT_WIDE __m512d fill8(double x) { return _mm512_set1_pd(x); }
// yes where m, else no.
SIMKIT_WIDE __m512d pick8(__m512d no, __m512d yes, __mmask8 m) { return _mm512_mask_blend_pd(m, no, yes); }
// a against b by the comparison Kind's value.
template <class Kind>
SIMKIT_WIDE __mmask8 cmp8(__m512d a, double b, Kind)
{
    return _mm512_cmp_pd_mask(a, _mm512_set1_pd(b), Kind::value);
}
#undef SIMKIT_WIDE

}  // namespace

namespace {

// levelZonedWide()'s lanes: the lines w[0 .. count) (1 to 8) clipped in
// *clo, *chi, those that have a range and those asked alone. (Level:
// SweepSolid's own, not named here.)
template <class Level>
__attribute__((target(SIMKIT_WIDE_TARGET), always_inline)) inline void zonedEight(Level const& L, double wlo,
                                                                                double whi, double const* w,
                                                                                __mmask8 lanes, __m512d* clo,
                                                                                __m512d* chi, unsigned* has,
                                                                                unsigned* alone)
{
    using Lt = std::integral_constant<int, _CMP_LT_OQ>;
    using Gt = std::integral_constant<int, _CMP_GT_OQ>;
    using Ge = std::integral_constant<int, _CMP_GE_OQ>;
    using Le = std::integral_constant<int, _CMP_LE_OQ>;
    __m512d const x = _mm512_maskz_loadu_pd(lanes, w);
    __mmask8 const in = static_cast<__mmask8>(cmp8(x, wlo, Ge()) & cmp8(x, whi, Le()));
    __m512d const qj = sub8(x, fill8(L.bj));
    __m512d const ww = add8(fill8(L.qaqa), mul8(qj, qj));
    __m512d const wd = add8(fill8(L.qad), mul8(qj, fill8(L.dj)));
    __m512d const wm = add8(fill8(L.qam), mul8(qj, fill8(L.mj)));
    __m512d root[2];
    __mmask8 reach[2];
    for (int k = 0; k < 2; ++k) {
        __m512d const t = sub8(add8(sub8(ww, mul8(fill8(L.g2k[k]), wd)), fill8(L.ggk[k])), fill8(L.rr));
        __m512d const disc = sub8(fill8(L.ce2[k]), t);
        root[k] = _mm512_maskz_sqrt_pd(0xff, disc);
        reach[k] = _mm512_cmp_pd_mask(disc, _mm512_setzero_pd(), _CMP_GE_OQ);
    }
    // Each end's zone (zones4()).
    __mmask8 const l0 = cmp8(qj, L.zLo[0], Lt()), l1 = cmp8(qj, L.zLo[3], Gt());
    __mmask8 const l2 = static_cast<__mmask8>(cmp8(qj, L.zLo[1], Gt()) & cmp8(qj, L.zLo[2], Lt()));
    __mmask8 const h0 = cmp8(qj, L.zHi[0], Lt()), h1 = cmp8(qj, L.zHi[3], Gt());
    __mmask8 const h2 = static_cast<__mmask8>(cmp8(qj, L.zHi[1], Gt()) & cmp8(qj, L.zHi[2], Lt()));
    __m512d const iem = fill8(L.iem);
    __m512d const lo = pick8(pick8(mul8(sub8(fill8(L.a1), wm), iem), sub8(fill8(L.nce[1]), root[1]), l1),
                            sub8(fill8(L.nce[0]), root[0]), l0);
    __m512d const hi = pick8(pick8(mul8(sub8(fill8(L.b1), wm), iem), add8(fill8(L.nce[1]), root[1]), h1),
                            add8(fill8(L.nce[0]), root[0]), h0);
    unsigned const known = ((l0 & reach[0]) | (l1 & reach[1]) | l2) & ((h0 & reach[0]) | (h1 & reach[1]) | h2);
    // maxOf() and minOf(): the bound first, as there.
    *clo = _mm512_maskz_max_pd(0xff, fill8(L.alo), lo);
    *chi = _mm512_maskz_min_pd(0xff, fill8(L.ahi), hi);
    *has = in & known & _mm512_cmp_pd_mask(lo, hi, _CMP_LE_OQ) & _mm512_cmp_pd_mask(*clo, *chi, _CMP_LE_OQ);
    *alone = in & ~known;
}

}  // namespace

__attribute__((target(SIMKIT_WIDE_TARGET), noinline)) void SweepSolid::levelZonedWide(
    LevelAcross const& L, double wlo, double whi, double const* w, int count, std::vector<Range>& out,
    std::uint32_t* ends)
{
    // levelZoned()'s two fours as one eight: zonedLanes()'s steps in their
    // order, each product and sum rounded on its own (add8() and the like),
    // each pick a mask's blend. Where a line has no range or is asked
    // alone, levelZonedRun() takes the lines anew, as there.
    if (count >= 1 && count <= 8 && out.capacity() - out.size() >= 8) {
        __mmask8 const lanes = static_cast<__mmask8>((1u << count) - 1);
        __m512d clo, chi;
        unsigned has, alone;
        zonedEight(L, wlo, whi, w, lanes, &clo, &chi, &has, &alone);
        if ((has & lanes) == lanes && (alone & lanes) == 0) {
            std::uint32_t const at = static_cast<std::uint32_t>(out.size());
            __m256d const lo0 = _mm512_maskz_extractf64x4_pd(0xf, clo, 0);
            __m256d const hi0 = _mm512_maskz_extractf64x4_pd(0xf, chi, 0);
            if (count <= 4) {
                pushFirst(out, count, lo0, hi0);
                endsOne(ends, at, count);
                return;
            }
            pushFour(out, lo0, hi0);
            __m256d const lo1 = _mm512_maskz_extractf64x4_pd(0xf, clo, 1);
            __m256d const hi1 = _mm512_maskz_extractf64x4_pd(0xf, chi, 1);
            if (count == 8)
                pushFour(out, lo1, hi1);
            else
                pushFirst(out, count - 4, lo1, hi1);
            endsOne(ends, at, 4);
            endsOne(ends + 4, at + 4, count - 4);
            return;
        }
    }
    levelZonedRun(L, wlo, whi, w, count, out, ends);
}

__attribute__((target(SIMKIT_WIDE_TARGET), noinline)) bool SweepSolid::levelZonedWideOne(LevelAcross const& L,
                                                                                       double wlo, double whi,
                                                                                       double const* w, int count,
                                                                                       Range* one)
{
    __mmask8 const lanes = static_cast<__mmask8>((1u << count) - 1);
    __m512d clo, chi;
    unsigned has, alone;
    zonedEight(L, wlo, whi, w, lanes, &clo, &chi, &has, &alone);
    // All eight lanes' (lo, hi) side by side, two stores.
    __m512i const first4 = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    __m512i const last4 = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    _mm512_storeu_pd(&one[0].lo, _mm512_permutex2var_pd(clo, first4, chi));
    _mm512_storeu_pd(&one[4].lo, _mm512_permutex2var_pd(clo, last4, chi));
    (void)alone;  // (a lane that has a range is not asked alone)
    return (has & lanes) == lanes;
}

#undef SIMKIT_WIDE_TARGET

template <int K, class Lanes>
__attribute__((target("avx"), always_inline)) inline void SweepSolid::kindLanes(LevelAcross const& L, Lanes x,
                                                                              Lanes in, Four* f)
{
    // levelChord() past its zones, kind K, with each branch a lane's
    // choice: the slabs' bounds where the kind has them, then each end
    // disc where it is needed and reaches the row. Its steps in its order.
    using lanes4::maxOf;
    using lanes4::minOf;
    double const inf = std::numeric_limits<double>::infinity();
    __m256d const zero = _mm256_setzero_pd();
    __m256d const qj = _mm256_sub_pd(x, fill4(L.bj));
    __m256d const ww = _mm256_add_pd(fill4(L.qaqa), _mm256_mul_pd(qj, qj));
    __m256d const wd = _mm256_add_pd(fill4(L.qad), _mm256_mul_pd(qj, fill4(L.dj)));
    __m256d const wm = _mm256_add_pd(fill4(L.qam), _mm256_mul_pd(qj, fill4(L.mj)));
    __m256d blo, bhi, ok;
    if constexpr (K == LevelAcross::kSlanted) {
        blo = maxOf(_mm256_mul_pd(_mm256_sub_pd(fill4(L.a1), wm), fill4(L.iem)),
                    _mm256_mul_pd(_mm256_sub_pd(fill4(L.a2), wd), fill4(L.ied)));
        bhi = minOf(_mm256_mul_pd(_mm256_sub_pd(fill4(L.b1), wm), fill4(L.iem)),
                    _mm256_mul_pd(_mm256_sub_pd(fill4(L.b2), wd), fill4(L.ied)));
        ok = _mm256_cmp_pd(blo, bhi, _CMP_LE_OQ);
    } else if constexpr (K == LevelAcross::kAlong) {
        __m256d const out4 = _mm256_or_pd(_mm256_cmp_pd(wm, fill4(L.nr), _CMP_LT_OQ),
                                          _mm256_cmp_pd(wm, fill4(L.r), _CMP_GT_OQ));
        blo = _mm256_mul_pd(_mm256_sub_pd(fill4(L.a2), wd), fill4(L.ied));
        bhi = _mm256_mul_pd(_mm256_sub_pd(fill4(L.b2), wd), fill4(L.ied));
        ok = _mm256_andnot_pd(out4, _mm256_cmp_pd(blo, bhi, _CMP_LE_OQ));
    } else {
        __m256d const out4 = _mm256_or_pd(_mm256_cmp_pd(wd, zero, _CMP_LT_OQ),
                                          _mm256_cmp_pd(wd, fill4(L.g), _CMP_GT_OQ));
        blo = _mm256_mul_pd(_mm256_sub_pd(fill4(L.a1), wm), fill4(L.iem));
        bhi = _mm256_mul_pd(_mm256_sub_pd(fill4(L.b1), wm), fill4(L.iem));
        ok = _mm256_andnot_pd(out4, _mm256_cmp_pd(blo, bhi, _CMP_LE_OQ));
    }
    __m256d smin = pick4(fill4(inf), blo, ok), smax = pick4(fill4(-inf), bhi, ok);
    // endDiscs(): both needs from the slabs' stretch, then A, then B.
    __m256d const coveredA = _mm256_and_pd(_mm256_cmp_pd(fill4(L.aLoA), smin, _CMP_GE_OQ),
                                           _mm256_cmp_pd(fill4(L.aHiA), smax, _CMP_LE_OQ));
    __m256d const coveredB = _mm256_and_pd(_mm256_cmp_pd(fill4(L.aLoB), smin, _CMP_GE_OQ),
                                           _mm256_cmp_pd(fill4(L.aHiB), smax, _CMP_LE_OQ));
    __m256d const rr = fill4(L.rr);
    __m256d const discA = _mm256_sub_pd(fill4(L.ceA2), _mm256_sub_pd(ww, rr));
    __m256d const discB = _mm256_sub_pd(
        fill4(L.ceB2),
        _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(ww, _mm256_mul_pd(fill4(L.g2), wd)), fill4(L.gg)), rr));
    __m256d const takeA = _mm256_andnot_pd(coveredA, _mm256_cmp_pd(discA, zero, _CMP_GE_OQ));
    __m256d const takeB = _mm256_andnot_pd(coveredB, _mm256_cmp_pd(discB, zero, _CMP_GE_OQ));
    __m256d const rootA = _mm256_sqrt_pd(discA), nceA = fill4(L.nceA);
    smin = pick4(smin, minOf(smin, _mm256_sub_pd(nceA, rootA)), takeA);
    smax = pick4(smax, maxOf(smax, _mm256_add_pd(nceA, rootA)), takeA);
    __m256d const rootB = _mm256_sqrt_pd(discB), nceB = fill4(L.nceB);
    smin = pick4(smin, minOf(smin, _mm256_sub_pd(nceB, rootB)), takeB);
    smax = pick4(smax, maxOf(smax, _mm256_add_pd(nceB, rootB)), takeB);
    __m256d const lo = maxOf(smin, fill4(L.alo)), hi = minOf(smax, fill4(L.ahi));
    __m256d const has = _mm256_and_pd(_mm256_and_pd(in, _mm256_cmp_pd(smin, smax, _CMP_LE_OQ)),
                                      _mm256_cmp_pd(lo, hi, _CMP_LE_OQ));
    f->lo = lo, f->hi = hi;
    f->has = _mm256_movemask_pd(has);
    f->alone = 0;
}

template <int K>
__attribute__((target("avx"), noinline)) void SweepSolid::levelLanes(LevelAcross const& L, double wlo, double whi,
                                                                    double const* w, int count,
                                                                    std::vector<Range>& out, std::uint32_t* ends)
{
    __m256d const wlo4 = fill4(wlo), whi4 = fill4(whi);
    for (int i = 0; i < count; i += 4) {
        int const n = std::min(4, count - i);
        __m256d const x = lanes4::firstLines(w + i, n);
        __m256d const in = _mm256_and_pd(_mm256_cmp_pd(x, wlo4, _CMP_GE_OQ), _mm256_cmp_pd(x, whi4, _CMP_LE_OQ));
        Four f;
        kindLanes<K>(L, x, in, &f);
        putFour(L, w + i, n, f.lo, f.hi, f.has, 0, out, ends + i);
    }
}

template <int K>
__attribute__((target("avx"), noinline)) bool SweepSolid::levelLanesOne(LevelAcross const& L, double wlo, double whi,
                                                                       double const* w, int count, Range* one)
{
    __m256d const wlo4 = fill4(wlo), whi4 = fill4(whi);
    bool ok = true;
    for (int i = 0; i < count; i += 4) {
        int const n = std::min(4, count - i);
        __m256d const x = lanes4::firstLines(w + i, n);
        __m256d const in = _mm256_and_pd(_mm256_cmp_pd(x, wlo4, _CMP_GE_OQ), _mm256_cmp_pd(x, whi4, _CMP_LE_OQ));
        Four f;
        kindLanes<K>(L, x, in, &f);
        storeFour(one + i, f.lo, f.hi);
        int const lanes = (1 << n) - 1;
        ok &= (f.has & lanes) == lanes;
    }
    return ok;
}
#endif

// along() on the ramp's lines, as rangesRest() takes them: the slabs it
// tests first pass every line along() meets within the span (they hold the
// path's shadow grown by a hair), and a ramp's heights come out in the
// order the sign of ht gives (neither is -0: hc is not 0).
inline __attribute__((always_inline)) int SweepSolid::rampLine(RampAlong const& R, double u, double v, Range* r)
{
    if (u < R.ulo || u > R.uhi || v < R.vlo || v > R.vhi)
        return 0;
    double const qu = u - R.bu, qv = v - R.bv;
    // A zero offset (or a product too small to tell) takes the general form.
    if (!(qu * qv != 0))
        return -1;
    V3 const w0(qu, qv, 0);
    double const b = dot(w0, R.wt), c = dot(w0, w0) - R.rr;
    double ta = 0, tb = R.len;
    if (R.moving) {
        double const disc = b * b - R.ww * c;
        if (disc < 0)
            return 0;
        double const root = std::sqrt(disc);
        ta = std::max(ta, (-b - root) / R.ww);
        tb = std::min(tb, (-b + root) / R.ww);
    } else if (c > 0) {
        return 0;
    }
    if (ta > tb)
        return 0;
    double const tLo = R.rise ? tb : ta, tHi = R.rise ? ta : tb;
    double const hlo = R.dh0 - tLo * R.ht, hhi = R.dh1 - tHi * R.ht;
    double lo = R.up ? hlo : -hhi, hi = R.up ? hhi : -hlo;
    lo = std::max(lo, R.alo);
    hi = std::min(hi, R.ahi);
    if (!(lo <= hi))
        return 0;
    *r = Range{lo, hi};
    return 1;
}

inline __attribute__((always_inline)) void SweepSolid::rampAlong(double u, double v, std::vector<Range>& out) const
{
    Range r;
    int const n = rampLine(m_ramp, u, v, &r);
    if (n > 0)
        pushRange(out, r);
    else if (n < 0)
        rangesRest(2, u, v, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define SIMKIT_RAMP_LANES 1
#endif

#if defined(SIMKIT_RAMP_LANES)
namespace {

#define SIMKIT_AVX __attribute__((target("avx"), always_inline)) inline

// Lanes of what rampLine() does, step by step.
using lanes4::fourFrom;
using lanes4::maxOf;
using lanes4::minOf;
template <int kCmp>
SIMKIT_AVX int lanes(__m256d a, __m256d b)
{
    return _mm256_movemask_pd(_mm256_cmp_pd(a, b, kCmp));
}

#undef SIMKIT_AVX

// A lane mask's bits as four ints, 0 or 1.
alignas(16) __m128i const kLaneBits[16] = {
#define SIMKIT_LANES(m) {(m & 1) | std::int64_t(m >> 1 & 1) << 32, (m >> 2 & 1) | std::int64_t(m >> 3 & 1) << 32}
    SIMKIT_LANES(0),  SIMKIT_LANES(1),  SIMKIT_LANES(2),  SIMKIT_LANES(3), SIMKIT_LANES(4),  SIMKIT_LANES(5),
    SIMKIT_LANES(6),  SIMKIT_LANES(7),  SIMKIT_LANES(8),  SIMKIT_LANES(9), SIMKIT_LANES(10), SIMKIT_LANES(11),
    SIMKIT_LANES(12), SIMKIT_LANES(13), SIMKIT_LANES(14), SIMKIT_LANES(15),
#undef SIMKIT_LANES
};

}  // namespace

template <bool kMoving, bool kRise, bool kUp>
__attribute__((target("avx"))) void SweepSolid::rampRun(RampAlong const& R, double v, double const* u, int count,
                                                         Range* r, int* n)
{
    if (v < R.vlo || v > R.vhi) {
        for (int i = 0; i < count; ++i)
            n[i] = 0;
        return;
    }
    // Of the two dot products the row's terms are taken once, in their
    // place in the sums.
    double const qv = v - R.bv;
    __m256d const qv4 = _mm256_set1_pd(qv), zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
    __m256d const bRow = _mm256_set1_pd(qv * R.wt.y), bZ = _mm256_set1_pd(0.0 * R.wt.z);
    __m256d const cRow = _mm256_set1_pd(qv * qv), cZ = _mm256_set1_pd(0.0 * 0.0);
    __m256d const ulo = _mm256_set1_pd(R.ulo), uhi = _mm256_set1_pd(R.uhi), bu = _mm256_set1_pd(R.bu);
    __m256d const wx = _mm256_set1_pd(R.wt.x), rr = _mm256_set1_pd(R.rr), ww = _mm256_set1_pd(R.ww);
    __m256d const len = _mm256_set1_pd(R.len), dh0 = _mm256_set1_pd(R.dh0), dh1 = _mm256_set1_pd(R.dh1);
    __m256d const ht = _mm256_set1_pd(R.ht), alo = _mm256_set1_pd(R.alo), ahi = _mm256_set1_pd(R.ahi);
    static_assert(sizeof(Range) == 2 * sizeof(double), "ranges stored as pairs of doubles");
    for (int i = 0; i < count; i += 4) {
        int const m = std::min(4, count - i);
        __m256d const x = fourFrom(u + i, m);
        int const off = lanes<_CMP_LT_OQ>(x, ulo) | lanes<_CMP_GT_OQ>(x, uhi);
        __m256d const qu = _mm256_sub_pd(x, bu);
        int const onTip = lanes<_CMP_EQ_OQ>(_mm256_mul_pd(qu, qv4), zero);  // !(qu * qv != 0)
        __m256d const b = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(qu, wx), bRow), bZ);
        __m256d const c = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(qu, qu), cRow), cZ), rr);
        __m256d ta = zero, tb = len;
        int miss;
        if (kMoving) {
            __m256d const disc = _mm256_sub_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(ww, c));
            miss = lanes<_CMP_LT_OQ>(disc, zero);
            __m256d const root = _mm256_sqrt_pd(disc), nb = _mm256_xor_pd(b, sign);
            ta = maxOf(ta, _mm256_div_pd(_mm256_sub_pd(nb, root), ww));
            tb = minOf(tb, _mm256_div_pd(_mm256_add_pd(nb, root), ww));
        } else {
            miss = lanes<_CMP_GT_OQ>(c, zero);
        }
        miss |= lanes<_CMP_GT_OQ>(ta, tb);
        __m256d const tLo = kRise ? tb : ta, tHi = kRise ? ta : tb;
        __m256d const hlo = _mm256_sub_pd(dh0, _mm256_mul_pd(tLo, ht));
        __m256d const hhi = _mm256_sub_pd(dh1, _mm256_mul_pd(tHi, ht));
        __m256d lo = kUp ? hlo : _mm256_xor_pd(hhi, sign), hi = kUp ? hhi : _mm256_xor_pd(hlo, sign);
        lo = maxOf(lo, alo);
        hi = minOf(hi, ahi);
        int const kept = lanes<_CMP_LE_OQ>(lo, hi);
        // Each lane's way, in the order rampLine() takes them.
        int const tip = onTip & ~off, one = kept & ~(off | onTip | miss);
        if (m == 4) {
            __m256d const even = _mm256_unpacklo_pd(lo, hi), odd = _mm256_unpackhi_pd(lo, hi);  // lanes 0, 2; 1, 3
            double* const out = reinterpret_cast<double*>(r + i);
            _mm256_storeu_pd(out, _mm256_permute2f128_pd(even, odd, 0x20));
            _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(even, odd, 0x31));
            __m128i const counts = _mm_sub_epi32(_mm_load_si128(&kLaneBits[one]), _mm_load_si128(&kLaneBits[tip]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(n + i), counts);
            continue;
        } else {
            alignas(32) double los[4], his[4];
            _mm256_store_pd(los, lo);
            _mm256_store_pd(his, hi);
            for (int j = 0; j < m; ++j)
                r[i + j] = Range{los[j], his[j]};
        }
        for (int j = 0; j < m; ++j)
            n[i + j] = (one >> j & 1) - (tip >> j & 1);
    }
}
#endif

bool SweepSolid::lineRun(int axis, double v, double const* u, int count, Range* r, int* n) const
{
#if defined(SIMKIT_RAMP_LANES)
    static bool const avx = __builtin_cpu_supports("avx");
    if (axis != 2 || !m_ramp.on || !avx)
        return false;
    RampAlong const& R = m_ramp;
    using Run = void (*)(RampAlong const&, double, double const*, int, Range*, int*);
    static constexpr Run runs[8] = {
        rampRun<false, false, false>, rampRun<false, false, true>, rampRun<false, true, false>,
        rampRun<false, true, true>,   rampRun<true, false, false>, rampRun<true, false, true>,
        rampRun<true, true, false>,   rampRun<true, true, true>,
    };
    if (count > 0)
        runs[(R.moving ? 4 : 0) + (R.rise ? 2 : 0) + (R.up ? 1 : 0)](R, v, u, count, r, n);
    return true;
#else
    (void)axis, (void)v, (void)u, (void)count, (void)r, (void)n;
    return false;
#endif
}

__attribute__((flatten)) void SweepSolid::ranges(int axis, double u, double v, std::vector<Range>& out) const
{
    // Most asks of a 3-axis job.
    if (axis == 0 && m_level[0].kind != LevelAcross::kNone) {
        levelAcross<0>(u, v, out);
        return;
    }
    if (axis == 1 && m_level[1].kind != LevelAcross::kNone) {
        levelAcross<1>(u, v, out);
        return;
    }
    if (axis == 2 && m_ramp.on) {
        rampAlong(u, v, out);
        return;
    }
    if (m_span[axis].misses(u, v))
        return;
    if (m_pieces.size() == 1) {
        // A cylinder on one straight move: most of a 3-axis job, and most
        // of that a level move on the lines across it, answered here as
        // range() would; the rest out of line, so this stays small.
        Piece const& p = m_pieces[0];
        Piece::PerAxis const* PP = &p.ax[axis];
        AxisSpan const* sp = &p.span[axis];
        // Held in registers: GCC would work the addresses out anew at
        // every use, a score of instructions a line.
        asm("" : "+r"(PP), "+r"(sp));
        Piece::PerAxis const& P = *PP;
        if (P.fast) {
            double const qk = (P.kIsU ? u : v) - P.bk, qj = (P.kIsU ? v : u) - P.bj;
            if (qj != 0) {
                double const hc = P.sigma * qk;
                double lo, hi;
                if (hc < p.h0Lo || hc > p.h1Hi || !levelCapsule(P, qj, &lo, &hi))
                    return;
                lo = std::max(lo, sp->alo);
                hi = std::min(hi, sp->ahi);
                if (lo <= hi)
                    pushRange(out, Range{lo, hi});
                return;
            }
        }
    }
    rangesRest(axis, u, v, out);
}

void SweepSolid::rangesMany(int axis, bool uFixed, double fixed, double const* w, int count,
                            std::vector<Range>& out, std::uint32_t* ends) const
{
    // The height is v on the lines along x, u along y.
    if (axis == 0 && !uFixed && m_level[0].kind != LevelAcross::kNone) {
        levelMany<0>(fixed, w, count, out, ends);
        return;
    }
    if (axis == 1 && uFixed && m_level[1].kind != LevelAcross::kNone) {
        levelMany<1>(fixed, w, count, out, ends);
        return;
    }
    rangesEach(axis, uFixed, fixed, w, count, out, ends);
}

bool SweepSolid::rangesOne(int axis, bool uFixed, double fixed, double const* w, int count, Range* one) const
{
    if (axis == 0 && !uFixed)
        return levelOne<0>(fixed, w, count, one);
    if (axis == 1 && uFixed)
        return levelOne<1>(fixed, w, count, one);
    return false;
}

__attribute__((noinline, flatten)) void SweepSolid::rangesEach(int axis, bool uFixed, double fixed, double const* w,
                                                               int count, std::vector<Range>& out,
                                                               std::uint32_t* ends) const
{
    eachOfMany(uFixed, fixed, w, count, out, ends, [&](double u, double v) { SweepSolid::ranges(axis, u, v, out); });
}

__attribute__((noinline)) void SweepSolid::rangesRest(int axis, double u, double v, std::vector<Range>& out) const
{
    if (m_pieces.size() == 1) {
        Piece const& p = m_pieces[0];
        Piece::PerAxis const* PP = &p.ax[axis];
        AxisSpan const* sp = &p.span[axis];
        asm("" : "+r"(PP), "+r"(sp));  // as in ranges()
        Piece::PerAxis const& P = *PP;
        if (P.alongFast || P.rampFast) {
            // Off the piece's span on the lines: nothing.
            if (!P.inSlabs(u, v))
                return;
        }
        if (P.alongFast) {
            // The lines along a tool on a level move that the z pass asks
            // (those near the edge of its path), as range() takes them.
            double const qu = u - P.bu, qv = v - P.bv;
            if (qu != 0 && qv != 0) {
                double lo, hi, stepDistance = -1;
                if (!p.along(P, lineOrigin(axis, qu, qv), P.hcAlong, &lo, &hi, &stepDistance))
                    return;
                lo = std::max(lo, sp->alo);
                hi = std::min(hi, sp->ahi);
                if (lo <= hi)
                    pushRange(out, Range{lo, hi});
                return;
            }
        }
        if (P.rampFast) {
            // The lines across a ramp or a plunge, as range() takes them.
            double const qk = (P.kIsU ? u : v) - P.bk, qj = (P.kIsU ? v : u) - P.bj;
            if (qj != 0) {
                double lo, hi;
                if (!p.acrossRamp(P, qk, qj, &lo, &hi))
                    return;
                lo = std::max(lo, sp->alo);
                hi = std::min(hi, sp->ahi);
                if (lo <= hi)
                    pushRange(out, Range{lo, hi});
                return;
            }
        }
        Range r;
        if (onePiece(axis, u, v, &r))
            pushRange(out, r);
        return;
    }
    rangesOfMany(axis, u, v, out);
}

__attribute__((noinline)) void SweepSolid::rangesOfMany(int axis, double u, double v, std::vector<Range>& out) const
{
    std::size_t const start = out.size();
    // A stretch of the line known to be inside: pieces that cannot reach
    // past it (the many overlapping steps of an arc or a turning axis, the
    // stacked pieces of a tool) are passed by.
    double covLo = std::numeric_limits<double>::infinity(), covHi = -covLo;
    for (Cluster const& c : m_clusters) {
        if (c.span[axis].misses(u, v) || c.span[axis].within(covLo, covHi))
            continue;
        double stepDistance = -1;  // the line's closest approach to the step's tip path, once known
        for (int i = c.first; i < c.first + c.count; ++i) {
            Piece const& p = m_pieces[i];
            double lo, hi;
            AxisSpan const& sp = p.span[axis];
            if (sp.misses(u, v) || sp.within(covLo, covHi) || !p.range(axis, u, v, &lo, &hi, &stepDistance))
                continue;
            // The closed form's slack must not carry a range past the bounds.
            lo = std::max(lo, sp.alo);
            hi = std::min(hi, sp.ahi);
            if (lo > hi)
                continue;
            out.push_back({lo, hi});
            if (lo <= covHi + kJoin && hi >= covLo - kJoin) {
                covLo = std::min(covLo, lo);
                covHi = std::max(covHi, hi);
            } else if (hi - lo > covHi - covLo) {
                covLo = lo;
                covHi = hi;
            }
        }
    }
    mergeRanges(out, start);
}

}  // namespace simkit
