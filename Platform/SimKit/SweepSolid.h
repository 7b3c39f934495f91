// The solid a shape of revolution sweeps along straight steps with a fixed
// axis per step: each convex piece of each step answers a line in closed
// form (see SweepSolid.cpp). Arcs, helices and turning axes are built as
// many such steps.
#pragma once

#include "Platform/SimKit/RayShape.h"
#include "Platform/SimKit/ToolShape.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace simkit {

// Ranges closer than this are one.
constexpr double kRangeJoin = 1e-7;

// Sorts out[start..] by lo and joins ranges that overlap or touch, in place.
void mergeRangesMany(std::vector<Range>& out, std::size_t start);
// Most lines meet a shape in one or two ranges: those inline, as the
// general sort and join takes them.
inline void mergeRanges(std::vector<Range>& out, std::size_t start)
{
    std::size_t const n = out.size() - start;
    if (n < 2)
        return;
    if (n > 2) {
        mergeRangesMany(out, start);
        return;
    }
    Range* const r = out.data() + start;
    if (r[0].lo > r[1].lo)
        std::swap(r[0], r[1]);
    if (r[1].lo <= r[0].hi + kRangeJoin) {
        r[0].hi = std::max(r[0].hi, r[1].hi);
        out.pop_back();
    }
}

// The chord of |c + s e|^2 <= r^2 for unit e (ce = c.e, cc = c.c), joined
// to [lo, hi].
inline void sphereChord(double ce, double cc, double r, double* lo, double* hi)
{
    double const disc = ce * ce - (cc - r * r);
    if (disc < 0)
        return;
    double const root = std::sqrt(disc);
    *lo = std::min(*lo, -ce - root);
    *hi = std::max(*hi, -ce + root);
}

// The same, skipping the root where the chord (at most [-ce - r, -ce + r])
// cannot reach past [lo, hi].
inline void sphereChordBeyond(double ce, double cc, double r, double* lo, double* hi)
{
    if (-ce - r >= *lo && -ce + r <= *hi)
        return;
    sphereChord(ce, cc, r, lo, hi);
}

// The chord that the line at v along u cuts through the disc of radius r
// about (cu, cv), joined to [lo, hi]: a row's span of a shadow.
inline void discChord(double cu, double cv, double r, double v, double* lo, double* hi)
{
    double const h = r * r - (v - cv) * (v - cv);
    if (h >= 0) {
        double const w = std::sqrt(h);
        *lo = std::min(*lo, cu - w);
        *hi = std::max(*hi, cu + w);
    }
}

// The heights of a frustum (r = r0 + k (h - h0) on [h0, h1]) whose radius
// reaches d: one stretch, as the radius runs monotonically.
inline bool frustumHeightsReaching(double h0, double h1, double r0, double k, double d, double* lo, double* hi)
{
    if (k == 0) {
        if (d > r0)
            return false;
        *lo = h0, *hi = h1;
    } else if (k > 0) {
        if (d > r0 + k * (h1 - h0))
            return false;
        *lo = std::max(h0, h0 + (d - r0) / k), *hi = h1;
    } else {
        if (d > r0)
            return false;
        *lo = h0, *hi = std::min(h1, h0 + (d - r0) / k);
    }
    return true;
}

// push_back() whose growing stays out of the caller's line: a shape's
// answer on a line then makes no call that returns to it.
__attribute__((visibility("hidden"))) void pushGrowing(std::vector<Range>& out, Range r);
inline __attribute__((always_inline)) void pushRange(std::vector<Range>& out, Range r)
{
    if (out.size() == out.capacity())
        pushGrowing(out, r);
    else
        out.push_back(r);
}

// A box as a line along one axis sees it: (u, v) across, a along.
struct AxisSpan {
    double ulo, uhi, vlo, vhi, alo, ahi;
    static AxisSpan of(Box3 const& b, int axis)
    {
        int const pa = nextAxis(axis), qa = nextNextAxis(axis);
        return {b.lo[pa], b.hi[pa], b.lo[qa], b.hi[qa], b.lo[axis], b.hi[axis]};
    }
    bool misses(double u, double v) const { return u < ulo || u > uhi || v < vlo || v > vhi; }
    bool within(double lo, double hi) const { return alo >= lo && ahi <= hi; }
};

