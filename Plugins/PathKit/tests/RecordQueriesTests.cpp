// The record queries and the cycle-time estimate over small toolpaths whose
// lengths and times are worked out by hand.
#include "Common/Util/ParamNames.h"
#include "Common/Util/Params.h"
#include "Plugins/PathKit/RecordQueries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pathkit;

namespace {

geom::PointNd<3> p(double x, double y, double z) { return geom::PointNd<3>(x, y, z); }

// Copies the records by range, so the tables below can hold plain vectors whatever sequence
// Toolpath itself keeps.
Toolpath toolpath(std::vector<exchange::ToolpathRecord> const& records)
{
    Toolpath t;
    t.Records.assign(records.begin(), records.end());
    return t;
}

exchange::RapidMove rapid(double x, double y, double z) { return exchange::RapidMove{p(x, y, z)}; }
exchange::LinearMove line(double x, double y, double z) { return exchange::LinearMove{p(x, y, z)}; }
// An arc record holds its end point and radius but no centre. The centre and the swept angle have
// to follow from the position before it, which is what the arc rows below exercise.
exchange::ArcCW cw(double x, double y, double z, double r) { return exchange::ArcCW{p(x, y, z), r}; }
exchange::ArcCCW ccw(double x, double y, double z, double r) { return exchange::ArcCCW{p(x, y, z), r}; }
exchange::FeedRate feed(double f) { return exchange::FeedRate{f}; }
exchange::ToolAxis axis(double x, double y, double z) { return exchange::ToolAxis{geom::VecNd<3>(x, y, z)}; }

}  // namespace

