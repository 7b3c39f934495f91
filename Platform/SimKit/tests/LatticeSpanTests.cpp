// The passes' integer lattice rule against the grid rule it stands in for.
#include "Platform/SimKit/LatticeSpan.h"

#include "GeomImpl/ZGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace simkit;

namespace {

// Puts the same lattice and interval to both rules, with gridSpan as the reference. The line
// numbers are compared only when there is a span, as a false answer makes no use of them. A failed
// ASSERT leaves just this helper, so a caller that loops has to ask HasFatalFailure itself.
void expectAsGrid(double origin, double cell, int first, int last, double lo, double hi)
{
    // Preset so that an end left unwritten shows up as -7 in a failure instead of as an
    // indeterminate value.
    int a0 = -7, a1 = -7, b0 = -7, b1 = -7;
    bool const want = geom::gridSpan(origin, cell, first, last, lo, hi, &a0, &a1);
    bool const got = latticeSpan(origin, cell, first, last, lo, hi, &b0, &b1);
    ASSERT_EQ(got, want) << "origin " << origin << " cell " << cell << " [" << first << ", " << last << "] lo " << lo
                         << " hi " << hi;
    if (want) {
        EXPECT_EQ(b0, a0) << "lo " << lo << " hi " << hi;
        EXPECT_EQ(b1, a1) << "lo " << lo << " hi " << hi;
    }
}

}  // namespace

TEST(LatticeSpanTest, AnswersAsTheGridRuleOnEdgesAndFarOutside)
{
    double const inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    double const o = -50.1, h = 0.1;
    // The ends come from gridCentre itself because 0.1 has no exact double: a centre worked out in
    // another way could differ in its last bit and no longer lie on the line.
    auto centre = [&](int i) { return geom::gridCentre(o, h, i); };
    struct Case {
        int first, last;
        double lo, hi;
    } const cases[] = {
        {0, 999, centre(10), centre(20)},                          // ends on centres
        {0, 999, std::nextafter(centre(10), inf), std::nextafter(centre(20), -inf)},
        {0, 999, centre(10) - 0.05, centre(10) + 0.05},           // halfway between centres
        {0, 999, centre(10) + 0.01, centre(10) + 0.02},           // between two centres: none
        {0, 999, -1e300, 1e300},                                  // far outside an int
        {0, 999, -inf, inf},
        {0, 999, -inf, centre(0)},
        {0, 999, centre(999), inf},
        {0, 999, 1e300, inf},                                     // wholly above
        {0, 999, -inf, -1e300},                                   // wholly below
        {0, 999, centre(5), centre(4)},                           // lo > hi
        {0, 999, nan, centre(4)},
        {0, 999, centre(4), nan},
        {0, -1, -inf, inf},                                       // no lines at all
        {300, 310, centre(0), centre(999)},                       // clamped both ends
        {300, 310, centre(305), centre(305)},                     // one line
        {300, 310, centre(299), centre(300)},
        {300, 310, centre(310), centre(311)},
        {300, 310, centre(290), centre(299)},                     // just off either end
        {300, 310, centre(311), centre(320)},
        {-5, 5, -50.3, -49.95},                                   // negative indices
        {-5, 5, std::nextafter(centre(-3), -inf), centre(-1)},
    };
    // The notes beside the cases are not asserted. What is tested is that both rules agree, also
    // on NaN ends and on the empty range 0 to -1.
    for (Case const& c : cases)
        expectAsGrid(o, h, c.first, c.last, c.lo, c.hi);
}

