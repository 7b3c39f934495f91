#include "Platform/SimKit/SweepArc.h"

#include "Platform/SimKit/KeptBlocks.h"
#include "Platform/SimKit/Lanes4.h"
#include "Platform/SimKit/MinMax.h"
#include "Platform/SimKit/SweepSolid.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace simkit {

namespace {

constexpr double kAligned = 1e-12;
constexpr double kTurn = 2 * M_PI;

// The turns m of eachTurn() that can give a part: only those within
// rounding of [f0, f1]. A slack far above rounding keeps every one of them
// and drops the turn either side that a plain floor and ceiling would try
// (most lines' misses). Rounded in integers: std::floor and std::ceil cost
// a score of instructions each on a baseline build, and every line of a
// helix asks them.
inline void turnsOf(double lo, double hi, double alpha, double beta, int* m0, int* m1)
{
    constexpr double kPerTurn = 1 / kTurn, kSlack = 1e-9;
    double const f0 = (lo - alpha - beta) * kPerTurn - kSlack, f1 = (hi - alpha + beta) * kPerTurn + kSlack;
    int a = int(f0), b = int(f1);
    *m0 = a + (a < f0);
    *m1 = b - (b > f1);
}

// The part of [lo, hi] within beta of alpha + m turns (a > b: none).
inline void turnPart(double lo, double hi, double alpha, double beta, int m, double* a, double* b)
{
    *a = std::max(lo, alpha - beta + m * kTurn), *b = std::min(hi, alpha + beta + m * kTurn);
}

// `stretch(a, b)` for each part of [lo, hi] within beta of alpha, whole
// turns apart.
template <class F>
inline void eachTurn(double lo, double hi, double alpha, double beta, F&& stretch)
{
    int m0, m1;
    turnsOf(lo, hi, alpha, beta, &m0, &m1);
    for (int m = m0; m <= m1; ++m) {
        double a, b;
        turnPart(lo, hi, alpha, beta, m, &a, &b);
        if (a <= b)
            stretch(a, b);
    }
}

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

bool isRising(double heightChange) { return std::abs(heightChange) > 1e-12; }

std::atomic<std::uint64_t> nextSolid{1};

inline std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The stretches of helices' arcs lately made by this thread, by solid and
// stretch: a stretch depends on the line's height alone, and the lines of
// one height come column after column.
struct PartArcs {
    struct Entry {
        std::uint64_t solid = 0, t0 = 0, t1 = 0;
        ArcSweepSolid::Arc arc;
    };
    static constexpr std::size_t kSize = 256;
    Entry entries[kSize];
};

__attribute__((noinline)) PartArcs& partArcs()
{
    thread_local PartArcs p;
    return p;
}

// The part of `arc` from t0 to t1 into `e`, as acrossAxis() makes it (out
// of line: most asks find it made).
__attribute__((noinline)) void keepPart(PartArcs::Entry& e, ArcSweepSolid::Arc const& arc, std::uint64_t id,
                                        double t0, double t1)
{
    e.arc = ArcSweepSolid::Arc(arc.cx, arc.cy, arc.radius, arc.u0x, arc.u0y, t0 * arc.sweep, (t1 - t0) * arc.sweep);
    e.solid = id, e.t0 = bitsOf(t0), e.t1 = bitsOf(t1);
}

// The numbers of helices' stretches for the lines across the axis lately
// set by this thread, by solid and direction, and stretch (as PartArcs).
struct PartAcross {
    struct Entry {
        std::uint64_t solid = 0, t0 = 0, t1 = 0;  // the solid's id twice, plus one along X
        ArcSweepSolid::LineAcross c;
    };
    // A column's lines ask every height in turn, each helix's stretches
    // one by one: fewer entries than a few helices' heights make them
    // again column after column (a quarter of a megabyte a thread).
    static constexpr std::size_t kSize = 1024;
    Entry entries[kSize];
};

__attribute__((noinline)) PartAcross& partAcross()
{
    thread_local PartAcross p;
    return p;
}

}  // namespace

// ---- the arc in the plane ----

ArcSweepSolid::Arc::Arc(double cx_, double cy_, double radius_, double ux, double uy, double a0, double sweep_)
    : cx(cx_), cy(cy_), radius(radius_), sweep(sweep_)
{
    // From a zero angle (every whole arc, and a helix's stretches from its
    // start) the cosine is 1 and the sine the angle, its sign kept: as the
    // library gives them, without its call.
    double c0 = 1, s0 = a0;
    if (a0 != 0)
        c0 = std::cos(a0), s0 = std::sin(a0);
    u0x = c0 * ux - s0 * uy;
    u0y = s0 * ux + c0 * uy;
    sx = cx + radius * u0x, sy = cy + radius * u0y;
    double const c = std::cos(sweep), s = std::sin(sweep);
    u1x = c * u0x - s * u0y;
    u1y = s * u0x + c * u0y;
    ex = cx + radius * u1x;
    ey = cy + radius * u1y;
    whole = full();
    narrow = std::abs(sweep) <= M_PI;
    bool const ccw = sweep > 0;
    ax = ccw ? u0x : u1x, ay = ccw ? u0y : u1y;
    bx = ccw ? u1x : u0x, by = ccw ? u1y : u0y;
}

bool ArcSweepSolid::Arc::full() const { return std::abs(sweep) >= kTurn - 1e-12; }

inline __attribute__((always_inline)) bool ArcSweepSolid::Arc::inSweep(double vx, double vy) const
{
    if (whole)
        return true;
    // The arc counter-clockwise from a to b; v lies in its wedge when it is
    // left of a and right of b (up to half a turn), or else not in the
    // wedge the other way round.
    double const slack = 1e-12 * (std::abs(vx) + std::abs(vy));
    if (narrow)
        return cross2(ax, ay, vx, vy) >= -slack && cross2(vx, vy, bx, by) >= -slack;
    return !(cross2(bx, by, vx, vy) > slack && cross2(vx, vy, ax, ay) > slack);
}

double ArcSweepSolid::Arc::distance(double x, double y) const
{
    double const vx = x - cx, vy = y - cy;
    // Within the arc's angles the nearest point of it is the radial one;
    // elsewhere an end.
    // Plain roots: hypot's care for overflow costs a tenth of a run here.
    if (inSweep(vx, vy))
        return std::abs(std::sqrt(vx * vx + vy * vy) - radius);
    double const ax = x - sx, ay = y - sy, bx = x - ex, by = y - ey;
    return std::sqrt(std::min(ax * ax + ay * ay, bx * bx + by * by));
}

// lineAgainst()'s work, inlined where the line's direction is known: its
// products with 0 and 1 then fold as the compiler may (exactly).
template <class Out>
inline __attribute__((always_inline)) void lineAgainstArc(ArcSweepSolid::Arc const& arc, double px, double py,
                                                          double dx, double dy, double r, Out& out)
{
    double const cx = arc.cx, cy = arc.cy, radius = arc.radius;
    double const u0x = arc.u0x, u0y = arc.u0y, u1x = arc.u1x, u1y = arc.u1y;
    double const sx = arc.sx, sy = arc.sy, ex = arc.ex, ey = arc.ey;
    bool const whole = arc.whole;
    if (!(r > 0))
        return;
    double const inf = std::numeric_limits<double>::infinity();
    double const wx = px - cx, wy = py - cy;
    double const b = wx * dx + wy * dy, ww = wx * wx + wy * wy;
    // The annulus of the arc's circle, as one or two stretches.
    double a0 = inf, a1 = -inf;
    sphereChord(b, ww, radius + r, &a0, &a1);
    if (!(a0 <= a1))
        return;  // the end discs lie inside the outer circle too
    Range ring[2] = {{a0, a1}, {0, -1}};
    double const inner = radius - r;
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
    double cuts[4];
    int nc = 0;
    cuts[nc++] = a0;
    if (!whole && radius > 0) {
        double const rays[2][2] = {{u0x, u0y}, {u1x, u1y}};
        for (auto const& u : rays) {
            double const det = cross2(u[0], u[1], dx, dy);
            if (std::abs(det) < 1e-15)
                continue;
            // The ray's side of the centre asked only where the line meets
            // it within the annulus' stretch: a division less on most.
            double const s = cross2(wx, wy, u[0], u[1]) / det;
            if (s > a0 && s < a1 && cross2(wx, wy, dx, dy) / det >= 0)
                cuts[nc++] = s;
        }
        if (nc == 3 && cuts[1] > cuts[2])
            std::swap(cuts[1], cuts[2]);
    }
    cuts[nc++] = a1;
    for (int i = 0; i + 1 < nc; ++i) {
        double const lo = cuts[i], hi = cuts[i + 1];
        double const mid = 0.5 * (lo + hi);
        if (!whole && !arc.inSweep(wx + mid * dx, wy + mid * dy))
            continue;
        for (Range const& q : ring) {
            double const l = std::max(lo, q.lo), h = std::min(hi, q.hi);
            if (l <= h)
                out.push_back({l, h});
        }
    }
    double const ends[2][2] = {{sx, sy}, {ex, ey}};
    for (auto const& e : ends) {
        double const qx = px - e[0], qy = py - e[1];
        double l = inf, h = -inf;
        sphereChord(qx * dx + qy * dy, qx * qx + qy * qy, r, &l, &h);
        if (l <= h)
            out.push_back({l, h});
    }
}

// Two of sphereChord()'s chords side by side, into lo and hi (inf and -inf
// where none), lane by lane the same sums; `c` is the centres' ce, `cc`
// their cc, `rr` the radii squared.
struct ChordPair {
    double lo[2], hi[2];
};
inline __attribute__((always_inline)) ChordPair chordPair(double const c[2], double const cc[2], double const rr[2])
{
    double const inf = std::numeric_limits<double>::infinity();
    ChordPair p;
#if defined(__SSE2__)
    // min(x, inf) and max(x, -inf) give the bound where a lane's root is
    // NaN (no chord), as sphereChord() leaves it.
    __m128d const ce = _mm_loadu_pd(c);
    __m128d const disc = _mm_sub_pd(_mm_mul_pd(ce, ce), _mm_sub_pd(_mm_loadu_pd(cc), _mm_loadu_pd(rr)));
    __m128d const root = _mm_sqrt_pd(disc);
    __m128d const nce = _mm_xor_pd(ce, _mm_set1_pd(-0.0));
    _mm_storeu_pd(p.lo, _mm_min_pd(_mm_sub_pd(nce, root), _mm_set1_pd(inf)));
    _mm_storeu_pd(p.hi, _mm_max_pd(_mm_add_pd(nce, root), _mm_set1_pd(-inf)));
#else
    for (int i = 0; i < 2; ++i) {
        p.lo[i] = inf, p.hi[i] = -inf;
        double const disc = c[i] * c[i] - (cc[i] - rr[i]);
        if (disc < 0)
            continue;
        double const root = std::sqrt(disc);
        p.lo[i] = std::min(p.lo[i], -c[i] - root);
        p.hi[i] = std::max(p.hi[i], -c[i] + root);
    }
#endif
    return p;
}

// lineAgainstArc() on a line along the plane's X axis at Y = w (AlongX) or
// along its Y at X = w, then ArcSweepSolid::clampJoin() on its pieces, onto
// `out`: the same ranges. The annulus' pieces come sorted by start, so only
// the two discs are placed among them, each after those starting no later
// (where the stable sort puts them). Products with the line's direction
// written out: x * 1 is x, x * 0 kept (its sign counts).
#if defined(__SSE2__)
// Which of the line's stretches between `cuts` lie in the arc's wedge, by
// bit: inSweep() at each one's middle, two stretches at a time (each lane
// inSweep()'s own sums). The wedge's rays come in both lanes alike.
template <bool AlongX>
inline __attribute__((always_inline)) int inWedge(double const* cuts, int nc, __m128d wxv, __m128d wyv, __m128d ax,
                                                  __m128d ay, __m128d bx, __m128d by, bool narrow)
{
    __m128d const zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0);
    auto two = [&](int i) __attribute__((always_inline)) {
        __m128d const sums = _mm_add_pd(_mm_loadu_pd(cuts + i), _mm_loadu_pd(cuts + i + 1));
        __m128d const mid = _mm_mul_pd(_mm_set1_pd(0.5), sums);
        __m128d const along = AlongX ? mid : _mm_mul_pd(mid, zero), across = AlongX ? _mm_mul_pd(mid, zero) : mid;
        __m128d const vx = _mm_add_pd(wxv, along), vy = _mm_add_pd(wyv, across);
        __m128d const size = _mm_add_pd(_mm_andnot_pd(sign, vx), _mm_andnot_pd(sign, vy));
        __m128d const slack = _mm_mul_pd(_mm_set1_pd(1e-12), size);
        if (narrow) {
            __m128d const low = _mm_xor_pd(slack, sign);
            __m128d const left = _mm_cmpge_pd(_mm_sub_pd(_mm_mul_pd(ax, vy), _mm_mul_pd(ay, vx)), low);
            __m128d const right = _mm_cmpge_pd(_mm_sub_pd(_mm_mul_pd(vx, by), _mm_mul_pd(vy, bx)), low);
            return _mm_movemask_pd(_mm_and_pd(left, right));
        }
        __m128d const pastB = _mm_cmpgt_pd(_mm_sub_pd(_mm_mul_pd(bx, vy), _mm_mul_pd(by, vx)), slack);
        __m128d const pastA = _mm_cmpgt_pd(_mm_sub_pd(_mm_mul_pd(vx, ay), _mm_mul_pd(vy, ax)), slack);
        return _mm_movemask_pd(_mm_and_pd(pastB, pastA)) ^ 3;
    };
    int in = two(0);
    if (nc > 3)
        in |= two(2) << 2;
    return in;
}
#endif

// The stretches of `in` as ranges into p (their count), each within the
// ring [a0, a1] and outside the hole [i0, i1] where there is one, clamped
// to [alo, ahi].
inline __attribute__((always_inline)) int wedgeRanges(double const* cuts, int nc, int in, bool hole, double a0,
                                                      double a1, double i0, double i1, double alo, double ahi,
                                                      Range* p)
{
    int n = 0;
    auto put = [&](double l, double h) __attribute__((always_inline)) {
        double const lo = std::max(l, alo), hi = std::min(h, ahi);
        p[n++] = Range{lo, lo > hi ? lo : hi};
    };
    for (int i = 0; i + 1 < nc; ++i) {
        if (!(in >> i & 1))
            continue;
        double const lo = cuts[i], hi = cuts[i + 1];
        // Without a hole the stretch lies within [a0, a1] as it is.
        if (!hole) {
            put(lo, hi);
            continue;
        }
        double l = std::max(lo, a0), h = std::min(hi, i0);
        if (l <= h)
            put(l, h);
        l = std::max(lo, i1), h = std::min(hi, a1);
        if (l <= h)
            put(l, h);
    }
    return n;
}

template <bool AlongX>
inline __attribute__((always_inline)) void acrossArc(ArcSweepSolid::Arc const& arc, double w, double r, double alo,
                                                     double ahi, std::vector<Range>& out)
{
    double const px = AlongX ? 0 : w, py = AlongX ? w : 0;
    double const cx = arc.cx, cy = arc.cy, radius = arc.radius;
    bool const whole = arc.whole;
    if (!(r > 0))
        return;
    double const wx = px - cx, wy = py - cy;
    double const b = AlongX ? wx + wy * 0 : wx * 0 + wy, ww = wx * wx + wy * wy;
    // The outer circle and the inner one (asked only where it has a
    // radius).
    double const inner = radius - r, outer = radius + r;
    double const bb[2] = {b, b}, wws[2] = {ww, ww}, radii[2] = {outer * outer, inner * inner};
    ChordPair const ring = chordPair(bb, wws, radii);
    double const a0 = ring.lo[0], a1 = ring.hi[0];
    if (!(a0 <= a1))
        return;
    double const inf = std::numeric_limits<double>::infinity();
    double const i0 = inner > 0 ? ring.lo[1] : inf, i1 = inner > 0 ? ring.hi[1] : -inf;
    bool const hole = i0 < i1;
    double cuts[6] = {};  // two past the last, read (not used) by the lanes below
    int nc = 0;
    cuts[nc++] = a0;
    if (!whole && radius > 0) {
        // The line's side of the centre, for both rays.
        double const side = AlongX ? wx * 0 - wy : wx - wy * 0;
#if defined(__SSE2__)
        // Both rays side by side (a ray too near the line's direction
        // divides too, its lane then dropped).
        __m128d const zero = _mm_setzero_pd();
        __m128d const r0 = _mm_setr_pd(arc.u0x, arc.u0y), r1 = _mm_setr_pd(arc.u1x, arc.u1y);
        __m128d const ux = _mm_unpacklo_pd(r0, r1), uy = _mm_unpackhi_pd(r0, r1);
        __m128d const det = AlongX ? _mm_sub_pd(_mm_mul_pd(ux, zero), uy) : _mm_sub_pd(ux, _mm_mul_pd(uy, zero));
        __m128d const cr = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(wx), uy), _mm_mul_pd(_mm_set1_pd(wy), ux));
        __m128d const sv = _mm_div_pd(cr, det);
        __m128d const near = _mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), det), _mm_set1_pd(1e-15));
        __m128d const within = _mm_and_pd(_mm_cmpgt_pd(sv, _mm_set1_pd(a0)), _mm_cmplt_pd(sv, _mm_set1_pd(a1)));
        __m128d const ahead = _mm_cmpge_pd(_mm_div_pd(_mm_set1_pd(side), det), zero);
        int const m = _mm_movemask_pd(_mm_andnot_pd(near, _mm_and_pd(within, ahead)));
        double sc[2];
        _mm_storeu_pd(sc, sv);
        if (m & 1)
            cuts[nc++] = sc[0];
        if (m & 2)
            cuts[nc++] = sc[1];
#else
        double const rays[2][2] = {{arc.u0x, arc.u0y}, {arc.u1x, arc.u1y}};
        for (auto const& u : rays) {
            double const det = AlongX ? u[0] * 0 - u[1] : u[0] - u[1] * 0;
            if (std::abs(det) < 1e-15)
                continue;
            double const s = cross2(wx, wy, u[0], u[1]) / det;
            if (s > a0 && s < a1 && side / det >= 0)
                cuts[nc++] = s;
        }
