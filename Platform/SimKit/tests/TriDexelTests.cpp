// The tri-dexel model against solids whose lines are known in closed form:
// exact volumes of boxes, the lattice error of round solids, the cut
// numbers of new faces, exact undo, contact with its tolerance, results
// that do not depend on the thread count, and undercuts kept in all grids.
#include "Platform/SimKit/TriDexel.h"

#include "Platform/SimKit/ToolShape.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>

using namespace simkit;

namespace {

constexpr double kPi = 3.14159265358979323846;

Box3 box(V3 lo, V3 hi)
{
    Box3 b;
    b.add(lo);
    b.add(hi);
    return b;
}

struct BoxShape : RayShape {
    V3 lo, hi;
    BoxShape(V3 l, V3 h) : lo(l), hi(h) {}
    Box3 bounds() const override { return box(lo, hi); }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        int na = nextAxis(axis), nna = nextNextAxis(axis);
        if (u >= lo[na] && u <= hi[na] && v >= lo[nna] && v <= hi[nna])
            out.push_back(Range{lo[axis], hi[axis]});
    }
};

struct SphereShape : RayShape {
    V3 c;
    double r;
    SphereShape(V3 c_, double r_) : c(c_), r(r_) {}
    Box3 bounds() const override { return box(c - V3(r, r, r), c + V3(r, r, r)); }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        double du = u - c[nextAxis(axis)], dv = v - c[nextNextAxis(axis)];
        double h2 = r * r - du * du - dv * dv;
        if (h2 > 0)
            out.push_back(Range{c[axis] - std::sqrt(h2), c[axis] + std::sqrt(h2)});
    }
};

// A round bar along axis `ax` through `c`, from c[ax] + h0 to c[ax] + h1.
struct CylinderShape : RayShape {
    int ax;
    V3 c;
    double r, h0, h1;
    CylinderShape(int ax_, V3 c_, double r_, double h0_, double h1_) : ax(ax_), c(c_), r(r_), h0(h0_), h1(h1_) {}
    Box3 bounds() const override
    {
        V3 lo = c - V3(r, r, r), hi = c + V3(r, r, r);
        lo[ax] = c[ax] + h0;
        hi[ax] = c[ax] + h1;
        return box(lo, hi);
    }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        int na = nextAxis(axis), nna = nextNextAxis(axis);
        if (axis == ax) {
            double du = u - c[na], dv = v - c[nna];
            if (du * du + dv * dv < r * r)
                out.push_back(Range{c[ax] + h0, c[ax] + h1});
            return;
        }
        // One of the line's two coordinates runs along the bar, the other across.
        double along = na == ax ? u : v, across = na == ax ? v - c[nna] : u - c[na];
        if (along < c[ax] + h0 || along > c[ax] + h1)
            return;
        double h2 = r * r - across * across;
        if (h2 > 0)
            out.push_back(Range{c[axis] - std::sqrt(h2), c[axis] + std::sqrt(h2)});
    }
};

TriDexel stock(V3 lo, V3 hi, double cell)
{
    TriDexel m(box(lo, hi), cell);
    m.add(BoxShape(lo, hi), kInitialFace);
    return m;
}

// Every line of every grid, segment by segment, bit for bit.
void expectSameLines(TriDexel const& a, TriDexel const& b)
{
    ASSERT_EQ(a.count(0), b.count(0));
    ASSERT_EQ(a.count(1), b.count(1));
    ASSERT_EQ(a.count(2), b.count(2));
    for (int ax = 0; ax < 3; ++ax)
        for (int q = 0; q < a.count(nextNextAxis(ax)); ++q)
            for (int p = 0; p < a.count(nextAxis(ax)); ++p) {
                std::size_t na, nb;
                Segment const* sa = a.segments(ax, p, q, &na);
                Segment const* sb = b.segments(ax, p, q, &nb);
                ASSERT_EQ(na, nb) << "axis " << ax << " line " << p << "," << q;
                for (std::size_t i = 0; i < na; ++i) {
                    ASSERT_EQ(sa[i].lo, sb[i].lo);
                    ASSERT_EQ(sa[i].hi, sb[i].hi);
                    ASSERT_EQ(sa[i].loCut, sb[i].loCut);
                    ASSERT_EQ(sa[i].hiCut, sb[i].hiCut);
                }
            }
}

// Every line of `m` replaced by the same line of `from`, one by one.
void replaceEveryLine(TriDexel& m, TriDexel const& from)
{
    for (int ax = 0; ax < 3; ++ax)
        for (int q = 0; q < m.count(nextNextAxis(ax)); ++q)
            for (int p = 0; p < m.count(nextAxis(ax)); ++p) {
                std::size_t n;
                Segment const* s = from.segments(ax, p, q, &n);
                m.replaceLine(ax, p, q, s, n);
            }
}

// Runs `body` with the pass across z keeping its columns' summaries where
// it does by default (long tools only) and once more keeping them for
// every shape, so small models take both paths.
template <class F>
void eachWayOfSumming(F&& body)
{
    int const normal = TriDexel::setSummedReach(0);
    for (int from : {normal, 0}) {
        SCOPED_TRACE(testing::Message() << "summaries for shapes " << from << " cells high");
        TriDexel::setSummedReach(from);
        body();
    }
    TriDexel::setSummedReach(normal);
}

// Every x and y line of `m` that `shape` meets by more than `tolerance`,
// each line asked and walked in full, in (axis, q, p) order. Lines within
// a hair of the shape's bounds are left out: on its faces, rounding tells
// whether the lattice takes them.
std::vector<LineContacts::Line> contactsByHand(TriDexel const& m, RayShape const& shape, double tolerance)
{
    std::vector<LineContacts::Line> met;
    std::vector<Range> r;
    Box3 const b = shape.bounds();
    auto inside = [&](int axis, double c) { return c > b.lo[axis] + 1e-9 && c < b.hi[axis] - 1e-9; };
    for (int ax : {0, 1})
        for (int q = 0; q < m.count(nextNextAxis(ax)); ++q)
            for (int p = 0; p < m.count(nextAxis(ax)); ++p) {
                if (!inside(nextAxis(ax), m.coord(nextAxis(ax), p)) ||
                    !inside(nextNextAxis(ax), m.coord(nextNextAxis(ax), q)))
                    continue;
                std::size_t n;
                Segment const* s = m.segments(ax, p, q, &n);
                r.clear();
                shape.ranges(ax, m.coord(nextAxis(ax), p), m.coord(nextNextAxis(ax), q), r);
                bool meets = false;
                for (std::size_t i = 0; i < n && !meets; ++i)
                    for (Range const& x : r)
                        meets = meets || std::min(s[i].hi, x.hi) - std::max(s[i].lo, x.lo) > tolerance;
                if (meets)
                    met.push_back(LineContacts::Line{static_cast<std::int8_t>(ax), p, q,
                                                     std::vector<Segment>(s, s + n)});
            }
    return met;
}

// The lines across z `shape` meets on `m` and on `plain`, bit for bit, and
// as every line asked and walked in full; whether it met any.
bool expectSameContacts(TriDexel const& m, TriDexel const& plain, RayShape const& shape)
{
    LineContacts a, b;
    a.tolerance = b.tolerance = 0.01;
    m.contactsAcross(shape, a);
    plain.contactsAcross(shape, b);
    auto byLine = [](LineContacts::Line const& x, LineContacts::Line const& y) {
        return std::make_tuple(x.axis, x.q, x.p) < std::make_tuple(y.axis, y.q, y.p);
    };
    std::sort(a.lines.begin(), a.lines.end(), byLine);
    std::sort(b.lines.begin(), b.lines.end(), byLine);
    std::vector<LineContacts::Line> const byHand = contactsByHand(plain, shape, a.tolerance);
    std::vector<LineContacts::Line const*> offFaces;
    Box3 const bounds = shape.bounds();
    for (LineContacts::Line const& l : b.lines) {
        double const u = plain.coord(nextAxis(l.axis), l.p), v = plain.coord(nextNextAxis(l.axis), l.q);
        int const nu = nextAxis(l.axis), nv = nextNextAxis(l.axis);
        if (u > bounds.lo[nu] + 1e-9 && u < bounds.hi[nu] - 1e-9 && v > bounds.lo[nv] + 1e-9 &&
            v < bounds.hi[nv] - 1e-9)
            offFaces.push_back(&l);
    }
    EXPECT_EQ(byHand.size(), offFaces.size());
    for (std::size_t i = 0; i < std::min(byHand.size(), offFaces.size()); ++i)
        EXPECT_TRUE(byHand[i].axis == offFaces[i]->axis && byHand[i].p == offFaces[i]->p &&
                    byHand[i].q == offFaces[i]->q)
            << "line " << i << " of those asked in full";
    EXPECT_EQ(b.lines.size(), a.lines.size());
    for (std::size_t i = 0; i < std::min(a.lines.size(), b.lines.size()); ++i) {
        LineContacts::Line const &x = a.lines[i], &y = b.lines[i];
        if (!(x.axis == y.axis && x.p == y.p && x.q == y.q && x.segments.size() == y.segments.size())) {
            ADD_FAILURE() << "line " << i;
            continue;
        }
        for (std::size_t k = 0; k < x.segments.size(); ++k)
            EXPECT_TRUE(x.segments[k].lo == y.segments[k].lo && x.segments[k].hi == y.segments[k].hi);
    }
    return !a.lines.empty();
}

double gridVolume(TriDexel const& m, int ax)
{
    double sum = 0;
    for (int q = 0; q < m.count(nextNextAxis(ax)); ++q)
        for (int p = 0; p < m.count(nextAxis(ax)); ++p) {
            std::size_t n;
            Segment const* s = m.segments(ax, p, q, &n);
            for (std::size_t i = 0; i < n; ++i)
                sum += s[i].hi - s[i].lo;
        }
    return sum * m.cell() * m.cell();
}

}  // namespace

TEST(TriDexel, ABoxFillsToItsExactVolumeInEveryGrid)
{
    // The lattice is padded and its lines fall between the box's faces.
    TriDexel m = stock(V3(0, 0, 0), V3(100, 100, 20), 0.1);
    EXPECT_EQ(1002, m.count(0));
    EXPECT_EQ(202, m.count(2));
    EXPECT_NEAR(-0.05, m.coord(0, 0), 1e-12);
    EXPECT_NEAR(200000.0, m.volume(), 1e-6);
    EXPECT_NEAR(200000.0, gridVolume(m, 0), 1e-6);
    EXPECT_NEAR(200000.0, gridVolume(m, 1), 1e-6);
    Box3 b = m.materialBounds();
    EXPECT_NEAR(0, b.lo.z, 1e-12);
    EXPECT_NEAR(20, b.hi.z, 1e-12);
    EXPECT_NEAR(100, b.hi.x, 1e-12);
    // Nothing reaches the padding, even from a shape larger than the model.
    TriDexel big(box(V3(0, 0, 0), V3(10, 10, 10)), 0.5);
    big.add(BoxShape(V3(-5, -5, -5), V3(15, 15, 15)), 3);
    EXPECT_NEAR(1000.0, big.volume(), 1e-9);
    std::size_t n;
    EXPECT_EQ(0u, (big.segments(2, 0, 5, &n), n));
    EXPECT_EQ(1u, (big.segments(2, 1, 5, &n), n));
    EXPECT_GT(m.memoryBytes(), m.lineCount(2) * 16);
    // A lattice too fine for its stock is refused before anything is allocated.
    EXPECT_THROW(TriDexel(box(V3(0, 0, 0), V3(1000, 1000, 1000)), 0.01), std::length_error);
    EXPECT_THROW(TriDexel(box(V3(0, 0, 0), V3(1, 1, std::numeric_limits<double>::infinity())), 0.1),
                 std::invalid_argument);
}

TEST(TriDexel, SubtractingABallRemovesItsVolumeAndMarksItsFaces)
{
    TriDexel m = stock(V3(0, 0, 0), V3(40, 40, 40), 0.2);
    double before = m.volume();
    double r = 10;
    double removed = m.subtract(SphereShape(V3(20, 20, 20), r), 7);
    EXPECT_NEAR(4.0 / 3.0 * kPi * r * r * r, removed, 4.0 / 3.0 * kPi * r * r * r * 0.002);
    EXPECT_NEAR(before - m.volume(), removed, 1e-9 * before);
    // Ends on the box's faces stay the stock's, ends inside are the ball's.
    for (int ax = 0; ax < 3; ++ax)
        for (int q = 0; q < m.count(nextNextAxis(ax)); ++q)
            for (int p = 0; p < m.count(nextAxis(ax)); ++p) {
                std::size_t n;
                Segment const* s = m.segments(ax, p, q, &n);
                for (std::size_t i = 0; i < n; ++i)
                    for (auto end : {std::make_pair(s[i].lo, s[i].loCut), std::make_pair(s[i].hi, s[i].hiCut)}) {
                        bool onFace = end.first == 0 || end.first == 40;
                        ASSERT_EQ(onFace ? kInitialFace : 7, end.second) << ax << " " << p << " " << q;
                    }
            }
    // The z line through the centre: below and above the ball.
    std::size_t n;
    Segment const* s = m.segments(2, m.nearest(0, 20.1), m.nearest(1, 20.1), &n);
    ASSERT_EQ(2u, n);
    EXPECT_NEAR(10.0, s[0].hi, 0.01);
    EXPECT_NEAR(30.0, s[1].lo, 0.01);
    // Intersecting keeps what lies in both: a ball in a box is the ball.
    TriDexel ball = stock(V3(0, 0, 0), V3(40, 40, 40), 0.2);
    ball.intersect(SphereShape(V3(20, 20, 20), r), 9);
    EXPECT_NEAR(removed, ball.volume(), 1e-9 * removed);
    s = ball.segments(1, m.nearest(2, 20.1), m.nearest(0, 20.1), &n);
    ASSERT_EQ(1u, n);
    EXPECT_EQ(9, s[0].loCut);
    // The model as a shape: the ball and what is left of the box make the box.
    m.add(DexelShape(ball), 9);
    expectSameLines(stock(V3(0, 0, 0), V3(40, 40, 40), 0.2), m);
}

TEST(TriDexel, SubtractThenRestoreGivesBackEveryLine)
{
    TriDexel m = stock(V3(0, 0, 0), V3(30, 20, 10), 0.25);
    m.subtract(CylinderShape(2, V3(15, 10, 0), 3, 4, 20), 1);
    TriDexel before = m;
    Removal r2, r3;
    double v2 = m.subtract(SphereShape(V3(10, 10, 10), 6), 2, &r2);
    double v3 = m.subtract(CylinderShape(0, V3(0, 10, 5), 2, -5, 40), 3, &r3);
    EXPECT_GT(v2, 0);
    EXPECT_EQ(v3, r3.volume);
    EXPECT_FALSE(r3.empty());
    m.restore(r3);
    m.restore(r2);
    expectSameLines(before, m);
    EXPECT_EQ(before.volume(), m.volume());
    // One record for two cuts through the same lines.
    Removal both;
    m.subtract(SphereShape(V3(10, 10, 10), 6), 2, &both);
    m.subtract(SphereShape(V3(12, 10, 10), 6), 3, &both);
    m.restore(both);
    expectSameLines(before, m);
    // A cut that misses records nothing.
    Removal none;
    EXPECT_EQ(0.0, m.subtract(SphereShape(V3(100, 100, 100), 2), 4, &none));
    EXPECT_TRUE(none.empty());
}

