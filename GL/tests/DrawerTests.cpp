/*
 * Draws small projects through the viewer's drawer into a 240 x 160 offscreen buffer and checks
 * the pixels read back, the bounding box and the display data kept per component. Adding a
 * component marks the whole drawer dirty, so the next frame rebuilds; the tests of partial
 * rebuilds therefore draw one frame first and then name ids as added, deleted or changed. At unit
 * scale one model unit covers 80 pixels and the origin falls on window point (120, 80), from which
 * the literal pixel positions follow.
 */
#include "GL/tests/GLTestSupport.h"

#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/LayerComponent.h"
#include "Component/NewDocument.h"
#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"
#include "GL/DrawStats.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/TriMesh.h"

#include <boost/make_shared.hpp>

#include <cstring>
#include <filesystem>

using component::ComponentId;
using geom::PointNd;
using gltest::OffscreenGL;
using gltest::RGB;

namespace {

typedef component::TriMeshComponent::Mesh Mesh;

using gltest::square;

class DrawerTest : public ::testing::Test, protected gltest::Scene {
protected:
    DrawerTest() : Scene(240, 160) {}
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    void TearDown() override
    {
        // The settings are installed globally, so they are taken out here; otherwise a later test
        // would draw with this test's option colours. The folder path is empty unless useOptions
        // ran, which guards the removal.
        setProfileSettings(boost::shared_ptr<ProfileSettings>());
        if (!settingsRoot.empty())
            std::filesystem::remove_all(settingsRoot);
    }

    // Mesh and colour are set before the component joins the project. The colour is 0xRRGGBB, red
    // in the high byte, so 0xC02020 is a red; the option colours use the opposite byte order.
    ComponentId addMesh(boost::shared_ptr<Mesh> mesh, int color)
    {
        boost::shared_ptr<component::TriMeshComponent> c = boost::make_shared<component::TriMeshComponent>();
        c->getMeshForWrite() = std::move(mesh);
        c->getParamsForWrite().setParam(util::paramNames::Color, color);
        return add(c);
    }

    ComponentId addLine(PointNd<3> a, PointNd<3> b, int color)
    {
        boost::shared_ptr<component::CurveComponent> c = boost::make_shared<component::CurveComponent>();
        c->getCurveForWrite() = geom::createLine<3>(a, b);
        c->getParamsForWrite().setParam(util::paramNames::Color, color);
        return add(c);
    }

    void zoom(double s)
    {
        double* m = drawer->getModelMatrix();
        m[0] = m[5] = m[10] = s;
    }

    // Writes the options to a profile on disk, then installs the settings that hold them. The
    // ASSERT needs a void function and leaves just this helper when it fails, so the caller goes
    // on without the new settings. The process id in the folder name keeps test programs running
    // side by side apart.
    void useOptions(util::Parameterized const& options)
    {
        settingsRoot = std::filesystem::temp_directory_path() / ("gl-options-" + std::to_string(::getpid()));
        ProfileSettings::Roots roots{(settingsRoot / "config").string(), (settingsRoot / "machine").string(),
                                     (settingsRoot / "cache").string()};
        boost::shared_ptr<ProfileSettings> settings = boost::make_shared<ProfileSettings>(roots);
        settings->setProfile("Default");
        ASSERT_TRUE(settings->writeParams(util::optionKeys::Options, options));
        setProfileSettings(settings);
    }

    std::filesystem::path settingsRoot;
};

}  // namespace

TEST_F(DrawerTest, EmptyProjectShowsTheVerticalGradientOfTheOptionColours)
{
    gl.frame(*drawer, project);
    gl.save("empty-default");
    // Defaults: top (51, 51, 101), bottom (172, 172, 196), unlit.
    EXPECT_TRUE(OffscreenGL::near(gl.pixel(5, gl.height() - 1), RGB{51, 51, 101}, 3)) << gl.pixel(5, 159)[0];
    EXPECT_TRUE(OffscreenGL::near(gl.pixel(5, 0), RGB{172, 172, 196}, 3)) << gl.pixel(5, 0)[0];
    RGB middle = gl.pixel(5, gl.height() / 2);
    // Halfway between the two colours: (51 + 172) / 2 is about 111 and (101 + 196) / 2 about 148.
    EXPECT_TRUE(OffscreenGL::near(middle, RGB{111, 111, 148}, 4)) << middle[0] << " " << middle[2];

    // Option colours are COLORREF: red in the low byte. They apply on the
    // next frame without any call into the drawer.
    util::Parameterized options;
    options.setParam(util::optionKeys::BackgroundTopColor, 0x0000FF);     // red
    options.setParam(util::optionKeys::BackgroundBottomColor, 0xFF0000);  // blue
    useOptions(options);
    gl.frame(*drawer, project);
    gl.save("empty-options");
    EXPECT_TRUE(OffscreenGL::near(gl.pixel(120, gl.height() - 1), RGB{255, 0, 0}, 3));
    EXPECT_TRUE(OffscreenGL::near(gl.pixel(120, 0), RGB{0, 0, 255}, 3));

    // The empty project is bounded by the ±5 cube.
    drawer->computeBoundingBox(project);
    EXPECT_EQ(drawer->getBoundingBox().min, PointNd<3>(-5, -5, -5));
    EXPECT_EQ(drawer->getBoundingBox().max, PointNd<3>(5, 5, 5));
}

