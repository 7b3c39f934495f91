// The passes' integer lattice rule against the grid rule it stands in for.
#include "Platform/SimKit/LatticeSpan.h"

#include "GeomImpl/ZGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace simkit;

namespace {

void expectAsGrid(double origin, double cell, int first, int last, double lo, double hi)
{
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
    for (Case const& c : cases)
        expectAsGrid(o, h, c.first, c.last, c.lo, c.hi);
}

TEST(LatticeSpanTest, AnswersAsTheGridRuleOverRandomSpans)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> where(-80, 80), len(0, 15), cells(0.01, 0.3);
    std::uniform_int_distribution<int> lines(-20, 2000), pick(0, 3);
    for (int i = 0; i < 200000; ++i) {
        double const origin = -50.05 + where(rng) * 0.01, cell = pick(rng) == 0 ? cells(rng) : 0.1;
        int first = lines(rng), last = lines(rng);
        if (pick(rng) != 0 && first > last)
            std::swap(first, last);
        double lo = where(rng), hi = lo + len(rng);
        if (pick(rng) == 0) {
            // Snap an end to a centre, or a hair off one.
            int const k = static_cast<int>(std::floor((lo - origin) / cell));
            lo = geom::gridCentre(origin, cell, k);
            if (pick(rng) == 0)
                lo = std::nextafter(lo, pick(rng) < 2 ? -1e9 : 1e9);
        }
        expectAsGrid(origin, cell, first, last, lo, hi);
        if (HasFatalFailure())
            return;
    }
}
