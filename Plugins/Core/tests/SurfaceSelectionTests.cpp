// Surface picking without windows: the codes, the count labels and the
// part-surface levels of 5-axis work.
#include "Plugins/Core/SurfaceSelection.h"

#include <gtest/gtest.h>

using component::ComponentId;

TEST(SurfaceSelection, LabelsAndCodes)
{
    // The capital in "Selected" differs on purpose between rows and must not be evened out: with
    // wall 0 the first two labels have it, otherwise they don't, while the check label always
    // does. The row with 7 shows that wall is tested for being nonzero, not for being 1.
    struct Case {
        std::size_t parts, second, checks;
        int wall;
        char const *part, *secondText, *check;
    } cases[] = {
        {2, 0, 1, 0, "Part Surfaces (2 Selected):", "Stock Surfaces (0 Selected):", "Check Surfaces (1 Selected):"},
        {3, 4, 0, 1, "Part Surfaces (3 selected):", "Wall Surfaces (4 selected):", "Check Surfaces (0 Selected):"},
        {0, 0, 0, 7, "Part Surfaces (0 selected):", "Wall Surfaces (0 selected):", "Check Surfaces (0 Selected):"},
    };
    for (Case const& k : cases) {
        krxcore::SurfaceLabels labels = krxcore::surfaceLabels(k.parts, k.second, k.checks, k.wall);
        EXPECT_EQ(k.part, labels.part);
        EXPECT_EQ(k.secondText, labels.second);
        EXPECT_EQ(k.check, labels.check);
    }
    // The 5-axis labels take no wall flag and read like the wall rows above.
    krxcore::SurfaceLabels fiveAxis = krxcore::surfaceLabels5x(0, 2, 5);
    EXPECT_EQ("Part Surfaces (0 selected):", fiveAxis.part);
    EXPECT_EQ("Wall Surfaces (2 selected):", fiveAxis.second);
    EXPECT_EQ("Check Surfaces (5 Selected):", fiveAxis.check);

    EXPECT_EQ(1, krxcore::partSurfacesCode);
    EXPECT_EQ(2, krxcore::stockSurfacesCode);
    EXPECT_EQ(4, krxcore::checkSurfacesCode);
    // The level sits above the low 16 bits, which keep the part code: level 1 is 1 + 65536 = 65537
    // and level 3 is 196609. Level 0 is therefore the plain part code.
    EXPECT_EQ(1, krxcore::partLevelCode(0));
    EXPECT_EQ(65537, krxcore::partLevelCode(1));
    EXPECT_EQ(1 + 3 * 65536, krxcore::partLevelCode(3));
}

TEST(SurfaceSelection, LevelsGrowByAddAndComeBackWithoutEmptyOnes)
{
    krxcore::SurfaceLevels levels(1);
    EXPECT_EQ((std::vector<std::string>{"1", "Add..."}), krxcore::levelChoices(levels.size()));
    EXPECT_EQ(0, krxcore::chooseLevel(levels, 0, 0));
    // "Add..." sits after the levels.
    EXPECT_EQ(1, krxcore::chooseLevel(levels, 1, 0));
    // With one level, index 1 was "Add...", so the call appended a level and returned the new
    // level's index.
    EXPECT_EQ(2u, levels.size());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "Add..."}), krxcore::levelChoices(levels.size()));
    // Nothing chosen keeps the level shown.
    EXPECT_EQ(1, krxcore::chooseLevel(levels, -1, 1));
    EXPECT_EQ(2u, levels.size());

    // The list becomes {}, {7, 8}, {}, {9}. Dropping the empty levels moves the others down but
    // keeps their order, so {7, 8} goes from index 1 to 0.
    levels[1] = {7, 8};
    levels.emplace_back();
    levels.push_back({9});
    krxcore::removeEmptyLevels(levels);
    EXPECT_EQ((krxcore::SurfaceLevels{{7, 8}, {9}}), levels);
    // When nothing is filled, no level remains at all, not even one empty one.
    krxcore::SurfaceLevels none(2);
    krxcore::removeEmptyLevels(none);
    EXPECT_TRUE(none.empty());
}
