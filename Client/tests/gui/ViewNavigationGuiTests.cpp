// Navigating the 3-D view through the frame's commands and synthesised
// mouse and key events, on a real display (xvfb in CI): fit, the standard
// views, the wheel and middle-button navigation, the zoom, rotate and pan
// modes, and the status prompt set from another thread. The drawer's
// bounding box is replaced by a known box. Skipped without a display.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/FrameCommands.h"
#include "Client/DynamicToolBar.h"
#include "Client/KrxStatusBar.h"
#include "Client/LeftPanel.h"
#include "Client/MainFrame.h"
#include "Client/ViewManipEditor.h"
#include "Client/ViewNavigation.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/Component.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using geom::PointNd;
using geom::VecNd;
namespace view = client::view;
namespace cmd = client::commandId;

// The real drawing with a fixed scene box.
class FixedBoxBackend : public graphics::DrawerBackend {
public:
    explicit FixedBoxBackend(boost::shared_ptr<graphics::DrawerBackend> real) : m_real(std::move(real)) {}
    void computeBoundingBox(graphics::Drawer& drawer, boost::shared_ptr<component::Project> const&) override
    {
        drawer.getBoundingBox().min = PointNd<3>(0, 0, 0);
        drawer.getBoundingBox().max = PointNd<3>(100, 50, 10);
    }
    void drawProject(graphics::Drawer& drawer, boost::shared_ptr<component::Project> const& project,
                     bool full) override
    {
        if (m_real)
            m_real->drawProject(drawer, project, full);
    }
    void deleteLists(std::vector<int> const& lists) override
    {
        if (m_real)
            m_real->deleteLists(lists);
    }
    void deleteQueries(std::vector<unsigned>& queries) override
    {
        if (m_real)
            m_real->deleteQueries(queries);
    }
    void openPickWindow(graphics::Drawer& drawer, double x, double y, double w, double h) override
    {
        if (m_real)
            m_real->openPickWindow(drawer, x, y, w, h);
    }
    void closePickWindow(graphics::Drawer& drawer) override
    {
        if (m_real)
            m_real->closePickWindow(drawer);
    }

private:
    boost::shared_ptr<graphics::DrawerBackend> m_real;
};

class ViewNavigationGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-navigation");
        if (!m_pFrame)
            return;
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_NE(m_view->getDrawer(), nullptr);
        m_real = graphics::getDrawerBackend();
        graphics::setDrawerBackend(boost::make_shared<FixedBoxBackend>(m_real));
        settle(100);
        // A window twice as wide as high: the box's height decides the fit.
        m_view->SetSize(0, 0, 1000, 500);
        ASSERT_EQ(m_view->GetClientSize(), wxSize(1000, 500));
    }
    void TearDown() override
    {
        if (m_real)
            graphics::setDrawerBackend(m_real);
        stopApp();
    }

    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, CMainFrame::toWxId(id));
        event.SetEventObject(m_pFrame);
        m_pFrame->GetEventHandler()->ProcessEvent(event);
    }
    void mouse(wxEventType type, int x, int y, bool left = false, int wheel = 0, bool middle = false,
               bool alt = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = left;
        event.m_middleDown = middle;
        event.m_altDown = alt;
        event.m_wheelRotation = wheel;
        event.m_wheelDelta = 120;
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    void key(int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    double* matrix() { return m_view->getDrawer()->getModelMatrix(); }
    PointNd<3> toView(PointNd<3> const& p) { return view::rowMajorCopy(matrix()).transformPoint(p); }
    std::string prompt() { return m_pFrame->getKrxStatusBar()->getPaneText(0); }
    boost::shared_ptr<editor::Editor> active() { return editor::EditorManager::getInstance()->getActiveEditor(); }

    CCorvaneUniversalClientView* m_view = nullptr;
    boost::shared_ptr<graphics::DrawerBackend> m_real;
};

void expectNear(VecNd<3> const& a, VecNd<3> const& b, double tol = 1e-4)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a.coord[i], b.coord[i], tol) << i;
}

}  // namespace

