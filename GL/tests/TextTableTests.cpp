/*
 * Checks the parts of the drawing library that work in window pixels: bitmaps, text, tables,
 * printed statistics and filled shapes, and also the reading of extensions and the choice of
 * antialiasing samples. Bitmaps are compared with tight tolerances and exact rectangles, text by
 * counting pixels near its colour. Tests that need the toolkit call toolkitUp first and skip, or
 * expect the answer for no display, when it cannot start.
 */
#include "GL/tests/GLTestSupport.h"

#include "Common/Util/ParamNames.h"
#include "Component/TriMeshComponent.h"
#include "GL/BitmapFont.h"
#include "GL/GBitmap.h"
#include "GL/TableBitmap.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

using geom::PointNd;
using gltest::OffscreenGL;
using gltest::RGB;

namespace {

// Fonts and tables are rendered by the toolkit, which needs a display.
bool toolkitUp()
{
    // A static initialised by a lambda, so the toolkit is started at most once per process and a
    // failure is remembered too.
    static const bool up = [] {
        if (!std::getenv("DISPLAY"))
            return false;
        // Static because the toolkit takes argc by reference and may go on using the arguments
        // after the call.
        static int argc = 1;
        static char name[] = "GLTests";
        static char* argv[] = {name, nullptr};
        // A failed toolkit check must not wait for a click.
        wxSetAssertHandler([](wxString const& file, int line, wxString const&, wxString const& cond,
                              wxString const& msg) {
            ADD_FAILURE() << "toolkit assertion " << cond << " " << msg << " at " << file << ":" << line;
        });
        // The application object has to be in place before wxEntryStart, which would otherwise
        // look for one to create. CallOnInit follows when the start succeeded.
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv) && wxTheApp && wxTheApp->CallOnInit();
    }();
    return up;
}

class SceneTest : public ::testing::Test, protected gltest::Scene {
protected:
    SceneTest() : Scene(240, 160) {}
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    // The provider is global and its lambda holds the font. Clearing it here lets the font go
    // while the fixture's context still exists, since TearDown runs before the destructor.
    void TearDown() override { graphics::setFontProvider(graphics::FontProvider()); }
};

// A 96 x 48 strip: left half red, right half green, opaque.
boost::shared_ptr<CBitmap> strip()
{
    std::vector<std::uint8_t> bits(96 * 48 * 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) {
            // Four bytes a pixel, row after row: pixel (48, 1) starts at byte (96 + 48) * 4 = 576.
            // The rows are alike, so the strip looks the same whichever row comes first.
            std::uint8_t* p = &bits[std::size_t(y * 96 + x) * 4];
            p[0] = 0;                 // B
            p[1] = x < 48 ? 0 : 255;  // G
            p[2] = x < 48 ? 255 : 0;  // R
            p[3] = 255;
        }
    return boost::make_shared<CBitmap>(96, 48, bits);
}

}  // namespace

TEST_F(SceneTest, BitmapIsPlacedByItsPositionType)
{
    // (0.25, 0.25) projects to window point (140, 100). The origin's axes
    // may cover a few pixels.
    struct Case {
        int type;
        // The expected lower left corner. Type 15 centres the strip on the point, 140 - 48 = 92
        // and 100 - 24 = 76; type 10 puts its upper right corner there, 140 - 96 = 44 and 100 - 48
        // = 52.
        int left, bottom;
    } cases[] = {{15, 140 - 48, 100 - 24}, {0, 140, 100}, {2, 140 - 96, 100}, {5, 140, 100}, {10, 140 - 96, 100 - 48}};
    // Each half has 48 * 48 = 2304 pixels, of which 80 may be lost to the axes.
    const int most = 48 * 48 - 80;
    for (Case const& c : cases) {
        auto node = boost::make_shared<graphics::GBitmap>(PointNd<3>(0.25, 0.25, 0), strip());
        node->setPositionType(c.type);
        // A fresh project for each case, so that the previous strip is not drawn along with this
        // one.
        reset();
        addNode(node);
        gl.frame(*drawer, project);
        EXPECT_GE(countIn(c.left, c.bottom, c.left + 47, c.bottom + 47, RGB{255, 0, 0}, 2), most) << c.type;
        EXPECT_GE(countIn(c.left + 48, c.bottom, c.left + 95, c.bottom + 47, RGB{0, 255, 0}, 2), most) << c.type;
        // Nothing of it outside its place.
        EXPECT_FALSE(OffscreenGL::near(gl.pixel(c.left - 2, c.bottom + 30), RGB{255, 0, 0}, 2)) << c.type;
        EXPECT_FALSE(OffscreenGL::near(gl.pixel(c.left + 30, c.bottom - 2), RGB{255, 0, 0}, 2)) << c.type;
        EXPECT_FALSE(OffscreenGL::near(gl.pixel(c.left + 30, c.bottom + 49), RGB{255, 0, 0}, 2)) << c.type;
    }
    gl.save("bitmap");

    int tw = 0, th = 0;
    gl.setProjection();
    glx::glDrawBitmap(PointNd<3>(0, 0, 0), strip().get(), 15, true, &tw, &th);
    // The reported size is the texture's, each side rounded up to a power of two: 96 to 128 and 48
    // to 64.
    EXPECT_EQ(tw, 128);
    EXPECT_EQ(th, 64);
    // An unknown resource gives a bitmap that draws nothing.
    graphics::GBitmap missing(PointNd<3>(0, 0, 0), 4711);
    EXPECT_FALSE(missing.getBitmap()->isValid());
}

