// Picking and the editors that use it, driven by synthesised mouse and key
// events on the real view (xvfb in CI): click selection and its cycling,
// the rubber band, the context menu's selection, the accept/reject buttons
// of a multiple selection and point snapping. The view is a top view in
// which one world unit is one pixel and the origin lies at (500, 250).
// CORVANE_GUI_SCREENSHOTS names a folder for screenshots of the screen.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/EditorCursors.h"
#include "Client/MainFrame.h"
#include "Client/MessageSink.h"
#include "Client/Overlay.h"
#include "Client/PluginInterface.h"
#include "Client/PointSelectionEditor.h"
#include "Client/SelectionEditors.h"
#include "Client/ViewNavigation.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/CurveComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "GeomImpl/CurveImpl.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <wx/odcombo.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "Client/tests/gui/ScreenShot.h"

namespace {

using component::ComponentId;
using geom::PointNd;

class ViewPickingGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-picking");
        if (!m_pFrame)
            return;
        m_pFrame->Show(true);
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_NE(m_view->getDrawer(), nullptr);
        m_view->SetSize(0, 0, 1000, 500);
        // The suite runs again under GDK_SCALE=2: the mouse still counts
        // logical pixels, the framebuffer and the overlay twice as many.
        char const* gdkScale = std::getenv("GDK_SCALE");
        scale = m_view->GetContentScaleFactor();
        if (gdkScale && std::string(gdkScale) == "2")
            ASSERT_EQ(2.0, scale);
        ASSERT_TRUE(pump([&] {
            return m_view->IsShownOnScreen() && m_view->getOverlay()->getWidth() == int(1000 * scale);
        }));
        project = m_pApp->getDocument().getProject();
        client::view::fromTransform(client::view::uniformScale(2.0 / 500), m_view->getDrawer()->getModelMatrix());
        // A cross of two lines at the origin and one line far right.
        horizontal = addLine(PointNd<3>(-100, 0, 0), PointNd<3>(100, 0, 0));
        vertical = addLine(PointNd<3>(0, -100, 0), PointNd<3>(0, 100, 0));
        farRight = addLine(PointNd<3>(420, -50, 0), PointNd<3>(420, 50, 0));
        m_view->invalidate();
        settle(100);
        // Messages are written, not shown in a dialog that would wait.
        m_previousSink = setMessageSink(&m_sink);
    }
    void TearDown() override
    {
        if (m_previousSink)
            setMessageSink(m_previousSink);
        stopApp();
    }

    ComponentId addLine(PointNd<3> const& a, PointNd<3> const& b)
    {
        return addTestLine(project, a, b);
    }
    void mouse(wxEventType type, int x, int y, bool left = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = left;
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    void click(int x, int y)
    {
        mouse(wxEVT_LEFT_DOWN, x, y, true);
        mouse(wxEVT_LEFT_UP, x, y);
    }
    void key(int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(m_view);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    std::vector<ComponentId> selected()
    {
        std::vector<ComponentId> ids;
        component::getSelectedComponents(project, &ids);
        return ids;
    }
    boost::shared_ptr<editor::EditorManager> editors() { return editor::EditorManager::getInstance(); }
    // fullRender false leaves the view as its last tick drew it.
    void screenshot(char const* name, bool fullRender = true)
    {
        if (!std::getenv("CORVANE_GUI_SCREENSHOTS"))
            return;
        if (fullRender)
            m_view->invalidate();
        settle(300);
        saveScreenshot(std::string(name) + (scale == 2.0 ? "-scale2" : ""));
    }
    void setSnapModes(int item) { m_pFrame->getSnapModeBox()->SetSelection(item); }

    CCorvaneUniversalClientView* m_view = nullptr;
    std::ostringstream m_messages;
    StreamMessageSink m_sink{m_messages};
    MessageSink* m_previousSink = nullptr;
    boost::shared_ptr<component::Project> project;
    ComponentId horizontal = -1, vertical = -1, farRight = -1;
    double scale = 1.0;
};

typedef std::vector<ComponentId> Ids;

}  // namespace