#endif
        if (nc == 3 && cuts[1] > cuts[2])
            std::swap(cuts[1], cuts[2]);
    }
    cuts[nc++] = a1;
    // Which stretches lie in the wedge: inSweep() at each one's middle.
    int in = 7;
    if (!whole) {
#if defined(__SSE2__)
        in = inWedge<AlongX>(cuts, nc, _mm_set1_pd(wx), _mm_set1_pd(wy), _mm_set1_pd(arc.ax), _mm_set1_pd(arc.ay),
                             _mm_set1_pd(arc.bx), _mm_set1_pd(arc.by), arc.narrow);
#else
        in = 0;
        for (int i = 0; i + 1 < nc; ++i) {
            double const mid = 0.5 * (cuts[i] + cuts[i + 1]);
            if (arc.inSweep(AlongX ? wx + mid : wx + mid * 0, AlongX ? wy + mid * 0 : wy + mid))
                in |= 1 << i;
        }
#endif
    }
    Range p[8];
    int n = wedgeRanges(cuts, nc, in, hole, a0, a1, i0, i1, alo, ahi, p);
    // The end discs.
    double const qx[2] = {px - arc.sx, px - arc.ex}, qy[2] = {py - arc.sy, py - arc.ey};
    double const ce[2] = {AlongX ? qx[0] + qy[0] * 0 : qx[0] * 0 + qy[0],
                          AlongX ? qx[1] + qy[1] * 0 : qx[1] * 0 + qy[1]};
    double const cc[2] = {qx[0] * qx[0] + qy[0] * qy[0], qx[1] * qx[1] + qy[1] * qy[1]};
    double const rr[2] = {r * r, r * r};
    ChordPair const ends = chordPair(ce, cc, rr);
    for (int k = 0; k < 2; ++k) {
        if (!(ends.lo[k] <= ends.hi[k]))
            continue;
        double const lo = std::max(ends.lo[k], alo), hi = std::min(ends.hi[k], ahi);
        Range const x{lo, lo > hi ? lo : hi};
        int j = n++;
        for (; j > 0 && p[j - 1].lo > x.lo; --j)
            p[j] = p[j - 1];
        p[j] = x;
    }
    if (n == 0)
        return;
    Range cur = p[0];
    for (int i = 1; i < n; ++i) {
        if (p[i].lo <= cur.hi + kRangeJoin)
            cur.hi = std::max(cur.hi, p[i].hi);
        else {
            pushRange(out, cur);
            cur = p[i];
        }
    }
    pushRange(out, cur);
}

void ArcSweepSolid::Arc::lineAgainst(double px, double py, double dx, double dy, double r,
                                     std::vector<Range>& out) const
{
    lineAgainstArc(*this, px, py, dx, dy, r, out);
}

template <bool AlongX, class Out>
void ArcSweepSolid::Arc::lineAcross(double w, double r, Out& out) const
{
    lineAgainstArc(*this, AlongX ? 0 : w, AlongX ? w : 0, AlongX ? 1 : 0, AlongX ? 0 : 1, r, out);
}

// ---- the swept solid ----

bool ArcSweepSolid::suits(Pose const& start, V3 const& arcAxis)
{
    int const k = alignedAxis(normalized(start.axis));
    return k >= 0 && alignedAxis(normalized(arcAxis)) == k;
}

RevolvedShape ArcSweepSolid::exactPart(RevolvedShape const& shape, double heightChange, RevolvedShape* rest)
{
    if (!isRising(heightChange)) {
        *rest = RevolvedShape();
        return shape;
    }
    RevolvedShape exact;
    *rest = RevolvedShape();
    rest->balls = shape.balls;
    for (Frustum const& f : shape.frusta)
        (f.r0 == f.r1 ? exact : *rest).frusta.push_back(f);
    return exact;
}

namespace {

// The storage of arcs dropped, shared by the threads.
KeptBlocks<1024> g_arcStore;

}  // namespace

void* ArcSweepSolid::operator new(std::size_t size) { return g_arcStore.allocate(size, sizeof(ArcSweepSolid)); }

void ArcSweepSolid::operator delete(void* p, std::size_t size) noexcept { g_arcStore.release(p, size, sizeof(ArcSweepSolid)); }

ArcSweepSolid::ArcSweepSolid(RevolvedShape taken, Pose const& start, V3 const& centre, V3 const& arcAxis,
                             double sweepDegrees, double heightChange)
    : m_id(nextSolid.fetch_add(1, std::memory_order_relaxed)), m_shape(std::move(taken))
{
    RevolvedShape const& shape = m_shape;
    V3 const A = normalized(start.axis);
    V3 const N = normalized(arcAxis);
    m_k = std::max(0, alignedAxis(A));
    int const X = nextAxis(m_k), Y = nextNextAxis(m_k);
    m_sign = A[m_k] > 0 ? 1 : -1;
    double const turn = N[m_k] > 0 ? 1 : -1;  // right-handed about N
    m_tipK = start.tip[m_k];
    m_riseK = isRising(heightChange) ? heightChange * turn : 0;
    double const vx = start.tip[X] - centre[X], vy = start.tip[Y] - centre[Y];
    double const radius = std::hypot(vx, vy);
    m_arc = Arc(centre[X], centre[Y], radius, radius > 0 ? vx / radius : 1, radius > 0 ? vy / radius : 0, 0,
                sweepDegrees * M_PI / 180 * turn);
    // The stretch of a helix a piece spans a line's height over is most
    // often all of it: that arc once, as acrossAxis() would make it.
    if (m_riseK != 0)
        m_whole = Arc(m_arc.cx, m_arc.cy, m_arc.radius, m_arc.u0x, m_arc.u0y, 0.0 * m_arc.sweep,
                      (1.0 - 0.0) * m_arc.sweep);
    m_maxRadius = shape.maxRadius();
    m_oneCylinder = shape.frusta.size() == 1 && shape.balls.empty() && shape.frusta[0].r0 == shape.frusta[0].r1;
#if defined(__x86_64__) && defined(__GNUC__)
    int const kind = laneKind();
    m_avx = kind >= 1, m_wide = kind == 2;
#endif
    m_aLo = std::min(0.0, m_arc.sweep), m_aHi = std::max(0.0, m_arc.sweep);
    if (m_riseK != 0 && shape.frusta.size() == 1 && shape.balls.empty()) {
        Frustum const& f = shape.frusta[0];
        double const o0 = m_sign * f.h0, o1 = m_sign * f.h1;
        m_helixOne = true;
        m_helixR = f.r0;
        m_helixOffLo = std::min(o0, o1), m_helixOffHi = std::max(o0, o1);
        m_helixRR = m_arc.radius * m_arc.radius, m_helixrr = f.r0 * f.r0;
    }
    for (int a = 0; a < 3; ++a) {
        Way w = a == m_k ? (m_helixOne ? kHelixAlong : kOther) : m_oneCylinder ? kAcrossOne : kOther;
#if defined(__SSE2__)
        bool const alongX = a == nextAxis(m_k);
        if (w == kAcrossOne && m_riseK == 0)
            w = alongX ? (m_avx ? kLevelXAvx : kLevelX) : (m_avx ? kLevelYAvx : kLevelY);
        else if (w == kAcrossOne && m_helixR > 0)
            w = alongX ? (m_avx ? kHelixXAvx : kHelixX) : (m_avx ? kHelixYAvx : kHelixY);
#endif
        m_way[a] = w;
    }
    auto const spans = [&] {
        for (int a = 0; a < 3; ++a)
            m_span[a] = AxisSpan::of(m_bounds, a);
    };
    if (shape.empty()) {
        spans();
        return;
    }

    // The path's box: its ends and the points of the circle facing along
    // the plane's axes that the arc passes.
    double xlo = std::min(m_arc.sx, m_arc.ex), xhi = std::max(m_arc.sx, m_arc.ex);
    double ylo = std::min(m_arc.sy, m_arc.ey), yhi = std::max(m_arc.sy, m_arc.ey);
    double const dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (auto const& d : dirs)
        if (m_arc.inSweep(d[0], d[1])) {
            xlo = std::min(xlo, m_arc.cx + radius * d[0]), xhi = std::max(xhi, m_arc.cx + radius * d[0]);
            ylo = std::min(ylo, m_arc.cy + radius * d[1]), yhi = std::max(yhi, m_arc.cy + radius * d[1]);
        }
    double const o0 = m_sign * shape.bottom(), o1 = m_sign * shape.top();
    m_bounds.lo[X] = xlo - m_maxRadius, m_bounds.hi[X] = xhi + m_maxRadius;
    m_bounds.lo[Y] = ylo - m_maxRadius, m_bounds.hi[Y] = yhi + m_maxRadius;
    m_bounds.lo[m_k] = m_tipK + std::min(0.0, m_riseK) + std::min(o0, o1);
    m_bounds.hi[m_k] = m_tipK + std::max(0.0, m_riseK) + std::max(o0, o1);
    spans();
    m_helixSpan = m_span[m_k];
    if (m_helixOne) {
        AxisSpan const& sp = m_helixSpan;
        RunLanes& l = m_lanes;
        auto set = [](double(&x)[4], double v) { x[0] = x[1] = x[2] = x[3] = v; };
        set(l.ulo, sp.ulo), set(l.uhi, sp.uhi), set(l.cx, m_arc.cx), set(l.R, m_arc.radius);
        set(l.RR, m_helixRR), set(l.rr, m_helixrr), set(l.helixR, m_helixR);
        set(l.uy, m_arc.u0y), set(l.ux, m_arc.u0x), set(l.lo, m_aLo), set(l.hi, m_aHi), set(l.S, m_arc.sweep);
        set(l.tip, m_tipK), set(l.rise, m_riseK), set(l.offLo, m_helixOffLo), set(l.offHi, m_helixOffHi);
        set(l.alo, sp.alo), set(l.ahi, sp.ahi);
    }
    if (m_oneCylinder)
        setLevelAcross();

    // A single cylinder: a line within r - R of the centre lies within r
    // of the whole circle, so it spans the cylinder's heights over the
    // whole path (a plain stretch of them on a helix); on a flat arc the
    // same holds within r of the start. A hair inside, so rounding cannot
    // tell.
    if (shape.frusta.size() != 1 || !shape.balls.empty())
        return;
    Frustum const& f = shape.frusta[0];
    if (f.r0 != f.r1 || !(f.h1 > f.h0))
        return;
    double const margin = 1e-6;
    if (m_riseK == 0 && f.r0 - margin > 0)
        m_holeSq = (f.r0 - margin) * (f.r0 - margin);  // as startHole() squares it
    // On a helix whose cylinder is taller than the rise, every stretch of
    // the path a line along the axis sees gives a range reaching over all
    // the others' heights, so ranges() joins them into one. Within the
    // radius of the lowest point (a hair in, so rounding cannot tell) the
    // stretch holding that point starts lowest: the range starts where the
    // tip ends lowest, and ends no lower than the cylinder's top there.
    if (m_riseK != 0 && f.h1 - f.h0 > std::abs(m_riseK) + margin && f.r0 > margin) {
        bool const endsLow = m_riseK < 0;
        double const zLow = endsLow ? m_tipK + m_riseK : m_tipK;
        double const o0 = m_sign * f.h0, o1 = m_sign * f.h1;
        m_floorRadius = f.r0 - margin;
        m_floorX = endsLow ? m_arc.ex : m_arc.sx;
        m_floorY = endsLow ? m_arc.ey : m_arc.sy;
        m_floor = Range{std::max(zLow + std::min(o0, o1), m_bounds.lo[m_k]),
                        std::min(zLow + std::max(o0, o1), m_bounds.hi[m_k])};
    }
    if (m_riseK == 0) {
        // levelRow()'s cone: a counter-clockwise to b, or on a wide arc the
        // cone the arc leaves out.
        bool const ccw = m_arc.sweep > 0;
        double ax = ccw ? m_arc.u0x : m_arc.u1x, ay = ccw ? m_arc.u0y : m_arc.u1y;
        double bx = ccw ? m_arc.u1x : m_arc.u0x, by = ccw ? m_arc.u1y : m_arc.u0y;
        m_rowWide = std::abs(m_arc.sweep) > M_PI;
        if (m_rowWide)
            std::swap(ax, bx), std::swap(ay, by);
        m_rowCone[0] = ax, m_rowCone[1] = ay, m_rowCone[2] = bx, m_rowCone[3] = by;
        // As alongAxis() and the clamp in ranges() give it.
        double const o0 = m_sign * f.h0, o1 = m_sign * f.h1;
        m_level = Range{std::max(m_tipK + std::min(o0, o1), m_bounds.lo[m_k]),
                        std::min(m_tipK + std::max(o0, o1), m_bounds.hi[m_k])};
        if (m_level.lo > m_level.hi)
            m_level.hi = m_level.lo;
        m_levelOne = true;
    }
    double const core = f.r0 - radius - margin, fromStart = m_riseK == 0 ? f.r0 - margin : 0;
    // The thread's own, kept: no block to make and free an arc.
    thread_local std::vector<Range> one;
    one.clear();
    if (core > 0)
        ranges(m_k, m_arc.cx, m_arc.cy, one);
    else if (fromStart > 0)
        ranges(m_k, m_arc.sx, m_arc.sy, one);
    if (one.size() != 1)
        return;
    m_flat = one[0];
    m_flatCore = std::max(0.0, core);
    m_flatStart = std::max(0.0, fromStart);
    // rowFlatHolds()'s pieces, each inside rowFlat()'s by more than
    // rounding moves its chords' ends (as a straight sweep's).
    auto within = [](double radius) {
        double const in = radius - 1e-6 * (1 + radius);
        return in > 0 ? in * in : 0;
    };
    m_holdCoreSq = m_flatCore > 0 ? within(m_flatCore) : 0;
    if (m_levelOne && m_flatStart > 0) {
        m_holdEndSq = within(m_flatStart);
        // The band within the arc's angles: convex across its width only
        // where the wedge is (at most half a turn, or all of it).
        double const R = m_arc.radius, rr = m_flatStart, slack = 1e-6 * (1 + R + rr);
        double const out = R + rr - slack, in = R - rr + slack;
        if ((m_arc.whole || m_arc.narrow) && out > 0) {
            m_holdOutSq = out * out;
            m_holdInSq = in > 0 ? in * in : 0;
            m_holdSlack = slack;
            // Rays well apart (short of half a turn): the disc of the ray a
            // row leaves across is known from the other's side.
            m_holdEnds = !m_arc.whole && cross2(m_arc.ax, m_arc.ay, m_arc.bx, m_arc.by) > 1e-6;
        }
    }
}

void ArcSweepSolid::setAcross(LineAcross& c, Arc const& arc, double r, bool alongX) const
{
    // As acrossArc() works them out on every line.
    double const R = arc.radius, inner = R - r, outer = R + r;
    c.cx = arc.cx, c.cy = arc.cy;
    c.radii[0] = outer * outer, c.radii[1] = inner * inner;
    c.inner = inner > 0;
    c.whole = arc.whole, c.narrow = arc.narrow;
    double const u[2][2] = {{arc.u0x, arc.u0y}, {arc.u1x, arc.u1y}};
    c.rays = 0;
    for (int i = 0; i < 2; ++i) {
        c.ux[i] = u[i][0], c.uy[i] = u[i][1];
        c.det[i] = alongX ? u[i][0] * 0 - u[i][1] : u[i][0] - u[i][1] * 0;
        // A ray too near the line's direction is dropped.
        if (!arc.whole && R > 0 && !(std::abs(c.det[i]) < 1e-15))
            c.rays |= 1 << i;
        c.rr[i] = r * r;
        c.ax[i] = arc.ax, c.ay[i] = arc.ay, c.bx[i] = arc.bx, c.by[i] = arc.by;
    }
    c.ends[0][0] = arc.sx, c.ends[0][1] = arc.ex;
    c.ends[1][0] = arc.sy, c.ends[1][1] = arc.ey;
    AxisSpan const& sp = m_span[alongX ? nextAxis(m_k) : nextNextAxis(m_k)];
    c.alo = sp.alo, c.ahi = sp.ahi;
}

__attribute__((noinline)) void ArcSweepSolid::setPart(LineAcross& c, double t0, double t1, bool alongX) const
{
    // The stretch's arc as keepPart() makes it, the cylinder's radius as
    // acrossOne() takes it.
    Arc const arc(m_arc.cx, m_arc.cy, m_arc.radius, m_arc.u0x, m_arc.u0y, t0 * m_arc.sweep, (t1 - t0) * m_arc.sweep);
    setAcross(c, arc, m_shape.frusta[0].r0, alongX);
}

void ArcSweepSolid::setLevelAcross()
{
    // A flat arc as acrossOne() takes it: the cylinder's heights and radius;
    // a helix's whole path.
    Frustum const& f = m_shape.frusta[0];
    double const inf = std::numeric_limits<double>::infinity();
    bool const level = m_riseK == 0;
    double const r = level ? std::max(-1.0, f.r0 + 0.0) : f.r0;
    bool const live = f.h1 > f.h0 && r > 0;
    for (int d = 0; d < 2; ++d) {
        LineAcross& c = m_across[d];
        setAcross(c, level ? m_arc : m_whole, r, d == 1);
        c.h0 = live ? f.h0 : inf, c.h1 = live ? f.h1 : -inf;
    }
}

void ArcSweepSolid::rowSpan(int axis, double v, double* ulo, double* uhi) const
{
    if (axis != m_k || m_shape.empty())
        return;
    // The lines along the axis that meet the solid pass within the widest
    // radius r of the arc: the wedge of its angles between the circles
    // R - r and R + r, and the discs at its ends. Where a row's line enters
    // or leaves that region it crosses one of those circles (the ends' in
    // full), so the span is the hull of those crossings.
    double const r = m_maxRadius + 1e-6, R = m_arc.radius;
    double const inf = std::numeric_limits<double>::infinity();
    double lo = inf, hi = -inf;
    double const dy = v - m_arc.cy;
    auto disc = [&](double cu, double cv) { discChord(cu, cv, r, v, &lo, &hi); };
    auto circle = [&](double rc) {
        double const h = rc * rc - dy * dy;
        if (h < 0)
            return;
        double const w = std::sqrt(h);
        for (double dx : {-w, w})
            if (m_arc.inSweep(dx, dy)) {
                lo = std::min(lo, m_arc.cx + dx);
                hi = std::max(hi, m_arc.cx + dx);
            }
    };
    disc(m_arc.sx, m_arc.sy);
    disc(m_arc.ex, m_arc.ey);
    circle(R + r);
    if (R > r)
        circle(R - r);
    if (!(lo <= hi)) {
        *ulo = inf, *uhi = -inf;
        return;
    }
    *ulo = std::max(*ulo, lo);
    *uhi = std::min(*uhi, hi);
}

