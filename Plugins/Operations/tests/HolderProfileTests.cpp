/*
 * Writes small DXF files of loose lines and checks how the reader chains them into one holder
 * profile. Lines may come in any order and direction, ends within the tolerance are joined, and
 * the chain stops at the first wider gap.
 */
#include "Plugins/Operations/HolderProfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

struct Segment {
    double x0, y0, x1, y1;
};

std::string writeDxf(std::string const& name, std::vector<Segment> const& lines)
{
    std::string const path = testing::TempDir() + name;
    std::ofstream out(path);
    out << "  0\nSECTION\n  2\nENTITIES\n";
    for (Segment const& s : lines)
        out << "  0\nLINE\n  8\nHolder\n 10\n" << s.x0 << "\n 20\n" << s.y0 << "\n 30\n0.0\n 11\n" << s.x1
            << "\n 21\n" << s.y1 << "\n 31\n0.0\n";
    out << "  0\nENDSEC\n  0\nEOF\n";
    return path;
}

std::vector<geom::PointNd<2>> profileOf(std::string const& path)
{
    HolderProfileHelper request;
    request.tolerance = 0.001;
    request.path = path;
    operations::readHolderProfileInto(request);
    return request.profile;
}

}  // namespace

TEST(HolderProfile, ChainsFromTheEndNearestTheOrigin)
{
    // Out of order and partly reversed; the joints are 0.0005 apart.
    std::string const path = writeDxf("ops_holder.dxf", {{1, 2.0005, 1, 3}, {0.5, 0, 1, 0}, {1, 2, 1, 0.0005}});
    std::vector<geom::PointNd<2>> profile = profileOf(path);
    ASSERT_EQ(4u, profile.size());
    EXPECT_DOUBLE_EQ(0.5, profile[0].x());
    EXPECT_DOUBLE_EQ(1.0, profile[1].x());
    // A joint keeps the point reached first: y is 0, not the 0.0005 of the following line.
    EXPECT_DOUBLE_EQ(0.0, profile[1].y());
    EXPECT_DOUBLE_EQ(2.0, profile[2].y());
    EXPECT_DOUBLE_EQ(3.0, profile[3].y());
    std::remove(path.c_str());
}

TEST(HolderProfile, AGapEndsTheProfile)
{
    // The gap of 0.002 is twice the tolerance of 0.001.
    std::string const path = writeDxf("ops_holder_gap.dxf", {{0, 0, 1, 0}, {1.002, 0, 2, 0}});
    std::vector<geom::PointNd<2>> profile = profileOf(path);
    ASSERT_EQ(2u, profile.size());
    EXPECT_DOUBLE_EQ(1.0, profile[1].x());
    std::remove(path.c_str());
}

TEST(HolderProfile, MissingFileOrPathGivesNothing)
{
    // Neither case throws.
    EXPECT_TRUE(profileOf(testing::TempDir() + "ops_no_such_holder.dxf").empty());
    EXPECT_TRUE(profileOf("").empty());
}
