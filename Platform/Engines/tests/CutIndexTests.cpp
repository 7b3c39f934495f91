// The exact record of the tool centre's cuts: a ridge of stock thinner than
// the planner's raster cell left between two passes is found, and cuts
// taken back are forgotten.
#include "Platform/Engines/CutIndex.h"

#include <gtest/gtest.h>

using namespace engine2d;

TEST(CutIndex, FindsARidgeThinnerThanACellBetweenTwoPasses)
{
    double const r = 0.25, cell = 0.0156;
    struct Row {
        double gap;  // between the two passes' reach
        bool ridge;
    };
    for (Row row : {Row{0.0028, true}, Row{0.0012, true}, Row{-0.0005, false}}) {
        SCOPED_TRACE(row.gap);
        CutIndex cuts;
        cuts.reset(-1, -1, 3, 3, r);
        double y = r + 0.5 * row.gap;
        cuts.add(P2(0, -y), P2(1, -y));
        cuts.add(P2(0, y), P2(1, y), 0);
        // On the ridge's crest, and the cell about it seen from a tool
        // standing over it.
        EXPECT_EQ(row.ridge, !cuts.within(P2(0.5, 0), r, cuts.size()));
        std::vector<std::uint32_t> ids;
        cuts.near(0.49, -0.007, cell, r, cuts.size(), &ids);
        EXPECT_EQ(2u, ids.size());
        EXPECT_EQ(row.ridge, cuts.gapIn(0.49, -0.007, cell, P2(0.5, 0.1), r, r, 0.001, ids));
        // Outside the tool disc the ridge does not count.
        EXPECT_FALSE(cuts.gapIn(0.49, -0.007, cell, P2(0.5, 0.4), r, r, 0.001, ids));
    }
}

TEST(CutIndex, CutsAfterTheLimitAreNotSeen)
{
    CutIndex cuts;
    cuts.reset(0, 0, 10, 10, 1);
    cuts.add(P2(1, 1), P2(3, 1));
    std::uint32_t mark = cuts.size();
    cuts.add(P2(5, 5), P2(5, 8));
    cuts.add(P2(2, 6), P2(2, 6), 0.5);  // a drilled disc
    EXPECT_TRUE(cuts.within(P2(5.2, 6), 0.25, cuts.size()));
    EXPECT_TRUE(cuts.within(P2(2, 6.7), 0.25, cuts.size()));
    EXPECT_FALSE(cuts.within(P2(2, 6.8), 0.25, cuts.size()));
    EXPECT_FALSE(cuts.within(P2(5.2, 6), 0.25, mark));
}
