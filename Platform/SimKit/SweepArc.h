// A tool whose axis is a coordinate axis swept along an arc or helix about
// that same axis: the 3-axis arc (G2/G3 in the tool's plane, helical or
// not). Every line of the dexel grids runs along the axis or across it, and
// either way meets the swept solid in closed form: along it, by the line's
// distance from the arc (for a helix, the stretches of the path that come
// within the radius); across it, at one height, a line against a disc swept
// along the arc, or along the stretch of the helix at which the piece spans
// that height (an annular sector and two end discs). No chords, so no chord
// error. On a helix only cylinders keep their radius at a height while the
// tool rises: see exactPart().
#pragma once

#include "Platform/SimKit/RayShape.h"
#include "Platform/SimKit/SweepSolid.h"
#include "Platform/SimKit/ToolShape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace simkit {

// atan2(y, x) and acos(c) within a few ulp, inline: a helix asks two
// angles of every line along its axis, and the library's routines (behind
// their errno wrappers) cost several times these.
namespace quickangle {

// atan(t) = t + t^3 p(t^2) on [-tan(pi/8), tan(pi/8)]: p's coefficients,
// highest first (each a sum: p = p * s + kFit[i]), shared by every form
// that must round as octant() does.
constexpr double kTan8 = 0.41421356237309503;
constexpr double kFit[11] = {-0.01917688711906226, 0.03923165829558719, -0.0508544973794026,
                             0.0585814891280221,   -0.06664511447381948, 0.07692183190826087,
                             -0.09090904578123903, 0.11111111015256361,  -0.14285714284666542,
                             0.1999999999999552,   -0.3333333333333333};

// atan(num / den) for 0 <= num <= den, den positive and finite.
inline double octant(double num, double den)
{
    // To [-tan(pi/8), tan(pi/8)], then the fit.
    double t = num / den, base = 0;
    if (t > kTan8) {
        t = (t - 1) / (t + 1);
        base = M_PI / 4;
    }
    double const s = t * t;
    double p = kFit[0];
    for (int i = 1; i < 11; ++i)
        p = p * s + kFit[i];
    return base + (t + t * s * p);
}

}  // namespace quickangle

namespace quickangle {

// Whether quickAtan2(y, x) answers by its own polynomial (not the library).
inline bool atan2Own(double y, double x)
{
    double const ax = std::abs(x), ay = std::abs(y);
    double const den = ay > ax ? ay : ax;
    return den > 0 && den < std::numeric_limits<double>::infinity();
}

// quickAtan2() where atan2Own() holds.
inline double atan2Core(double y, double x)
{
    double const ax = std::abs(x), ay = std::abs(y);
    bool const steep = ay > ax;
    double const num = steep ? ax : ay, den = steep ? ay : ax;
    double a = octant(num, den);
    if (steep)
        a = M_PI / 2 - a;
    if (x < 0)
        a = M_PI - a;
    return std::copysign(a, y);
}

// quickAcos() for |c| <= 1.
inline double acosCore(double c)
{
    double const s = std::sqrt((1 - c) * (1 + c)), ac = std::abs(c);
    bool const steep = s > ac;
    double a = octant(steep ? ac : s, steep ? s : ac);
    if (steep)
        a = M_PI / 2 - a;
    if (c < 0)
        a = M_PI - a;
    return a;
}

}  // namespace quickangle

inline double quickAtan2(double y, double x)
{
    if (!quickangle::atan2Own(y, x))
        return std::atan2(y, x);  // zeros, infinities, NaNs: the library's signs
    return quickangle::atan2Core(y, x);
}

// c in [-1, 1]; (1 - c)(1 + c) keeps the sine's digits near either end.
// quickAtan2(sine, c) without its tests: there the sine is no less than
// +0 and the larger of the two at least a half root of two.
inline double quickAcos(double c)
{
    if (!(std::abs(c) <= 1))
        return quickAtan2(std::sqrt((1 - c) * (1 + c)), c);  // NaNs
    return quickangle::acosCore(c);
}

