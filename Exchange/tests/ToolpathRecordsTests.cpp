/*
 * Saves toolpath records and drill holes through the archive helpers, loads them back and
 * compares, and checks the arc centre computation by hand-worked cases. The toolpath tests share
 * one fixture that holds each record kind once, at the index equal to its which(), so a test can
 * pick a record by kind and compare loaded and saved lists pair by pair. XML output is also
 * searched as text, which pins element names, number format and class versions.
 */
#include "Exchange/CorvaneDrillHoles.h"
#include "Exchange/ToolpathRecords.h"

#include "GeomImpl/tests/ArchiveRoundTrip.h"

#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <cmath>

using namespace exchange;

namespace {

std::string dataPath(const char* name) { return std::string(CORVANE_SOURCE_DIR) + "/Exchange/tests/data/" + name; }

// One record of every kind, in "which" order.
ToolpathRecords everyKind()
{
    ToolpathRecords t;
    RapidMove rapid;
    rapid.endPt = geom::PointNd<3>(1, 2, 3);
    LinearMove line;
    line.endPt = geom::PointNd<3>(4, 5, -6.5);
    Arc<1> cw;
    cw.endPt = geom::PointNd<3>(7, 8, 9);
    cw.radius = 2.5;
    Arc<0> ccw;
    // Neither 0.1, 1e-9 nor 1/3 is exact in binary, and the comparison is by ==, so a text archive
    // that wrote too few digits would fail the round trip.
    ccw.endPt = geom::PointNd<3>(-7, 0.1, 1e-9);
    ccw.radius = 1.0 / 3.0;
    FeedRate feed;
    // The same number as the spindle speed below, so that the two records differ only in kind and
    // number type.
    feed.feedrate = 12000;
    SpindleSpeed spindle;
    spindle.speed = 12000;
    CustomRecord custom;
    // Holds the characters that XML must escape, and blanks that have to survive a round trip.
    custom.string = "<rapid> & \"quoted\"";
    ToolAxis axis;
    axis.axis = geom::VecNd<3>(0, 0.6, 0.8);
    // The order is a precondition of the tests: position i must hold the kind whose which() is i.
    t.Records = {rapid, line, cw, ccw, feed, spindle, custom, axis};
    return t;
}

// Compares kind and value of two records.
struct SameRecord : boost::static_visitor<bool> {
    bool operator()(RapidMove const& a, RapidMove const& b) const { return a.endPt == b.endPt; }
    bool operator()(LinearMove const& a, LinearMove const& b) const { return a.endPt == b.endPt; }
    template <int C>
    bool operator()(Arc<C> const& a, Arc<C> const& b) const { return a.endPt == b.endPt && a.radius == b.radius; }
    bool operator()(FeedRate const& a, FeedRate const& b) const { return a.feedrate == b.feedrate; }
    bool operator()(SpindleSpeed const& a, SpindleSpeed const& b) const { return a.speed == b.speed; }
    bool operator()(CustomRecord const& a, CustomRecord const& b) const { return a.string == b.string; }
    bool operator()(ToolAxis const& a, ToolAxis const& b) const { return a.axis == b.axis; }
    // Catches pairs of different kinds, which a two-variant visitor must also accept to compile.
    // Equal kinds go to the overloads above, being the better match; Arc<1> against Arc<0> cannot
    // deduce one C and so lands here as unequal.
    template <class A, class B>
    bool operator()(A const&, B const&) const { return false; }
};

// ASSERT_EQ leaves only this function, which must therefore return void. It stops the loop from
// indexing past the end of a shorter b, while the caller carries on with its next archive kind.
void expectSameRecords(ToolpathRecords const& a, ToolpathRecords const& b)
{
    ASSERT_EQ(a.Records.size(), b.Records.size());
    for (std::size_t i = 0; i < a.Records.size(); ++i) {
        EXPECT_EQ(a.Records[i].which(), b.Records[i].which()) << i;
        EXPECT_TRUE(boost::apply_visitor(SameRecord(), a.Records[i], b.Records[i])) << i;
    }
}

// Makes the searches independent of indentation and line breaks. Blanks inside values go too, so
// the custom string is expected without the spaces it was given.
std::string withoutBlanks(std::string const& s)
{
    std::string out;
    for (char c : s)
        if (c != '\n' && c != '\t' && c != '\r' && c != ' ') out += c;
    return out;
}

}  // namespace

