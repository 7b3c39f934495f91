// The coordinate systems dialog's picks in the program's real view (xvfb
// in CI): the origin taken from a line's end point, then the local X axis
// laid along a clicked line, in the top view of CoreViewGuiTest.h.
#include "Client/Editor.h"
#include "Client/HMXEdit.h"
#include "Component/AxesComponent.h"
#include "Component/ProjectComponent.h"
#include "Plugins/Core/CoordinateSystemPickEditors.h"
#include "Plugins/Core/CoordinateSystemsDialog.h"
#include "Plugins/Core/tests/view/CoreViewGuiTest.h"

#include <cmath>

namespace {

using geom::PointNd;

class CsPickViewGuiTest : public CoreViewGuiTest {
protected:
    void SetUp() override
    {
        startView("corvane-cspick");
        if (!m_view)
            return;
        addTestLine(project, PointNd<3>(0, 0, 0), PointNd<3>(100, 0, 0));
        addTestLine(project, PointNd<3>(-150, -100, 0), PointNd<3>(-50, 0, 0));
        m_view->invalidate();
        settle(100);
    }
    void press(wxWindow* dialog, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog->FindWindow(id));
        dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(event);
        settle(100);
    }
    geom::Transform active()
    {
        auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
            project->getComponent(project->getProjectComponentId()));
        return boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(pc->getActiveAxesId()))
            ->getTransform();
    }
};

}  // namespace

TEST_F(CsPickViewGuiTest, OriginFromALineEndAndXAlongALine)
{
    auto manager = editor::EditorManager::getInstance();
    krxcore::openCoordinateSystemsDialog(project, true);
    settle(100);
    auto* dialog = dynamic_cast<krxcore::CoordinateSystemsDialog*>(wxWindow::FindWindowByName("Coordinate Systems"));
    ASSERT_TRUE(dialog);
    std::size_t const editors = manager->getNumberOfEditors();

    press(dialog, 6027);
    ASSERT_TRUE(dynamic_cast<krxcore::OriginSelectionEditor*>(manager->getActiveEditor().get()));
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ("Select a point to use as the origin of the coordinate system or press ESC to cancel",
              editor::StatusPrompt::getEditorStatusPrompt());
    // Near the first line's far end: it snaps to (100, 0, 0).
    click(597, 251);
    EXPECT_EQ(editors, manager->getNumberOfEditors());
    EXPECT_TRUE(dialog->IsShown());
    // Back to the dialog: the program's commands stay off until it closes.
    EXPECT_FALSE(editor::areCommandsEnabled());
    geom::Transform t = active();
    EXPECT_NEAR(100, t(0, 3), 1e-9);
    EXPECT_NEAR(0, t(1, 3), 1e-9);
    EXPECT_EQ("100", std::string(static_cast<mfcutil::CHMXNumEdit*>(dialog->FindWindow(4010))->GetValue().utf8_str()));
    screenshot("cs-origin-picked");

    // X along the second line, picked half way: (1, 1, 0) / sqrt 2.
    int const snapBefore = m_view->getSnapType();
    press(dialog, 6031);
    EXPECT_EQ(4, m_view->getSnapType());
    screenshot("cs-pick-prompt");
    click(400, 300);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(snapBefore, m_view->getSnapType());
    t = active();
    double const r = std::sqrt(0.5);
    EXPECT_NEAR(r, t(0, 0), 1e-6);
    EXPECT_NEAR(r, t(1, 0), 1e-6);
    EXPECT_NEAR(1, t(2, 2), 1e-6);
    EXPECT_NEAR(100, t(0, 3), 1e-9);
    screenshot("cs-x-along-line");

    dialog->finish(true);
    settle(100);
    EXPECT_TRUE(editor::areCommandsEnabled());
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Change Active CS", name);
}