class ArcSweepSolid : public RayShape {
public:
    // True when the tool axis lies along a coordinate axis and the arc
    // turns about a parallel one.
    static bool suits(Pose const& start, V3 const& arcAxis);
    // The pieces this solid sweeps exactly: all on a flat arc, the cylinders
    // on a helix; `rest` gets the others.
    static RevolvedShape exactPart(RevolvedShape const& shape, double heightChange, RevolvedShape* rest);
    // As sweepArc takes them; `shape` holds only exactPart()'s pieces (kept,
    // not copied: one block less per arc).
    ArcSweepSolid(RevolvedShape shape, Pose const& start, V3 const& centre, V3 const& arcAxis,
                  double sweepDegrees, double heightChange);
    // One is made and dropped an arc, too large for malloc's quick bins and
    // dropped on another thread: the storage of those dropped is kept for
    // the next, as a straight sweep's.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    Box3 bounds() const override { return m_bounds; }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override;
    // A level arc or a helix of one cylinder, its lines across its axis at
    // one height along it: the height's tests (a helix: its stretch) once,
    // each line its own chord.
    void rangesMany(int axis, bool uFixed, double fixed, double const* w, int count, std::vector<Range>& out,
                    std::uint32_t* ends) const override;
    // The same lines where each is one range: the lane forms straight into
    // one[].
    bool rangesOne(int axis, bool uFixed, double fixed, double const* w, int count, Range* one) const override;
    // On the lines along the tool axis: the stretch of the row within the
    // tool's widest radius of the arc.
    void rowSpan(int axis, double v, double* ulo, double* uhi) const override;
    // A single cylinder: on the lines along its axis, those within its
    // radius of every point of the path (or, on a flat arc, of its start).
    bool rowFlat(int axis, double v, double* ulo, double* uhi, Range* r) const override;
    // Both ends of the row's lines well inside one convex piece of
    // rowFlat()'s cover (an end disc, the core, or a narrow arc's band),
    // so each line between meets the solid in rowFlat()'s range: most
    // rows, without the cover's longest stretch.
    bool rowFlatHolds(int axis, double v, double ua, double ub, Range* r) const override;
    // A single cylinder on a helix, on the lines along its axis within its
    // radius of the path's lowest point.
    bool rowFloor(int axis, double v, double* ulo, double* uhi, double* lo, double* hiAtLeast) const override;
    // A helix of one cylinder, on the lines along its axis: four lines'
    // angles side by side.
    bool lineRun(int axis, double v, double const* u, int count, Range* r, int* n) const override;
    // A single cylinder along +z.
    bool heightSpan(double* zlo, double* zhi) const override;
    // A single cylinder on a flat arc.
    bool startHole(int axis, double v, double* ulo, double* uhi) const override;
    // Or, where it holds more lines, the row's chord of the disc inside the
    // arc that no piece reaches.
    void rowReach(int axis, double v, double* ulo, double* uhi, bool hole, double* hlo, double* hhi) const override;
    void rowsReach(int axis, double origin, double cell, int q0, int count, double ulo, double uhi, bool hole,
                   RowReach* out) const override;
    void rowsReachLanes(int axis, double origin, double cell, int q0, int count, double ulo, double uhi, bool hole,
                        double* out) const override;

