/*
 * Checks how a tri-dexel model falls apart into separate pieces, using a 40 x 30 x 3 plate cut by
 * boxes. The tests build the plate, then count the pieces, find one by a point or a picked ray,
 * remove it, or split the model and join it again. The joined model is compared segment by
 * segment, cut numbers included, while removal and splitting are checked by volume and by the side
 * of the slot the material lies on.
 */
#include "Platform/SimKit/DexelParts.h"

#include "Platform/SimKit/DexelPick.h"
#include "Platform/SimKit/tests/DexelModels.h"

#include <gtest/gtest.h>

using namespace simkit;
using namespace simkit::testmodels;

namespace {

const Box3 kPlate = box(0, 0, 0, 40, 30, 3);

TriDexel plateWith(std::vector<Box3> const& cuts, double cell = 0.25)
{
    TriDexel model = boxStock(kPlate, cell);
    std::int32_t cut = 1;
    for (Box3 const& c : cuts)
        model.subtract(BoxesShape({c}), cut++);
    return model;
}

// Walks the lattice of a alone, so b needs the same line counts. Ends are compared exactly, and
// differing lines go into one total, so a broken model gives one failure instead of thousands.
void expectSameLines(TriDexel const& a, TriDexel const& b)
{
    int differing = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int q = 0; q < a.count(nextNextAxis(axis)); ++q)
            for (int p = 0; p < a.count(nextAxis(axis)); ++p) {
                std::size_t na, nb;
                Segment const* sa = a.segments(axis, p, q, &na);
                Segment const* sb = b.segments(axis, p, q, &nb);
                bool same = na == nb;
                // With unequal counts same is already false, so neither array is read past its
                // end.
                for (std::size_t g = 0; same && g < na; ++g)
                    same = sa[g].lo == sb[g].lo && sa[g].hi == sb[g].hi && sa[g].loCut == sb[g].loCut
                           && sa[g].hiCut == sb[g].hiCut;
                differing += !same;
            }
    EXPECT_EQ(0, differing) << "lines that differ";
}

TEST(DexelParts, CountsTheSeveredPieces)
{
    struct Case {
        char const* name;
        std::vector<Box3> cuts;
        int parts;
    };
    // The pocket leaves a floor 1 thick and the short slot, ending at y 28, leaves a bridge 2
    // wide, so both plates stay one part.
    const Case cases[] = {
        {"whole plate", {}, 1},
        {"pocket short of the edges", {box(5, 5, 1, 35, 25, 4)}, 1},
        {"slot through", {box(19.1, -1, -1, 21.4, 31, 4)}, 2},
        {"two slots through", {box(9.1, -1, -1, 11.4, 31, 4), box(29.3, -1, -1, 31.2, 31, 4)}, 3},
        {"slot stopping short of one edge", {box(19.1, -1, -1, 21.4, 28, 4)}, 1},
        // Cut from the side through the whole plate: the top layer is loose.
        {"cut through from the side", {box(-1, -1, 1.1, 41, 31, 1.9)}, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parts, countParts(plateWith(c.cuts)));
    }
    EXPECT_EQ(0, countParts(TriDexel(kPlate, 0.5)));
}

TEST(DexelParts, RemovingThePickedPartLeavesTheOther)
{
    TriDexel model = plateWith({box(19.1, -1, -1, 21.4, 31, 4)});
    DexelParts parts(model);
    ASSERT_EQ(2, parts.count());
    // Numbered by their lowest line: the left part first.
    EXPECT_EQ(0, parts.partAt(V3(10, 15, 1.5)));
    EXPECT_EQ(1, parts.partAt(V3(30, 15, 1.5)));
    EXPECT_EQ(-1, parts.partAt(V3(20.2, 15, 1.5)));

    // The ray falls 47 to the top at z 3 and drifts 4.7 along x, landing at x 35.7, right of the
    // slot.
    PickHit hit = pickRay(model, V3(31, 12, 50), V3(0.1, 0, -1));
    ASSERT_TRUE(hit.hit);
    const int picked = parts.partOf(hit);
    EXPECT_EQ(1, picked);

    TriDexel rest = removePart(model, picked);
    EXPECT_EQ(1, countParts(rest));
    const double left = 19 * 30 * 3;  // the lines fall 0.125 off 19.1: material to x = 19
    EXPECT_NEAR(left, rest.volume(), 1e-6);
    EXPECT_EQ(-1, DexelParts(rest).partAt(V3(30, 15, 1.5)));

    // Each part's x and y lines stay on its side of the slot.
    std::vector<TriDexel> split = parts.split();
    ASSERT_EQ(2u, split.size());
    EXPECT_NEAR(model.volume(), split[0].volume() + split[1].volume(), 1e-6);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        for (int axis = 0; axis < 2; ++axis)
            for (int q = 0; q < model.count(nextNextAxis(axis)); ++q)
                for (int p = 0; p < model.count(nextAxis(axis)); ++p) {
                    std::size_t n;
                    Segment const* s = split[k].segments(axis, p, q, &n);
                    // The end nearest the slot is tested, hi on the left and lo on the right, so
                    // the whole x segment lies on that side.
                    for (std::size_t g = 0; g < n; ++g) {
                        // x lines along the plate; y lines across it, at x index q.
                        const double x = axis == 0 ? (k == 0 ? s[g].hi : s[g].lo) : model.coord(0, q);
                        if (k == 0)
                            ASSERT_LE(x, 19.1);
                        else
                            ASSERT_GE(x, 21.4);
                    }
                }
    }
}

TEST(DexelParts, UnsplitGivesBackTheModelLineForLine)
{
    TriDexel model = plateWith({box(9.1, -1, -1, 11.4, 31, 4), box(29.3, -1, -1, 31.2, 31, 4),
                                box(-1, -1, 1.1, 41, 31, 1.9)});
    std::vector<TriDexel> parts = splitParts(model);
    // Two slots make three strips, and the level cut from z 1.1 to 1.9 splits each in two: 3 x 2 =
    // 6.
    ASSERT_EQ(6u, parts.size());
    expectSameLines(model, unsplit(parts));

    TriDexel other(box(0, 0, 0, 10, 10, 10), 0.25);
    // This model's lattice is made for another box, so it cannot be joined with parts of the
    // plate.
    parts.push_back(other);
    EXPECT_THROW(unsplit(parts), std::invalid_argument);
}

}  // namespace