TEST(LatticeSpanTest, AnswersAsTheGridRuleOverRandomSpans)
{
    // The fixed seed repeats the same spans on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> where(-80, 80), len(0, 15), cells(0.01, 0.3);
    std::uniform_int_distribution<int> lines(-20, 2000), pick(0, 3);
    for (int i = 0; i < 200000; ++i) {
        // Three rounds in four keep the cell at 0.1, and the rest draw one from 0.01 to 0.3. The
        // origin moves by at most 0.8 either way.
        double const origin = -50.05 + where(rng) * 0.01, cell = pick(rng) == 0 ? cells(rng) : 0.1;
        int first = lines(rng), last = lines(rng);
        // One time in four the pair stays as drawn, so ranges with first above last, which hold no
        // lines, are tried too.
        if (pick(rng) != 0 && first > last)
            std::swap(first, last);
        double lo = where(rng), hi = lo + len(rng);
        if (pick(rng) == 0) {
            // Snap an end to a centre, or a hair off one.
            int const k = static_cast<int>(std::floor((lo - origin) / cell));
            // Random ends would almost never fall right on a centre, where one rounding step
            // decides whether the line counts. nextafter then moves lo to the neighbouring double,
            // below or above, its second argument giving only the direction.
            lo = geom::gridCentre(origin, cell, k);
            if (pick(rng) == 0)
                lo = std::nextafter(lo, pick(rng) < 2 ? -1e9 : 1e9);
        }
        expectAsGrid(origin, cell, first, last, lo, hi);
        if (HasFatalFailure())
            return;
    }
}

namespace {

// The entry type the row templates are filled with here: lines p0 to p1 of row q, less the hole h0
// to h1. A range whose first number is above its second is empty, which is how a missing hole and,
// in the placed form, a dropped row are told.
struct Entry {
    int axis, q;
    std::uint32_t k;
    int p0, p1, h0, h1;
};

}  // namespace