    // An arc in the plane across the tool axis k, whose (X, Y) are the
    // coordinates of axes k+1 and k+2 (counter-clockwise about +k).
    struct Arc {
        double cx = 0, cy = 0, radius = 0;
        double u0x = 1, u0y = 0;  // from the centre to the start, unit
        double u1x = 1, u1y = 0;  // and to the end
        double sweep = 0;         // radians, counter-clockwise
        double sx = 0, sy = 0, ex = 0, ey = 0;
        // inSweep()'s wedge, set with the arc: a turn or more, at most half
        // a turn, and its rays counter-clockwise from a to b.
        bool whole = false, narrow = true;
        double ax = 1, ay = 0, bx = 1, by = 0;
        // The part from angle a0 for `sweep` radians.
        Arc(double cx, double cy, double radius, double u0x, double u0y, double a0, double sweep);
        Arc() = default;
        bool full() const;
        bool inSweep(double vx, double vy) const;  // v from the centre
        double distance(double x, double y) const;
        // Appends where the line {p + s d}, d a unit axis of the plane, lies
        // within `r` of the arc.
        void lineAgainst(double px, double py, double dx, double dy, double r, std::vector<Range>& out) const;
        // The same for the line along the plane's X axis at Y = w (AlongX)
        // or along its Y axis at X = w.
        // (`out` a vector or Pieces.)
        template <bool AlongX, class Out>
        void lineAcross(double w, double r, Out& out) const;
    };

private:
    void reachRow(double v, double* ulo, double* uhi, bool hole, double* hlo, double* hhi) const;
#if defined(__x86_64__) && defined(__GNUC__)
    // reachRow() of rows q0 .. q0 + count - 1 as rowsReach() asks them,
    // four rows to a step in AVX, each lane as the row alone; onto out as
    // RowReach rows, or as rowsReachLanes()'s blocks (kLanes).
    template <bool kLanes>
    __attribute__((target("avx"))) void reachRows(double origin, double cell, int q0, int count, double ulo,
                                                  double uhi, bool hole, double* out) const;
#endif
    // rowFlat() of a single cylinder on a flat arc (m_levelOne).
    bool levelRow(double v, double* ulo, double* uhi, Range* r) const;
    void alongAxis(double x, double y, std::vector<Range>& out) const;
    // ranges() on a line along the axis of a helix of one cylinder. Hidden
    // (as the next two): ranges() reaches them by a plain jump, not through
    // the library's table.
    __attribute__((visibility("hidden"))) void helixOneLine(double x, double y, std::vector<Range>& out) const;
    // helixOneLine() with every check of the angles in place (its rare
    // lines).
    __attribute__((visibility("hidden"))) void helixOneLineChecked(double x, double y, std::vector<Range>& out) const;
    // lineRun()'s work on a helix of one cylinder, where the processor has
    // AVX.
#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__((target("avx"), visibility("hidden")))
#endif
    // (True, lineRun()'s answer: it hands the run on as a tail call.)
    bool helixRun(double const* x, int count, double y, Range* r, int* n) const;
    template <bool Fast>
    void helixLine(double x, double y, std::vector<Range>& out) const;
    // helixOneLine() where more than one turn can meet the line.
    __attribute__((visibility("hidden"))) void helixTurns(double alpha, double beta, int m0, int m1,
                                                          std::vector<Range>& out) const;
    // rangesMany() line by line through ranges(): out of line, so the
    // ways above reach their own forms by a plain jump, with no frame.
    __attribute__((visibility("hidden"))) void manyOneByOne(int axis, bool uFixed, double fixed, double const* w,
                                                            int count, std::vector<Range>& out,
                                                            std::uint32_t* ends) const;
    // ranges() on every other line.
    __attribute__((visibility("hidden"))) void otherRanges(int axis, double u, double v,
                                                           std::vector<Range>& out) const;
    // A line across the axis meets each arc in at most eight ranges (three
    // stretches of the wedge, each one or two of the annulus, and two end
    // discs): those of a flat arc, or of a helix's up to kArcs, held here.
    struct Pieces {
        static constexpr std::size_t kArcs = 4;
        Range r[8 * kArcs];
        int n = 0;
        void push_back(Range x) { r[n++] = x; }
    };
    static void clampJoin(Pieces& pc, double alo, double ahi, std::vector<Range>& out);
    template <bool AlongX, class Out>
    void acrossAxis(double zk, double w, Out& out) const;
    // otherRanges() on a line across the axis of a single cylinder (every
    // plain end mill): acrossAxis()'s one arc, clamped and joined in place.
    template <bool AlongX>
    void acrossOne(double zk, double w, double alo, double ahi, std::vector<Range>& out) const;
    // The stretch [t0, t1] of a helix's path (0 to 1) over which a cylinder
    // of it spans height zk; false where none does.
    bool heightStretch(Frustum const& f, double zk, double* t0, double* t1) const
    {
        double a = (zk - m_sign * f.h0 - m_tipK) / m_riseK, b = (zk - m_sign * f.h1 - m_tipK) / m_riseK;
        if (a > b)
            std::swap(a, b);
        *t0 = std::max(a, 0.0), *t1 = std::min(b, 1.0);
        return !(*t0 > *t1);
    }
public:
    // acrossArc() on one arc and radius: the numbers every line across
    // shares, for one direction of the lines, set once (with the solid, or
    // with a helix's stretch at a height, kept per thread).
    struct LineAcross {
        double h0 = 1, h1 = 0;  // a flat arc: the cylinder's heights (none: no line meets it)
        double cx = 0, cy = 0;  // the centre
        double radii[2];        // (R + r)^2, (R - r)^2
        double det[2];          // the rays' crosses with the line's direction
        double ux[2], uy[2];    // the rays, to the start and the end
        double ends[2][2];      // the start's and the end's X, then their Y
        double rr[2];           // r^2 twice
        double ax[2], ay[2], bx[2], by[2];  // inSweep()'s wedge, twice
        double alo = 0, ahi = 0;            // the line's span
        int rays = 0;                       // the rays a line can cross (bits)
        bool inner = false;                 // R > r: the hole within
        bool whole = false, narrow = true;  // as the arc's
    };

private:
    // `c` for `arc`, radius r, the lines along the plane's X axis (alongX)
    // or its Y.
    void setAcross(LineAcross& c, Arc const& arc, double r, bool alongX) const;
    void setLevelAcross();
    template <bool AlongX>
    void levelAcross(double zk, double w, std::vector<Range>& out) const;
    // acrossArc(), clamp and join included, from `c`.
    template <bool AlongX>
    static void acrossFrom(LineAcross const& c, double w, std::vector<Range>& out);
    // acrossOne() on a helix of one cylinder, the stretch's numbers kept
    // per thread.
    template <bool AlongX>
    void helixAcross(double zk, double w, std::vector<Range>& out) const;
    // `c` for the helix's stretch [t0, t1] (out of line: most asks find it
    // made).
    void setPart(LineAcross& c, double t0, double t1, bool alongX) const;
    // ranges() on those lines (u, v as it takes them), by a plain jump (and
    // where the processor has AVX, its three-operand forms: fewer copies,
    // the same roundings).
    template <bool AlongX>
    __attribute__((visibility("hidden"))) void levelLine(double u, double v, std::vector<Range>& out) const;
#if defined(__x86_64__) && defined(__GNUC__)
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx"))) void levelLineAvx(double u, double v,
                                                                           std::vector<Range>& out) const;
