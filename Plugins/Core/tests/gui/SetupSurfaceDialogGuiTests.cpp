// The "Edit Setup" and "Select Surfaces" dialogs on a display (xvfb in CI):
// their lists and labels, the picking editors they push, and what their end
// leaves behind. The view's clicks are stood in for by toggling the
// selection.
#include "Client/Editor.h"
#include "Client/tests/gui/WxTestEnvironment.h"
#include "Component/AxesComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Component/PluginCall.h"
#include "Plugins/Core/EditSetupDialog.h"
#include "Plugins/Core/SelectSurfacesDialog.h"
#include "Plugins/Core/tests/CoreTestSupport.h"
#include "Plugins/Core/tests/gui/EditorStackTest.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/stattext.h>

using component::ComponentId;
using component::OperationSetupComponent;

namespace {

// Adds a project with three one-triangle meshes, an axes component and a setup to the base class's
// editor stack. The editor counts in the tests follow from that stack: 1 is the base editor alone,
// 2 is with a dialog open, 3 is while picking.
class SetupSurfaceGui : public EditorStackTest {
protected:
    void SetUp() override
    {
        EditorStackTest::SetUp();
        // The skip in the base class only returns from the base SetUp, so it has to be checked
        // here; otherwise the rest would run without a display.
        if (IsSkipped())
            return;
        project = coretest::newProject();
        project->beginTransaction("Parts");
        std::vector<boost::shared_ptr<component::TriMeshComponent>> added;
        // Iterates by reference, so each new component's id is written into meshes for the tests
        // to use.
        for (ComponentId& id : meshes) {
            added.push_back(boost::make_shared<component::TriMeshComponent>());
            id = project->addComponent(added.back());
            auto m = boost::make_shared<component::TriMeshComponent::Mesh>();
            m->vertices = {geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(1, 0, 0), geom::PointNd<3>(0, 1, 0)};
            topo::mesh::TriMeshFacet f;
            f.idx[0] = 0, f.idx[1] = 1, f.idx[2] = 2;
            m->faces = {f};
            added.back()->getMeshForWrite() = m;
        }
        unnamedAxes = project->addComponent(boost::make_shared<component::AxesComponent>());
        setup = boost::make_shared<OperationSetupComponent>();
        setupId = project->addComponent(setup);
        project->endTransaction();
        // Selection lives in the graphics.
        for (auto const& mesh : added)
            mesh->buildModelGNode();
    }
    wxWindow* dialog(char const* name) { return wxWindow::FindWindowByName(name); }
    std::string label(char const* name, int id)
    {
        // The dialog is checked first because FindWindowById with a null parent would search all
        // windows. A missing dialog or control yields "(none)", so a comparison fails with a
        // readable text instead of a crash.
        wxWindow* w = dialog(name) ? wxWindow::FindWindowById(id, dialog(name)) : nullptr;
        return w ? std::string(w->GetLabel().utf8_str()) : "(none)";
    }
    // Sends the button's event directly to it, which also works without mouse or focus. A failed
    // assert leaves only this helper, and the calling test goes on.
    void press(char const* name, int id)
    {
        wxWindow* button = wxWindow::FindWindowById(id, dialog(name));
        ASSERT_TRUE(button) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        settleWxEvents();
    }
    void choose(char const* name, int id, int index)
    {
        auto* choice = dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, dialog(name)));
        ASSERT_TRUE(choice) << id;
        // SetSelection raises no event, so one carrying the same index follows; the dialog reacts
        // to that event.
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->GetEventHandler()->ProcessEvent(event);
        settleWxEvents();
    }

    boost::shared_ptr<component::Project> project;
    boost::shared_ptr<OperationSetupComponent> setup;
    ComponentId meshes[3] = {-1, -1, -1};
    ComponentId unnamedAxes = -1, setupId = -1;
};

}  // namespace