TEST_F(DrawerTest, MeshIsShadedInItsColourAndPolylineDrawnInItsOwn)
{
    addMesh(square(0.6, 0.3, 0.5, 0), 0xC02020);
    // y = -0.8 maps to 80 - 0.8 * 80 = 16, the boundary between pixel rows 15 and 16, so the line
    // may land in either.
    addLine(PointNd<3>(-1.2, -0.8, 0.1), PointNd<3>(1.2, -0.8, 0.1), 0x20E020);
    gl.frame(*drawer, project);
    gl.save("mesh-polyline");

    // The middle of the square: 120 + 0.6 * 80 = 168 and 80 + 0.3 * 80 = 104.
    RGB centre = gl.pixel(168, 104);
    EXPECT_GT(centre[0], 120);  // lit red
    EXPECT_LT(centre[1], 60);
    EXPECT_LT(centre[2], 60);
    // The line at y = -0.8 is 8 pixels above the bottom edge, unlit.
    EXPECT_TRUE(OffscreenGL::near(gl.pixel(30, 16), RGB{0x20, 0xE0, 0x20}, 2) ||
                OffscreenGL::near(gl.pixel(30, 15), RGB{0x20, 0xE0, 0x20}, 2));
    // The bounding box is the mesh and the line.
    EXPECT_NEAR(drawer->getBoundingBox().min[0], -1.2, 1e-9);
    // The upper bound 0.3 + 0.5 comes from the mesh and the lower bound -1.2 from the line, so the
    // two checks together need both in the box.
    EXPECT_NEAR(drawer->getBoundingBox().max[1], 0.8, 1e-9);
}

TEST_F(DrawerTest, SelectedComponentTakesTheSelectedColour)
{
    // The mesh is blue so that a missed colour change shows up: the selected colour has high red
    // and green and no blue.
    ComponentId id = addMesh(square(0.6, 0.3, 0.5, 0), 0x2020C0);
    gl.frame(*drawer, project);
    project->getComponent(id)->setDisplayFlags(graphics::Selected);
    // The first frame already built display data for this id; the third list names it as changed,
    // neither added nor deleted.
    drawer->setComponentsDirty({}, {}, {id});
    gl.frame(*drawer, project);
    RGB centre = gl.pixel(168, 104);
    EXPECT_GT(centre[0], 120);  // 0xDDDD00, lit
    EXPECT_GT(centre[1], 120);
    EXPECT_LT(centre[2], 40);
}

