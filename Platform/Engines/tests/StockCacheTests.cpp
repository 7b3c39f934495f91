// Stock caches: height fields made from meshes or extruded boundaries, cut
// by toolpath records, read from their text form; the stock-removal job;
// rest machining of a 3-axis job from a cache.
#include "Exchange/CorvaneEngines.h"

#include "Common/Util/ParamNames.h"
#include "GeomImpl/CurveImpl.h"
#include "Platform/Engines/Corvane2dJob.h"
#include "Platform/Engines/Corvane3dJob.h"
#include "Platform/Engines/StockCache.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace exchange;
using namespace engine3d::fixtures;
namespace names = util::paramNames;

namespace {

// Rounds to the nearest grid node, so the answer is the height of one cell with no blending: on a
// grid starting at 0 with spacing 0.05, x = 5 reads column 100. Rows run along y, hence z is
// indexed j first. Indexing with at() makes a point off the grid throw instead of reading past the
// rows.
float heightAt(StockGridMesh const& g, double x, double y)
{
    int i = static_cast<int>(std::lround((x - g.bbox.min[0]) / g.deltaX));
    int j = static_cast<int>(std::lround((y - g.bbox.min[1]) / g.deltaY));
    return g.z.at(j).at(i);
}

// R must be a record kind that has an endPt and converts to ToolpathRecord, because the return
// converts it implicitly.
template <class R>
ToolpathRecord move(double x, double y, double z)
{
    R r;
    r.endPt = geom::PointNd<3>(x, y, z);
    return r;
}

util::Parameterized roughParams(double diameter)
{
    util::Parameterized p;
    p.setParam(names::ToolDiameter, diameter);
    // The stepover scales with the tool: 3 for the 10 tool and 1.2 for the 4 tool.
    p.setParam(names::SideMillStepover, 0.3 * diameter);
    // From z 25 down to the 0.5 left on the floor is 24.5, which gives two steps of 12.25 and
    // levels at 12.75 and 0.5. Neither level lies above a part 20 high, so its top stays uncut.
    p.setParam(names::DepthOfCut, 12.5);
    p.setParam(names::SlotDepthOfCut, 12.5);
    p.setParam(names::XYStockToLeave, 0.5);
    p.setParam(names::ZStockToLeave, 0.5);
    p.setParam(names::CutTolerance, 0.01);
    p.setParam(names::SmoothingRadius, 0.5);
    p.setParam(names::RapidPlaneZ, 30.0);
    return p;
}

}  // namespace

TEST(StockCache, MeshCacheIsCutByRecordsAndFlagsRapidsThroughStock)
{
    StockCache cache = createStockCacheFromMesh(box(0, 0, 0, 10, 10, 5), 0.0, 0.05);
    ASSERT_TRUE(cache);
    boost::shared_ptr<StockGridMesh> grid;
    ASSERT_EQ(getStockMesh(cache, grid), 1);
    grid->checkShape();
    EXPECT_FLOAT_EQ(heightAt(*grid, 5, 5), 5.0f);

    ToolpathRecords records;
    records.Records.push_back(move<RapidMove>(-5, 5, 10));
    // The drop to z 2 happens beside the stock: a tool of radius 1 at x = -5 reaches only to x =
    // -4, so this rapid touches nothing.
    records.Records.push_back(move<RapidMove>(-5, 5, 2));
    FeedRate feed;
    feed.feedrate = 100;
    records.Records.push_back(feed);
    records.Records.push_back(move<LinearMove>(15, 5, 2));
    // The position and feed state are passed by pointer and carried between calls: each call
    // starts where the last one ended. Here they come back as the last end point and the feed of
    // 100.
    geom::PointNd<3> pos(-5, 5, 10);
    double state = 0;
    int collision = 0;
    // The feed record counts too, so four records give 4. The feed of 100 is below the high feed
    // of 500, so the cut through the stock is no collision.
    EXPECT_EQ(updateStockCache(cache, records.Records.begin(), records.Records.end(), 1.0, 0.0, 500.0, &pos, &state,
                               &collision),
              4);
    EXPECT_EQ(collision, 0);
    EXPECT_EQ(pos, geom::PointNd<3>(15, 5, 2));
    EXPECT_DOUBLE_EQ(state, 100.0);
    getStockMesh(cache, grid);
    EXPECT_FLOAT_EQ(heightAt(*grid, 5, 5), 2.0f);
    // The pass along y = 5 sweeps y from 4 to 6, so y = 8 keeps its full height.
    EXPECT_FLOAT_EQ(heightAt(*grid, 5, 8), 5.0f);

    // A rapid through the stock is a collision; so is a link at the high feed.
    ToolpathRecords more;
    more.Records.push_back(move<RapidMove>(15, 8, 1));
    collision = 0;
    updateStockCache(cache, more.Records.begin(), more.Records.end(), 1.0, 0.0, 500.0, &pos, &state, &collision);
    EXPECT_EQ(collision, 0);  // beside the stock
    // Starts from (15, 8, 1), where the previous call left the position, and crosses the whole
    // stock at z 1, well under its top at 5.
    more.Records.assign(1, move<RapidMove>(-5, 8, 1));
    updateStockCache(cache, more.Records.begin(), more.Records.end(), 1.0, 0.0, 500.0, &pos, &state, &collision);
    EXPECT_EQ(collision, 1);
    EXPECT_EQ(updateStockCache(StockCache(), more.Records.begin(), more.Records.end(), 1, 0, 0, &pos, &state,
                               &collision),
              -1007);
}

