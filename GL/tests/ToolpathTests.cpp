/*
 * Checks what toolpath records turn into, both as pixels and as points. The pixel tests put a list
 * of records into a node of an offscreen scene, draw a frame and count pixels of an expected
 * colour near a window point. The arc and unknown-position tests bypass the scene and feed records
 * straight to a renderer, then examine the points and line count it reports. The last test
 * exercises the drawing statistics with a GL context of its own. Environment switches and the
 * rapid-move flag outlive a single test, so a scope object clears the former and the fixture's
 * teardown resets the latter.
 */
#include "GL/tests/GLTestSupport.h"

#include "Exchange/CustomRecordText.h"
#include "GL/DrawStats.h"
#include "GL/ToolpathRecordRenderer.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <stdlib.h>

using exchange::ToolpathRecord;
using geom::PointNd;
using gltest::OffscreenGL;
using gltest::RGB;

namespace {

PointNd<3> p3(double x, double y, double z) { return PointNd<3>(x, y, z); }
exchange::RapidMove rapid(double x, double y, double z) { return exchange::RapidMove{p3(x, y, z)}; }
exchange::LinearMove line(double x, double y, double z) { return exchange::LinearMove{p3(x, y, z)}; }
exchange::CustomRecord custom(std::string s) { return exchange::CustomRecord{std::move(s)}; }
// C selects the direction: 0 runs counter-clockwise and 1 clockwise, as the tessellation test
// shows. Only end point and radius are set here; the centre follows from these and the position
// where the previous move ended.
template <int C>
exchange::Arc<C> arc(double x, double y, double z, double r)
{
    exchange::Arc<C> a;
    a.endPt = p3(x, y, z);
    a.radius = r;
    return a;
}

// The two pre-drilled-hole switches, set for one scope.
struct EnvScope {
    // Passing false is not a no-op: it removes a value inherited from the shell, so the result
    // does not depend on where the tests are started.
    EnvScope(const char* name, bool set) : m_name(name)
    {
        if (set)
            ::setenv(name, "1", 1);
        else
            ::unsetenv(name);
    }
    // Unsets in either case and restores no earlier value, so a nested scope on the same name
    // would also end the outer one's setting.
    ~EnvScope() { ::unsetenv(m_name); }
    // Borrowed and read again by the destructor, so the string must outlive the scope; the tests
    // pass literals.
    const char* m_name;
};

// Describes one hole: its values between markers, then its own motion before the outer closing
// marker. With z = 0 and depth 0.3 the rapid ends at z = 0.2 and the cut at z = -0.3.
std::vector<ToolpathRecord> holeRecords(double x, double y, double z, double depth, double diameter, int type)
{
    return {custom("<predrilledholetoolpath>"),
            custom(exchange::makeCustomRecordValue("predrilledholecenterx", x)),
            custom(exchange::makeCustomRecordValue("predrilledholecentery", y)),
            custom(exchange::makeCustomRecordValue("predrilledholecenterz", z)),
            custom(exchange::makeCustomRecordValue("predrilledholeusabledepth", depth)),
            custom(exchange::makeCustomRecordValue("predrilledholediameter", diameter)),
            custom(exchange::makeCustomRecordValue("predrilledholeangle", 118.0)),
            custom(exchange::makeCustomRecordValue("predrilledholetype", type)),
            custom("</predrilledhole>"),
            rapid(x, y, z + 0.2),
            line(x, y, z - depth),
            custom("</predrilledholetoolpath>")};
}

// The tests place world (x, y) at pixel (120 + 80x, 80 + 80y), with y growing upwards, so the hole
// at (0.9, 0.5) is looked for at (192, 120). Changing the window size invalidates the pixel
// numbers in the tests.
class ToolpathTest : public ::testing::Test, protected gltest::Scene {
protected:
    ToolpathTest() : Scene(240, 160) {}
    // A fatal failure here makes GoogleTest skip the test body, so no test draws without a working
    // context.
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    // Runs after failed tests too, so a flag left at 1 cannot hide the rapids of the next test.
    void TearDown() override { graphics::setHideRapidMoves(0); }