TEST(RecordQueries, FormatCycleTimeTruncatesSecondsAndHundredths)
{
    // 3725.678 s is 1 h, 2 min and 5.678 s and must end in .67, not .68; 59.999 must not round up
    // to a full minute. Hours are not padded and may take more digits, and a time that is not a
    // number prints as zero.
    struct Case {
        double seconds;
        char const* text;
    } const cases[] = {
        {3725.678, "1:02:05.67"}, {59.999, "0:00:59.99"}, {0, "0:00:00.00"},
        {3600, "1:00:00.00"},     {36000.5, "10:00:00.50"}, {std::numeric_limits<double>::quiet_NaN(), "0:00:00.00"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.text, formatCycleTime(c.seconds)) << c.seconds;
}

TEST(RecordQueries, CycleTimesByMoveClass)
{
    // Half a turn of radius 5 is 5 * pi, about 15.71 long, and at feed 100 takes about 9.42 s.
    double const pi = M_PI;
    struct Case {
        char const* what;
        std::vector<exchange::ToolpathRecord> records;
        // Rates are lengths per minute and times are seconds: 50 at 100 takes 30 s. feedRate holds
        // until a feed record replaces it, so after feed(80) a line of 10 takes 10 / 80 * 60 = 7.5
        // s. A move whose feed equals highFeedRate counts as high feed, which is why 0 and 0 also
        // land there; a feed above or below it counts as feed.
        double feedRate, highFeedRate;
        // Along the move, the whole length is divided by one rate. Per axis, the slowest axis
        // decides: 300 in X at 1000 takes 0.3 min and 10 in Z at 100 takes 0.1 min, so the move
        // takes 18 s. The length is the full 3D distance either way.
        RapidRate rapid;
        // seconds, then lengths
        double feedTime, highFeedTime, rapidTime, feedLength, highFeedLength, rapidLength;
    } const cases[] = {
        {"a first rapid sets the position only", {rapid(0, 0, 10)}, 100, 200, RapidRate::alongTheMove(400),
         0, 0, 0, 0, 0, 0},
        {"rapid along the move", {rapid(0, 0, 10), rapid(30, 40, 10)}, 100, 200, RapidRate::alongTheMove(100),
         0, 0, 30, 0, 0, 50},
        {"rapid rate 0: length, no time", {rapid(0, 0, 10), rapid(30, 40, 10)}, 100, 200,
         RapidRate::alongTheMove(0), 0, 0, 0, 0, 0, 50},
        // max(30 / 1000, 40 / 1000, 10 / 100) minutes: Z is the slow axis.
        {"rapid per axis", {rapid(0, 0, 10), rapid(30, 40, 0)}, 100, 200, RapidRate::perAxis(1000, 100),
         0, 0, 6, 0, 0, std::sqrt(2600.0)},
        {"rapid per axis, XY the slow one", {rapid(0, 0, 10), rapid(300, 40, 0)}, 100, 200,
         RapidRate::perAxis(1000, 100), 0, 0, 18, 0, 0, std::sqrt(300.0 * 300 + 40 * 40 + 100)},
        {"no feed and no high feed: high-feed length, no time", {rapid(0, 0, 0), line(10, 0, 0)}, 0, 0,
         RapidRate(), 0, 0, 0, 0, 10, 0},
        {"no feed under a high feed: feed length, no time", {rapid(0, 0, 0), line(10, 0, 0)}, 0, 500,
         RapidRate(), 0, 0, 0, 10, 0, 0},
        {"feed equal to the high feed", {rapid(0, 0, 0), line(10, 0, 0)}, 50, 50, RapidRate(), 0, 12, 0, 0, 10, 0},
        {"feed above the high feed is feed", {rapid(0, 0, 0), feed(80), line(10, 0, 0)}, 50, 50, RapidRate(),
         7.5, 0, 0, 10, 0, 0},
        {"a linear move without a position", {line(10, 0, 0), line(10, 5, 0)}, 100, 200, RapidRate(),
         3, 0, 0, 5, 0, 0},
        {"helix: the XY length of half a turn", {rapid(5, 0, 0), ccw(-5, 0, 10, 5)}, 100, 200, RapidRate(),
         5 * pi / 100 * 60, 0, 0, 5 * pi, 0, 0},
        {"clockwise half turn", {rapid(0, 0, 0), cw(10, 0, 0, 5)}, 100, 200, RapidRate(), 5 * pi / 100 * 60, 0, 0,
         5 * pi, 0, 0},
        {"the shorter arc, clockwise", {rapid(0, 0, 0), cw(5, 5, 0, 5)}, 100, 200, RapidRate(),
         2.5 * pi / 100 * 60, 0, 0, 2.5 * pi, 0, 0},
        {"the shorter arc, counter-clockwise", {rapid(0, 0, 0), ccw(5, 5, 0, -5)}, 100, 200, RapidRate(),
         2.5 * pi / 100 * 60, 0, 0, 2.5 * pi, 0, 0},
        {"chord beyond twice the radius: centre at the midpoint", {rapid(0, 0, 0), ccw(10, 0, 0, 1)}, 100, 200,
         RapidRate(), pi / 100 * 60, 0, 0, pi, 0, 0},
        // The next move then starts where the arc did.
        {"no swept angle: nothing, position kept", {rapid(0, 0, 0), ccw(1e-10, 0, 0, 5), line(0, 10, 0)}, 100,
         200, RapidRate(), 6, 0, 0, 10, 0, 0},
        {"an arc without a position moves it", {ccw(10, 0, 0, 5), line(10, 10, 0)}, 100, 200, RapidRate(), 6, 0, 0,
         10, 0, 0},
        {"other records count nothing",
         {rapid(0, 0, 0), exchange::SpindleSpeed{9000}, exchange::CustomRecord{"<dwell>2</dwell>"}, axis(0, 0, 1)},
         100, 200, RapidRate(), 0, 0, 0, 0, 0, 0},
    };
    for (Case const& c : cases) {
        // Names the row in each failure, as the six checks below read alike for all of them.
        SCOPED_TRACE(c.what);
        CycleTimes const t = computeCycleTimes(toolpath(c.records), c.feedRate, c.highFeedRate, c.rapid);
        // The expected arc values come from pi and divisions, so they are compared within a small
        // tolerance rather than exactly.
        EXPECT_NEAR(c.feedTime, t.feedTime, 1e-9);
        EXPECT_NEAR(c.highFeedTime, t.highFeedTime, 1e-9);
        EXPECT_NEAR(c.rapidTime, t.rapidTime, 1e-9);
        EXPECT_NEAR(c.feedLength, t.feedLength, 1e-9);
        EXPECT_NEAR(c.highFeedLength, t.highFeedLength, 1e-9);
        EXPECT_NEAR(c.rapidLength, t.rapidLength, 1e-9);
    }
}

TEST(RecordQueries, RatesFromTheOperationParameters)
{
    namespace pn = util::paramNames;
    struct Case {
        char const* what;
        std::vector<std::pair<std::string, util::ParamValue>> params;
        // The two functions part when the high feed is below the feed. With 100 and 50,
        // backplotCycleTimeRates raises it to 100 while dumpCycleTimeRates keeps 50. Without
        // machine rapids each takes twice its own high feed along the move, here 200 and 100.
        // Machine rapids replace that only if both the XY and the Z rate are set and not 0, and
        // the rate along the move is then 0.
        double barHigh, dumpHigh;
        // Expected rapid: per axis (xy, z) or along the move.
        double barAlong, dumpAlong, xy, z;
    } const cases[] = {
        {"nothing set", {}, 0, 0, 0, 0, 0, 0},
        {"no high feed", {{pn::Feedrate, 100.0}}, 100, 100, 200, 200, 0, 0},
        {"high feed below the feed", {{pn::Feedrate, 100.0}, {pn::HighFeedrate, 50.0}}, 100, 50, 200, 100, 0, 0},
        {"machine rapids", {{pn::Feedrate, 100.0}, {pn::XYRapidFeedRate, 5000.0}, {pn::ZRapidFeedRate, 2000}}, 100,
         100, 0, 0, 5000, 2000},
        {"a rapid rate of 0 is not a machine's", {{pn::Feedrate, 100.0}, {pn::XYRapidFeedRate, 5000.0},
                                                  {pn::ZRapidFeedRate, 0.0}}, 100, 100, 200, 200, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        util::Parameterized params;
        for (auto const& entry : c.params)
            params.setParam(entry.first, entry.second);
        // Both get the same parameters, so a difference between their results comes from the
        // functions and not from the row.
        CycleTimeRates const bar = backplotCycleTimeRates(params);
        CycleTimeRates const dump = dumpCycleTimeRates(params);
        EXPECT_EQ(c.barHigh, bar.highFeedRate);
        EXPECT_EQ(c.dumpHigh, dump.highFeedRate);
        EXPECT_EQ(c.barAlong, bar.rapid.along);
        EXPECT_EQ(c.dumpAlong, dump.rapid.along);
        EXPECT_EQ(c.xy, bar.rapid.xy);
        EXPECT_EQ(c.z, dump.rapid.z);
    }
    // A feed stored as text is a broken operation, not a feed of 0.
    util::Parameterized broken;
    broken.setParam(pn::Feedrate, std::string("fast"));
    EXPECT_ANY_THROW(dumpCycleTimeRates(broken));
}

TEST(RecordQueries, DescribeRecord)
{
    // The order matters, since a description draws on the records before it. Record 0 comes before
    // the feed change and so reads "feed 0", starting from the origin. Record 8 starts at (0, 0,
    // 0.5), where the arc of record 6 ended, as the custom record between them moves nothing.
    Toolpath const t = toolpath({line(1, 2, 3), feed(100), rapid(0, 0, 1), axis(0, 0.6, 0.8), exchange::SpindleSpeed{9000},
                                 cw(10, 0, 0.5, 5), ccw(0, 0, 0.5, 5), exchange::CustomRecord{"<dwell>0.5</dwell>"},
                                 line(1.23456789, -2e-7, 123456789)});
    struct Case {
        // An index outside the list, -1 or 9 here, gives an empty text. An arc whose Z changes, as
        // from 1 to 0.5 in record 5, is called a helix, while record 6 stays at 0.5 and is an arc.
        // Numbers show six significant digits, and a spindle record has only the prefix.
        int index;
        char const* text;
    } const cases[] = {
        {-1, ""},
        {0, "Record# 0: Linear move from (0, 0, 0) to (1, 2, 3) feed 0"},
        {1, "Record# 1: Feed rate change to 100"},
        {2, "Record# 2: Rapid move to (0, 0, 1)"},
        {3, "Record# 3: Tool axis vector (0, 0.6, 0.8)"},
        {4, "Record# 4: "},
        {5, "Record# 5: CW helix from (0, 0, 1) to (10, 0, 0.5) radius 5 feed 100"},
        {6, "Record# 6: CCW arc from (10, 0, 0.5) to (0, 0, 0.5) radius 5 feed 100"},
        {7, "Record# 7: Custom record <dwell>0.5</dwell>"},
        {8, "Record# 8: Linear move from (0, 0, 0.5) to (1.23457, -2e-07, 1.23457e+08) feed 100"},
        {9, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.text, describeRecord(t, c.index)) << c.index;
}

TEST(RecordQueries, ToolPositionFeedAndSkippingFeedRates)
{
    // 0 rapid, 1 feed, 2 linear, 3 tool axis, 4 linear, 5 feed
    Toolpath t = toolpath({rapid(0, 0, 5), feed(300), line(1, 0, 0), axis(0, 1, 0), line(2, 0, 0), feed(400)});
    // Values that no record holds, so that an output left unwritten would show.
    geom::PointNd<3> at(-7, -7, -7);
    geom::VecNd<3> toolAxis(0, 0, 1);
    // Record 5 is a feed change, so the position comes from the last move before it, record 4, and
    // the axis from record 3.
    ASSERT_TRUE(findToolPosition(t, 5, &at, &toolAxis));
    EXPECT_EQ(p(2, 0, 0), at);
    EXPECT_EQ(geom::VecNd<3>(0, 1, 0), toolAxis);
    // Only a tool-axis record directly before the move turns the tool.
    toolAxis = geom::VecNd<3>(0, 0, 1);
    // Record 2 has the feed change directly before it, so the axis out must stay as set above.
    ASSERT_TRUE(findToolPosition(t, 2, &at, &toolAxis));
    EXPECT_EQ(p(1, 0, 0), at);
    EXPECT_EQ(geom::VecNd<3>(0, 0, 1), toolAxis);
    // An index before the first record fails and leaves the point from the previous call in place.
    EXPECT_FALSE(findToolPosition(t, -1, &at, &toolAxis));
    EXPECT_EQ(p(1, 0, 0), at);

    double f = -1;
    // No feed record lies at or before record 0, so the call fails and f keeps its -1.
    EXPECT_FALSE(feedRateAt(t, 0, &f));
    EXPECT_EQ(-1, f);
    EXPECT_TRUE(feedRateAt(t, 4, &f));
    EXPECT_EQ(300, f);
    // An index past the end is accepted and answers with the last feed record, 400.
    EXPECT_TRUE(feedRateAt(t, 99, &f));
    EXPECT_EQ(400, f);

    // The expected values fit a position that counts the records played. Position 2 lies just
    // after the feed change of record 1, so forward goes to 3, after the linear move, and backward
    // to 1, after the rapid. Forward also leaves 0 for 1. Position 6 is the end, with nothing
    // further to go to, and backward leaves its feed change for 5.
    struct Skip {
        int from, forward, backward;
    } const skips[] = {{0, 1, 0}, {1, 1, 1}, {2, 3, 1}, {3, 3, 3}, {6, 6, 5}};
    for (Skip const& s : skips) {
        // The skip functions change the position in place, so each direction starts from a copy of
        // its own.
        int forward = s.from, backward = s.from;
        skipFeedRatesForward(t, &forward);
        skipFeedRatesBackward(t, &backward);
        EXPECT_EQ(s.forward, forward) << s.from;
        EXPECT_EQ(s.backward, backward) << s.from;
    }

    // Record 3 a rapid instead: the axis out stays as the caller set it.
    t.Records[3] = rapid(9, 9, 9);
    toolAxis = geom::VecNd<3>(0.5, 0.5, 0);
    ASSERT_TRUE(findToolPosition(t, 5, &at, &toolAxis));
    EXPECT_EQ(geom::VecNd<3>(0.5, 0.5, 0), toolAxis);
    // Neither record is a move, so there is no end point to find.
    Toolpath none = toolpath({feed(1), exchange::SpindleSpeed{1}});
    EXPECT_FALSE(firstMoveEndPoint(none, &at));
    // The first move is record 0, and the rapid put in as record 3 does not alter that.
    EXPECT_TRUE(firstMoveEndPoint(t, &at));
    EXPECT_EQ(p(0, 0, 5), at);
}
