// The simulation picture in the program's 3-D view (xvfb in CI; skipped
// without a display): a run set up and driven as the verify commands do,
// the worker preparing frames and the view's render callback drawing them.
// A slot cut through a plate shows the background through it and the
// stock's colour beside it, with the tool at the end of the slot and the
// toolpath overlay over the cut; a generated 3-axis roughing job is played
// and fast-forwarded to the end.
// CORVANE_GUI_SCREENSHOTS names a folder for screenshots of the view.
#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyCutters.h"
#include "Plugins/KRVerify/VerifyFrame.h"
#include "Plugins/KRVerify/VerifyHost.h"
#include "Plugins/KRVerify/VerifyRender.h"
#include "Plugins/KRVerify/VerifySetup.h"
#include "Plugins/KRVerify/VerifyToolbars.h"
#include "Plugins/KRVerify/VerifyWorker.h"
#include "Plugins/KRVerify/tests/VerifyTestHost.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Client/tests/gui/ViewImage.h"
#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/PluginCall.h"
#include "Component/ProfileSettings.h"
#include "Component/Project.h"
#include "Component/ProjectComponent.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneEngines.h"
#include "GeomImpl/StockMeshes.h"

#include <wx/imagpng.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace krverify;

namespace {

using krverify::test::linear;
using krverify::test::rapid;

boost::shared_ptr<topo::mesh::TriMesh3> boxMesh(double x0, double y0, double z0, double x1, double y1, double z1)
{
    auto mesh = boost::make_shared<topo::mesh::TriMesh3>();
    topo::mesh::makeBoxMesh(geom::PointNd<3>(x0, y0, z0), geom::PointNd<3>(x1, y1, z1), *mesh);
    return mesh;
}

struct Rgb {
    int r, g, b;
};

class VerifyViewGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-verify-view", CORVANE_BIN_DIR "/Plugins");
        if (!m_pFrame)
            return;
        m_pFrame->Show(true);
        m_pFrame->SetSize(0, 0, 1400, 900);
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(pump([&] { return m_view->IsShownOnScreen(); }));