TEST(StockCache, TextFormRoundTripsAndDamagedTextIsRefused)
{
    engine::HeightField field(1.0, 2.0, 0.5, 3, 2, -1.0, 4.0);
    field.at(1, 1) = 2.25;
    StockCache cache;
    fromStringToStockCache(field.toText(), &cache);
    boost::shared_ptr<StockGridMesh> grid;
    ASSERT_EQ(getStockMesh(cache, grid), 1);
    EXPECT_EQ(grid->numX, 3);
    EXPECT_EQ(grid->numY, 2);
    EXPECT_FLOAT_EQ(grid->z[1][1], 2.25f);
    // Row 0, column 2 exists only if y is the first index, so this also pins the index order on a
    // grid 3 wide and 2 deep.
    EXPECT_FLOAT_EQ(grid->z[0][2], 4.0f);
    std::string text = field.toText();
    // The cases are a text cut short, another format number, a negative count, a cell count the
    // text cannot hold, a spacing of 1e308 that overflows a double once doubled, and a header
    // value that is not a number.
    for (std::string bad : {text.substr(0, text.size() - 6), std::string("corvane-heightfield 2\n1 1 0 0 1 0\n3\n"),
                            std::string("corvane-heightfield 1\n-1 1 0 0 1 0\n"),
                            // A grid of 4e8 cells in a text of 40 characters.
                            std::string("corvane-heightfield 1\n20000 20000 0 0 1 0\n"),
                            std::string("corvane-heightfield 1\n2 1 0 0 1e308 0\n5 5\n"),
                            std::string("corvane-heightfield 1\n1 1 0 0 1 nan\n5\n")}) {
        // A failed read must leave the caller's cache as it was, so each attempt gets its own copy
        // to compare afterwards.
        StockCache kept = cache;
        EXPECT_THROW(fromStringToStockCache(bad, &kept), std::runtime_error) << bad;
        EXPECT_EQ(kept, cache);
    }
    // Blank text is not damaged text: it empties the cache without throwing.
    fromStringToStockCache("\n", &cache);
    EXPECT_FALSE(cache);
}

TEST(StockCache, AToolFarOffTheGridCutsNothing)
{
    // Cell indices of a tool 1e115 away once overflowed an int.
    for (double y0 : {6.6e114, -6.6e114}) {
        engine::HeightField field(0.0, y0, 2.0, 3, 3, -1.0, 5.0);
        EXPECT_EQ(field.cutSegment({0, 0, 0}, {5, 5, 0}, 1.0, 0.2), 0.0);
    }
    engine::HeightField field(0.0, 0.0, 2.0, 3, 3, -1.0, 5.0);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, so a plain range test on it can let it through to the
    // index conversion.
    EXPECT_EQ(field.cutSegment({nan, 0, 0}, {5, nan, 0}, 1.0, 0.2), 0.0);
    // The same segment does cut a grid near the origin, so the zeros above come from the distance
    // and the NaN, not from a segment that could never cut.
    EXPECT_GT(field.cutSegment({0, 0, 0}, {5, 5, 0}, 1.0, 0.2), 0.0);
}

