// Tools and their swept solids against geometry worked out apart from the
// kernel: closed forms for a cylinder along x and a capsule, the torus of a
// bull-nose corner, and for tilted tools, arcs and helices brute force: the
// tool stood at many points of its path, each line cut against it by a
// point-in-tool test.
#include "Platform/SimKit/SweepArc.h"
#include "Platform/SimKit/ToolShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

using namespace simkit;

namespace {

// A straight move of tool t from a to b, its axis held.
std::unique_ptr<RayShape> line(RevolvedShape const& t, V3 a, V3 b, V3 axis = V3(0, 0, 1))
{
    return sweepLinear(t, Pose{a, axis}, Pose{b, axis}, 0.01);
}

std::vector<Range> rangesOf(RayShape const& shape, int axis, double u, double v)
{
    std::vector<Range> out;
    shape.ranges(axis, u, v, out);
    Box3 const b = shape.bounds();
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_LE(out[i].lo, out[i].hi);
        EXPECT_GE(out[i].lo, b.lo[axis] - 1e-9) << "outside the bounds";
        EXPECT_LE(out[i].hi, b.hi[axis] + 1e-9) << "outside the bounds";
        if (i > 0) {
            EXPECT_LT(out[i - 1].hi, out[i].lo) << "ranges must be sorted and disjoint";
        }
    }
    return out;
}

// The line meets the shape in the one range [lo, hi] (hit) or not at all.
void expectOneRange(RayShape const& shape, int axis, double u, double v, bool hit, double lo, double hi, double tol)
{
    auto const r = rangesOf(shape, axis, u, v);
    ASSERT_EQ(r.size(), hit ? 1u : 0u);
    if (hit) {
        EXPECT_NEAR(r[0].lo, lo, tol);
        EXPECT_NEAR(r[0].hi, hi, tol);
    }
}

V3 lineOrigin(int axis, double u, double v)
{
    V3 o;
    o[(axis + 1) % 3] = u;
    o[(axis + 2) % 3] = v;
    return o;
}

V3 unit(int axis)
{
    V3 e;
    e[axis] = 1;
    return e;
}

// ---- brute force: the tool at rest, met by a line, by a point test ----

struct ToolAt {
    V3 tip, axis;
};

double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double const dx = bx - ax, dy = by - ay;
    double const l2 = dx * dx + dy * dy;
    double const t = l2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// At most 0 inside: the signed distance to the piece less g (so <= 0 in
// the piece grown by g, or shrunk for g < 0). A frustum is its trapezoid in
// the meridian plane of the point; its side on the axis is no face.
double insideMeasure(Frustum const& f, ToolAt const& at, V3 p, double g)
{
    V3 const q = p - at.tip;
    double const h = dot(q, at.axis);
    double const rho = norm(q - h * at.axis);
    double const side = std::hypot(f.h1 - f.h0, f.r1 - f.r0);
    double const out = ((rho - f.r0) * (f.h1 - f.h0) - (h - f.h0) * (f.r1 - f.r0)) / side;
    double const depth = std::max({f.h0 - h, h - f.h1, out});
    if (depth <= 0)
        return depth - g;
    double const d = std::min({segmentDistance(rho, h, 0, f.h0, f.r0, f.h0), segmentDistance(rho, h, 0, f.h1, f.r1, f.h1),
                               segmentDistance(rho, h, f.r0, f.h0, f.r1, f.h1)});
    return d - g;
}

double insideMeasure(Ball const& b, ToolAt const& at, V3 p, double g)
{
    return norm(p - (at.tip + b.h * at.axis)) - b.r - g;
}

// The range of the line through one convex piece: the measure is convex
// along the line, so find its least value, then bisect to either side.
template <class Piece>
bool pieceRange(Piece const& piece, double centreH, double radius, ToolAt const& at, int axis, double u, double v,
                double g, Range* r)
{
    V3 const o = lineOrigin(axis, u, v);
    V3 const e = unit(axis);
    V3 const c = at.tip + centreH * at.axis;
    double const sc = dot(c - o, e);
    double const d2 = dot(c - o - sc * e, c - o - sc * e);
    double const R = radius + std::abs(g) + 1e-3;
    if (d2 >= R * R)
        return false;
    double const half = std::sqrt(R * R - d2);
    double a = sc - half, b = sc + half;
    auto m = [&](double s) { return insideMeasure(piece, at, o + s * e, g); };
    // Any inside point will do: stop the search for the least value there.
    double lo = a, hi = b, best = 0.5 * (a + b);
    double const phi = 0.5 * (std::sqrt(5.0) - 1);
    double x1 = hi - phi * (hi - lo), x2 = lo + phi * (hi - lo);
    double f1 = m(x1), f2 = m(x2);
    bool found = f1 <= 0 || f2 <= 0;
    for (int i = 0; i < 45 && !found; ++i) {
        if (f1 < f2) {
            hi = x2, x2 = x1, f2 = f1;
            x1 = hi - phi * (hi - lo), f1 = m(x1);
            found = f1 <= 0;
        } else {
            lo = x1, x1 = x2, f1 = f2;
            x2 = lo + phi * (hi - lo), f2 = m(x2);
            found = f2 <= 0;
        }
    }
    best = f1 <= f2 ? x1 : x2;
    if (m(best) > 0)
        return false;
    double in = best, out = a;
    for (int i = 0; i < 26; ++i) {
        double const mid = 0.5 * (in + out);
        (m(mid) <= 0 ? in : out) = mid;
    }
    r->lo = in;
    in = best, out = b;
    for (int i = 0; i < 26; ++i) {
        double const mid = 0.5 * (in + out);
        (m(mid) <= 0 ? in : out) = mid;
    }
    r->hi = in;
    return true;
}

std::vector<Range> mergedSorted(std::vector<Range> v, double join)
{
    std::sort(v.begin(), v.end(), [](Range a, Range b) { return a.lo < b.lo; });
    std::vector<Range> out;
    for (Range r : v) {
        if (!out.empty() && r.lo <= out.back().hi + join)
            out.back().hi = std::max(out.back().hi, r.hi);
        else
            out.push_back(r);
    }
    return out;
}

// The line's ranges through the tool grown by g, stood at n + 1 points of
// its path.
std::vector<Range> bruteSweep(RevolvedShape const& tool, std::function<ToolAt(double)> const& path, int n, int axis,
                              double u, double v, double g)
{
    std::vector<Range> all;
    for (int i = 0; i <= n; ++i) {
        ToolAt const at = path(double(i) / n);
        Range r;
        for (Frustum const& f : tool.frusta)
            if (pieceRange(f, 0.5 * (f.h0 + f.h1), std::hypot(0.5 * (f.h1 - f.h0), std::max(f.r0, f.r1)), at, axis, u,
                           v, g, &r))
                all.push_back(r);
        for (Ball const& b : tool.balls)
            if (pieceRange(b, b.h, b.r, at, axis, u, v, g, &r))
                all.push_back(r);
    }
    return mergedSorted(all, 1e-9);
}

// Every inner range lies within an outer one, give or take `slack`.
bool within(std::vector<Range> const& inner, std::vector<Range> const& outer, double slack)
{
    std::vector<Range> const o = mergedSorted(outer, 2 * slack);
    for (Range r : inner) {
        bool ok = false;
        for (Range q : o)
            ok = ok || (r.lo >= q.lo - slack && r.hi <= q.hi + slack);
        if (!ok)
            return false;
    }
    return true;
}

// Random lines of all three axes, every other one through the bounds, the
// rest through points near the tool somewhere on its path; checks the
// sandwich: the shrunk tool's sweep lies inside ours, ours inside the grown
// one's. Returns how many lines met the solid.
int checkAgainstBruteForce(RayShape const& shape, RevolvedShape const& tool, std::function<ToolAt(double)> const& path,
                           int samples, double grow, double shrink, int lines, unsigned seed)
{
    std::mt19937 rng(seed);
    Box3 const b = shape.bounds();
    int hits = 0;
    for (int i = 0; i < lines; ++i) {
        int const axis = i % 3;
        int const pa = (axis + 1) % 3, qa = (axis + 2) % 3;
        double u = std::uniform_real_distribution<double>(b.lo[pa], b.hi[pa])(rng);
        double v = std::uniform_real_distribution<double>(b.lo[qa], b.hi[qa])(rng);
        if (i % 2) {
            std::uniform_real_distribution<double> unitRange(0, 1);
            ToolAt const at = path(unitRange(rng));
            double const reach = tool.maxRadius() + 0.5;
            V3 p = at.tip + (tool.bottom() + unitRange(rng) * (tool.top() - tool.bottom())) * at.axis;
            for (int j = 0; j < 3; ++j)
                p[j] += (2 * unitRange(rng) - 1) * reach;
            u = p[pa], v = p[qa];
        }
        std::vector<Range> const ours = rangesOf(shape, axis, u, v);
        std::vector<Range> const inner = bruteSweep(tool, path, samples, axis, u, v, -shrink);
        std::vector<Range> const outer = bruteSweep(tool, path, samples, axis, u, v, grow);
        EXPECT_TRUE(within(inner, ours, 1e-4)) << "line " << i << " axis " << axis << " at " << u << ", " << v;
        EXPECT_TRUE(within(ours, outer, 1e-4)) << "line " << i << " axis " << axis << " at " << u << ", " << v;
        hits += !ours.empty();
    }
    return hits;
}

// ---- the capsule: a segment grown by r, met by a line ----

bool capsuleRange(V3 c0, V3 c1, double r, int axis, double u, double v, Range* out)
{
    V3 const o = lineOrigin(axis, u, v);
    V3 const e = unit(axis);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    auto sphere = [&](V3 c) {
        double const sc = dot(c - o, e);
        V3 const off = c - o - sc * e;
        double const d2 = dot(off, off);
        if (d2 <= r * r) {
            lo = std::min(lo, sc - std::sqrt(r * r - d2));
            hi = std::max(hi, sc + std::sqrt(r * r - d2));
        }
    };
    sphere(c0);
    sphere(c1);
    double const L = norm(c1 - c0);
    if (L > 0) {
        V3 const d = (1 / L) * (c1 - c0);
        // |(o + s e - c0) x d|^2 = r^2, within 0 <= (o + s e - c0).d <= L
        V3 const a = cross(o - c0, d), bb = cross(e, d);
        double const A = dot(bb, bb), B = dot(a, bb), C = dot(a, a) - r * r;
        double const disc = B * B - A * C;
        if (A > 1e-15 && disc >= 0) {
            double s0 = (-B - std::sqrt(disc)) / A, s1 = (-B + std::sqrt(disc)) / A;
            double const ed = dot(e, d), od = dot(o - c0, d);
            // clip to the slab between the end planes
            if (std::abs(ed) > 1e-15) {
                double t0 = (0 - od) / ed, t1 = (L - od) / ed;
                if (t0 > t1)
                    std::swap(t0, t1);
                s0 = std::max(s0, t0);
                s1 = std::min(s1, t1);
            } else if (od < 0 || od > L) {
                s1 = s0 - 1;
            }
            if (s0 <= s1) {
                lo = std::min(lo, s0);
                hi = std::max(hi, s1);
            }
        }
    }
    if (!(lo <= hi))
        return false;
    *out = {lo, hi};
    return true;
}

}  // namespace

// A flat D10 (25 long) moved from (0,0,0) to (40,0,0): a box with round ends.
TEST(ToolShapeTest, FlatEndMillAlongXMatchesTheStadium)
{
    RevolvedShape const tool = makeEndMill(10, 0, 25, 0.01);
    auto const s = sweepLinear(tool, Pose{V3(0, 0, 0)}, Pose{V3(40, 0, 0)}, 0.01);
    Box3 const b = s->bounds();
    EXPECT_NEAR(b.lo.x, -5, 1e-9);
    EXPECT_NEAR(b.hi.x, 45, 1e-9);
    EXPECT_NEAR(b.lo.y, -5, 1e-9);
    EXPECT_NEAR(b.hi.y, 5, 1e-9);
    EXPECT_NEAR(b.lo.z, 0, 1e-9);
    EXPECT_NEAR(b.hi.z, 25, 1e-9);

    auto chord = [](double d) { return std::sqrt(25 - d * d); };
    struct Case {
        int axis;
        double u, v;
        bool hit;
        double lo, hi;
    } const cases[] = {
        {2, 20, 3, true, 0, 25},            // z line over the middle
        {2, -4, 2.9, true, 0, 25},          // inside the start's round end
        {2, -4.99, 0.2, true, 0, 25},       // just inside the round end
        {2, -4, 3.1, false, 0, 0},          // just outside it
        {2, 44.9, 0.5, true, 0, 25},        // the end's round end
        {0, 4.9, 10, true, -chord(4.9), 40 + chord(4.9)},  // x line near the side
        {0, -2, 0.001, true, -chord(2), 40 + chord(2)},     // just above the tip
        {0, 5.1, 10, false, 0, 0},
        {0, 0, -0.1, false, 0, 0},          // below the tip
        {0, 0, 25.1, false, 0, 0},          // above the top
        {1, 5, -4.999, true, -chord(4.999), chord(4.999)},  // y line grazing the round end
        {1, 5, 20, true, -5, 5},
        {1, 24.9, 44.99, true, -chord(4.99), chord(4.99)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " at " << c.u << ", " << c.v);
        expectOneRange(*s, c.axis, c.u, c.v, c.hit, c.lo, c.hi, 1e-6);
    }
}

// A ball end mill's sweep below its cylinder is the capsule of its centre.
TEST(ToolShapeTest, BallEndMillSweepsTheCapsule)
{
    RevolvedShape const tool = makeEndMill(8, 4, 20, 0.01);
    ASSERT_EQ(tool.balls.size(), 1u);
    V3 const a(0, 0, 0), b(30, 10, -5);
    auto const s = sweepLinear(tool, Pose{a}, Pose{b}, 0.01);
    V3 const c0 = a + V3(0, 0, 4), c1 = b + V3(0, 0, 4);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(-5, 35), y(-5, 15), z(-4.9, -1.01);
    int hits = 0;
    for (int i = 0; i < 90; ++i) {
        // z lines: the lower end is the capsule's; x and y lines under every
        // centre meet only the capsule.
        int const axis = i % 3;
        double const u = axis == 2 ? x(rng) : axis == 0 ? y(rng) : z(rng);
        double const v = axis == 2 ? y(rng) : axis == 0 ? z(rng) : x(rng);
        Range cap;
        bool const hit = capsuleRange(c0, c1, 4, axis, u, v, &cap);
        auto const r = rangesOf(*s, axis, u, v);
        SCOPED_TRACE(testing::Message() << "axis " << axis << " at " << u << ", " << v);
        ASSERT_EQ(!r.empty(), hit);
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(r.front().lo, cap.lo, 1e-6);
        if (axis != 2) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_NEAR(r[0].hi, cap.hi, 1e-6);
        }
    }
    EXPECT_GT(hits, 30);
}