namespace {

// x lines along a row of holes drilled one at a time: each gains a segment
// per hole, so their blocks pass through every size, the last ones larger
// than any kept in chunks.
TriDexel drilledRow(int holes)
{
    TriDexel m = stock(V3(0, 0, 0), V3(0.5 * holes + 1, 4, 3), 0.1);
    for (int i = 0; i < holes; ++i)
        m.subtract(CylinderShape(2, V3(0.75 + 0.5 * i, 2, 0), 0.15, -1, 4), i + 1);
    return m;
}

}  // namespace

TEST(TriDexel, CopiesAndMovesOwnTheirLinesWhicheverThreadFillsOrFreesThem)
{
    TriDexel const ref = drilledRow(90);
    std::size_t n;
    ref.segments(0, ref.nearest(1, 2.01), ref.nearest(2, 1.51), &n);
    ASSERT_EQ(91u, n);
    // A copy outlives the model it was made from, filled, cut and freed on
    // another thread.
    TriDexel copy;
    std::thread([&] {
        TriDexel m = drilledRow(90);
        copy = m;
        m.subtract(BoxShape(V3(-1, -1, 1), V3(100, 5, 4)), 200);
    }).join();
    expectSameLines(ref, copy);
    // Moved out and back over a model holding lines of its own.
    TriDexel moved(std::move(copy));
    expectSameLines(ref, moved);
    EXPECT_TRUE(copy.emptyGrid());
    copy = drilledRow(3);
    copy = std::move(moved);
    expectSameLines(ref, copy);
    moved = copy;
    // A step back on eight threads gives the lines back, the long ones too,
    // and leaves the other copy alone.
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        Removal r;
        copy.subtract(BoxShape(V3(-1, 1.8, -1), V3(100, 2.2, 4)), 300, &r);
        copy.segments(0, copy.nearest(1, 2.01), copy.nearest(2, 1.51), &n);
        EXPECT_EQ(0u, n);
        expectSameLines(ref, moved);
        copy.restore(r);
        expectSameLines(ref, copy);
    }
    // A long line given two of its own segments, three again, two of its own
    // again, then all back.
    {
        int const p = copy.nearest(1, 2.01), q = copy.nearest(2, 1.51);
        Segment const* own = copy.segments(0, p, q, &n);
        std::vector<Segment> const all(own, own + n);
        for (std::size_t keep : {2, 3, 2}) {
            own = copy.segments(0, p, q, &n);
            copy.replaceLine(0, p, q, keep < n ? own + n - keep : all.data() + all.size() - keep, keep);
            Segment const* now = copy.segments(0, p, q, &n);
            ASSERT_EQ(keep, n);
            for (std::size_t i = 0; i < keep; ++i) {
                EXPECT_EQ(all[all.size() - keep + i].lo, now[i].lo);
                EXPECT_EQ(all[all.size() - keep + i].hiCut, now[i].hiCut);
            }
        }
        copy.replaceLine(0, p, q, all.data(), all.size());
        expectSameLines(ref, copy);
    }
    // One copy dies on another thread; the other still cuts as the original.
    auto dying = std::make_unique<TriDexel>(std::move(copy));
    std::thread([&] { dying.reset(); }).join();
    TriDexel cutRef = ref;
    SphereShape const ball(V3(20, 2, 1.5), 1.2);
    cutRef.subtract(ball, 400);
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        moved.subtract(ball, 400);
    }
    expectSameLines(cutRef, moved);
}

TEST(TriDexel, CuttingAndSteppingBackAgainAndAgainReusesOrGivesBackTheLinesMemory)
{
    for (int threads : {1, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        TriDexel m = stock(V3(0, 0, 0), V3(30, 30, 10), 0.1);
        TriDexel const before = m;
        std::size_t const base = m.memoryBytes();
        std::size_t cut = 0;
        for (int round = 0; round < 6; ++round) {
            // A slot at mid height: most lines it crosses go to two segments.
            Removal r;
            m.subtract(BoxShape(V3(2, 2, 4), V3(28, 28, 6)), 1, &r);
            if (round == 0)
                cut = m.memoryBytes();
            ASSERT_GT(cut, base);
            EXPECT_LE(m.memoryBytes(), cut + (cut - base) / 4) << "round " << round;
            m.restore(r);
            EXPECT_LE(m.memoryBytes(), cut + (cut - base) / 4) << "round " << round;
        }
        expectSameLines(before, m);
    }
}

TEST(TriDexel, BlocksGivenBackOnOneThreadAndTakenOnAnotherKeepTheirLinesApart)
{
    // One at work at a time: a thread given back many blocks of a size
    // passes the oldest on, and the one that cut them first takes them.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    TriDexel m = stock(V3(0, 0, 0), V3(30, 30, 10), 0.1);
    TriDexel ref = m;
    // Thousands of lines go to two segments, then back to one: too few
    // for the model to move its lines to new blocks.
    Removal r;
    m.subtract(BoxShape(V3(2, 2, 4), V3(10, 10, 6)), 1, &r);
    std::thread([&] { m.restore(r); }).join();
    // Lines to two segments and three, each its own: a block handed out
    // twice would show in the lines.
    auto cuts = [](TriDexel& t) {
        t.subtract(SphereShape(V3(15, 15, 5), 4.5), 2);
        t.subtract(SphereShape(V3(7, 7, 5), 3), 3);
        t.subtract(CylinderShape(0, V3(0, 15, 5), 1.5, -1, 31), 4);
        t.subtract(BoxShape(V3(10, -1, -1), V3(12, 31, 11)), 5);
    };
    cuts(m);
    cuts(ref);
    expectSameLines(ref, m);
}

TEST(TriDexel, LinesGrowingAlikeHoleAfterHoleKeepTheModelNearWhatTheyHold)
{
    // Rows of holes drilled a column at a time: the x lines through them
    // all gain a segment a column.
    int const columns = 24, rows = 12;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        TriDexel m = stock(V3(0, 0, 0), V3(columns + 1, rows + 1, 2), 0.1);
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j)
                m.subtract(CylinderShape(2, V3(1 + i, 1 + j, 0), 0.3, -1, 3), 1 + i * rows + j);
        std::size_t held = 0;
        for (int ax = 0; ax < 3; ++ax) {
            held += m.lineCount(ax) * 32;
            for (int q = 0; q < m.count(nextNextAxis(ax)); ++q)
                for (int p = 0; p < m.count(nextAxis(ax)); ++p) {
                    std::size_t n;
                    m.segments(ax, p, q, &n);
                    if (n >= 2)
                        held += n * sizeof(Segment) + 16;
                }
        }
        std::size_t n;
        m.segments(0, m.nearest(1, 1.01), m.nearest(2, 1.01), &n);
        ASSERT_EQ(std::size_t(columns + 1), n);
        EXPECT_LT(m.memoryBytes(), held + held / 4);
    }
}

TEST(TriDexel, RepeatedCutsAndTouchingPiecesDoNotFragmentLines)
{
    TriDexel m(box(V3(0, 0, 0), V3(20, 10, 10)), 0.1);
    // Two boxes that meet at x = 10 become one segment on every x line.
    m.add(BoxShape(V3(0, 0, 0), V3(10, 10, 10)), 1);
    m.add(BoxShape(V3(10 + 1e-12, 0, 0), V3(20, 10, 10)), 2);
    std::size_t n;
    Segment const* s = m.segments(0, 50, 50, &n);
    ASSERT_EQ(1u, n);
    EXPECT_EQ(1, s[0].loCut);
    EXPECT_EQ(2, s[0].hiCut);
    // A cut that stops a hair short of the top leaves no sliver there.
    TriDexel clean = m;
    m.subtract(BoxShape(V3(5, -1, 5), V3(15, 11, 10 - 3e-10)), 3);
    clean.subtract(BoxShape(V3(5, -1, 5), V3(15, 11, 11)), 3);
    expectSameLines(clean, m);
    s = m.segments(2, 100, 50, &n);
    ASSERT_EQ(1u, n);
    EXPECT_EQ(3, s[0].hiCut);
    // A line may be given its own segments back, fewer of them or one.
    TriDexel holes = stock(V3(0, 0, 0), V3(20, 10, 10), 0.5);
    for (double x : {4.0, 8.0, 12.0})
        holes.subtract(CylinderShape(2, V3(x, 5, 0), 1, -1, 11), 5);
    Segment const* row = holes.segments(0, 10, 10, &n);
    ASSERT_EQ(4u, n);
    Segment last = row[3], second = row[1];
    holes.replaceLine(0, 10, 10, row + 1, 3);
    row = holes.segments(0, 10, 10, &n);
    ASSERT_EQ(3u, n);
    EXPECT_EQ(last.lo, row[2].lo);
    holes.replaceLine(0, 10, 10, row, 1);
    row = holes.segments(0, 10, 10, &n);
    ASSERT_EQ(1u, n);
    EXPECT_EQ(second.lo, row[0].lo);
    EXPECT_EQ(second.hi, row[0].hi);
    // Meeting that floor again a hair lower changes nothing: the face keeps
    // the cut that made it.
    Removal again;
    EXPECT_EQ(0.0, m.subtract(BoxShape(V3(5, -1, 5 - 3e-10), V3(15, 11, 11)), 4, &again));
    EXPECT_TRUE(again.empty());
    expectSameLines(clean, m);
}

TEST(TriDexel, TouchesOnlyOverMoreThanTheTolerance)
{
    TriDexel m = stock(V3(0, 0, 0), V3(50, 50, 20), 0.1);
    struct Case {
        double depth, tolerance;
        bool touch;
    };
    for (Case c : {Case{0.03, 0.02, true}, Case{0.03, 0.04, false}, Case{-0.5, 0.0, false}, Case{2.0, 0.1, true}}) {
        SCOPED_TRACE(c.depth);
        BoxShape pad(V3(10, 10, 20 - c.depth), V3(12, 12, 30));
        V3 where(-1, -1, -1);
        EXPECT_EQ(c.touch, m.touches(pad, c.tolerance, &where));
        if (c.touch) {
            EXPECT_GE(where.x, 10);
            EXPECT_LE(where.x, 12);
            EXPECT_GE(where.z, 20 - c.depth);
            EXPECT_LE(where.z, 20);
        } else
            EXPECT_EQ(-1, where.x);
    }
    // Touching changes nothing.
    EXPECT_NEAR(50000.0, m.volume(), 1e-6);
}

TEST(TriDexel, ResultsDoNotDependOnTheThreadCount)
{
    auto run = [](int threads, std::vector<double>* volumes, V3* where, Removal* last) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        TriDexel m = stock(V3(0, 0, 0), V3(60, 40, 20), 0.1);
        for (int i = 0; i < 12; ++i) {
            V3 c(5 + 4.3 * i, 20 + 7 * std::sin(i), 20 - 0.7 * i);
            volumes->push_back(m.subtract(SphereShape(c, 3 + 0.2 * i), i, i == 11 ? last : nullptr));
            volumes->push_back(m.subtract(CylinderShape(i % 3, c, 1.5, -4, 4), 100 + i));
        }
        volumes->push_back(m.volume());
        m.touches(SphereShape(V3(30, 20, 25), 5.5), 0.01, where);
        return m;
    };
    std::vector<double> v1, v8;
    V3 w1, w8;
    Removal r1, r8;
    TriDexel one = run(1, &v1, &w1, &r1);
    TriDexel eight = run(8, &v8, &w8, &r8);
    EXPECT_EQ(v1, v8);
    // The step-back record too, line for line.
    EXPECT_FALSE(r1.empty());
    ASSERT_EQ(r1.lines.size(), r8.lines.size());
    ASSERT_EQ(r1.segments.size(), r8.segments.size());
    for (std::size_t i = 0; i < r1.lines.size(); ++i) {
        EXPECT_EQ(r1.lines[i].axis, r8.lines[i].axis);
        EXPECT_EQ(r1.lines[i].p, r8.lines[i].p);
        EXPECT_EQ(r1.lines[i].q, r8.lines[i].q);
        EXPECT_EQ(r1.lines[i].first, r8.lines[i].first);
        EXPECT_EQ(r1.lines[i].count, r8.lines[i].count);
    }
    for (std::size_t i = 0; i < r1.segments.size(); ++i)
        ASSERT_EQ(r1.segments[i].lo, r8.segments[i].lo);
    EXPECT_EQ(w1.x, w8.x);
    EXPECT_EQ(w1.y, w8.y);
    EXPECT_EQ(w1.z, w8.z);
    expectSameLines(one, eight);
}

TEST(TriDexel, AnUndercutIsKeptInAllThreeGrids)
{
    // A tunnel along x under the top: material stays above the hole. Every
    // line must hold exactly the box's range less the bar's.
    V3 lo(0, 0, 0), hi(20, 16, 12);
    double cell = 0.2;
    TriDexel m = stock(lo, hi, cell);
    CylinderShape bar(0, V3(0, 8, 6), 3, -1, 21);
    double removed = m.subtract(bar, 5);
    EXPECT_NEAR(kPi * 9 * 20, removed, kPi * 9 * 20 * 0.005);
    BoxShape whole(lo, hi);
    int undercutLines[3] = {0, 0, 0};
    for (int ax = 0; ax < 3; ++ax)
        for (int q = 0; q < m.count(nextNextAxis(ax)); ++q)
            for (int p = 0; p < m.count(nextAxis(ax)); ++p) {
                double u = m.coord(nextAxis(ax), p), v = m.coord(nextNextAxis(ax), q);
                std::vector<Range> solid, hole;
                whole.ranges(ax, u, v, solid);
                bar.ranges(ax, u, v, hole);
                std::vector<Range> want;
                for (Range s : solid) {
                    if (hole.empty() || hole[0].hi <= s.lo || hole[0].lo >= s.hi) {
                        want.push_back(s);
                        continue;
                    }
                    if (hole[0].lo > s.lo)
                        want.push_back(Range{s.lo, hole[0].lo});
                    if (hole[0].hi < s.hi)
                        want.push_back(Range{hole[0].hi, s.hi});
                }
                std::size_t n;
                Segment const* s = m.segments(ax, p, q, &n);
                ASSERT_EQ(want.size(), n) << ax << " " << p << " " << q;
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_EQ(want[i].lo, s[i].lo);
                    EXPECT_EQ(want[i].hi, s[i].hi);
                }
                // Material over the tunnel: z lines below and above it, x and y
                // lines above its top running across it.
                if (ax == 2 && n == 2)
                    ++undercutLines[2];
                else if (ax == 0 && v > 9 && std::fabs(u - 8) < 3 && n == 1)
                    ++undercutLines[0];
                else if (ax == 1 && u > 9 && n == 1 && s[0].lo < 5 && s[0].hi > 11)
                    ++undercutLines[1];
            }
    EXPECT_GT(undercutLines[0], 0);
    EXPECT_GT(undercutLines[1], 0);
    EXPECT_GT(undercutLines[2], 0);
}

