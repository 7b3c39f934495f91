// A verification run in the program on a display (xvfb in CI; skipped
// without one): the program with its real plug-ins, a generated 3-axis job
// (facing passes over a block, then a slot through it that cuts a strip
// loose), driven by the verification toolbar's buttons as a user presses
// them. The key frames are read back from the screen; CORVANE_GUI_SCREENSHOTS
// names a folder for screenshots to look at.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/DynamicToolBar.h"
#include "Client/KrxStatusBar.h"
#include "Client/MainFrame.h"
#include "Client/RunnableQueue.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Client/tests/gui/ViewImage.h"
#include "Common/Util/OptionKeys.h"
#include "Component/GeomGroupComponent.h"
#include "Component/OperationComponent.h"
#include "Component/ProfileSettings.h"
#include "Component/ProjectComponent.h"
#include "Component/Project.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/StockMeshes.h"

#include <cstdlib>
#include <wx/slider.h>
#include <map>
#include <set>
#include <sstream>

#include "Client/tests/gui/ScreenShot.h"

namespace {

typedef geom::PointNd<3> P3;

// Buttons of the verification toolbar, by index.
enum Button {
    kStop = 0,
    kRewind = 1,
    kStepBack = 2,
    kPlay = 3,
    kStepForward = 5,
    kFastForward = 6,
    kDeleteFragment = 8,
    kCompare = 9,
};

const int kVerifyToolBar = 3;

// The stock 60 x 40 x 20; the part 50 x 24 x 12 on its floor; the strip
// the slot at y 4 cuts loose is y 0 to 2.
const double kStockX = 60, kStockY = 40, kStockZ = 20;

std::vector<exchange::ToolpathRecord> generatedJob()
{
    std::vector<exchange::ToolpathRecord> job;
    auto rapid = [&](double x, double y, double z) { job.push_back(exchange::RapidMove{P3(x, y, z)}); };
    auto line = [&](double x, double y, double z) { job.push_back(exchange::LinearMove{P3(x, y, z)}); };
    exchange::FeedRate feed;
    feed.feedrate = 500;
    rapid(-5, 6, 25);
    job.push_back(feed);
    // Facing passes, zigzag in y with a 3 mm stepover: the whole top at
    // z 16, then down to 0.4 mm over the part's top on the left half and
    // to 0.1 mm on the right half.
    struct Level {
        double z, x0, x1;
    } const levels[] = {{16, -5, kStockX + 5}, {12.4, -5, kStockX / 2}, {12.1, kStockX / 2, kStockX + 5}};
    for (Level const& l : levels) {
        rapid(l.x0, 6, 25);
        line(l.x0, 6, l.z);
        bool forward = true;
        double y = 6;
        for (; y <= kStockY + 1; y += 3) {
            line(forward ? l.x1 : l.x0, y, l.z);
            if (y + 3 <= kStockY + 1)
                line(forward ? l.x1 : l.x0, y + 3, l.z);
            forward = !forward;
        }
        rapid(forward ? l.x0 : l.x1, y - 3, 25);
    }
    // The slot through the whole block at y 4: the strip before it is
    // loose.
    rapid(-5, 4, 25);
    line(-5, 4, -1);
    line(kStockX + 5, 4, -1);
    rapid(kStockX + 5, 4, 25);
    return job;
}

class VerifyRunGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-verifyrun", CORVANE_BIN_DIR "/Plugins");
        if (!m_pFrame)
            return;
        // Metric, on a 0.25 mm lattice.
        util::Parameterized options;
        getProfileSettings()->readParams(util::optionKeys::Options, options);
        options.setParam(util::optionKeys::Units, 1);
        options.setParam(util::optionKeys::unitsParameterName(util::optionKeys::VerificationCutTolerance, 1), 0.25);
        options.setParam(util::optionKeys::unitsParameterName(util::optionKeys::VerificationToolTolerance, 1), 0.05);
        getProfileSettings()->writeParams(util::optionKeys::Options, options);