TEST_F(SceneTest, BitmapCopyTakesTheSourceRectangleOnly)
{
    glx::glSetViewportToScreen(gl.width(), gl.height());
    ::glClearColor(0, 0, 0, 1);
    ::glClear(GL_COLOR_BUFFER_BIT);
    ::glDisable(GL_DEPTH_TEST);
    ::glDisable(GL_LIGHTING);
    boost::shared_ptr<CBitmap> bitmap = strip();
    // The source is columns 48 to 95, the green half, copied without scaling. The far edges are
    // exclusive, so the target covers pixels 10 to 57 in both directions. One red pixel would mean
    // that column 47 had leaked in.
    glx::glDrawBitmap(bitmap.get(), glx::GLRect(48, 0, 96, 48), glx::GLRect(10, 10, 58, 58));
    ::glFinish();
    EXPECT_EQ(countIn(10, 10, 57, 57, RGB{0, 255, 0}, 2), 48 * 48);
    EXPECT_EQ(countIn(0, 0, 239, 159, RGB{255, 0, 0}, 2), 0);
}

TEST_F(SceneTest, TextIsDrawnBesideItsOriginAndHiddenBehindFacesUnlessEdgesShow)
{
    if (!toolkitUp())
        GTEST_SKIP() << "no display for the toolkit's fonts";
    boost::shared_ptr<CBitmapFont> font = boost::make_shared<CBitmapFont>("Sans");
    ASSERT_NE(font->getBase(), 0u);
    EXPECT_EQ(::glGetError(), GLenum(GL_NO_ERROR));  // every glyph, empty ones too, compiles
    // Serves the font under the name the text drawing asks for, so the test does not depend on an
    // installed Arial.
    graphics::setFontProvider([font](std::string const& name) {
        return name == "Arial" ? font : boost::shared_ptr<CBitmapFont>();
    });

    auto group = boost::make_shared<graphics::GNodeVec>();
    group->m_transform = boost::make_shared<geom::Transform>();
    group->m_transform->setTranslation(geom::VecNd<3>(-1, 0.5, 0));
    auto text = boost::make_shared<graphics::GText>();
    text->m_text = "Depth 12.5";
    text->m_params.setParam(util::paramNames::Color, 0xFFFF00);
    group->m_children.push_back(text);
    addNode(group);
    gl.frame(*drawer, project);
    gl.save("text");
    // Beside (-1, 0.5): window point (40, 120).
    const int shown = countIn(36, 100, 140, 125, RGB{255, 255, 0}, 30);
    EXPECT_GT(shown, 40);

    // An opaque mesh in front of the text, drawn before it, hides it while
    // only faces are drawn.
    auto cover = boost::make_shared<component::TriMeshComponent>();
    // Spans window x 0 to 120 and y from 60 to the top, at z = 1 in front of the text. It is added
    // first so that its depth is there when the text is drawn.
    cover->getMeshForWrite() = gltest::square(-0.75, 0.5, 0.75, 1);
    reset();
    add(cover);
    // A clone, since the component of the earlier scene was given the original and wrote its id on
    // it.
    addNode(group->clone());
    gl.frame(*drawer, project);
    EXPECT_EQ(countIn(36, 100, 140, 125, RGB{255, 255, 0}, 30), 0);
    // Set through a reference and effective on the next frame without a rebuild. With 3 the edges
    // are shown too, and the text is no longer hidden.
    drawer->getDrawingFlags() = 3;
    gl.frame(*drawer, project);
    EXPECT_GT(countIn(36, 100, 140, 125, RGB{255, 255, 0}, 30), 40);
}