        // This test's own copy of the verification core runs the run, as
        // the plug-in's commands drive theirs.
        clearVerifyCommands();
        dropMWVerifyState();
        resetVerifyHostHooks();
        test::useKernelCutters();
        installVerifyRendering();
    }
    void TearDown() override
    {
        stopVerifyRun();
        pump([] { return false; }, 100);
        dropMWVerifyState();
        clearVerifyFrames();
        sceneRenderHook() = nullptr;
        resetVerifyWorkerHooks();
        resetVerifyHostHooks();
        stopApp();
    }

    boost::shared_ptr<component::Project> project() { return m_pApp->getDocument().getProject(); }

    // Stock (and part) in the active group and one operation with its
    // records and tool, in one transaction; the view fitted to them.
    boost::shared_ptr<component::OperationComponent> addJob(boost::shared_ptr<topo::mesh::TriMesh3> stock,
                                                            boost::shared_ptr<topo::mesh::TriMesh3> part,
                                                            exchange::ToolpathRecords const& records, double diameter)
    {
        boost::shared_ptr<component::Project> p = project();
        p->beginTransaction("job");
        auto group = boost::dynamic_pointer_cast<component::GeomGroupComponent>(
            p->getComponent(p->getActiveGeomGroupId()));
        if (!group) {
            // A new document has only the root group.
            group = boost::make_shared<component::GeomGroupComponent>();
            p->addComponent(group);
            p->setActiveGeomGroupId(group->getId());
        }
        auto stockMesh = boost::make_shared<component::TriMeshComponent>();
        p->addComponent(stockMesh);
        stockMesh->getMeshForWrite() = stock;
        group->getGeomIdsForWrite(2).push_back(stockMesh->getId());
        if (part) {
            auto partMesh = boost::make_shared<component::TriMeshComponent>();
            p->addComponent(partMesh);
            partMesh->getMeshForWrite() = part;
            group->getGeomIdsForWrite(1).push_back(partMesh->getId());
        }
        auto op = boost::make_shared<component::OperationComponent>();
        p->addComponent(op);
        util::Parameterized& params = op->getParamsForWrite();
        params.setParam("Stepover", 0.4 * diameter);
        params.setParam("Depth of Cut", 5.0);
        params.setParam("Top Material Z", 25.0);
        params.setParam("Tool Diameter", diameter);
        params.setParam("Tool Corner Radius", 0.0);
        params.setParam("Tool Length of Cut", 2.5 * diameter);
        params.setParam("Tool Overall Length", 5.0 * diameter);
        params.setParam("Feedrate", 1000.0);
        op->updateToolpathRecords(boost::make_shared<exchange::ToolpathRecords>(records));
        p->endTransaction(true);
        m_view->setInitialTransformation();
        settle(100);
        return op;
    }

    // Sets the run up on this thread and starts the worker with the
    // commands given, as a start command does.
    void startRun(int mode, std::vector<int> const& commands,
                  std::vector<std::pair<double, double>> const& holder = {})
    {
        ASSERT_EQ(0, setUpVerification(project(), mode, 0.05, 0.2));
        boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
        if (!holder.empty())
            state->tools[0].holderOutline = holder;
        state->mode = mode;
        verificationActive = true;
        for (int c : commands)
            postVerifyCommand(c);
        state->workerThread = startVerifyWorker();
    }
    // Until the run has applied every record and a frame shows it.
    bool waitForEnd(int records, int milliseconds = 60000)
    {
        bool const done = pump(
            [&] {
                boost::shared_ptr<MWVerifyState> s = peekMWVerifyState();
                return s && s->recordNumber >= records && !isVerifyCommandPending(Play) &&
                       !isVerifyCommandPending(FastForward);
            },
            milliseconds);
        return done && waitForFrame();
    }
    // Until the latest frame shows the tool where the simulation holds it
    // (frames of a large stock take a while in a build without
    // optimisation).
    bool waitForFrame(int milliseconds = 60000)
    {
        bool const shown = pump(
            [&] {
                boost::shared_ptr<MWVerifyState> s = peekMWVerifyState();
                boost::shared_ptr<VerifyFrame const> f = latestVerifyFrame();
                if (!s || !s->simulation || !f || !f->hasTool)
                    return false;
                simkit::V3 const tip = s->simulation->pose().tip;
                return f->toolPose.tip.x == tip.x && f->toolPose.tip.y == tip.y && f->toolPose.tip.z == tip.z;
            },
            milliseconds);
        settle(300);
        return shown;
    }

    // The worker holds on for a second after the next frame it draws (the
    // frame is shown already), as a frame or a move does that takes long
    // on a loaded machine. True once it holds.
    bool holdAfterNextFrame()
    {
        if (!m_holdInstalled) {
            m_holdInstalled = true;
            auto draw = verifyWorkerHooks().renderFrame;
            verifyWorkerHooks().renderFrame = [this, draw](MWVerifyState& s) {
                bool const changed = draw(s);
                int armed = 1;
                if (m_hold.compare_exchange_strong(armed, 2)) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    m_hold = 0;
                }
                return changed;
            };
        }
        m_hold = 1;
        return pump([&] { return m_hold.load() == 2; });
    }

    // Pauses the run and waits until the worker has taken the Pause: the
    // queue serves the Pause before any motion, so one still waiting
    // there would cancel a Play or Fast Forward posted after it.
    bool pauseRun(int milliseconds = 60000)
    {
        postVerifyCommand(Pause);
        return pump([] { return !isVerifyCommandActive(Pause) && !isVerifyCommandActive(Play) &&
                                !isVerifyCommandActive(FastForward); },
                    milliseconds);
    }

    // The view as GL drew it last.
    wxImage viewImage() { return drawnViewImage(*m_view); }
    void screenshot(wxImage const& image, char const* name) { savePicture(image, name); }
    // The pixel (in the image's rows, top first) a world point lands on.
    Rgb pixelAt(wxImage const& image, double x, double y, double z)
    {
        geom::PointNd<3> window;
        m_view->fromWorldToScreen(geom::PointNd<3>(x, y, z), &window);
        int const px = int(window[0]), py = image.GetHeight() - 1 - int(window[1]);
        EXPECT_TRUE(px >= 0 && py >= 0 && px < image.GetWidth() && py < image.GetHeight()) << px << " " << py;
        if (!(px >= 0 && py >= 0 && px < image.GetWidth() && py < image.GetHeight()))
            return {-1, -1, -1};
        return {image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py)};
    }
    int countNear(wxImage const& image, Rgb c, int within = 30)
    {
        int n = 0;
        unsigned char const* d = image.GetData();
        for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
            if (std::abs(d[3 * i] - c.r) < within && std::abs(d[3 * i + 1] - c.g) < within &&
                std::abs(d[3 * i + 2] - c.b) < within)
                ++n;
        return n;
    }

    CCorvaneUniversalClientView* m_view = nullptr;
    bool m_holdInstalled = false;
    std::atomic<int> m_hold{0};  // 1 armed, 2 holding
};