        m_pFrame->SetSize(0, 0, 1280, 900);
        m_pFrame->Show(true);
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(pump([&] { return m_view->IsShownOnScreen(); }));
        m_bar = getCustomToolBar(kVerifyToolBar);
        ASSERT_NE(m_bar, nullptr);
    }
    void TearDown() override
    {
        if (m_bar && m_started)
            press(kStop);
        settle(300);
        stopApp();
    }

    boost::shared_ptr<component::Project> project() { return m_pApp->getDocument().getProject(); }

    component::ComponentId addMesh(P3 lo, P3 hi)
    {
        auto mesh = boost::make_shared<component::TriMeshComponent>();
        mesh->getMeshForWrite() = boost::make_shared<topo::mesh::TriMesh3>();
        topo::mesh::makeBoxMesh(lo, hi, *mesh->getMeshForWrite());
        return project()->addComponent(mesh);
    }
    void addJob()
    {
        boost::shared_ptr<component::Project> p = project();
        p->beginTransaction("job");
        // The root group, made the active one, holds the job.
        component::ComponentId const root = component::getProjectComponent(p)->getRootGeomGroupId();
        p->setActiveGeomGroupId(root);
        auto group = boost::dynamic_pointer_cast<component::GeomGroupComponent>(p->getComponent(root));
        ASSERT_TRUE(group);
        group->getGeomIdsForWrite(2).push_back(addMesh(P3(0, 0, 0), P3(kStockX, kStockY, kStockZ)));
        group->getGeomIdsForWrite(1).push_back(addMesh(P3(5, 8, 0), P3(55, 32, 12)));
        auto op = boost::make_shared<component::OperationComponent>();
        util::Parameterized& params = op->getParamsForWrite();
        params.setParam("Tool Diameter", 4.0);
        params.setParam("Tool Corner Radius", 0.0);
        params.setParam("Tool Length of Cut", 30.0);
        params.setParam("Tool Overall Length", 50.0);
        params.setParam("Feedrate", 500.0);
        params.setParam("Stepover", 3.0);
        params.setParam("Depth of Cut", 2.0);
        params.setParam("Top Material Z", kStockZ);
        p->addComponent(op);
        auto records = boost::make_shared<exchange::ToolpathRecords>();
        std::vector<exchange::ToolpathRecord> const job = generatedJob();
        records->Records.assign(job.begin(), job.end());
        op->updateToolpathRecords(records);
        p->endTransaction(true);
        m_recordCount = static_cast<int>(records->Records.size());
    }

    int idOf(int button) { return m_bar->FindToolByIndex(button)->GetId(); }
    void press(int button)
    {
        wxCommandEvent event(wxEVT_MENU, idOf(button));
        m_pFrame->GetEventHandler()->ProcessEvent(event);
        wxTheApp->ProcessPendingEvents();
    }
    bool enabled(int button)
    {
        m_pFrame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return m_bar->GetToolEnabled(idOf(button));
    }
    std::string status(int pane)
    {
        auto* bar = dynamic_cast<KrxStatusBar*>(m_pFrame->GetStatusBar());
        return bar ? bar->getPaneText(pane) : std::string();
    }
    // The record number in the record line, -1 without one.
    int recordShown()
    {
        std::string const line = status(1);
        std::size_t const at = line.find("Record #");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 8);
    }
    // The view as GL drew it last.
    wxImage screen() { return readViewImage(*m_view); }
    // The view once it stands still (frames take a
    // while in a build without optimisation).
    wxImage frame(std::string const& name)
    {
        wxImage last = screen();
        for (int i = 0; i < 60; ++i) {
            settle(600);
            wxImage const now = screen();
            bool const still = changedShare(last, now) == 0;
            last = now;
            if (still)
                break;
        }
        saveScreenshot("verify-" + name);
        return last;
    }
    // The slider's position, 0 (slowest) to 100.
    void setSpeed(int position)
    {
        auto* slider = dynamic_cast<wxSlider*>(m_bar->FindToolByIndex(4)->GetWindow());
        ASSERT_NE(slider, nullptr);
        slider->SetValue(position);
        wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
        slider->ProcessWindowEvent(moved);
    }
    // The client point a world point shows at.
    wxPoint clientPoint(P3 const& world)
    {
        geom::PointNd<3> window;
        m_view->fromWorldToScreen(world, &window);
        double const scale = m_view->GetContentScaleFactor();
        return wxPoint(int(window[0] / scale), int(m_view->GetClientSize().y - window[1] / scale));
    }
    wxColour colourAt(wxImage const& image, P3 const& world)
    {
        // The screen's pixels are the client's times the content scale.
        wxPoint p = clientPoint(world);
        double const k = double(image.GetWidth()) / std::max(1, m_view->GetClientSize().x);
        p = wxPoint(int(p.x * k), int(p.y * k));
        if (p.x < 0 || p.y < 0 || p.x >= image.GetWidth() || p.y >= image.GetHeight())
            return wxColour();
        return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
    }
    void click(P3 const& world)
    {
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(clientPoint(world));
            event.SetEventObject(m_view);
            m_view->GetEventHandler()->ProcessEvent(event);
        }
        wxTheApp->ProcessPendingEvents();
    }
    // Whether a pixel shows that colour, lit or in shade: the same hue,
    // 40 % to full brightness.
    static bool near(wxColour const& c, int r, int g, int b)
    {
        int const top = std::max({r, g, b});
        int const got = std::max({int(c.Red()), int(c.Green()), int(c.Blue())});
        if (got < top * 2 / 5 || got == 0)
            return false;
        double const k = double(top) / got;
        return std::abs(c.Red() * k - r) + std::abs(c.Green() * k - g) + std::abs(c.Blue() * k - b) < 60;
    }
    // The share (in %) of the view's pixels that differ clearly.
    static double changedShare(wxImage const& a, wxImage const& b)
    {
        if (a.GetSize() != b.GetSize())
            return 100;
        int changed = 0;
        int const n = a.GetWidth() * a.GetHeight();
        unsigned char const* p = a.GetData();
        unsigned char const* q = b.GetData();
        for (int i = 0; i < n; ++i)
            if (std::abs(p[3 * i] - q[3 * i]) + std::abs(p[3 * i + 1] - q[3 * i + 1]) +
                    std::abs(p[3 * i + 2] - q[3 * i + 2]) >
                30)
                ++changed;
        return 100.0 * changed / n;
    }
    CCorvaneUniversalClientView* m_view = nullptr;
    plugin::DynamicToolBar* m_bar = nullptr;
    int m_recordCount = 0;
};