// A growing array whose first element lives in place: most sweeps are one
// step of one piece, and each block more is one more to make and free per
// move. Elements are made default (fields without initializers left as
// they are) and copied bitwise.
template <class T>
class FirstInPlace {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    FirstInPlace() = default;
    FirstInPlace(FirstInPlace const&) = delete;
    FirstInPlace& operator=(FirstInPlace const&) = delete;
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_data[i]; }
    T const& operator[](std::size_t i) const { return m_data[i]; }
    T const* begin() const { return m_data; }
    T const* end() const { return m_data + m_size; }
    // The new last element, as made default.
    T& grow()
    {
        if (m_size == m_capacity)
            reallocate(2 * m_capacity);
        return m_data[m_size++];
    }
    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            reallocate(n);
    }
    void shrinkToFit()
    {
        if (m_heap && m_capacity > m_size)
            reallocate(m_size);
    }

private:
    void reallocate(std::size_t capacity)
    {
        std::unique_ptr<T[]> heap(new T[capacity]);
        std::copy(m_data, m_data + m_size, heap.get());
        m_heap = std::move(heap);
        m_data = m_heap.get();
        m_capacity = capacity;
    }
    T m_first;
    std::unique_ptr<T[]> m_heap;
    T* m_data = &m_first;
    std::size_t m_size = 0, m_capacity = 1;
};

class SweepSolid : public RayShape {
public:
    // Not zeroed (some 4 kB a move): what a field's value matters to is
    // set before it is read.
    SweepSolid() {}
    // One is made and dropped a move, too large for malloc's quick bins:
    // the storage of those dropped is kept for the next.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // Made in place as the global form makes it.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    // The shape with unit axis `axis` swept with its tip from `tip0` to
    // `tip1` (the same point: the shape at rest).
    void addStep(RevolvedShape const& shape, V3 const& tip0, V3 const& tip1, V3 const& axis);
    // The bounds such a step adds, joined to *bounds, without the pieces.
    static void addStepBounds(RevolvedShape const& shape, V3 const& tip0, V3 const& tip1, V3 const& axis,
                              Box3* bounds);
    // Call once after the last step, before any ranges().
    void finish();

    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override;
    // A level cylinder's lines across it at one height: the height's test
    // once, each line its own chord.
    void rangesMany(int axis, bool uFixed, double fixed, double const* w, int count, std::vector<Range>& out,
                    std::uint32_t* ends) const override;
    // The same lines' ranges where each is one: the level forms' lanes
    // straight into one[].
    bool rangesOne(int axis, bool uFixed, double fixed, double const* w, int count, Range* one) const override;
    // A single piece along the lines' axis (a vertical tool on z lines):
    // its shadow is the capsule of its path, cut in closed form.
    void rowSpan(int axis, double v, double* ulo, double* uhi) const override;
    // A single cylinder along the lines, on a level move or along its
    // axis: the lines well inside its path's shadow.
    bool rowFlat(int axis, double v, double* ulo, double* uhi, Range* r) const override;
    bool rowFlatHolds(int axis, double v, double ua, double ub, Range* r) const override;
    bool flatCapsule(int axis, FlatCapsule* c) const override;
    // A single cylinder along z.
    bool heightSpan(double* zlo, double* zhi) const override;
    // A single cylinder moving across its axis.
    bool startHole(int axis, double v, double* ulo, double* uhi) const override;
    void rowReach(int axis, double v, double* ulo, double* uhi, bool hole, double* hlo, double* hhi) const override;
    void rowsReach(int axis, double origin, double cell, int q0, int count, double ulo, double uhi, bool hole,
                   RowReach* out) const override;
    void rowsReachLanes(int axis, double origin, double cell, int q0, int count, double ulo, double uhi, bool hole,
                        double* out) const override;
    // A single cylinder along z on a move with a rise, on the lines along z.
    bool lineRun(int axis, double v, double const* u, int count, Range* r, int* n) const override;
    std::size_t pieceCount() const { return m_pieces.size(); }