// Cut faces of the first operation are grey.
bool grey(Rgb c)
{
    return std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12 && c.r > 70;
}

// The stock's colour by default is blue (0xFF0000 as BGR): lit from the
// viewer, its top face stays blue with little red and green.
bool stockBlue(Rgb c)
{
    return c.b > 150 && c.r < 60 && c.g < 60;
}

// The background's gradient runs from (51, 51, 101) at the top to (172,
// 172, 196) at the bottom: grey with a little more blue.
bool background(Rgb c)
{
    return c.r >= 45 && c.r <= 180 && std::abs(c.r - c.g) < 8 && c.b > c.r && c.b - c.r < 60;
}

TEST_F(VerifyViewGuiTest, SlotThroughAPlateShowsTheBackgroundToolAndToolpath)
{
    if (!m_view)
        return;
    exchange::ToolpathRecords records;
    exchange::FeedRate feed;
    feed.feedrate = 500;
    // A 6 mm slot through a 5 mm plate along y = 20, from x 5 to 35.
    records.Records = {rapid(5, 20, 20), feed, linear(5, 20, -1), linear(35, 20, -1), rapid(35, 20, 10)};
    addJob(boxMesh(0, 0, 0, 40, 40, 5), nullptr, records, 6.0);
    // With a holder over the shank, drawn only (the scene was built
    // without it).
    startRun(kModePlay, {BeginRun, Play}, {{0, 0}, {3, 0}, {3, 30}, {8, 30}, {8, 45}, {0, 45}});
    ASSERT_TRUE(waitForEnd(int(records.Records.size())));
    ASSERT_TRUE(latestVerifyFrame());
    EXPECT_FALSE(latestVerifyFrame()->bricks.empty());
    EXPECT_TRUE(m_view->getRenderCallback() != nullptr);

    wxImage const image = viewImage();
    screenshot(image, "verify-slot");
    // Beside the slot: the stock's top face. In the slot: the background
    // (no floor: the tool went 1 mm below the plate).
    EXPECT_TRUE(stockBlue(pixelAt(image, 20, 8, 5)));
    EXPECT_TRUE(stockBlue(pixelAt(image, 20, 32, 5)));
    Rgb const slot = pixelAt(image, 12, 20 + 2, 0);
    EXPECT_TRUE(background(slot)) << slot.r << " " << slot.g << " " << slot.b;
    // The tool stands over the end of the slot (its tip 10 above the
    // plate); from above its holder hides it (0xFF as BGR: red).
    Rgb const tool = pixelAt(image, 35, 20, 10);
    EXPECT_TRUE(tool.r > 150 && tool.g < 60 && tool.b < 60) << tool.r << " " << tool.g << " " << tool.b;
    // The overlay: the slot's feed moves in the feed colour (0xBF00: green),
    // down the middle of the slot over the background.
    EXPECT_GT(countNear(image, {0, 191, 0}, 40), 20);

    // From the side: the tool with its shank and holder (red) over the slot.
    m_view->OnSelectView7();
    wxImage const side = viewImage();
    screenshot(side, "verify-slot-iso");
    EXPECT_GT(countNear(side, {255, 0, 0}, 60), 2000);
    // The flutes in the tool colour (0x3FFFFF as BGR: yellow).
    EXPECT_GT(countNear(side, {255, 255, 63}, 60), 500);
    m_view->setInitialTransformation();
    viewImage();

    // The worker's pick: a point of the view as a ray with the camera of
    // the picture drawn; over the stock beside the slot it meets the top.
    geom::PointNd<3> window;
    m_view->fromWorldToScreen(geom::PointNd<3>(20, 8, 5), &window);
    double const scale = m_view->GetContentScaleFactor();
    wxSize const pixels = m_view->GetClientSize() * scale;
    PickPoint point;
    point.x = int(window[0] / scale);
    point.y = int((pixels.y - window[1]) / scale);
    simkit::V3 origin, direction;
    ASSERT_TRUE(projectWindowPoint(point, &origin, &direction));
    simkit::PickHit const hit = getMWVerifyState()->simulation->pick(origin, direction);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(5.0, hit.point.z, 0.05);
    EXPECT_NEAR(20.0, hit.point.x, 0.5 * scale);
    EXPECT_NEAR(8.0, hit.point.y, 0.5 * scale);

    // In wireframe only the edges are drawn: the top face shows the
    // background through it.
    setVerifyDisplayModeCommand("verifyDisplayModeWireframe");
    ASSERT_TRUE(pump([] { return latestVerifyFrame() && latestVerifyFrame()->style == 3; }));
    wxImage const wire = viewImage();
    screenshot(wire, "verify-slot-wireframe");
    Rgb const inside = pixelAt(wire, 20, 8, 5);
    EXPECT_TRUE(background(inside)) << inside.r << " " << inside.g << " " << inside.b;
    setVerifyDisplayModeCommand("verifyDisplayModeShadedWithEdges");

    // Stop gives the view back to the project's own drawing.
    stopVerifyRun();
    EXPECT_TRUE(pump([&] { return m_view->getRenderCallback() == nullptr; }));
    EXPECT_FALSE(latestVerifyFrame());
}