bool ArcSweepSolid::rowFlat(int axis, double v, double* ulo, double* uhi, Range* r) const
{
    if (axis == m_k && m_levelOne && m_flatStart > 0)
        return levelRow(v, ulo, uhi, r);
    if (axis != m_k || !(m_flatCore > 0 || m_flatStart > 0))
        return false;
    double const inf = std::numeric_limits<double>::infinity();
    double lo = inf, hi = -inf;
    if (m_flatCore > 0)
        discChord(m_arc.cx, m_arc.cy, m_flatCore, v, &lo, &hi);
    if (m_flatStart > 0) {
        double slo = inf, shi = -inf;
        discChord(m_arc.sx, m_arc.sy, m_flatStart, v, &slo, &shi);
        if (slo <= shi && !(lo <= hi && hi - lo >= shi - slo))
            lo = slo, hi = shi;
    }
    if (!(lo <= hi))
        return false;
    *ulo = lo;
    *uhi = hi;
    *r = m_flat;
    return true;
}

bool ArcSweepSolid::rowFlatHolds(int axis, double v, double ua, double ub, Range* r) const
{
    // ua <= ub, both on the row: a disc holds the lines between where it
    // holds both ends.
    if (axis != m_k)
        return false;
    auto inDisc = [&](double cu, double cv, double sq) __attribute__((always_inline)) {
        double const d0 = ua - cu, d1 = ub - cu, dv = v - cv;
        return d0 * d0 + dv * dv <= sq && d1 * d1 + dv * dv <= sq;
    };
    if (!m_levelOne || !(m_flatStart > 0)) {
        // A helix: rowFlat()'s stretch is the core's chord.
        if (!(m_holdCoreSq > 0) || !inDisc(m_arc.cx, m_arc.cy, m_holdCoreSq))
            return false;
        *r = m_flat;
        return true;
    }
    bool held = false;
    if (m_holdOutSq > 0) {
        // The band: both ends within its circles and the wedge; the row
        // between them keeps off the hole where they lie on one side of
        // the centre, or the row passes outside it.
        double const dv = v - m_arc.cy, x0 = ua - m_arc.cx, x1 = ub - m_arc.cx, vv = dv * dv;
        double const d0 = x0 * x0 + vv, d1 = x1 * x1 + vv;
        held = d0 <= m_holdOutSq && d1 <= m_holdOutSq && d0 >= m_holdInSq && d1 >= m_holdInSq &&
               (x0 >= 0 || x1 <= 0 || vv >= m_holdInSq);
        if (held && !m_arc.whole) {
            double const ax = m_arc.ax, ay = m_arc.ay, bx = m_arc.bx, by = m_arc.by, s = m_holdSlack;
            double const a0 = cross2(ax, ay, x0, dv), a1 = cross2(ax, ay, x1, dv);
            double const b0 = cross2(x0, dv, bx, by), b1 = cross2(x1, dv, bx, by);
            bool const in0 = a0 >= s && b0 >= s, in1 = a1 >= s && b1 >= s;
            held = in0 && in1;
            if (!held && (in0 || in1) && m_holdEnds) {
                // One end in the wedge, the other past one ray (on the near
                // side of the other) and in that ray's end disc: the row
                // leaves the wedge across the ray within the band, on the
                // disc's diameter, so the rest lies in the disc.
                bool const ccw = m_arc.sweep > 0;
                double const au = ccw ? m_arc.sx : m_arc.ex, av = ccw ? m_arc.sy : m_arc.ey;
                double const bu = ccw ? m_arc.ex : m_arc.sx, bv = ccw ? m_arc.ey : m_arc.sy;
                double const pu = in0 ? ub : ua, pa = in0 ? a1 : a0, pb = in0 ? b1 : b0;
                auto near = [&](double cu, double cv) __attribute__((always_inline)) {
                    double const du = pu - cu, dw = v - cv;
                    return du * du + dw * dw <= m_holdEndSq;
                };
                held = (pb >= s && near(au, av)) || (pa >= s && near(bu, bv));
            }
        }
    }
    if (!held)
        held = inDisc(m_arc.sx, m_arc.sy, m_holdEndSq) || inDisc(m_arc.ex, m_arc.ey, m_holdEndSq) ||
               (m_holdCoreSq > 0 && inDisc(m_arc.cx, m_arc.cy, m_holdCoreSq));
    if (!held)
        return false;
    *r = m_level;
    return true;
}

bool ArcSweepSolid::levelRow(double v, double* ulo, double* uhi, Range* r) const
{
    // Every line whose distance from the arc stays within the cylinder's
    // radius meets it in m_level (ranges() asks no more): the discs of the
    // start, the end and the core, and the band the cylinder sweeps, the
    // ring about the centre within the arc's angles. A hair in (the radius
    // less m_flatStart's margin), so rounding cannot tell; a point a hair
    // past the angles lies as near an end as the ring says. The longest
    // stretch those cover together.
    double const inf = std::numeric_limits<double>::infinity();
    Range c[10];
    int n = 0;
    auto add = [&](double lo, double hi) {
        if (lo <= hi)
            c[n++] = Range{lo, hi};
    };
    // discChord() from no stretch: the chord as it stands, where the disc
    // meets the row (the infinities' min and max keep it, and it is never
    // empty).
    auto chord = [&](double cu, double cv, double rad) {
        double const h = rad * rad - (v - cv) * (v - cv);
        if (h >= 0) {
            double const w = std::sqrt(h);
            c[n++] = Range{cu - w, cu + w};
        }
    };
    double const rr = m_flatStart, R = m_arc.radius, dy = v - m_arc.cy;
    // (rr is positive here: rowFlat() asks no other.)
    chord(m_arc.sx, m_arc.sy, rr);
    chord(m_arc.ex, m_arc.ey, rr);
    if (m_flatCore > 0)
        chord(m_arc.cx, m_arc.cy, m_flatCore);
    double const ro = R + rr, ri = R - rr;
    if (std::abs(dy) < ro) {
        // The ring's stretches of the row, from the centre's x.
        double const xo = std::sqrt(ro * ro - dy * dy);
        double const xi = ri > 0 && std::abs(dy) < ri ? std::sqrt(ri * ri - dy * dy) : 0;
        Range ring[2] = {{-xo, -xi}, {xi, xo}};
        int const rings = xi > 0 ? 2 : 1;
        if (rings == 1)
            ring[0] = Range{-xo, xo};
        // The arc's angles on the row: a cone from a counter-clockwise to
        // b as half-planes in x (a turn or more: all of it).
        Range wedge[2] = {{-inf, inf}, {1, 0}};
        if (!m_arc.whole) {  // full(), kept with the arc
            double const ax = m_rowCone[0], ay = m_rowCone[1], bx = m_rowCone[2], by = m_rowCone[3];
            bool const wide = m_rowWide;
            double lo = -inf, hi = inf;
            bool none = false;
            auto half = [&](double alpha, double beta) {  // alpha x + beta >= 0
                if (alpha > 0)
                    lo = greater(lo, -beta / alpha);
                else if (alpha < 0)
                    hi = lesser(hi, -beta / alpha);
                else if (beta < 0)
                    none = true;
            };
            half(-ay, ax * dy);  // cross(a, v) >= 0
            half(by, -dy * bx);  // cross(v, b) >= 0
            if (none || !(lo <= hi)) {
                if (!wide)
                    wedge[0] = Range{1, 0};
            } else if (!wide) {
                wedge[0] = Range{lo, hi};
            } else {
                wedge[0] = Range{-inf, lo};
                wedge[1] = Range{hi, inf};
            }
        }
        for (int i = 0; i < rings; ++i)
            for (Range const& w : wedge)
                if (w.lo <= w.hi)
                    add(m_arc.cx + greater(ring[i].lo, w.lo), m_arc.cx + lesser(ring[i].hi, w.hi));
    }
    if (n == 0)
        return false;
    for (int i = 1; i < n; ++i)  // a handful: in place, by start
        for (int j = i; j > 0 && c[j].lo < c[j - 1].lo; --j)
            std::swap(c[j], c[j - 1]);
    Range best = c[0], run = c[0];
    for (int i = 1; i <= n; ++i) {
        if (i < n && c[i].lo <= run.hi) {
            run.hi = greater(run.hi, c[i].hi);
            continue;
        }
        if (run.hi - run.lo > best.hi - best.lo)
            best = run;
        if (i < n)
            run = c[i];
    }
    *ulo = best.lo;
    *uhi = best.hi;
    *r = m_level;
    return true;
}

bool ArcSweepSolid::rowFloor(int axis, double v, double* ulo, double* uhi, double* lo, double* hiAtLeast) const
{
    if (axis != m_k || !(m_floorRadius > 0))
        return false;
    double const inf = std::numeric_limits<double>::infinity();
    double a = inf, b = -inf;
    discChord(m_floorX, m_floorY, m_floorRadius, v, &a, &b);
    if (!(a <= b))
        return false;
    *ulo = a;
    *uhi = b;
    *lo = m_floor.lo;
    *hiAtLeast = m_floor.hi;
    return true;
}

void ArcSweepSolid::alongAxis(double x, double y, std::vector<Range>& out) const
{
    auto push = [&](double tipLo, double tipHi, double h0, double h1) {
        double const o0 = m_sign * h0, o1 = m_sign * h1;
        out.push_back({tipLo + std::min(o0, o1), tipHi + std::max(o0, o1)});
    };
    if (m_riseK == 0) {
        double const d = m_arc.distance(x, y);
        if (d > m_maxRadius)
            return;
        for (Frustum const& f : m_shape.frusta) {
            double lo, hi;
            if (f.h1 > f.h0 && frustumHeightsReaching(f.h0, f.h1, f.r0, (f.r1 - f.r0) / (f.h1 - f.h0), d, &lo, &hi))
                push(m_tipK, m_tipK, lo, hi);
        }
        for (Ball const& b : m_shape.balls)
            if (d <= b.r) {
                double const half = std::sqrt(b.r * b.r - d * d);
                push(m_tipK, m_tipK, b.h - half, b.h + half);
            }
        return;
    }
    // A helix, cylinders only: the stretches of the path whose circle point
    // lies within the radius, cos(angle to the point) >= c, each raising the
    // cylinder's heights by the tip's rise over it.
    double const vx = x - m_arc.cx, vy = y - m_arc.cy;
    // A plain root, as in Arc::distance; the angle only for lines that
    // cross the circle of some piece (the others are in or out all along).
    double const rho = std::sqrt(vx * vx + vy * vy), R = m_arc.radius;
    double const S = m_arc.sweep;
    double alpha = 0;
    bool haveAlpha = false;
    double const aLo = std::min(0.0, S), aHi = std::max(0.0, S);
    for (Frustum const& f : m_shape.frusta) {
        double const r = f.r0;
        double const c = rho * R > 0 ? (rho * rho + R * R - r * r) / (2 * rho * R) : (std::abs(rho - R) <= r ? -1 : 2);
        if (c > 1)
            continue;
        auto stretch = [&](double a, double b) {
            double const ta = a / S, tb = b / S;
            double const z0 = m_tipK + ta * m_riseK, z1 = m_tipK + tb * m_riseK;
            push(std::min(z0, z1), std::max(z0, z1), f.h0, f.h1);
        };
        if (c <= -1) {
            stretch(aLo, aHi);
            continue;
        }
        if (!haveAlpha) {
            alpha = quickAtan2(cross2(m_arc.u0x, m_arc.u0y, vx, vy), m_arc.u0x * vx + m_arc.u0y * vy);
            haveAlpha = true;
        }
        double const beta = quickAcos(c);
        eachTurn(aLo, aHi, alpha, beta, stretch);
    }
}

// Out of line, and its rare paths (several turns) out of it in turn: what
// is left saves few registers on every line, and ranges() none.
__attribute__((noinline)) void ArcSweepSolid::helixOneLine(double x, double y, std::vector<Range>& out) const
{
    helixLine<true>(x, y, out);
}

__attribute__((noinline)) void ArcSweepSolid::helixOneLineChecked(double x, double y, std::vector<Range>& out) const
{
    helixLine<false>(x, y, out);
}

// helixOneLine()'s work. Fast: the angles' special cases (zeros, NaNs)
// handed whole to the checked form, and the vector's growth out of line:
// the common path then makes no call that returns to it.
template <bool Fast>
inline __attribute__((always_inline)) void ArcSweepSolid::helixLine(double x, double y, std::vector<Range>& out) const
{
    // alongAxis() and ranges()' clamp and join for one cylinder (most
    // helices), its bounds and offsets kept with the solid; a line mostly
    // meets one stretch, whose range goes out clamped without the join.
    double const vx = x - m_arc.cx, vy = y - m_arc.cy;
    double const rho = std::sqrt(vx * vx + vy * vy), R = m_arc.radius;
    double const S = m_arc.sweep;
    // R^2 and r^2 kept: the same sums as (rho^2 + R^2 - r^2) in that order.
    double const c = rho * R > 0 ? (rho * rho + m_helixRR - m_helixrr) / (2 * rho * R)
                                 : (std::abs(rho - R) <= m_helixR ? -1 : 2);
    if (c > 1)
        return;
    auto range = [&](double a, double b) {
        double const ta = a / S, tb = b / S;
        double const z0 = m_tipK + ta * m_riseK, z1 = m_tipK + tb * m_riseK;
        return Range{std::min(z0, z1) + m_helixOffLo, std::max(z0, z1) + m_helixOffHi};
    };
    double const alo = m_helixSpan.alo, ahi = m_helixSpan.ahi;
    auto clamped = [&](Range q) {
        double const lo = std::max(q.lo, alo), hi = std::min(q.hi, ahi);
        return Range{lo, lo > hi ? lo : hi};
    };
    auto push = [&](Range r) {
        if constexpr (Fast)
            pushRange(out, r);
        else
            out.push_back(r);
    };
    if (c <= -1) {
        push(clamped(range(m_aLo, m_aHi)));
        return;
    }
    double const ya = cross2(m_arc.u0x, m_arc.u0y, vx, vy), xa = m_arc.u0x * vx + m_arc.u0y * vy;
    double alpha, beta;
    if constexpr (Fast) {
        if (!quickangle::atan2Own(ya, xa) || !(std::abs(c) <= 1))
            return helixOneLineChecked(x, y, out);
        alpha = quickangle::atan2Core(ya, xa);
        beta = quickangle::acosCore(c);
    } else {
        alpha = quickAtan2(ya, xa);
        beta = quickAcos(c);
    }
    int m0, m1;
    turnsOf(m_aLo, m_aHi, alpha, beta, &m0, &m1);
    if (m0 == m1) {  // mostly: one turn can meet the sweep, no join
        double a, b;
        turnPart(m_aLo, m_aHi, alpha, beta, m0, &a, &b);
        if (a <= b)
            push(clamped(range(a, b)));
        return;
    }
    helixTurns(alpha, beta, m0, m1, out);
}

__attribute__((noinline)) void ArcSweepSolid::helixTurns(double alpha, double beta, int m0, int m1,
                                                         std::vector<Range>& out) const
{
    // As helixOneLine() but for a line that more than one turn can meet:
    // the ranges clamped and joined.
    double const S = m_arc.sweep, alo = m_helixSpan.alo, ahi = m_helixSpan.ahi;
    std::size_t const start = out.size();
    for (int m = m0; m <= m1; ++m) {
        double a, b;
        turnPart(m_aLo, m_aHi, alpha, beta, m, &a, &b);
        if (a <= b) {
            double const ta = a / S, tb = b / S;
            double const z0 = m_tipK + ta * m_riseK, z1 = m_tipK + tb * m_riseK;
            out.push_back({std::min(z0, z1) + m_helixOffLo, std::max(z0, z1) + m_helixOffHi});
        }
    }
    for (Range *q = out.data() + start, *e = out.data() + out.size(); q != e; ++q) {
        double const lo = std::max(q->lo, alo), hi = std::min(q->hi, ahi);
        *q = Range{lo, lo > hi ? lo : hi};
    }
    if (out.size() - start >= 2)
        mergeRanges(out, start);
}

// Four lanes of AVX where the processor has it (the others ask line by line).
#if defined(__x86_64__) && defined(__GNUC__)
#define SIMKIT_HELIX_LANES 1
#endif

bool ArcSweepSolid::lineRun(int axis, double v, double const* u, int count, Range* r, int* n) const
{
#if defined(SIMKIT_HELIX_LANES)
    // m_avx: the processor's lanes, asked once with the solid. The run a
    // tail call: no frame here.
    if (axis != m_k || !m_helixOne || !m_avx)
        return false;
    if (count <= 0)
        return true;
    return helixRun(u, count, v, r, n);
#else
    (void)axis, (void)v, (void)u, (void)count, (void)r, (void)n;
    return false;
#endif
}