    // Returns the node so that a test can change its record range or highlight after adding it;
    // the next frame shows the change.
    boost::shared_ptr<graphics::GToolpath> addToolpath(std::vector<ToolpathRecord> const& records)
    {
        auto r = boost::make_shared<exchange::ToolpathRecords>();
        r->Records.assign(records.begin(), records.end());
        auto node = boost::make_shared<graphics::GToolpath>(r);
        addNode(node);
        return node;
    }

    // Pixels of the colour within a square around window point (x, y).
    int around(int x, int y, RGB color, int half = 3, int tolerance = 10) const
    {
        return countIn(x - half, y - half, x + half, y + half, color, tolerance);
    }
};

const RGB feedGreen{0, 191, 0};
const RGB rapidRed{249, 50, 0};
const RGB holeBlue{0, 0, 255};

}  // namespace

TEST_F(ToolpathTest, MovesInFeedAndRapidColoursAndTheHoleGlyphUnderItsSwitch)
{
    std::vector<ToolpathRecord> records = {rapid(-1.2, 0.6, 0.5), rapid(-1.2, 0.6, 0), line(-1.2, -0.6, 0),
                                           line(-0.2, -0.6, 0), arc<0>(0.4, 0, 0, 0.6), rapid(0.4, 0, 0.5)};
    std::vector<ToolpathRecord> hole = holeRecords(0.9, 0.5, 0, 0.3, 0.4, 1);
    records.insert(records.end(), hole.begin(), hole.end());
    addToolpath(records);

    {
        EnvScope just("CORVANE_DISPLAY_JUST_PREDRILLED_HOLES", false);
        gl.frame(*drawer, project);
        gl.save("toolpath");
        // Feed down the left side (x = -1.2 is pixel 24), the arc's far side.
        EXPECT_GT(around(24, 40, feedGreen), 0);
        // The arc turns about (-0.2, 0) with radius 0.6, which is 48 pixels. The sample is centred
        // at (147, 50), and the wider half size of 6 lets it reach the curve, which crosses y = 50
        // near x = 141.
        EXPECT_GT(around(int(120 - 0.2 * 80 + 0.6 * 80 * std::cos(M_PI / 4)) + 10, 80 - 30, feedGreen, 6), 0);
        // The rapid from the top to the cut is seen end-on: the rapid that
        // leaves the arc's end upward is too. A rapid across the window:
        // none here, so the rapid colour shows only where moves overlap.
        EXPECT_EQ(around(192, 120, holeBlue, 8), 0);  // no glyph without the switch
    }
    {
        EnvScope just("CORVANE_DISPLAY_JUST_PREDRILLED_HOLES", true);
        gl.frame(*drawer, project);
        gl.save("toolpath-holes");
        // A diameter of 0.4 gives a radius of 16 pixels, so a half size of 17 takes in the whole
        // glyph.
        EXPECT_GT(around(192, 120, holeBlue, 17, 40), 10);  // the glyph's circles and cross
        EXPECT_EQ(around(24, 40, feedGreen), 0);          // only pre-drilled-hole motion
    }
    {
        EnvScope just("CORVANE_DISPLAY_JUST_PREDRILLED_HOLES", true);
        // With both switches set, the one that hides the holes wins over the one that shows them.
        EnvScope hide("CORVANE_DONT_DISPLAY_PREDRILLED_HOLES", true);
        gl.frame(*drawer, project);
        EXPECT_EQ(around(192, 120, holeBlue, 17, 40), 0);
    }
}