// A 3-axis roughing job from the engine round an L-shaped part: played a
// little, then fast-forwarded to its end, the stock is drawn cut down
// round the part with the part's top left standing.
// The engine's 3-axis roughing round an L-shaped part 20 high in a 60 x 60
// x 25 stock, with a 10 mm flat end mill.
exchange::ToolpathRecords roughLShape(boost::shared_ptr<topo::mesh::TriMesh3>* stockOut,
                                      boost::shared_ptr<topo::mesh::TriMesh3>* partOut)
{
    auto part = boxMesh(-20, -20, 0, 20, 0, 20);
    auto leg = boxMesh(-20, 0, 0, 0, 20, 20);
    std::size_t const offset = part->vertices.size();
    part->vertices.insert(part->vertices.end(), leg->vertices.begin(), leg->vertices.end());
    for (topo::mesh::TriMeshFacet f : leg->faces) {
        for (auto& i : f.idx)
            i += std::int32_t(offset);
        part->faces.push_back(f);
    }
    auto stock = boxMesh(-30, -30, 0, 30, 30, 25);
    exchange::Corvane3dInput input;
    input.boundaries.pPartMesh = part;
    input.boundaries.pMaterialMesh = stock;
    namespace names = util::paramNames;
    input.parameters.setParam(names::ToolDiameter, 10.0);
    input.parameters.setParam(names::SideMillStepover, 3.0);
    input.parameters.setParam(names::DepthOfCut, 6.0);
    input.parameters.setParam(names::SlotDepthOfCut, 6.0);
    input.parameters.setParam(names::XYStockToLeave, 0.5);
    input.parameters.setParam(names::ZStockToLeave, 0.5);
    input.parameters.setParam(names::CutTolerance, 0.01);
    input.parameters.setParam(names::SmoothingRadius, 0.5);
    input.parameters.setParam(names::RapidPlaneZ, 30.0);
    exchange::ToolpathRecords records;
    EXPECT_GT(exchange::getToolpathRecords(exchange::submitCorvane3dJob(input), records, false), 0);
    *stockOut = stock;
    *partOut = part;
    return records;
}

TEST_F(VerifyViewGuiTest, Generated3AxisJobPlaysAndFastForwards)
{
    if (!m_view)
        return;
    boost::shared_ptr<topo::mesh::TriMesh3> stock, part;
    exchange::ToolpathRecords const records = roughLShape(&stock, &part);
    ASSERT_FALSE(records.Records.empty());
    addJob(stock, part, records, 10.0);

    // Play a few hundred records, then pause and look.
    startRun(kModePlay, {BeginRun, Play});
    int const some = std::min<int>(300, int(records.Records.size()) / 3);
    ASSERT_TRUE(pump([&] {
        boost::shared_ptr<MWVerifyState> s = peekMWVerifyState();
        return s && s->recordNumber >= some;
    }, 120000));
    // The Pause goes in while the worker is still busy with a command.
    ASSERT_TRUE(holdAfterNextFrame());
    ASSERT_TRUE(pauseRun());
    ASSERT_TRUE(waitForFrame());
    wxImage const playing = viewImage();
    screenshot(playing, "verify-3axis-play");
    EXPECT_GT(countNear(playing, {0, 191, 0}, 40), 20);

    // Fast forward to the end (the cutter of fast runs, no delay).
    getMWVerifyState()->mode = kModeFastForward;
    postVerifyCommand(FastForward);
    ASSERT_TRUE(waitForEnd(int(records.Records.size()), 180000))
        << "applied " << getMWVerifyState()->recordNumber << " of " << records.Records.size()
        << ", fast forward pending " << isVerifyCommandActive(FastForward);
    wxImage const done = viewImage();
    screenshot(done, "verify-3axis-end");
    // Over the part's top (z 20) the stock is cut down to its 0.5 left and
    // beside the part down to its floor: cut faces are the first
    // operation's cut colour (grey), not the stock's.
    Rgb const top = pixelAt(done, -10, -10, 20.5);
    EXPECT_TRUE(grey(top)) << top.r << " " << top.g << " " << top.b;
    Rgb const floor = pixelAt(done, 25, 25, 0.5);
    EXPECT_FALSE(stockBlue(floor)) << floor.r << " " << floor.g << " " << floor.b;
    // From the side and above, for a look at the walls and levels.
    m_view->OnSelectView7();
    wxImage const iso = viewImage();
    screenshot(iso, "verify-3axis-iso");
}

}  // namespace