#if defined(SIMKIT_HELIX_LANES)
namespace {

#define SIMKIT_AVX __attribute__((target("avx"), always_inline)) inline

// Four lanes of doubles, each step the one the per-line form takes (no
// fused products: the target adds none), so each lane rounds as that form
// does.
using lanes4::fourFrom;
using lanes4::maxOf;
using lanes4::minOf;
using lanes4::pick;
SIMKIT_AVX __m256d lt(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
SIMKIT_AVX __m256d le(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
SIMKIT_AVX __m256d gt(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }

// The numbers every run shares, each in every lane: read in place, so a
// run sets up none of them.
struct HelixConsts {
    double sign[4], one[4], zero[4], inf[4], two[4], three[4];
    double tan8[4], quarter[4], halfPi[4], pi[4], perTurn[4], slack[4], turn[4];
    double poly[11][4];
};

#define SIMKIT_LANES(x) {x, x, x, x}
alignas(32) constexpr HelixConsts kLanes = {
    SIMKIT_LANES(-0.0),
    SIMKIT_LANES(1.0),
    SIMKIT_LANES(0.0),
    SIMKIT_LANES(std::numeric_limits<double>::infinity()),
    SIMKIT_LANES(2.0),
    SIMKIT_LANES(3.0),
    SIMKIT_LANES(quickangle::kTan8),
    SIMKIT_LANES(M_PI / 4),
    SIMKIT_LANES(M_PI / 2),
    SIMKIT_LANES(M_PI),
    SIMKIT_LANES(1 / kTurn),  // as turnsOf()
    SIMKIT_LANES(1e-9),
    SIMKIT_LANES(kTurn),
    {SIMKIT_LANES(quickangle::kFit[0]), SIMKIT_LANES(quickangle::kFit[1]), SIMKIT_LANES(quickangle::kFit[2]),
     SIMKIT_LANES(quickangle::kFit[3]), SIMKIT_LANES(quickangle::kFit[4]), SIMKIT_LANES(quickangle::kFit[5]),
     SIMKIT_LANES(quickangle::kFit[6]), SIMKIT_LANES(quickangle::kFit[7]), SIMKIT_LANES(quickangle::kFit[8]),
     SIMKIT_LANES(quickangle::kFit[9]), SIMKIT_LANES(quickangle::kFit[10])}};
#undef SIMKIT_LANES

SIMKIT_AVX __m256d lane(double const (&x)[4]) { return _mm256_loadu_pd(x); }

// quickangle::octant() in every lane.
SIMKIT_AVX __m256d octant4(__m256d num, __m256d den)
{
    HelixConsts const& k = kLanes;
    __m256d t = _mm256_div_pd(num, den);
    __m256d const big = gt(t, lane(k.tan8));
    t = pick(big, _mm256_div_pd(_mm256_sub_pd(t, lane(k.one)), _mm256_add_pd(t, lane(k.one))), t);
    __m256d const base = _mm256_and_pd(big, lane(k.quarter));
    __m256d const s = _mm256_mul_pd(t, t);
    __m256d p = lane(k.poly[0]);
    for (int i = 1; i < 11; ++i)
        p = _mm256_add_pd(_mm256_mul_pd(p, s), lane(k.poly[i]));
    return _mm256_add_pd(base, _mm256_add_pd(t, _mm256_mul_pd(_mm256_mul_pd(t, s), p)));
}

#undef SIMKIT_AVX

}  // namespace

__attribute__((target("avx"))) bool ArcSweepSolid::helixRun(double const* xs, int count, double y, Range* r,
                                                            int* n) const
{
    // helixLine() in four lanes, lines after lines of the run. A lane off
    // its common path (the special angles, several turns) is left to
    // ranges().
    AxisSpan const& sp = m_helixSpan;
    if (y < sp.vlo || y > sp.vhi) {
        for (int i = 0; i < count; ++i)
            n[i] = 0;
        return true;
    }
    double const vy = y - m_arc.cy;
    // The row's numbers; the solid's and the shared ones read in place.
    HelixConsts const& k = kLanes;
    RunLanes const& l = m_lanes;
    __m256d const vyy = _mm256_set1_pd(vy * vy), uxvy = _mm256_set1_pd(m_arc.u0x * vy),
                  uyvy = _mm256_set1_pd(m_arc.u0y * vy);
    bool haveWhole = false;
    Range whole{0, 0};
    for (int i = 0; i < count; i += 4) {
        int const lanes = std::min(4, count - i);
        __m256d const x = fourFrom(xs + i, lanes);
        __m256d const off = _mm256_or_pd(lt(x, lane(l.ulo)), gt(x, lane(l.uhi)));
        __m256d const vx = _mm256_sub_pd(x, lane(l.cx));
        __m256d const rho = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(vx, vx), vyy));
        // c as a line off the centre takes it; a lane where rho R > 0 fails
        // (the line through the centre) leaves the common path for its own.
        __m256d const irregular = _mm256_cmp_pd(_mm256_mul_pd(rho, lane(l.R)), lane(k.zero), _CMP_NGT_UQ);
        __m256d const c = _mm256_div_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(rho, rho), lane(l.RR)), lane(l.rr)),
                                        _mm256_mul_pd(_mm256_mul_pd(lane(k.two), rho), lane(l.R)));
        __m256d const ya = _mm256_sub_pd(uxvy, _mm256_mul_pd(lane(l.uy), vx));
        __m256d const xa = _mm256_add_pd(_mm256_mul_pd(lane(l.ux), vx), uyvy);
        // alpha: quickangle::atan2Core(ya, xa); its picks of the smaller
        // and the larger are min and max with the same ties.
        __m256d const axa = _mm256_andnot_pd(lane(k.sign), xa), aya = _mm256_andnot_pd(lane(k.sign), ya);
        __m256d const steepA = gt(aya, axa);
        __m256d const denA = _mm256_max_pd(aya, axa);
        __m256d alpha = octant4(_mm256_min_pd(axa, aya), denA);
        alpha = pick(steepA, _mm256_sub_pd(lane(k.halfPi), alpha), alpha);
        alpha = pick(lt(xa, lane(k.zero)), _mm256_sub_pd(lane(k.pi), alpha), alpha);
        alpha = _mm256_or_pd(_mm256_andnot_pd(lane(k.sign), alpha), _mm256_and_pd(lane(k.sign), ya));
        // beta: quickangle::acosCore(c).
        __m256d const sc = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_sub_pd(lane(k.one), c), _mm256_add_pd(lane(k.one), c)));
        __m256d const ac = _mm256_andnot_pd(lane(k.sign), c);
        __m256d const steepB = gt(sc, ac);
        __m256d beta = octant4(_mm256_min_pd(ac, sc), _mm256_max_pd(sc, ac));
        beta = pick(steepB, _mm256_sub_pd(lane(k.halfPi), beta), beta);
        beta = pick(lt(c, lane(k.zero)), _mm256_sub_pd(lane(k.pi), beta), beta);
        // turnsOf(), its integers held as doubles (exact: they are small).
        // The ceiling's -0 made +0, as the integer makes it.
        __m256d const f0 =
            _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(lane(l.lo), alpha), beta), lane(k.perTurn)), lane(k.slack));
        __m256d const f1 =
            _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(lane(l.hi), alpha), beta), lane(k.perTurn)), lane(k.slack));
        __m256d const m0 = _mm256_add_pd(_mm256_ceil_pd(f0), lane(k.zero));
        __m256d const m1 = _mm256_floor_pd(f1);
        // turnPart() and its range, clamped.
        __m256d const turn = _mm256_mul_pd(m0, lane(k.turn));
        __m256d const pa = maxOf(lane(l.lo), _mm256_add_pd(_mm256_sub_pd(alpha, beta), turn));
        __m256d const pb = minOf(lane(l.hi), _mm256_add_pd(_mm256_add_pd(alpha, beta), turn));
        __m256d const z0 = _mm256_add_pd(lane(l.tip), _mm256_mul_pd(_mm256_div_pd(pa, lane(l.S)), lane(l.rise)));
        __m256d const z1 = _mm256_add_pd(lane(l.tip), _mm256_mul_pd(_mm256_div_pd(pb, lane(l.S)), lane(l.rise)));
        __m256d const rlo = maxOf(_mm256_add_pd(minOf(z0, z1), lane(l.offLo)), lane(l.alo));
        __m256d const rhi0 = minOf(_mm256_add_pd(maxOf(z0, z1), lane(l.offHi)), lane(l.ahi));
        __m256d const rhi = _mm256_max_pd(rlo, rhi0);  // lo > hi ? lo : hi
        // Whether any lane leaves the common path (the ways below, as one
        // mask: the negated tests in their unordered forms).
        // (|c| not below 1 takes in a NaN and c = -1; c = 1 as well, whose
        // way below gives the common path's answer.)
        __m256d const offPath = _mm256_or_pd(
            _mm256_or_pd(_mm256_or_pd(off, irregular), _mm256_cmp_pd(ac, lane(k.one), _CMP_NLT_UQ)),
            _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(denA, lane(k.zero), _CMP_NGT_UQ),
                                      _mm256_cmp_pd(denA, lane(k.inf), _CMP_NLT_UQ)),
                         _mm256_or_pd(_mm256_cmp_pd(m0, m1, _CMP_NEQ_OQ), _mm256_cmp_pd(pa, pb, _CMP_NLE_UQ))));
        __m256d const keptV = le(rlo, rhi);
        static_assert(sizeof(Range) == 2 * sizeof(double), "ranges stored as pairs of doubles");
        // (A run's last block repeats its last line in the spare lanes, so
        // they leave the path with it.)
        if (_mm256_movemask_pd(offPath) == 0) {
            // Mostly every lane on the common path: the loop below's
            // ranges and counts, stored at once.
            __m256d const even = _mm256_unpacklo_pd(rlo, rhi), odd = _mm256_unpackhi_pd(rlo, rhi);  // lanes 0, 2; 1, 3
            __m256d const first = _mm256_permute2f128_pd(even, odd, 0x20), second = _mm256_permute2f128_pd(even, odd, 0x31);
            // The counts: 1 where kept, else -1 (the sign bit set on 1).
            __m256d const counts = _mm256_or_pd(_mm256_andnot_pd(keptV, lane(k.sign)), lane(k.one));
            __m128i const counts32 = _mm256_cvtpd_epi32(counts);
            double* const out = reinterpret_cast<double*>(r + i);
            if (lanes == 4) {
                _mm256_storeu_pd(out, first);
                _mm256_storeu_pd(out + 4, second);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(n + i), counts32);
            } else {
                // The run's lines alone: masked stores, no lane loop.
                alignas(32) static constexpr long long kDoubles[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                                       0,  0,  0,  0,  0,  0,  0,  0};
                alignas(32) static constexpr int kInts[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
                int const d = 2 * lanes;
                _mm256_maskstore_pd(out, _mm256_loadu_si256(reinterpret_cast<__m256i const*>(kDoubles + 8 - d)), first);
                _mm256_maskstore_pd(out + 4, _mm256_loadu_si256(reinterpret_cast<__m256i const*>(kDoubles + 12 - d)),
                                    second);
                _mm_maskstore_ps(reinterpret_cast<float*>(n + i),
                                 _mm_loadu_si128(reinterpret_cast<__m128i const*>(kInts + 4 - lanes)),
                                 _mm_castsi128_ps(counts32));
            }
            continue;
        }
        // Each lane's way, in the order helixLine() takes them; the angles'
        // own path: atan2Own(ya, xa) and |c| <= 1. Where rho R > 0 fails, c
        // is -1 or 2 (2 - 3, exact): near or none, and the rest unread.
        __m256d const onCircle = le(_mm256_andnot_pd(lane(k.sign), _mm256_sub_pd(rho, lane(l.R))), lane(l.helixR));
        __m256d const cAll = pick(irregular, _mm256_sub_pd(lane(k.two), _mm256_and_pd(onCircle, lane(k.three))), c);
        __m256d const own = _mm256_and_pd(_mm256_and_pd(gt(denA, lane(k.zero)), lt(denA, lane(k.inf))), le(ac, lane(k.one)));
        int const none = _mm256_movemask_pd(_mm256_or_pd(off, gt(cAll, lane(k.one))));
        int const near = _mm256_movemask_pd(le(cAll, _mm256_sub_pd(lane(k.zero), lane(k.one))));
        int const other = ~_mm256_movemask_pd(own) | _mm256_movemask_pd(lt(m0, m1));
        int const miss = _mm256_movemask_pd(gt(m0, m1)) | ~_mm256_movemask_pd(le(pa, pb));
        int const kept = _mm256_movemask_pd(keptV);
        alignas(32) double los[4], his[4];
        _mm256_store_pd(los, rlo);
        _mm256_store_pd(his, rhi);
        for (int j = 0; j < lanes; ++j) {
            int const bit = 1 << j;
            Range q{los[j], his[j]};
            int w;
            if (none & bit)
                w = 0;
            else if (near & bit) {
                if (!haveWhole) {
                    // The whole path, as helixLine() makes it.
                    double const ta = m_aLo / m_arc.sweep, tb = m_aHi / m_arc.sweep;
                    double const za = m_tipK + ta * m_riseK, zb = m_tipK + tb * m_riseK;
                    double const l = std::max(std::min(za, zb) + m_helixOffLo, sp.alo);
                    double const h = std::min(std::max(za, zb) + m_helixOffHi, sp.ahi);
                    whole = Range{l, l > h ? l : h};
                    haveWhole = true;
                }
                q = whole;
                w = whole.lo <= whole.hi ? 1 : -1;
            } else if (other & bit)
                w = -1;
            else if (miss & bit)
                w = 0;
            else
                w = kept & bit ? 1 : -1;  // else left for the tidy after ranges()
            r[i + j] = q;
            n[i + j] = w;
        }
    }
    return true;
}
#endif

template <bool AlongX, class Out>
void ArcSweepSolid::acrossAxis(double zk, double w, Out& out) const
{
    if (m_riseK == 0) {
        // One height, so the union of the pieces there is one disc, swept
        // along the arc.
        double const h = m_sign * (zk - m_tipK);
        double radius = -1;
        // A cylinder's radius as the general form gives it (r0 plus a zero
        // product), without its division.
        for (Frustum const& f : m_shape.frusta)
            if (h >= f.h0 && h <= f.h1 && f.h1 > f.h0)
                radius = std::max(radius, f.r0 == f.r1 ? f.r0 + 0.0
                                                       : f.r0 + (f.r1 - f.r0) * (h - f.h0) / (f.h1 - f.h0));
        for (Ball const& b : m_shape.balls)
            if (std::abs(h - b.h) <= b.r)
                radius = std::max(radius, std::sqrt(b.r * b.r - (h - b.h) * (h - b.h)));
        m_arc.lineAcross<AlongX>(w, radius, out);
        return;
    }
    // A helix, cylinders only: each spans the line's height over a stretch
    // of the path, a shorter arc swept by its disc.
    for (Frustum const& f : m_shape.frusta) {
        double t0, t1;
        if (!heightStretch(f, zk, &t0, &t1))
            continue;
        if (t0 == 0 && !std::signbit(t0) && t1 == 1) {
            m_whole.lineAcross<AlongX>(w, f.r0, out);
            continue;
        }
        std::uint64_t const b0 = bitsOf(t0), b1 = bitsOf(t1);
        std::uint64_t const key = b0 * 0x9e3779b97f4a7c15u ^ b1 * 0xc2b2ae3d27d4eb4fu ^ m_id * 0x165667b19e3779f9u;
        PartArcs::Entry& e = partArcs().entries[key >> 56];
        if (e.solid != m_id || e.t0 != b0 || e.t1 != b1) {
            e.arc = Arc(m_arc.cx, m_arc.cy, m_arc.radius, m_arc.u0x, m_arc.u0y, t0 * m_arc.sweep,
                        (t1 - t0) * m_arc.sweep);
            e.solid = m_id, e.t0 = b0, e.t1 = b1;
        }
        e.arc.lineAcross<AlongX>(w, f.r0, out);
    }
}

bool ArcSweepSolid::heightSpan(double* zlo, double* zhi) const
{
    // One cylinder spanning the line's height over the whole path: one
    // radius, the whole arc (a hair inside, so rounding cannot tell).
    if (m_k != 2 || m_sign != 1 || m_shape.frusta.size() != 1 || !m_shape.balls.empty())
        return false;
    Frustum const& f = m_shape.frusta[0];
    if (f.r0 != f.r1 || !(f.h1 > f.h0))
        return false;
    double const margin = 1e-6;
    *zlo = m_tipK + std::max(0.0, m_riseK) + f.h0 + margin;
    *zhi = m_tipK + std::min(0.0, m_riseK) + f.h1 - margin;
    return *zlo <= *zhi;
}

bool ArcSweepSolid::startHole(int axis, double v, double* ulo, double* uhi) const
{
    // Within the radius of the start the arc passes within the radius: the
    // line spans the cylinder's heights as at the start.
    if (axis != m_k || m_riseK != 0 || m_shape.frusta.size() != 1 || !m_shape.balls.empty())
        return false;
    Frustum const& f = m_shape.frusta[0];
    if (f.r0 != f.r1 || !(f.h1 > f.h0))
        return false;
    double const r = f.r0 - 1e-6, dv = v - m_arc.sy;
    double const h = r * r - dv * dv;
    if (!(r > 0 && h > 0))
        return false;
    double const w = std::sqrt(h);
    *ulo = m_arc.sx - w;
    *uhi = m_arc.sx + w;
    return true;
}

// rowReach() on the lines along the axis, of a solid with pieces.
__attribute__((always_inline)) inline void ArcSweepSolid::reachRow(double v, double* ulo, double* uhi, bool hole,
                                                                   double* hlo, double* hhi) const
{
    *hlo = 1, *hhi = 0;
    // rowSpan()'s ends from the pieces of the rim they can lie on: the
    // outer circle's crossing where the arc's angles hold it (every piece
    // lies inside that circle); else the discs at the ends, or the inner
    // circle's crossing from the far side (the near one is never an end).
    // Within rounding of rowSpan()'s, and the reach's hair keeps every
    // line the shape meets.
    double const inf = std::numeric_limits<double>::infinity();
    double const r = m_maxRadius + 1e-6, R = m_arc.radius, dy = v - m_arc.cy;
    double const ro = R + r, ho = ro * ro - dy * dy;
    if (ho < 0) {
        *ulo = inf, *uhi = -inf;
        return;
    }
    double const wo = std::sqrt(ho);
    // inSweep() of (-wo, dy) and (wo, dy), sharing its products (the
    // negations between them are exact).
    bool outLo = true, outHi = true;
    if (!m_arc.whole) {
        Arc const& a = m_arc;
        double const slack = 1e-12 * (wo + std::abs(dy));
        if (a.narrow) {
            double const p1 = a.ax * dy, p2 = a.ay * wo, p3 = wo * a.by, p4 = dy * a.bx;
            outLo = p1 + p2 >= -slack && -p3 - p4 >= -slack;
            outHi = p1 - p2 >= -slack && p3 - p4 >= -slack;
        } else {
            double const q1 = a.bx * dy, q2 = a.by * wo, q3 = wo * a.ay, q4 = dy * a.ax;
            outLo = !(q1 + q2 > slack && -q3 - q4 > slack);
            outHi = !(q1 - q2 > slack && q3 - q4 > slack);
        }
    }
    // The inner circle's crossing: also the hole of lines nearer the
    // centre than R - r, which every piece misses (a hair in).
    double wi = -1;
    if (R > r) {
        double const ri = R - r, hi2 = ri * ri - dy * dy;
        if (hi2 >= 0)
            wi = std::sqrt(hi2);
    }
    double lo = outLo ? m_arc.cx - wo : inf, hi = outHi ? m_arc.cx + wo : -inf;
    if (!outLo || !outHi) {
        double dlo = inf, dhi = -inf;
        discChord(m_arc.sx, m_arc.sy, r, v, &dlo, &dhi);
        discChord(m_arc.ex, m_arc.ey, r, v, &dlo, &dhi);
        if (!outLo) {
            lo = dlo;
            if (wi >= 0 && m_arc.inSweep(wi, dy))
                lo = std::min(lo, m_arc.cx + wi);
        }
        if (!outHi) {
            hi = dhi;
            if (wi >= 0 && m_arc.inSweep(-wi, dy))
                hi = std::max(hi, m_arc.cx - wi);
        }
        if (!(lo <= hi)) {
            *ulo = inf, *uhi = -inf;
            return;
        }
    }
    *ulo = std::max(*ulo, lo);
    *uhi = std::min(*uhi, hi);
    if (hole) {
        // startHole() as it stands (m_holeSq is 0 without one).
        double const dv = v - m_arc.sy, h = m_holeSq - dv * dv;
        if (h > 0) {
            double const w = std::sqrt(h);
            *hlo = m_arc.sx - w, *hhi = m_arc.sx + w;
        }
    }
    if (wi >= 0 && (!(*hlo <= *hhi) || 2 * wi > *hhi - *hlo))
        *hlo = m_arc.cx - wi, *hhi = m_arc.cx + wi;
}