    // One convex piece (frustum or ball) swept along one straight step,
    // with what a line along each coordinate axis needs precomputed.
    struct Piece {
        V3 base;  // the tip (frustum) or the centre (ball) at the step's start
        V3 axis;
        V3 dir;   // unit direction of the step (zero at rest)
        double len = 0;
        bool ball = false;
        double h0 = 0, h1 = 0, r0 = 0, k = 0;  // frustum: r = r0 + k (h - h0); ball: radius r0
        double h0Lo = 0, h1Hi = 0;             // the heights with the slack a line across may keep
        double radius = 0;                     // the wider end disc's (the ball's)
        struct PerAxis {
            // In the plane of (s, tau), line parameter and distance moved:
            // w = w0 + s ws + tau wt (off the axis), h = hc + s hs + tau ht,
            // r = rc + s rs + tau rt.
            V3 ws, wt;
            double hs, ht;
            // The common cases of 3-axis work have shorter closed forms:
            // a line along the piece's axis, a line and a move both across
            // it (the height stays), and every line through a ball's
            // capsule.
            enum Kind : int { kGeneral, kAlong, kAcross } kind;
            // fast: see acrossLevel(); rampFast: the same axis on a move
            // with a rise (see rangesRest()); alongFast: see range().
            bool fast, rampFast, kIsU, alongFast;
            V3 d, m;        // across: the move's direction in the cross-section, its normal there
            double gl;      // across: the move's length in the cross-section per unit of tau
            double em, ed, iem, ied;  // across: e.m and e.d, and their inverses (0 for 0)
            // across, on a level move: the radius where it stays one value
            // (a cylinder; else -1) and the move's length along d.
            double rLevel, gLevel;
            double wtwt;  // wt.wt
            // What one kind of piece alone reads lies over what the others
            // read: a sweep is made and dropped a move, its size is memory
            // to go through. Each set is read only where its kind is.
            union {
                // kGeneral frusta (general()): where the boundary runs
                // parallel to tau = 0 in extS and extT.
                struct {
                    double rs, rt;
                    double extS, extT;
                };
                // balls (capsule()): e.dir and its inverse, e without its
                // part along dir and the square of that.
                struct {
                    double eDir, ieDir;
                    double ePerp[3];  // a V3's x, y, z (no constructor here)
                    double ePerp2;
                };
                // alongFast, the axis exactly along the line (see range()):
                // the tip's coordinates off it and the line's height there.
                struct {
                    double bu, bv, hcAlong;
                };
                // across a cylinder whose axis lies along axis k (fast or
                // rampFast): k is u's axis or v's (kIsU), the axis' sign,
                // the tip's coordinates along k and the third axis j, and
                // the products with the line's fixed coordinate off the tip.
                struct {
                    double sigma, bk, bj, qa, qaqa, qad, dj, qam, mj;
                };
            };
            union {
                // Two slabs in (u, v) holding the piece's shadow: a cheap
                // miss. Not kept where `fast` (see slabsOf()).
                struct {
                    double n1u, n1v, lo1, hi1, n2u, n2v, lo2, hi2;
                };
                // fast, what of its capsule stays over the move (see
                // levelCapsule()): the band's slab ends in the order its
                // inverse keeps them, the end discs' offsets along the line
                // (negated) and their squares, r * r, 2 g and g * g.
                struct {
                    bool band, em0, ed0;
                    double a1, b1, a2, b2, nr, nceA, nceB, aLoA, aHiA, aLoB, aHiB, ceA2, ceB2, rr, g2, gg;
                };
            };
            // The line (u, v) within both slabs (kept: not `fast`).
            bool inSlabs(double u, double v) const
            {
                double const d1 = u * n1u + v * n1v;
                if (d1 < lo1 || d1 > hi1)
                    return false;
                double const d2 = u * n2u + v * n2v;
                return !(d2 < lo2 || d2 > hi2);
            }
        } ax[3];
        AxisSpan span[3];  // the piece's box (span[2] holds it as x, y, z)
        // stepDistance: shared by the frusta of one step (start it at -1).
        // The line must lie within span[axis] where the piece is `fast`
        // there (callers test that first).
        bool range(int axis, double u, double v, double* lo, double* hi, double* stepDistance) const;
        // PerAxis' slabs on axis a as the piece's making works them out:
        // made anew for a `fast` piece, whose lines reach them only on the
        // tip's own coordinate, so that a move's making skips them.
        void slabsOf(int a, double* n1u, double* n1v, double* lo1, double* hi1, double* n2u, double* n2v, double* lo2,
                     double* hi2) const;