TEST_F(DrawerTest, ChainIsDrawnWithItsStartAndEndCones)
{
    ComponentId a = addLine(PointNd<3>(-0.8, 0, 0), PointNd<3>(0, 0, 0), 0xFFFFFF);
    ComponentId b = addLine(PointNd<3>(0, 0, 0), PointNd<3>(0, 0.6, 0), 0xFFFFFF);
    boost::shared_ptr<component::CurveChainComponent> chain = boost::make_shared<component::CurveChainComponent>();
    chain->getCurveIdsForWrite() = {a, b};
    chain->getFlagsForWrite() = {0, 0};
    chain->setClosed(false);
    add(chain);
    gl.frame(*drawer, project);
    gl.save("chain");

    // The expected colours are read from the component's own node, so the pixel checks do not
    // repeat colour values that belong to the chain.
    boost::shared_ptr<graphics::GNodeVec> group =
        boost::dynamic_pointer_cast<graphics::GNodeVec>(chain->getModelGNode());
    ASSERT_TRUE(group);
    int chainColor = -1;
    std::vector<int> coneColors;
    for (auto const& child : group->m_children) {
        if (boost::dynamic_pointer_cast<graphics::GPolyline>(child))
            chainColor = child->m_params.getParam<int>("Color");
        else if (boost::dynamic_pointer_cast<graphics::GMesh>(child))
            coneColors.push_back(child->m_params.getParam<int>("Color"));
    }
    // Fatal, because both entries are indexed below. They follow the order of the children: the
    // first mesh is taken as the start cone, the second as the end cone.
    ASSERT_EQ(coneColors.size(), 2u);
    auto rgb = [](int c) { return RGB{(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; };
    // The chain is drawn 3 pixels wide along y = 0 at x = -0.4.
    EXPECT_TRUE(OffscreenGL::near(gl.pixel(120 - 32, 80), rgb(chainColor), 2));
    // A cone sits at each end: lit, so near its colour's hue rather than equal.
    auto coneNear = [&](int cx, int cy, int color) {
        RGB want = rgb(color);
        // Finds the closest match in a 13 x 13 square about the point. The distance of a pixel is
        // its largest channel difference, at most 255, so 1000 is replaced by the first pixel
        // looked at.
        int best = 1000;
        for (int y = cy - 6; y <= cy + 6; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x) {
                RGB p = gl.pixel(x, y);
                int d = 0;
                for (int i = 0; i < 3; ++i)
                    d = std::max(d, std::abs(p[i] - want[i]));
                best = std::min(best, d);
            }
        return best;
    };
    // The chain starts at (-0.8, 0), window (56, 80), and ends at (0, 0.6), window (120, 128).
    EXPECT_LT(coneNear(120 - 64, 80, coneColors[0]), 60);
    EXPECT_LT(coneNear(120, 80 + 48, coneColors[1]), 60);
}

TEST_F(DrawerTest, MeshOverOneChunkCompilesIntoChunkListsAndACallingList)
{
    // 0x20000 faces, 131072, still fit one display list. One face more needs a second chunk and a
    // list that calls both, hence three. The same facet is repeated, so three vertices are enough
    // for either size.
    for (std::size_t faces : {std::size_t(0x20000), std::size_t(0x20001)}) {
        boost::shared_ptr<Mesh> mesh = boost::make_shared<Mesh>();
        mesh->vertices = {PointNd<3>(0, 0, 0), PointNd<3>(0.1, 0, 0), PointNd<3>(0, 0.1, 0)};
        topo::mesh::TriMeshFacet f;
        f.idx[0] = 0, f.idx[1] = 1, f.idx[2] = 2;
        mesh->faces.assign(faces, f);
        ComponentId id = addMesh(mesh, 0x808080);
        gl.frame(*drawer, project);
        // The reference is read again after the next frame, so that frame must leave the map entry
        // in place.
        graphics::DisplayData& data = drawer->getDisplayDataMap().at(id);
        EXPECT_EQ(data.getLists()->size(), faces > 0x20000 ? 3u : 1u) << faces;
        // A lower bound, since the frame may count triangles of other components as well.
        EXPECT_EQ(graphics::DrawStats::rendering().triangles >= int(faces), true);
        // The next frame replays the lists without compiling again.
        gl.frame(*drawer, project);
        EXPECT_EQ(data.getLists()->size(), faces > 0x20000 ? 3u : 1u);
        project->beginTransaction("delete");
        project->deleteComponent(id);
        project->endTransaction();
        // Ends the round without the mesh, so that the second face count is measured on its own;
        // the second list names deleted ids.
        drawer->setComponentsDirty({}, {id}, {});
    }
}

TEST_F(DrawerTest, DirtyRebuildDropsDeletedAndRebuildsAddedComponents)
{
    ComponentId id = addMesh(square(0.6, 0.3, 0.5, 0), 0xC02020);
    gl.frame(*drawer, project);
    ASSERT_EQ(drawer->getDisplayDataMap().count(id), 1u);
    // Named as added and deleted at once: dropped first, then rebuilt.
    drawer->setComponentsDirty({id}, {id}, {});
    gl.frame(*drawer, project);
    EXPECT_EQ(drawer->getDisplayDataMap().count(id), 1u);
    // The background's red at row 104 is about 172 - 121 * 104 / 160 = 93, so a value above 120
    // means the mesh itself was drawn. Rebuilding before dropping would have left no entry and
    // just the background.
    EXPECT_GT(gl.pixel(168, 104)[0], 120);
}

TEST_F(DrawerTest, HiddenLayerIsLeftOutOfAFullRebuild)
{
    ComponentId id = addMesh(square(0, 0, 0.5, 0), 0xC02020);
    ComponentId layer = project->getComponent(id)->getLayerId();
    ASSERT_GE(int(layer), 0);
    project->beginTransaction("hide layer");
    boost::dynamic_pointer_cast<component::LayerComponent>(project->getComponent(layer))->setVisible(false);
    project->endTransaction();
    // No frame was drawn before the layer was hidden, so a missing map entry means the mesh was
    // not built at all, not that it was built and later dropped.
    drawer->setAllDirty();
    gl.frame(*drawer, project);
    EXPECT_EQ(drawer->getDisplayDataMap().count(id), 0u);
}

TEST_F(DrawerTest, SystemComponentsAloneDrawOverTheCurrentBuffers)
{
    addMesh(square(0.6, 0.3, 0.5, 0), 0xC02020);
    // The projection is set by hand because frame() would draw the whole project. The clear to
    // black lets the checks below demand exact zeros wherever nothing was drawn.
    gl.setProjection();
    ::glClearColor(0, 0, 0, 1);
    ::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawer->drawProjectSystemComponents(project);
    ::glFinish();
    gl.save("system-only");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(gl.pixel(5, 5), (RGB{0, 0, 0}));         // no background
    EXPECT_EQ(gl.pixel(168, 104), (RGB{0, 0, 0}));     // no mesh
    EXPECT_GT(countIn(118, 78, 140, 82, RGB{255, 0, 0}, 60), 0);  // the active axes at the origin
}