TEST_F(ViewNavigationGuiTest, FitAndTheStandardViewsFromTheFrame)
{
    // Top view, fitted: 1.9 / 50 and the box centre in the middle.
    command(cmd::viewTop);
    EXPECT_NEAR(view::currentScale(matrix()), 0.038, 1e-12);
    PointNd<3> centre = toView(PointNd<3>(50, 25, 5));
    EXPECT_NEAR(centre.coord[0], 0.0, 1e-12);
    EXPECT_NEAR(centre.coord[1], 0.0, 1e-12);
    VecNd<3> eye, up;
    view::viewDirections(matrix(), eye, up);
    expectNear(eye, VecNd<3>(0, 0, 1));
    expectNear(up, VecNd<3>(0, 1, 0));

    // Fit after a pan puts the box back, at the same scale.
    view::pan(matrix(), 100, 40, 1000, 500);
    command(cmd::viewZoomAll);
    EXPECT_NEAR(view::currentScale(matrix()), 0.038, 1e-12);
    EXPECT_NEAR(toView(PointNd<3>(50, 25, 5)).coord[0], 0.0, 1e-12);

    command(cmd::viewIsometric);
    view::viewDirections(matrix(), eye, up);
    expectNear(eye, VecNd<3>(0.57735, -0.57735, 0.57735));
    expectNear(up, VecNd<3>(-0.40825, 0.40825, 0.81650));

    command(cmd::viewFront);
    view::viewDirections(matrix(), eye, up);
    expectNear(eye, VecNd<3>(0, -1, 0));
    expectNear(up, VecNd<3>(0, 0, 1));

    // Alt+7 is in the frame's keys and the View menu lists the views.
    wxMenuBar* bar = m_pFrame->GetMenuBar();
    wxMenuItem* iso = bar->FindItem(CMainFrame::toWxId(cmd::viewIsometric));
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ("Isometric View (Alt-&7)", iso->GetItemLabel().ToStdString());
}

TEST_F(ViewNavigationGuiTest, WheelZoomsByOnePointOneAboutTheCursor)
{
    command(cmd::viewTop);
    m_view->SetFocus();
    PointNd<3> world = m_view->getSelPoint(wxPoint(750, 125));
    PointNd<3> before = toView(world);
    double scale = view::currentScale(matrix());

    mouse(wxEVT_MOUSEWHEEL, 750, 125, false, 120);
    EXPECT_NEAR(view::currentScale(matrix()), scale * 1.1, 1e-12);
    PointNd<3> after = toView(world);
    EXPECT_NEAR(after.coord[0], before.coord[0], 1e-9);
    EXPECT_NEAR(after.coord[1], before.coord[1], 1e-9);

    // Two notches back.
    mouse(wxEVT_MOUSEWHEEL, 750, 125, false, -240);
    EXPECT_NEAR(view::currentScale(matrix()), scale / 1.1, 1e-12);
}

TEST_F(ViewNavigationGuiTest, MiddleButtonRotatesAboutTheSceneCentreAndPansWithAlt)
{
    command(cmd::viewTop);
    PointNd<3> centre = toView(PointNd<3>(50, 25, 5));
    mouse(wxEVT_MIDDLE_DOWN, 500, 250, false, 0, true);
    mouse(wxEVT_MOTION, 560, 250, false, 0, true);
    VecNd<3> eye, up;
    view::viewDirections(matrix(), eye, up);
    EXPECT_LT(eye.coord[2], 0.99);
    PointNd<3> turned = toView(PointNd<3>(50, 25, 5));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(turned.coord[i], centre.coord[i], 1e-6) << i;
    mouse(wxEVT_MIDDLE_UP, 560, 250);
    // A move without buttons after the release changes nothing.
    double released[16];
    std::copy(matrix(), matrix() + 16, released);
    mouse(wxEVT_MOTION, 700, 100);
    EXPECT_TRUE(std::equal(released, released + 16, matrix()));

    // With Alt held the middle drag pans: 100 pixels are 0.4 units here.
    mouse(wxEVT_MIDDLE_DOWN, 500, 250, false, 0, true, true);
    mouse(wxEVT_MOTION, 500, 350, false, 0, true, true);
    mouse(wxEVT_MIDDLE_UP, 500, 350, false, 0, false, true);
    EXPECT_NEAR(toView(PointNd<3>(50, 25, 5)).coord[1] - turned.coord[1], -0.4, 1e-9);
}