// Tools tilted 30 degrees, moved along a slanting line: a cylinder, a
// bull-nose (its facets are cones) and a drill.
TEST(ToolShapeTest, TiltedToolSweepsMatchBruteForce)
{
    RevolvedShape const tools[] = {
        makeEndMill(10, 0, 20, 0.01),
        makeEndMill(10, 2.5, 20, 0.05),
        makeOutlineSolid({{0, 0}, {4, 2.4}, {4, 20}, {0, 20}}),
    };
    V3 const axis(std::sin(M_PI / 6), 0, std::cos(M_PI / 6));
    V3 const a(0, 0, 0), b(25, 12, -6);
    int i = 0;
    for (RevolvedShape const& tool : tools) {
        SCOPED_TRACE(testing::Message() << "tool " << i);
        auto const s = sweepLinear(tool, Pose{a, axis}, Pose{b, axis}, 0.01);
        int const n = 1500;  // 0.019 mm apart along the path
        auto path = [&](double t) { return ToolAt{a + t * (b - a), axis}; };
        int const hits = checkAgainstBruteForce(*s, tool, path, n, norm(b - a) / n / 2 + 1e-3, 1e-3, 24, 11 + i);
        EXPECT_GT(hits, 8);
        ++i;
    }
}


// The bounds alone are the sweep's to the bit: whether a shank or holder
// may meet the stock is decided on them.
TEST(ToolShapeTest, LinearSweepBoundsAreTheSweepsOwn)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const bull = makeEndMill(6, 1.5, 12, 0.02);
    RevolvedShape const ball = makeEndMill(6, 3, 12, 0.01);
    RevolvedShape const shank = makeOutlineSolid({{0, 12}, {3, 12}, {3, 40}, {0, 40}});
    RevolvedShape const holder = makeOutlineSolid({{0, 40}, {0, 40}, {10, 45}, {10, 60}, {4, 70}, {0, 70}});
    V3 const up(0, 0, 1), tilted = normalized(V3(0.3, -0.2, 1)), down(0, 0, -1);
    struct Case {
        char const* what;
        RevolvedShape const* shape;
        Pose a, b;
        double tolerance;
    };
    Case const cases[] = {
        {"flat, level", &flat, {V3(1, 2, 3), up}, {V3(21, -7, 3), up}, 0.01},
        {"bull, ramp", &bull, {V3(1, 2, 3), up}, {V3(-4, 9, -2), up}, 0.01},
        {"ball, plunge", &ball, {V3(0.3, 0.7, 10), up}, {V3(0.3, 0.7, -1), up}, 0.01},
        {"shank, at rest", &shank, {V3(5, 5, 5), up}, {V3(5, 5, 5), up}, 0.01},
        {"holder, tilted", &holder, {V3(5, 5, 5), tilted}, {V3(15, 0, 2), tilted}, 0.01},
        {"shank, turning", &shank, {V3(0, 0, 0), up}, {V3(10, 3, -2), tilted}, 0.05},
        {"ball, turning over", &ball, {V3(0, 0, 0), up}, {V3(2, 0, 0), down}, 0.05},
        {"empty", nullptr, {V3(0, 0, 0), up}, {V3(1, 0, 0), up}, 0.01},
    };
    RevolvedShape const none;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        RevolvedShape const& shape = c.shape ? *c.shape : none;
        Box3 const made = sweepLinear(shape, c.a, c.b, c.tolerance)->bounds();
        Box3 const alone = sweepLinearBounds(shape, c.a, c.b, c.tolerance);
        EXPECT_EQ(made.empty(), alone.empty());
        if (made.empty())
            continue;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(made.lo[i], alone.lo[i]) << "axis " << i;
            EXPECT_EQ(made.hi[i], alone.hi[i]) << "axis " << i;
        }
    }
}
// A bull-nose D10 R2 at rest: where lines leave it lies on the faceted
// corner, inside the torus and no further from it than the tolerance.
TEST(ToolShapeTest, BullNoseCornerStaysWithinFacetToleranceOfTheTorus)
{
    double const tol = 0.01;
    RevolvedShape const tool = makeEndMill(10, 2, 20, tol);
    V3 const tip(1, 2, 3);
    auto const s = placeShape(tool, Pose{tip});
    int checked = 0;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rho(0, 5), height(0, 2);
    for (int i = 0; i < 200; ++i) {
        // z lines at any radius, x and y lines at corner heights.
        int const axis = i % 3;
        double const a = ang(rng);
        double u, v;
        if (axis == 2) {
            u = tip.x + rho(rng) * std::cos(a), v = tip.y + rho(rng) * std::sin(a);
        } else {
            double const h = tip.z + height(rng), off = (axis == 0 ? tip.y : tip.x) + 5 * std::sin(a);
            u = axis == 0 ? off : h, v = axis == 0 ? h : off;
        }
        auto const r = rangesOf(*s, axis, u, v);
        if (r.empty())
            continue;
        ASSERT_EQ(r.size(), 1u);
        V3 const o = lineOrigin(axis, u, v);
        for (double end : {r[0].lo, r[0].hi}) {
            V3 const p = o + end * unit(axis) - tip;
            double const radial = std::hypot(p.x, p.y);
            if (p.z > 2 + 1e-9 || radial < 3 - 1e-9)
                continue;  // on the flat bottom, the side or the top: exact
            double const d = std::hypot(radial - 3, p.z - 2);
            EXPECT_LE(d, 2 + 1e-7) << "outside the torus";
            EXPECT_GE(d, 2 - tol - 1e-7) << "further inside than the tolerance";
            ++checked;
        }
        if (axis == 2 && std::hypot(u - tip.x, v - tip.y) <= 3) {
            EXPECT_NEAR(r[0].lo, tip.z, 1e-9);
            EXPECT_NEAR(r[0].hi, tip.z + 20, 1e-9);
        }
    }
    EXPECT_GT(checked, 60);
}

// An arc from a zero angle of either sign turns its start as the library's
// cosine and sine of that angle do, bit for bit (the arc skips the call).
TEST(ToolShapeTest, AnArcFromAZeroAngleStartsWhereTheLibrarySays)
{
    auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    double const dirs[][2] = {{1, 0}, {-0.6, 0.8}, {0, -1}, {-0.0, 1}, {1, -0.0}};
    for (auto const& d : dirs)
        for (double a0 : {0.0, -0.0}) {
            double const c0 = std::cos(a0), s0 = std::sin(a0);
            double const ux = c0 * d[0] - s0 * d[1], uy = s0 * d[0] + c0 * d[1];
            ArcSweepSolid::Arc const arc(1.5, -2.25, 3.1, d[0], d[1], a0, 1.3);
            EXPECT_EQ(bits(arc.u0x), bits(ux)) << d[0] << " " << d[1] << " " << a0;
            EXPECT_EQ(bits(arc.u0y), bits(uy)) << d[0] << " " << d[1] << " " << a0;
            EXPECT_EQ(bits(arc.sx), bits(1.5 + 3.1 * ux));
            EXPECT_EQ(bits(arc.sy), bits(-2.25 + 3.1 * uy));
        }
}

// Arcs and helices against the tool stood along the true path. Arcs about
// a vertical tool's axis are exact (on a helix its cylinders); the rest are
// chords within the tolerance, so their sweep lies between the path's
// sweeps of the tool shrunk and grown by it.
TEST(ToolShapeTest, ArcsAndHelicesMatchBruteForce)
{
    double const tol = 0.01;
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const bull = makeEndMill(6, 1.5, 12, 0.02);
    RevolvedShape const ball = makeEndMill(6, 3, 12, 0.01);
    struct Case {
        RevolvedShape const* tool;
        V3 start, centre, arcAxis, toolAxis;
        double degrees, rise;
        bool exact;
    } const cases[] = {
        {&flat, V3(15, 0, 0), V3(0, 0, 0), V3(0, 0, 1), V3(0, 0, 1), 270, 0, true},    // arc in XY
        {&flat, V3(15, 0, 0), V3(0, 0, 0), V3(0, 0, 1), V3(0, 0, 1), -400, -8, true},   // clockwise helix, over a turn
        {&bull, V3(5, 0, 0), V3(0, 0, 0), V3(0, 0, 1), V3(0, 0, 1), 720, -4, false},    // its cylinder exact, its corner not
        {&ball, V3(2, 0, 9), V3(0, 0, 9), V3(0, 0, -1), V3(0, 0, 1), 300, 5, false},    // a ball, up a small helix
        {&flat, V3(10, 0, 5), V3(0, 0, 5), V3(0, 1, 0), V3(0, 0, 1), 120, 3, false},    // about Y, rising along it
        {&flat, V3(8, 3, 0), V3(2, 1, -1), V3(1, 1, 1), V3(0, 0.6, 0.8), 200, 4, false},  // any axis, tilted tool
        {&flat, V3(3, 2, 1), V3(1, 2, 1), V3(0, 0, 1), V3(0, 0, 1), 200, 0, true},      // radius under the tool's
        {&bull, V3(4, 9, 2), V3(4, 1, 2), V3(0, 0, -1), V3(0, 0, 1), 120, 0, true},     // about -Z: clockwise
        {&ball, V3(12, 0, 0), V3(0, 0, 0), V3(0, 0, 1), V3(0, 0, 1), 360, 0, true},     // a full circle
        {&bull, V3(0, 0, 10), V3(0, 3, 2), V3(-1, 0, 0), V3(-1, 0, 0), 75, 0, true},   // tool along -X
    };
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        V3 const N = normalized(c.arcAxis), T = normalized(c.toolAxis);
        V3 const rel = c.start - c.centre;
        V3 const radial = rel - dot(rel, N) * N;
        double const phi = c.degrees * M_PI / 180;
        auto path = [&](double t) {
            // right-handed about the arc axis: counter-clockwise seen from its tip
            V3 const turned = std::cos(t * phi) * radial + std::sin(t * phi) * cross(N, radial);
            return ToolAt{c.centre + (dot(rel, N) + t * c.rise) * N + turned, T};
        };
        auto const s = sweepArc(*c.tool, Pose{c.start, c.toolAxis}, c.centre, c.arcAxis, c.degrees, c.rise, tol);
        int const n = 1500;
        double const step = std::abs(phi) * norm(radial) / n + std::abs(c.rise) / n;
        double const err = c.exact ? 0 : tol;
        int const hits = checkAgainstBruteForce(*s, *c.tool, path, n, err + step / 2 + 1e-3, err + 1e-3, 15, 20 + i);
        EXPECT_GT(hits, 8);
        // The bounds hold the tool round the path and no more.
        Box3 expect;
        for (int k = 0; k <= 720; ++k) {
            ToolAt const at = path(k / 720.0);
            for (double h : {0.0, 12.0})
                for (int j = 0; j < 3; ++j) {
                    double const g = 3 * std::sqrt(std::max(0.0, 1 - T[j] * T[j]));
                    V3 const cpt = at.tip + h * T;
                    V3 lo = cpt, hi = cpt;
                    lo[j] -= g, hi[j] += g;
                    expect.add(lo);
                    expect.add(hi);
                }
        }
        Box3 const b = s->bounds();
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(b.lo[j], expect.lo[j], 0.05);
            EXPECT_NEAR(b.hi[j], expect.hi[j], 0.05);
        }
        ++i;
    }
}

// A helix's lines along the tool axis meet it once for every stretch of
// the path that comes within the radius: over several turns, either way
// round, and with a rise per turn beyond the tool's length (each turn its
// own range) or within it (one). Against the path sampled finely.
TEST(ToolShapeTest, HelixLinesAlongTheAxisMeetEveryTurnTheyCross)
{
    struct Case {
        double length, radius, degrees, rise;
    } const cases[] = {
        {2, 5, 1000, -9},   // 3.2 mm a turn, a 2 mm tool: a range a turn
        {2, 5, -1000, -9},  // clockwise
        {2, 4, 750, 6},     // rising
        {2, 2.5, -700, 6},
        {12, 5, 900, -4},   // the turns' ranges join
        {12, 1.5, -560, -2},
    };
    double const r = 3;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", " << c.degrees << " degrees, rise " << c.rise);
        RevolvedShape const tool = makeEndMill(2 * r, 0, c.length, 0.01);
        V3 const centre(0.3, -0.2, 1);
        V3 const start = centre + V3(c.radius, 0, 0);
        auto const s = sweepArc(tool, Pose{start, V3(0, 0, 1)}, centre, V3(0, 0, 1), c.degrees, c.rise, 0.01);
        int const n = 8000;
        double const phi = c.degrees * M_PI / 180, dz = std::abs(c.rise) / n;
        int lines = 0;
        for (double x = centre.x - c.radius - r; x <= centre.x + c.radius + r; x += 0.53)
            for (double y = centre.y - c.radius - r; y <= centre.y + c.radius + r; y += 0.59) {
                // Off the circles where a line grazes the radius (sampling
                // cannot see how far it reaches there).
                double const rho = std::hypot(x - centre.x, y - centre.y);
                if (std::abs(rho - (c.radius + r)) < 0.05 || std::abs(rho - std::abs(c.radius - r)) < 0.05)
                    continue;
                std::vector<Range> want;
                bool in = false;
                for (int k = 0; k <= n; ++k) {
                    double const t = double(k) / n;
                    double const px = centre.x + c.radius * std::cos(t * phi), py = centre.y + c.radius * std::sin(t * phi);
                    double const z = start.z + t * c.rise;
                    bool const now = std::hypot(x - px, y - py) <= r;
                    if (now && !in)
                        want.push_back({z, z + c.length});
                    if (now)
                        want.back().lo = std::min(want.back().lo, z), want.back().hi = std::max(want.back().hi, z + c.length);
                    in = now;
                }
                std::sort(want.begin(), want.end(), [](Range const& a, Range const& b) { return a.lo < b.lo; });
                std::vector<Range> joined;
                for (Range const& w : want)
                    if (!joined.empty() && w.lo <= joined.back().hi + 2 * dz)
                        joined.back().hi = std::max(joined.back().hi, w.hi);
                    else
                        joined.push_back(w);
                std::vector<Range> const got = rangesOf(*s, 2, x, y);
                ASSERT_EQ(got.size(), joined.size()) << "line (" << x << ", " << y << ")";
                for (std::size_t i = 0; i < got.size(); ++i) {
                    EXPECT_NEAR(got[i].lo, joined[i].lo, 2 * dz + 1e-9) << "line (" << x << ", " << y << ")";
                    EXPECT_NEAR(got[i].hi, joined[i].hi, 2 * dz + 1e-9) << "line (" << x << ", " << y << ")";
                }
                lines += !got.empty();
            }
        EXPECT_GT(lines, 100);
    }
}

