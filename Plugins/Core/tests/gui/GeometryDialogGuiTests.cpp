// The operation manager opens the "Geometry" dialog: "Add Geometry" on the
// new group (with the world system when made in the root), Edit on the
// highlighted group; its close box commits like OK.
#include "Client/tests/gui/WxTestEnvironment.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Project.h"
#include "Plugins/Core/OperationManagerPage.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

using component::ComponentId;
using krxcore::OperationManagerDialog;

namespace {

class GeometryDialogGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WxTestEnvironment::ready())
            GTEST_SKIP() << "no display";
    }
    void settle()
    {
        // Handling one event can queue another, so several rounds are run. The fixed count keeps
        // the wait finite even if events keep coming.
        for (int i = 0; i < 10; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
        }
    }
    // Looked up afresh on each call, so a null result tells that the dialog is closed and no test
    // keeps a pointer to a destroyed window.
    wxWindow* dialog() { return wxWindow::FindWindowByName("Geometry"); }
    std::string undoName(component::Project const& project)
    {
        std::string name;
        project.getUndoName(&name);
        return name;
    }
};

}  // namespace

TEST_F(GeometryDialogGui, AddGeometryAndEditOpenTheDialogOnTheirGroup)
{
    auto project = coretest::newProject();
    OperationManagerDialog page(project);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Operations", wxDefaultPosition, wxSize(360, 600));
    page.createWindow(frame);
    frame->Show();
    settle();
    ComponentId root = page.getModel().nodes.front().id;
    // The root has to be highlighted and the toolbar state refreshed first, as that makes it the
    // active group, the one that receives the new geometry.
    page.selectItemById(root);
    page.updateToolbarState();

    page.runCommand(OperationManagerDialog::ID_ADD_GEOMETRY);
    settle();
    ASSERT_TRUE(dialog());
    // The transaction stays open as long as the dialog does, and closing must end it.
    EXPECT_TRUE(project->isTransactionOpen());
    auto* name = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(6095, dialog()));
    ASSERT_TRUE(name);
    EXPECT_EQ("Geometry", name->GetValue());
    name->ChangeValue("Second");
    dialog()->Close();
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ("Edit Geometry", undoName(*project));
    // New children are appended, so the last child of the root is the group just added.
    auto rootGroup = boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(root));
    auto added = boost::dynamic_pointer_cast<component::GeomGroupComponent>(
        project->getComponent(rootGroup->getGeomIds(component::GeomGroupComponent::childrenType).back()));
    ASSERT_TRUE(added);
    EXPECT_EQ("Second", added->getParams().getParam<std::string>("Name"));
    EXPECT_EQ(1u, added->getGeomIds(component::GeomGroupComponent::coordinateSystemType).size());
    // Adding and editing are two separate undo steps. Undoing once takes back the edit and
    // uncovers "Add Geometry".
    project->undo();
    EXPECT_EQ("Add Geometry", undoName(*project));

    // Edit on the one highlighted group: the root's small layout.
    page.selectItemById(root);
    page.runCommand(OperationManagerDialog::ID_EDIT);
    settle();
    ASSERT_TRUE(dialog());
    // The root's layout has no name field (6095), while 6094 is there. This tells the two layouts
    // apart.
    EXPECT_FALSE(wxWindow::FindWindowById(6095, dialog()));
    EXPECT_TRUE(wxWindow::FindWindowById(6094, dialog()));
    dialog()->Close();
    settle();
    EXPECT_FALSE(project->isTransactionOpen());
    frame->Destroy();
    settle();
}
