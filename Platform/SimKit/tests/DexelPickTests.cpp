/*
 * Checks what a ray reports when it meets a stock with original, faced and slotted surfaces. Rays
 * start outside, in the slot or within the material, and the cut number, face axis and point of
 * the hit are compared with known values. Rays that pass by, stop short or have no direction must
 * give no hit.
 */
#include "Platform/SimKit/DexelPick.h"

#include "Platform/SimKit/tests/DexelModels.h"

#include <gtest/gtest.h>

using namespace simkit;
using namespace simkit::testmodels;

namespace {

// A 40 x 30 x 10 stock faced down to 8.3 by cut 7, with a slot across it
// (cut 3) whose walls stand at x 15.2 and 24.6.
TriDexel facedStock()
{
    TriDexel model = boxStock(box(0, 0, 0, 40, 30, 10), 0.5);
    model.subtract(BoxesShape({box(-1, -1, 8.3, 41, 31, 11)}), 7);
    // The slot is open at both y ends and at the top, with its floor at z 4. Its number is lower
    // than that of the earlier facing cut, so a hit must report the number given, not the order of
    // cutting.
    model.subtract(BoxesShape({box(15.2, -1, 4, 24.6, 31, 11)}), 3);
    return model;
}

TEST(DexelPick, ReportsThePointAndTheCutOfTheFaceHit)
{
    const TriDexel model = facedStock();
    struct Case {
        char const* name;
        V3 origin, direction;
        std::int32_t cut;
        int axis;
        V3 point;
    };
    const Case cases[] = {
        {"down onto the faced top", V3(30.1, 12.2, 50), V3(0, 0, -1), 7, 2, V3(30.1, 12.2, 8.3)},
        {"down into the slot", V3(20.3, 12.2, 50), V3(0, 0, -2), 3, 2, V3(20.3, 12.2, 4)},
        {"up onto the bottom", V3(5.3, 7.7, -9), V3(0, 0, 1), kInitialFace, 2, V3(5.3, 7.7, 0)},
        {"from the side onto the uncut face", V3(-20, 15.1, 4.2), V3(1, 0, 0), kInitialFace, 0, V3(0, 15.1, 4.2)},
        {"along the slot onto its wall", V3(20, 15.1, 6), V3(1, 0, 0), 3, 0, V3(24.6, 15.1, 6)},
        {"from the back", V3(30, 80, 5.1), V3(0, -1, 0), kInitialFace, 1, V3(30, 30, 5.1)},
        {"slanting onto the top", V3(70, 40, 30), V3(30.3, 15.7, 8.3) - V3(70, 40, 30), 7, 2,
         V3(30.3, 15.7, 8.3)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PickHit hit = pickRay(model, c.origin, c.direction);
        ASSERT_TRUE(hit.hit);
        EXPECT_EQ(c.cut, hit.cut);
        EXPECT_EQ(c.axis, hit.faceAxis);
        // The face's own coordinate is exact; the others follow the ray.
        EXPECT_NEAR(c.point[c.axis], hit.point[c.axis], 1e-9);
        EXPECT_NEAR(0, norm(hit.point - c.point), 1e-9);
        // hit.t counts in lengths of the direction as given, not in distance: the ray with
        // direction -2 falls from z 50 to the slot's floor at 4 with t = 23.
        EXPECT_NEAR(0, norm(c.origin + hit.t * c.direction - hit.point), 1e-9);
    }
}

TEST(DexelPick, MissesWhatItDoesNotReach)
{
    const TriDexel model = facedStock();
    struct Case {
        char const* name;
        V3 origin, direction;
        double maxT;
    };
    const double far = std::numeric_limits<double>::infinity();
    // The ray at z 9 passes under the old top at 10 but over the faced one at 8.3. The one stopped
    // at 41 would need t = 41.7 to reach that top.
    const Case cases[] = {
        {"away from the stock", V3(-20, 15, 4), V3(-1, 0, 0), far},
        {"over the top", V3(-20, 15, 9), V3(1, 0.1, 0), far},
        {"through the slot's length", V3(20, -50, 6), V3(0, 1, 0), far},
        {"short of the stock", V3(30, 15, 50), V3(0, 0, -1), 41},
        {"out of the material it starts in", V3(30, 15, 5), V3(0, 0, 1), far},
        {"no direction", V3(30, 15, 50), V3(0, 0, 0), far},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(pickRay(model, c.origin, c.direction, c.maxT).hit);
    }
    EXPECT_FALSE(pickRay(TriDexel(), V3(0, 0, 10), V3(0, 0, -1)).hit);
}

TEST(DexelPick, StartingInMaterialFindsTheNextEntry)
{
    const TriDexel model = facedStock();
    // From inside the left wall of the slot, across the slot to its far wall.
    PickHit hit = pickRay(model, V3(10, 15.1, 6), V3(1, 0, 0));
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(3, hit.cut);
    // Leaving the material at x 15.2 is no hit. Both walls carry cut 3, so only this coordinate
    // tells which one was found.
    EXPECT_NEAR(24.6, hit.point.x, 1e-9);
}

}  // namespace