TEST_F(ViewPickingGuiTest, AClickSelectsAndTheNextClickOnTheSameSpotCycles)
{
    // Hovering the crossing pre-highlights the first and offers Tab.
    mouse(wxEVT_MOTION, 500, 250);
    EXPECT_EQ(m_view->getDrawer()->getPreHighlightedIds(), (Ids{horizontal, vertical}));
    EXPECT_EQ(editor::getEditorCursor(m_view), editor::cursorCycle);
    EXPECT_TRUE(editors()->getActiveEditor()->getEditorState().m_bCursorSet);
    screenshot("prehighlight");

    click(500, 250);
    EXPECT_EQ(selected(), (Ids{horizontal}));
    click(500, 250);
    EXPECT_EQ(selected(), (Ids{vertical}));
    click(500, 250);
    EXPECT_EQ(selected(), (Ids{horizontal}));
    screenshot("selected");

    // One line alone under the cursor: the cross.
    mouse(wxEVT_MOTION, 560, 250);
    EXPECT_EQ(m_view->getDrawer()->getPreHighlightedIds(), (Ids{horizontal}));
    EXPECT_EQ(editor::getEditorCursor(m_view), editor::cursorCross);
    // Ctrl adds; a plain click on empty space unselects everything.
    wxMouseEvent ctrl(wxEVT_LEFT_DOWN);
    ctrl.SetPosition(wxPoint(500, 320));
    ctrl.m_leftDown = true;
    ctrl.m_controlDown = true;
    m_view->GetEventHandler()->ProcessEvent(ctrl);
    mouse(wxEVT_LEFT_UP, 500, 320);
    EXPECT_EQ(selected(), (Ids{horizontal, vertical}));
    click(300, 400);
    EXPECT_TRUE(selected().empty());
    mouse(wxEVT_MOTION, 300, 400);
    EXPECT_EQ(editor::getEditorCursor(m_view), editor::cursorArrow);
}

TEST_F(ViewPickingGuiTest, ARubberBandAddsWhatLiesInsideItsWindow)
{
    auto group = client::projectGroup(project);
    ASSERT_TRUE(group);
    std::size_t const children = group->m_children.size();
    std::size_t const base = editors()->getNumberOfEditors();
    mouse(wxEVT_LEFT_DOWN, 300, 100, true);
    mouse(wxEVT_MOTION, 650, 400, true);
    ASSERT_EQ(base + 1, editors()->getNumberOfEditors());
    // Only one band however far the drag goes.
    mouse(wxEVT_MOTION, 700, 420, true);
    EXPECT_EQ(base + 1, editors()->getNumberOfEditors());
    ASSERT_EQ(children + 1, group->m_children.size());
    screenshot("rubberband");
    mouse(wxEVT_LEFT_UP, 700, 420);
    EXPECT_EQ(base, editors()->getNumberOfEditors());
    EXPECT_EQ(children, group->m_children.size());
    EXPECT_EQ(selected(), (Ids{horizontal, vertical}));

    // A band without height selects nothing more.
    component::unselectAllComponents(project);
    mouse(wxEVT_LEFT_DOWN, 300, 250, true);
    mouse(wxEVT_MOTION, 990, 250, true);
    mouse(wxEVT_LEFT_UP, 990, 250);
    EXPECT_TRUE(selected().empty());
    // The window pick itself: corners in either order.
    EXPECT_EQ(3, m_view->getComponentIdsInWindow(wxPoint(950, 300), wxPoint(450, 200), nullptr));
    EXPECT_EQ(1, m_view->getComponentIdsInWindow(wxPoint(950, 300), wxPoint(700, 200), nullptr));
}

TEST_F(ViewPickingGuiTest, TheContextMenuActsOnWhatIsUnderTheCursor)
{
    // Plug-ins find the view to pick in through the host.
    EXPECT_EQ(selectComponent(), m_view);
    component::selectComponent(project, farRight);
    // Over an unselected line: it becomes the selection.
    EXPECT_EQ(m_view->prepareContextSelection(wxPoint(560, 250)), (Ids{horizontal}));
    EXPECT_EQ(selected(), (Ids{horizontal}));
    // Over one of several selected: the selection stays.
    component::selectComponent(project, farRight);
    EXPECT_EQ(m_view->prepareContextSelection(wxPoint(920, 250)), (Ids{horizontal, farRight}));
    // Over empty space: the selection stays too.
    EXPECT_EQ(m_view->prepareContextSelection(wxPoint(300, 400)), (Ids{horizontal, farRight}));
}