// A helix of one cylinder answers its lines along the axis in a path of its
// own; the same cylinder given twice takes the general one. Both must give
// the same bits on every line: near the centre, the start and the end,
// where a stretch ends on a turn, over several turns and part of one.
TEST(ToolShapeTest, HelixOfOneCylinderAnswersItsLinesAsTheGeneralPath)
{
    struct Case {
        double length, radius, degrees, rise;
    } const cases[] = {
        {2, 5, 1000, -9}, {2, 5, -1000, -9}, {12, 5, 900, -4}, {12, 1.5, -560, -2},
        {8, 4, 90, -1},   {8, 4, -200, 1.5}, {8, 2, 360, -1},  {3, 0.5, 720, -2},
    };
    double const r = 3;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", " << c.degrees << " degrees, rise " << c.rise);
        RevolvedShape one;
        one.frusta.push_back({0, c.length, r, r});
        RevolvedShape twice = one;
        twice.frusta.push_back(one.frusta[0]);
        V3 const centre(0.3, -0.2, 1), start = centre + V3(c.radius, 0, 0);
        Pose const pose{start, V3(0, 0, 1)};
        ArcSweepSolid const fast(one, pose, centre, V3(0, 0, 1), c.degrees, c.rise);
        ArcSweepSolid const general(twice, pose, centre, V3(0, 0, 1), c.degrees, c.rise);
        double const phi = c.degrees * M_PI / 180;
        std::vector<std::pair<double, double>> points = {
            {centre.x, centre.y},
            {start.x, start.y},
            {centre.x + c.radius * std::cos(phi), centre.y + c.radius * std::sin(phi)},
            {start.x + r, start.y},
            {start.x, start.y - r},
        };
        for (double x = centre.x - c.radius - r - 0.1; x <= centre.x + c.radius + r + 0.1; x += 0.173)
            for (double y = centre.y - c.radius - r - 0.1; y <= centre.y + c.radius + r + 0.1; y += 0.191)
                points.push_back({x, y});
        int met = 0;
        for (auto const& [x, y] : points) {
            std::vector<Range> a, b;
            fast.ranges(2, x, y, a);
            general.ranges(2, x, y, b);
            ASSERT_EQ(a.size(), b.size()) << "line (" << x << ", " << y << ")";
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].lo, b[i].lo) << "line (" << x << ", " << y << ")";
                EXPECT_EQ(a[i].hi, b[i].hi) << "line (" << x << ", " << y << ")";
            }
            met += !a.empty();
        }
        EXPECT_GT(met, 100);
    }
}

// Lines across the axis of a single cylinder's arc take their own path; the
// same cylinder listed twice goes the general way, whose bits they must
// give: flat arcs and helices either way round, short and past a turn, the
// path's radius within and beyond the tool's, a hanging tool and one along
// -x, lines through the centre and the start, and helices' heights where
// the tool spans part of the path.
TEST(ToolShapeTest, ArcsAnswerTheLinesAcrossTheAxisAsTheGeneralPath)
{
    struct Case {
        double radius, degrees, rise;
        V3 tool, turn;
    } const cases[] = {
        {5, 90, 0, V3(0, 0, 1), V3(0, 0, 1)},      {5, -135, 0, V3(0, 0, 1), V3(0, 0, 1)},
        {5, 270, 0, V3(0, 0, 1), V3(0, 0, 1)},     {5, 360, 0, V3(0, 0, 1), V3(0, 0, 1)},
        {1.2, 200, 0, V3(0, 0, 1), V3(0, 0, 1)},   {2.5, 45, 0, V3(0, 0, 1), V3(0, 0, -1)},
        {5, 300, -2, V3(0, 0, 1), V3(0, 0, 1)},    {5, -420, -4, V3(0, 0, 1), V3(0, 0, 1)},
        {1.2, 170, 0.8, V3(0, 0, 1), V3(0, 0, 1)}, {8, 30, -0.5, V3(0, 0, 1), V3(0, 0, -1)},
        {4, 120, 0, V3(0, 0, -1), V3(0, 0, 1)},    {4, -250, 1.5, V3(0, 0, -1), V3(0, 0, 1)},
        {3.5, 100, 0, V3(-1, 0, 0), V3(1, 0, 0)},  {3.5, 200, -1, V3(-1, 0, 0), V3(-1, 0, 0)},
    };
    double const r = 3, length = 6;
    std::mt19937 rng(62);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", " << c.degrees << " degrees, rise " << c.rise
                                        << ", tool " << c.tool.x << " " << c.tool.y << " " << c.tool.z);
        RevolvedShape one;
        one.frusta.push_back({0, length, r, r});
        RevolvedShape twice = one;
        twice.frusta.push_back(one.frusta[0]);
        // The start off the centre across the tool's axis k.
        int const k = c.tool.x != 0 ? 0 : 2;
        V3 const centre(0.35, -0.25, 1.05);
        V3 offset;
        offset[(k + 1) % 3] = c.radius * 0.6, offset[(k + 2) % 3] = c.radius * 0.8;
        V3 const start = centre + offset;
        Pose const pose{start, c.tool};
        ArcSweepSolid const fast(one, pose, centre, c.turn, c.degrees, c.rise);
        ArcSweepSolid const general(twice, pose, centre, c.turn, c.degrees, c.rise);
        Box3 const b = fast.bounds();
        // By coordinate: every tenth across the bounds and past them (on a
        // helix most heights span part of the path), the centre's and the
        // start's, the top's, and some anywhere.
        std::vector<double> at[3];
        for (int j = 0; j < 3; ++j) {
            for (double x = b.lo[j] - 0.25; x <= b.hi[j] + 0.3; x += 0.1)
                at[j].push_back(x);
            at[j].push_back(centre[j]), at[j].push_back(start[j]);
            for (int i = 0; i < 20; ++i)
                at[j].push_back(std::uniform_real_distribution<double>(b.lo[j] - 1, b.hi[j] + 1)(rng));
        }
        at[k].push_back(start[k] + c.tool[k] * length);
        int met = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == k)
                continue;
            int const pa = (axis + 1) % 3, qa = (axis + 2) % 3;
            for (double u : at[pa])
                for (double v : at[qa]) {
                    std::vector<Range> a, g;
                    fast.ranges(axis, u, v, a);
                    general.ranges(axis, u, v, g);
                    ASSERT_EQ(a.size(), g.size()) << "axis " << axis << " at " << u << ", " << v;
                    for (std::size_t i = 0; i < a.size(); ++i)
                        ASSERT_EQ(std::memcmp(&a[i], &g[i], sizeof(Range)), 0)
                            << "axis " << axis << " at " << u << ", " << v << ": " << a[i].lo << " " << a[i].hi
                            << " against " << g[i].lo << " " << g[i].hi;
                    met += !a.empty();
                }
        }
        EXPECT_GT(met, 1000);
    }
}

// A helix of one cylinder answers runs of lines along its axis at once: each
// line it answers must get the bits ranges() gives it alone, on runs of
// every length, near the centre and the circle, over several turns, off the
// bounds, and where a lane is left to ranges() (rare below a turn).
TEST(ToolShapeTest, HelixRunsOfLinesAnswerAsEachLineAlone)
{
    struct Case {
        double length, radius, degrees, rise, r;
    } const cases[] = {
        {2, 5, 1000, -9, 3}, {2, 5, -1000, -9, 3}, {12, 5, 900, -4, 3}, {12, 1.5, -560, -2, 3},
        {8, 4, 90, -1, 3},   {8, 4, -200, 1.5, 3}, {8, 2, 360, -1, 3},  {3, 0.5, 720, -2, 3},
        {20, 3, 360, -0.5, 2}, {20, 1, -360, -0.3, 2.5}, {5, 0, 360, -1, 2},
    };
    auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", " << c.degrees << " degrees, rise " << c.rise);
        RevolvedShape one;
        one.frusta.push_back({0, c.length, c.r, c.r});
        V3 const centre(0.3, -0.2, 1), start = centre + V3(c.radius, 0, 0);
        ArcSweepSolid const helix(one, Pose{start, V3(0, 0, 1)}, centre, V3(0, 0, 1), c.degrees, c.rise);
        // Not on the lines across the axis; along it only where the
        // processor has the lanes.
        EXPECT_FALSE(helix.lineRun(0, 0, nullptr, 0, nullptr, nullptr));
        if (!helix.lineRun(2, 0, nullptr, 0, nullptr, nullptr))
            GTEST_SKIP() << "no lanes for runs of lines on this processor";
        double const reach = c.radius + c.r + 0.3, cell = 0.0731;
        std::vector<double> rows = {centre.y, start.y, start.y - c.r, centre.y + c.radius + c.r};
        for (double y = centre.y - reach; y <= centre.y + reach; y += 0.0913)
            rows.push_back(y);
        int answered = 0, left = 0, met = 0, row = 0;
        for (double y : rows) {
            // Lines from off the bounds to past them, the centre's and the
            // start's among them.
            std::vector<double> xs = {centre.x, start.x, start.x + c.r};
            for (double x = centre.x - reach; x <= centre.x + reach; x += cell)
                xs.push_back(x);
            std::size_t at = 0;
            for (int len = 1 + row++ % RayShape::kLineRun; at < xs.size(); len = 1 + (len + 4) % RayShape::kLineRun) {
                int const count = static_cast<int>(std::min<std::size_t>(len, xs.size() - at));
                Range r[RayShape::kLineRun];
                int n[RayShape::kLineRun];
                // A run's last block writes its own lines alone.
                std::fill(std::begin(n), std::end(n), 7);
                std::fill(std::begin(r), std::end(r), Range{7, 7});
                ASSERT_TRUE(helix.lineRun(2, y, xs.data() + at, count, r, n));
                for (int i = count; i < RayShape::kLineRun; ++i) {
                    ASSERT_EQ(n[i], 7) << "past a run of " << count;
                    ASSERT_TRUE(r[i].lo == 7 && r[i].hi == 7) << "past a run of " << count;
                }
                for (int i = 0; i < count; ++i) {
                    double const x = xs[at + i];
                    std::vector<Range> alone;
                    helix.ranges(2, x, y, alone);
                    if (n[i] < 0) {
                        ++left;
                        continue;
                    }
                    ++answered;
                    met += n[i];
                    ASSERT_EQ(static_cast<std::size_t>(n[i]), alone.size()) << "line (" << x << ", " << y << ")";
                    if (n[i] == 1) {
                        EXPECT_EQ(bits(r[i].lo), bits(alone[0].lo)) << "line (" << x << ", " << y << ")";
                        EXPECT_EQ(bits(r[i].hi), bits(alone[0].hi)) << "line (" << x << ", " << y << ")";
                    }
                }
                at += static_cast<std::size_t>(count);
            }
        }
        EXPECT_GT(answered, 1000);
        if (std::abs(c.degrees) < 360) {
            // Lines two turns meet are left to ranges(); below a turn, few.
            EXPECT_GT(met, 100);
            EXPECT_LT(left * 20, answered);
        }
    }
    // Shapes without the form say so.
    RevolvedShape const tool = makeEndMill(6, 0, 12, 0.01);
    auto const flat = sweepArc(tool, Pose{V3(5, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 90, 0, 0.01);
    auto const line = sweepLinear(tool, Pose{V3(0, 0, 0)}, Pose{V3(10, 0, -1)}, 0.01);
    EXPECT_FALSE(flat->lineRun(2, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(line->lineRun(2, 0, nullptr, 0, nullptr, nullptr));
}

TEST(ToolShapeTest, RampRunsOfLinesAnswerAsEachLineAlone)
{
    RevolvedShape const flat = makeEndMill(8, 0, 20, 0.01);
    V3 const up(0, 0, 1), down(0, 0, -1);
    struct Case {
        V3 a, b, axis;
    } const cases[] = {
        {V3(1.05, 2.35, 3), V3(14.2, 7.65, 0.5), up},   // ramp down
        {V3(14.2, 7.65, 0.5), V3(1.05, 2.35, 3), up},   // ramp up
        {V3(1.05, 2.35, 3), V3(1.05, 9.35, 1), up},     // along y
        {V3(3.3, 1.1, 25), V3(-6.6, 8.8, 21.5), down},  // hanging tool
        {V3(1.05, 2.35, 3), V3(1.05, 2.35, -4), up},    // plunge
        {V3(1.05, 2.35, -4), V3(1.05, 2.35, 3), up},    // retract
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "move to " << c.b.x << "," << c.b.y << "," << c.b.z);
        auto const shape = sweepLinear(flat, Pose{c.a, c.axis}, Pose{c.b, c.axis}, 0.01);
        EXPECT_FALSE(shape->lineRun(0, 0, nullptr, 0, nullptr, nullptr));
        ASSERT_TRUE(shape->lineRun(2, 0, nullptr, 0, nullptr, nullptr));
        Box3 const b = shape->bounds();
        // Rows and lines past the bounds, on cell centres and on the
        // tip's own coordinates (which the general form answers).
        std::vector<double> ys = {c.a.y, c.b.y}, xs = {c.a.x, c.b.x};
        for (double y = std::floor(b.lo.y) - 0.05; y <= b.hi.y + 0.1; y += 0.1)
            ys.push_back(y);
        for (double x = std::floor(b.lo.x) - 0.05; x <= b.hi.x + 0.1; x += 0.1)
            xs.push_back(x);
        int met = 0, left = 0, row = 0;
        for (double y : ys) {
            std::size_t at = 0;
            for (int len = 1 + row++ % RayShape::kLineRun; at < xs.size(); len = 1 + (len + 4) % RayShape::kLineRun) {
                int const count = static_cast<int>(std::min<std::size_t>(len, xs.size() - at));
                Range r[RayShape::kLineRun];
                int n[RayShape::kLineRun];
                ASSERT_TRUE(shape->lineRun(2, y, xs.data() + at, count, r, n));
                for (int i = 0; i < count; ++i) {
                    double const x = xs[at + i];
                    std::vector<Range> const alone = rangesOf(*shape, 2, x, y);
                    if (n[i] < 0) {
                        ++left;
                        continue;
                    }
                    ASSERT_EQ(static_cast<std::size_t>(n[i]), alone.size()) << "line (" << x << ", " << y << ")";
                    if (n[i] == 1) {
                        ++met;
                        EXPECT_EQ(std::memcmp(&r[i], &alone[0], sizeof(Range)), 0) << "line (" << x << ", " << y << ")";
                    }
                }
                at += static_cast<std::size_t>(count);
            }
        }
        EXPECT_GT(met, 2000);
        EXPECT_GT(left, 0);  // the lines through the tip
    }
    // A level move's lines along z take the flat stretch and the start's
    // hole instead.
    auto const level = sweepLinear(flat, Pose{V3(1.05, 2.35, 3), up}, Pose{V3(9, 2.35, 3), up}, 0.01);
    EXPECT_FALSE(level->lineRun(2, 0, nullptr, 0, nullptr, nullptr));
}

// A row's span along the tool axis is what lets the model pass by the lines
// of an arc's box that the tool never reaches: it must hold every line the
// sweep meets, and stay near them.
TEST(ToolShapeTest, ArcRowSpansHoldEveryLineTheSweepMeets)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const ball = makeEndMill(6, 3, 12, 0.01);
    struct Case {
        RevolvedShape const* tool;
        V3 start, centre, arcAxis;
        double degrees, rise;
    } const cases[] = {
        {&flat, V3(15, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 270, 0},     // the circle's hole left out
        {&flat, V3(15, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 60, 0},      // a short arc
        {&flat, V3(15, 0, 0), V3(0, 0, 0), V3(0, 0, 1), -400, -8},   // clockwise helix, over a turn
        {&flat, V3(1, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 540, -3},     // a ramp helix inside the tool
        {&flat, V3(3, 2, 1), V3(1, 2, 1), V3(0, 0, 1), 200, 0},      // radius under the tool's
        {&ball, V3(4, 9, 2), V3(4, 1, 2), V3(0, 0, -1), 120, 0},     // about -Z: clockwise
        {&ball, V3(12, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 360, 0},     // a full circle
    };
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i++);
        auto const s = sweepArc(*c.tool, Pose{c.start, V3(0, 0, 1)}, c.centre, c.arcAxis, c.degrees, c.rise, 0.01);
        Box3 const b = s->bounds();
        double const step = 0.05;
        for (double v = b.lo.y - 0.2; v <= b.hi.y + 0.2; v += step) {
            double lo = b.lo.x - 1, hi = b.hi.x + 1;
            s->rowSpan(2, v, &lo, &hi);
            double hitLo = 1e9, hitHi = -1e9;
            for (double u = b.lo.x - 0.2; u <= b.hi.x + 0.2; u += step / 2) {
                std::vector<Range> r;
                s->ranges(2, u, v, r);
                if (r.empty())
                    continue;
                hitLo = std::min(hitLo, u), hitHi = std::max(hitHi, u);
                EXPECT_TRUE(u >= lo && u <= hi) << "line (" << u << ", " << v << ") left out of [" << lo << ", "
                                                << hi << "]";
            }
            if (hitLo > hitHi)
                continue;
            // Within the grid's step of the lines met.
            EXPECT_GT(lo, hitLo - step) << "row " << v;
            EXPECT_LT(hi, hitHi + step) << "row " << v;
        }
    }
}

// Level moves of a flat end, each way round: a row's ends come from the
// side or end disc it lies by, and each move sees them in its own order.
namespace {
struct LevelMove {
    char const* what;
    V3 from, to;
};
LevelMove const kLevelMoves[] = {
    {"level, slanted", V3(1.237, -3.31, -2.05), V3(17.9, 4.4, -2.05)},
    {"level, along x", V3(0.05, 0.05, 1), V3(20.05, 0.05, 1)},
    {"level, along -x", V3(20.05, 0.05, 1), V3(0.05, 0.05, 1)},
    {"level, along y", V3(0.3, -4, 1), V3(0.3, 9.7, 1)},
    {"level, along -y", V3(0.3, 9.7, 1), V3(0.3, -4, 1)},
    {"level, to -x -y", V3(2.1, 3.3, 0), V3(-7.4, -0.6, 0)},
    {"level, to x -y", V3(-1, 2, 0), V3(1.7, -9.2, 0)},
    {"level, short", V3(1.01, 2.02, 0), V3(1.31, 2.19, 0)},
};
}  // namespace

// The lines a row's flat stretch holds are never asked: each must meet the
// sweep in exactly the stretch's range, bit for bit, and a flat end's path
// must give such stretches where it has them.
TEST(ToolShapeTest, RowFlatStretchesGiveEachLineItsOwnRange)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const ball = makeEndMill(6, 3, 12, 0.01);
    struct Case {
        char const* what;
        std::unique_ptr<RayShape> shape;
        bool flat;  // some row has a flat stretch
        // A point of the path the row's flat stretch must hold (none: NaN):
        // the band a level arc sweeps, not only its discs.
        double px = std::nan(""), py = std::nan("");
    };
    std::vector<Case> cases;
    auto arc = [&](V3 start, V3 centre, double degrees, double rise) {
        return sweepArc(flat, Pose{start, V3(0, 0, 1)}, centre, V3(0, 0, 1), degrees, rise, 0.01);
    };
    auto onArc = [](V3 centre, double radius, double degrees) {
        return V3(centre.x + radius * std::cos(degrees * M_PI / 180), centre.y + radius * std::sin(degrees * M_PI / 180), 0);
    };
    for (LevelMove const& m : kLevelMoves)
        cases.push_back({m.what, line(flat, m.from, m.to), true});
    cases.push_back({"plunge", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, -2.7)), true});
    // The flat range is made apart from the lines' own answers: a tip at -0
    // and a tool pointing down take it as those do.
    cases.push_back({"level, the tip at -0", line(flat, V3(1.3, 0.2, -0.0), V3(7.9, 3.1, -0.0)), true});
    cases.push_back({"level, the tool pointing down", line(flat, V3(1.2, 0.7, 3), V3(9.4, 2.6, 3), V3(0, 0, -1)), true});
    cases.push_back({"at rest", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, 5)), true});
    cases.push_back({"ramp", line(flat, V3(0, 0, 0), V3(10, 3, -1)), false});
    cases.push_back({"ball end", line(ball, V3(0, 0, 0), V3(10, 3, 0)), false});
    cases.push_back({"flat arc", arc(V3(15, 0, 0), V3(0, 0, 0), 270, 0), true});
    cases.push_back({"flat arc inside the tool", arc(V3(1.3, 2, 1), V3(0.2, 2.1, 1), 200, 0), true});
    cases.push_back({"helix inside the tool", arc(V3(1.04, 0, 0), V3(0, 0, 0), 180, -0.17), true});
    cases.push_back({"helix over a turn", arc(V3(0.65, 0.1, 0), V3(0, 0.1, 0), -400, -2), true});
    cases.push_back({"helix wider than the tool", arc(V3(15, 0, 0), V3(0, 0, 0), 300, -3), false});
    struct Level {
        char const* what;
        V3 centre;
        double radius, from, degrees;  // the start's angle, the sweep (< 0: clockwise)
    } const levels[] = {
        {"flat arc, a quarter", V3(0, 0, 0), 15, 0, 90},
        {"flat arc clockwise, past half a turn", V3(1.7, -2.2, 0), 9.3, 100, -250},
        {"flat arc, a turn", V3(0.3, 0.1, 0), 8, 10, 360},
        {"flat arc as wide as the tool", V3(0, 1, 0), 3, 0, 120},
        {"flat arc, a sliver of a turn", V3(4.05, 3.95, 0), 20, 200, 7},
        {"flat arc, tiny", V3(0.05, 0.05, 0), 0.1, 30, -170},
    };
    for (Level const& l : levels) {
        // A row crossing the whole turn twice keeps the longer stretch alone.
        V3 const mid = std::abs(l.degrees) < 360 ? onArc(l.centre, l.radius, l.from + l.degrees / 2)
                                                  : V3(std::nan(""), std::nan(""), 0);
        cases.push_back({l.what, arc(onArc(l.centre, l.radius, l.from), l.centre, l.degrees, 0), true, mid.x, mid.y});
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Box3 const b = c.shape->bounds();
        double const step = 0.0371;
        int flatLines = 0, heldRows = 0;
        for (double v = b.lo.y - 0.2; v <= b.hi.y + 0.2; v += step) {
            double lo, hi;
            Range r;
            if (!c.shape->rowFlat(2, v, &lo, &hi, &r))
                continue;
            EXPECT_LE(lo, hi);
            // Both ends too: the stretch must not reach past the lines it holds.
            int const m = std::max(1, static_cast<int>(std::ceil((hi - lo) / (step / 3))));
            for (int i = 0; i <= m; ++i) {
                double const u = i == m ? hi : lo + (hi - lo) * i / m;
                std::vector<Range> got;
                c.shape->ranges(2, u, v, got);
                ++flatLines;
                ASSERT_EQ(got.size(), 1u) << "line (" << u << ", " << v << ")";
                EXPECT_TRUE(got[0].lo == r.lo && got[0].hi == r.hi)
                    << "line (" << u << ", " << v << "): [" << got[0].lo << ", " << got[0].hi << "], the stretch's ["
                    << r.lo << ", " << r.hi << "]";
            }
            // Across z nothing is flat.
            EXPECT_FALSE(c.shape->rowFlat(0, v, &lo, &hi, &r));
            // The stretch's very ends lie on its cover's rim: never held.
            Range pair;
            EXPECT_FALSE(c.shape->rowFlatHolds(2, v, lo, lo, &pair) ||
                         c.shape->rowFlatHolds(2, v, (lo + hi) / 2, hi, &pair))
                << "row " << v << ": an end of the stretch held";
        }
        // Where rowFlatHolds() holds a row's lines from ua to ub, each of
        // them meets the sweep in its range (an arc's cover is no convex
        // whole: the lines between count as much as the ends).
        double const du = 0.1587;
        for (double v = b.lo.y - 0.2; v <= b.hi.y + 0.2; v += 4 * step) {
            for (double ua = b.lo.x - 0.2; ua <= b.hi.x + 0.2; ua += du) {
                for (int span : {0, 2, 9, 40}) {
                    double const ub = ua + span * du;
                    Range holds;
                    if (!c.shape->rowFlatHolds(2, v, ua, ub, &holds))
                        continue;
                    ++heldRows;
                    int const m = std::min(3 * span, 24);
                    for (int i = 0; i <= m; ++i) {
                        double const u = i == m ? ub : ua + (ub - ua) * i / m;
                        std::vector<Range> got;
                        c.shape->ranges(2, u, v, got);
                        ASSERT_EQ(got.size(), 1u) << "line (" << u << ", " << v << ") held from " << ua << " to " << ub;
                        EXPECT_TRUE(got[0].lo == holds.lo && got[0].hi == holds.hi)
                            << "line (" << u << ", " << v << "): [" << got[0].lo << ", " << got[0].hi
                            << "], held as [" << holds.lo << ", " << holds.hi << "]";
                    }
                }
            }
        }
        EXPECT_EQ(flatLines > 0, c.flat);
        EXPECT_EQ(heldRows > 0, c.flat);
        if (!std::isnan(c.py)) {
            double lo, hi;
            Range r;
            EXPECT_TRUE(c.shape->rowFlat(2, c.py, &lo, &hi, &r) && lo <= c.px && c.px <= hi)
                << "the middle of the path (" << c.px << ", " << c.py << ") off its row's flat stretch";
        }
    }
}