namespace {

// The plug-in itself, through the exports its toolbar calls: Fast Forward
// runs the job to its end in the view, Compare colours the stock by how
// far it stands off the part (the floor and walls left 0.5 over it), Stop
// gives the view back.
TEST_F(VerifyViewGuiTest, ThePlugInsCommandsDrawTheRunAndTheComparison)
{
    if (!m_view)
        return;
    // Millimetres, and a lattice a build without optimisation meshes soon.
    util::Parameterized options;
    getProfileSettings()->readParams(util::optionKeys::Options, options);
    options.setParam(util::optionKeys::Units, 1);
    options.setParam(util::optionKeys::unitsParameterName(util::optionKeys::VerificationCutTolerance, 1), 0.25);
    options.setParam(util::optionKeys::unitsParameterName(util::optionKeys::VerificationToolTolerance, 1), 0.05);
    ASSERT_TRUE(getProfileSettings()->writeParams(util::optionKeys::Options, options));
    boost::shared_ptr<topo::mesh::TriMesh3> stock, part;
    exchange::ToolpathRecords const records = roughLShape(&stock, &part);
    ASSERT_FALSE(records.Records.empty());
    addJob(stock, part, records, 10.0);

    boost::shared_ptr<component::Project> p = project();
    ASSERT_EQ(0, callPluginFunction1("KRVerify.dll", "verifyFastForward", &p));
    // Beside the part the floor turns the cut colour (grey) once the
    // picture shows the end.
    Rgb floor{};
    EXPECT_TRUE(pump([&] {
        floor = pixelAt(viewImage(), 25, 25, 0.5);
        return grey(floor);
    }, 180000)) << floor.r << " " << floor.g << " " << floor.b;
    settle(1000);
    wxImage const end = viewImage();
    screenshot(end, "plugin-fast-forward-end");
    Rgb const top = pixelAt(end, -10, -10, 20.5);
    EXPECT_TRUE(grey(top)) << top.r << " " << top.g << " " << top.b;

    // From the side, where the part's walls show.
    m_view->OnSelectView7();
    ASSERT_EQ(0, callPluginFunction1("KRVerify.dll", "verifyCompare", &p));
    // The walls stand 0.5 off the part: the bands round 0.5 (green up to
    // it, teal above); the floor beside the part and the stock over it lie
    // far from it: beyond 0.7 (blue).
    Rgb wall{};
    EXPECT_TRUE(pump([&] {
        wall = pixelAt(viewImage(), 20.5, -10, 10);
        return !grey(wall) && wall.g > wall.r + 30;
    }, 120000)) << wall.r << " " << wall.g << " " << wall.b;
    wxImage const compared = viewImage();
    screenshot(compared, "plugin-compare");
    Rgb const far = pixelAt(compared, 25, 25, 0.5);
    EXPECT_TRUE(far.b > far.r + 100 && far.b > far.g + 100) << far.r << " " << far.g << " " << far.b;
    // The comparison shows neither the toolpath nor the coordinate systems.
    EXPECT_EQ(0, countNear(compared, {0, 191, 0}, 40));

    // While the user turns the view (a button held in the editor) the
    // plain picture stands in: the wall in its cut colour again.
    boost::shared_ptr<editor::Editor> active = editor::EditorManager::getInstance()->getActiveEditor();
    ASSERT_TRUE(active);
    active->getEditorState().m_mButtonDown = 1;
    Rgb const turning = pixelAt(viewImage(), 20.5, -10, 10);
    active->getEditorState().m_mButtonDown = 0;
    EXPECT_TRUE(grey(turning)) << turning.r << " " << turning.g << " " << turning.b;
    Rgb const again = pixelAt(viewImage(), 20.5, -10, 10);
    EXPECT_FALSE(grey(again)) << again.r << " " << again.g << " " << again.b;

    ASSERT_EQ(0, callPluginFunction1("KRVerify.dll", "verifyStop", &p));
    EXPECT_TRUE(pump([&] { return m_view->getRenderCallback() == nullptr; }, 30000));
}

}  // namespace