namespace {

// A shape as it answers line by line, without the stretches it knows to
// be alike.
struct LineByLine : RayShape {
    RayShape const& shape;
    explicit LineByLine(RayShape const& s) : shape(s) {}
    Box3 bounds() const override { return shape.bounds(); }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        shape.ranges(axis, u, v, out);
    }
    void rowSpan(int axis, double v, double* ulo, double* uhi) const override { shape.rowSpan(axis, v, ulo, uhi); }
};

void expectSameRecord(Removal const& a, Removal const& b)
{
    EXPECT_EQ(a.volume, b.volume);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        Removal::Line const &x = a.lines[i], &y = b.lines[i];
        ASSERT_TRUE(x.axis == y.axis && x.p == y.p && x.q == y.q && x.count == y.count) << "line " << i;
        for (std::uint32_t k = 0; k < x.count; ++k) {
            Segment const &s = a.segments[x.first + k], &t = b.segments[y.first + k];
            ASSERT_TRUE(s.lo == t.lo && s.hi == t.hi && s.loCut == t.loCut && s.hiCut == t.hiCut) << "line " << i;
        }
    }
}

}  // namespace

// One move at a time with its record for step back: a cut that asks the
// tool's heights once, passes by the hole its start stands in and lets a
// line across z that held what its neighbour held take the neighbour's
// result leaves the lines, the volume and the record as asking every line
// would, on plunges, level moves across and along the grids, ramps, climbs
// and a pass back over the last cut. Lines alike share their copy in the
// record, so the record of such a cut is much smaller.
TEST(TriDexel, ACutThatSkipsWhatItKnowsChangesTheLinesAsAskingEachOne)
{
    struct Case {
        double diameter;
        std::vector<V3> path;
    };
    std::vector<Case> cases = {
        {6, {{10, 10, 25}, {10, 10, 15}, {30, 10, 15}, {30, 30, 12}, {12, 25, 12}, {12, 25.07, 12}, {30, 10, 12},
             {30, 10, 14}, {8, 31, 16.3}, {8, 31, 9.5}, {8, 31, 9.5}}},
        {5.13, {{3, 37, 30}, {3, 37, 17.77}, {37.3, 37, 17.77}, {37.3, 3.1, 17.77}, {20.01, 20.02, 13.5},
                {3, 37, 17.77}, {3.05, 36.9, 17.77}}},
    };
    for (Case const& c : cases) {
        TriDexel fast = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), plain = fast;
        TriDexel const before = fast;
        RevolvedShape tool = makeEndMill(c.diameter, 0, 25, 0.05);
        std::vector<Removal> records;
        std::size_t fastCopies = 0, plainCopies = 0;
        for (std::size_t i = 1; i < c.path.size(); ++i) {
            auto swept = sweepLinear(tool, Pose{c.path[i - 1]}, Pose{c.path[i]}, 0.05);
            Removal a, b;
            std::int32_t const cut = static_cast<std::int32_t>(i);
            double va = fast.subtract(*swept, cut, &a, i > 1);
            double vb = plain.subtract(LineByLine(*swept), cut, &b);
            EXPECT_EQ(va, vb) << "move " << i;
            expectSameRecord(a, b);
            // The copies of lines across z (z lines are never alike).
            auto acrossZ = [](Removal const& r) {
                std::size_t n = r.segments.size();
                for (Removal::Line const& l : r.lines)
                    n -= l.axis == 2 ? l.count : 0;
                return n;
            };
            fastCopies += acrossZ(a);
            plainCopies += acrossZ(b);
            records.push_back(std::move(a));
        }
        EXPECT_LT(2 * fastCopies, plainCopies) << "tool " << c.diameter;
        expectSameLines(plain, fast);
        for (std::size_t i = records.size(); i-- > 0;)
            fast.restore(records[i]);
        expectSameLines(before, fast);
    }
}

namespace {

std::vector<RayShape const*> pointersTo(std::vector<std::unique_ptr<RayShape>> const& owned)
{
    std::vector<RayShape const*> shapes;
    for (auto const& o : owned)
        shapes.push_back(o.get());
    return shapes;
}

// Cuts `shapes` one by one into `inTurn` and as fast forward does into
// `atOnce` (the z lines in turn, the lines across z all at once).
void cutBothWays(TriDexel& inTurn, TriDexel& atOnce, std::vector<RayShape const*> const& shapes)
{
    std::vector<std::int32_t> cuts;
    std::vector<double> one, all(shapes.size());
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        cuts.push_back(static_cast<std::int32_t>(10 + k));
        one.push_back(inTurn.subtract(*shapes[k], cuts.back()));
    }
    atOnce.subtractInTurn(shapes.data(), cuts.data(), shapes.size(), all.data(), nullptr, true);
    atOnce.subtractAcross(shapes.data(), cuts.data(), shapes.size());
    for (std::size_t k = 0; k < shapes.size(); ++k)
        EXPECT_EQ(one[k], all[k]) << "shape " << k;
}

// A 40 x 40 x 20 stock at 0.2 (by default from the origin up) cut both
// ways on one thread and on three: the lines must agree.
void expectBothWaysAlike(std::vector<RayShape const*> const& shapes, V3 lo = V3(0, 0, 0))
{
    for (int threads : {1, 3}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        tbb::task_arena(threads).execute([&] {
            TriDexel inTurn = stock(lo, lo + V3(40, 40, 20), 0.2), atOnce = inTurn;
            cutBothWays(inTurn, atOnce, shapes);
            expectSameLines(inTurn, atOnce);
        });
    }
}

}  // namespace

TEST(TriDexel, CuttingTheLinesAcrossZAtOnceLeavesThemAsCuttingInTurn)
{
    eachWayOfSumming([&] {
        // Level passes that cross and overlap at two depths, a ramp, passes
        // that stop and start on one spot (faces of two moves on one circle),
        // a ball and boxes whose faces meet others' exactly, a box through the
        // stock where the first pass cut and one more over the lines it left
        // empty.
        RevolvedShape tool = makeEndMill(6.3, 0, 25, 0.05);
        std::vector<Pose> path{{{6, 6, 15.03}}, {{34, 8.7, 15.03}}, {{33.3, 31, 15.03}}, {{6, 30, 12.51}},
                               {{6, 6, 12.51}},  {{25, 6.3, 14.2}},  {{25, 20, 14.2}},    {{25, 20, 14.2}},
                               {{12, 20, 10.05}}, {{18, 20, 10.05}}};
        std::vector<std::unique_ptr<RayShape>> owned;
        for (std::size_t i = 1; i < path.size(); ++i)
            owned.push_back(sweepLinear(tool, path[i - 1], path[i], 0.05));
        owned.push_back(std::make_unique<SphereShape>(V3(20, 20, 12), 4.5));
        owned.push_back(std::make_unique<BoxShape>(V3(2, 2, 5), V3(10, 38, 9)));
        owned.push_back(std::make_unique<BoxShape>(V3(10, 2, 6), V3(18, 30, 9)));
        owned.push_back(std::make_unique<BoxShape>(V3(29, 5, -1), V3(32, 10, 21)));
        owned.push_back(std::make_unique<BoxShape>(V3(30, 4, 8), V3(36, 11, 12)));
        std::vector<RayShape const*> shapes;
        for (auto const& s : owned)
            shapes.push_back(s.get());
        TriDexel const before = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2);
        TriDexel inTurn = before, atOnce = before;
        cutBothWays(inTurn, atOnce, shapes);
        expectSameLines(inTurn, atOnce);
        // Whatever the thread count.
        for (int threads : {1, 3}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            TriDexel again = before;
            std::vector<double> removed(shapes.size());
            std::vector<std::int32_t> cuts;
            for (std::size_t k = 0; k < shapes.size(); ++k)
                cuts.push_back(static_cast<std::int32_t>(10 + k));
            again.subtractInTurn(shapes.data(), cuts.data(), shapes.size(), removed.data(), nullptr, true);
            again.subtractAcross(shapes.data(), cuts.data(), shapes.size());
            expectSameLines(atOnce, again);
        }
    });
}

namespace {

// A chain of moves, each starting where the one before ended, cut one by
// one with subtract() and at once with subtractInTurn() on each thread
// count, on all the lines and as fast forward (the z lines, then across
// them): the same volume a move and the same lines. With `eachCuts` every
// move must remove some.
void expectChainCutAsOneByOne(std::vector<std::unique_ptr<RayShape>> const& owned,
                              std::initializer_list<int> threadCounts, bool eachCuts)
{
    std::vector<RayShape const*> const shapes = pointersTo(owned);
    std::size_t const n = shapes.size();
    std::vector<std::int32_t> cuts;
    std::unique_ptr<bool[]> startCut(new bool[n]);
    for (std::size_t k = 0; k < n; ++k) {
        cuts.push_back(static_cast<std::int32_t>(10 + k));
        startCut[k] = k > 0;
    }
    for (int threads : threadCounts) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        // An arena of its own: the threads' share of the work as many, even
        // where the process may run on fewer processors.
        tbb::task_arena(threads).execute([&] {
            TriDexel oneByOne = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), inTurn = oneByOne, fast = oneByOne;
            std::vector<double> one, all(n), alongZ(n);
            for (std::size_t k = 0; k < n; ++k)
                one.push_back(oneByOne.subtract(*shapes[k], cuts[k], nullptr, startCut[k]));
            inTurn.subtractInTurn(shapes.data(), cuts.data(), n, all.data(), startCut.get());
            fast.subtractInTurn(shapes.data(), cuts.data(), n, alongZ.data(), startCut.get(), true);
            fast.subtractAcross(shapes.data(), cuts.data(), n);
            for (std::size_t k = 0; k < n; ++k) {
                EXPECT_EQ(one[k], all[k]) << "shape " << k << ", threads " << threads;
                EXPECT_EQ(one[k], alongZ[k]) << "shape " << k << ", threads " << threads << ", fast forward";
                if (eachCuts) {
                    EXPECT_GT(one[k], 0) << "shape " << k;
                }
            }
            expectSameLines(oneByOne, inTurn);
            expectSameLines(oneByOne, fast);
        });
    }
}

}  // namespace

// A chain of moves, each starting where the one before ended, so that the
// lines of its start's hole are passed by: subtract() one by one and
// subtractInTurn() must pass by the same lines and leave the same stock.
TEST(TriDexel, SubtractingAChainPastItsStartHolesLeavesTheLinesAsCuttingInTurn)
{
    RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
    // Along x, along y, slanted both ways, back over itself, long enough
    // for more than one batch of rows.
    std::vector<Pose> path{{{4, 6, 15.03}},  {{20, 6.1, 15.03}}, {{27, 18, 15.03}}, {{26.9, 36, 15.03}},
                           {{12, 30, 15.03}}, {{5, 21, 15.03}},  {{18, 21.2, 15.03}}};
    std::vector<std::unique_ptr<RayShape>> owned;
    for (std::size_t i = 1; i < path.size(); ++i)
        owned.push_back(sweepLinear(tool, path[i - 1], path[i], 0.05));
    expectChainCutAsOneByOne(owned, {1, 3}, true);
}

// A batch of many shapes is gathered by row on several threads at once:
// each row must still take them in turn, on every axis, whatever the
// thread count.
TEST(TriDexel, ALongBatchIsCutInTurnWhateverTheThreadCount)
{
    RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    Pose last{V3(5, 20, 15)};
    // Enough shapes that many threads share out runs of them.
    for (int i = 1; i <= 260; ++i) {
        Pose const next{V3(5 + 0.12 * i, 20 + 12 * std::sin(0.12 * i), 15 - 0.012 * i)};
        owned.push_back(sweepLinear(tool, last, next, 0.05));
        last = next;
    }
    expectChainCutAsOneByOne(owned, {1, 4}, false);
    expectBothWaysAlike(pointersTo(owned));
}

// Fast forward remembers from one batch to the next which lines of a row
// it found cut low: material given back between batches, by add() or by
// replaceLine(), must be cut again as subtract() cuts it.
TEST(TriDexel, MaterialGivenBackBetweenBatchesIsCutAgainInTurn)
{
    RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    owned.push_back(sweepLinear(tool, Pose{V3(5, 20, 14)}, Pose{V3(35, 20, 14)}, 0.05));
    owned.push_back(sweepLinear(tool, Pose{V3(35, 21, 14)}, Pose{V3(5, 21, 14)}, 0.05));
    std::vector<RayShape const*> const shapes = pointersTo(owned);
    BoxShape const back(V3(8, 14, 10), V3(32, 27, 19));
    TriDexel const fresh = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2);
    std::vector<std::function<void(TriDexel&)>> const giveBack{
        [&](TriDexel& m) { m.add(back, 5); },
        [&](TriDexel& m) { replaceEveryLine(m, fresh); },
    };
    for (std::size_t way = 0; way < giveBack.size(); ++way) {
        SCOPED_TRACE(testing::Message() << "way " << way);
        TriDexel inTurn = fresh, atOnce = fresh;
        cutBothWays(inTurn, atOnce, shapes);
        giveBack[way](inTurn);
        giveBack[way](atOnce);
        expectSameLines(inTurn, atOnce);
        cutBothWays(inTurn, atOnce, shapes);
        expectSameLines(inTurn, atOnce);
        EXPECT_LT(atOnce.volume(), fresh.volume() - 100);
    }
}