void ArcSweepSolid::rowReach(int axis, double v, double* ulo, double* uhi, bool hole, double* hlo, double* hhi) const
{
    if (axis != m_k || m_shape.empty()) {
        *hlo = 1, *hhi = 0;
        return;  // neither rowSpan() nor startHole() knows more
    }
    reachRow(v, ulo, uhi, hole, hlo, hhi);
}

#if defined(SIMKIT_HELIX_LANES)
template <bool kLanes>
__attribute__((target("avx"))) void ArcSweepSolid::reachRows(double origin, double cell, int q0, int count,
                                                             double ulo, double uhi, bool hole, double* out) const
{
    // reachRow() with each branch a lane's choice, term for term; the
    // arc's kind (whole, narrow) and the inner circle's being taken once.
    Arc const& a = m_arc;
    double const inf = std::numeric_limits<double>::infinity();
    double const r = m_maxRadius + 1e-6, R = a.radius, ro = R + r, ri = R - r;
    bool const inner = R > r, whole = a.whole, narrow = a.narrow;
    __m256d const sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd(), ones = _mm256_cmp_pd(zero, zero, _CMP_EQ_OQ);
    __m256d const roro = _mm256_set1_pd(ro * ro), riri = _mm256_set1_pd(ri * ri), rr = _mm256_set1_pd(r * r), slackOf = _mm256_set1_pd(1e-12);
    __m256d const ax = _mm256_set1_pd(a.ax), ay = _mm256_set1_pd(a.ay), bx = _mm256_set1_pd(a.bx), by = _mm256_set1_pd(a.by);
    __m256d const cx = _mm256_set1_pd(a.cx), cy = _mm256_set1_pd(a.cy), sx = _mm256_set1_pd(a.sx), sy = _mm256_set1_pd(a.sy), ex = _mm256_set1_pd(a.ex), ey = _mm256_set1_pd(a.ey);
    __m256d const inf4 = _mm256_set1_pd(inf), ninf4 = _mm256_set1_pd(-inf), cell4 = _mm256_set1_pd(cell), origin4 = _mm256_set1_pd(origin);
    __m256d const holeOn = hole ? ones : zero;
    __m256d qh = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(q0), _mm_setr_epi32(0, 1, 2, 3))),
                               _mm256_set1_pd(0.5));
    for (int i = 0; i < count; i += 4, qh = _mm256_add_pd(qh, _mm256_set1_pd(4))) {
        __m256d const v = _mm256_add_pd(origin4, _mm256_mul_pd(qh, cell4));
        __m256d const dy = _mm256_sub_pd(v, cy), dy2 = _mm256_mul_pd(dy, dy);
        __m256d const ho = _mm256_sub_pd(roro, dy2);
        __m256d const far = lt(ho, zero);
        __m256d const wo = _mm256_sqrt_pd(ho);
        __m256d const ady = _mm256_andnot_pd(sign, dy);
        __m256d outLo = ones, outHi = ones;
        if (!whole) {
            __m256d const slack = _mm256_mul_pd(slackOf, _mm256_add_pd(wo, ady));
            if (narrow) {
                __m256d const nslack = _mm256_xor_pd(slack, sign);
                __m256d const p1 = _mm256_mul_pd(ax, dy), p2 = _mm256_mul_pd(ay, wo);
                __m256d const p3 = _mm256_mul_pd(wo, by), p4 = _mm256_mul_pd(dy, bx);
                outLo = _mm256_and_pd(_mm256_cmp_pd(_mm256_add_pd(p1, p2), nslack, _CMP_GE_OQ),
                                      _mm256_cmp_pd(_mm256_sub_pd(_mm256_xor_pd(p3, sign), p4), nslack, _CMP_GE_OQ));
                outHi = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(p1, p2), nslack, _CMP_GE_OQ),
                                      _mm256_cmp_pd(_mm256_sub_pd(p3, p4), nslack, _CMP_GE_OQ));
            } else {
                __m256d const q1 = _mm256_mul_pd(bx, dy), q2 = _mm256_mul_pd(by, wo);
                __m256d const q3 = _mm256_mul_pd(wo, ay), q4 = _mm256_mul_pd(dy, ax);
                outLo = _mm256_andnot_pd(_mm256_and_pd(gt(_mm256_add_pd(q1, q2), slack),
                                                       gt(_mm256_sub_pd(_mm256_xor_pd(q3, sign), q4), slack)),
                                         ones);
                outHi = _mm256_andnot_pd(
                    _mm256_and_pd(gt(_mm256_sub_pd(q1, q2), slack), gt(_mm256_sub_pd(q3, q4), slack)), ones);
            }
        }
        // The inner circle's crossing (hasWi: wi >= 0).
        __m256d hasWi = zero, wi = zero;
        if (inner) {
            __m256d const hi2 = _mm256_sub_pd(riri, dy2);
            hasWi = _mm256_cmp_pd(hi2, zero, _CMP_GE_OQ);
            wi = _mm256_sqrt_pd(hi2);
        }
        __m256d lo = pick(outLo, _mm256_sub_pd(cx, wo), inf4), hi = pick(outHi, _mm256_add_pd(cx, wo), ninf4);
        // An end off the outer circle: the row may miss (lo > hi).
        __m256d const partial = _mm256_andnot_pd(_mm256_and_pd(outLo, outHi), ones);
        // The end discs' chords, as discChord() joins them.
        __m256d dlo = inf4, dhi = ninf4;
        for (__m256d const* c : {&sx, &ex}) {
            __m256d const cv = c == &sx ? sy : ey;
            __m256d const dv = _mm256_sub_pd(v, cv), h = _mm256_sub_pd(rr, _mm256_mul_pd(dv, dv));
            __m256d const met = _mm256_cmp_pd(h, zero, _CMP_GE_OQ), w = _mm256_sqrt_pd(h);
            dlo = pick(met, minOf(dlo, _mm256_sub_pd(*c, w)), dlo);
            dhi = pick(met, maxOf(dhi, _mm256_add_pd(*c, w)), dhi);
        }
        // inSweep() of (wi, dy) and (-wi, dy).
        __m256d inLo = hasWi, inHi = hasWi;
        if (!whole) {
            __m256d const nwi = _mm256_xor_pd(wi, sign);
            __m256d const slack = _mm256_mul_pd(slackOf, _mm256_add_pd(_mm256_andnot_pd(sign, wi), ady));
            __m256d const vxs[2] = {wi, nwi};
            __m256d in[2];
            for (int j = 0; j < 2; ++j) {
                __m256d const vx = vxs[j];
                if (narrow) {
                    __m256d const nslack = _mm256_xor_pd(slack, sign);
                    __m256d const c1 = _mm256_sub_pd(_mm256_mul_pd(ax, dy), _mm256_mul_pd(ay, vx));
                    __m256d const c2 = _mm256_sub_pd(_mm256_mul_pd(vx, by), _mm256_mul_pd(dy, bx));
                    in[j] = _mm256_and_pd(_mm256_cmp_pd(c1, nslack, _CMP_GE_OQ), _mm256_cmp_pd(c2, nslack, _CMP_GE_OQ));
                } else {
                    __m256d const c1 = _mm256_sub_pd(_mm256_mul_pd(bx, dy), _mm256_mul_pd(by, vx));
                    __m256d const c2 = _mm256_sub_pd(_mm256_mul_pd(vx, ay), _mm256_mul_pd(dy, ax));
                    in[j] = _mm256_andnot_pd(_mm256_and_pd(gt(c1, slack), gt(c2, slack)), ones);
                }
            }
            inLo = _mm256_and_pd(inLo, in[0]);
            inHi = _mm256_and_pd(inHi, in[1]);
        }
        __m256d const lo2 = pick(inLo, minOf(dlo, _mm256_add_pd(cx, wi)), dlo);
        __m256d const hi2 = pick(inHi, maxOf(dhi, _mm256_sub_pd(cx, wi)), dhi);
        lo = pick(outLo, lo, lo2);
        hi = pick(outHi, hi, hi2);
        __m256d const miss = _mm256_or_pd(far, _mm256_andnot_pd(le(lo, hi), partial));
        __m256d const uLo = pick(miss, inf4, maxOf(_mm256_set1_pd(ulo), lo)), uHi = pick(miss, ninf4, minOf(_mm256_set1_pd(uhi), hi));
        // startHole() as it stands, then the inner disc where it holds more.
        __m256d const dv = _mm256_sub_pd(v, sy), h = _mm256_sub_pd(_mm256_set1_pd(m_holeSq), _mm256_mul_pd(dv, dv));
        __m256d const has = _mm256_and_pd(holeOn, gt(h, zero));
        __m256d const w = _mm256_sqrt_pd(h);
        __m256d hLo = pick(has, _mm256_sub_pd(sx, w), _mm256_set1_pd(1)), hHi = pick(has, _mm256_add_pd(sx, w), zero);
        __m256d const wider = _mm256_or_pd(_mm256_andnot_pd(le(hLo, hHi), ones),
                                           gt(_mm256_mul_pd(_mm256_set1_pd(2), wi), _mm256_sub_pd(hHi, hLo)));
        __m256d const take = _mm256_and_pd(hasWi, wider);
        hLo = pick(take, _mm256_sub_pd(cx, wi), hLo);
        hHi = pick(take, _mm256_add_pd(cx, wi), hHi);
        hLo = pick(miss, _mm256_set1_pd(1), hLo);
        hHi = pick(miss, zero, hHi);
        static_assert(sizeof(RowReach) == 4 * sizeof(double), "a row's reach as four doubles");
        if constexpr (kLanes)
            lanes4::storeLanes(out + 4 * i, uLo, uHi, hLo, hHi);
        else
            lanes4::storeRows(out + 4 * i, count - i, uLo, uHi, hLo, hHi);
    }
}
#endif

void ArcSweepSolid::rowsReach(int axis, double origin, double cell, int q0, int count, double ulo, double uhi,
                              bool hole, RowReach* out) const
{
    if (axis != m_k || m_shape.empty()) {
        for (int i = 0; i < count; ++i)
            out[i] = RowReach{ulo, uhi, 1, 0};
        return;
    }
#if defined(SIMKIT_HELIX_LANES)
    static bool const avx = __builtin_cpu_supports("avx");
    if (avx) {
        reachRows<false>(origin, cell, q0, count, ulo, uhi, hole, reinterpret_cast<double*>(out));
        return;
    }
#endif
    eachRow(origin, cell, q0, count, ulo, uhi, hole, out,
            [&](double v, double* lo, double* hi, bool h, double* hlo, double* hhi)
                __attribute__((always_inline)) { reachRow(v, lo, hi, h, hlo, hhi); });
}

void ArcSweepSolid::rowsReachLanes(int axis, double origin, double cell, int q0, int count, double ulo, double uhi,
                                   bool hole, double* out) const
{
#if defined(SIMKIT_HELIX_LANES)
    static bool const avx = __builtin_cpu_supports("avx");
    if (avx && axis == m_k && !m_shape.empty()) {
        reachRows<true>(origin, cell, q0, count, ulo, uhi, hole, out);
        return;
    }
#endif
    RayShape::rowsReachLanes(axis, origin, cell, q0, count, ulo, uhi, hole, out);
}

void ArcSweepSolid::rangesMany(int axis, bool uFixed, double fixed, double const* w, int count,
                               std::vector<Range>& out, std::uint32_t* ends) const
{
    // levelLine()'s lines with their height fixed: v along X, u along Y.
    switch (m_way[axis]) {
#if defined(__SSE2__)
    case kLevelX:
        if (!uFixed)
            return levelMany<true>(axis, fixed, w, count, out, ends);
        break;
    case kLevelY:
        if (uFixed)
            return levelMany<false>(axis, fixed, w, count, out, ends);
        break;
#if defined(__x86_64__) && defined(__GNUC__)
    case kLevelXAvx:
        if (!uFixed)
            return m_wide ? levelManyWide<true>(axis, fixed, w, count, out, ends)
                          : levelManyAvx<true>(axis, fixed, w, count, out, ends);
        break;
    case kLevelYAvx:
        if (uFixed)
            return m_wide ? levelManyWide<false>(axis, fixed, w, count, out, ends)
                          : levelManyAvx<false>(axis, fixed, w, count, out, ends);
        break;
    case kHelixXAvx:
        if (!uFixed)
            return helixManyAvx<true>(axis, fixed, w, count, out, ends);
        break;
    case kHelixYAvx:
        if (uFixed)
            return helixManyAvx<false>(axis, fixed, w, count, out, ends);
        break;
#endif
#endif
    default:
        break;
    }
    manyOneByOne(axis, uFixed, fixed, w, count, out, ends);
}

bool ArcSweepSolid::rangesOne(int axis, bool uFixed, double fixed, double const* w, int count, Range* one) const
{
#if defined(__x86_64__) && defined(__GNUC__)
    switch (m_way[axis]) {
    case kLevelXAvx:
        if (!uFixed)
            return m_wide ? levelOneWide<true>(axis, fixed, w, count, one)
                          : levelOneAvx<true>(axis, fixed, w, count, one);
        break;
    case kLevelYAvx:
        if (uFixed)
            return m_wide ? levelOneWide<false>(axis, fixed, w, count, one)
                          : levelOneAvx<false>(axis, fixed, w, count, one);
        break;
    case kHelixXAvx:
        if (!uFixed)
            return helixOneAvx<true>(axis, fixed, w, count, one);
        break;
    case kHelixYAvx:
        if (uFixed)
            return helixOneAvx<false>(axis, fixed, w, count, one);
        break;
    default:
        break;
    }
#else
    (void)axis, (void)uFixed, (void)fixed, (void)w, (void)count, (void)one;
#endif
    return false;
}

__attribute__((noinline)) void ArcSweepSolid::manyOneByOne(int axis, bool uFixed, double fixed, double const* w,
                                                           int count, std::vector<Range>& out,
                                                           std::uint32_t* ends) const
{
    eachOfMany(uFixed, fixed, w, count, out, ends, [&](double u, double v) { ArcSweepSolid::ranges(axis, u, v, out); });
}

void ArcSweepSolid::ranges(int axis, double u, double v, std::vector<Range>& out) const
{
    // By the way set for the axis; each a tail call, so this needs no
    // frame of its own.
    switch (m_way[axis]) {
    case kHelixAlong:
        if (!m_helixSpan.misses(u, v))
            helixOneLine(u, v, out);
        return;
    case kAcrossOne:
        if (!m_span[axis].misses(u, v))
            oneCylinderAcross(axis, u, v, out);
        return;
#if defined(__SSE2__)
    case kLevelX:
        if (!m_span[axis].misses(u, v))
            levelLine<true>(u, v, out);
        return;
    case kLevelY:
        if (!m_span[axis].misses(u, v))
            levelLine<false>(u, v, out);
        return;
    case kHelixX:
        if (!m_span[axis].misses(u, v))
            helixAcrossLine<true>(u, v, out);
        return;
    case kHelixY:
        if (!m_span[axis].misses(u, v))
            helixAcrossLine<false>(u, v, out);
        return;
#if defined(__x86_64__) && defined(__GNUC__)
    case kLevelXAvx:
        if (!m_span[axis].misses(u, v))
            levelLineAvx<true>(u, v, out);
        return;
    case kLevelYAvx:
        if (!m_span[axis].misses(u, v))
            levelLineAvx<false>(u, v, out);
        return;
    case kHelixXAvx:
        if (!m_span[axis].misses(u, v))
            helixAcrossLineAvx<true>(u, v, out);
        return;
    case kHelixYAvx:
        if (!m_span[axis].misses(u, v))
            helixAcrossLineAvx<false>(u, v, out);
        return;
#endif
#endif
    default:
        break;
    }
    otherRanges(axis, u, v, out);
}

// Flattened: the chords, the clamp and the vector's push all inline (out
// of line they went through the library's table).
__attribute__((noinline, flatten)) void ArcSweepSolid::oneCylinderAcross(int axis, double u, double v,
                                                                        std::vector<Range>& out) const
{
    // The line's height along k and its place across; along the plane's X
    // axis or its Y.
    AxisSpan const& sp = m_span[axis];
    if (nextAxis(axis) == m_k)
        acrossOne<false>(u, v, sp.alo, sp.ahi, out);
    else
        acrossOne<true>(v, u, sp.alo, sp.ahi, out);
}

// The clamp and join below (and mergeRanges()'s) on a few ranges kept on the
// stack, appended to `out`: the same ranges, without the vector's checks.
inline void ArcSweepSolid::clampJoin(Pieces& pc, double alo, double ahi, std::vector<Range>& out)
{
    Range* const r = pc.r;
    int const n = pc.n;
    for (int i = 0; i < n; ++i) {
        double const lo = std::max(r[i].lo, alo), hi = std::min(r[i].hi, ahi);
        r[i] = Range{lo, lo > hi ? lo : hi};
    }
    for (int i = 1; i < n; ++i) {  // by start, stably
        Range const x = r[i];
        int j = i;
        for (; j > 0 && r[j - 1].lo > x.lo; --j)
            r[j] = r[j - 1];
        r[j] = x;
    }
    if (n == 0)
        return;
    int w = 0;
    for (int i = 1; i < n; ++i) {
        if (r[i].lo <= r[w].hi + kRangeJoin)
            r[w].hi = std::max(r[w].hi, r[i].hi);
        else
            r[++w] = r[i];
    }
    for (int i = 0; i <= w; ++i)
        out.push_back(r[i]);
}