TEST_F(ToolpathTest, RapidsAcrossTheWindowAndTheHideRapidMovesFlag)
{
    addToolpath({rapid(-1, 0.5, 0), rapid(1, 0.5, 0), line(1, -0.5, 0)});
    gl.frame(*drawer, project);
    EXPECT_GT(around(120, 120, rapidRed, 2), 0);
    EXPECT_GT(around(200, 80, feedGreen, 2), 0);
    graphics::setHideRapidMoves(1);
    gl.frame(*drawer, project);
    EXPECT_EQ(around(120, 120, rapidRed, 2), 0);
    EXPECT_GT(around(200, 80, feedGreen, 2), 0);
}

TEST_F(ToolpathTest, ALaterFirstRecordStartsWhereThePreviousMoveEnded)
{
    auto node = addToolpath({rapid(-1, 0.5, 0), line(1, 0.5, 0), line(1, -0.5, 0)});
    // The range is half open: 1 to 2 draws record 1 alone. Record 0 is not drawn, yet its end
    // point must still be tracked as the start of the cut.
    node->m_firstRecord = 1;
    node->m_endRecord = 2;
    gl.frame(*drawer, project);
    EXPECT_GT(around(120, 120, feedGreen, 2), 0);  // the cut across the top
    EXPECT_EQ(around(200, 80, feedGreen, 2), 0);   // the last record is not drawn
    // The highlight counts from the first record drawn.
    node->m_highlightedRecord = 0;
    gl.frame(*drawer, project);
    EXPECT_GT(around(120, 120, RGB{0, 255, 255}, 2), 0);
}

TEST_F(ToolpathTest, HighlightedRecordIsDrawnInCyan)
{
    auto node = addToolpath({rapid(-1, 0.5, 0), line(1, 0.5, 0), line(1, -0.5, 0)});
    node->m_highlightedRecord = 1;
    gl.frame(*drawer, project);
    EXPECT_GT(around(120, 120, RGB{0, 255, 255}, 2), 0);
    EXPECT_EQ(around(120, 120, feedGreen, 2), 0);
}

namespace {

// Runs records through a renderer and returns the points it drew.
std::vector<geom::VecNd<3>> rendered(PointNd<3> start, std::vector<ToolpathRecord> const& records,
                                     int* lines = nullptr)
{
    // The renderer gets a pointer to this vector and appends while drawing. The statistics are
    // started before the first record and read after the last, so the line count belongs to this
    // run.
    std::vector<geom::VecNd<3>> points;
    graphics::DrawStats::start(false);
    graphics::ToolpathRecordRenderer r(start, 0, 0, 0.0001, 0, std::make_pair(0, -1), &points, nullptr);
    for (ToolpathRecord const& record : records)
        r.drawRecord(record);
    if (lines)
        *lines = graphics::DrawStats::current().lines;
    return points;
}

}  // namespace

TEST_F(ToolpathTest, ArcsAreTessellatedAboutTheirCentreBelowHalfATurn)
{
    std::vector<geom::VecNd<3>> ccw = rendered(p3(1, 0, 0), {arc<0>(0, 1, -1, 1)});
    // Must be fatal, because the lines below index the first two points and the last one.
    ASSERT_GT(ccw.size(), 10u);
    for (std::size_t i = 0; i < ccw.size(); ++i) {
        EXPECT_NEAR(std::hypot(ccw[i][0], ccw[i][1]), 1, 1e-9);
        // Fraction of the quarter turn done so far: 0 at (1, 0) and 1 at (0, 1). Height must fall
        // evenly with it, so at 45 degrees t is 0.5 and z is -0.5.
        const double t = std::atan2(ccw[i][1], ccw[i][0]) / (M_PI / 2);
        EXPECT_NEAR(ccw[i][2], -t, 1e-6);
    }
    EXPECT_NEAR(ccw.back()[1], 1, 1e-12);

    // Same ends and radius but clockwise, which moves the centre from (0, 0) to (1, 1).
    std::vector<geom::VecNd<3>> cw = rendered(p3(1, 0, 0), {arc<1>(0, 1, -1, 1)});
    ASSERT_GT(cw.size(), 10u);
    for (geom::VecNd<3> const& p : cw)
        EXPECT_NEAR(std::hypot(p[0] - 1, p[1] - 1), 1, 1e-9);

    // The chord error stays within the tolerance.
    const double chord = std::hypot(ccw[1][0] - ccw[0][0], ccw[1][1] - ccw[0][1]);
    // On a unit circle a chord c departs from the arc by 1 - sqrt(1 - c * c / 4). A limit of
    // 0.0001 allows chords up to about 0.028.
    EXPECT_LE(1 - std::sqrt(1 - chord * chord / 4), 0.0001 + 1e-12);
}

