/*
 * Checks that InsetSearch ends in the same state whether it advances one step per call or several
 * levels per call. For each shape, a reference search runs step() until done(), and deepestOf()
 * turns it into a point and a depth. Fresh searches then run steps() with 1, 2 and 3 levels and
 * must match the reference exactly. The single call deepestInteriorPoint() has to agree as well.
 */
#include "Platform/Engines/ClipperUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine2d;
using ClipperLib::IntPoint;

namespace {

IPath box(long x0, long y0, long x1, long y1)
{
    return IPath{IntPoint(x0, y0), IntPoint(x1, y0), IntPoint(x1, y1), IntPoint(x0, y1)};
}

// Even k takes the outer radius and odd k the inner one, so star(9, 80000, 30000) has 18 vertices
// 20 degrees apart, starting at (80000, 0).
IPath star(int points, double outer, double inner)
{
    IPath p;
    for (int k = 0; k < 2 * points; ++k) {
        double a = M_PI * k / points, r = k % 2 ? inner : outer;
        p.push_back(IntPoint(std::llround(r * std::cos(a)), std::llround(r * std::sin(a))));
    }
    return p;
}

}  // namespace

// Several steps at once, their insets made in any order, end where the
// steps one at a time end: bounds, kept inset and the point from it.
TEST(InsetSearch, StepsAtOnceMatchOneAtATime)
{
    IPath hole = box(-20000, -20000, 20000, 20000);
    // box() runs counter-clockwise; reversing makes the hole run against the ring's outer
    // boundary.
    std::reverse(hole.begin(), hole.end());
    struct Case {
        char const* name;
        IPaths polys;
        int iterations;
    };
    Case const cases[] = {
        {"square", {box(0, 0, 100000, 100000)}, 30},
        {"sliver", {box(0, 0, 1000000, 37)}, 30},
        {"L", {IPath{IntPoint(0, 0), IntPoint(90000, 0), IntPoint(90000, 20000), IntPoint(20000, 20000),
                     IntPoint(20000, 70000), IntPoint(0, 70000)}},
         30},
        {"ring", {box(-60000, -50000, 60000, 50000), hole}, 30},
        {"star, few iterations", {star(9, 80000, 30000)}, 7},
    };
    for (Case const& c : cases) {
        InsetSearch one(c.polys, 50, c.iterations, true);
        while (!one.done())
            one.step();
        double depthOne = 0;
        IntPoint pointOne = deepestOf(c.polys, one, &depthOne);
        for (int levels = 1; levels <= 3; ++levels) {
            SCOPED_TRACE(std::string(c.name) + ", levels " + std::to_string(levels));
            InsetSearch many(c.polys, 50, c.iterations, true);
            int rounds = 0;
            while (!many.done()) {
                many.steps(levels, [](std::size_t n, auto task) {
                    // Runs the tasks last to first, so a task that relied on a lower-numbered one
                    // having finished would show up here.
                    for (std::size_t k = n; k-- > 0;)
                        task(k);
                });
                ++rounds;
            }
            EXPECT_EQ(one.lo(), many.lo());
            EXPECT_EQ(one.hi(), many.hi());
            EXPECT_EQ(one.inset(), many.inset());
            double depthMany = 0;
            IntPoint pointMany = deepestOf(c.polys, many, &depthMany);
            EXPECT_EQ(depthOne, depthMany);
            EXPECT_EQ(pointOne, pointMany);
            // Iterations divided by levels, rounded up: 7 iterations at 2 levels allow 4 rounds.
            EXPECT_LE(rounds, (c.iterations + levels - 1) / levels);
        }
        double depth = 0;
        EXPECT_EQ(pointOne, deepestInteriorPoint(c.polys, 50, c.iterations, &depth)) << c.name;
        EXPECT_EQ(depthOne, depth) << c.name;
    }
}