#if defined(__SSE2__)
template <bool AlongX>
inline __attribute__((always_inline)) void ArcSweepSolid::levelAcross(double zk, double w,
                                                                      std::vector<Range>& out) const
{
    LineAcross const& c = m_across[AlongX ? 1 : 0];
    double const h = m_sign * (zk - m_tipK);
    if (!(h >= c.h0 && h <= c.h1))
        return;
    acrossFrom<AlongX>(c, w, out);
}

// acrossFrom()'s rest on one line from its numbers: the ring's chords
// (lo, hi: outer, inner), the rays' cuts sc and their bits m, the end
// discs' clamped chords (dl, dh) and their bits met.
template <bool AlongX>
inline __attribute__((always_inline)) void acrossRest(ArcSweepSolid::LineAcross const& c, double wx, double wy,
                                                      double const ringLo[2], double const ringHi[2], int m,
                                                      double const sc[2], double const dl[2], double const dh[2],
                                                      int met, std::vector<Range>& out)
{
    double const inf = std::numeric_limits<double>::infinity();
    double const a0 = ringLo[0], a1 = ringHi[0];
    double const i0 = c.inner ? ringLo[1] : inf, i1 = c.inner ? ringHi[1] : -inf;
    bool const hole = i0 < i1;
    double cuts[6] = {};  // two past the last, read (not used) by the lanes below
    int nc = 0;
    cuts[nc++] = a0;
    if (m & 1)
        cuts[nc++] = sc[0];
    if (m & 2)
        cuts[nc++] = sc[1];
    if (nc == 3 && cuts[1] > cuts[2])
        std::swap(cuts[1], cuts[2]);
    cuts[nc++] = a1;
    int in = 7;
    if (!c.whole)
        in = inWedge<AlongX>(cuts, nc, _mm_set1_pd(wx), _mm_set1_pd(wy), _mm_loadu_pd(c.ax), _mm_loadu_pd(c.ay),
                             _mm_loadu_pd(c.bx), _mm_loadu_pd(c.by), c.narrow);
    Range p[6];
    int const n = wedgeRanges(cuts, nc, in, hole, a0, a1, i0, i1, c.alo, c.ahi, p);
    Range d[2];
    int nd = 0;
    if (met & 1)
        d[nd++] = Range{dl[0], dh[0]};
    if (met & 2)
        d[nd++] = Range{dl[1], dh[1]};
    if (nd == 2 && d[1].lo < d[0].lo)
        std::swap(d[0], d[1]);
    // The join over both lists in order of start (the ring's first on a
    // tie), into `got`; pushed at the end, so the loop makes no call.
    Range got[8];
    int ng = 0;
    if (n == 0) {  // often: a line past the wedge meets the end discs only
        if (nd == 0)
            return;
        Range cur = d[0];
        if (nd == 2) {
            if (d[1].lo <= cur.hi + kRangeJoin)
                cur.hi = std::max(cur.hi, d[1].hi);
            else
                got[ng++] = cur, cur = d[1];
        }
        got[ng++] = cur;
    } else {
        Range const* pp = p;
        Range const* const pe = p + n;
        Range const* dp = d;
        Range const* const de = d + nd;
        auto next = [&]() __attribute__((always_inline)) {
            if (dp != de && (pp == pe || dp->lo < pp->lo))
                return *dp++;
            return *pp++;
        };
        Range cur = next();
        for (int left = n + nd - 1; left > 0; --left) {
            Range const x = next();
            if (x.lo <= cur.hi + kRangeJoin)
                cur.hi = std::max(cur.hi, x.hi);
            else
                got[ng++] = cur, cur = x;
        }
        got[ng++] = cur;
    }
    pushRange(out, got[0]);
    for (int i = 1; i < ng; ++i)
        pushRange(out, got[i]);
}

// A block's lines one by one where its W lanes left them: the range the
// fast lanes made, or the rest as acrossRest() takes it.
template <bool AlongX, int W>
inline __attribute__((always_inline)) void laneRest(ArcSweepSolid::LineAcross const& c, int i, int n, int slowBits,
                                                    int hasBits, double const* los, double const* his,
                                                    double const* lo0, double const* hi0, double const* lo1,
                                                    double const* hi1, double const (*sc)[W], double const* wxs,
                                                    double const* wys, double const (*dl)[W], double const (*dh)[W],
                                                    int const* rayBits, int const* metBits, std::vector<Range>& out,
                                                    std::uint32_t* ends)
{
    for (int j = 0; j < n; ++j) {
        if (slowBits >> j & 1) {
            double const ringLo[2] = {lo0[j], lo1[j]}, ringHi[2] = {hi0[j], hi1[j]};
            double const sj[2] = {sc[0][j], sc[1][j]}, l[2] = {dl[0][j], dl[1][j]}, h[2] = {dh[0][j], dh[1][j]};
            int const m = (rayBits[0] >> j & 1) | (rayBits[1] >> j & 1) << 1;
            int const met = (metBits[0] >> j & 1) | (metBits[1] >> j & 1) << 1;
            acrossRest<AlongX>(c, wxs[j], wys[j], ringLo, ringHi, m, sj, l, h, met, out);
        } else if (hasBits >> j & 1) {
            pushRange(out, Range{los[j], his[j]});
        }
        ends[i + j] = static_cast<std::uint32_t>(out.size());
    }
}

template <bool AlongX>
inline __attribute__((always_inline)) void ArcSweepSolid::acrossFrom(LineAcross const& c, double w,
                                                                     std::vector<Range>& out)
{
    // acrossArc(), term for term, with the numbers all lines share read as
    // set once, and the end discs merged into the join in order of start
    // rather than sorted in (the same union: it does not hang on the order
    // of equal starts).
    double const inf = std::numeric_limits<double>::infinity();
    double const px = AlongX ? 0 : w, py = AlongX ? w : 0;
    double const wx = px - c.cx, wy = py - c.cy;
    double const b = AlongX ? wx + wy * 0 : wx * 0 + wy, ww = wx * wx + wy * wy;
    __m128d const zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0);
    // chordPair() of the outer and the inner circle.
    __m128d const bv = _mm_set1_pd(b);
    __m128d const disc = _mm_sub_pd(_mm_mul_pd(bv, bv), _mm_sub_pd(_mm_set1_pd(ww), _mm_loadu_pd(c.radii)));
    __m128d const root = _mm_sqrt_pd(disc), nb = _mm_xor_pd(bv, sign);
    double ringLo[2], ringHi[2];
    _mm_storeu_pd(ringLo, _mm_min_pd(_mm_sub_pd(nb, root), _mm_set1_pd(inf)));
    _mm_storeu_pd(ringHi, _mm_max_pd(_mm_add_pd(nb, root), _mm_set1_pd(-inf)));
    double const a0 = ringLo[0], a1 = ringHi[0];
    if (!(a0 <= a1))
        return;
    int m = 0;
    double sc[2] = {};
    __m128d const wxv = _mm_set1_pd(wx), wyv = _mm_set1_pd(wy);
    if (c.rays) {
        double const side = AlongX ? wx * 0 - wy : wx - wy * 0;
        __m128d const det = _mm_loadu_pd(c.det);
        __m128d const cr = _mm_sub_pd(_mm_mul_pd(wxv, _mm_loadu_pd(c.uy)), _mm_mul_pd(wyv, _mm_loadu_pd(c.ux)));
        __m128d const sv = _mm_div_pd(cr, det);
        __m128d const within = _mm_and_pd(_mm_cmpgt_pd(sv, _mm_set1_pd(a0)), _mm_cmplt_pd(sv, _mm_set1_pd(a1)));
        __m128d const ahead = _mm_cmpge_pd(_mm_div_pd(_mm_set1_pd(side), det), zero);
        m = _mm_movemask_pd(_mm_and_pd(within, ahead)) & c.rays;
        _mm_storeu_pd(sc, sv);
    }
    // The end discs (chordPair()), clamped as put() does, by start.
    __m128d const qx = _mm_sub_pd(_mm_set1_pd(px), _mm_loadu_pd(c.ends[0]));
    __m128d const qy = _mm_sub_pd(_mm_set1_pd(py), _mm_loadu_pd(c.ends[1]));
    __m128d const ce = AlongX ? _mm_add_pd(qx, _mm_mul_pd(qy, zero)) : _mm_add_pd(_mm_mul_pd(qx, zero), qy);
    __m128d const cc = _mm_add_pd(_mm_mul_pd(qx, qx), _mm_mul_pd(qy, qy));
    __m128d const eroot = _mm_sqrt_pd(_mm_sub_pd(_mm_mul_pd(ce, ce), _mm_sub_pd(cc, _mm_loadu_pd(c.rr))));
    __m128d const nce = _mm_xor_pd(ce, sign);
    __m128d const elo = _mm_min_pd(_mm_sub_pd(nce, eroot), _mm_set1_pd(inf));
    __m128d const ehi = _mm_max_pd(_mm_add_pd(nce, eroot), _mm_set1_pd(-inf));
    int const met = _mm_movemask_pd(_mm_cmple_pd(elo, ehi));
    // max(lo, alo) and min(hi, ahi) as std::max and std::min tie them.
    __m128d const clo = _mm_max_pd(_mm_set1_pd(c.alo), elo), chi = _mm_min_pd(_mm_set1_pd(c.ahi), ehi);
    double dl[2], dh[2];
    _mm_storeu_pd(dl, clo);
    _mm_storeu_pd(dh, _mm_max_pd(clo, chi));  // lo > hi ? lo : hi
    acrossRest<AlongX>(c, wx, wy, ringLo, ringHi, m, sc, dl, dh, met, out);
}

template <bool AlongX>
inline __attribute__((always_inline)) void ArcSweepSolid::helixAcross(double zk, double w,
                                                                      std::vector<Range>& out) const
{
    // acrossOne() on a helix (its radius known to be positive), the
    // stretch's numbers made once: the whole path's with the solid, the
    // others' kept as PartArcs keeps their arcs.
    if (LineAcross const* c = helixPart<AlongX>(zk))
        acrossFrom<AlongX>(*c, w, out);
}

template <bool AlongX>
inline __attribute__((always_inline)) ArcSweepSolid::LineAcross const* ArcSweepSolid::helixPart(double zk) const
{
    double t0, t1;
    if (!heightStretch(m_shape.frusta[0], zk, &t0, &t1))
        return nullptr;
    if (t0 == 0 && !std::signbit(t0) && t1 == 1)
        return &m_across[AlongX ? 1 : 0];
    std::uint64_t const b0 = bitsOf(t0), b1 = bitsOf(t1), solid = m_id * 2 + (AlongX ? 1 : 0);
    std::uint64_t const key = b0 * 0x9e3779b97f4a7c15u ^ b1 * 0xc2b2ae3d27d4eb4fu ^ solid * 0x165667b19e3779f9u;
    PartAcross::Entry& e = partAcross().entries[key >> 54];
    if (e.solid != solid || e.t0 != b0 || e.t1 != b1) {
        setPart(e.c, t0, t1, AlongX);
        e.solid = solid, e.t0 = b0, e.t1 = b1;
    }
    return &e.c;
}