TEST_F(SetupSurfaceGui, EditSetupListsChoosesAndCommitsOnEsc)
{
    krxcore::editSetupDialog(project, setupId);
    settleWxEvents();
    ASSERT_TRUE(dialog("Edit Setup"));
    EXPECT_TRUE(project->isTransactionOpen());
    EXPECT_EQ(2u, m_manager->getNumberOfEditors());
    auto* axes = dynamic_cast<wxChoice*>(wxWindow::FindWindowById(6049, dialog("Edit Setup")));
    auto* stock = dynamic_cast<wxChoice*>(wxWindow::FindWindowById(6050, dialog("Edit Setup")));
    ASSERT_TRUE(axes && stock);
    EXPECT_EQ("World", axes->GetString(axes->GetCount() - 1));
    EXPECT_EQ(3u, stock->GetCount());
    // The setup opens on entry 2, geometry, of the three stock kinds. The entry's index is also
    // the stock type, as the checks after choosing entry 1 show.
    EXPECT_EQ(2, stock->GetSelection());
    grabWindowImage(dialog("Edit Setup"), "edit-setup");

    // Without the post processor's dialogs "Edit..." has nothing to open for
    // a box or a cylinder.
    coretest::ScratchFolder noPlugins;
    plugin::setPluginFolder(noPlugins.path().string());
    choose("Edit Setup", 6050, 1);
    std::vector<ComponentId> cylinders;
    // Choosing the cylinder entry is enough to create a cylinder component for the setup.
    component::getStockComponentIdsOfType(setup, 1, &cylinders);
    EXPECT_EQ(1u, cylinders.size());
    EXPECT_EQ(1, setup->getStockType());
    EXPECT_FALSE(wxWindow::FindWindowById(6051, dialog("Edit Setup"))->IsEnabled());
    grabWindowImage(dialog("Edit Setup"), "edit-setup-cylinder");
    choose("Edit Setup", 6050, 2);
    // Geometry is picked in the view and needs no plug-in, so its button stays enabled even with
    // the empty plug-in folder.
    EXPECT_TRUE(wxWindow::FindWindowById(6051, dialog("Edit Setup"))->IsEnabled());
    plugin::setPluginFolder("");

    // Geometry: "Edit..." hides the dialog behind the picking editor.
    choose("Edit Setup", 6050, 2);
    // The picking editor goes on top of the dialog's own, which makes three. Enter ends it, stores
    // the picked mesh and brings the dialog back.
    press("Edit Setup", 6051);
    EXPECT_EQ(3u, m_manager->getNumberOfEditors());
    EXPECT_FALSE(dialog("Edit Setup")->IsShown());
    component::toggleComponentSelection(project, meshes[0]);
    EXPECT_TRUE(m_manager->getActiveEditor()->OnEnterKey());
    settleWxEvents();
    EXPECT_TRUE(dialog("Edit Setup")->IsShown());
    std::vector<ComponentId> geometry;
    component::getStockComponentIdsOfType(setup, 2, &geometry);
    EXPECT_EQ(std::vector<ComponentId>{meshes[0]}, geometry);

    // Esc is sent as a char hook event to the dialog itself. It commits here instead of
    // cancelling: the transaction ends and its name is on the undo list.
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    dialog("Edit Setup")->GetEventHandler()->ProcessEvent(esc);
    settleWxEvents();
    EXPECT_FALSE(dialog("Edit Setup"));
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    std::string name;
    project->getUndoName(&name);
    EXPECT_EQ("Edit Setup Parameters", name);
    EXPECT_EQ(2, setup->getStockType());
    // The two ids match the one cylinder and the one mesh found above: switching to geometry does
    // not drop the cylinder.
    EXPECT_EQ(2u, setup->getStockIds().size());
}

