// Picking surfaces and stock in the program's real view (xvfb in CI): a
// click on a mesh while a "Select Surfaces" pick runs selects it, Enter
// stores it; the "Edit Setup" dialog over the application. The view is a
// top view in which one world unit is one pixel and the origin lies at
// (500, 250). CORVANE_GUI_SCREENSHOTS names a folder for screenshots.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/ViewNavigation.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/Graphics/Drawer.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/EditSetupDialog.h"
#include "Plugins/Core/SelectSurfacesDialog.h"

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <sstream>

namespace {

using component::ComponentId;
using geom::PointNd;

// SetUp starts the program and fills its project once per test. The helpers then play the user:
// click and pressIn deliver events straight to the window's handler, then settle, so a test can
// check the outcome on the next line.
class SurfacePickViewGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-surfaces");
        // Without a frame there is no view to set up, and the lines below would dereference null.
        if (!m_pFrame)
            return;
        m_pFrame->Show(true);
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        m_view->SetSize(0, 0, 1000, 500);
        // A failed ASSERT in SetUp also keeps GoogleTest from running the test body.
        ASSERT_TRUE(pump([&] { return m_view->IsShownOnScreen(); }));
        project = m_pApp->getDocument().getProject();
        // A view height of 2 spread over 500 pixels gives 0.004 for each world unit. The plate,
        // 100 units wide, thus covers pixels 450 to 550 across and 200 to 300 down.
        client::view::fromTransform(client::view::uniformScale(2.0 / 500), m_view->getDrawer()->getModelMatrix());
        // A square plate of 100 at the origin, and a setup.
        auto plate = boost::make_shared<component::TriMeshComponent>();
        auto mesh = boost::make_shared<component::TriMeshComponent::Mesh>();
        mesh->vertices = {PointNd<3>(-50, -50, 0), PointNd<3>(50, -50, 0), PointNd<3>(50, 50, 0),
                          PointNd<3>(-50, 50, 0)};
        // Both triangles share the diagonal from vertex 0 to vertex 2 and run counter-clockwise
        // seen from above, so they face the top view.
        for (auto idx : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            topo::mesh::TriMeshFacet f;
            f.idx[0] = idx[0], f.idx[1] = idx[1], f.idx[2] = idx[2];
            mesh->faces.push_back(f);
        }
        plate->getMeshForWrite() = mesh;
        project->beginTransaction("plate");
        plateId = project->addComponent(plate);
        setupId = project->addComponent(boost::make_shared<component::OperationSetupComponent>());
        project->endTransaction();
        m_view->invalidate();
        settle(100);
    }
    void TearDown() override { stopApp(); }
    void click(int x, int y)
    {
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, y));
            // The event type alone does not set the button state, so the press has to carry it and
            // the release has to clear it.
            event.m_leftDown = type == wxEVT_LEFT_DOWN;
            event.SetEventObject(m_view);
            m_view->GetEventHandler()->ProcessEvent(event);
        }
        m_view->invalidate();
        settle(150);
    }
    // The button is looked up inside the named dialog only. With a null parent wxWidgets would
    // search all windows, hence the test on dialog first. A failed ASSERT leaves just this helper;
    // the calling test goes on.
    void pressIn(char const* dialogName, int id)
    {
        wxWindow* dialog = wxWindow::FindWindowByName(dialogName);
        wxWindow* button = dialog ? wxWindow::FindWindowById(id, dialog) : nullptr;
        ASSERT_TRUE(button) << dialogName << " " << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        settle(100);
    }
    void screenshot(char const* name)
    {
        char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS");
        if (!folder)
            return;
        m_view->invalidate();
        settle(300);
        std::ostringstream command;
        // ImageMagick's import takes the root window, so the dialogs over the view are in the
        // picture too. A command that fails fails the test without ending it.
        command << "import -window root '" << folder << "/" << name << ".png'";
        EXPECT_EQ(0, std::system(command.str().c_str()));
    }

    CCorvaneUniversalClientView* m_view = nullptr;
    boost::shared_ptr<component::Project> project;
    ComponentId plateId = -1, setupId = -1;
};

}  // namespace

TEST_F(SurfacePickViewGuiTest, AClickPicksTheSurfaceAndTheDialogsSitOverTheView)
{
    auto manager = editor::EditorManager::getInstance();
    ASSERT_TRUE(manager);
    const std::size_t editors = manager->getNumberOfEditors();
    // The pick writes through these pointers after selectSurfaces has returned, so the vectors
    // must live until the dialog is closed.
    std::vector<ComponentId> parts, stock, checks;
    std::vector<int> codes;
    krxcore::selectSurfaces(project, &parts, &stock, &checks, nullptr,
                            [&](std::vector<ComponentId> const&, int code) { codes.push_back(code); }, 1);
    settle(100);
    screenshot("select-surfaces-dialog");
    pressIn("Select Surfaces", 4019);
    // Pixel (520, 230) lies 20 right of and 20 above the origin at (500, 250), well inside the
    // plate, which reaches 50 each way.
    click(520, 230);
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_EQ(std::vector<ComponentId>{plateId}, selected);
    EXPECT_EQ("Select surfaces. Press Enter when done or ESC to cancel.", editor::StatusPrompt::getEditorStatusPrompt());
    screenshot("select-surfaces-picking");

    // Handed to the view directly, the key needs no keyboard focus. The same event ends the second
    // pick below.
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(enter);
    settle(100);
    EXPECT_EQ(std::vector<ComponentId>{plateId}, parts);
    // Comparing the whole vector checks the count as well as the code: the callback has run
    // exactly once.
    EXPECT_EQ(std::vector<int>{1}, codes);
    wxWindow* surfaces = wxWindow::FindWindowByName("Select Surfaces");
    ASSERT_TRUE(surfaces);
    EXPECT_EQ("Part Surfaces (1 selected):", std::string(wxWindow::FindWindowById(4060, surfaces)->GetLabel().utf8_str()));
    pressIn("Select Surfaces", wxID_OK);
    // A pick that left its editor behind would make this count larger than the one taken at the
    // start.
    EXPECT_EQ(editors, manager->getNumberOfEditors());

    krxcore::editSetupDialog(project, setupId);
    settle(100);
    ASSERT_TRUE(wxWindow::FindWindowByName("Edit Setup"));
    screenshot("edit-setup-dialog");
    pressIn("Edit Setup", 6051);
    click(520, 230);
    screenshot("edit-setup-picking");
    m_view->GetEventHandler()->ProcessEvent(enter);
    settle(100);
    // Fetched after Enter, so the stock ids read are those the pick has stored.
    auto setup = boost::dynamic_pointer_cast<component::OperationSetupComponent>(project->getComponent(setupId));
    EXPECT_EQ(std::vector<ComponentId>{plateId}, setup->getStockIds());
    wxWindow::FindWindowByName("Edit Setup")->Close();
    settle(100);
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ(editors, manager->getNumberOfEditors());
}