TEST(StockCache, ExtrusionFillsTheBoundary)
{
    Corvane2dBoundaries b;
    // Four lines joined end to end close a 4 by 3 rectangle, filled from z -1 to z 0.
    b.partBoundaries.push_back(geom::createLine<2>(geom::PointNd<2>(0, 0), geom::PointNd<2>(4, 0)));
    b.partBoundaries.push_back(geom::createLine<2>(geom::PointNd<2>(4, 0), geom::PointNd<2>(4, 3)));
    b.partBoundaries.push_back(geom::createLine<2>(geom::PointNd<2>(4, 3), geom::PointNd<2>(0, 3)));
    b.partBoundaries.push_back(geom::createLine<2>(geom::PointNd<2>(0, 3), geom::PointNd<2>(0, 0)));
    StockCache cache = createStockCacheFromExtrusion(b, -1.0, 0.0, 0.1, 0.0001);
    boost::shared_ptr<StockGridMesh> grid;
    ASSERT_EQ(getStockMesh(cache, grid), 1);
    EXPECT_FLOAT_EQ(heightAt(*grid, 2, 1.5), 0.0f);
    EXPECT_FALSE(createStockCacheFromExtrusion(Corvane2dBoundaries(), -1.0, 0.0, 0.1, 0.0001));
}

// Roughing an L-shaped part with a large tool, the stock it leaves as a
// cache, then rest machining from that cache with a smaller tool: the second
// job cuts only in the inner corner the large tool could not reach.
TEST(StockCache, RemovalJobThenRestMachiningFromTheCache)
{
    // The two boxes form an L whose inner corner is at the origin, open towards positive x and y.
    Mesh part = box(-20, -20, 0, 20, 0, 20), stock = box(-30, -30, 0, 30, 30, 25);
    addBox(part.get(), -20, 0, 0, 0, 20, 20);
    Corvane3dInput first;
    first.boundaries.pPartMesh = part;
    first.boundaries.pMaterialMesh = stock;
    first.parameters = roughParams(10);
    ToolpathRecords rough;
    ASSERT_GT(getToolpathRecords(submitCorvane3dJob(first), rough, false), 0);

    // The records, tool radii and corner radii are parallel lists with one entry per toolpath; 5.0
    // is half the diameter of the first tool.
    int job = submitStockRemoval3xJob(stock, {boost::make_shared<ToolpathRecords>(rough)}, {5.0}, {0.0}, 0.0, 0.05);
    StockCache left;
    ASSERT_EQ(getStockCache(job, left, false), 1);
    boost::shared_ptr<StockGridMesh> grid;
    ASSERT_EQ(getStockMesh(job, grid, false), 1);
    EXPECT_GT(heightAt(*grid, -10, -10), 24.9f);  // over the part: never cut
    EXPECT_LT(heightAt(*grid, 27, 0), 1.0f);      // beside it: down to the last level
    // The 10 tool's centre stays 5.5 from both walls, so it comes no nearer than (5.5, 5.5). That
    // is about 6.4 from (1, 1), beyond its radius of 5.
    EXPECT_GT(heightAt(*grid, 1.0, 1.0), 20.0f);  // the inner corner the large tool missed

    Corvane3dInput rest = first;
    // The mesh copied from the first job is dropped so that the cache alone describes the stock.
    rest.boundaries.pMaterialMesh.reset();
    rest.boundaries.stockCache = left;
    rest.parameters = roughParams(4);
    ToolpathRecords restRecords;
    ASSERT_GT(getToolpathRecords(submitCorvane3dJob(rest), restRecords, false), 0);
    double farthest = 0;
    for (ToolpathRecord const& r : restRecords.Records)
        if (LinearMove const* m = boost::get<LinearMove>(&r))
            if (m->endPt[2] < 20)
                farthest = std::max(farthest, std::hypot(m->endPt[0], m->endPt[1]));
    // Distance is measured from the inner corner. A pass round the outside of the part would run
    // at 20 + 2 + 0.5 = 22.5 from the middle, so repeating the first job's work would break this
    // bound.
    EXPECT_LT(farthest, 12.0);
    ToolpathRecords none;
    EXPECT_EQ(getToolpathRecords(submitStockRemoval3xJob(nullptr, {}, {}, {}, 0.0, 0.01), none, false), -1022);
}