// A straight level move's flat stretch is the row's chord of the lines
// within the radius (a hair in) of the tip's path, right up to where its
// ends pass from a side to an end disc.
TEST(ToolShapeTest, RowFlatStretchesSpanTheRadiusOfAStraightPath)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    double const r = 3 - 1e-6;
    struct Case {
        char const* what;
        V3 a, b;
    } const cases[] = {
        {"slanted", V3(1.237, -3.31, 1), V3(17.9, 4.4, 1)},     {"to -x -y", V3(2.1, 3.3, 0), V3(-7.4, -0.6, 0)},
        {"steep", V3(-1, 2, 0), V3(1.7, -9.2, 0)},              {"along x", V3(0.05, 0.05, 1), V3(20.05, 0.05, 1)},
        {"along -y", V3(0.3, 9.7, 1), V3(0.3, -4, 1)},          {"short", V3(1.01, 2.02, 0), V3(1.31, 2.19, 0)},
        {"nearly along x", V3(0, 0, 0), V3(9, 1e-5, 0)},        {"at rest", V3(3.3, 4.4, 5), V3(3.3, 4.4, 5)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RayShape> const shape = line(flat, c.a, c.b);
        double const dx = c.b.x - c.a.x, dy = c.b.y - c.a.y, len = std::hypot(dx, dy);
        auto distance = [&](double x, double y) {
            double t = len > 0 ? ((x - c.a.x) * dx + (y - c.a.y) * dy) / (len * len) : 0;
            t = std::clamp(t, 0.0, 1.0);
            return std::hypot(x - c.a.x - t * dx, y - c.a.y - t * dy);
        };
        // Rows on a grid, and about each row where an end changes piece.
        std::vector<double> rows;
        for (double v = std::min(c.a.y, c.b.y) - 3.2; v <= std::max(c.a.y, c.b.y) + 3.2; v += 0.0371)
            rows.push_back(v);
        double const nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 1;
        for (double y : {c.a.y, c.b.y})
            for (double side : {-r * nx, r * nx, -r * ny, r * ny, r, -r})
                for (double off : {0.0, 1e-7, -1e-7, 5e-5, -5e-5, 1.2e-4, -1.2e-4, 1e-3, -1e-3})
                    rows.push_back(y + side + off);
        int flatRows = 0, held = 0;
        for (double v : rows) {
            double lo, hi;
            Range got;
            bool const has = shape->rowFlat(2, v, &lo, &hi, &got);
            // rowFlatHolds() stands for the stretch where the cut finds it
            // holds a row's lines: never for a line off it (about its ends
            // above all), and for every line well inside the radius.
            double const from = has ? lo : c.a.x - 3.5, to = has ? hi : c.a.x + 3.5;
            std::vector<double> us = {from, to};
            for (double off : {1e-7, 1e-6, 5e-6, 1e-5, 1e-4, 1e-3})
                us.insert(us.end(), {from - off, from + off, to - off, to + off});
            for (double u = std::min(c.a.x, c.b.x) - 3.5; u <= std::max(c.a.x, c.b.x) + 3.5; u += 0.0529)
                us.push_back(u);
            for (double u : us) {
                Range holds;
                bool const in = shape->rowFlatHolds(2, v, u, u, &holds);
                held += in;
                if (in) {
                    ASSERT_TRUE(has && lo <= u && u <= hi) << "line (" << u << ", " << v << ") off the stretch";
                    EXPECT_TRUE(holds.lo == got.lo && holds.hi == got.hi) << "line (" << u << ", " << v << ")";
                } else if (distance(u, v) < r - 1e-4) {
                    ADD_FAILURE() << "line (" << u << ", " << v << ") well inside, not held";
                }
            }
            // Its very ends lie on the radius: within rounding of the
            // stretch's, so never held, on their own nor with a line inside.
            Range pair;
            EXPECT_FALSE(has && (shape->rowFlatHolds(2, v, lo, lo, &pair) ||
                                 shape->rowFlatHolds(2, v, (lo + hi) / 2, hi, &pair)))
                << "row " << v << ": an end of the stretch held";
            EXPECT_FALSE(shape->rowFlatHolds(0, v, from, to, &got)) << "row " << v << " across z";
            // The row's nearest point to the path, on a fine walk along it.
            double nearest = std::numeric_limits<double>::infinity();
            for (int i = 0; i <= 2000; ++i) {
                double const t = i / 2000.0;
                nearest = std::min(nearest, std::abs(v - (c.a.y + t * dy)));
            }
            if (nearest < r - 1e-3) {
                EXPECT_TRUE(has) << "row " << v;
            }
            if (!has)
                continue;
            ++flatRows;
            EXPECT_NEAR(distance(lo, v), r, 1e-9) << "row " << v;
            EXPECT_NEAR(distance(hi, v), r, 1e-9) << "row " << v;
        }
        EXPECT_GT(flatRows, 0);
        EXPECT_GT(held, 0);
    }
}