TEST_F(ViewNavigationGuiTest, NavigationModesToggleReplaceEachOtherAndPan)
{
    command(cmd::viewTop);
    pump([&] { return editor::EditorManager::getInstance()->getNumberOfEditors() == 1; });
    std::size_t base = editor::EditorManager::getInstance()->getNumberOfEditors();
    std::string shownBefore = prompt();

    // Zoom twice: on, then off again.
    command(cmd::viewZoom);
    EXPECT_TRUE(boost::dynamic_pointer_cast<ZoomEditor>(active()));
    EXPECT_EQ("Click and drag a rectangle to zoom to that rectangle, or hit ESC to exit zoom mode", prompt());
    command(cmd::viewZoom);
    EXPECT_EQ(base, editor::EditorManager::getInstance()->getNumberOfEditors());
    EXPECT_TRUE(pump([&] { return prompt() == shownBefore; }));

    // Rotate replaces pan.
    command(cmd::viewPan);
    EXPECT_EQ("Click and drag the left mouse button to pan the view, or hit ESC to exit pan mode", prompt());
    command(cmd::viewRotate);
    EXPECT_TRUE(boost::dynamic_pointer_cast<RotateEditor>(active()));
    EXPECT_EQ(base + 1, editor::EditorManager::getInstance()->getNumberOfEditors());
    EXPECT_TRUE(m_view->isRotateModeActive());
    EXPECT_FALSE(m_view->isPanModeActive());

    // A rotate drag turns the view; Esc leaves the mode.
    double before[16];
    std::copy(matrix(), matrix() + 16, before);
    mouse(wxEVT_LEFT_DOWN, 500, 250, true);
    mouse(wxEVT_MOTION, 600, 250, true);
    mouse(wxEVT_LEFT_UP, 600, 250);
    VecNd<3> eye, up;
    view::viewDirections(matrix(), eye, up);
    EXPECT_LT(eye.coord[2], 0.99);
    // The arc-ball works in floats.
    EXPECT_NEAR(view::currentScale(matrix()), view::currentScale(before), 1e-8);
    key(WXK_ESCAPE);
    EXPECT_EQ(base, editor::EditorManager::getInstance()->getNumberOfEditors());

    // A pan drag of 100 pixels in 1000 x 500 moves the model 0.4 units.
    command(cmd::viewTop);
    command(cmd::viewPan);
    PointNd<3> start = toView(PointNd<3>(0, 0, 0));
    mouse(wxEVT_LEFT_DOWN, 400, 200, true);
    mouse(wxEVT_MOTION, 500, 200, true);
    mouse(wxEVT_LEFT_UP, 500, 200);
    mouse(wxEVT_MOTION, 600, 300);
    PointNd<3> moved = toView(PointNd<3>(0, 0, 0));
    EXPECT_NEAR(moved.coord[0] - start.coord[0], 0.4, 1e-12);
    EXPECT_NEAR(moved.coord[1] - start.coord[1], 0.0, 1e-12);

    // A 100 x 50 zoom rectangle: the smaller of 500 / 50 and 1000 / 100.
    command(cmd::viewZoom);
    double scale = view::currentScale(matrix());
    boost::shared_ptr<component::Project> project = m_pApp->getDocument().getProject();
    auto group = boost::dynamic_pointer_cast<graphics::GNodeVec>(
        project->getComponent(project->getProjectComponentId())->getModelGNode());
    ASSERT_TRUE(group);
    std::size_t children = group->m_children.size();
    mouse(wxEVT_LEFT_DOWN, 450, 200, true);
    mouse(wxEVT_MOTION, 550, 250, true);
    // The dashed band is drawn with the project component, closed.
    ASSERT_EQ(children + 1, group->m_children.size());
    auto band = boost::dynamic_pointer_cast<graphics::GPolyline>(group->m_children.back());
    ASSERT_TRUE(band);
    ASSERT_EQ(5u, band->m_points.size());
    PointNd<3> corner = toView(band->m_points[2]);
    EXPECT_NEAR(corner.coord[0], (550 - 500) * 2.0 / 500, 1e-9);
    EXPECT_NEAR(corner.coord[1], 0.0, 1e-9);
    mouse(wxEVT_LEFT_UP, 550, 250);
    EXPECT_NEAR(view::currentScale(matrix()), scale * 10, 1e-9);
    EXPECT_EQ(children, group->m_children.size());
    // Zero height changes nothing; the mode stays.
    mouse(wxEVT_LEFT_DOWN, 450, 200, true);
    mouse(wxEVT_LEFT_UP, 550, 200);
    EXPECT_NEAR(view::currentScale(matrix()), scale * 10, 1e-9);
    EXPECT_TRUE(m_view->isZoomModeActive());
    key(WXK_ESCAPE);
    EXPECT_FALSE(m_view->isZoomModeActive());
}