// The z pass's rows four at a time against one at a time, given as rows
// or as lanes, gathered or each at its place: rows ending on centres or a
// hair off them, holes holding a row's lines whole, at either end, within,
// or none (in some rounds in no row at all), and short tails of four whose
// spare lanes would reach.
TEST(LatticeSpanTest, RowEntriesFourAtATimeAsRowByRow)
{
    double const inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> pick(0, 9), lines(-30, 400), counts(1, 64);
    double const origin = -20.05, cell = 0.1;
    auto centre = [&](int i) { return geom::gridCentre(origin, cell, i); };
    int dropped = 0, inner = 0;  // rows the cases take each way
    // Gives an end for line i: three times in ten right on its centre, two in ten one double
    // below, two in ten one double above, and otherwise anywhere within half a cell.
    auto near = [&](int i) {
        int const how = pick(rng);
        double const c = centre(i);
        return how < 3 ? c : how < 5 ? std::nextafter(c, -inf) : how < 7 ? std::nextafter(c, inf)
                                                                          : c + (unit(rng) - 0.5) * cell;
    };
    for (int round = 0; round < 20000; ++round) {
        int first = lines(rng), last = lines(rng);
        if (first > last)
            std::swap(first, last);
        int const count = counts(rng), q0 = lines(rng);
        bool const holes = round % 4 != 3;
        // Four doubles per row: the low and high end of its lines, then the low and high end of
        // its hole.
        std::vector<double> rows(4 * static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            double* x = &rows[4 * static_cast<std::size_t>(i)];
            // The product of two digits favours short rows but reaches up to 81 lines. Starting 20
            // below the range of first and last lets rows miss the lattice lines wholly or in
            // part.
            int a = lines(rng) - 20, b = a + pick(rng) * pick(rng);
            x[0] = near(a), x[1] = near(b);
            // Four rows in ten are disturbed: open at the low or the high end, NaN at one end, or
            // with the ends exchanged.
            int const how = pick(rng);
            if (how == 0)
                x[0] = -inf;
            else if (how == 1)
                x[1] = inf;
            else if (how == 2)
                x[pick(rng) & 1] = nan;
            else if (how == 3)
                std::swap(x[0], x[1]);
            // The hole about the lines the row reaches within [first, last].
            a = std::max(a, first), b = std::min(b, last);
            int const h = holes ? pick(rng) : 0;
            int const lo = a + pick(rng) % 3 - 1, hi = b + pick(rng) % 3 - 1;
            if (h < 2)
                x[2] = 1, x[3] = 0;
            else if (h < 4)
                x[2] = near(lo), x[3] = near(hi);  // about whole
            else if (h < 6)
                x[2] = near(lo), x[3] = near(lo + pick(rng) % 3);  // at the low end
            else if (h < 8)
                x[2] = near(hi - pick(rng) % 3), x[3] = near(hi);  // at the high end
            else if (h < 9)
                x[2] = near(a + 1), x[3] = near(b - 1);  // within
            else
                x[2] = nan, x[3] = near(hi);
        }
        // The values an entry starts from. Its hole, 1 to 0, is an empty one.
        Entry const proto{2, 0, 17, 0, 0, 1, 0};
        std::vector<Entry> want(static_cast<std::size_t>(count)), got(static_cast<std::size_t>(count));
        // The plain version is the reference for all the others. It packs the kept rows together
        // and returns their number, so want[i] need not be row i, and q has to tell which row it
        // is.
        int const n = rowEntriesPlain(origin, cell, first, last, rows.data(), q0, count, proto, want.data());
        dropped += count - n;
        for (int i = 0; i < n; ++i)
            inner += want[static_cast<std::size_t>(i)].h0 <= want[static_cast<std::size_t>(i)].h1;
        // The call that fills got stands in the argument m, so it has finished before the body
        // compares. The ASSERTs leave only this lambda, and the round goes on until
        // HasFatalFailure is asked at its end.
        auto expectSame = [&](int m, char const* what) {
            ASSERT_EQ(m, n) << what << " round " << round;
            for (int i = 0; i < n; ++i) {
                Entry const &w = want[static_cast<std::size_t>(i)], &g = got[static_cast<std::size_t>(i)];
                ASSERT_TRUE(g.axis == w.axis && g.q == w.q && g.k == w.k && g.p0 == w.p0 && g.p1 == w.p1 &&
                            g.h0 == w.h0 && g.h1 == w.h1)
                    << what << " round " << round << " entry " << i << " row " << w.q << ": [" << g.p0 << ", "
                    << g.p1 << "] hole [" << g.h0 << ", " << g.h1 << "], want [" << w.p0 << ", " << w.p1
                    << "] hole [" << w.h0 << ", " << w.h1 << "]";
            }
        };
        expectSame(rowEntries(origin, cell, first, last, rows.data(), q0, count, proto, got.data()), "chosen");
        // As lanes, the spare lanes a row reaching every line.
        std::vector<double> lanes(16 * static_cast<std::size_t>((count + 3) / 4));
        // A block of 16 holds four rows side by side: four low ends, four high ends, then the
        // holes' low and high ends. All lanes are first set to reach every line with no hole, so a
        // spare lane taken for a row would give an entry too many.
        for (std::size_t b = 0; b < lanes.size(); b += 16)
            for (int j = 0; j < 4; ++j)
                lanes[b + j] = -inf, lanes[b + 4 + j] = inf, lanes[b + 8 + j] = 1, lanes[b + 12 + j] = 0;
        // With 5 rows there are two blocks. Row 4 takes lane 0 of the second, its values at 16,
        // 20, 24 and 28, and the other three lanes stay spare.
        for (int i = 0; i < count; ++i)
            for (int v = 0; v < 4; ++v)
                lanes[16 * static_cast<std::size_t>(i / 4) + 4 * static_cast<std::size_t>(v) + i % 4] =
                    rows[4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(v)];
        expectSame(rowEntriesLanes(origin, cell, first, last, lanes.data(), q0, count, proto, got.data()), "lanes");
        expectSame(rowEntriesLanesPlain(origin, cell, first, last, lanes.data(), q0, count, proto, got.data()),
                   "lanes, plain");
#if defined(__x86_64__) && defined(__GNUC__)
        // Asked at run time, since a processor without AVX would stop on an illegal instruction.
        if (__builtin_cpu_supports("avx")) {
            expectSame(rowEntriesAvx(origin, cell, first, last, rows.data(), q0, count, proto, got.data()), "avx");
            expectSame(rowEntriesLanesAvx(origin, cell, first, last, lanes.data(), q0, count, proto, got.data()),
                       "lanes, avx");
        }
#endif
        // Each row at a place of its own (every other one, from either end),
        // a row dropped as one of no lines: the places given k and the lines
        // as made and moved on by one, the rest left be.
        using Placed = void (*)(double, double, int, int, double const*, int, Entry const&, Entry*, std::uint32_t*);
        std::vector<std::pair<Placed, char const*>> placed{{rowEntriesPlaced<Entry>, "placed"},
                                                           {rowEntriesPlacedPlain<Entry>, "placed, plain"}};
#if defined(__x86_64__) && defined(__GNUC__)
        if (__builtin_cpu_supports("avx"))
            placed.push_back({rowEntriesPlacedAvx<Entry>, "placed, avx"});
        // All four feature sets are asked for before this version is used, as having avx512f does
        // not imply the other three.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
            placed.push_back({rowEntriesPlacedWide<Entry>, "placed, avx-512"});
#endif
        for (auto const& [place, what] : placed) {
            // Filled with 9 so that fields a version leaves alone can be told from those it
            // writes.
            std::vector<Entry> to(2 * static_cast<std::size_t>(count) + 1, Entry{9, 9, 9, 9, 9, 9, 9});
            std::vector<std::uint32_t> at(static_cast<std::size_t>(count));
            // For 3 rows the places are 1, 3, 5 in even rounds and 6, 4, 2 in odd ones, all within
            // the 7 made. Writing in falling order shows that no version counts on places that
            // rise with the row.
            for (int i = 0; i < count; ++i)
                at[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(round % 2 ? 2 * (count - i) : 2 * i + 1);
            // The call moves each place on by one, so the old ones are kept to find where the
            // entries went.
            std::vector<std::uint32_t> const start = at;
            // at has one element per real row, so the spare lanes of the last block have no place
            // to write to.
            place(origin, cell, first, last, lanes.data(), count, proto, to.data(), at.data());
            // w walks through want, which lacks the dropped rows, and moves on only when its entry
            // belongs to row i.
            int w = 0;
            for (int i = 0; i < count; ++i) {
                std::size_t const j = static_cast<std::size_t>(i);
                ASSERT_EQ(at[j], start[j] + 1) << what << " round " << round << " row " << i;
                Entry const& g = to[start[j]];
                ASSERT_TRUE(g.axis == 9 && g.q == 9 && g.k == proto.k) << what << " round " << round;
                if (w < n && want[static_cast<std::size_t>(w)].q == q0 + i) {
                    Entry const& x = want[static_cast<std::size_t>(w++)];
                    ASSERT_TRUE(g.p0 == x.p0 && g.p1 == x.p1 && g.h0 == x.h0 && g.h1 == x.h1)
                        << what << " round " << round << " row " << x.q << ": [" << g.p0 << ", " << g.p1
                        << "] hole [" << g.h0 << ", " << g.h1 << "], want [" << x.p0 << ", " << x.p1 << "] hole ["
                        << x.h0 << ", " << x.h1 << "]";
                } else {
                    // A dropped row still uses up its place here, unlike in the packed form, and
                    // is known by p0 above p1.
                    ASSERT_GT(g.p0, g.p1) << what << " round " << round << " row " << q0 + i << " dropped";
                }
            }
            for (std::size_t j = 0; j < to.size(); ++j) {
                if (std::find(start.begin(), start.end(), j) == start.end()) {
                    ASSERT_EQ(to[j].q, 9) << what << " round " << round << " place " << j << " held no row";
                }
            }
        }
        if (HasFatalFailure())
            return;
    }
    // Guards the random cases themselves: if a change to them left hardly any dropped rows or
    // holes, the comparisons would still pass but prove little.
    EXPECT_GT(dropped, 1000);
    EXPECT_GT(inner, 1000);
}