TEST_F(SceneTest, TableIsRenderedWithItsCellColoursAndBorders)
{
    if (!toolkitUp())
        GTEST_SKIP() << "no display for the toolkit's 2-D drawing";
    // Two columns and one row; load takes the column first as well.
    auto table = boost::make_shared<graphics::GTable>(PointNd<3>(0, 0, 0), 2, 1);
    graphics::GTableCell left, right;
    left.m_text = "Length";
    left.m_backgroundColor = 0x0000FF;  // COLORREF red
    left.m_borderColor = 0x00FF00;      // green
    left.m_borders = 14;                // right, top, bottom: no left edge
    right.m_text = "42.0 mm";
    right.m_backgroundColor = 0xFF0000;  // blue
    right.m_textColor = 0xFFFFFF;
    table->load(0, 0, left);
    table->load(1, 0, right);

    CBitmap image = graphics::renderTableBitmap(*table);
    ASSERT_TRUE(image.isValid());
    // Turns the blue, green, red byte order round into RGB. Row 0 is the top of the image, unlike
    // the window coordinates used elsewhere.
    auto at = [&image](int x, int y) {
        const std::uint8_t* p = &image.getBits()[std::size_t(y * image.getWidth() + x) * 4];
        return RGB{p[2], p[1], p[0]};
    };
    const int mid = image.getHeight() / 2;
    EXPECT_EQ(at(0, mid), (RGB{255, 0, 0}));  // no left border: background
    EXPECT_EQ(at(1, 0), (RGB{0, 255, 0}));    // the top border
    // One column in from the last, which leaves room for a border there.
    EXPECT_EQ(at(image.getWidth() - 2, mid), (RGB{0, 0, 255}));

    addNode(table);
    gl.frame(*drawer, project);
    gl.save("table");
    // Centred on the projected origin (120, 80).
    EXPECT_GT(countIn(120 - image.getWidth() / 2, 70, 119, 90, RGB{255, 0, 0}, 2), 50);
    EXPECT_GT(countIn(121, 70, 120 + image.getWidth() / 2 - 2, 90, RGB{0, 0, 255}, 2), 50);

    // An empty table draws nothing and renders to nothing.
    EXPECT_FALSE(graphics::renderTableBitmap(graphics::GTable(PointNd<3>(0, 0, 0), 0, 3)).isValid());
}

TEST(GLSetupTest, ExtensionsMatchWholeNamesAndNeedEveryEntryPoint)
{
    OffscreenGL gl(8, 8);
    ASSERT_TRUE(gl.ok());
    EXPECT_TRUE(glx::glHasExtension("GL_ARB_occlusion_query"));
    // A prefix of the listed name, which a plain substring search would wrongly accept.
    EXPECT_FALSE(glx::glHasExtension("GL_ARB_occlusion"));
    EXPECT_TRUE(glx::glIsOcclusionSupported());
    EXPECT_TRUE(std::is_sorted(glx::glGetExtensions().begin(), glx::glGetExtensions().end()));

    // A driver that lists the extension but lacks one entry point.
    glx::setProcAddressFunction([](const char* name) -> glx::ProcAddress {
        return std::string(name) == "glGetQueryObjectuivARB" ? nullptr : OSMesaGetProcAddress(name);
    });
    // Entry points are resolved during set-up, so it has to run again before the new lookup takes
    // effect.
    glx::glSetup();
    EXPECT_TRUE(glx::glHasExtension("GL_ARB_occlusion_query"));
    EXPECT_FALSE(glx::glIsOcclusionSupported());
    unsigned q = 0;
    // Without support the wrapper leaves its output alone, so q keeps the 0 it started with.
    glx::glGenQueriesARB(1, &q);
    EXPECT_EQ(q, 0u);
    EXPECT_EQ(glx::glIsQueryARB(1), 0);
    // Losing the query entry point does not affect support for pixel buffers.
    EXPECT_TRUE(glx::glIsPboSupported());
}

TEST(GLSetupTest, MultisampleProbeHalvesTheSampleCountUntilTheDisplayOffersOne)
{
    // Starts at a value the probe does not return, which shows that the format is written even
    // when nothing is found.
    int format = -1;
    if (!toolkitUp()) {
        EXPECT_FALSE(glx::glIsMultisampleSupported(8, &format));
        EXPECT_EQ(format, 0);
        return;
    }
    const bool found = glx::glIsMultisampleSupported(8, &format);
    EXPECT_EQ(found, format != 0);
    EXPECT_TRUE(format == 0 || format == 8 || format == 4 || format == 2 || format == 1) << format;
}