TEST_F(ViewPickingGuiTest, SingleSelectionTakesOneClickAndTabChoosesAmongOverlaps)
{
    component::selectComponent(project, farRight);
    auto single = boost::make_shared<editor::SingleSelectionEditor>(nullptr, boost::shared_ptr<component::ComponentFilter>());
    editors()->pushEditor(single);
    EXPECT_TRUE(selected().empty());
    // Tab at the crossing pre-highlights the second line; the click takes it.
    mouse(wxEVT_MOTION, 500, 250);
    key(WXK_TAB);
    click(500, 250);
    EXPECT_NE(editors()->getActiveEditor(), single);
    EXPECT_EQ(single->getSelectedIds(), (std::set<ComponentId>{vertical}));
    EXPECT_EQ(selected(), (Ids{vertical}));

    // A click on nothing leaves it waiting; Esc ends it with nothing.
    auto waiting = boost::make_shared<editor::SingleSelectionEditor>(nullptr, boost::shared_ptr<component::ComponentFilter>());
    editors()->pushEditor(waiting);
    click(300, 400);
    EXPECT_EQ(editors()->getActiveEditor(), waiting);
    key(WXK_ESCAPE);
    EXPECT_NE(editors()->getActiveEditor(), waiting);
    EXPECT_TRUE(waiting->getSelectedIds().empty());
}

TEST_F(ViewPickingGuiTest, AcceptRejectButtonsOfAMultipleSelection)
{
    auto control = boost::dynamic_pointer_cast<overlay::AcceptRejectControl>(m_view->getControls().at(0));
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isVisible());
    overlay::ButtonRect const& done = control->getDoneRect();
    overlay::ButtonRect const& clear = control->getClearRect();
    // In the overlay's pixels: at logical (898, 6) to (946, 54) at any scale.
    int const k = int(scale);
    EXPECT_EQ((std::array<int, 4>{done.left, done.top, done.right, done.bottom}),
              (std::array<int, 4>{898 * k, 6 * k, 946 * k, 54 * k}));
    EXPECT_EQ((std::array<int, 4>{clear.left, clear.top, clear.right, clear.bottom}),
              (std::array<int, 4>{946 * k, 54 * k, 994 * k, 102 * k}));

    auto multiple = boost::make_shared<editor::MultipleSelectionEditor>(
        nullptr, boost::shared_ptr<component::ComponentFilter>(), 1);
    multiple->getSelectedIdsForWrite() = {farRight};
    editors()->pushEditor(multiple);
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(selected(), (Ids{farRight}));
    // Clicks toggle.
    click(560, 250);
    EXPECT_EQ(selected(), (Ids{horizontal, farRight}));
    click(920, 250);
    EXPECT_EQ(selected(), (Ids{horizontal}));

    // A move onto the done button is the control's: it lights up and the
    // editor's hover does not run. Only the overlay is drawn again: the
    // scene comes from the copy of the last full render.
    m_view->getDrawer()->clearPreHighlightedIds();
    ASSERT_TRUE(pump([&] { return !m_view->isViewDirty() && m_view->getOverlay()->hasCopy(); }));
    mouse(wxEVT_MOTION, 920, 30);
    EXPECT_TRUE(control->isDoneHover());
    EXPECT_TRUE(m_view->getDrawer()->getPreHighlightedIds().empty());
    EXPECT_FALSE(m_view->isViewDirty());
    EXPECT_TRUE(m_view->isOverlayDirty());
    screenshot("overlay", false);

    // Done ends the selection with what is selected, and its tip goes
    // with the buttons.
    ASSERT_NE(m_view->GetToolTip(), nullptr);
    EXPECT_EQ("Done selecting", m_view->GetToolTip()->GetTip());
    click(920, 30);
    EXPECT_TRUE(pump([&] { return editors()->getActiveEditor() != multiple; }));
    EXPECT_FALSE(control->isVisible());
    EXPECT_EQ(m_view->GetToolTip(), nullptr);
    EXPECT_FALSE(control->isDoneHover());
    // The pointer resting over the view afterwards shows no tip (where the
    // display lets the pointer be moved).
    wxUIActionSimulator pointer;
    wxPoint const rest = m_view->ClientToScreen(wxPoint(600, 300));
    pointer.MouseMove(rest);
    if (pump([&] { return wxGetMousePosition() == rest; }, 1000))
        settle(1500);
    screenshot("overlay-done", false);
    EXPECT_EQ(multiple->getSelectedIds(), (std::set<ComponentId>{horizontal}));
}