// The z pass sets a row up with one rowReach() call: it must answer bit
// for bit as rowSpan() and startHole() do, on every axis and row, or give
// a longer stretch of lines the solid misses (inside an arc wider than the
// tool): each of those must meet nothing.
TEST(ToolShapeTest, RowReachAnswersAsRowSpanAndStartHole)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const ball = makeEndMill(6, 3, 12, 0.01);
    struct Case {
        char const* what;
        std::unique_ptr<RayShape> shape;
        bool holes;           // some row has a start hole
        bool misses = false;  // some row a stretch missed
    };
    std::vector<Case> cases;
    for (LevelMove const& m : kLevelMoves)
        cases.push_back({m.what, line(flat, m.from, m.to), true});
    cases.push_back({"plunge", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, -2.7)), false});
    cases.push_back({"at rest", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, 5)), true});
    cases.push_back({"ramp", line(flat, V3(0, 0, 0), V3(10, 3, -1)), false});
    cases.push_back({"ball end", line(ball, V3(0, 0, 0), V3(10, 3, 0)), false});
    cases.push_back({"along x, tool along x", line(flat, V3(0, 1, 2), V3(0, 9, 2), V3(1, 0, 0)), true});
    cases.push_back({"tilted tool", line(flat, V3(0, 0, 0), V3(8, 2, 0), normalized(V3(0.3, 0, 1))), false});
    // Its start's rows cross the inside too, a longer stretch: no start hole left.
    cases.push_back({"flat arc", sweepArc(flat, Pose{V3(15, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 270, 0,
                                          0.01),
                     false, true});
    cases.push_back({"flat arc clockwise, half a turn",
                     sweepArc(flat, Pose{V3(1.5, 9.1, 2), V3(0, 0, 1)}, V3(1.5, 1.1, 2), V3(0, 0, 1), -180, 0, 0.01),
                     true, true});
    cases.push_back({"flat arc as wide as the tool",
                     sweepArc(flat, Pose{V3(3, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 120, 0, 0.01), true});
    cases.push_back({"helix wider than the tool",
                     sweepArc(flat, Pose{V3(15, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 300, -3, 0.01), false,
                     true});
    cases.push_back({"ball-end arc", sweepArc(ball, Pose{V3(0, 12, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 200, 0,
                                              0.01),
                     false, true});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Box3 const b = c.shape->bounds();
        int holeRows = 0, missRows = 0;
        for (int axis = 0; axis < 3; ++axis) {
            int const pa = nextAxis(axis), qa = nextNextAxis(axis);
            for (double v = b.lo[qa] - 0.2; v <= b.hi[qa] + 0.2; v += 0.0371)
                for (bool hole : {false, true}) {
                    double ulo = b.lo[pa], uhi = b.hi[pa], hlo = 7, hhi = 7;
                    c.shape->rowSpan(axis, v, &ulo, &uhi);
                    if (!hole || !c.shape->startHole(axis, v, &hlo, &hhi))
                        hlo = 1, hhi = 0;
                    double gotLo = b.lo[pa], gotHi = b.hi[pa], gotHoleLo = 7, gotHoleHi = 7;
                    c.shape->rowReach(axis, v, &gotLo, &gotHi, hole, &gotHoleLo, &gotHoleHi);
                    if (!(gotLo == ulo && gotHi == uhi)) {
                        // Taken from the one piece of the rim each end lies on: within
                        // rounding of rowSpan()'s, the lines between met by nothing.
                        bool const empty = !(ulo <= uhi), gotEmpty = !(gotLo <= gotHi);
                        if (!empty && !gotEmpty) {
                            EXPECT_NEAR(gotLo, ulo, 1e-9) << "axis " << axis << " row " << v;
                            EXPECT_NEAR(gotHi, uhi, 1e-9) << "axis " << axis << " row " << v;
                        } else {
                            EXPECT_TRUE(empty ? gotHi - gotLo < 1e-6 : uhi - ulo < 1e-6) << "axis " << axis << " row " << v;
                        }
                        for (double u : {ulo, uhi, gotLo, gotHi}) {
                            if (!std::isfinite(u) || (u == ulo && u == gotLo) || (u == uhi && u == gotHi))
                                continue;
                            std::vector<Range> got;
                            c.shape->ranges(axis, u, v, got);
                            EXPECT_TRUE(got.empty()) << "axis " << axis << " line (" << u << ", " << v << ") is met";
                        }
                    }
                    bool const has = hlo <= hhi, gotHas = gotHoleLo <= gotHoleHi;
                    if (gotHas && !(has && gotHoleLo == hlo && gotHoleHi == hhi)) {
                        ++missRows;
                        EXPECT_TRUE(!has || gotHoleHi - gotHoleLo > hhi - hlo) << "axis " << axis << " row " << v;
                        int const m = std::max(1, static_cast<int>(std::ceil((gotHoleHi - gotHoleLo) / 0.0123)));
                        for (int i = 0; i <= m; ++i) {
                            double const u = i == m ? gotHoleHi : gotHoleLo + (gotHoleHi - gotHoleLo) * i / m;
                            std::vector<Range> got;
                            c.shape->ranges(axis, u, v, got);
                            ASSERT_TRUE(got.empty()) << "axis " << axis << " line (" << u << ", " << v << ") is met";
                        }
                    } else {
                        EXPECT_EQ(gotHas, has) << "axis " << axis << " row " << v;
                        holeRows += has;
                    }
                }
        }
        EXPECT_EQ(holeRows > 0, c.holes);
        EXPECT_EQ(missRows > 0, c.misses);
    }
}

// The z pass asks a shape for a batch of rows at once, as rows or in
// lanes: each row's answer must be rowReach()'s on that row alone, bit for
// bit, wherever the batch starts and however long it is.
TEST(ToolShapeTest, RowsReachAnswersAsRowReachRowByRow)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const ball = makeEndMill(3, 1.5, 12, 0.01);
    RevolvedShape const small = makeEndMill(3, 0, 10, 0.01);
    struct Case {
        char const* what;
        std::unique_ptr<RayShape> shape;
        bool narrows = true;  // some row narrowed: the shape has its own answer
    };
    Case const cases[] = {
        {"level", line(flat, V3(1.05, 2.35, 3), V3(9.7, -4.45, 3))},
        {"level along y", line(flat, V3(1.05, 2.35, 3), V3(1.05, -7.2, 3))},
        {"level along x", line(flat, V3(-3.35, 2.35, 3), V3(5.2, 2.35, 3))},
        {"small tool, steep", line(small, V3(0.17, -1.3, 1), V3(0.9, 6.45, 1))},
        {"small tool, shorter than a cell", line(small, V3(0.17, -1.3, 1), V3(0.2, -1.27, 1))},
        {"tool along x", line(flat, V3(0, 1.1, -2.2), V3(4, 3.3, 5.1), V3(1, 0, 0))},
        {"ramp", line(flat, V3(0, 0, 0), V3(10, 3, -1))},
        {"plunge", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, -2.7))},
        {"at rest", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, 5))},
        {"ball end", line(ball, V3(-2.5, 1.2, 2), V3(6.5, 4.1, 1.5)), false},
        {"tilted tool", line(flat, V3(0, 0, 0), V3(8, 2, 0), normalized(V3(0.3, 0, 1))), false},
        {"flat arc", sweepArc(flat, Pose{V3(15, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 270, 0, 0.01)},
        {"arc clockwise",
         sweepArc(flat, Pose{V3(1.5, 9.1, 2), V3(0, 0, 1)}, V3(1.5, 1.1, 2), V3(0, 0, 1), -180, 0, 0.01)},
        {"arc as wide as the tool", sweepArc(flat, Pose{V3(3, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 120, 0,
                                             0.01)},
        {"helix", sweepArc(flat, Pose{V3(15, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 300, -3, 0.01)},
        {"ball-end helix", sweepArc(ball, Pose{V3(0, 2, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 400, -2, 0.01),
         false},
    };
    auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Box3 const b = c.shape->bounds();
        int reached = 0;
        for (int axis = 0; axis < 3; ++axis) {
            int const pa = nextAxis(axis), qa = nextNextAxis(axis);
            for (double cell : {0.1, 0.0371})
                for (bool hole : {false, true}) {
                    double const origin = b.lo[qa] - 0.3;
                    int const rows = static_cast<int>((b.hi[qa] - origin + 0.3) / cell);
                    std::vector<RayShape::RowReach> got(static_cast<std::size_t>(rows)),
                        inLanes(static_cast<std::size_t>(rows));
                    // Batches of uneven lengths, so they start all over the lattice.
                    for (int q = 0, n = 1; q < rows; q += n, n = n % 9 + 2) {
                        int const m = std::min(n, rows - q);
                        c.shape->rowsReach(axis, origin, cell, q, m, b.lo[pa], b.hi[pa], hole,
                                           &got[static_cast<std::size_t>(q)]);
                        double lanes[16 * 3];
                        c.shape->rowsReachLanes(axis, origin, cell, q, m, b.lo[pa], b.hi[pa], hole, lanes);
                        for (int i = 0; i < m; ++i) {
                            double const* l = lanes + 16 * (i / 4) + i % 4;
                            inLanes[static_cast<std::size_t>(q + i)] = RayShape::RowReach{l[0], l[4], l[8], l[12]};
                        }
                    }
                    for (int q = 0; q < rows; ++q) {
                        double ulo = b.lo[pa], uhi = b.hi[pa], hlo = 7, hhi = 7;
                        c.shape->rowReach(axis, origin + (q + 0.5) * cell, &ulo, &uhi, hole, &hlo, &hhi);
                        for (int w = 0; w < 2; ++w) {
                            RayShape::RowReach const& g = (w ? inLanes : got)[static_cast<std::size_t>(q)];
                            EXPECT_TRUE(bits(g.ulo) == bits(ulo) && bits(g.uhi) == bits(uhi) &&
                                        bits(g.hlo) == bits(hlo) && bits(g.hhi) == bits(hhi))
                                << (w ? "lanes" : "rows") << " axis " << axis
                                << " cell " << cell << " row " << q << ": [" << g.ulo << ", " << g.uhi << "] hole ["
                                << g.hlo << ", " << g.hhi << "], alone [" << ulo << ", " << uhi << "] hole [" << hlo
                                << ", " << hhi << "]";
                        }
                        reached += ulo <= uhi && (ulo != b.lo[pa] || uhi != b.hi[pa]);
                    }
                }
        }
        EXPECT_EQ(reached > 0, c.narrows);
    }
}

// A block's columns asked at one height in one call: each line's ranges
// bit for bit as the line asked alone, after what `out` held, on lines
// that meet the shape and lines that miss it, in batches of 1 to 10, with
// `out` full at every call (each range grows it) and with room to spare,
// the lines in turn and out of turn. Where a shape tells a batch (1 to 8)
// one range a line with no list, each is the line's one range alone, and
// nothing is put past eight; the level forms (cylinder and arc) tell some.
TEST(ToolShapeTest, RangesOfManyLinesAnswerAsEachLineAlone)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const ball = makeEndMill(3, 1.5, 12, 0.01);
    RevolvedShape const bull = makeEndMill(6, 1.5, 12, 0.02);
    RevolvedShape const small = makeEndMill(3, 0, 10, 0.01);
    std::vector<std::pair<std::string, std::unique_ptr<RayShape>>> cases;
    for (LevelMove const& m : kLevelMoves)
        cases.emplace_back(m.what, line(flat, m.from, m.to));
    cases.emplace_back("small tool, steep", line(small, V3(0.17, -1.3, 1), V3(0.9, 6.45, 1)));
    cases.emplace_back("small tool, shorter than a cell", line(small, V3(0.17, -1.3, 1), V3(0.2, -1.27, 1)));
    cases.emplace_back("tool along x", line(flat, V3(0, 1.1, -2.2), V3(4, 3.3, 5.1), V3(1, 0, 0)));
    cases.emplace_back("ramp", line(flat, V3(0, 0, 0), V3(10, 3, -1)));
    cases.emplace_back("plunge", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, -2.7)));
    cases.emplace_back("at rest", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, 5)));
    cases.emplace_back("ball end", line(ball, V3(-2.5, 1.2, 2), V3(6.5, 4.1, 1.5)));
    cases.emplace_back("bull nose", line(bull, V3(-2.5, 1.2, 2), V3(6.5, 4.1, 2)));
    cases.emplace_back("tilted tool", line(flat, V3(0, 0, 0), V3(8, 2, 0), normalized(V3(0.3, 0, 1))));
    cases.emplace_back("flat arc", sweepArc(flat, Pose{V3(15, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 270, 0,
                                            0.01));
    cases.emplace_back("arc clockwise", sweepArc(flat, Pose{V3(1.5, 9.1, 2), V3(0, 0, 1)}, V3(1.5, 1.1, 2),
                                                 V3(0, 0, 1), -180, 0, 0.01));
    cases.emplace_back("arc as wide as the tool", sweepArc(flat, Pose{V3(3, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0),
                                                           V3(0, 0, 1), 120, 0, 0.01));
    cases.emplace_back("small arc", sweepArc(small, Pose{V3(2.2, 0.3, 1), V3(0, 0, 1)}, V3(0.2, 0.3, 1),
                                             V3(0, 0, 1), 95, 0, 0.01));
    cases.emplace_back("arc about x", sweepArc(flat, Pose{V3(0, 0, 10), V3(1, 0, 0)}, V3(0, 3, 2), V3(1, 0, 0), 75,
                                               0, 0.01));
    cases.emplace_back("bull-nose arc", sweepArc(bull, Pose{V3(4, 9, 2), V3(0, 0, 1)}, V3(4, 1, 2), V3(0, 0, -1), 120,
                                                 0, 0.01));
    // Arcs of both signs about each axis, narrow and wide, with a hole and
    // without, on whole coordinates (the lines below pass through their
    // centres and ends too).
    struct ArcCase {
        char const* what;
        RevolvedShape const* tool;
        V3 start, centre, axis;
        double degrees;
    };
    ArcCase const arcs[] = {
        {"arc about z, clockwise, wide", &flat, V3(8, 0, 1), V3(0, 0, 1), V3(0, 0, 1), -250},
        {"arc about z, whole turn", &flat, V3(0, 7, 0), V3(0, 0, 0), V3(0, 0, 1), 360},
        {"arc about z, tighter than the tool", &flat, V3(2, 1, 0), V3(1, 1, 0), V3(0, 0, 1), 140},
        {"arc about -z", &small, V3(0, -4, 2), V3(0, 0, 2), V3(0, 0, -1), 200},
        {"arc about x, clockwise", &flat, V3(0, 0, 6), V3(0, 0, 0), V3(1, 0, 0), -120},
        {"arc about x, wide", &small, V3(1, 5, 0), V3(1, 0, 0), V3(1, 0, 0), 230},
        {"arc about y", &flat, V3(6, 2, 0), V3(0, 2, 0), V3(0, 1, 0), 80},
        {"arc about y, clockwise, wide", &small, V3(0, -1, 4), V3(0, -1, 0), V3(0, 1, 0), -300},
    };
    for (ArcCase const& a : arcs)
        cases.emplace_back(a.what, sweepArc(*a.tool, Pose{a.start, a.axis}, a.centre, a.axis, a.degrees, 0, 0.01));
    cases.emplace_back("helix", sweepArc(flat, Pose{V3(15, 0, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 300, -3,
                                         0.01));
    cases.emplace_back("ball-end helix", sweepArc(ball, Pose{V3(0, 2, 0), V3(0, 0, 1)}, V3(0, 0, 0), V3(0, 0, 1), 400,
                                                  -2, 0.01));
    cases.emplace_back("helix tighter than the tool, clockwise", sweepArc(small, Pose{V3(1, 0, 2), V3(0, 0, 1)},
                                                                          V3(0, 0, 2), V3(0, 0, 1), -200, 1.7, 0.01));
    cases.emplace_back("helix about x", sweepArc(small, Pose{V3(0, 4, 1), V3(1, 0, 0)}, V3(0, 0, 1), V3(1, 0, 0), 150,
                                                 2.5, 0.01));
    auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (auto const& [what, shape] : cases) {
        SCOPED_TRACE(what);
        Box3 const b = shape->bounds();
        int met = 0, told = 0;
        for (int axis = 0; axis < 3; ++axis)
            for (bool uFixed : {false, true}) {
                int const fa = uFixed ? nextAxis(axis) : nextNextAxis(axis);
                int const wa = uFixed ? nextNextAxis(axis) : nextAxis(axis);
                // The fixed coordinate past the bounds too; the lines from
                // below to above them, on their own lattice.
                for (double fixed = b.lo[fa] - 0.61; fixed < b.hi[fa] + 0.61; fixed += 0.493) {
                    for (int order = 0; order < 3; ++order) {
                        bool const roomy = order != 0;
                        std::vector<double> w;
                        for (double x = b.lo[wa] - 0.4; x < b.hi[wa] + 0.4; x += 0.137)
                            w.push_back(x);
                        for (double x = std::ceil(b.lo[wa]); x <= b.hi[wa]; ++x)
                            w.push_back(x);
                        std::sort(w.begin(), w.end());
                        if (order == 2)
                            std::shuffle(w.begin(), w.end(), std::mt19937(w.size()));
                        int const lines = static_cast<int>(w.size());
                        std::vector<Range> out{Range{-7, 7}};  // held before: kept
                        if (roomy)
                            out.reserve(w.size() * 4 + 8);
                        std::vector<std::uint32_t> ends(w.size() + 1, 0xdeadbeef);
                        for (int i = 0, n = 1; i < lines; i += n, n = n % 10 + 1) {
                            if (!roomy)
                                out.shrink_to_fit();
                            shape->rangesMany(axis, uFixed, fixed, w.data() + i, std::min(n, lines - i), out,
                                              &ends[static_cast<std::size_t>(i)]);
                        }
                        ASSERT_EQ(ends[w.size()], 0xdeadbeef) << "past the last line";
                        ASSERT_TRUE(bits(out[0].lo) == bits(-7.0) && bits(out[0].hi) == bits(7.0));
                        std::uint32_t from = 1;
                        std::vector<std::vector<Range>> alones(w.size());
                        for (int i = 0; i < lines; ++i) {
                            std::vector<Range>& alone = alones[static_cast<std::size_t>(i)];
                            double const x = w[static_cast<std::size_t>(i)];
                            if (uFixed)
                                shape->ranges(axis, fixed, x, alone);
                            else
                                shape->ranges(axis, x, fixed, alone);
                            std::uint32_t const to = ends[static_cast<std::size_t>(i)];
                            ASSERT_LE(from, to);
                            ASSERT_LE(to, out.size());
                            bool same = to - from == alone.size();
                            for (std::size_t j = 0; same && j < alone.size(); ++j)
                                same = bits(out[from + j].lo) == bits(alone[j].lo) &&
                                       bits(out[from + j].hi) == bits(alone[j].hi);
                            EXPECT_TRUE(same) << "axis " << axis << (uFixed ? " u" : " v") << " fixed " << fixed
                                              << " line " << x << ": " << to - from << " ranges, alone "
                                              << alone.size();
                            met += !alone.empty();
                            from = to;
                        }
                        EXPECT_EQ(from, out.size());
                        for (int i = 0, n = 1; i < lines; i += n, n = n % 8 + 1) {
                            int const m = std::min(n, lines - i);
                            Range one[9];
                            one[8] = Range{-7, 7};
                            if (!shape->rangesOne(axis, uFixed, fixed, w.data() + i, m, one))
                                continue;
                            ++told;
                            ASSERT_TRUE(bits(one[8].lo) == bits(-7.0) && bits(one[8].hi) == bits(7.0)) << "past eight";
                            for (int j = 0; j < m; ++j) {
                                std::vector<Range> const& alone = alones[static_cast<std::size_t>(i + j)];
                                EXPECT_TRUE(alone.size() == 1 && bits(one[j].lo) == bits(alone[0].lo) &&
                                            bits(one[j].hi) == bits(alone[0].hi))
                                    << "axis " << axis << (uFixed ? " u" : " v") << " fixed " << fixed << " line "
                                    << w[static_cast<std::size_t>(i + j)] << ": told [" << one[j].lo << ", "
                                    << one[j].hi << "], alone " << alone.size() << " ranges";
                            }
                        }
                    }
                }
            }
        EXPECT_GT(met, 0);
        bool const level = what.rfind("level", 0) == 0 || what == "flat arc";
        EXPECT_TRUE(!level || told > 0);
    }
}

// A grid asks one height for every line across z within heightSpan(): each
// such line must meet the sweep bit for bit as the lines at the span's
// lowest height do, and a tool moving along its own axis must span every
// height it passes (a plunge deeper than the tool is long too).
TEST(ToolShapeTest, HeightSpanLinesAcrossZMeetAlikeAtEveryHeight)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    RevolvedShape const ball = makeEndMill(6, 3, 12, 0.01);
    struct Case {
        char const* what;
        std::unique_ptr<RayShape> shape;
        bool span;
        double zlo, zhi;  // the span expected, within 1e-5
    };
    std::vector<Case> cases;
    cases.push_back({"level, slanted", line(flat, V3(1.237, -3.31, -2.05), V3(17.9, 4.4, -2.05)), true, -2.05, 9.95});
    cases.push_back({"plunge", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, -2.7)), true, -2.7, 17});
    cases.push_back({"plunge deeper than the tool", line(flat, V3(3.3, 4.4, 20), V3(3.3, 4.4, -7.3)), true, -7.3, 32});
    cases.push_back({"retract", line(flat, V3(-1.1, 0.7, -4.4), V3(-1.1, 0.7, 30.5)), true, -4.4, 42.5});
    cases.push_back({"at rest", line(flat, V3(3.3, 4.4, 5), V3(3.3, 4.4, 5)), true, 5, 17});
    cases.push_back({"ramp", line(flat, V3(0, 0, 0), V3(10, 3, -1)), true, 0, 11});
    cases.push_back({"ball end plunge", line(ball, V3(0, 0, 5), V3(0, 0, -2)), false, 0, 0});
    cases.push_back({"tilted tool plunge", line(flat, V3(0, 0, 5), V3(0, 0, -2), normalized(V3(0.3, 0, 1))), false, 0, 0});
    cases.push_back({"along x, tool along x", line(flat, V3(0, 1, 2), V3(9, 1, 2), V3(1, 0, 0)), false, 0, 0});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        double zlo, zhi;
        bool const span = c.shape->heightSpan(&zlo, &zhi);
        ASSERT_EQ(span, c.span);
        if (!span)
            continue;
        EXPECT_NEAR(zlo, c.zlo, 1e-5);
        EXPECT_NEAR(zhi, c.zhi, 1e-5);
        Box3 const b = c.shape->bounds();
        std::vector<double> heights{zlo, zhi, std::nextafter(zhi, zlo)};
        for (double z = zlo; z < zhi; z += 0.0937)
            heights.push_back(z);
        double const step = 0.0371;
        int met = 0;
        for (int a : {0, 1}) {
            // The other coordinate across the line: y for x lines, x for y.
            double const wlo = b.lo[1 - a] - 0.2, whi = b.hi[1 - a] + 0.2;
            for (double w = wlo; w <= whi; w += step) {
                auto ask = [&](double z) {
                    std::vector<Range> r;
                    c.shape->ranges(a, a == 0 ? w : z, a == 0 ? z : w, r);
                    return r;
                };
                std::vector<Range> const first = ask(zlo);
                met += !first.empty();
                for (double z : heights) {
                    std::vector<Range> const got = ask(z);
                    ASSERT_EQ(got.size(), first.size()) << "axis " << a << " at " << w << ", height " << z;
                    for (std::size_t i = 0; i < got.size(); ++i)
                        EXPECT_TRUE(got[i].lo == first[i].lo && got[i].hi == first[i].hi)
                            << "axis " << a << " at " << w << ", height " << z << ": [" << got[i].lo << ", "
                            << got[i].hi << "], lowest [" << first[i].lo << ", " << first[i].hi << "]";
                }
            }
        }
        EXPECT_GT(met, 0);
    }
}

// A cylinder that spans a line's height over the whole of a helix meets
// the lines across z there as the flat arc it rises along does: the arc
// swept whole, whichever way it turns and however far.
TEST(ToolShapeTest, AHelixMeetsTheLinesAcrossZItSpansWhollyAsItsFlatArc)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    struct Case {
        V3 start, centre;
        double degrees, rise;
    };
    std::vector<Case> const cases = {
        {{15, 0, 5}, {0, 0, 5}, 300, -3},      {{15, 0, 5}, {0, 0, 5}, -400, -8},
        {{2.5, 1, 5}, {0.3, -0.4, 5}, 90, 0.7}, {{-4, 3, 5}, {0, 0, 5}, -180, -0.47},
        {{0.65, 0.1, 5}, {0, 0.1, 5}, 360, -2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, rise " << c.rise);
        auto const helix = sweepArc(flat, Pose{c.start, V3(0, 0, 1)}, c.centre, V3(0, 0, 1), c.degrees, c.rise, 0.01);
        auto const level = sweepArc(flat, Pose{c.start, V3(0, 0, 1)}, c.centre, V3(0, 0, 1), c.degrees, 0, 0.01);
        double const zlo = c.start.z + std::max(0.0, c.rise), zhi = c.start.z + std::min(0.0, c.rise) + 12;
        Box3 const b = helix->bounds();
        int met = 0;
        for (double z : {zlo + 1e-3, 0.5 * (zlo + zhi), zhi - 1e-3})
            for (int a : {0, 1})
                for (double w = b.lo[1 - a] - 0.1; w <= b.hi[1 - a] + 0.1; w += 0.173) {
                    std::vector<Range> got, want;
                    if (a == 0) {
                        helix->ranges(0, w, z, got);
                        level->ranges(0, w, z, want);
                    } else {
                        helix->ranges(1, z, w, got);
                        level->ranges(1, z, w, want);
                    }
                    met += !want.empty();
                    ASSERT_EQ(want.size(), got.size()) << "axis " << a << " at " << w << ", height " << z;
                    for (std::size_t i = 0; i < got.size(); ++i)
                        EXPECT_TRUE(got[i].lo == want[i].lo && got[i].hi == want[i].hi)
                            << "axis " << a << " at " << w << ", height " << z << ": [" << got[i].lo << ", "
                            << got[i].hi << "], flat [" << want[i].lo << ", " << want[i].hi << "]";
                }
        EXPECT_GT(met, 0);
    }
}

// The lines across z at the heights a helix's cylinder spans over part of
// its path answer alike whatever was asked before: asked by turns of two
// helices that rise alike about other centres, each line as the same
// helix answers it on a thread that asked nothing else.
TEST(ToolShapeTest, AHelixAnswersTheLinesAcrossZAlikeWhateverWasAskedBefore)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    struct Case {
        V3 start;
        double degrees, rise;
    };
    std::vector<Case> const cases = {{{15, 0, 5}, 300, -3}, {{4, 1, 5}, -400, -8}, {{3, 0, 5}, 180, 0.47}};
    V3 const centres[2] = {{0, 0, 5}, {1, 0.5, 5}};
    struct Line {
        int axis;
        double u, v;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, rise " << c.rise);
        std::unique_ptr<RayShape> helices[2];
        for (int i : {0, 1})
            helices[i] = sweepArc(flat, Pose{c.start, V3(0, 0, 1)}, centres[i], V3(0, 0, 1), c.degrees, c.rise, 0.01);
        Box3 b = helices[0]->bounds();
        b.add(helices[1]->bounds().lo);
        b.add(helices[1]->bounds().hi);
        // The heights the rise passes at the cylinder's bottom and top.
        double const low = c.start.z + std::min(0.0, c.rise), high = c.start.z + std::max(0.0, c.rise);
        std::vector<Line> lines;
        for (double z0 : {low, low + 12})
            for (double z = z0 + 0.013; z < z0 + (high - low); z += 0.37)
                for (int a : {0, 1})
                    for (double w = b.lo[1 - a]; w <= b.hi[1 - a]; w += 0.7)
                        lines.push_back(a == 0 ? Line{0, w, z} : Line{1, z, w});
        std::vector<std::vector<Range>> want[2];
        for (int i : {0, 1})
            std::thread([&] {
                for (Line const& l : lines) {
                    want[i].emplace_back();
                    helices[i]->ranges(l.axis, l.u, l.v, want[i].back());
                }
            }).join();
        int met = 0;
        for (std::size_t n = 0; n < lines.size(); ++n)
            for (int i : {0, 1}) {
                std::vector<Range> got;
                helices[i]->ranges(lines[n].axis, lines[n].u, lines[n].v, got);
                std::vector<Range> const& w = want[i][n];
                met += !w.empty();
                ASSERT_EQ(w.size(), got.size()) << "helix " << i << " line " << n;
                for (std::size_t k = 0; k < got.size(); ++k)
                    ASSERT_TRUE(got[k].lo == w[k].lo && got[k].hi == w[k].hi) << "helix " << i << " line " << n;
            }
        EXPECT_GT(met, 0);
    }
}

TEST(ToolShapeTest, AnArcMadeWhereAnotherWasDroppedAnswersAsAFreshOne)
{
    // Arcs' storage is kept for the next: what the dropped one left there
    // (and what its lines left with the thread) must not reach the new one.
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    auto make = [&](V3 centre, double rise) {
        return sweepArc(flat, Pose{V3(15, 0, 5), V3(0, 0, 1)}, centre, V3(0, 0, 1), 300, rise, 0.01);
    };
    auto lines = [](RayShape const& s) {
        std::vector<std::vector<Range>> out;
        Box3 const b = s.bounds();
        auto ask = [&](int axis, double u, double v) {
            out.emplace_back();
            s.ranges(axis, u, v, out.back());
        };
        for (double w = -20; w <= 20; w += 0.7) {
            for (double z = b.lo[2] + 0.013; z < b.hi[2]; z += 0.41)
                ask(0, w, z), ask(1, z, w);
            for (double y = -20; y <= 20; y += 0.9)
                ask(2, w, y);
        }
        return out;
    };
    for (double rise : {-3.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "rise " << rise);
        auto dropped = make(V3(0, 0, 5), rise);
        lines(*dropped);
        dropped.reset();
        auto const again = make(V3(1, 0.5, 5), rise);
        auto const fresh = make(V3(1, 0.5, 5), rise);
        auto const a = lines(*again), f = lines(*fresh);
        ASSERT_EQ(a.size(), f.size());
        int met = 0;
        for (std::size_t n = 0; n < a.size(); ++n) {
            met += !f[n].empty();
            ASSERT_EQ(a[n].size(), f[n].size()) << "line " << n;
            for (std::size_t k = 0; k < a[n].size(); ++k)
                ASSERT_TRUE(a[n][k].lo == f[n][k].lo && a[n][k].hi == f[n][k].hi) << "line " << n;
        }
        EXPECT_GT(met, 100);
    }
}

// The helix's own angles against the library's: within a few ulp over
// every octant, near the axes and at either end of acos, and the library's
// own answers (signs included) at zeros and infinities.
TEST(ToolShapeTest, QuickAnglesStayWithinAFewUlpOfTheLibrarys)
{
    auto const ulps = [](double got, double want) {
        double const a = std::abs(want);
        return std::abs(got - want) / (std::nextafter(a, std::numeric_limits<double>::infinity()) - a);
    };
    double const inf = std::numeric_limits<double>::infinity();
    double const edges[][2] = {{0, 1},   {-0.0, 1}, {0, -1},   {-0.0, -1}, {1, 0},     {-1, 0},    {0, 0},
                               {-0.0, -0.0}, {1, 1}, {-1, -1}, {inf, 1},  {1, -inf},  {-inf, inf}, {1e-300, 1},
                               {1, 1e-300}, {0.41421356237309503, 1}, {-1, 0.41421356237309503}};
    for (auto const& e : edges) {
        double const got = quickAtan2(e[0], e[1]), want = std::atan2(e[0], e[1]);
        EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << e[0] << ", " << e[1];
    }
    EXPECT_EQ(quickAcos(1), 0.0);
    EXPECT_EQ(quickAcos(-1), M_PI);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    double worstAtan = 0, worstAcos = 0;
    for (int i = 0; i < 200000; ++i) {
        double const scale = i % 3 == 0 ? 1e-7 : 1;  // near an axis
        double const y = u(rng) * (i % 2 ? scale : 1), x = u(rng) * (i % 2 ? 1 : scale);
        worstAtan = std::max(worstAtan, ulps(quickAtan2(y, x), std::atan2(y, x)));
        double const c = i % 4 == 0 ? std::copysign(1 - std::abs(u(rng)) * 1e-9, u(rng)) : u(rng);
        worstAcos = std::max(worstAcos, ulps(quickAcos(c), std::acos(c)));
    }
    EXPECT_LE(worstAtan, 4);
    EXPECT_LE(worstAcos, 4);
}

// A helix's lines about its lowest point: one range from the floor's
// start, bit for bit, up to no lower than its top; none where the rise
// outgrows the cutter, on flat arcs or straight moves.
TEST(ToolShapeTest, RowFloorStretchesStartWhereEachLineStarts)
{
    RevolvedShape const flat = makeEndMill(6, 0, 12, 0.01);
    struct Case {
        char const* what;
        V3 start, centre, axis;
        double degrees, rise;
        bool floor;
        V3 tool = V3(0, 0, 1);
    };
    Case const cases[] = {
        {"down, counter-clockwise", V3(1.04, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 180, -0.5, true},
        {"down, clockwise", V3(15, 0.3, 2), V3(11.7, 0.3, 2), V3(0, 0, -1), 180, -0.5, true},
        {"down over a turn", V3(0.65, 0.1, 0), V3(0, 0.1, 0), V3(0, 0, 1), -400, -2, true},
        {"up, wider than the tool", V3(15, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 300, 3, true},
        {"tool pointing up the lines", V3(4, 1, 0), V3(1, 1, 0), V3(0, 0, 1), 240, -1.5, true, V3(0, 0, -1)},
        {"rise above the cutter", V3(3, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 720, -13, false},
        {"flat arc", V3(15, 0, 0), V3(0, 0, 0), V3(0, 0, 1), 270, 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const shape = sweepArc(flat, Pose{c.start, c.tool}, c.centre, c.axis, c.degrees, c.rise, 0.01);
        Box3 const b = shape->bounds();
        double const step = 0.0371;
        int floorLines = 0;
        for (double v = b.lo.y - 0.2; v <= b.hi.y + 0.2; v += step) {
            double ulo, uhi, lo, hi;
            if (!shape->rowFloor(2, v, &ulo, &uhi, &lo, &hi))
                continue;
            for (double u = ulo; u <= uhi; u += step / 3) {
                std::vector<Range> got;
                shape->ranges(2, u, v, got);
                ++floorLines;
                ASSERT_EQ(got.size(), 1u) << "line (" << u << ", " << v << ")";
                EXPECT_TRUE(got[0].lo == lo && got[0].hi >= hi)
                    << "line (" << u << ", " << v << "): [" << got[0].lo << ", " << got[0].hi << "], the floor's ["
                    << lo << ", >= " << hi << "]";
            }
            EXPECT_FALSE(shape->rowFloor(0, v, &ulo, &uhi, &lo, &hi));
        }
        EXPECT_EQ(floorLines > 0, c.floor);
    }
    auto const ramp = line(flat, V3(0, 0, 0), V3(10, 3, -1));
    double ulo, uhi, lo, hi;
    EXPECT_FALSE(ramp->rowFloor(2, 0, &ulo, &uhi, &lo, &hi));
}

// The axis turning 30 degrees on a straight move.
TEST(ToolShapeTest, TurningAxisMatchesBruteForce)
{
    double const tol = 0.01;
    RevolvedShape const tool = makeEndMill(8, 4, 16, 0.01);  // ball + cylinder
    V3 const a(0, 0, 0), b(20, 5, 2);
    V3 const A(0, 0, 1), B(std::sin(M_PI / 6), 0, std::cos(M_PI / 6));
    auto const s = sweepLinear(tool, Pose{a, A}, Pose{b, B}, tol);
    auto path = [&](double t) {
        double const th = t * M_PI / 6;
        return ToolAt{a + t * (b - a), V3(std::sin(th), 0, std::cos(th))};
    };
    int const n = 2000;
    // Between samples a point 16 mm up the tool moves by the tip's step and
    // the turn.
    double const step = (norm(b - a) + 16 * M_PI / 6) / n;
    int const hits = checkAgainstBruteForce(*s, tool, path, n, tol + step / 2 + 1e-3, tol + 1e-3, 45, 5);
    EXPECT_GT(hits, 15);
}

// Holders, shanks and drills from outlines: a step, an overhang (the
// outline runs back down: taken by the largest radius at each height) and a
// drill point.
TEST(ToolShapeTest, OutlineSolidsTakeTheLargestRadiusAtEachHeight)
{
    struct Line {
        int axis;
        double u, v;
        bool hit;
        double lo, hi;
    };
    struct Case {
        std::vector<std::pair<double, double>> outline;
        std::vector<Line> lines;
    };
    double const tipH = 4 * std::tan((90 - 59) * M_PI / 180);  // 118 degree point, D8
    Case const cases[] = {
        // a shank stepping out to a collar
        {{{0, 0}, {5, 0}, {5, 10}, {12, 10}, {12, 30}, {0, 30}},
         {{2, 3, 0, true, 0, 30}, {2, 8, 0, true, 10, 30}, {2, 0, 12.5, false, 0, 0}, {0, 0, 5, true, -5, 5},
          {0, 0, 20, true, -12, 12}, {1, 25, 0, true, -12, 12}}},
        // an overhang: up at radius 8, out to 20, back down to 10, out to 25
        {{{0, 0}, {8, 0}, {8, 20}, {20, 20}, {20, 10}, {25, 10}, {25, 40}, {0, 40}},
         {{2, 5, 0, true, 0, 40}, {2, 15, 0, true, 10, 40}, {2, 0, 22, true, 10, 40}, {2, 26, 0, false, 0, 0},
          {0, 0, 5, true, -8, 8}, {0, 0, 15, true, -25, 25}, {0, 0, 30, true, -25, 25}}},
        // a drill: point, body, shank
        {{{0, 0}, {4, tipH}, {4, 30}, {3, 30}, {3, 45}, {0, 45}},
         {{2, 2, 0, true, tipH / 2, 45}, {2, 0, 3.5, true, tipH * 3.5 / 4, 30}, {0, 0, tipH / 4, true, -1, 1},
          {0, 0, 40, true, -3, 3}}},
    };
    for (Case const& c : cases) {
        RevolvedShape const shape = makeOutlineSolid(c.outline);
        auto const s = placeShape(shape, Pose{});
        for (Line const& l : c.lines) {
            SCOPED_TRACE(testing::Message() << "outline of " << c.outline.size() << " points, axis " << l.axis
                                            << " at " << l.u << ", " << l.v);
            expectOneRange(*s, l.axis, l.u, l.v, l.hit, l.lo, l.hi, 1e-9);
        }
    }
}

// Moves the closed form has to take apart: none at all, along the tool's
// axis, along the line met, and a tilted plunge.
TEST(ToolShapeTest, DegenerateMoves)
{
    RevolvedShape const tool = makeEndMill(10, 0, 25, 0.01);
    V3 const up(0, 0, 1);
    V3 const tilt = normalized(V3(1, 0, 1));
    struct Case {
        V3 a, b, axis;
        int line;
        double u, v;
        bool hit;
        double lo, hi;
    } const cases[] = {
        {V3(0, 0, 10), V3(0, 0, 10), up, 2, 3, 0, true, 10, 35},      // at rest
        {V3(0, 0, 10), V3(0, 0, 10), up, 0, 0, 10, true, -5, 5},
        {V3(0, 0, 30), V3(0, 0, 15), up, 2, 3, 4, true, 15, 55},      // plunge
        {V3(0, 0, 30), V3(0, 0, 15), up, 0, 4, 14.9, false, 0, 0},
        {V3(0, 0, 30), V3(0, 0, 15), up, 0, 4, 15.1, true, -3, 3},
        {V3(0, 0, 0), V3(0, 20, 0), up, 1, 0, 3, true, -4, 24},        // along the y line met
        // up the tilted axis: the start's bottom face bounds the lines
        {V3(0, 0, 0), V3(10, 0, 10), tilt, 0, 0, 0.5, true, -0.5, 0.5 + 5 * std::sqrt(2.0)},
        {V3(0, 0, 0), V3(10, 0, 10), tilt, 2, 0, 0, true, 0, 5 * std::sqrt(2.0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "move to " << c.b.x << "," << c.b.y << "," << c.b.z << " line " << c.line
                                        << " at " << c.u << ", " << c.v);
        auto const s = sweepLinear(tool, Pose{c.a, c.axis}, Pose{c.b, c.axis}, 0.01);
        expectOneRange(*s, c.line, c.u, c.v, c.hit, c.lo, c.hi, 1e-9);
    }
}

TEST(ToolShapeTest, UnionMergesItsParts)
{
    RevolvedShape const tool = makeEndMill(10, 0, 10, 0.01);
    UnionShape u;
    EXPECT_TRUE(u.empty());
    u.addShape(placeShape(tool, Pose{V3(0, 0, 0)}));
    u.addShape(placeShape(tool, Pose{V3(0, 0, 8)}));   // overlaps the first
    u.addShape(placeShape(tool, Pose{V3(0, 0, 30)}));  // apart
    auto const r = rangesOf(u, 2, 1, 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0].lo, 0, 1e-9);
    EXPECT_NEAR(r[0].hi, 18, 1e-9);
    EXPECT_NEAR(r[1].lo, 30, 1e-9);
    EXPECT_NEAR(r[1].hi, 40, 1e-9);
    EXPECT_NEAR(u.bounds().hi.z, 40, 1e-9);
    EXPECT_TRUE(rangesOf(u, 2, 6, 0).empty());
}

TEST(ToolShapeTest, RefusesBadTools)
{
    std::function<void()> const bad[] = {
        [] { makeEndMill(0, 0, 10, 0.01); },
        [] { makeEndMill(-6, 0, 10, 0.01); },
        [] { makeEndMill(6, 0, 0, 0.01); },
        [] { makeEndMill(6, 3.5, 10, 0.01); },
        [] { makeEndMill(6, -1, 10, 0.01); },
        [] { makeEndMill(6, 1, 10, 0); },
        [] { makeEndMill(std::nan(""), 0, 10, 0.01); },
        [] { makeOutlineSolid({{0, 0}, {-1, 5}}); },
        [] { sweepLinear(makeEndMill(6, 0, 10, 0.01), Pose{V3(), V3(0, 0, 1)}, Pose{V3(), V3(1, 0, 0)}, 0); },
    };
    for (auto const& f : bad)
        EXPECT_THROW(f(), std::invalid_argument);
    EXPECT_TRUE(makeOutlineSolid({}).empty());
}

// Vertical tools on 3-axis moves take shorter closed forms; a hair of tilt
// sends the same lines through the general one: both must agree.
TEST(ToolShapeTest, VerticalToolsAgreeWithTheGeneralForm)
{
    RevolvedShape const bull = makeEndMill(10, 2, 25, 0.01);
    RevolvedShape const flat = makeEndMill(8, 0, 20, 0.01);
    RevolvedShape const drill = makeOutlineSolid({{0, 0}, {4, 2.4}, {4, 30}, {3, 30}, {3, 45}, {0, 45}});
    RevolvedShape const bore = makeOutlineSolid({{0, 0}, {9, 0}, {6, 10}, {6, 20}, {0, 20}});  // narrowing up
    V3 const up(0, 0, 1), hair = normalized(V3(1e-9, -2e-9, 1));
    struct Case {
        RevolvedShape const* tool;
        V3 a, b;
    } const cases[] = {
        {&bull, V3(0, 0, 0), V3(30, 20, 0)},   // across, with cones
        {&bull, V3(0, 0, 0), V3(0, 0, 0)},     // at rest
        {&flat, V3(0, 0, 10), V3(25, -5, 2)},  // ramp
        {&flat, V3(0, 0, 10), V3(0, 0, -3)},   // plunge
        {&drill, V3(5, 5, 30), V3(5, 5, 0)},   // drilling
        {&drill, V3(0, 0, 0), V3(-20, 10, 0)},
        {&bore, V3(0, 0, 0), V3(15, 15, 0)},
        {&flat, V3(0, 7, 3), V3(12, 7, 3)},    // the tip on x = 0, level along x
        {&flat, V3(-3, 0, 2), V3(-3, 9, 2)},   // and on y = 0, level along y
        {&flat, V3(4, -6, 0), V3(-8, 3, 0)},   // level and slanted, the tip on z = 0
        {&flat, V3(4, 0, 0), V3(9, 0, 6)},     // a ramp from y = 0 and z = 0
        {&flat, V3(6, 4, 1), V3(-7, -9, 1)},   // level, back along both axes
        {&flat, V3(2, 5, 1), V3(2, -8, 1)},    // level, back along y
    };
    std::mt19937 rng(9);
    int compared = 0;
    for (Case const& c : cases) {
        auto const fast = sweepLinear(*c.tool, Pose{c.a, up}, Pose{c.b, up}, 0.01);
        auto const slow = sweepLinear(*c.tool, Pose{c.a, hair}, Pose{c.b, hair}, 0.01);
        Box3 const b = fast->bounds();
        for (int i = 0; i < 120; ++i) {
            int const axis = i % 3;
            int const pa = (axis + 1) % 3, qa = (axis + 2) % 3;
            double u = std::uniform_real_distribution<double>(b.lo[pa], b.hi[pa])(rng);
            double v = std::uniform_real_distribution<double>(b.lo[qa], b.hi[qa])(rng);
            // Some lines through the start's own coordinates, where the
            // line's offset off the tip is zero in one part.
            if (i >= 90 && pa != 2)
                u = c.a[pa];
            if (i >= 105 && qa != 2)
                v = c.a[qa];
            auto const f = rangesOf(*fast, axis, u, v);
            auto const s = rangesOf(*slow, axis, u, v);
            SCOPED_TRACE(testing::Message() << "move to " << c.b.x << "," << c.b.y << "," << c.b.z << " axis " << axis
                                            << " at " << u << ", " << v);
            ASSERT_EQ(f.size(), s.size());
            for (std::size_t j = 0; j < f.size(); ++j) {
                EXPECT_NEAR(f[j].lo, s[j].lo, 1e-5);
                EXPECT_NEAR(f[j].hi, s[j].hi, 1e-5);
            }
            compared += !f.empty();
        }
    }
    EXPECT_GT(compared, 250);
}

// A single cylinder on a straight move takes shortcuts of the general
// closed form (lines across a level move, lines up its axis): every line
// must get the general form's bits, the STL depends on them.

namespace {

// A sweep's one piece with its shortcuts turned off: it answers by the
// general form.
SweepSolid::Piece generalPiece(SweepSolid const& sweep)
{
    SweepSolid::Piece plain = sweep.piece(0);
    for (int a = 0; a < 3; ++a) {
        auto& P = plain.ax[a];
        // A fast piece's slabs are made as asked; the general form reads them kept.
        if (P.fast)
            plain.slabsOf(a, &P.n1u, &P.n1v, &P.lo1, &P.hi1, &P.n2u, &P.n2v, &P.lo2, &P.hi2);
        P.fast = P.alongFast = P.rampFast = false;
    }
    return plain;
}

// A piece's range on a line by the general form, clipped to its span as
// ranges() clips it.
std::vector<Range> generalRange(SweepSolid::Piece const& plain, int axis, double u, double v)
{
    std::vector<Range> want;
    double lo, hi, stepDistance = -1;
    AxisSpan const& sp = plain.span[axis];
    if (!sp.misses(u, v) && plain.range(axis, u, v, &lo, &hi, &stepDistance)) {
        lo = std::max(lo, sp.alo);
        hi = std::min(hi, sp.ahi);
        if (lo <= hi)
            want.push_back({lo, hi});
    }
    return want;
}

}  // namespace

TEST(ToolShapeTest, ShortcutsOfACylinderGiveTheGeneralFormsBits)
{
    RevolvedShape const flat = makeEndMill(8, 0, 20, 0.01);  // its bottom a hair below the tip
    RevolvedShape const plug = makeOutlineSolid({{0, 0}, {4, 0}, {4, 20}, {0, 20}});  // bottom on the tip
    V3 const up(0, 0, 1), down(0, 0, -1);
    struct Case {
        V3 a, b, axis;
        RevolvedShape const* tool = nullptr;
    } const cases[] = {
        {V3(1.05, 2.35, 3), V3(21.05, 2.35, 3), up},      // level along +x
        {V3(1.05, 2.35, 3), V3(-15.3, 2.35, 3), up},      // along -x
        {V3(1.05, 2.35, 3), V3(1.05, 17.2, 3), up},       // along +y
        {V3(1.05, 2.35, 3), V3(1.05, -9.9, 3), up},       // along -y
        {V3(1.05, 2.35, 3), V3(13.7, -8.45, 3), up},      // slanted
        {V3(-4.2, 6.1, 0), V3(9.3, 11.8, 0), up},         // slanted, the tip on z = 0
        {V3(1.05, 2.35, 3), V3(1.05 + 1e-7, 2.35, 3), up},  // a hair of a move
        {V3(1.05, 2.35, 3), V3(1.05, 2.35, 3), up},       // at rest
        {V3(0, 0, 2), V3(12, 5, 2), up},                  // from the origin's lines
        {V3(3.3, 1.1, 25), V3(-6.6, 8.8, 25), down},      // hanging tool
        {V3(1.05, 2.35, 3), V3(14.2, 7.65, 0.5), up},     // ramp
        {V3(14.2, 7.65, 0.5), V3(1.05, 2.35, 3), up},     // ramp up
        {V3(3.3, 1.1, 25), V3(-6.6, 8.8, 21.5), down},    // hanging tool's ramp
        {V3(1.05, 2.35, 3), V3(1.05, 2.35, -4), up},      // plunge
        {V3(1.05, 2.35, -4), V3(1.05, 2.35, 3), up},      // retract
        {V3(1.05, 2.35, 3), V3(14.2, 7.65, 0.5), up, &plug},
        {V3(1.05, 2.35, 3), V3(-7.3, 2.35, 3), up, &plug},
    };
    std::mt19937 rng(60);
    int met = 0;
    for (Case const& c : cases) {
        auto const shape = sweepLinear(c.tool ? *c.tool : flat, Pose{c.a, c.axis}, Pose{c.b, c.axis}, 0.01);
        auto const* sweep = dynamic_cast<SweepSolid const*>(shape.get());
        ASSERT_NE(sweep, nullptr);
        ASSERT_EQ(sweep->pieceCount(), 1u);
        SweepSolid::Piece const plain = generalPiece(*sweep);
        Box3 const b = shape->bounds();
        for (int axis = 0; axis < 3; ++axis) {
            int const pa = (axis + 1) % 3, qa = (axis + 2) % 3;
            // Cell centres as a grid would ask them, the move's own
            // coordinates, and some anywhere (past the bounds too).
            std::vector<double> us, vs;
            for (double u = std::floor(b.lo[pa]) - 0.05; u <= b.hi[pa] + 0.1; u += 0.1)
                us.push_back(u);
            for (double v = std::floor(b.lo[qa]) - 0.05; v <= b.hi[qa] + 0.1; v += 0.1)
                vs.push_back(v);
            for (V3 const& p : {c.a, c.b})
                us.push_back(p[pa]), vs.push_back(p[qa]);
            for (int i = 0; i < 40; ++i) {
                us.push_back(std::uniform_real_distribution<double>(b.lo[pa] - 1, b.hi[pa] + 1)(rng));
                vs.push_back(std::uniform_real_distribution<double>(b.lo[qa] - 1, b.hi[qa] + 1)(rng));
            }
            for (double u : us)
                for (double v : vs) {
                    std::vector<Range> got;
                    shape->ranges(axis, u, v, got);
                    std::vector<Range> const want = generalRange(plain, axis, u, v);
                    ASSERT_EQ(got.size(), want.size()) << "axis " << axis << " at " << u << ", " << v;
                    // The piece's own shortcuts (the steps of a helix take
                    // them), on the lines within its span as its callers ask.
                    AxisSpan const& sp = plain.span[axis];
                    if (!sp.misses(u, v)) {
                        double plo = 0, phi = 0, pd = -1, qlo = 0, qhi = 0, qd = -1;
                        bool const pm = sweep->piece(0).range(axis, u, v, &plo, &phi, &pd);
                        bool const qm = plain.range(axis, u, v, &qlo, &qhi, &qd);
                        ASSERT_EQ(pm, qm) << "axis " << axis << " at " << u << ", " << v;
                        if (pm) {
                            EXPECT_EQ(std::memcmp(&plo, &qlo, sizeof plo), 0) << "axis " << axis << " at " << u;
                            EXPECT_EQ(std::memcmp(&phi, &qhi, sizeof phi), 0) << "axis " << axis << " at " << u;
                        }
                    }
                    if (!got.empty()) {
                        ++met;
                        ASSERT_EQ(std::memcmp(&got[0], &want[0], sizeof(Range)), 0)
                            << "axis " << axis << " at " << u << ", " << v << ": " << got[0].lo << " " << got[0].hi
                            << " against " << want[0].lo << " " << want[0].hi;
                    }
                }
        }
    }
    EXPECT_GT(met, 100000);
}

// A level move's lines across take each end of their chord from the one
// term that wins it, away from the rows where the winner changes (a side
// touching a disc, a disc's top or bottom): the rows about those, a hair
// to a few cells off, must still get the general form's bits.
TEST(ToolShapeTest, LevelMovesKeepTheGeneralFormsBitsWhereTheChordsEndChangesTerm)
{
    struct Case {
        V3 a, b;
        double diameter;
    } const cases[] = {
        {V3(1.05, 2.35, 3), V3(13.7, 14.95, 3), 8},            // 45 degrees
        {V3(1.05, 2.35, 3), V3(21.05, 3.7485, 3), 8},          // 4 degrees off x
        {V3(1.05, 2.35, 3), V3(-18.5, 6.5056, 3), 6},          // 12 degrees off -x
        {V3(1.05, 2.35, 3), V3(1.1, 2.65, 3), 8},              // short and steep
        {V3(1.05, 2.35, 3), V3(1.0514, 2.3514, 3), 8},         // a hair of a move
        {V3(480.3, -350.7, 12), V3(470.1, -340.2, 12), 3},     // far from the origin
        {V3(-7.25, 0.4, -2), V3(-3.1, -6.6, -2), 1},           // a small tool
        {V3(2, 3, 4), V3(30, 11, 4), 20},                      // a large one
    };
    double const offs[] = {0, 1e-9, 1e-7, 1e-6, 1e-5, 5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 3e-3, 1e-2, 3e-2};
    // And moves of any direction, length, size and place.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    std::mt19937 rng(62);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 150; ++i) {
        V3 const a(1200 * unit(rng) - 600, 1200 * unit(rng) - 600, 40 * unit(rng) - 20);
        double const angle = 2 * M_PI * unit(rng), length = std::pow(10, 5 * unit(rng) - 3);
        all.push_back({a, V3(a.x + length * std::cos(angle), a.y + length * std::sin(angle), a.z), 0.5 + 24 * unit(rng)});
    }
    int compared = 0;
    for (Case const& c : all) {
        RevolvedShape const tool = makeEndMill(c.diameter, 0, 20, 0.01);
        auto const shape = sweepLinear(tool, Pose{c.a, V3(0, 0, 1)}, Pose{c.b, V3(0, 0, 1)}, 0.01);
        auto const* sweep = dynamic_cast<SweepSolid const*>(shape.get());
        ASSERT_NE(sweep, nullptr);
        ASSERT_EQ(sweep->pieceCount(), 1u);
        SweepSolid::Piece const plain = generalPiece(*sweep);
        double const r = 0.5 * c.diameter;
        V3 const d = normalized(V3(c.b.x - c.a.x, c.b.y - c.a.y, 0));
        for (int axis = 0; axis < 2; ++axis) {
            int const j = 1 - axis;  // the row's coordinate
            double const mj = std::abs(j == 1 ? d.x : -d.y);
            std::vector<double> rows;
            for (V3 const& p : {c.a, c.b})
                for (double o : {-r, r, -r * mj, r * mj})
                    for (double e : offs) {
                        rows.push_back(p[j] + o + e);
                        rows.push_back(p[j] + o - e);
                    }
            for (double row : rows)
                for (double z : {c.a.z + 0.5, c.a.z + 7.25}) {
                    double const u = axis == 0 ? row : z, v = axis == 0 ? z : row;
                    std::vector<Range> got;
                    shape->ranges(axis, u, v, got);
                    std::vector<Range> const want = generalRange(plain, axis, u, v);
                    ASSERT_EQ(got.size(), want.size()) << "axis " << axis << " row " << row << " to " << c.b.x;
                    if (!got.empty()) {
                        ++compared;
                        ASSERT_EQ(std::memcmp(&got[0], &want[0], sizeof(Range)), 0)
                            << "axis " << axis << " row " << row << " to " << c.b.x << ": " << got[0].lo << " "
                            << got[0].hi << " against " << want[0].lo << " " << want[0].hi;
                    }
                }
        }
    }
    EXPECT_GT(compared, 50000);
}

TEST(ToolShapeTest, PieceListsKeepEveryElementAsTheyGrowAndShrink)
{
    // Past the element held in place the list moves to the heap, and
    // shrinking copies again: each must keep every element.
    for (int n : {0, 1, 2, 3, 5, 17}) {
        FirstInPlace<Range> list;
        for (int i = 0; i < n; ++i)
            list.grow() = Range{double(i), i + 0.5};
        if (n == 3)
            list.reserve(40);
        list.shrinkToFit();
        ASSERT_EQ(list.size(), std::size_t(n));
        EXPECT_EQ(list.empty(), n == 0);
        int i = 0;
        for (Range const& r : list) {
            EXPECT_EQ(r.lo, double(i)) << n;
            EXPECT_EQ(r.hi, i + 0.5) << n;
            ++i;
        }
        EXPECT_EQ(i, n);
    }
}

TEST(ToolShapeTest, SolidsAnswerAlikeWhateverTheirMemoryHeldBefore)
{
    // A solid is made without zeroing: a field read before it is set would
    // answer differently in memory that held other bytes.
    RevolvedShape const flat = makeEndMill(6, 0, 20, 0.01);
    RevolvedShape const ball = makeEndMill(6, 3, 20, 0.01);
    RevolvedShape const bull = makeEndMill(8, 1, 20, 0.05);
    V3 const up(0, 0, 1), tilted = normalized(V3(0.3, -0.2, 1));
    struct Case {
        RevolvedShape const* tool;
        V3 a, b, axis;
    } const cases[] = {
        {&flat, V3(1.05, 2.35, 3), V3(11.05, 2.35, 3), up},   // level along x
        {&flat, V3(1.05, 2.35, 3), V3(1.05, -7.2, 3), up},    // level along y
        {&flat, V3(1.05, 2.35, 3), V3(9.7, -4.45, 3), up},    // slanted
        {&flat, V3(1.05, 2.35, 3), V3(8.2, 5.65, 0.5), up},   // ramp
        {&flat, V3(1.05, 2.35, 3), V3(1.05, 2.35, -4), up},   // plunge
        {&flat, V3(1.05, 2.35, 3), V3(1.05, 2.35, 3), up},    // at rest
        {&ball, V3(-2.5, 1.2, 2), V3(6.5, 4.1, 1.5), up},     // ball and shank
        {&bull, V3(0.4, 0.3, 2), V3(7.9, 0.3, 2), up},        // many pieces
        {&flat, V3(0.4, 0.3, 2), V3(6.1, 3.3, 1), tilted},    // tilted axis
    };
    alignas(SweepSolid) static unsigned char memory[sizeof(SweepSolid)];
    auto bits = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    int met = 0;
    for (bool twoSteps : {false, true}) {
        for (Case const& c : cases) {
            // What each solid answers, in full, as bits.
            auto answers = [&](unsigned char fill) {
                std::memset(memory, fill, sizeof memory);
                auto* s = new (memory) SweepSolid;
                s->addStep(*c.tool, c.a, c.b, c.axis);
                if (twoSteps)
                    s->addStep(*c.tool, c.b, c.b + V3(0.7, -0.4, 0), c.axis);
                s->finish();
                std::vector<std::uint64_t> out;
                Box3 const b = s->bounds();
                for (int i = 0; i < 3; ++i)
                    out.insert(out.end(), {bits(b.lo[i]), bits(b.hi[i])});
                double zlo = 0, zhi = 0;
                out.push_back(s->heightSpan(&zlo, &zhi) ? bits(zlo) ^ (bits(zhi) << 1) : 0);
                std::vector<Range> r;
                for (int axis = 0; axis < 3; ++axis) {
                    int const pa = (axis + 1) % 3, qa = (axis + 2) % 3;
                    for (double v = b.lo[qa] - 0.15; v <= b.hi[qa] + 0.2; v += 0.3) {
                        double ulo = -1e9, uhi = 1e9, hlo = 0, hhi = 0;
                        s->rowSpan(axis, v, &ulo, &uhi);
                        out.insert(out.end(), {bits(ulo), bits(uhi)});
                        Range flatR{0, 0};
                        ulo = uhi = 0;
                        out.push_back(s->rowFlat(axis, v, &ulo, &uhi, &flatR));
                        out.insert(out.end(), {bits(ulo), bits(uhi), bits(flatR.lo), bits(flatR.hi)});
                        ulo = uhi = 0;
                        out.push_back(s->startHole(axis, v, &ulo, &uhi));
                        out.insert(out.end(), {bits(ulo), bits(uhi)});
                        ulo = -1e9, uhi = 1e9;
                        s->rowReach(axis, v, &ulo, &uhi, true, &hlo, &hhi);
                        out.insert(out.end(), {bits(ulo), bits(uhi), bits(hlo), bits(hhi)});
                        for (double u = b.lo[pa] - 0.15; u <= b.hi[pa] + 0.2; u += 0.3) {
                            r.clear();
                            s->ranges(axis, u, v, r);
                            met += !r.empty();
                            out.push_back(r.size());
                            for (Range const& x : r)
                                out.insert(out.end(), {bits(x.lo), bits(x.hi)});
                        }
                    }
                }
                s->~SweepSolid();
                return out;
            };
            EXPECT_EQ(answers(0x00), answers(0xa5)) << c.a.x << " " << c.b.x << " two steps " << twoSteps;
            EXPECT_EQ(answers(0x00), answers(0xff)) << c.a.x << " " << c.b.x << " two steps " << twoSteps;
        }
    }
    EXPECT_GT(met, 1000);
}