#endif
    // rangesMany() on levelLine()'s lines, the height (v along X, u along
    // Y) fixed.
    // Whether lines at height zk may meet the level stretch, with the
    // lines' span [*wlo, *whi]; else each line's range ends where out does.
    template <bool AlongX>
    bool levelMeets(int axis, double zk, int count, std::vector<Range> const& out, std::uint32_t* ends,
                    LineAcross const** c, double* wlo, double* whi) const;
    // levelMeets()'s test alone.
    template <bool AlongX>
    bool levelPart(int axis, double zk, LineAcross const** c, double* wlo, double* whi) const;
    template <bool AlongX>
    void levelManyOf(int axis, double zk, double const* w, int count, std::vector<Range>& out,
                     std::uint32_t* ends) const;
    template <bool AlongX>
    __attribute__((visibility("hidden"))) void levelMany(int axis, double zk, double const* w, int count,
                                                         std::vector<Range>& out, std::uint32_t* ends) const;
#if defined(__x86_64__) && defined(__GNUC__)
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx"))) void levelManyAvx(int axis, double zk, double const* w,
                                                                           int count, std::vector<Range>& out,
                                                                           std::uint32_t* ends) const;
    // levelManyAvx() eight lines to a step in AVX-512.
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx512f,avx512vl,avx512dq,avx512bw"))) void levelManyWide(
        int axis, double zk, double const* w, int count, std::vector<Range>& out, std::uint32_t* ends) const;
#endif
    // helixAcross()'s numbers for the lines at height zk (null: none meets
    // the solid there).
    template <bool AlongX>
    LineAcross const* helixPart(double zk) const;
#if defined(__x86_64__) && defined(__GNUC__)
    // rangesMany() on helixAcrossLine()'s lines, four at a time.
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx"))) void helixManyAvx(int axis, double zk, double const* w,
                                                                           int count, std::vector<Range>& out,
                                                                           std::uint32_t* ends) const;
    // rangesOne() of levelManyAvx(), levelManyWide() and helixManyAvx().
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx"))) bool levelOneAvx(int axis, double zk, double const* w,
                                                                          int count, Range* one) const;
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx512f,avx512vl,avx512dq,avx512bw"))) bool levelOneWide(
        int axis, double zk, double const* w, int count, Range* one) const;
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx"))) bool helixOneAvx(int axis, double zk, double const* w,
                                                                          int count, Range* one) const;
#endif
    template <bool AlongX>
    __attribute__((visibility("hidden"))) void helixAcrossLine(double u, double v, std::vector<Range>& out) const;