TEST_F(SetupSurfaceGui, SelectSurfacesEscKeepsTheListAndStillReports)
{
    std::vector<ComponentId> parts{meshes[0], meshes[1]}, stock, checks;
    std::vector<std::pair<std::vector<ComponentId>, int>> reports;
    wxFrame caller(nullptr, wxID_ANY, "caller");
    caller.Show();
    settleWxEvents();
    // The dialog works on the caller's own lists through these pointers, and the callback refers
    // to reports, so all of them must outlive it. The caller's frame is hidden meanwhile and shown
    // again at the end.
    krxcore::selectSurfaces(project, &parts, &stock, &checks, &caller,
                            [&](std::vector<ComponentId> const& ids, int code) { reports.emplace_back(ids, code); }, 0);
    settleWxEvents();
    ASSERT_TRUE(dialog("Select Surfaces"));
    EXPECT_FALSE(caller.IsShown());
    EXPECT_EQ("Part Surfaces (2 Selected):", label("Select Surfaces", 4060));
    EXPECT_EQ("Stock Surfaces (0 Selected):", label("Select Surfaces", 4061));
    grabWindowImage(dialog("Select Surfaces"), "select-surfaces");

    press("Select Surfaces", 4019);
    EXPECT_EQ(3u, m_manager->getNumberOfEditors());
    EXPECT_FALSE(dialog("Select Surfaces")->IsShown());
    // Toggled but then abandoned with Esc: the third mesh must not reach parts. The callback still
    // runs, with the unchanged list and code 1 for the part surfaces.
    component::toggleComponentSelection(project, meshes[2]);
    m_manager->getActiveEditor()->OnEscKey();
    settleWxEvents();
    EXPECT_EQ((std::vector<ComponentId>{meshes[0], meshes[1]}), parts);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(parts, reports[0].first);
    EXPECT_EQ(1, reports[0].second);
    EXPECT_TRUE(dialog("Select Surfaces")->IsShown());

    press("Select Surfaces", 4022);
    component::toggleComponentSelection(project, meshes[2]);
    m_manager->getActiveEditor()->OnEnterKey();
    settleWxEvents();
    EXPECT_EQ(std::vector<ComponentId>{meshes[2]}, checks);
    // Each list reports under its own code: 1 for the part surfaces, 4 for the check surfaces.
    EXPECT_EQ(4, reports.back().second);
    EXPECT_EQ("Check Surfaces (1 Selected):", label("Select Surfaces", 4062));

    press("Select Surfaces", wxID_OK);
    EXPECT_FALSE(dialog("Select Surfaces"));
    EXPECT_TRUE(caller.IsShown());
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
    // The dialog must not leave its picks selected in the project.
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_TRUE(selected.empty());
}

TEST_F(SetupSurfaceGui, SelectSurfaces5xStartsWithOneLevelAndReturnsOnlyFilledOnes)
{
    krxcore::SurfaceLevels levels;
    std::vector<ComponentId> walls, checks;
    std::vector<int> codes;
    auto report = [&](std::vector<ComponentId> const&, int code) { codes.push_back(code); };
    krxcore::selectSurfaces5x(project, &levels, &walls, &checks, nullptr, report);
    settleWxEvents();
    ASSERT_TRUE(dialog("Select Surfaces"));
    // The list comes in empty and gets a first level at once, so there is something to pick into.
    // With a single level the level choice (6047) is hidden.
    EXPECT_EQ(1u, levels.size());
    EXPECT_EQ("Part Surfaces (0 selected):", label("Select Surfaces", 4064));
    EXPECT_FALSE(wxWindow::FindWindowById(6047, dialog("Select Surfaces"))->IsShown());

    press("Select Surfaces", 6045);
    component::toggleComponentSelection(project, meshes[1]);
    m_manager->getActiveEditor()->OnEnterKey();
    settleWxEvents();
    EXPECT_EQ(std::vector<int>{1}, codes);
    EXPECT_EQ("Part Surfaces (1 selected):", label("Select Surfaces", 4064));

    // A second level, left empty, does not come back.
    choose("Select Surfaces", 6047, 1);
    EXPECT_EQ(2u, levels.size());
    EXPECT_EQ("Part Surfaces (0 selected):", label("Select Surfaces", 4064));
    press("Select Surfaces", 6045);
    m_manager->getActiveEditor()->OnEnterKey();
    settleWxEvents();
    // 65537 is 65536 * 1 + 1: the same code 1 as for the first level, with the level's index 1 in
    // the high word. For the first level that index is 0, which leaves plain 1.
    EXPECT_EQ(65537, codes.back());
    dialog("Select Surfaces")->Close();
    settleWxEvents();
    EXPECT_FALSE(dialog("Select Surfaces"));
    // Closing removes the levels without surfaces, so of the two only the one with the picked mesh
    // remains.
    EXPECT_EQ((krxcore::SurfaceLevels{{meshes[1]}}), levels);

    // Closed without picking: nothing comes back.
    krxcore::SurfaceLevels none;
    krxcore::selectSurfaces5x(project, &none, &walls, &checks, nullptr, report);
    settleWxEvents();
    press("Select Surfaces", wxID_OK);
    // The level added on opening is removed again when nothing was picked, so the caller gets back
    // the empty list it passed in.
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(1u, m_manager->getNumberOfEditors());
}