TEST_F(ViewNavigationGuiTest, EscLeavesZoomModeWithTheKeyboardOnTheToolbarOrThePanel)
{
    // The zoom button: its click comes from the view toolbar, which may
    // keep the keyboard.
    plugin::DynamicToolBar* bar = m_pFrame->getViewToolBar();
    ASSERT_NE(bar, nullptr);
    auto clickZoom = [&] {
        wxCommandEvent click(wxEVT_TOOL, CMainFrame::toWxId(cmd::viewZoom));
        click.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(click);
        return m_view->isZoomModeActive();
    };
    ASSERT_TRUE(clickZoom());
    // The whole prompt shows: its pane takes the prompt's width.
    KrxStatusBar* status = m_pFrame->getKrxStatusBar();
    wxRect pane;
    ASSERT_TRUE(status->GetFieldRect(0, pane));
    EXPECT_GE(pane.width, status->GetTextExtent(wxString::FromUTF8(prompt().c_str())).x + 8) << prompt();
    EXPECT_TRUE(m_pFrame->routeViewKey(WXK_ESCAPE, 0, bar));
    EXPECT_FALSE(m_view->isZoomModeActive());

    // As the toolkit delivers a key: the frame's hook sees it before the
    // focused window does.
    ASSERT_TRUE(clickZoom());
    if (wxWindow::FindFocus() != m_view) {
        wxKeyEvent esc(wxEVT_CHAR_HOOK);
        esc.m_keyCode = WXK_ESCAPE;
        esc.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(esc);
        EXPECT_FALSE(m_view->isZoomModeActive());
    }
    if (!m_view->isZoomModeActive())
        ASSERT_TRUE(clickZoom());

    // A text field keeps its keys; other keys are never the view's.
    auto* field = new wxTextCtrl(m_pFrame->getLeftPanel(), wxID_ANY, "12.5");
    EXPECT_FALSE(m_pFrame->routeViewKey(WXK_ESCAPE, 0, field));
    EXPECT_FALSE(m_pFrame->routeViewKey('A', 0, bar));
    EXPECT_TRUE(m_view->isZoomModeActive());
    field->Destroy();

    // The left panel's own windows hand the keys on only while the pointer
    // is over the view (a display without pointer moves skips this).
    // The view back in its pane beside the panel.
    m_pFrame->SendSizeEvent();
    settle(100);
    wxWindow* panel = m_pFrame->getLeftPanel()->getNotebook();
    wxPoint const onPanel = panel->GetScreenRect().GetPosition() + wxPoint(5, 5);
    ASSERT_FALSE(m_view->GetScreenRect().Contains(onPanel));
    wxUIActionSimulator pointer;
    auto moveTo = [&](wxPoint at) {
        pointer.MouseMove(at);
        return pump([&] { return wxGetMousePosition() == at; }, 1000);
    };
    if (moveTo(onPanel)) {
        EXPECT_FALSE(m_pFrame->routeViewKey(WXK_ESCAPE, 0, panel));
        EXPECT_TRUE(m_view->isZoomModeActive());
        wxRect const view = m_view->GetScreenRect();
        ASSERT_TRUE(moveTo(view.GetPosition() + wxPoint(view.width / 2, view.height / 2)));
        EXPECT_TRUE(m_pFrame->routeViewKey(WXK_ESCAPE, 0, panel));
        EXPECT_FALSE(m_view->isZoomModeActive());
    }
}

TEST_F(ViewNavigationGuiTest, StatusPromptFromAWorkerIsWrittenByTheUIThread)
{
    std::string before = prompt();
    std::thread worker([] { editor::StatusPrompt::set("Pick a face", false, false, 0xFFFF); });
    worker.join();
    // Nothing is written until the event loop runs the hand-over.
    EXPECT_EQ(before, prompt());
    EXPECT_TRUE(pump([&] { return prompt() == "Pick a face"; }));
    EXPECT_EQ(0xFFFFu, m_pFrame->getKrxStatusBar()->getPaneBackground(0));
    EXPECT_EQ("Pick a face", editor::StatusPrompt::getEditorStatusPrompt());

    // The second pane on its own, then both cleared at once.
    editor::StatusPrompt::set("Second", true, true, 0xFFFFFF);
    EXPECT_EQ("Second", m_pFrame->getKrxStatusBar()->getPaneText(1));
    EXPECT_EQ("Pick a face", prompt());
    editor::StatusPrompt::clear(true);
    EXPECT_EQ("", prompt());
    EXPECT_EQ("", m_pFrame->getKrxStatusBar()->getPaneText(1));
}