TEST(ToolpathRecords, EveryKindRoundTripsInOrder)
{
    ToolpathRecords t = everyKind();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(t.Records[i].which(), i);
    // Ties the enumerators, used here as indices, to the template argument: 1 is clockwise, 0
    // counter-clockwise.
    EXPECT_EQ(t.Records[kArcCW].type(), typeid(Arc<1>));
    EXPECT_EQ(t.Records[kArcCCW].type(), typeid(Arc<0>));
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        expectSameRecords(archivetest::roundTrip(kind, t), t);
    }
}

TEST(ToolpathRecords, EmptyToolpathIsCountZeroAndLoadReplacesContent)
{
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        // Starts with eight records, so a load that appended or left old content standing would be
        // caught.
        ToolpathRecords back = everyKind();
        archivetest::loadAs(kind, archivetest::saveAs(kind, ToolpathRecords()), back);
        EXPECT_TRUE(back.Records.empty());
    }
    EXPECT_NE(archivetest::saveAs(archivetest::Xml, ToolpathRecords()).find("<count>0</count>"), std::string::npos);
}

TEST(ToolpathRecords, XmlFormNamesAndNumbers)
{
    std::string xml = withoutBlanks(archivetest::saveAs(archivetest::Xml, everyKind()));
    EXPECT_NE(xml.find("<Records"), std::string::npos);
    EXPECT_NE(xml.find("<count>8</count><item_version>0</item_version>"), std::string::npos) << xml;
    // Each record is "which" then "value", in table order.
    std::size_t last = 0;
    for (int which = 0; which < 8; ++which) {
        // Searching on from the previous match enforces the order: a record written too early is
        // not found.
        std::size_t pos = xml.find("<which>" + std::to_string(which) + "</which><value", last);
        ASSERT_NE(pos, std::string::npos) << which << "\n" << xml;
        last = pos;
    }
    // The spindle speed is an integer, the feed rate a double.
    EXPECT_NE(xml.find("<speed>12000</speed>"), std::string::npos);
    // Seventeen decimals after the leading digit give 18 significant digits, one more than a
    // double needs to be read back exactly.
    EXPECT_NE(xml.find("<feedrate>1.20000000000000000e+04</feedrate>"), std::string::npos);
    EXPECT_NE(xml.find("<radius>2.50000000000000000e+00</radius>"), std::string::npos);
    EXPECT_NE(xml.find("<string>&lt;rapid&gt;&amp;&quot;quoted&quot;</string>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<axis"), std::string::npos);
}

TEST(ToolpathRecords, SpindleSpeedIsFourBytesInBinary)
{
    ToolpathRecords one, other;
    SpindleSpeed s;
    s.speed = 12000;
    FeedRate f;
    f.feedrate = 12000;
    one.Records = {s};
    other.Records = {f};
    // Each archive holds a single record, so what they have in common cancels out: 8 bytes of
    // double less 4 bytes of integer leaves 4.
    EXPECT_EQ(archivetest::saveAs(archivetest::Binary, other).size()
                  - archivetest::saveAs(archivetest::Binary, one).size(),
              4u);
}

// A "which" outside the eight kinds is refused, on either side.
TEST(ToolpathRecords, UnknownKindFailsTheLoad)
{
    // The valid range is 0 to 7, so these are the nearest values beyond either end.
    for (const char* which : {"8", "-1"}) {
        std::string xml = archivetest::saveAs(archivetest::Xml, everyKind());
        std::string::size_type pos = xml.find("<which>7</which>");
        ASSERT_NE(pos, std::string::npos);
        // 16 is the length of the text searched for: 7 for the opening tag, 1 digit, 8 for the
        // closing tag. This XML must keep its blanks, as it is loaded again.
        xml.replace(pos, 16, std::string("<which>") + which + "</which>");
        ToolpathRecords back;
        try {
            archivetest::loadAs(archivetest::Xml, xml, back);
            ADD_FAILURE() << "accepted which " << which;
        } catch (boost::archive::archive_exception const& e) {
            EXPECT_EQ(e.code, boost::archive::archive_exception::unsupported_version) << which;
        }
    }
}

TEST(ToolpathRecords, CopiesAreDeepAndSharedPointersShare)
{
    boost::shared_ptr<ToolpathRecords> p = boost::make_shared<ToolpathRecords>(everyKind());
    ToolpathRecords copy = *p;
    // Changes the original after the copy was taken; the copy keeps 12000 only if it owns its
    // records.
    boost::get<FeedRate>(p->Records[kFeedRate]).feedrate = 1;
    EXPECT_EQ(boost::get<FeedRate>(copy.Records[kFeedRate]).feedrate, 12000);
}