// Along the plane's X axis the line is at (w, zk), along its Y at (zk, w).
template <bool AlongX>
__attribute__((noinline, flatten)) void ArcSweepSolid::levelLine(double u, double v, std::vector<Range>& out) const
{
    levelAcross<AlongX>(AlongX ? v : u, AlongX ? u : v, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool AlongX>
__attribute__((noinline, flatten, target("avx"))) void ArcSweepSolid::levelLineAvx(double u, double v,
                                                                                  std::vector<Range>& out) const
{
    levelAcross<AlongX>(AlongX ? v : u, AlongX ? u : v, out);
}
#endif

template <bool AlongX>
inline __attribute__((always_inline)) bool ArcSweepSolid::levelMeets(int axis, double zk, int count,
                                                                     std::vector<Range> const& out,
                                                                     std::uint32_t* ends, LineAcross const** c,
                                                                     double* wlo, double* whi) const
{
    if (!levelPart<AlongX>(axis, zk, c, wlo, whi)) {
        std::uint32_t const n = static_cast<std::uint32_t>(out.size());
        for (int i = 0; i < count; ++i)
            ends[i] = n;
        return false;
    }
    return true;
}

template <bool AlongX>
inline __attribute__((always_inline)) bool ArcSweepSolid::levelPart(int axis, double zk, LineAcross const** c,
                                                                    double* wlo, double* whi) const
{
    AxisSpan const& s = m_span[axis];
    *c = &m_across[AlongX ? 1 : 0];
    double const h = m_sign * (zk - m_tipK);
    bool const in = AlongX ? !(zk < s.vlo || zk > s.vhi) : !(zk < s.ulo || zk > s.uhi);
    if (!in || !(h >= (*c)->h0 && h <= (*c)->h1))
        return false;
    *wlo = AlongX ? s.ulo : s.vlo;
    *whi = AlongX ? s.uhi : s.vhi;
    return true;
}

template <bool AlongX>
inline __attribute__((always_inline)) void ArcSweepSolid::levelManyOf(int axis, double zk, double const* w, int count,
                                                                      std::vector<Range>& out,
                                                                      std::uint32_t* ends) const
{
    // ranges()' span test split, the height's part and levelAcross()'s
    // test of it once; the lines' own part each.
    LineAcross const* at = nullptr;
    double wlo = 0, whi = 0;
    if (!levelMeets<AlongX>(axis, zk, count, out, ends, &at, &wlo, &whi))
        return;
    LineAcross const& c = *at;
    for (int i = 0; i < count; ++i) {
        double const x = w[i];
        if (!(x < wlo || x > whi))
            acrossFrom<AlongX>(c, x, out);
        ends[i] = static_cast<std::uint32_t>(out.size());
    }
}

template <bool AlongX>
__attribute__((noinline, flatten)) void ArcSweepSolid::levelMany(int axis, double zk, double const* w, int count,
                                                                 std::vector<Range>& out, std::uint32_t* ends) const
{
    levelManyOf<AlongX>(axis, zk, w, count, out, ends);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

using lanes4::firstLines;
using lanes4::pick;

// One range or none a lane, in lanes: [lo, hi] and whether it is there.
struct Piece4 {
    __m256d lo, hi, has;
};

// a and b in order of start, b first only where it starts sooner (a
// stable step).
__attribute__((target("avx"), always_inline)) inline void order4(Piece4& a, Piece4& b)
{
    __m256d const swap = _mm256_cmp_pd(b.lo, a.lo, _CMP_LT_OQ);
    Piece4 const x = a;
    a = Piece4{pick(swap, b.lo, a.lo), pick(swap, b.hi, a.hi), pick(swap, b.has, a.has)};
    b = Piece4{pick(swap, x.lo, b.lo), pick(swap, x.hi, b.hi), pick(swap, x.has, b.has)};
}

// inSweep() at the middle of the stretches [lo, hi] (inWedge()'s sums).
template <bool AlongX>
__attribute__((target("avx"), always_inline)) inline __m256d wedge4(__m256d lo, __m256d hi, __m256d wx, __m256d wy,
                                                                     __m256d ax, __m256d ay, __m256d bx, __m256d by,
                                                                     bool narrow)
{
    __m256d const zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
    __m256d const mid = _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_add_pd(lo, hi));
    __m256d const along = AlongX ? mid : _mm256_mul_pd(mid, zero);
    __m256d const across = AlongX ? _mm256_mul_pd(mid, zero) : mid;
    __m256d const vx = _mm256_add_pd(wx, along), vy = _mm256_add_pd(wy, across);
    __m256d const size = _mm256_add_pd(_mm256_andnot_pd(sign, vx), _mm256_andnot_pd(sign, vy));
    __m256d const slack = _mm256_mul_pd(_mm256_set1_pd(1e-12), size);
    if (narrow) {
        __m256d const low = _mm256_xor_pd(slack, sign);
        __m256d const left =
            _mm256_cmp_pd(_mm256_sub_pd(_mm256_mul_pd(ax, vy), _mm256_mul_pd(ay, vx)), low, _CMP_GE_OQ);
        __m256d const right =
            _mm256_cmp_pd(_mm256_sub_pd(_mm256_mul_pd(vx, by), _mm256_mul_pd(vy, bx)), low, _CMP_GE_OQ);
        return _mm256_and_pd(left, right);
    }
    __m256d const pastB =
        _mm256_cmp_pd(_mm256_sub_pd(_mm256_mul_pd(bx, vy), _mm256_mul_pd(by, vx)), slack, _CMP_GT_OQ);
    __m256d const pastA =
        _mm256_cmp_pd(_mm256_sub_pd(_mm256_mul_pd(vx, ay), _mm256_mul_pd(vy, ax)), slack, _CMP_GT_OQ);
    return _mm256_andnot_pd(_mm256_and_pd(pastB, pastA), _mm256_cmp_pd(zero, zero, _CMP_EQ_OQ));
}

// acrossFrom() on the lines w[0 .. count) within [wlo, whi], four at a
// time, its steps in its order in each lane. Where at most one of a line's
// stretches lies in the wedge and its pieces join into one range, that
// range is found in the lanes: the stretch's pieces and the end discs in
// order of start (the ring's first on a tie, as the join takes them) and
// joined in turn. Any other line takes acrossFrom()'s rest
// alone from the lanes' numbers. Sink: out's std::vector<Range>, or a
// Range* (rangesOne(): true where each line has one range, put at out[i],
// ends not used).
template <bool AlongX, class Sink>
__attribute__((target("avx"), always_inline)) inline bool acrossLanes(ArcSweepSolid::LineAcross const& c,
                                                                      double wlo, double whi, double const* w,
                                                                      int count, Sink& out, std::uint32_t* ends)
{
    constexpr bool kOne = std::is_same_v<Sink, Range*>;
    using lanes4::maxOf;
    using lanes4::minOf;
    double const inf = std::numeric_limits<double>::infinity();
    __m256d const zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0), ones = _mm256_cmp_pd(zero, zero, _CMP_EQ_OQ);
    __m256d const pinf = _mm256_set1_pd(inf), ninf = _mm256_set1_pd(-inf);
    __m256d const wlo4 = _mm256_set1_pd(wlo), whi4 = _mm256_set1_pd(whi);
    __m256d const alo = _mm256_set1_pd(c.alo), ahi = _mm256_set1_pd(c.ahi);
    for (int i = 0; i < count; i += 4) {
        int const n = std::min(4, count - i);
        int const lanes = (1 << n) - 1;
        __m256d const x = firstLines(w + i, n);
        // !(x < wlo || x > whi), NaN in as there.
        __m256d const in = _mm256_and_pd(_mm256_cmp_pd(x, wlo4, _CMP_NLT_UQ), _mm256_cmp_pd(x, whi4, _CMP_NGT_UQ));
        __m256d const px = AlongX ? zero : x, py = AlongX ? x : zero;
        __m256d const wx = _mm256_sub_pd(px, _mm256_set1_pd(c.cx)), wy = _mm256_sub_pd(py, _mm256_set1_pd(c.cy));
        __m256d const b = AlongX ? _mm256_add_pd(wx, _mm256_mul_pd(wy, zero))
                                 : _mm256_add_pd(_mm256_mul_pd(wx, zero), wy);
        __m256d const ww = _mm256_add_pd(_mm256_mul_pd(wx, wx), _mm256_mul_pd(wy, wy));
        __m256d const bb = _mm256_mul_pd(b, b), nb = _mm256_xor_pd(b, sign);
        __m256d const root0 = _mm256_sqrt_pd(_mm256_sub_pd(bb, _mm256_sub_pd(ww, _mm256_set1_pd(c.radii[0]))));
        __m256d const a0 = _mm256_min_pd(_mm256_sub_pd(nb, root0), pinf);
        __m256d const a1 = _mm256_max_pd(_mm256_add_pd(nb, root0), ninf);
        __m256d const live = _mm256_and_pd(in, _mm256_cmp_pd(a0, a1, _CMP_LE_OQ));
        if ((_mm256_movemask_pd(live) & lanes) == 0) {  // often: lines past the ring meet nothing
            if constexpr (kOne) {
                return false;
            } else {
                std::uint32_t const at = static_cast<std::uint32_t>(out.size());
                for (int j = 0; j < n; ++j)
                    ends[i + j] = at;
                continue;
            }
        }
        __m256d const root1 = _mm256_sqrt_pd(_mm256_sub_pd(bb, _mm256_sub_pd(ww, _mm256_set1_pd(c.radii[1]))));
        __m256d const i0 = _mm256_min_pd(_mm256_sub_pd(nb, root1), pinf);
        __m256d const i1 = _mm256_max_pd(_mm256_add_pd(nb, root1), ninf);
        __m256d const hole = c.inner ? _mm256_cmp_pd(i0, i1, _CMP_LT_OQ) : zero;
        // The rays' cuts within the ring, each where the line meets it ahead.
        __m256d s0 = zero, s1 = zero, m0 = zero, m1 = zero;
        if (c.rays) {
            __m256d const side = AlongX ? _mm256_sub_pd(_mm256_mul_pd(wx, zero), wy)
                                        : _mm256_sub_pd(wx, _mm256_mul_pd(wy, zero));
            __m256d sv[2], mk[2];
            for (int k = 0; k < 2; ++k) {
                __m256d const det = _mm256_set1_pd(c.det[k]);
                __m256d const cr = _mm256_sub_pd(_mm256_mul_pd(wx, _mm256_set1_pd(c.uy[k])),
                                                 _mm256_mul_pd(wy, _mm256_set1_pd(c.ux[k])));
                sv[k] = _mm256_div_pd(cr, det);
                __m256d const within =
                    _mm256_and_pd(_mm256_cmp_pd(sv[k], a0, _CMP_GT_OQ), _mm256_cmp_pd(sv[k], a1, _CMP_LT_OQ));
                __m256d const ahead = _mm256_cmp_pd(_mm256_div_pd(side, det), zero, _CMP_GE_OQ);
                mk[k] = c.rays >> k & 1 ? _mm256_and_pd(within, ahead) : zero;
            }
            s0 = sv[0], s1 = sv[1], m0 = mk[0], m1 = mk[1];
        }
        // The cuts a0 < c1 (< c2) < a1 as the line's list has them.
        __m256d const both = _mm256_and_pd(m0, m1), any = _mm256_or_pd(m0, m1);
        __m256d const flip = _mm256_cmp_pd(s0, s1, _CMP_GT_OQ);
        __m256d const first = pick(flip, s1, s0), second = pick(flip, s0, s1);
        __m256d const c1 = pick(both, first, pick(m0, s0, pick(m1, s1, a1)));
        __m256d const c2 = pick(both, second, a1);
        // inSweep() at each stretch's middle.
        __m256d in0 = ones, in1 = ones, in2 = ones;
        if (!c.whole) {
            __m256d const ax = _mm256_set1_pd(c.ax[0]), ay = _mm256_set1_pd(c.ay[0]);
            __m256d const bx = _mm256_set1_pd(c.bx[0]), by = _mm256_set1_pd(c.by[0]);
            in0 = wedge4<AlongX>(a0, c1, wx, wy, ax, ay, bx, by, c.narrow);
            if (_mm256_movemask_pd(any)) {
                in1 = wedge4<AlongX>(c1, c2, wx, wy, ax, ay, bx, by, c.narrow);
                if (_mm256_movemask_pd(both))
                    in2 = wedge4<AlongX>(c2, a1, wx, wy, ax, ay, bx, by, c.narrow);
            }
        }
        __m256d const e0 = in0, e1 = _mm256_and_pd(in1, any), e2 = _mm256_and_pd(in2, both);
        __m256d const many = _mm256_or_pd(_mm256_and_pd(e0, _mm256_or_pd(e1, e2)), _mm256_and_pd(e1, e2));
        // The stretch in the wedge as wedgeRanges() puts it: whole, or each
        // side of the hole where it has one; then clamped as its put() does.
        Piece4 piece[4];
        {
            __m256d const inAny = _mm256_or_pd(e0, _mm256_or_pd(e1, e2));
            __m256d const l = pick(e0, a0, pick(e1, c1, c2)), h = pick(e0, c1, pick(e1, c2, a1));
            __m256d const al = maxOf(l, a0), ah = minOf(h, i0), bl = maxOf(l, i1), bh = minOf(h, a1);
            __m256d const hasA = _mm256_and_pd(inAny, pick(hole, _mm256_cmp_pd(al, ah, _CMP_LE_OQ), ones));
            __m256d const hasB = _mm256_and_pd(_mm256_and_pd(inAny, hole), _mm256_cmp_pd(bl, bh, _CMP_LE_OQ));
            __m256d const loA = maxOf(pick(hole, al, l), alo);
            __m256d const hiA = _mm256_max_pd(loA, minOf(pick(hole, ah, h), ahi));
            __m256d const loB = maxOf(bl, alo), hiB = _mm256_max_pd(loB, minOf(bh, ahi));
            piece[0] = Piece4{pick(hasA, loA, pinf), pick(hasA, hiA, ninf), hasA};
            piece[1] = Piece4{pick(hasB, loB, pinf), pick(hasB, hiB, ninf), hasB};
        }
        // The end discs, clamped.
        alignas(32) double dl[2][4], dh[2][4];
        int metBits[2];
        for (int k = 0; k < 2; ++k) {
            __m256d const qx = _mm256_sub_pd(px, _mm256_set1_pd(c.ends[0][k]));
            __m256d const qy = _mm256_sub_pd(py, _mm256_set1_pd(c.ends[1][k]));
            __m256d const ce = AlongX ? _mm256_add_pd(qx, _mm256_mul_pd(qy, zero))
                                      : _mm256_add_pd(_mm256_mul_pd(qx, zero), qy);
            __m256d const cc = _mm256_add_pd(_mm256_mul_pd(qx, qx), _mm256_mul_pd(qy, qy));
            __m256d const eroot = _mm256_sqrt_pd(
                _mm256_sub_pd(_mm256_mul_pd(ce, ce), _mm256_sub_pd(cc, _mm256_set1_pd(c.rr[k]))));
            __m256d const nce = _mm256_xor_pd(ce, sign);
            __m256d const elo = _mm256_min_pd(_mm256_sub_pd(nce, eroot), pinf);
            __m256d const ehi = _mm256_max_pd(_mm256_add_pd(nce, eroot), ninf);
            __m256d const met = _mm256_cmp_pd(elo, ehi, _CMP_LE_OQ);
            __m256d const clo = _mm256_max_pd(alo, elo), chi = _mm256_max_pd(clo, _mm256_min_pd(ahi, ehi));
            metBits[k] = _mm256_movemask_pd(met);
            _mm256_store_pd(dl[k], clo);
            _mm256_store_pd(dh[k], chi);
            piece[2 + k] = Piece4{pick(met, clo, pinf), pick(met, chi, ninf), met};
        }
        // All by start, the ring's before the discs' on a tie (pieces there
        // are finite; those not there start at inf, so go last): each pair
        // in order, then merged.
        // Where no lane has the piece past the hole (most lines), the other
        // three alone: the same order of the pieces there (the first never
        // the missing one), and it adds nothing to the join.
        __m256d hi, joined = ones;
        auto join = [&](Piece4 const& d) __attribute__((always_inline, target("avx"))) {
            __m256d const meets = _mm256_cmp_pd(d.lo, _mm256_add_pd(hi, _mm256_set1_pd(kRangeJoin)), _CMP_LE_OQ);
            joined = _mm256_and_pd(joined, _mm256_or_pd(meets, _mm256_andnot_pd(d.has, ones)));
            hi = pick(d.has, maxOf(hi, d.hi), hi);
        };
        if (_mm256_movemask_pd(piece[1].has) == 0) {
            order4(piece[0], piece[2]);
            order4(piece[2], piece[3]);
            order4(piece[0], piece[2]);
            hi = piece[0].hi;
            join(piece[2]);
            join(piece[3]);
        } else {
            order4(piece[0], piece[1]);
            order4(piece[2], piece[3]);
            order4(piece[1], piece[2]);
            order4(piece[0], piece[1]);
            order4(piece[2], piece[3]);
            order4(piece[1], piece[2]);
            hi = piece[0].hi;
            for (int k = 1; k < 4; ++k)
                join(piece[k]);
        }
        Piece4 const& ring = piece[0];
        __m256d const fast = _mm256_andnot_pd(many, joined);
        int const hasBits = _mm256_movemask_pd(_mm256_and_pd(_mm256_and_pd(fast, ring.has), live)) & lanes;
        int const slowBits = _mm256_movemask_pd(_mm256_andnot_pd(fast, live)) & lanes;
        __m256d const t0 = _mm256_unpacklo_pd(ring.lo, hi), t1 = _mm256_unpackhi_pd(ring.lo, hi);
        if constexpr (kOne) {
            if (slowBits != 0 || hasBits != lanes)
                return false;
            double* const d = &out[i].lo;
            _mm_storeu_pd(d, _mm256_castpd256_pd128(t0));
            _mm_storeu_pd(d + 2, _mm256_castpd256_pd128(t1));
            _mm_storeu_pd(d + 4, _mm256_extractf128_pd(t0, 1));
            _mm_storeu_pd(d + 6, _mm256_extractf128_pd(t1, 1));
            continue;
        } else {
            if (slowBits == 0 && hasBits == 15 && out.capacity() - out.size() >= 4) {
                // Four lines, a range each, and room for them.
                lanes4::appendFour(out, ends + i, t0, t1);
                continue;
            }
            alignas(32) double los[4], his[4];
            _mm256_store_pd(los, ring.lo);
            _mm256_store_pd(his, hi);
            if (slowBits == 0) {
                for (int j = 0; j < n; ++j) {
                    if (hasBits >> j & 1)
                        pushRange(out, Range{los[j], his[j]});
                    ends[i + j] = static_cast<std::uint32_t>(out.size());
                }
                continue;
            }
            alignas(32) double lo0[4], hi0[4], lo1[4], hi1[4], sc[2][4], wxs[4], wys[4];
            _mm256_store_pd(lo0, a0);
            _mm256_store_pd(hi0, a1);
            _mm256_store_pd(lo1, i0);
            _mm256_store_pd(hi1, i1);
            _mm256_store_pd(sc[0], s0);
            _mm256_store_pd(sc[1], s1);
            _mm256_store_pd(wxs, wx);
            _mm256_store_pd(wys, wy);
            int const rayBits[2] = {_mm256_movemask_pd(m0), _mm256_movemask_pd(m1)};
            laneRest<AlongX>(c, i, n, slowBits, hasBits, los, his, lo0, hi0, lo1, hi1, sc, wxs, wys, dl, dh, rayBits,
                             metBits, out, ends);
        }
    }
    return true;
}

#define SIMKIT_WIDE __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"), always_inline)) inline

// a where m's lane is set, else b.
SIMKIT_WIDE __m512d pick8(__mmask8 m, __m512d a, __m512d b) { return _mm512_mask_blend_pd(m, b, a); }
// _mm512_max_pd(a, b) and its min: the masked forms with every lane set, as
// GCC 12 warns of the plain ones' unset vector.
SIMKIT_WIDE __m512d max8(__m512d a, __m512d b) { return _mm512_maskz_max_pd(0xff, a, b); }
SIMKIT_WIDE __m512d min8(__m512d a, __m512d b) { return _mm512_maskz_min_pd(0xff, a, b); }
SIMKIT_WIDE __m512d sqrt8(__m512d a) { return _mm512_maskz_sqrt_pd(0xff, a); }
SIMKIT_WIDE __m512d div8(__m512d a, __m512d b) { return _mm512_maskz_div_pd(0xff, a, b); }
SIMKIT_WIDE __mmask8 cmp8LT(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
SIMKIT_WIDE __mmask8 cmp8LE(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
SIMKIT_WIDE __mmask8 cmp8GT(__m512d a, __m512d b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }

struct Piece8 {
    __m512d lo, hi;
    __mmask8 has;
};

SIMKIT_WIDE void order8(Piece8& a, Piece8& b)
{
    __mmask8 const swap = cmp8LT(b.lo, a.lo);
    Piece8 const x = a;
    a = Piece8{pick8(swap, b.lo, a.lo), pick8(swap, b.hi, a.hi),
               static_cast<__mmask8>((swap & b.has) | (~swap & a.has))};
    b = Piece8{pick8(swap, x.lo, b.lo), pick8(swap, x.hi, b.hi),
               static_cast<__mmask8>((swap & x.has) | (~swap & b.has))};
}

template <bool AlongX>
SIMKIT_WIDE __mmask8 wedge8(__m512d lo, __m512d hi, __m512d wx, __m512d wy, __m512d ax, __m512d ay, __m512d bx,
                            __m512d by, bool narrow)
{
    __m512d const zero = _mm512_setzero_pd(), sign = _mm512_set1_pd(-0.0);
    __m512d const mid = _mm512_mul_pd(_mm512_set1_pd(0.5), _mm512_add_pd(lo, hi));
    __m512d const along = AlongX ? mid : _mm512_mul_pd(mid, zero);
    __m512d const across = AlongX ? _mm512_mul_pd(mid, zero) : mid;
    __m512d const vx = _mm512_add_pd(wx, along), vy = _mm512_add_pd(wy, across);
    __m512d const size = _mm512_add_pd(_mm512_andnot_pd(sign, vx), _mm512_andnot_pd(sign, vy));
    __m512d const slack = _mm512_mul_pd(_mm512_set1_pd(1e-12), size);
    if (narrow) {
        __m512d const low = _mm512_xor_pd(slack, sign);
        __mmask8 const left = _mm512_cmp_pd_mask(_mm512_sub_pd(_mm512_mul_pd(ax, vy), _mm512_mul_pd(ay, vx)), low,
                                                 _CMP_GE_OQ);
        __mmask8 const right = _mm512_cmp_pd_mask(_mm512_sub_pd(_mm512_mul_pd(vx, by), _mm512_mul_pd(vy, bx)), low,
                                                  _CMP_GE_OQ);
        return static_cast<__mmask8>(left & right);
    }
    __mmask8 const pastB = cmp8GT(_mm512_sub_pd(_mm512_mul_pd(bx, vy), _mm512_mul_pd(by, vx)), slack);
    __mmask8 const pastA = cmp8GT(_mm512_sub_pd(_mm512_mul_pd(vx, ay), _mm512_mul_pd(vy, ax)), slack);
    return static_cast<__mmask8>(~(pastB & pastA));
}

// acrossLanes() eight lines to a step, each choice a mask: the same steps
// in each lane (the file is built without contraction, so no product is
// fused into a sum under this target).
template <bool AlongX, class Sink>
SIMKIT_WIDE bool acrossLanes8(ArcSweepSolid::LineAcross const& c, double wlo, double whi, double const* w,
                              int count, Sink& out, std::uint32_t* ends)
{
    constexpr bool kOne = std::is_same_v<Sink, Range*>;  // as acrossLanes()
    double const inf = std::numeric_limits<double>::infinity();
    __m512d const zero = _mm512_setzero_pd(), sign = _mm512_set1_pd(-0.0);
    __m512d const pinf = _mm512_set1_pd(inf), ninf = _mm512_set1_pd(-inf);
    __m512d const wlo8 = _mm512_set1_pd(wlo), whi8 = _mm512_set1_pd(whi);
    __m512d const alo = _mm512_set1_pd(c.alo), ahi = _mm512_set1_pd(c.ahi);
    for (int i = 0; i < count; i += 8) {
        int const n = std::min(8, count - i);
        __mmask8 const lanes = static_cast<__mmask8>((1u << n) - 1);
        __m512d const x = _mm512_maskz_loadu_pd(lanes, w + i);
        __mmask8 const in = static_cast<__mmask8>(_mm512_cmp_pd_mask(x, wlo8, _CMP_NLT_UQ) &
                                                  _mm512_cmp_pd_mask(x, whi8, _CMP_NGT_UQ));
        __m512d const px = AlongX ? zero : x, py = AlongX ? x : zero;
        __m512d const wx = _mm512_sub_pd(px, _mm512_set1_pd(c.cx)), wy = _mm512_sub_pd(py, _mm512_set1_pd(c.cy));
        __m512d const b = AlongX ? _mm512_add_pd(wx, _mm512_mul_pd(wy, zero))
                                 : _mm512_add_pd(_mm512_mul_pd(wx, zero), wy);
        __m512d const ww = _mm512_add_pd(_mm512_mul_pd(wx, wx), _mm512_mul_pd(wy, wy));
        __m512d const bb = _mm512_mul_pd(b, b), nb = _mm512_xor_pd(b, sign);
        __m512d const root0 = sqrt8(_mm512_sub_pd(bb, _mm512_sub_pd(ww, _mm512_set1_pd(c.radii[0]))));
        __m512d const a0 = min8(_mm512_sub_pd(nb, root0), pinf);
        __m512d const a1 = max8(_mm512_add_pd(nb, root0), ninf);
        __mmask8 const live = static_cast<__mmask8>(in & cmp8LE(a0, a1) & lanes);
        if (live == 0) {
            if constexpr (kOne) {
                return false;
            } else {
                std::uint32_t const at = static_cast<std::uint32_t>(out.size());
                for (int j = 0; j < n; ++j)
                    ends[i + j] = at;
                continue;
            }
        }
        __m512d const root1 = sqrt8(_mm512_sub_pd(bb, _mm512_sub_pd(ww, _mm512_set1_pd(c.radii[1]))));
        __m512d const i0 = min8(_mm512_sub_pd(nb, root1), pinf);
        __m512d const i1 = max8(_mm512_add_pd(nb, root1), ninf);
        __mmask8 const hole = c.inner ? cmp8LT(i0, i1) : 0;
        __m512d s0 = zero, s1 = zero;
        __mmask8 m0 = 0, m1 = 0;
        if (c.rays) {
            __m512d const side = AlongX ? _mm512_sub_pd(_mm512_mul_pd(wx, zero), wy)
                                        : _mm512_sub_pd(wx, _mm512_mul_pd(wy, zero));
            __m512d sv[2];
            __mmask8 mk[2];
            for (int k = 0; k < 2; ++k) {
                __m512d const det = _mm512_set1_pd(c.det[k]);
                __m512d const cr = _mm512_sub_pd(_mm512_mul_pd(wx, _mm512_set1_pd(c.uy[k])),
                                                 _mm512_mul_pd(wy, _mm512_set1_pd(c.ux[k])));
                sv[k] = div8(cr, det);
                __mmask8 const within = static_cast<__mmask8>(cmp8GT(sv[k], a0) & cmp8LT(sv[k], a1));
                __mmask8 const ahead = _mm512_cmp_pd_mask(div8(side, det), zero, _CMP_GE_OQ);
                mk[k] = c.rays >> k & 1 ? static_cast<__mmask8>(within & ahead) : 0;
            }
            s0 = sv[0], s1 = sv[1], m0 = mk[0], m1 = mk[1];
        }
        __mmask8 const both = static_cast<__mmask8>(m0 & m1), any = static_cast<__mmask8>(m0 | m1);
        __mmask8 const flip = cmp8GT(s0, s1);
        __m512d const first = pick8(flip, s1, s0), second = pick8(flip, s0, s1);
        __m512d const c1 = pick8(both, first, pick8(m0, s0, pick8(m1, s1, a1)));
        __m512d const c2 = pick8(both, second, a1);
        __mmask8 in0 = 0xff, in1 = 0xff, in2 = 0xff;
        if (!c.whole) {
            __m512d const ax = _mm512_set1_pd(c.ax[0]), ay = _mm512_set1_pd(c.ay[0]);
            __m512d const bx = _mm512_set1_pd(c.bx[0]), by = _mm512_set1_pd(c.by[0]);
            in0 = wedge8<AlongX>(a0, c1, wx, wy, ax, ay, bx, by, c.narrow);
            if (any) {
                in1 = wedge8<AlongX>(c1, c2, wx, wy, ax, ay, bx, by, c.narrow);
                if (both)
                    in2 = wedge8<AlongX>(c2, a1, wx, wy, ax, ay, bx, by, c.narrow);
            }
        }
        __mmask8 const e0 = in0, e1 = static_cast<__mmask8>(in1 & any), e2 = static_cast<__mmask8>(in2 & both);
        __mmask8 const many = static_cast<__mmask8>((e0 & (e1 | e2)) | (e1 & e2));
        Piece8 piece[4];
        {
            __mmask8 const inAny = static_cast<__mmask8>(e0 | e1 | e2);
            __m512d const l = pick8(e0, a0, pick8(e1, c1, c2)), h = pick8(e0, c1, pick8(e1, c2, a1));
            __m512d const al = max8(a0, l), ah = min8(i0, h), bl = max8(i1, l), bh = min8(a1, h);
            __mmask8 const hasA = static_cast<__mmask8>(inAny & (~hole | (hole & cmp8LE(al, ah))));
            __mmask8 const hasB = static_cast<__mmask8>(inAny & hole & cmp8LE(bl, bh));
            __m512d const loA = max8(alo, pick8(hole, al, l));
            __m512d const hiA = max8(loA, min8(ahi, pick8(hole, ah, h)));
            __m512d const loB = max8(alo, bl), hiB = max8(loB, min8(ahi, bh));
            piece[0] = Piece8{pick8(hasA, loA, pinf), pick8(hasA, hiA, ninf), hasA};
            piece[1] = Piece8{pick8(hasB, loB, pinf), pick8(hasB, hiB, ninf), hasB};
        }
        alignas(64) double dl[2][8], dh[2][8];
        int metBits[2];
        for (int k = 0; k < 2; ++k) {
            __m512d const qx = _mm512_sub_pd(px, _mm512_set1_pd(c.ends[0][k]));
            __m512d const qy = _mm512_sub_pd(py, _mm512_set1_pd(c.ends[1][k]));
            __m512d const ce = AlongX ? _mm512_add_pd(qx, _mm512_mul_pd(qy, zero))
                                      : _mm512_add_pd(_mm512_mul_pd(qx, zero), qy);
            __m512d const cc = _mm512_add_pd(_mm512_mul_pd(qx, qx), _mm512_mul_pd(qy, qy));
            __m512d const eroot =
                sqrt8(_mm512_sub_pd(_mm512_mul_pd(ce, ce), _mm512_sub_pd(cc, _mm512_set1_pd(c.rr[k]))));
            __m512d const nce = _mm512_xor_pd(ce, sign);
            __m512d const elo = min8(_mm512_sub_pd(nce, eroot), pinf);
            __m512d const ehi = max8(_mm512_add_pd(nce, eroot), ninf);
            __mmask8 const met = cmp8LE(elo, ehi);
            __m512d const clo = max8(alo, elo), chi = max8(clo, min8(ahi, ehi));
            metBits[k] = met;
            _mm512_store_pd(dl[k], clo);
            _mm512_store_pd(dh[k], chi);
            piece[2 + k] = Piece8{pick8(met, clo, pinf), pick8(met, chi, ninf), met};
        }
        __m512d hi;
        __mmask8 joined = 0xff;
        auto join = [&](Piece8 const& d) __attribute__((always_inline, target("avx512f,avx512vl,avx512dq,avx512bw"))) {
            __mmask8 const meets = cmp8LE(d.lo, _mm512_add_pd(hi, _mm512_set1_pd(kRangeJoin)));
            joined = static_cast<__mmask8>(joined & (meets | ~d.has));
            hi = pick8(d.has, max8(d.hi, hi), hi);
        };
        if (piece[1].has == 0) {
            order8(piece[0], piece[2]);
            order8(piece[2], piece[3]);
            order8(piece[0], piece[2]);
            hi = piece[0].hi;
            join(piece[2]);
            join(piece[3]);
        } else {
            order8(piece[0], piece[1]);
            order8(piece[2], piece[3]);
            order8(piece[1], piece[2]);
            order8(piece[0], piece[1]);
            order8(piece[2], piece[3]);
            order8(piece[1], piece[2]);
            hi = piece[0].hi;
            for (int k = 1; k < 4; ++k)
                join(piece[k]);
        }
        Piece8 const& ring = piece[0];
        __mmask8 const fast = static_cast<__mmask8>(~many & joined);
        int const hasBits = fast & ring.has & live;
        int const slowBits = ~fast & live;
        __m512i const first4 = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
        __m512i const last4 = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
        if constexpr (kOne) {
            if (slowBits != 0 || hasBits != lanes)
                return false;
            _mm512_storeu_pd(&out[i].lo, _mm512_permutex2var_pd(ring.lo, first4, hi));
            _mm512_storeu_pd(&out[i + 4].lo, _mm512_permutex2var_pd(ring.lo, last4, hi));
            continue;
        } else {
            if (slowBits == 0 && hasBits == 0xff && out.capacity() - out.size() >= 8) {
                // Eight lines, a range each, and room for them.
                std::uint32_t const at = static_cast<std::uint32_t>(out.size());
                Range r[8];
                _mm512_storeu_pd(reinterpret_cast<double*>(r), _mm512_permutex2var_pd(ring.lo, first4, hi));
                _mm512_storeu_pd(reinterpret_cast<double*>(r + 4), _mm512_permutex2var_pd(ring.lo, last4, hi));
                out.insert(out.end(), r, r + 8);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(ends + i),
                                    _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(at)),
                                                     _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8)));
                continue;
            }
            alignas(64) double los[8], his[8];
            _mm512_store_pd(los, ring.lo);
            _mm512_store_pd(his, hi);
            if (slowBits == 0) {
                for (int j = 0; j < n; ++j) {
                    if (hasBits >> j & 1)
                        pushRange(out, Range{los[j], his[j]});
                    ends[i + j] = static_cast<std::uint32_t>(out.size());
                }
                continue;
            }
            alignas(64) double lo0[8], hi0[8], lo1[8], hi1[8], sc[2][8], wxs[8], wys[8];
            _mm512_store_pd(lo0, a0);
            _mm512_store_pd(hi0, a1);
            _mm512_store_pd(lo1, i0);
            _mm512_store_pd(hi1, i1);
            _mm512_store_pd(sc[0], s0);
            _mm512_store_pd(sc[1], s1);
            _mm512_store_pd(wxs, wx);
            _mm512_store_pd(wys, wy);
            int const rayBits[2] = {m0, m1};
            laneRest<AlongX>(c, i, n, slowBits, hasBits, los, his, lo0, hi0, lo1, hi1, sc, wxs, wys, dl, dh, rayBits,
                             metBits, out, ends);
        }
    }
    return true;
}
#undef SIMKIT_WIDE

}  // namespace