    private:
        bool general(PerAxis const& P, V3 const& w0, double hc, double* lo, double* hi) const;
        bool along(PerAxis const& P, V3 const& w0, double hc, double* lo, double* hi, double* stepDistance) const;
        bool across(PerAxis const& P, V3 const& w0, double hc, double* lo, double* hi) const;
        bool acrossLevel(PerAxis const& P, double hc, double qj, double* lo, double* hi) const;
        bool acrossRamp(PerAxis const& P, double qk, double qj, double* lo, double* hi) const;
        friend class SweepSolid;  // ranges() takes the commonest pieces itself
        bool capsule(PerAxis const& P, V3 const& q0, double qe, double* lo, double* hi) const;
    };

    Piece const& piece(std::size_t i) const { return m_pieces[i]; }

private:
    // A cylinder along z on a level move, on the lines along x (A = 0) and
    // y (A = 1): levelCapsule() with the branches that stay over the move
    // taken once, and what it reads side by side.
    template <int A>
    void levelAcross(double u, double v, std::vector<Range>& out) const;
    struct LevelAcross;
    // levelAcross() past its span's test, of the line's offset qj off the tip.
    static void levelChord(LevelAcross const& L, double qj, std::vector<Range>& out);
    // rangesMany() of levelAcross<A>()'s lines: w the lines' qj coordinate.
    template <int A>
    void levelMany(double fixed, double const* w, int count, std::vector<Range>& out, std::uint32_t* ends) const;
    // rangesOne() of levelMany()'s lines.
    template <int A>
    bool levelOne(double fixed, double const* w, int count, Range* one) const;
    // levelMany()'s lines within [wlo, whi] one by one, out of rangesMany()'s
    // line: the zoned lanes then reach levelZoned() with no frame to set up.
    static void levelEach(LevelAcross const& L, double wlo, double whi, double const* w, int count,
                          std::vector<Range>& out, std::uint32_t* ends);
    // rangesMany() of the lines the level forms do not take, each asked alone.
    void rangesEach(int axis, bool uFixed, double fixed, double const* w, int count, std::vector<Range>& out,
                    std::uint32_t* ends) const;
#if defined(__x86_64__) && defined(__GNUC__)
    // levelMany()'s lines within [wlo, whi] of a zoned chord, four to a step
    // in AVX, each lane as the line alone; those whose ends are not known
    // there asked alone, in turn.
    // (Hidden, as the others below: called within the library only, so
    // not through the PLT.)
    __attribute__((target("avx"), noinline, visibility("hidden"))) static void levelZoned(
        LevelAcross const& L, double wlo, double whi, double const* w, int count, std::vector<Range>& out,
        std::uint32_t* ends);
    // levelZoned() eight lines to a step where the processor has AVX-512.
    __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"), noinline, visibility("hidden"))) static void
    levelZonedWide(LevelAcross const& L, double wlo, double whi, double const* w, int count, std::vector<Range>& out,
                   std::uint32_t* ends);
    // levelZoned() and levelZonedWide() where each line is one range: all
    // lanes put in one[] (room for eight), true where each of the count
    // (1 to 8) lines has its range there.
    __attribute__((target("avx"), noinline, visibility("hidden"))) static bool levelZonedOne(
        LevelAcross const& L, double wlo, double whi, double const* w, int count, Range* one);
    __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"), noinline, visibility("hidden"))) static bool
    levelZonedWideOne(LevelAcross const& L, double wlo, double whi, double const* w, int count, Range* one);
    // The same of the chords that are not zoned, of kind K.
    template <int K>
    __attribute__((target("avx"), noinline, visibility("hidden"))) static void levelLanes(
        LevelAcross const& L, double wlo, double whi, double const* w, int count, std::vector<Range>& out,
        std::uint32_t* ends);
    template <int K>
    __attribute__((target("avx"), noinline, visibility("hidden"))) static bool levelLanesOne(
        LevelAcross const& L, double wlo, double whi, double const* w, int count, Range* one);
    // Four of levelZoned()'s lanes: their ranges (clipped to the piece's
    // span), those lanes that have one, those asked alone.
    struct Four;
    // Four lanes each taking its ends' zones, of those `in` the span.
    template <class Lanes>
    __attribute__((target("avx"))) static void zonedLanes(LevelAcross const& L, Lanes qj, Lanes in, Four* f);
    // Four lanes of kind K's chord, of the lines x of those `in` the span
    // (none asked alone).
    template <int K, class Lanes>
    __attribute__((target("avx"))) static void kindLanes(LevelAcross const& L, Lanes x, Lanes in, Four* f);
    // levelZoned() of any lines, four at a time.
    __attribute__((target("avx"), noinline, visibility("hidden"))) static void levelZonedRun(
        LevelAcross const& L, double wlo, double whi, double const* w, int count, std::vector<Range>& out,
        std::uint32_t* ends);
    // Four lanes' answers (n of them lines w[0 .. n)) onto `out` and
    // ends[0 .. n): lane j's range [lo[j], hi[j]] where hasBits has it,
    // levelChord() where aloneBits has it (the line asked as it is), else
    // none. putSome(): the same past the commonest case, of lo and hi side
    // by side in lohi.
    template <class Lanes>
    __attribute__((target("avx"))) static void putFour(LevelAcross const& L, double const* w, int n, Lanes lo,
                                                       Lanes hi, int hasBits, int aloneBits, std::vector<Range>& out,
                                                       std::uint32_t* ends);
    static void putSome(LevelAcross const& L, double const* w, int n, double const* lohi, int hasBits, int aloneBits,
                        std::vector<Range>& out, std::uint32_t* ends);
#endif
    struct LevelAcross {
        // kSlanted: the move neither along the lines nor across them;
        // kAlong / kAcross: along them (e.m = 0) / across them (e.d = 0).
        enum Kind : int { kNone, kSlanted, kAlong, kAcross } kind = kNone;
        double ulo, uhi, vlo, vhi, alo, ahi;  // m_span and the piece's span
        double bj;
        double qaqa, qad, dj, qam, mj;
        double a1, b1, iem, a2, b2, ied, nr, r, g;
        double aLoA, aHiA, aLoB, aHiB, ceA2, ceB2, nceA, nceB, rr, g2, gg;
        // kSlanted, where the move is long and steep enough to tell: the
        // row offsets (qj) past which each end of the chord, low and high,
        // is known to come from one term alone (see zoneOf()).
        bool zoned = false;
        double zLo[4], zHi[4];
        // The lower disc's and the higher's: ce^2, 2 g, g^2 and -ce.
        double ce2[2], g2k[2], ggk[2], nce[2];
        // rangesOne()'s form of the lines, chosen once (null: none, and
        // the numbers above then not set).
        bool (*one)(LevelAcross const& L, double wlo, double whi, double const* w, int count, Range* one) = nullptr;
    } m_level[2];
    // The row's term for one end of the chord: 0 the lower disc, 1 the
    // higher, 2 the side, 4 not known.
    static int zoneOf(double const* z, double qj)
    {
        if (qj < z[0])
            return 0;
        if (qj > z[3])
            return 1;
        return qj > z[1] && qj < z[2] ? 2 : 4;
    }
    void setZones(LevelAcross& L, Piece::PerAxis const& P, double qjMax);
    void setLevel();
    // A cylinder along z on a move with a rise (a ramp, a plunge), on the
    // lines along z: along() with what stays over the move done once.
    void rampAlong(double u, double v, std::vector<Range>& out) const;
    struct RampAlong;
    // rampAlong()'s answer on one line: 1 (*r), 0 (none) or -1 (a line on
    // the tip's coordinates, which the general form takes).
    static int rampLine(RampAlong const& R, double u, double v, Range* r);
    // The same on a run of lines of one row, in four lanes of AVX (where
    // the processor has none, the lines are asked one by one).
    template <bool kMoving, bool kRise, bool kUp>
#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__((target("avx")))
#endif
    static void rampRun(RampAlong const& R, double v, double const* u, int count, Range* r, int* n);
    struct RampAlong {
        bool on = false;
        bool moving;  // wt.wt > 1e-24: the disc bounds the move
        bool rise;    // ht > 0: the higher heights at the move's start
        bool up;      // hs > 0
        double ulo, uhi, vlo, vhi, alo, ahi;  // m_span and the piece's span
        double bu, bv, len, ww, rr, ht;
        double dh0, dh1;  // h0 - hc and h1 - hc
        V3 wt;
    } m_ramp;
    void setRamp();
    // The one piece's range on a line, as ranges() gives it.
    bool onePiece(int axis, double u, double v, Range* r) const;
    // ranges() but for a level cylinder's lines across it; of several pieces.
    void rangesRest(int axis, double u, double v, std::vector<Range>& out) const;
    void rangesOfMany(int axis, double u, double v, std::vector<Range>& out) const;
    // A single piece along the lines of one axis: its shadow on them is the
    // capsule of its axis' path, the same for every row (set by finish()).
    struct Shadow {
        int axis = -1;  // none
        double u0 = 0, v0 = 0;
        double l = 0, nu = 0, nv = 0, eu = 0, ev = 0, inu = 0, ieu = 0;
        double reach = 0;       // the widest radius, a hair out
        double flatRadius = 0;  // > 0: within it (a hair in) the lines meet `flat`
        double flatInSq = 0;    // > 0: the square of rowFlatHolds()'s radius, well inside flatRadius
        double holeRadius = 0;  // > 0: the start disc's (a hair in), as startHole() takes it
        double u1 = 0, v1 = 0, reachSq = 0, holeSq = 0;  // the path's end; the radii squared
        double nuU0 = 0, euU0 = 0;                        // nu u0 and eu u0, the same for every row
        // Each end of a row's chord lies on one piece of the capsule's rim,
        // known from the row alone: the straight side over [sideLo, sideHi]
        // (the low end's [0], the high end's [1]; none when lo > hi), else
        // the end disc above[i] past discHi, below[i] short of discLo
        // (between the two and off the side: not known). sideR: the strip's
        // offset for each side, so the side is slab()'s own bound. Past
        // bothHi (short of bothLo) both ends lie on discs of one row
        // offset, top (bottom): one root for the two.
        // Left unset as made: setRim() sets every field, and a rim is read
        // only once set (the reach's where the axis is set; the flat one's,
        // where flatRadius > 0, made by flatRimOf() when asked).
        struct Rim {
            double rr;
            double sideLo[2], sideHi[2], sideR[2];
            double discLo[2], discHi[2];
            double bothLo, bothHi;
            // cu and cv of above[i] and below[i], read where they lie (the
            // row's both ends past bothHi: above[0]'s and above[1]'s cu at
            // above[0]'s cv; short of bothLo, below's).
            double aboveU[2], aboveV[2], belowU[2], belowV[2];
        };
        // The reach's rim; the flat radius' (flatRimOf()) has a margin about
        // each change of piece, so that its ends are chord()'s own bits.
        Rim reachRim;
        Range flat{0, 0};
        // The chord of the capsule of radius r (rr = r * r) in the row at v,
        // joined to [lo, hi].
        void chord(double r, double rr, double v, double* lo, double* hi) const;
        // The row's chord of m's capsule from the pieces its ends lie on:
        // 0 found, 1 the row misses it, 2 not known there.
        int ends(Rim const& m, double v, double* lo, double* hi) const;
        void reachRow(double v, double* ulo, double* uhi, bool hole, double* hlo, double* hhi) const;
#if defined(__x86_64__) && defined(__GNUC__)
        // reachRow() of rows q0 .. q0 + count - 1 as rowsReach() asks them,
        // four rows to a step in AVX, each lane as the row alone; onto out
        // as RowReach rows, or as rowsReachLanes()'s blocks (kLanes).
        template <bool kLanes>
        __attribute__((target("avx"))) void reachRows(double origin, double cell, int q0, int count, double ulo,
                                                      double uhi, bool hole, double* out) const;
        // reachRows<true>() eight rows to a step in AVX-512.
        __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"), visibility("hidden"))) void reachRowsWide(
            double origin, double cell, int q0, int count, double ulo, double uhi, bool hole, double* out) const;
#endif
        // The end discs' centres, and the disc that lies above and below
        // each end of a row's chord: what the rims are made of.
        struct Ends {
            double cu[2], cv[2];
            int above[2], below[2];
        };
        void setRim(Rim& m, double r, double margin, Ends const& e) const;
        // The ends as the path's start and end give them.
        Ends rimEnds() const;
        void flatRimOf(Rim* m) const;
    } m_shadow;
    struct Cluster {
        AxisSpan span[3];
        int first, count;
    };
    FirstInPlace<Piece> m_pieces;
    FirstInPlace<Cluster> m_clusters;
    Box3 m_bounds;
    AxisSpan m_span[3];
};

}  // namespace simkit