TEST(TriDexel, StepsAcrossZTakenBlockByBlockLeaveTheLinesAsWholePasses)
{
    eachWayOfSumming([&] {
        // Two groups of passes with a rapid's check between them that meets
        // what the first left; the blocks take the steps last block first,
        // each all of its steps before the next begins, so most blocks take
        // the second group before others have taken the first.
        RevolvedShape tool = makeEndMill(6.3, 0, 25, 0.05);
        auto pass = [&](V3 a, V3 b) { return sweepLinear(tool, Pose{a}, Pose{b}, 0.05); };
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(pass({6, 6, 15.03}, {34, 8.7, 15.03}));
        owned.push_back(pass({34, 8.7, 15.03}, {33.3, 31, 15.03}));
        owned.push_back(pass({33.3, 31, 15.03}, {6, 30, 12.51}));
        owned.push_back(pass({20, 34, 30}, {20, 6, 14}));  // the check
        owned.push_back(pass({6, 30, 12.51}, {6, 6, 12.51}));
        owned.push_back(pass({6, 6, 12.51}, {30, 20, 10.05}));
        std::vector<RayShape const*> first{owned[0].get(), owned[1].get(), owned[2].get()};
        std::vector<RayShape const*> second{owned[4].get(), owned[5].get()};
        std::vector<std::int32_t> firstCuts{10, 11, 12}, secondCuts{14, 15};
        TriDexel whole = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), stepwise = whole;
        LineContacts met, metStepwise;
        met.tolerance = metStepwise.tolerance = 0.01;
        whole.subtractAcross(first.data(), firstCuts.data(), first.size());
        whole.contactsAcross(*owned[3], met);
        whole.subtractAcross(second.data(), secondCuts.data(), second.size());
        std::vector<std::shared_ptr<TriDexel::AcrossStep>> steps{
            stepwise.acrossCut(first.data(), firstCuts.data(), first.size()),
            stepwise.acrossContacts(*owned[3], metStepwise),
            stepwise.acrossCut(second.data(), secondCuts.data(), second.size())};
        for (std::size_t block = stepwise.acrossBlocks(); block-- > 0;)
            for (auto const& step : steps)
                if (stepwise.acrossReaches(*step, block))
                    stepwise.takeAcross(*step, block);
        expectSameLines(whole, stepwise);
        auto byLine = [](LineContacts::Line const& x, LineContacts::Line const& y) {
            return std::make_tuple(x.axis, x.q, x.p) < std::make_tuple(y.axis, y.q, y.p);
        };
        std::sort(met.lines.begin(), met.lines.end(), byLine);
        std::sort(metStepwise.lines.begin(), metStepwise.lines.end(), byLine);
        EXPECT_FALSE(met.lines.empty());
        ASSERT_EQ(met.lines.size(), metStepwise.lines.size());
        for (std::size_t i = 0; i < met.lines.size(); ++i) {
            LineContacts::Line const &x = met.lines[i], &y = metStepwise.lines[i];
            EXPECT_TRUE(x.axis == y.axis && x.p == y.p && x.q == y.q) << "line " << i;
            ASSERT_EQ(x.segments.size(), y.segments.size()) << "line " << i;
            for (std::size_t k = 0; k < x.segments.size(); ++k)
                EXPECT_TRUE(x.segments[k].lo == y.segments[k].lo && x.segments[k].hi == y.segments[k].hi);
        }
    });
}

TEST(TriDexel, LinesAcrossZAlikeButForCutsGapsOrSegmentsAreCutAsInTurn)
{
    eachWayOfSumming([&] {
        // A column of x lines holding one segment, broken here and there by
        // a line of the same ends but another cut, an empty line, or a line
        // of two segments: the lines passed as alike must be alike to the
        // cut number. Level passes along x off the stock's end (a line keeps
        // one segment) at two depths, one of them alone, and one through the
        // middle (two segments).
        TriDexel before = stock(V3(0, 0, 0), V3(20, 20, 12), 0.25);
        int const p = before.nearest(1, 10.0);
        for (int q = 0; q < before.count(2); ++q) {
            std::size_t n;
            Segment const* s = before.segments(0, p, q, &n);
            if (n != 1)
                continue;
            Segment const whole = s[0];
            std::vector<Segment> l{whole};
            if (q % 7 == 3)
                l[0].hiCut = 5;
            else if (q % 11 == 5)
                l.clear();
            else if (q % 13 == 8)
                l = {Segment{whole.lo, 8, whole.loCut, 6}, Segment{9, whole.hi, 6, whole.hiCut}};
            before.replaceLine(0, p, q, l.data(), l.size());
        }
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(sweepLinear(tool, Pose{{-5, 10, 7.1}}, Pose{{8, 10, 7.1}}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{{-4, 10.2, 2.3}}, Pose{{5, 10.2, 2.3}}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{{12, 9.9, 4.6}}, Pose{{14, 9.9, 4.6}}, 0.05));
        for (std::vector<std::size_t> const& passes : std::vector<std::vector<std::size_t>>{{0}, {0, 1}, {2}}) {
            SCOPED_TRACE(testing::Message() << passes.size() << " passes from " << passes[0]);
            std::vector<RayShape const*> shapes;
            for (std::size_t k : passes)
                shapes.push_back(owned[k].get());
            TriDexel inTurn = before, atOnce = before;
            cutBothWays(inTurn, atOnce, shapes);
            expectSameLines(inTurn, atOnce);
        }
    });
}

TEST(TriDexel, RunsOfAlikeLinesOfSeveralSegmentsCutAsInTurn)
{
    eachWayOfSumming([&] {
        // A column of x lines in stretches of heights alike, each stretch of
        // another count of segments; a pass through x 5.5 to 12.5 leaves a
        // stretch more segments (from one, from two, from four), as many (of
        // few and of many), fewer, fewer past the heap's largest block, and
        // fewer from many. Inside each stretch one line differs
        // only in a cut number and one starts at -0 (the same in value, not in
        // bits).
        struct Stretch {
            char const* what;
            std::vector<std::pair<double, double>> ends;
            std::size_t after;  // segments after the pass
        };
        std::vector<Stretch> const stretches{
            {"two, cut into three", {{0, 15}, {16, 20}}, 3},
            {"three, cut to three", {{0, 6}, {7, 13}, {14, 20}}, 3},
            {"four, cut to three", {{0, 4}, {6, 9}, {10, 14}, {15, 20}}, 3},
            {"five, cut to four", {{0, 3}, {4, 7}, {8, 11}, {12, 15}, {16, 20}}, 4},
            {"ten, cut to seven",
             {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 20}},
             7},
            {"one, cut into two", {{0, 20}}, 2},
            {"four, cut into five", {{0, 4}, {5, 13}, {14, 17}, {18, 20}}, 5},
            {"six, cut to six", {{0, 1}, {2, 3}, {4, 6}, {12, 14}, {15, 17}, {18, 20}}, 6},
            {"eight, cut to eight", {{0, 0.5}, {1, 1.5}, {2, 2.5}, {3, 6}, {12, 15}, {16, 17}, {18, 19}, {19.5, 20}}, 8},
        };
        // Tall enough for ten heights a stretch.
        TriDexel before = stock(V3(0, 0, 0), V3(20, 20, 24), 0.25);
        int const p = before.nearest(1, 10.0);
        int const each = before.count(2) / static_cast<int>(stretches.size());
        for (int q = 0; q < before.count(2); ++q) {
            Stretch const& st = stretches[std::min<std::size_t>(q / each, stretches.size() - 1)];
            std::vector<Segment> l;
            for (auto const& e : st.ends)
                l.push_back(Segment{e.first, e.second, kInitialFace, kInitialFace});
            if (q % each == 3)
                l.back().hiCut = 5;
            else if (q % each == 6)
                l[0].lo = -0.0;
            before.replaceLine(0, p, q, l.data(), l.size());
        }
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(sweepLinear(tool, Pose{{8.5, 10, 0.3}}, Pose{{9.5, 10, 0.3}}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{{2, 10.1, 6.1}}, Pose{{3, 10.1, 6.1}}, 0.05));
        for (std::size_t passes : {1, 2}) {
            SCOPED_TRACE(testing::Message() << passes << " passes");
            std::vector<RayShape const*> shapes;
            for (std::size_t k = 0; k < passes; ++k)
                shapes.push_back(owned[k].get());
            TriDexel inTurn = before, atOnce = before;
            cutBothWays(inTurn, atOnce, shapes);
            expectSameLines(inTurn, atOnce);
            // The pass made each stretch what its name says.
            if (passes == 1)
                for (std::size_t i = 0; i < stretches.size(); ++i) {
                    std::size_t n;
                    atOnce.segments(0, p, static_cast<int>(i) * each + 2, &n);
                    EXPECT_EQ(n, stretches[i].after) << stretches[i].what;
                }
        }
    });
}

TEST(TriDexel, ALineOfARunChangedBetweenPassesIsCutAsInTurn)
{
    // A pass leaves a column of x lines alike (x 5.5 to 12.5 cut away); one
    // of them is then changed another way, and a second pass (x 13.5 on)
    // runs over the column again: that line must be told from the rest by
    // what it holds, whatever it held alike before.
    struct Case {
        char const* what;
        // Given the line's segments as the first pass left them.
        std::function<void(TriDexel&, int, int, std::vector<Segment>)> between;
    };
    std::vector<Case> const cases = {
        {"an end moved",
         [](TriDexel& m, int p, int q, std::vector<Segment> s) {
             s[0].hi -= 0.5;
             m.replaceLine(0, p, q, s.data(), s.size());
         }},
        {"another cut number",
         [](TriDexel& m, int p, int q, std::vector<Segment> s) {
             s[0].hiCut = 7;
             m.replaceLine(0, p, q, s.data(), s.size());
         }},
        {"-0 for 0",
         [](TriDexel& m, int p, int q, std::vector<Segment> s) {
             s[0].lo = -0.0;
             m.replaceLine(0, p, q, s.data(), s.size());
         }},
        {"material added",
         [](TriDexel& m, int p, int q, std::vector<Segment>) {
             double const y = m.coord(1, p), z = m.coord(2, q);
             m.add(BoxShape(V3(5, y - 0.1, z - 0.1), V3(7, y + 0.1, z + 0.1)), 50);
         }},
        {"cut to three and back",
         [](TriDexel& m, int p, int q, std::vector<Segment>) {
             double const y = m.coord(1, p), z = m.coord(2, q);
             Removal r;
             m.subtract(BoxShape(V3(2, y - 0.1, z - 0.1), V3(3, y + 0.1, z + 0.1)), 60, &r);
             m.restore(r);
         }},
    };
    RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
    std::unique_ptr<RayShape> const first = sweepLinear(tool, Pose{{8.5, 10, 0.3}}, Pose{{9.5, 10, 0.3}}, 0.05);
    std::unique_ptr<RayShape> const second = sweepLinear(tool, Pose{{16.5, 10, 0.3}}, Pose{{17.5, 10, 0.3}}, 0.05);
    eachWayOfSumming([&] {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            TriDexel inTurn = stock(V3(0, 0, 0), V3(20, 20, 24), 0.25), atOnce = inTurn;
            int const p = atOnce.nearest(1, 10.0), q = atOnce.count(2) / 2;
            cutBothWays(inTurn, atOnce, {first.get()});
            std::size_t n;
            Segment const* s = atOnce.segments(0, p, q, &n);
            ASSERT_EQ(n, 2u);
            std::vector<Segment> const was(s, s + n);
            c.between(inTurn, p, q, was);
            c.between(atOnce, p, q, was);
            cutBothWays(inTurn, atOnce, {second.get()});
            expectSameLines(inTurn, atOnce);
        }
    });
}

TEST(TriDexel, OneRangeOverOneSegmentNearItsEndsCutAsInTurn)
{
    // A box over lines of one segment, its ends a hair inside, at or past
    // the stock's faces: ends left as slivers go, and a face met again
    // within a sliver stays with its own cut.
    double const s = kDexelSliver;
    double const offsets[] = {-1, -3 * s, -0.5 * s, 0, 0.5 * s, 3 * s, 1};
    eachWayOfSumming([&] {
        for (double const lo : offsets)
            for (double const hi : offsets) {
                SCOPED_TRACE(::testing::Message() << "lo " << lo << " hi " << hi);
                TriDexel inTurn = stock(V3(0, 0, 0), V3(10, 10, 10), 0.5), atOnce = inTurn;
                BoxShape const box(V3(lo, 2, 2), V3(10 - hi, 8, 8));
                cutBothWays(inTurn, atOnce, {&box});
                expectSameLines(inTurn, atOnce);
            }
    });
}

TEST(TriDexel, RangesOverSeveralSegmentsNearTheirEndsCutAsInTurn)
{
    // Lines of two segments (a slot cut across them first) or two boxes at
    // once, their outer ends a hair inside, at or past the stock's faces:
    // the pieces left as slivers go, on every line of several segments or
    // several ranges.
    double const s = kDexelSliver;
    double const offsets[] = {-1, -3 * s, -0.5 * s, 0, 0.5 * s, 3 * s, 1};
    BoxShape const slot(V3(4, -1, -1), V3(6, 11, 11));
    struct Case {
        char const* what;
        bool slotFirst;
        double innerLo, innerHi;  // between the boxes (none where innerLo > innerHi)
    } const cases[] = {
        {"two segments, one box", true, 1, 0},
        {"one segment, two boxes", false, 4, 6},
        {"two segments, two boxes", true, 3, 7},
    };
    eachWayOfSumming([&] {
        for (Case const& c : cases)
            for (double const lo : offsets)
                for (double const hi : offsets) {
                    SCOPED_TRACE(::testing::Message() << c.what << ", lo " << lo << " hi " << hi);
                    TriDexel inTurn = stock(V3(0, 0, 0), V3(10, 10, 10), 0.5);
                    if (c.slotFirst)
                        inTurn.subtract(slot, 5);
                    TriDexel atOnce = inTurn;
                    std::vector<BoxShape> boxes;
                    if (c.innerLo > c.innerHi)
                        boxes.emplace_back(V3(lo, 2, 2), V3(10 - hi, 8, 8));
                    else
                        boxes = {BoxShape(V3(lo, 2, 2), V3(c.innerLo, 8, 8)),
                                 BoxShape(V3(c.innerHi, 2, 2), V3(10 - hi, 8, 8))};
                    std::vector<RayShape const*> shapes;
                    for (BoxShape const& b : boxes)
                        shapes.push_back(&b);
                    cutBothWays(inTurn, atOnce, shapes);
                    expectSameLines(inTurn, atOnce);
                }
    });
}

TEST(TriDexel, PassesInsideOthersLeaveTheLinesAcrossZAsCuttingInTurn)
{
    eachWayOfSumming([&] {
        // Level passes along x at several depths over one stretch of rows:
        // short ones well inside a long one, at its depth or above (nothing
        // to add) or below it (they cut lower lines the long one misses);
        // ones ending on its ends exactly (one of them before it: its faces
        // stay), a few slivers short of them, or a few slivers past; and a
        // pass across them all, deeper still.
        double const s = kDexelSliver;
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        struct Pass {
            V3 from, to;
        };
        std::vector<Pass> passes{
            {{10, 20, 13}, {35, 20, 13}},     {{5, 20, 12}, {35, 20, 12}},     {{15, 20, 14}, {20, 20, 14}},
            {{12, 20.5, 12}, {22, 20.5, 12}}, {{16, 19.5, 9}, {21, 19.5, 9}},  {{10, 20, 13}, {35, 20, 13}},
            {{5, 20, 15}, {35 - 3 * s, 20, 15}}, {{5 + 4 * s, 20, 11}, {30, 20, 11}},
            {{8, 20, 16}, {35 + 3 * s, 20, 16}}, {{25, 5, 8}, {25, 35, 8}},     {{18, 21, 13.5}, {19, 21, 13.5}},
        };
        std::vector<std::unique_ptr<RayShape>> owned;
        for (Pass const& p : passes)
            owned.push_back(sweepLinear(tool, Pose{p.from}, Pose{p.to}, 0.05));
        std::vector<RayShape const*> const shapes = pointersTo(owned);
        expectBothWaysAlike(shapes);
    });
}