template <bool AlongX>
__attribute__((noinline, flatten, target("avx"))) void ArcSweepSolid::levelManyAvx(int axis, double zk,
                                                                                  double const* w, int count,
                                                                                  std::vector<Range>& out,
                                                                                  std::uint32_t* ends) const
{
    // levelManyOf()'s tests, then its lines four at a time.
    LineAcross const* c = nullptr;
    double wlo = 0, whi = 0;
    if (levelMeets<AlongX>(axis, zk, count, out, ends, &c, &wlo, &whi))
        acrossLanes<AlongX>(*c, wlo, whi, w, count, out, ends);
}

// levelManyAvx() eight lines to a step where the processor has AVX-512.
template <bool AlongX>
__attribute__((noinline, flatten, target("avx512f,avx512vl,avx512dq,avx512bw"))) void
ArcSweepSolid::levelManyWide(int axis, double zk, double const* w, int count, std::vector<Range>& out,
                             std::uint32_t* ends) const
{
    LineAcross const* c = nullptr;
    double wlo = 0, whi = 0;
    if (levelMeets<AlongX>(axis, zk, count, out, ends, &c, &wlo, &whi))
        acrossLanes8<AlongX>(*c, wlo, whi, w, count, out, ends);
}

template <bool AlongX>
__attribute__((noinline, flatten, target("avx"))) void ArcSweepSolid::helixManyAvx(int axis, double zk,
                                                                                  double const* w, int count,
                                                                                  std::vector<Range>& out,
                                                                                  std::uint32_t* ends) const
{
    // ranges()' span test split as levelMeets() splits it, the stretch's
    // numbers found once for the height; then the lines four at a time.
    AxisSpan const& s = m_span[axis];
    bool const in = AlongX ? !(zk < s.vlo || zk > s.vhi) : !(zk < s.ulo || zk > s.uhi);
    LineAcross const* c = in ? helixPart<AlongX>(zk) : nullptr;
    if (!c) {
        std::uint32_t const n = static_cast<std::uint32_t>(out.size());
        for (int i = 0; i < count; ++i)
            ends[i] = n;
        return;
    }
    acrossLanes<AlongX>(*c, AlongX ? s.ulo : s.vlo, AlongX ? s.uhi : s.vhi, w, count, out, ends);
}
template <bool AlongX>
__attribute__((noinline, flatten, target("avx"))) bool ArcSweepSolid::levelOneAvx(int axis, double zk,
                                                                                 double const* w, int count,
                                                                                 Range* one) const
{
    LineAcross const* c = nullptr;
    double wlo = 0, whi = 0;
    return levelPart<AlongX>(axis, zk, &c, &wlo, &whi) &&
           acrossLanes<AlongX>(*c, wlo, whi, w, count, one, static_cast<std::uint32_t*>(nullptr));
}

template <bool AlongX>
__attribute__((noinline, flatten, target("avx512f,avx512vl,avx512dq,avx512bw"))) bool
ArcSweepSolid::levelOneWide(int axis, double zk, double const* w, int count, Range* one) const
{
    LineAcross const* c = nullptr;
    double wlo = 0, whi = 0;
    return levelPart<AlongX>(axis, zk, &c, &wlo, &whi) &&
           acrossLanes8<AlongX>(*c, wlo, whi, w, count, one, static_cast<std::uint32_t*>(nullptr));
}

template <bool AlongX>
__attribute__((noinline, flatten, target("avx"))) bool ArcSweepSolid::helixOneAvx(int axis, double zk,
                                                                                 double const* w, int count,
                                                                                 Range* one) const
{
    AxisSpan const& s = m_span[axis];
    bool const in = AlongX ? !(zk < s.vlo || zk > s.vhi) : !(zk < s.ulo || zk > s.uhi);
    LineAcross const* c = in ? helixPart<AlongX>(zk) : nullptr;
    return c && acrossLanes<AlongX>(*c, AlongX ? s.ulo : s.vlo, AlongX ? s.uhi : s.vhi, w, count, one,
                                    static_cast<std::uint32_t*>(nullptr));
}
#endif

template <bool AlongX>
__attribute__((noinline, flatten)) void ArcSweepSolid::helixAcrossLine(double u, double v,
                                                                       std::vector<Range>& out) const
{
    helixAcross<AlongX>(AlongX ? v : u, AlongX ? u : v, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool AlongX>
__attribute__((noinline, flatten, target("avx"))) void ArcSweepSolid::helixAcrossLineAvx(double u, double v,
                                                                                        std::vector<Range>& out) const
{
    helixAcross<AlongX>(AlongX ? v : u, AlongX ? u : v, out);
}
#endif
#endif

template <bool AlongX>
inline __attribute__((always_inline)) void ArcSweepSolid::acrossOne(double zk, double w, double alo, double ahi,
                                                                    std::vector<Range>& out) const
{
    // acrossAxis() for its one piece, term for term.
    Frustum const& f = m_shape.frusta[0];
    Arc const* arc = &m_arc;
    double radius;
    if (m_riseK == 0) {
        double const h = m_sign * (zk - m_tipK);
        if (!(h >= f.h0 && h <= f.h1 && f.h1 > f.h0))
            return;
        radius = std::max(-1.0, f.r0 + 0.0);
    } else {
        double t0, t1;
        if (!heightStretch(f, zk, &t0, &t1))
            return;
        if (t0 == 0 && !std::signbit(t0) && t1 == 1) {
            arc = &m_whole;
        } else {
            std::uint64_t const b0 = bitsOf(t0), b1 = bitsOf(t1);
            std::uint64_t const key =
                b0 * 0x9e3779b97f4a7c15u ^ b1 * 0xc2b2ae3d27d4eb4fu ^ m_id * 0x165667b19e3779f9u;
            PartArcs::Entry& e = partArcs().entries[key >> 56];
            if (e.solid != m_id || e.t0 != b0 || e.t1 != b1)
                keepPart(e, m_arc, m_id, t0, t1);
            arc = &e.arc;
        }
        radius = f.r0;
    }
    acrossArc<AlongX>(*arc, w, radius, alo, ahi, out);
}

__attribute__((noinline)) void ArcSweepSolid::otherRanges(int axis, double u, double v, std::vector<Range>& out) const
{
    AxisSpan const& sp = m_span[axis];
    if (sp.misses(u, v))
        return;
    int const pa = nextAxis(axis);
    if (axis == m_k && m_levelOne) {
        // Whether the line comes within the radius, as alongAxis() decides.
        double const d = m_arc.distance(u, v);
        if (!(d > m_maxRadius) && !(d > m_shape.frusta[0].r0))
            out.push_back(m_level);
        return;
    }
    std::size_t const start = out.size();
    if (axis == m_k)
        alongAxis(u, v, out);  // (u, v) is the point in the plane
    else {
        // The line's height along k and its place across; along the
        // plane's X axis or its Y.
        double const zk = pa == m_k ? u : v, w = pa == m_k ? v : u;
        bool const alongX = axis == nextAxis(m_k);
        if (m_riseK == 0 || m_shape.frusta.size() <= Pieces::kArcs) {  // a flat arc asks one
            Pieces pc;
            if (alongX)
                acrossAxis<true>(zk, w, pc);
            else
                acrossAxis<false>(zk, w, pc);
            clampJoin(pc, sp.alo, sp.ahi, out);
            return;
        }
        if (alongX)
            acrossAxis<true>(zk, w, out);
        else
            acrossAxis<false>(zk, w, out);
    }
    // Rounding must not carry a range past the bounds. (By pointer and
    // with the bounds read once: through out[i] every store would have
    // the vector and the bounds read again.)
    double const alo = sp.alo, ahi = sp.ahi;
    for (Range *r = out.data() + start, *e = out.data() + out.size(); r != e; ++r) {
        double const lo = std::max(r->lo, alo), hi = std::min(r->hi, ahi);
        r->lo = lo;
        r->hi = lo > hi ? lo : hi;
    }
    mergeRanges(out, start);
}

}  // namespace simkit