TEST_F(ViewPickingGuiTest, EndpointSnapsAtSevenPixelsAndNotAtEight)
{
    setSnapModes(1);  // Endpoint
    ASSERT_EQ(editor::PointSelectionEditor::getCurrentSnapModes(), 1);
    std::size_t const base = editors()->getNumberOfEditors();
    auto point = boost::make_shared<editor::PointSelectionEditor>(nullptr, boost::shared_ptr<component::ComponentFilter>());
    editors()->pushEditor(point);
    EXPECT_TRUE(m_pFrame->getSnapModeBox()->IsEnabled());
    // The right end of the horizontal line lies at (600, 250).
    click(592, 250);
    EXPECT_EQ(base + 1, editors()->getNumberOfEditors());
    EXPECT_EQ(point->getSnapType(), 0);
    mouse(wxEVT_MOTION, 593, 250);
    ASSERT_TRUE(point->getSnapMarker());
    EXPECT_FALSE(point->getSnapMarker()->m_flags & graphics::Hidden);
    EXPECT_EQ(editor::getEditorCursor(m_view), editor::cursorEndpoint);
    screenshot("endpoint");
    click(593, 250);
    EXPECT_EQ(base, editors()->getNumberOfEditors());
    EXPECT_EQ(point->getSnapType(), 1);
    EXPECT_EQ(point->getSnapId(), horizontal);
    EXPECT_NEAR(point->getSnapPoint().coord[0], 100, 1e-9);
    EXPECT_NEAR(point->getSnapPoint().coord[1], 0, 1e-9);
    EXPECT_FALSE(m_pFrame->getSnapModeBox()->IsEnabled());
    // The picked line's light ends with the pick.
    EXPECT_TRUE(m_view->getDrawer()->getPreHighlightedIds().empty());

    // Esc leaves without a point; the marker goes with the editor.
    auto group = client::projectGroup(project);
    std::size_t const children = group->m_children.size();
    auto escaped = boost::make_shared<editor::PointSelectionEditor>(nullptr, boost::shared_ptr<component::ComponentFilter>());
    EXPECT_EQ(children + 1, group->m_children.size());
    editors()->pushEditor(escaped);
    key(WXK_ESCAPE);
    EXPECT_EQ(base, editors()->getNumberOfEditors());
    EXPECT_EQ(escaped->getSnapId(), -1);
    escaped.reset();
    EXPECT_EQ(children, group->m_children.size());
}

TEST_F(ViewPickingGuiTest, IntersectionOfTwoPerpendicularLines)
{
    setSnapModes(4);  // Intersection of Lines
    std::size_t const base = editors()->getNumberOfEditors();
    auto point = boost::make_shared<editor::PointSelectionEditor>(nullptr, boost::shared_ptr<component::ComponentFilter>());
    editors()->pushEditor(point);
    click(560, 250);
    // The first line waits for the second.
    EXPECT_EQ(base + 1, editors()->getNumberOfEditors());
    EXPECT_EQ(point->getSnapId(), horizontal);
    mouse(wxEVT_MOTION, 500, 300);
    EXPECT_EQ(editor::getEditorCursor(m_view), editor::cursorSecondLine);
    click(500, 300);
    EXPECT_EQ(base, editors()->getNumberOfEditors());
    EXPECT_EQ(point->getSnapType(), 8);
    EXPECT_EQ(point->getSnapId2(), vertical);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(point->getSnapPoint().coord[i], 0.0, 1e-9) << i;
    EXPECT_TRUE(m_messages.str().empty());

    // The same line twice has no crossing: the message, and a new start.
    auto again = boost::make_shared<editor::PointSelectionEditor>(nullptr, boost::shared_ptr<component::ComponentFilter>());
    editors()->pushEditor(again);
    click(560, 250);
    click(540, 250);
    EXPECT_NE(m_messages.str().find("Unable to determine an intersection point between these two curves"),
              std::string::npos);
    EXPECT_EQ(again->getSnapId(), -1);
    EXPECT_EQ(again->getSnapId2(), -1);
    EXPECT_EQ(base + 1, editors()->getNumberOfEditors());
    key(WXK_ESCAPE);
}

TEST_F(ViewPickingGuiTest, HoveringACurveInSmartSnapOnAFreshProfile)
{
    // The settings folder is new: no "Options" at all.
    setSnapModes(0);
    auto point = boost::make_shared<editor::PointSelectionEditor>(nullptr, boost::shared_ptr<component::ComponentFilter>());
    editors()->pushEditor(point);
    EXPECT_NO_THROW(mouse(wxEVT_MOTION, 530, 252));
    EXPECT_FALSE(point->getSnapMarker()->m_flags & graphics::Hidden);
    click(530, 252);
    EXPECT_EQ(point->getSnapType(), 64);
    EXPECT_NEAR(point->getSnapPoint().coord[0], 30, 1e-6);
    EXPECT_NEAR(point->getSnapPoint().coord[1], 0, 1e-6);
}