TEST(TriDexel, ManyPassesOfOneLevelInsideOthersLeaveTheLinesAcrossZAsCuttingInTurn)
{
    eachWayOfSumming([&] {
        // Enough passes of one depth over the same rows that the ranges inside
        // others go before the sort: long ones, short ones inside them either
        // way along, and ones ending on the long ones' ends exactly or a
        // sliver or two off either way.
        double const s = kDexelSliver;
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        for (int i = 0; i < 90; ++i) {
            double const y = 18 + 0.05 * (i % 7), z = 12;
            double const slivers = (i % 4 - 1) * s;
            V3 from, to;
            switch (i % 5) {
            case 0: from = {5, y, z}, to = {35, y, z}; break;
            case 1: from = {10 + 0.1 * i, y, z}, to = {20 + 0.1 * i, y, z}; break;
            case 2: from = {5, y, z}, to = {20, y, z}; break;
            case 3: from = {5 + slivers, y, z}, to = {35 - slivers, y, z}; break;
            default: from = {30 - 0.1 * i, y, z}, to = {12, y, z}; break;
            }
            owned.push_back(sweepLinear(tool, Pose{from}, Pose{to}, 0.05));
        }
        std::vector<RayShape const*> shapes;
        for (auto const& o : owned)
            shapes.push_back(o.get());
        expectBothWaysAlike(shapes);
    });
}

TEST(TriDexel, PassesOfOneLevelInAnyOrderAcrossTheOriginCutAsInTurn)
{
    eachWayOfSumming([&] {
        // Passes of one depth over the same rows of a stock around the
        // origin, so that the lines' ranges start on both sides of zero (and
        // on it): in a scattered order (short runs of rising and falling
        // starts), in falling order, and a few only, each many and few enough
        // that the ranges inside others go before the sort or none do.
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        struct Case {
            int passes;
            bool scattered;
        };
        for (Case const c :
             {Case{120, true}, Case{70, false}, Case{40, true}, Case{24, true}, Case{12, true}, Case{9, false}}) {
            SCOPED_TRACE(testing::Message() << c.passes << " passes" << (c.scattered ? ", scattered" : ""));
            std::vector<std::unique_ptr<RayShape>> owned;
            std::uint32_t seed = 7;
            auto next = [&seed](double lo, double hi) {
                seed = seed * 1664525u + 1013904223u;
                return lo + (hi - lo) * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
            };
            for (int i = 0; i < c.passes; ++i) {
                double const y = 0.05 * (i % 5), z = 12;
                double a = c.scattered ? next(-17, 15) : 15 - 30.0 * i / c.passes;
                double const b = i % 6 == 0 ? 0.0 : a + next(1, 16);
                if (i % 6 == 0)
                    a = -a * 0.5 - 3;  // ending on the origin, from either side
                owned.push_back(sweepLinear(tool, Pose{{a, y, z}}, Pose{{std::min(b, 17.0), y, z}}, 0.05));
            }
            expectBothWaysAlike(pointersTo(owned), V3(-20, -20, 0));
        }
    });
}

TEST(TriDexel, ManyPassesOfOneLevelStartingWithinAHairOfEachOtherCutAsInTurn)
{
    eachWayOfSumming([&] {
        // Enough passes of one depth for the ranges inside others to go before
        // the sort, all starting within far less than a sliver of each other
        // (a hair, or a tenth of one), ending apart: the starts' spread is
        // much narrower than the margin an inner range keeps.
        double const s = kDexelSliver;
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        for (double const apart : {1e-6 * s, 0.1 * s}) {
            SCOPED_TRACE(testing::Message() << "starts " << apart << " apart");
            std::vector<std::unique_ptr<RayShape>> owned;
            for (int i = 0; i < 40; ++i) {
                double const y = 20 + 0.05 * (i % 3), z = 12;
                owned.push_back(
                    sweepLinear(tool, Pose{{5 + apart * (i % 7), y, z}}, Pose{{15 + 0.25 * i, y, z}}, 0.05));
            }
            expectBothWaysAlike(pointersTo(owned));
        }
    });
}

TEST(TriDexel, UnionsApartOfPassesStartingWithinASliverCutAsInTurn)
{
    eachWayOfSumming([&] {
        // On the same rows two unions apart, each of passes starting within a
        // sliver of each other, each later one lower (the first pass's face
        // stands), then passes starting a few slivers on; at one depth, or at
        // two (ranges of unlike heights joined where they lie).
        double const s = kDexelSliver;
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        for (bool const twoDepths : {false, true}) {
            SCOPED_TRACE(twoDepths ? "two depths" : "one depth");
            std::vector<std::unique_ptr<RayShape>> owned;
            for (double const start : {5.0, 26.0})
                for (int i = 0; i < 7; ++i) {
                    double const z = twoDepths && i % 2 ? 10 : 12;
                    double const from = i < 4 ? start + (3 - i) * 0.3 * s : start + (i - 2) * 2 * s;
                    double const y = 20 + 0.05 * (i % 3);
                    owned.push_back(sweepLinear(tool, Pose{{from, y, z}}, Pose{{from + 7 + i, y, z}}, 0.05));
                }
            expectBothWaysAlike(pointersTo(owned));
        }
    });
}

TEST(TriDexel, PassesAtManyDepthsSideBySideLeaveTheLinesAcrossZAsCuttingInTurn)
{
    eachWayOfSumming([&] {
        // Passes side by side, each overlapping the next, at more depths a
        // cell apart than the heights' classes tell (the rest share one), in
        // a scattered order: each depth's stretch of heights joins the ranges
        // of one pass more than the stretch above it.
        RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        int const passes = 70;
        for (int i = 0; i < passes; ++i) {
            double const x = 2 + 0.5 * i, z = 5.9 + 0.2 * ((i * 29) % passes);
            owned.push_back(sweepLinear(tool, Pose{{x, 5, z}}, Pose{{x, 35, z}}, 0.05));
        }
        expectBothWaysAlike(pointersTo(owned));
    });
}

TEST(TriDexel, NeighbourColumnsMetByOtherShapesOfAsManyCutAsInTurn)
{
    eachWayOfSumming([&] {
        // Columns side by side in one block that the same shapes meet, then
        // as many others: passes at unlike depths whose sides meet within a
        // block (a column past one pass's side sees the next pass instead),
        // a ramp across both sides (its lines asked one by one) and a short
        // pass deeper inside, for lines along both axes.
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        struct Pass {
            V3 from, to;
        };
        std::vector<Pass> passes{
            {{5, 20.1, 14}, {35, 20.1, 14}}, {{5, 26.1, 12}, {35, 26.1, 12}}, {{35, 23.1, 15}, {5, 23.1, 10.5}},
            {{5, 14.5, 13}, {35, 14.5, 13}}, {{10, 20.9, 11}, {20, 20.9, 11}}, {{20.1, 5, 13.5}, {20.1, 35, 13.5}},
            {{26.1, 5, 11.5}, {26.1, 35, 11.5}},
        };
        std::vector<std::unique_ptr<RayShape>> owned;
        for (Pass const& p : passes)
            owned.push_back(sweepLinear(tool, Pose{p.from}, Pose{p.to}, 0.05));
        expectBothWaysAlike(pointersTo(owned));
    });
}

TEST(TriDexel, RoundTipsOfOneLevelLeaveTheLinesAcrossZAsCuttingInTurn)
{
    eachWayOfSumming([&] {
        // Lines met by tips alone, below where any tool stands straight: the
        // tips of one level that overlap, cross and touch ends, one a hair
        // above the stock's bottom, and a ramp, for a ball and a bull nose.
        for (double corner : {3.0, 1.2}) {
            RevolvedShape tool = makeEndMill(6, corner, 25, 0.05);
            struct Pass {
                V3 from, to;
            };
            std::vector<Pass> passes{
                {{5, 20, 17}, {35, 20, 17}},    {{35, 21.7, 17}, {5, 21.7, 17}}, {{20, 5, 17}, {20, 35, 17}},
                {{5, 23.4, 17}, {20, 23.4, 17}}, {{20, 23.4, 17}, {35, 23.4, 17}}, {{8, 8, 17.9}, {30, 30, 17.9}},
                {{10, 30, 3.01}, {30, 30, 3.01}}, {{30, 12, 17}, {12, 12, 14.5}},
            };
            std::vector<std::unique_ptr<RayShape>> owned;
            for (Pass const& p : passes)
                owned.push_back(sweepLinear(tool, Pose{p.from}, Pose{p.to}, 0.05));
            expectBothWaysAlike(pointersTo(owned));
        }
    });
}