TEST_F(ToolpathTest, MovesWithoutAStartOrWithoutACentreDrawNothing)
{
    // Coordinates of -1e30 stand for a position not yet known.
    const double u = -1e30;
    // Starts at a value no run should report, so the checks for 0 pass only if the count was
    // really written.
    int lines = -1;
    // From an unknown position: no line, but the position becomes known.
    std::vector<geom::VecNd<3>> p = rendered(p3(u, u, u), {line(1, 2, 3)}, &lines);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(p.size(), 1u);  // the end point of the linear move
    p = rendered(p3(u, u, u), {arc<0>(2, 3, 3, 5)}, &lines);
    EXPECT_EQ(lines, 0);
    EXPECT_TRUE(p.empty());

    // Zero chord, zero radius: only the start, no tessellation.
    p = rendered(p3(1, 0, 0), {arc<0>(1, 0, 0, 1), arc<1>(0, 1, 0, 0)}, &lines);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(lines, 0);
}

TEST_F(ToolpathTest, DrawingDataIsDrawnAndBrokenDataPassedOver)
{
    // With this switch on ordinary moves vanish, so the test also shows that drawing data is
    // exempt from that filter.
    EnvScope just("CORVANE_DISPLAY_JUST_PREDRILLED_HOLES", true);
    exchange::DrawCurves curves{geom::createCircle(geom::PointNd<2>(0.5, 0.3), 0.3)};
    std::string text = exchange::makeDrawRecordText(curves);
    std::string broken = text.substr(0, text.size() / 2) + "!!";
    // The unreadable records come first, so the circle appears only if the renderer carries on
    // after them.
    addToolpath({custom("$DRAW" + std::string("not base64 at all")), custom(broken), custom(text)});
    gl.frame(*drawer, project);
    gl.save("toolpath-draw-data");
    // The circle's leftmost point (0.2, 0.3) in cyan, its default colour.
    EXPECT_GT(around(120 + 16, 80 + 24, RGB{0, 255, 255}, 2), 0);
}

TEST(DrawStatsTest, PrintsAPendingGLErrorFirstAndTheTitleLast)
{
    OffscreenGL gl(16, 16);
    ASSERT_TRUE(gl.ok());
    struct Lines : graphics::DrawStats::DrawStatsPrinter {
        void print(const char* text) override { lines.push_back(text); }
        std::vector<std::string> lines;
    } printer;
    graphics::DrawStats::start(false);
    // Counted by hand; the 1 printed below shows that end() makes these counters available through
    // rendering().
    ++graphics::DrawStats::current().toolpaths;
    graphics::DrawStats::end();
    ::glMatrixMode(GL_MODELVIEW);
    ::glPopMatrix();  // stack underflow
    // GL keeps the underflow error pending until it is queried, so print() can still find and
    // report it.
    graphics::DrawStats::rendering().print("Rendering:", printer);
    ASSERT_EQ(printer.lines.size(), 10u);
    EXPECT_EQ(printer.lines[0].rfind("OpenGL error: [", 0), 0u) << printer.lines[0];
    EXPECT_EQ(printer.lines[1], "GToolPath:1 GPolyline:0 Mesh:0");
    EXPECT_EQ(printer.lines.back(), "Rendering:");
}