#if defined(__x86_64__) && defined(__GNUC__)
    template <bool AlongX>
    __attribute__((visibility("hidden"), target("avx"))) void helixAcrossLineAvx(double u, double v,
                                                                                 std::vector<Range>& out) const;
#endif
    // How ranges() answers the lines along each axis, set with the solid.
    enum Way : std::uint8_t {
        kOther,
        kHelixAlong,
        kAcrossOne,
        kLevelX,
        kLevelY,
        kLevelXAvx,
        kLevelYAvx,
        kHelixX,
        kHelixY,
        kHelixXAvx,
        kHelixYAvx
    };
    // ranges() on those lines, reached by a plain jump.
    __attribute__((visibility("hidden"))) void oneCylinderAcross(int axis, double u, double v,
                                                                 std::vector<Range>& out) const;

    std::uint64_t m_id;  // none other has it: what the thread's arcs are kept by
    int m_k = 2;
    double m_sign = 1;   // the tool axis is m_sign * e_k
    double m_tipK = 0;   // the tip's coordinate along k at the start
    double m_riseK = 0;  // and its change over the move
    Arc m_arc;
    Arc m_whole;  // a helix: m_arc as acrossAxis() makes the whole of it
    RevolvedShape m_shape;
    double m_maxRadius = 0;
    Box3 m_bounds;
    AxisSpan m_span[3];           // m_bounds as the lines of each axis see it
    double m_aLo = 0, m_aHi = 0;  // the path's angles from the start
    // A helix of one cylinder: its radius and the offsets of its heights
    // along k.
    bool m_helixOne = false;
    // One cylinder and nothing else, flat arc or helix: acrossOne().
    bool m_oneCylinder = false;
    bool m_avx = false;  // the processor has AVX: the *Avx() forms and helixRun() run here
    bool m_wide = false;  // and AVX-512 (F, VL, DQ, BW): levelManyWide() for levelManyAvx()
    std::uint8_t m_way[3] = {kOther, kOther, kOther};
    // By direction (along the plane's Y, then its X): a flat arc's, or a
    // helix's whole path's.
    LineAcross m_across[2];
    double m_helixR = 0, m_helixOffLo = 0, m_helixOffHi = 0;
    double m_helixRR = 0, m_helixrr = 0;  // the path's radius and the cylinder's, squared
    AxisSpan m_helixSpan{};               // m_span[m_k]
    // helixRun()'s numbers of the solid, each in four lanes: set with it
    // (a helix of one cylinder), read in place by every run.
    struct RunLanes {
        double ulo[4], uhi[4], cx[4], R[4], RR[4], rr[4], helixR[4], uy[4], ux[4];
        double lo[4], hi[4], S[4], tip[4], rise[4], offLo[4], offHi[4], alo[4], ahi[4];
    };
    RunLanes m_lanes;
    // Lines within m_flatCore of the centre, or on a flat arc within
    // m_flatStart of the start, meet the solid in m_flat (0: none).
    double m_flatCore = 0, m_flatStart = 0;
    Range m_flat{0, 0};
    // A helix's lines within m_floorRadius of (m_floorX, m_floorY), the
    // tip's lowest point, meet the solid in [m_floor.lo, >= m_floor.hi]
    // (0: none).
    double m_floorRadius = 0, m_floorX = 0, m_floorY = 0;
    Range m_floor{0, 0};
    // A single cylinder on a flat arc: the lines along its axis within its
    // radius of the arc all meet it in m_level.
    bool m_levelOne = false;
    Range m_level{0, 0};
    // And levelRow()'s cone of the arc's angles (its rays a, b; wide: the
    // cone the arc leaves out), set with it.
    bool m_rowWide = false;
    double m_rowCone[4] = {1, 0, 1, 0};
    // startHole()'s radius squared (0: none).
    double m_holeSq = 0;
    // rowFlatHolds()'s pieces, each a hair inside rowFlat()'s (0: none):
    // the end discs' radius and the core's, squared; a level arc's band
    // (narrow or whole) as its outer and inner radii squared and the
    // wedge's slack.
    double m_holdEndSq = 0, m_holdCoreSq = 0, m_holdOutSq = 0, m_holdInSq = 0, m_holdSlack = 0;
    bool m_holdEnds = false;  // and a row from the wedge into an end disc
};

}  // namespace simkit