TEST(TriDexel, FlatEndsOverLinesOfSeveralSegmentsCutAsInTurn)
{
    // The lines a level pass's flat end sweeps, where they are not one
    // segment it cuts from above: a short tool under the stock's top splits
    // them, a box through the stock empties some, and level passes then
    // sweep lines of two segments, empty ones and ones the box left whole,
    // one of them again exactly where a pass before it ended.
    RevolvedShape shortTool = makeEndMill(5, 0, 3, 0.05), longTool = makeEndMill(6, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    owned.push_back(sweepLinear(shortTool, Pose{V3(5, 20, 8)}, Pose{V3(35, 20, 8)}, 0.05));
    owned.push_back(std::make_unique<BoxShape>(V3(18, 2, -1), V3(22, 38, 21)));
    owned.push_back(sweepLinear(longTool, Pose{V3(20, 5, 14)}, Pose{V3(20, 35, 14)}, 0.05));
    owned.push_back(sweepLinear(shortTool, Pose{V3(10, 10, 4)}, Pose{V3(10, 30, 4)}, 0.05));
    owned.push_back(sweepLinear(longTool, Pose{V3(10, 30, 14)}, Pose{V3(30, 21, 14)}, 0.05));
    owned.push_back(sweepLinear(longTool, Pose{V3(30, 21, 14)}, Pose{V3(34, 8, 14)}, 0.05));
    std::vector<RayShape const*> const shapes = pointersTo(owned);
    expectBothWaysAlike(shapes);
}

TEST(TriDexel, FlatEndsOverLinesEmptiedFromBelowCutAsInTurn)
{
    // Lines of one segment that a flat end's range reaches into from below:
    // a short tool's pass splits them, a box empties their lower part, and
    // passes then cut the short tool's lines from their bottom up (the top
    // left), others from below (split), and a long tool's takes all of
    // some.
    RevolvedShape shortTool = makeEndMill(5, 0, 3, 0.05), longTool = makeEndMill(6, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    owned.push_back(sweepLinear(shortTool, Pose{V3(5, 20, 8)}, Pose{V3(35, 20, 8)}, 0.05));
    owned.push_back(std::make_unique<BoxShape>(V3(2, 2, -1), V3(38, 38, 9.5)));
    owned.push_back(sweepLinear(shortTool, Pose{V3(8, 20, 10)}, Pose{V3(32, 20, 10)}, 0.05));
    owned.push_back(sweepLinear(shortTool, Pose{V3(30, 20.4, 10.5)}, Pose{V3(10, 20.4, 10.5)}, 0.05));
    owned.push_back(sweepLinear(longTool, Pose{V3(12, 20, 9)}, Pose{V3(24, 20, 9)}, 0.05));
    expectBothWaysAlike(pointersTo(owned));
}

TEST(TriDexel, FlatEndsOverRunsOfAlikeLinesBrokenByOthersCutAsInTurn)
{
    // A level pass takes runs of lines holding the very same ends at once:
    // narrow boxes first break the runs with lines whose bottom alone
    // differs (above the pass's floor, or by an amount that rounds), one
    // whose top alone differs, and one split in two.
    RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    owned.push_back(std::make_unique<BoxShape>(V3(10.1, 2, -1), V3(10.3, 38, 15.5)));
    owned.push_back(std::make_unique<BoxShape>(V3(14.1, 2, 18.5), V3(14.3, 38, 21)));
    owned.push_back(std::make_unique<BoxShape>(V3(18.1, 2, 6), V3(18.3, 38, 8)));
    owned.push_back(std::make_unique<BoxShape>(V3(22.1, 2, -1), V3(22.5, 38, 1.37)));
    owned.push_back(sweepLinear(tool, Pose{V3(5, 20, 14)}, Pose{V3(35, 20, 14)}, 0.05));
    owned.push_back(sweepLinear(tool, Pose{V3(35, 22, 12)}, Pose{V3(5, 22, 12)}, 0.05));
    expectBothWaysAlike(pointersTo(owned));
}

TEST(TriDexel, ALoneLineReachingAPassInARunOfOthersCutAsInTurn)
{
    eachWayOfSumming([&] {
        // Past x 12 only one thin slab of stock is left, so the lines a pass
        // there reaches hold material near it at the slab's height alone,
        // amid runs of alike lines (cut short or emptied): the slab taken at
        // each place a run's lines are compared in groups.
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        auto pass = sweepLinear(tool, Pose{V3(20, 20, 10)}, Pose{V3(30, 20, 10)}, 0.05);
        for (int k = 0; k < 9; ++k) {
            double const z = 10.1 + 0.2 * k;
            SCOPED_TRACE(testing::Message() << "slab at " << z);
            TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
            BoxShape const below(V3(12, -1, -1), V3(41, 41, z - 0.05)), above(V3(12, -1, z + 0.15), V3(41, 41, 21));
            cutBothWays(inTurn, atOnce, {&below, &above});
            cutBothWays(inTurn, atOnce, {pass.get()});
            expectSameLines(inTurn, atOnce);
        }
    });
}

TEST(TriDexel, ALineTellingARunOfAlikeLinesByItsRecordAloneIsMetAsInTurn)
{
    eachWayOfSumming([&] {
        // A column of x lines alike, but for one whose record differs from
        // the rest's only in its gap (two segments, the same extent), in its
        // second gap (three, the same extent and widest gap) or in its
        // segment's end; a box stands where that line alone holds material.
        // The line falls at each place of the groups a run's lines are
        // compared in, and must be told from the run, or the box is taken to
        // miss the column or the line.
        struct Kind {
            char const* what;
            std::vector<Segment> run, odd;
        };
        std::vector<Kind> const kinds{
            {"gap", {{0, 4, 1, 1}, {16, 20, 1, 1}}, {{0, 8, 1, 1}, {12, 20, 1, 1}}},
            {"second gap",
             {{0, 4, 1, 1}, {8, 9, 1, 1}, {18, 20, 1, 1}},
             {{0, 4, 1, 1}, {4.5, 9, 1, 1}, {18, 20, 1, 1}}},
            {"end", {{0, 4, 1, 1}}, {{0, 8, 1, 1}}},
        };
        TriDexel const base = stock(V3(0, 0, 0), V3(20, 20, 6), 0.25);
        int const p = base.nearest(1, 10.0);
        BoxShape const box(V3(5, -1, -1), V3(7, 21, 7));
        for (Kind const& k : kinds)
            for (int at = 1; at <= 9; ++at) {
                SCOPED_TRACE(testing::Message() << k.what << " at height " << at);
                TriDexel before = base;
                for (int q = 0; q < before.count(2); ++q) {
                    std::vector<Segment> const& l = q == at ? k.odd : k.run;
                    before.replaceLine(0, p, q, l.data(), l.size());
                }
                TriDexel inTurn = before, atOnce = before;
                cutBothWays(inTurn, atOnce, {&box});
                expectSameLines(inTurn, atOnce);
                std::size_t n;
                atOnce.segments(0, p, at, &n);
                EXPECT_EQ(n, k.odd.size() + 1) << "the box cut the odd line";
            }
    });
}

TEST(TriDexel, PassesBesideAndBetweenASlotsTwoWallsCutAsInTurn)
{
    eachWayOfSumming([&] {
        // A slot down to z 5 leaves the x lines above it two stretches of
        // material: narrow passes along y over each wall, at its edge and in
        // the slot between them, in no order and more than fill a few
        // groups of four, each the only one to cut where it does and at a
        // depth of its own (a shape listed for another is seen), two ending
        // inside blocks of columns.
        RevolvedShape tool = makeEndMill(2, 0, 25, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        double z = 10;
        for (double x : {1.5, 17.0, 27.0, 20.0, 4.5, 30.0, 23.0, 7.5, 33.0, 36.0, 10.5, 13.2, 25.5, 39.0}) {
            double const end = x == 4.5 || x == 30.0 ? 21.1 : 35;
            owned.push_back(sweepLinear(tool, Pose{V3(x, 5, z)}, Pose{V3(x, end, z)}, 0.05));
            z += 0.25;
        }
        for (int threads : {1, 3}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
            BoxShape const slot(V3(14, -1, 5), V3(26, 41, 21));
            cutBothWays(inTurn, atOnce, {&slot});
            cutBothWays(inTurn, atOnce, pointersTo(owned));
            expectSameLines(inTurn, atOnce);
        }
    });
}

TEST(TriDexel, FlatEndsUnderMaterialLeftAboveThemCutAsInTurn)
{
    // A short tool's level pass leaves material above it: where a box
    // emptied the lines from below, its range takes their bottoms (their
    // tops stay); where the box emptied them higher (past lines it splits)
    // it passes under them. Passes over the same lines at the same floor,
    // or a sliver above it, must still cut those tops.
    double const s = kDexelSliver;
    RevolvedShape shortTool = makeEndMill(5, 0, 3, 0.05), longTool = makeEndMill(6, 0, 25, 0.05);
    struct Emptied {
        double fromX, toZ;
    };
    for (Emptied const& box : {Emptied{2, 9.5}, Emptied{20, 12.5}}) {
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(std::make_unique<BoxShape>(V3(box.fromX, 2, -1), V3(38, 38, box.toZ)));
        owned.push_back(sweepLinear(shortTool, Pose{V3(5, 20, 9)}, Pose{V3(35, 20, 9)}, 0.05));
        owned.push_back(sweepLinear(longTool, Pose{V3(5, 20, 9)}, Pose{V3(35, 20, 9)}, 0.05));
        owned.push_back(sweepLinear(shortTool, Pose{V3(10, 21, 9)}, Pose{V3(30, 21, 9)}, 0.05));
        owned.push_back(sweepLinear(longTool, Pose{V3(10, 21, 9 + s)}, Pose{V3(30, 21, 9 + s)}, 0.05));
        expectBothWaysAlike(pointersTo(owned));
    }
}

TEST(TriDexel, FlatEndsWithinSliversOfTheLinesEndsCutAsInTurn)
{
    // Level passes whose flat range ends within a few slivers of the ends
    // of the lines they sweep: floors a sliver or two above or below the
    // bottom a box left and the floor a pass before left, and a short
    // tool whose top stands that close to the stock's top.
    double const s = kDexelSliver;
    RevolvedShape shortTool = makeEndMill(5, 0, 3, 0.05), longTool = makeEndMill(6, 0, 25, 0.05);
    for (double off : {-2.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0}) {
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(std::make_unique<BoxShape>(V3(2, 2, -1), V3(38, 12, 9.5)));
        owned.push_back(sweepLinear(longTool, Pose{V3(5, 8, 9.5 + off * s)}, Pose{V3(35, 8, 9.5 + off * s)}, 0.05));
        owned.push_back(sweepLinear(longTool, Pose{V3(5, 20, 14)}, Pose{V3(35, 20, 14)}, 0.05));
        owned.push_back(sweepLinear(longTool, Pose{V3(35, 21, 14 - off * s)}, Pose{V3(5, 21, 14 - off * s)}, 0.05));
        owned.push_back(sweepLinear(longTool, Pose{V3(5, 22, 14 + off * s)}, Pose{V3(35, 22, 14 + off * s)}, 0.05));
        owned.push_back(sweepLinear(shortTool, Pose{V3(5, 32, 17 + off * s)}, Pose{V3(35, 32, 17 + off * s)}, 0.05));
        expectBothWaysAlike(pointersTo(owned));
    }
}

TEST(TriDexel, HelixRampsCutAsInTurn)
{
    // Helices down holes, the z lines of which fast forward asks in runs:
    // turns that follow each other down one hole (each cuts lines the one
    // before left), one wider than the tool, one inside it and one
    // clockwise, a pass across two holes at the top, lines a box has
    // emptied or split, and a helix over them.
    RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    auto helix = [&](V3 start, V3 centre, double degrees, double rise) {
        owned.push_back(sweepArc(tool, Pose{start}, centre, V3(0, 0, 1), degrees, rise, 0.05));
    };
    owned.push_back(std::make_unique<BoxShape>(V3(24, 4, 9), V3(36, 16, 12)));
    owned.push_back(std::make_unique<BoxShape>(V3(26, 6, -1), V3(30, 10, 21)));
    for (int turn = 0; turn < 3; ++turn)
        helix(V3(14, 10, 19 - 1.5 * turn), V3(10, 10, 0), 360, -1.5);
    helix(V3(11.2, 28, 18), V3(10, 28, 0), 720, -4);
    helix(V3(30, 33, 18), V3(30, 30, 0), -450, -3);
    owned.push_back(sweepLinear(tool, Pose{V3(10, 10, 17)}, Pose{V3(30, 30, 17)}, 0.05));
    helix(V3(34, 10, 13), V3(30, 10, 0), 540, -5);
    expectBothWaysAlike(pointersTo(owned));
}

namespace {

// Boxes of one height answered as they come, last first, overlaps left
// in: a line's ranges out of order, which the model mends line by line,
// the same at every height they span.
struct UnsortedBoxes : RayShape {
    std::vector<Box3> boxes;
    explicit UnsortedBoxes(std::vector<Box3> b) : boxes(std::move(b)) {}
    Box3 bounds() const override
    {
        Box3 all;
        for (Box3 const& b : boxes)
            all.add(b);
        return all;
    }
    bool heightSpan(double* zlo, double* zhi) const override
    {
        *zlo = boxes[0].lo[2], *zhi = boxes[0].hi[2];
        return true;
    }
    void ranges(int axis, double u, double v, std::vector<Range>& out) const override
    {
        int na = nextAxis(axis), nna = nextNextAxis(axis);
        for (std::size_t i = boxes.size(); i-- > 0;) {
            Box3 const& b = boxes[i];
            if (u >= b.lo[na] && u <= b.hi[na] && v >= b.lo[nna] && v <= b.hi[nna])
                out.push_back(Range{b.lo[axis], b.hi[axis]});
        }
    }
};

}  // namespace

TEST(TriDexel, ShapesAskedForSeveralColumnsAtOnceCutAsInTurn)
{
    // The lines across z ask a shape for several columns at once: shapes
    // live in some of a block's columns only (edges off the blocks), lines
    // of two ranges or none within the bounds, ranges out of order, and
    // level passes at one height among them, each column's in turn.
    RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    owned.push_back(sweepLinear(tool, Pose{V3(3, 7.3, 15)}, Pose{V3(37, 7.3, 15)}, 0.05));
    // Lines of two ranges, of two overlapping, and of one.
    owned.push_back(std::make_unique<UnsortedBoxes>(std::vector<Box3>{box(V3(4.1, 5.3, 10.1), V3(6.7, 13.1, 14.3)),
                                                                      box(V3(8.5, 6.1, 10.1), V3(11.3, 9.9, 14.3)),
                                                                      box(V3(5.9, 4.5, 10.1), V3(9.3, 7.7, 14.3))}));
    owned.push_back(std::make_unique<UnsortedBoxes>(std::vector<Box3>{box(V3(24.1, 30.3, 6.1), V3(25.7, 34.1, 17.9)),
                                                                      box(V3(26.5, 31.1, 6.1), V3(31.3, 36.9, 17.9))}));
    owned.push_back(std::make_unique<CylinderShape>(0, V3(0, 21.1, 12), 2.9, 2.5, 33.5));
    owned.push_back(sweepLinear(tool, Pose{V3(21.3, 3, 15)}, Pose{V3(21.3, 37, 15)}, 0.05));
    owned.push_back(std::make_unique<SphereShape>(V3(27.7, 27.7, 16), 3.3));
    owned.push_back(sweepLinear(tool, Pose{V3(37, 26.9, 15)}, Pose{V3(3, 26.9, 15)}, 0.05));
    owned.push_back(sweepLinear(tool, Pose{V3(12.2, 30, 13)}, Pose{V3(30, 12.2, 13)}, 0.05));
    expectBothWaysAlike(pointersTo(owned));
}

TEST(TriDexel, ShapesOfAsManyRangesAsColumnsButNotOneEachCutAsInTurn)
{
    // A shape asked for a block's eight columns (y 1.7 to 3.1) may give
    // eight ranges that are not one a column: two on one line and none on
    // the next, or one a line with one of them reversed (empty).
    struct Flipped : UnsortedBoxes {
        double yLo, yHi;  // lines across z here get their ranges reversed
        Flipped(std::vector<Box3> b, double lo, double hi) : UnsortedBoxes(std::move(b)), yLo(lo), yHi(hi) {}
        void ranges(int axis, double u, double v, std::vector<Range>& out) const override
        {
            std::size_t const from = out.size();
            UnsortedBoxes::ranges(axis, u, v, out);
            if (axis == 0 && u >= yLo && u <= yHi)
                for (std::size_t i = from; i < out.size(); ++i)
                    std::swap(out[i].lo, out[i].hi);
        }
    };
    struct Case {
        char const* what;
        std::vector<Box3> boxes;
        double flipLo, flipHi;
    };
    std::vector<Case> const cases{
        {"two on one line, none on the next",
         {box(V3(4.1, 1.61, 10.1), V3(6.3, 1.79, 14.3)), box(V3(8.3, 1.61, 10.1), V3(9.9, 1.79, 14.3)),
          box(V3(4.1, 2.01, 10.1), V3(6.3, 3.19, 14.3))},
         1, 0},
        {"one reversed", {box(V3(4.1, 1.61, 10.1), V3(6.3, 3.19, 14.3))}, 2.21, 2.39},
    };
    RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(sweepLinear(tool, Pose{V3(3, 2.4, 15)}, Pose{V3(12, 2.4, 15)}, 0.05));
        owned.push_back(std::make_unique<Flipped>(c.boxes, c.flipLo, c.flipHi));
        owned.push_back(sweepLinear(tool, Pose{V3(12, 2.2, 13)}, Pose{V3(3, 2.2, 13)}, 0.05));
        expectBothWaysAlike(pointersTo(owned));
    }
}

TEST(TriDexel, PassesApartAlongTheLinesOverOneLevelCutAsInTurn)
{
    eachWayOfSumming([&] {
        // Passes across the x lines at one depth, far apart along them (no
        // line's material spans all their bounds, though the lowest lines
        // cut meet each), under a pocket and an island a shallower pass left
        // and beside a box emptied through the stock; then a pass along the
        // lines whose ends lie a few slivers off a wall, and one over the
        // emptied box alone.
        double const s = kDexelSliver;
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(sweepLinear(tool, Pose{{6, 20, 15}}, Pose{{16, 20, 15}}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{{24, 20, 15}}, Pose{{34, 20, 15}}, 0.05));
        owned.push_back(std::make_unique<BoxShape>(V3(17, 8, -1), V3(19, 32, 21)));
        for (double x : {5.0, 12.5, 21.0, 29.0, 35.0})
            owned.push_back(sweepLinear(tool, Pose{{x, 8, 11}}, Pose{{x, 32, 11}}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{{9 + 4 * s, 21, 12}}, Pose{{31 - 3 * s, 21, 12}}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{{18, 10, 13}}, Pose{{18, 30, 13}}, 0.05));
        expectBothWaysAlike(pointersTo(owned));
    });
}

TEST(TriDexel, PassesOverPartOfABlockOfColumnsBesideMaterialCutAwayCutAsInTurn)
{
    eachWayOfSumming([&] {
        // The stock past x 15 emptied first, so the x lines hold one stretch
        // that meets some passes' bounds and not others': passes over it and
        // past it, their sides ending inside blocks of columns (the first
        // missing columns that later ones reach), at one depth and at two.
        RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
        struct Case {
            char const* what;
            std::vector<std::pair<V3, V3>> passes;
        };
        std::vector<Case> const cases{
            {"one depth",
             {{{5, 20, 12}, {12, 20, 12}}, {{25, 19.1, 12}, {35, 19.1, 12}}, {{3, 18.9, 12}, {9, 18.9, 12}}}},
            {"two depths",
             {{{5, 20, 10}, {12, 20, 10}}, {{25, 21.3, 12}, {35, 21.3, 12}}, {{6, 22.7, 12}, {30, 22.7, 12}}}},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            for (int threads : {1, 3}) {
                tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
                BoxShape const past(V3(15, -1, -1), V3(41, 41, 21));
                cutBothWays(inTurn, atOnce, {&past});
                std::vector<std::unique_ptr<RayShape>> owned;
                for (auto const& p : c.passes)
                    owned.push_back(sweepLinear(tool, Pose{p.first}, Pose{p.second}, 0.05));
                cutBothWays(inTurn, atOnce, pointersTo(owned));
                expectSameLines(inTurn, atOnce);
            }
        }
    });
}

TEST(TriDexel, PassesAcrossASlotUnderAWholeColumnOfLinesCutAsInTurn)
{
    eachWayOfSumming([&] {
        // A long tool on x lines of a tall stock, one line of each holding
        // two segments on either side of a slot: passes either side of the
        // slot (no segment meets both, the two do); the same with a pass
        // inside the slot clear of its walls; and a slot through the lower
        // half only, its pass met by the lines above it.
        RevolvedShape tool = makeEndMill(6, 0, 45, 0.05);
        struct Case {
            char const* what;
            double slotTop;
            bool inSlot;
        };
        for (Case const& c : {Case{"either side", 41, false}, Case{"and inside", 41, true},
                              Case{"under the lines above", 20, true}}) {
            SCOPED_TRACE(c.what);
            for (int threads : {1, 3}) {
                tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 40), 0.2), atOnce = inTurn;
                BoxShape const slot(V3(15, 8, -1), V3(25, 32, c.slotTop));
                cutBothWays(inTurn, atOnce, {&slot});
                std::vector<std::unique_ptr<RayShape>> owned;
                owned.push_back(sweepLinear(tool, Pose{{10, 10, 6}}, Pose{{10, 30, 6}}, 0.05));
                owned.push_back(sweepLinear(tool, Pose{{30, 30, 6}}, Pose{{30, 10, 6}}, 0.05));
                if (c.inSlot)
                    owned.push_back(sweepLinear(tool, Pose{{20, 12, 6}}, Pose{{20, 28, 6}}, 0.05));
                cutBothWays(inTurn, atOnce, pointersTo(owned));
                expectSameLines(inTurn, atOnce);
            }
        }
    });
}