TEST(GLSetupTest, TheViewAsksForTheAntialiasingSamplesTheDisplayOffers)
{
    // A display that offers at most 4 samples, as the probe halves.
    std::vector<int> probed;
    // Stands in for the display and records each request. Asked for 8, it tries 8, then 4, and
    // answers 4; asked for 2, it answers 2 at once.
    auto upToFour = [&](int samples, int* format) {
        probed.push_back(samples);
        *format = 0;
        for (int n = samples; n > 0 && !*format; n /= 2)
            if (n <= 4)
                *format = n;
        return *format != 0;
    };
    struct Case {
        int requested;
        bool hardware;
        int samples;
        bool probes;
    };
    // With no samples requested, a negative number, or hardware drawing off, the result is 0 and
    // the display is not asked at all.
    Case const cases[] = {
        {8, true, 4, true}, {2, true, 2, true}, {0, true, 0, false}, {8, false, 0, false}, {-4, true, 0, false},
    };
    for (Case const& c : cases) {
        probed.clear();
        EXPECT_EQ(c.samples, glx::glCanvasSamples(c.requested, c.hardware, upToFour)) << c.requested;
        EXPECT_EQ(c.probes, !probed.empty()) << c.requested;
    }
    // No multisample format at all: the plain one.
    EXPECT_EQ(0, glx::glCanvasSamples(8, true, [](int, int* format) {
                  *format = 0;
                  return false;
              }));
}

TEST_F(SceneTest, StatisticsArePrintedIntoTheViewUnderTheirSwitch)
{
    if (!toolkitUp())
        GTEST_SKIP() << "no display for the toolkit's fonts";
    boost::shared_ptr<CBitmapFont> font = boost::make_shared<CBitmapFont>("Sans");
    graphics::setFontProvider([font](std::string const&) { return font; });
    gl.frame(*drawer, project);
    // Lines stack upward from (16, 16); red at three quarters over the
    // background.
    auto reddish = [this](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                RGB p = gl.pixel(x, y);
                // Red at three quarters over the bottom background gives about (234, 43, 49) and
                // over the top about (204, 13, 25), both within these limits. The background alone
                // has at most 172 red and is not counted.
                n += p[0] > 180 && p[1] < 120 && p[2] < 140 ? 1 : 0;
            }
        return n;
    };
    // The frame without statistics is the baseline, so the axes do not count as text. The variable
    // is set between two frames, so it has to be read anew while drawing.
    const int axes = reddish(30, 16, 230, 150);  // the red axis at the origin
    ::setenv("CORVANE_DISPLAY_STATISTICS", "1", 1);
    gl.frame(*drawer, project);
    ::unsetenv("CORVANE_DISPLAY_STATISTICS");
    gl.save("statistics");
    EXPECT_GT(reddish(30, 16, 230, 150), axes + 200);
}

TEST_F(SceneTest, WindowRectanglesAndTrianglesAreFilledInTheCurrentColour)
{
    // Saves the state that is changed below; the last two checks show that glPopAttr brings back
    // the depth test and lighting.
    glx::glPushAttr();
    glx::glSetViewportToScreen(gl.width(), gl.height());
    ::glDisable(GL_DEPTH_TEST);
    ::glDisable(GL_LIGHTING);
    ::glClearColor(0, 0, 0, 1);
    ::glClear(GL_COLOR_BUFFER_BIT);
    ::glColor4f(1, 0, 0, 1);
    glx::glDrawRect(glx::GLRect(10, 10, 50, 30));
    ::glColor4f(0, 1, 0, 1);
    glx::glDrawFrameRect(glx::GLRect(100, 10, 140, 30));
    ::glColor4f(0, 0, 1, 1);
    glx::glDrawTriangle(200, 10, 230, 10, 200, 40);
    ::glFinish();
    EXPECT_EQ(countIn(10, 10, 49, 29, RGB{255, 0, 0}, 2), 40 * 20);
    // One pixel wider on each side with the same count, so nothing spills over the edge.
    EXPECT_EQ(countIn(9, 9, 50, 30, RGB{255, 0, 0}, 2), 40 * 20);
    // The outline of a 40 x 20 rectangle is about 120 pixels long.
    EXPECT_GT(countIn(99, 9, 141, 31, RGB{0, 255, 0}, 2), 100);  // the outline only
    EXPECT_EQ(countIn(105, 15, 135, 25, RGB{0, 255, 0}, 2), 0);
    // Half of 30 * 30 is 450; the margin allows for pixels along the slanted side.
    EXPECT_GT(countIn(200, 10, 230, 40, RGB{0, 0, 255}, 2), 400);
    glx::glPopAttr();
    EXPECT_TRUE(::glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(::glIsEnabled(GL_LIGHTING));
}