TEST(ToolpathRecords, ArcCentre)
{
    const double s3 = std::sqrt(3.0);
    struct Case { double radius; bool clockwise; double cx, cy; };
    // The chord runs from (0, 0) to (2, 0), midpoint (1, 0), half length 1. Radius 2 puts the
    // centre sqrt(4 - 1) = s3 off the midpoint, right of the travel direction when clockwise, left
    // otherwise. Radius 1 gives offset 0, and 0.5, too short to span the chord, is expected at the
    // midpoint as well.
    const Case cases[] = {
        {1.0, true, 1, 0},  {1.0, false, 1, 0}, {0.5, true, 1, 0}, {0.5, false, 1, 0},
        {2.0, true, 1, -s3}, {2.0, false, 1, s3},
    };
    geom::PointNd<3> start(0, 0, 5), end(2, 0, -5);  // Z plays no part
    for (Case const& c : cases) {
        geom::PointNd<2> centre = arcCenter(start, end, c.radius, c.clockwise);
        EXPECT_NEAR(centre[0], c.cx, 1e-12) << c.radius << " " << c.clockwise;
        EXPECT_NEAR(centre[1], c.cy, 1e-12) << c.radius << " " << c.clockwise;
    }
    // The record form picks the sense from its type; a chord along -y turns the sides.
    Arc<1> cw;
    // Midpoint (0, -1). Heading along -y, the right-hand side is -x, so the clockwise centre is at
    // -s3 and the other at +s3.
    cw.endPt = geom::PointNd<3>(0, -2, 0);
    cw.radius = 2;
    Arc<0> ccw;
    ccw.endPt = cw.endPt;
    ccw.radius = 2;
    geom::PointNd<3> origin;
    EXPECT_NEAR(arcCenter(origin, cw)[0], -s3, 1e-12);
    EXPECT_NEAR(arcCenter(origin, ccw)[0], s3, 1e-12);
    EXPECT_NEAR(arcCenter(origin, ccw)[1], -1, 1e-12);
    // A zero chord has its centre at the point itself.
    EXPECT_EQ(arcCenter(start, start, 3.0, true), geom::PointNd<2>(0, 0));
}

TEST(DrillHoles, RoundTripInEveryArchiveKind)
{
    CorvaneDrillHoles holes;
    CorvaneDrillHole a, b;
    a.center = geom::PointNd<2>(1.5, -2);
    a.usableDepth = 7.25;
    a.through = true;
    b.center = geom::PointNd<2>(0, 3);
    b.usableDepth = -1;
    // The flag of b was never set, so its false below also checks the default.
    holes.Holes = {a, b};
    for (archivetest::Kind kind : archivetest::allKinds) {
        SCOPED_TRACE(archivetest::kindName(kind));
        CorvaneDrillHoles back = archivetest::roundTrip(kind, holes);
        ASSERT_EQ(back.Holes.size(), 2u);
        EXPECT_EQ(back.Holes[0].center, a.center);
        EXPECT_EQ(back.Holes[0].usableDepth, 7.25);
        EXPECT_TRUE(back.Holes[0].through);
        EXPECT_EQ(back.Holes[1].usableDepth, -1);
        EXPECT_FALSE(back.Holes[1].through);
    }
    std::string xml = withoutBlanks(archivetest::saveAs(archivetest::Xml, holes));
    EXPECT_NE(xml.find("<Holes"), std::string::npos);
    // The version belongs to the element type; 1 is the form that carries the flag.
    EXPECT_NE(xml.find("<item_version>1</item_version>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<through>1</through>"), std::string::npos);
    EXPECT_NE(xml.find("<through>0</through>"), std::string::npos);
}

// Written before holes knew whether they go through: version 0, no "through".
TEST(DrillHoles, VersionZeroLoadsAsBlindHoles)
{
    CorvaneDrillHoles holes;
    CorvaneDrillHole preset;
    // Set to true beforehand, so a load that left the old flag untouched would fail the test.
    preset.through = true;
    holes.Holes = {preset, preset};
    archivetest::loadAs(archivetest::Xml, archivetest::readFile(dataPath("drillholes_v0.xml")), holes);
    ASSERT_EQ(holes.Holes.size(), 2u);
    EXPECT_EQ(holes.Holes[0].center, geom::PointNd<2>(1.5, 2.5));
    EXPECT_EQ(holes.Holes[0].usableDepth, 4.0);
    EXPECT_FALSE(holes.Holes[0].through);
    EXPECT_EQ(holes.Holes[1].usableDepth, -1.0);
    EXPECT_FALSE(holes.Holes[1].through);
}