TEST(TriDexel, PassesOverLinesCutBelowThemInOneBatchCutAsInTurn)
{
    // A plunge and a slot, then passes and ramps in one batch over the lines
    // they cut, floored above them (the lines pass by), below the slot and
    // above the plunge (from inside the plunge: they pass by some lines and
    // cut the next), and above again, either way along and a little aside.
    RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
    struct Pass {
        V3 from, to;
    };
    std::vector<Pass> passes{
        {{20, 20, 25}, {20, 20, 6}},         {{4, 20, 10}, {36, 20, 10}},         {{6, 20, 15}, {34, 20, 15}},
        {{34, 20.3, 15.2}, {6, 20.3, 15}},   {{20, 20, 8}, {32, 20, 8}},                    {{6, 19.9, 15}, {34, 19.9, 15}},
        {{20, 20.2, 7}, {8, 20.2, 7}},       {{10, 20.1, 12}, {30, 20.1, 11.9}}, {{36, 20, 9}, {4, 20, 9}},
        {{5, 19.7, 15}, {35, 19.7, 15}},
    };
    std::vector<std::unique_ptr<RayShape>> owned;
    for (Pass const& p : passes)
        owned.push_back(sweepLinear(tool, Pose{p.from}, Pose{p.to}, 0.05));
    expectBothWaysAlike(pointersTo(owned));
}

TEST(TriDexel, PassesBackOverStretchesCutBeforeInTheirRowsCutAsInTurn)
{
    // Passes along the same rows at two places and back over each, shorter,
    // floored above what they cut (they pass it by), below it (they cut it
    // again) and above again, then at a third: in one batch and over two. A
    // row holds more than one stretch its lines were cut to, and a shape
    // floored lower must cut what either holds.
    RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
    struct Pass {
        double x0, x1, z;
    };
    std::vector<Pass> const passes{{4, 14, 10},  {22, 36, 10}, {6, 9, 12},   {6, 10, 8},  {24, 30, 12},
                                   {25, 29, 9},  {15, 18, 11}, {6, 9, 9},    {5, 12, 7}, {26, 28, 9.5},
                                   {24, 31, 13}, {15, 17, 10}, {7, 11, 7.5}};
    std::vector<std::unique_ptr<RayShape>> owned;
    for (Pass const& p : passes)
        owned.push_back(sweepLinear(tool, Pose{V3(p.x0, 20, p.z)}, Pose{V3(p.x1, 20.05, p.z)}, 0.05));
    std::vector<RayShape const*> const shapes = pointersTo(owned);
    expectBothWaysAlike(shapes);
    for (std::size_t split : {std::size_t(3), std::size_t(6), std::size_t(9)}) {
        TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
        cutBothWays(inTurn, atOnce, std::vector<RayShape const*>(shapes.begin(), shapes.begin() + split));
        cutBothWays(inTurn, atOnce, std::vector<RayShape const*>(shapes.begin() + split, shapes.end()));
        expectSameLines(inTurn, atOnce);
    }
    // Boxes cutting the lines down, each followed by one floored above
    // what it left (passing them by): first at 12 (under 13), then longer
    // at 10 (under 10.5), then at 10 between them (under 10.5) touching
    // both, so that the stretches join. Material left at 12 stands above a
    // box floored at 11 over the first.
    struct Box {
        double x0, x1, z;
    };
    std::vector<Box> const boxes{{2, 6, 12},     {2, 6, 13},       {10, 20, 10},
                                 {10, 20, 10.5}, {6.05, 9.95, 10}, {6.05, 9.95, 10.5}};
    std::vector<std::unique_ptr<RayShape>> cutters;
    for (Box const& b : boxes)
        cutters.push_back(std::make_unique<BoxShape>(V3(b.x0, 18, b.z), V3(b.x1, 22, 20)));
    cutters.push_back(std::make_unique<BoxShape>(V3(3, 19, 11), V3(5, 21, 20)));
    expectBothWaysAlike(pointersTo(cutters));
}

TEST(TriDexel, ARunOverMaterialCutAwayBeforeLeavesTheLinesAcrossZAsCuttingInTurn)
{
    eachWayOfSumming([&] {
        // A slot cut in one run, then a run whose shapes lie in the slot, reach
        // into its wall by a hair, a few slivers or more, or stand a hair off
        // it (each in rows of its own), and passes of an end mill over the slot
        // and through its wall. Lines whose material every shape keeps clear of
        // are passed by; the others must end as cutting in turn leaves them.
        double const s = kDexelSliver;
        BoxShape slot(V3(10, 0, 6), V3(30, 40, 20));
        std::vector<std::unique_ptr<RayShape>> owned;
        owned.push_back(std::make_unique<BoxShape>(V3(12, 1, 8), V3(28, 3, 20)));
        double y = 4;
        for (double into : {-0.5 * s, -3 * s, -5 * s, -50 * s, 0.5 * s, 3 * s, 5 * s, 50 * s, 0.3}) {
            owned.push_back(std::make_unique<BoxShape>(V3(10 - into, y, 8), V3(25, y + 1.3, 20)));
            owned.push_back(std::make_unique<BoxShape>(V3(14, y + 1.5, 7), V3(30 + into, y + 2.8, 20)));
            y += 3;
        }
        RevolvedShape tool = makeEndMill(4, 0, 25, 0.05);
        owned.push_back(sweepLinear(tool, Pose{V3(20, 30, 8)}, Pose{V3(20, 38, 8)}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{V3(15, 33, 9)}, Pose{V3(33, 33, 9)}, 0.05));
        std::vector<RayShape const*> const shapes = pointersTo(owned);
        for (int threads : {1, 3}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
            RayShape const* first = &slot;
            std::int32_t const firstCut = 1;
            double removed = 0;
            inTurn.subtract(slot, firstCut);
            atOnce.subtractInTurn(&first, &firstCut, 1, &removed, nullptr, true);
            atOnce.subtractAcross(&first, &firstCut, 1);
            cutBothWays(inTurn, atOnce, shapes);
            expectSameLines(inTurn, atOnce);
        }
    });
}

namespace {

// 300 short passes of `tool` over a 40 x 40 x 20 stock at five depths, in
// rows: `to` gets each one with its number.
void addShortPasses(RevolvedShape const& tool, std::vector<std::unique_ptr<RayShape>>& owned,
                    std::function<void(int, RayShape const*)> const& to)
{
    for (int k = 0; k < 300; ++k) {
        double x = 3 + (k % 17) * 2.0, y = 3 + (k / 17) * 1.9, z = 18 - (k % 5) * 0.7;
        owned.push_back(sweepLinear(tool, Pose{V3(x, y, z)}, Pose{V3(x + 1.5, y + 0.4, z)}, 0.05));
        to(k, owned.back().get());
    }
}

}  // namespace

TEST(TriDexel, BatchesCutInTurnOneAfterAnotherEndAsCuttingEachShapeInTurn)
{
    eachWayOfSumming([&] {
        // A long batch (shared out in runs) of short passes over the whole
        // stock, then shorter ones on fewer rows: what a batch leaves behind
        // must not reach the next.
        RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        std::vector<std::vector<RayShape const*>> batches(3);
        addShortPasses(tool, owned, [&](int, RayShape const* s) { batches[0].push_back(s); });
        owned.push_back(sweepLinear(tool, Pose{V3(5, 20, 12)}, Pose{V3(30, 22, 12)}, 0.05));
        owned.push_back(std::make_unique<BoxShape>(V3(8, 18, 9), V3(14, 26, 20)));
        owned.push_back(std::make_unique<SphereShape>(V3(20, 21, 11), 3));
        for (std::size_t k = 300; k < owned.size(); ++k)
            batches[1].push_back(owned[k].get());
        batches[2].push_back(owned.back().get());
        TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
        for (auto const& b : batches)
            cutBothWays(inTurn, atOnce, b);
        expectSameLines(inTurn, atOnce);
        // The shorter first: the long one then grows the lists kept from
        // them, and must read none of what it did not write (on more
        // threads, where each shape's changes are summed after the rows).
        for (int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "shorter first, " << threads << " threads");
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            tbb::task_arena(threads).execute([&] {
                TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
                for (std::size_t b = batches.size(); b-- > 0;)
                    cutBothWays(inTurn, atOnce, batches[b]);
                expectSameLines(inTurn, atOnce);
            });
        }
    });
}

TEST(TriDexel, BatchesMadeReadyBeforeTheOnesAheadOfThemCutCutAsInTurn)
{
    // Fast forward makes a batch ready while the one before still cuts:
    // what it gathers must not depend on the lines. Both batches are made
    // ready first here, then cut in order; the second cuts where the first
    // emptied lines.
    RevolvedShape tool = makeEndMill(3, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    std::vector<std::vector<RayShape const*>> batches(2);
    addShortPasses(tool, owned, [&](int k, RayShape const* s) { batches[k % 3 == 0].push_back(s); });
    owned.push_back(sweepLinear(tool, Pose{V3(5, 20, 12)}, Pose{V3(30, 22, 12)}, 0.05));
    batches[1].push_back(owned.back().get());
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), ahead = inTurn;
        std::vector<std::vector<std::int32_t>> cuts;
        std::vector<std::shared_ptr<TriDexel::InTurnBatch>> ready;
        for (std::size_t b = 0; b < batches.size(); ++b) {
            cuts.emplace_back();
            for (std::size_t k = 0; k < batches[b].size(); ++k)
                cuts.back().push_back(static_cast<std::int32_t>(100 * b + k + 1));
            ready.push_back(ahead.inTurnBatch(batches[b].data(), cuts[b].data(), batches[b].size(), nullptr, true));
        }
        for (std::size_t b = 0; b < batches.size(); ++b) {
            std::vector<double> one(batches[b].size()), all(batches[b].size());
            inTurn.subtractInTurn(batches[b].data(), cuts[b].data(), batches[b].size(), one.data(), nullptr, true);
            ahead.cutInTurn(*ready[b], all.data());
            EXPECT_EQ(one, all) << "batch " << b;
        }
        expectSameLines(inTurn, ahead);
        EXPECT_LT(ahead.volume(), stock(V3(0, 0, 0), V3(40, 40, 20), 0.2).volume() - 100);

        // A batch made for another lattice is refused, the model left as it was.
        TriDexel other = stock(V3(0, 0, 0), V3(30, 40, 20), 0.2);
        TriDexel const before = other;
        std::vector<double> removed(batches[0].size());
        EXPECT_THROW(other.cutInTurn(*ready[0], removed.data()), std::logic_error);
        expectSameLines(before, other);
    }
}

TEST(TriDexel, FastForwardCutsMaterialPutBackBetweenItsRunsAsCuttingInTurn)
{
    // A run clears a pocket to one depth (what it knows of the lines there
    // says so), material comes back over it, and a run at a shallower
    // depth must cut what came back.
    struct Case {
        char const* what;
        // Before the first run, and between the runs.
        std::function<void(TriDexel&, Removal&)> before, between;
    };
    BoxShape const pocket(V3(5, 5, 10), V3(35, 35, 25));
    std::vector<Case> const cases = {
        {"added", [](TriDexel&, Removal&) {},
         [](TriDexel& m, Removal&) { m.add(BoxShape(V3(8, 8, 5), V3(32, 32, 18)), 50); }},
        {"restored", [&](TriDexel& m, Removal& r) { m.subtract(pocket, 40, &r); },
         [](TriDexel& m, Removal& r) { m.restore(r); }},
        {"replaced", [](TriDexel&, Removal&) {},
         [](TriDexel& m, Removal&) {
             Segment const s{0.2, 18, kInitialFace, kInitialFace};
             for (int q = m.nearest(1, 12); q <= m.nearest(1, 28); ++q)
                 for (int p = m.nearest(0, 12); p <= m.nearest(0, 28); ++p)
                     m.replaceLine(2, p, q, &s, 1);
         }},
    };
    RevolvedShape tool = makeEndMill(6, 0, 25, 0.05);
    std::vector<std::unique_ptr<RayShape>> owned;
    std::vector<RayShape const*> deep, shallow;
    for (double y = 8; y <= 32; y += 4) {
        owned.push_back(sweepLinear(tool, Pose{V3(8, y, 10)}, Pose{V3(32, y, 10)}, 0.05));
        deep.push_back(owned.back().get());
        owned.push_back(sweepLinear(tool, Pose{V3(8, y, 14)}, Pose{V3(32, y, 14)}, 0.05));
        shallow.push_back(owned.back().get());
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
        Removal r1, r2;
        c.before(inTurn, r1);
        c.before(atOnce, r2);
        cutBothWays(inTurn, atOnce, deep);
        c.between(inTurn, r1);
        c.between(atOnce, r2);
        double const was = atOnce.volume();
        cutBothWays(inTurn, atOnce, shallow);
        EXPECT_GT(was - atOnce.volume(), 1000.0);
        expectSameLines(inTurn, atOnce);
    }
}

// The lines across z a rapid meets, recorded on a model fast forward cut
// (whose pass keeps what its columns hold) and on the same lines with
// nothing known of them: a level move into a wall and one a hair off it,
// one over the stock, a plunge and a retract in the pocket, a long move
// over an island, a move grazing the floor.
TEST(TriDexel, ARapidMeetsTheLinesAcrossZAsOnLinesNothingIsKnownOf)
{
    eachWayOfSumming([&] {
        RevolvedShape tool = makeEndMill(5, 0, 30, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        std::vector<RayShape const*> pocket;
        for (double y : {8.0, 12.0, 16.0, 24.0, 28.0, 32.0})
            owned.push_back(sweepLinear(tool, Pose{V3(6, y, 10)}, Pose{V3(34, y, 10)}, 0.05));
        owned.push_back(sweepLinear(tool, Pose{V3(6, 6, 14)}, Pose{V3(6, 34, 14)}, 0.05));
        for (auto const& o : owned)
            pocket.push_back(o.get());
        TriDexel cut = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), other = cut;
        cutBothWays(other, cut, pocket);
        // The same lines, replaced one by one: nothing known of them.
        TriDexel plain = cut.emptyLike();
        replaceEveryLine(plain, cut);
        struct Case {
            char const* what;
            V3 from, to;
        };
        std::vector<Case> const cases = {
            {"into the wall", {20, 12, 12}, {37.7, 12, 12}},
            {"a hair off the wall", {20, 12, 12}, {36.5 - 1e-9, 12, 12}},
            {"over the stock", {-5, 20, 20.5}, {45, 20, 20.5}},
            {"plunge in the pocket", {20, 28, 25}, {20, 28, 10.5}},
            {"retract in the pocket", {30, 8, 10}, {30, 8, 40}},
            {"over the island", {4, 20, 12}, {36, 20, 12}},
            {"grazing the floor", {10, 16, 9.99}, {30, 16, 9.99}},
        };
        std::size_t met = 0;
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            auto rapid = sweepLinear(tool, Pose{c.from}, Pose{c.to}, 0.05);
            met += expectSameContacts(cut, plain, *rapid) ? 1 : 0;
        }
        EXPECT_GE(met, 3u);
    });
}