TEST_F(VerifyRunGuiTest, PlayPauseStepFastForwardCompareAndAFragmentDeleted)
{
    if (!m_bar)
        return;
    addJob();
    m_view->OnSelectView7();
    m_view->OnViewZoomAll();
    wxImage const project = frame("0-project");

    // Before a run: the start commands and the display modes only.
    EXPECT_TRUE(enabled(kPlay));
    EXPECT_TRUE(enabled(kStepForward));
    EXPECT_TRUE(enabled(kFastForward));
    EXPECT_FALSE(enabled(kStop));
    EXPECT_FALSE(enabled(kStepBack));
    EXPECT_FALSE(enabled(kCompare));

    // Step Forward starts the run, paused after the first move.
    press(kStepForward);
    ASSERT_TRUE(pump([&] { return recordShown() == 0; }));
    EXPECT_TRUE(enabled(kStop));
    EXPECT_FALSE(enabled(kFastForward));
    EXPECT_TRUE(enabled(kCompare));
    wxImage const first = frame("1-first-step");
    EXPECT_GT(changedShare(project, first), 5) << "the simulation is drawn in place of the project";
    // Three steps more (a step applies the feed rate with the next move):
    // to the start, down, then the first facing pass across the top.
    wxImage down;
    for (int shown : {2, 3, 4}) {
        if (shown == 4)
            down = frame("2-down");
        press(kStepForward);
        ASSERT_TRUE(pump([&] { return recordShown() == shown; }));
    }
    EXPECT_TRUE(enabled(kStepBack));
    wxImage const steps = frame("2-steps");
    // Where the top of the block showed, the pass shows its cut colour.
    P3 const pass(30, 8, 18);  // on the pass's far wall
    EXPECT_NE(colourAt(down, pass).GetRGB(), colourAt(steps, pass).GetRGB());
    EXPECT_GT(changedShare(down, steps), 1);
    // A step back puts the pass back and the tool at its start.
    press(kStepBack);
    // The record line names the plunge the tool stands at again.
    ASSERT_TRUE(pump([&] { return status(1).find("to -5.0000 6.0000 16.0000") != std::string::npos; }));
    wxImage const back = frame("2-step-back");
    EXPECT_EQ(colourAt(down, pass).GetRGB(), colourAt(back, pass).GetRGB());
    EXPECT_LT(changedShare(down, back), 1);

    // Play at a tenth of the speed, then pause: the picture and the record
    // stand still.
    setSpeed(10);
    press(kPlay);
    ASSERT_TRUE(pump([&] { return recordShown() >= 8; }, 20000));
    press(kPlay);
    settle(500);
    int const paused = recordShown();
    wxImage const pausedImage = frame("3-paused");
    settle(600);
    EXPECT_EQ(recordShown(), paused);
    EXPECT_LT(paused, m_recordCount - 1);
    EXPECT_LT(changedShare(pausedImage, frame("3-still-paused")), 1);

    // Played to the end at full speed.
    setSpeed(100);
    press(kPlay);
    ASSERT_TRUE(pump([&] { return !enabled(kPlay); }, 60000));
    wxImage const played = frame("4-played");
    EXPECT_GT(changedShare(pausedImage, played), 1);

    // Compare: the stock in bands of colour by its distance to the part.
    // Compare: the stock in bands of colour by its distance to the part,
    // 0.1 mm over it on the right (within the tolerance: grey), 0.4 mm on
    // the left (the second band above), the walls far off (the third).
    press(kCompare);
    P3 const left(15, 20, 12.4), right(45, 20, 12.1), wall(kStockX, 20, 6);
    EXPECT_TRUE(pump([&] {
        wxColour const c = colourAt(screen(), left);
        return c.Green() > c.Red() + 40 && c.Green() > c.Blue() + 40;
    }, 120000));
    wxImage const compared = frame("5-compare");
    wxColour const l = colourAt(compared, left), g = colourAt(compared, right), w = colourAt(compared, wall);
    EXPECT_TRUE(l.Green() > l.Red() + 40 && l.Green() > l.Blue() + 40) << l.GetAsString().utf8_string();
    EXPECT_TRUE(near(g, 0x7F, 0x7F, 0x7F)) << g.GetAsString().utf8_string();
    EXPECT_TRUE(w.Blue() > w.Red() + 80 && w.Blue() > w.Green() + 80) << w.GetAsString().utf8_string();
    press(kCompare);
    EXPECT_LT(changedShare(played, frame("5-compare-off")), 3);

    // The strip the slot cut loose goes with a click on it.
    press(kDeleteFragment);
    P3 const strip(kStockX / 2, 1, kStockZ / 2);
    click(strip);
    frame("6-after-click");
    press(kDeleteFragment);
    wxImage const deleted = frame("6-fragment-deleted");
    EXPECT_NE(colourAt(played, strip), colourAt(deleted, strip));
    EXPECT_GT(changedShare(played, deleted), 1);

    press(kStop);
    ASSERT_TRUE(pump([&] { return !enabled(kStop); }));

    // Fast forward from the start runs the whole job at once, to the same
    // picture as the played run.
    press(kFastForward);
    ASSERT_TRUE(pump([&] { return enabled(kStop) && !enabled(kFastForward); }, 120000));
    EXPECT_FALSE(enabled(kPlay));
    EXPECT_FALSE(enabled(kStepForward));
    EXPECT_FALSE(enabled(kDeleteFragment));
    // The last frame of a fast run may take a moment to come.
    EXPECT_TRUE(pump([&] { return changedShare(played, screen()) < 2; }, 60000));
    EXPECT_LT(changedShare(played, frame("7-fast-forward")), 2);

    // Stop gives the view back to the project.
    press(kStop);
    ASSERT_TRUE(pump([&] { return !enabled(kStop); }));
    EXPECT_TRUE(pump([&] { return changedShare(project, screen()) < 2; }, 30000));
    EXPECT_LT(changedShare(project, frame("8-stopped")), 2);
}

}  // namespace