// A comb of slots leaves the x lines below its top ten pieces each; rapids
// in and over it, some a hair off their axis, some beside a wall the same
// tool left nearer than the tolerance or just past it, meet the lines
// across z as on lines nothing is known of and as every line walked in
// full.
TEST(TriDexel, RapidsInAFineCombMeetTheLinesAcrossZAsEveryLineWalkedInFull)
{
    eachWayOfSumming([&] {
        RevolvedShape const tool = makeEndMill(2, 0, 30, 0.05);
        std::vector<std::unique_ptr<RayShape>> owned;
        std::vector<RayShape const*> comb;
        for (int k = 0; k < 9; ++k) {
            double const x = 4 + 4 * k;
            owned.push_back(sweepLinear(tool, Pose{V3(x, 5, 10)}, Pose{V3(x, 35, 10)}, 0.05));
        }
        for (auto const& o : owned)
            comb.push_back(o.get());
        TriDexel cut = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), other = cut;
        cutBothWays(other, cut, comb);
        TriDexel plain = cut.emptyLike();
        replaceEveryLine(plain, cut);
        struct Case {
            char const* what;
            V3 from, to;
            bool meets;
        };
        double const hair = 1e-5;
        std::vector<Case> const cases = {
            {"down a slot", {12, 20, 25}, {12, 20, 10.5}, false},
            {"down a slot a hair off the axis", {12, 20, 25}, {12 + hair, 20, 10.5}, false},
            {"up a slot a hair off the axis", {20, 30, 10.5}, {20, 30 - hair, 30}, false},
            // The nearest x lines stand 0.1 off the slot's middle: the
            // rapid reaches e - 0.005 into the wall at 17.
            {"down a slot, 0.003 into a wall", {16.008, 20, 25}, {16.008, 20, 10.5}, false},
            {"down a slot, 0.007 into a wall", {16.012, 20, 25}, {16.012, 20, 10.5}, false},
            {"down a slot, 0.015 into a wall", {16.02, 20, 25}, {16.02, 20, 10.5}, true},
            {"down a slot, 0.015 into a wall, a hair off the axis", {16.02, 20, 25}, {16.02 + hair, 20, 10.5}, true},
            {"down into a wall", {18, 20, 25}, {18, 20, 12}, true},
            {"along a slot", {28, 3, 11}, {28, 37, 11}, true},
            {"across the comb", {2, 20, 15}, {38, 20, 15}, true},
            {"over the comb", {2, 20, 20.5}, {38, 20, 20.5}, false},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            auto rapid = sweepLinear(tool, Pose{c.from}, Pose{c.to}, 0.05);
            EXPECT_EQ(c.meets, expectSameContacts(cut, plain, *rapid));
        }
    });
}

TEST(TriDexel, FacesOfMovesEndingWithinASliverStandWhereCuttingInTurnLeavesThem)
{
    eachWayOfSumming([&] {
        // x from 10 to 20, then shapes ending a hair beyond, a hair short, a
        // chain of hairs beyond, and one starting a hair past another's end.
        double const s = kDexelSliver;
        struct Case {
            char const* what;
            std::vector<std::pair<double, double>> xs;  // in turn
        };
        std::vector<Case> cases = {
            {"beyond by half a sliver", {{10, 20}, {12, 20 + 0.5 * s}}},
            {"short by half a sliver, first", {{12, 20 - 0.5 * s}, {10, 20}}},
            {"start a hair lower, later", {{10, 20}, {10 - 0.5 * s, 15}}},
            {"a chain of hairs", {{10, 20}, {11, 20 + 0.6 * s}, {12, 20 + 1.2 * s}, {13, 20 + 1.8 * s}}},
            {"a gap of half a sliver", {{10, 20}, {20 + 0.5 * s, 25}}},
            {"exactly the same end", {{10, 20}, {15, 20}, {12, 20}}},
            {"shorter than a sliver into material", {{-1, 1 + 0.5 * s}, {39 - 0.5 * s, 41}}},
        };
        for (Case const& c : cases) {
            std::vector<BoxShape> boxes;
            for (auto const& x : c.xs)
                boxes.emplace_back(V3(x.first, 14.9, 4.9), V3(x.second, 15.3, 5.3));
            std::vector<RayShape const*> shapes;
            for (BoxShape const& b : boxes)
                shapes.push_back(&b);
            SCOPED_TRACE(c.what);
            TriDexel inTurn = stock(V3(0, 0, 0), V3(40, 40, 20), 0.2), atOnce = inTurn;
            cutBothWays(inTurn, atOnce, shapes);
            expectSameLines(inTurn, atOnce);
        }
    });
}

// A cut passes by lines it knows hold nothing where it reaches; material
// that comes back to emptied lines, by step back, by lines replaced or by
// adding, is cut again as on a model that never lost it, one move at a time
// and as fast forward cuts (also where a fast-forward pass saw them empty).
TEST(TriDexel, MaterialThatComesBackToEmptiedLinesIsCutAgain)
{
    eachWayOfSumming([&] {
        V3 const lo(0, 0, 0), hi(30, 20, 10);
        TriDexel const fresh = stock(lo, hi, 0.25);
        BoxShape const all(V3(-5, -5, -5), V3(35, 25, 15));
        SphereShape const ball(V3(12, 9, 8), 5);
        CylinderShape const bar(0, V3(0, 10, 4), 2.5, -5, 40);
        std::vector<RayShape const*> const moves{&ball, &bar};
        enum class Back { Restore, Replace, Add };
        for (Back back : {Back::Restore, Back::Replace, Back::Add}) {
            SCOPED_TRACE(static_cast<int>(back));
            TriDexel m = fresh;
            Removal r;
            m.subtract(all, 1, &r);
            ASSERT_EQ(0.0, m.volume());
            // A fast-forward pass over the emptied lines: what it keeps of
            // them says they hold nothing until the material comes back.
            std::vector<std::int32_t> const passCuts{2, 3};
            m.subtractAcross(moves.data(), passCuts.data(), moves.size());
            if (back == Back::Restore)
                m.restore(r);
            else if (back == Back::Add)
                m.add(BoxShape(lo, hi), kInitialFace);
            else
                replaceEveryLine(m, fresh);
            expectSameLines(fresh, m);
            TriDexel inTurn = m, atOnce = m, freshInTurn = fresh, freshAtOnce = fresh;
            cutBothWays(inTurn, atOnce, moves);
            cutBothWays(freshInTurn, freshAtOnce, moves);
            expectSameLines(freshInTurn, inTurn);
            expectSameLines(freshAtOnce, atOnce);
            EXPECT_EQ(freshInTurn.volume(), inTurn.volume());
        }
    });
}

// A long tool in deep stock: the pass across z keeps its columns'
// summaries for batches of the long tool, reads them after batches of a
// short tool that left them looser, after material came back and in a
// batch of both tools; each batch leaves the lines as cutting each shape
// in turn, and rapids meet the lines as on lines nothing is known of.
TEST(TriDexel, ColumnsSummedForLongToolsOnlyCutAsInTurn)
{
    RevolvedShape const longTool = makeEndMill(4, 0, 90, 0.05), shortTool = makeEndMill(4, 0, 15, 0.05);
    struct Move {
        bool isLong;
        V3 from, to;
    };
    struct Batch {
        char const* what;
        bool addBack;  // a block of material back first
        std::vector<Move> moves;
    };
    std::vector<Batch> const batches = {
        {"short passes near the top", false, {{false, {2, 6, 70}, {10, 6, 70}}, {false, {10, 6, 70}, {10, 10, 72}}}},
        {"a long slot near the bottom", false, {{true, {6, 2, 2}, {6, 10, 2}}}},
        {"a short pass across it", false, {{false, {2, 3, 60}, {10, 9, 60}}}},
        {"a long ramp through material put back", true, {{true, {3, 3, 1}, {9, 9, 1.5}}}},
        {"both tools at once", false, {{false, {2, 10, 75}, {10, 2, 75}}, {true, {2, 8, 3}, {10, 8, 3}}}},
    };
    TriDexel inTurn = stock(V3(0, 0, 0), V3(12, 12, 80), 0.2), atOnce = inTurn;
    for (Batch const& b : batches) {
        SCOPED_TRACE(b.what);
        if (b.addBack)
            for (TriDexel* m : {&inTurn, &atOnce})
                m->add(BoxShape(V3(4, 4, 50), V3(8, 8, 78)), kInitialFace);
        std::vector<std::unique_ptr<RayShape>> owned;
        std::vector<RayShape const*> shapes;
        for (Move const& m : b.moves) {
            owned.push_back(sweepLinear(m.isLong ? longTool : shortTool, Pose{m.from}, Pose{m.to}, 0.05));
            shapes.push_back(owned.back().get());
        }
        cutBothWays(inTurn, atOnce, shapes);
        expectSameLines(inTurn, atOnce);
    }
    TriDexel plain = atOnce.emptyLike();
    replaceEveryLine(plain, atOnce);
    std::size_t met = 0;
    for (V3 const& at : {V3(6, 6, 2.5), V3(3, 9, 40), V3(9, 3, 76)}) {
        auto rapid = sweepLinear(longTool, Pose{V3(-5, at[1], at[2])}, Pose{V3(17, at[1], at[2])}, 0.05);
        met += expectSameContacts(atOnce, plain, *rapid) ? 1 : 0;
    }
    EXPECT_GE(met, 2u);
}

// A long tool over the same columns batch after batch: the blocks a batch
// cut are read as they were by the next one, left by one that cuts
// elsewhere in their columns, then summed again by the one that reads them
// after. Each batch leaves the lines as cutting each shape in turn, and a
// rapid through the low blocks meets the lines as on lines nothing is
// known of, whatever state their summaries are in.
TEST(TriDexel, LongToolBlocksCutReadAgainLeftAndSummedLaterCutAsInTurn)
{
    RevolvedShape const longTool = makeEndMill(4, 0, 90, 0.05);
    struct Batch {
        char const* what;
        std::vector<std::pair<V3, V3>> moves;
    };
    std::vector<Batch> const batches = {
        {"a slot low down", {{V3(6, -3, 4), V3(6, 15, 4)}}},
        {"the slot again, a little deeper", {{V3(6, -3, 3.4), V3(6, 15, 3.4)}}},
        {"a pass high up over the same columns", {{V3(-3, 6, 50), V3(15, 6, 50)}}},
        {"across the slot low down", {{V3(-3, 3, 3.8), V3(15, 9, 3.8)}}},
        {"a plunge at the slot's side", {{V3(8.5, 8, 30), V3(8.5, 8, 2.5)}}},
        {"the first slot's path once more", {{V3(6, -3, 4), V3(6, 15, 4)}}},
    };
    TriDexel inTurn = stock(V3(0, 0, 0), V3(12, 12, 80), 0.2), atOnce = inTurn;
    std::size_t met = 0;
    for (Batch const& b : batches) {
        SCOPED_TRACE(b.what);
        std::vector<std::unique_ptr<RayShape>> owned;
        for (auto const& m : b.moves)
            owned.push_back(sweepLinear(longTool, Pose{m.first}, Pose{m.second}, 0.05));
        cutBothWays(inTurn, atOnce, pointersTo(owned));
        expectSameLines(inTurn, atOnce);
        TriDexel plain = atOnce.emptyLike();
        replaceEveryLine(plain, atOnce);
        for (V3 const& at : {V3(6, 5, 3), V3(6, 7, 4.5)}) {
            auto rapid = sweepLinear(longTool, Pose{V3(-5, at[1], at[2])}, Pose{V3(17, at[1], at[2])}, 0.05);
            met += expectSameContacts(atOnce, plain, *rapid) ? 1 : 0;
        }
    }
    EXPECT_GE(met, 6u);
}

TEST(TriDexel, ACutReachingIntoAnyGapOfALineMovesItsFaces)
{
    // Two slots leave each x line three pieces: [0, 5], [8, 12], [20, 30];
    // (12, 20) is its widest gap, (5, 8) the next.
    V3 const lo(0, 0, 0), hi(30, 10, 6);
    TriDexel slotted = stock(lo, hi, 0.25);
    slotted.subtract(BoxShape(V3(5, -1, -1), V3(8, 11, 7)), 1);
    slotted.subtract(BoxShape(V3(12, -1, -1), V3(20, 11, 7)), 2);
    struct Case {
        double gapLo, gapHi;  // the gap the cut stands in
        double reachLo, reachHi;  // how far it reaches past the gap's ends into material
    };
    double const sliver = kDexelSliver;
    std::vector<Case> const cases = {
        {5, 8, 0, 0},           {5, 8, 1e-6, 0},        {5, 8, 0, 1e-6},   {5, 8, -1e-6, -1e-6},
        {5, 8, sliver / 2, 0},  {5, 8, 3 * sliver, 0},  {5, 8, 0.3, 0.01}, {12, 20, 1e-6, 1e-6},
        {12, 20, -0.1, 1e-6},   {12, 20, 0, sliver / 2}, {12, 20, 0.01, 0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << k.gapLo << " reach " << k.reachLo << ", " << k.reachHi);
        TriDexel m = slotted;
        Removal r;
        double const cutLo = k.gapLo - k.reachLo, cutHi = k.gapHi + k.reachHi;
        m.subtract(BoxShape(V3(cutLo, 4, 2), V3(cutHi, 6, 4)), 3, &r);
        int checked = 0;
        for (int q = 0; q < m.count(2); ++q)
            for (int p = 0; p < m.count(1); ++p) {
                double const y = m.coord(1, p), z = m.coord(2, q);
                if (y < lo[1] || y > hi[1] || z < lo[2] || z > hi[2])
                    continue;
                bool const inCut = y >= 4 && y <= 6 && z >= 2 && z <= 4;
                // The pieces on either side of the gap, as they end up.
                bool const lowMoves = inCut && k.reachLo > sliver, highMoves = inCut && k.reachHi > sliver;
                std::vector<Segment> want = {{0, 5, kInitialFace, 1}, {8, 12, 1, 2}, {20, 30, 2, kInitialFace}};
                int const below = k.gapLo == 5 ? 0 : 1;
                if (lowMoves)
                    want[below].hi = cutLo, want[below].hiCut = 3;
                if (highMoves)
                    want[below + 1].lo = cutHi, want[below + 1].loCut = 3;
                std::size_t n;
                Segment const* s = m.segments(0, p, q, &n);
                ASSERT_EQ(want.size(), n) << "line " << p << "," << q;
                for (std::size_t i = 0; i < n; ++i) {
                    EXPECT_EQ(want[i].lo, s[i].lo) << "line " << p << "," << q << " piece " << i;
                    EXPECT_EQ(want[i].hi, s[i].hi) << "line " << p << "," << q << " piece " << i;
                    EXPECT_EQ(want[i].loCut, s[i].loCut) << "line " << p << "," << q << " piece " << i;
                    EXPECT_EQ(want[i].hiCut, s[i].hiCut) << "line " << p << "," << q << " piece " << i;
                }
                checked += inCut;
            }
        EXPECT_GT(checked, 50);
        m.restore(r);
        expectSameLines(slotted, m);
    }
}
