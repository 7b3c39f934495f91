// The "Geometry" dialog over the program (xvfb in CI): it opens on its
// group with the program's commands off, Show draws a boundary's chain
// in place of its lines, "Select..." hides it while a
// click in the view picks a whole solid, Enter stores the solid's faces
// and shows it again, the threshold's spin stops at 90, and Escape closes
// it committing the whole edit as one undo step. Then a machinist's run
// on a real drawing through a group inside the group.
#include "Client/Editor.h"
#include "Component/AxesComponent.h"
#include "Component/CurveChainComponent.h"
#include "Component/FaceComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/Selection.h"
#include "Component/ShellComponent.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Core/CoordinateSystems.h"
#include "Plugins/Core/CoordinateSystemsDialog.h"
#include "Plugins/Core/EditGeometryDialog.h"
#include "Plugins/Core/GeometryImport.h"
#include "Plugins/Core/GeometrySelectionEditor.h"
#include "Plugins/Core/OperationManagerCommands.h"
#include "Plugins/Core/tests/view/CoreViewGuiTest.h"

#include <boost/make_shared.hpp>

#include <fstream>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace {

using component::ComponentId;
using geom::PointNd;

class GeometryEditorViewGuiTest : public CoreViewGuiTest {
protected:
    void SetUp() override
    {
        startView("corvane-geometry");
        if (!m_view)
            return;
        groupId = project->getActiveGeomGroupId();
        // A solid of two square faces side by side, left of the origin.
        project->beginTransaction("solid");
        auto shell = boost::make_shared<component::ShellComponent>();
        ComponentId shellId = project->addComponent(shell);
        for (double x : {-200.0, -100.0}) {
            auto face = boost::make_shared<component::FaceComponent>();
            ComponentId faceId = project->addComponent(face);
            auto mesh = boost::make_shared<component::TriMeshComponent>();
            auto m = boost::make_shared<component::TriMeshComponent::Mesh>();
            m->vertices = {PointNd<3>(x, -50, 0), PointNd<3>(x + 90, -50, 0), PointNd<3>(x + 90, 50, 0),
                           PointNd<3>(x, 50, 0)};
            topo::mesh::TriMeshFacet a, b;
            a.idx[0] = 0, a.idx[1] = 1, a.idx[2] = 2;
            b.idx[0] = 0, b.idx[1] = 2, b.idx[2] = 3;
            m->faces = {a, b};
            mesh->getMeshForWrite() = m;
            mesh->getNormalsForWrite().assign(4, geom::VecNd<3>(0, 0, 1));
            ComponentId meshId = project->addComponent(mesh);
            mesh->setOwningFaceId(faceId);
            face->setShellId(shellId);
            face->setSurfaceId(meshId);
            shell->getFaceIdsForWrite().push_back(faceId);
            faces.push_back(meshId);
        }
        project->endTransaction();
        // A boundary of two lines right of the origin, as chaining leaves it.
        a = addTestLine(project, PointNd<3>(50, -50, 0), PointNd<3>(150, -50, 0));
        b = addTestLine(project, PointNd<3>(150, -50, 0), PointNd<3>(150, 50, 0));
        project->beginTransaction("chain");
        auto chain = boost::make_shared<component::CurveChainComponent>();
        chainId = project->addComponent(chain);
        chain->getCurveIdsForWrite() = {a, b};
        chain->getParamsForWrite().setParam("Hidden", 1);
        group()->getGeomIdsForWrite(4) = {chainId};
        project->endTransaction();
        m_view->invalidate();
        settle(100);
    }
    wxWindow* dialog() { return wxWindow::FindWindowByName("Geometry"); }
    std::string text(int id)
    {
        wxWindow* d = dialog();
        wxWindow* w = d ? wxWindow::FindWindowById(id, d) : nullptr;
        return w ? std::string(w->GetLabel().utf8_str()) : std::string("(none)");
    }
    void press(int id)
    {
        wxWindow* button = wxWindow::FindWindowById(id, dialog());
        ASSERT_TRUE(button);
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        settle(100);
    }
    boost::shared_ptr<component::GeomGroupComponent> group()
    {
        return boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(groupId));
    }
    std::string undoName()
    {
        std::string name;
        project->getUndoName(&name);
        return name;
    }

    ComponentId groupId = -1, a = -1, b = -1, chainId = -1;
    std::vector<ComponentId> faces;
};

}  // namespace

TEST_F(GeometryEditorViewGuiTest, PicksASolidAndCommitsOnEscape)
{
    auto manager = editor::EditorManager::getInstance();
    const std::size_t editorsBefore = manager->getNumberOfEditors();
    const int snapBefore = m_view->getSnapType();
    krxcore::editGeometry(project, groupId);
    ASSERT_TRUE(pump([&] { return dialog() && dialog()->IsShown(); }));
    EXPECT_TRUE(project->isTransactionOpen());
    EXPECT_FALSE(editor::areCommandsEnabled());
    EXPECT_EQ(editorsBefore + 1, manager->getNumberOfEditors());
    EXPECT_EQ("Geometry", std::string(static_cast<wxTopLevelWindow*>(dialog())->GetTitle().utf8_str()));
    EXPECT_EQ("Part Surfaces (0 Inherited):", text(4060));
    EXPECT_EQ("Boundaries (1 Selected):", text(4063));
    EXPECT_EQ("Wall Surfaces (0 Inherited):", text(4064));
    EXPECT_FALSE(wxWindow::FindWindowById(4066, dialog()));
    EXPECT_FALSE(wxWindow::FindWindowById(6097, dialog())->IsEnabled());
    screenshot("geometry-dialog");

    // Show of the boundaries: the chain drawn in place of its lines.
    press(4027);
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_EQ((std::vector<ComponentId>{a, b, chainId}), selected);
    auto flags = [&](ComponentId id) { return project->getComponent(id)->getDisplayFlags(); };
    EXPECT_FALSE(flags(chainId) & graphics::Hidden);
    EXPECT_TRUE(flags(a) & graphics::Hidden);
    screenshot("geometry-show-boundaries");

    // "Select..." of the part surfaces: whole solids from the view.
    press(4019);
    auto* picker = dynamic_cast<krxcore::EGSelectSurfacesMultipleSelectionEditor*>(manager->getActiveEditor().get());
    ASSERT_TRUE(picker);
    EXPECT_FALSE(dialog()->IsShown());
    EXPECT_EQ(2, m_view->getSnapType());
    EXPECT_EQ("Select surfaces. Press Enter when done or ESC to cancel.",
              editor::StatusPrompt::getEditorStatusPrompt());
    EXPECT_FALSE(flags(a) & graphics::Hidden);
    click(355, 250);
    selected.clear();
    component::getSelectedComponents(project, &selected);
    EXPECT_EQ(faces, selected);
    screenshot("geometry-picked-solid");
    key(m_view, wxEVT_KEY_DOWN, WXK_RETURN);
    EXPECT_EQ(editorsBefore + 1, manager->getNumberOfEditors());
    EXPECT_TRUE(dialog()->IsShown());
    EXPECT_EQ(faces, group()->getGeomIds(1));
    EXPECT_EQ("Part Surfaces (2 Selected):", text(4060));
    EXPECT_EQ(snapBefore, m_view->getSnapType());

    // The threshold: on with Preselect, and never above 90.
    auto* preselect = static_cast<wxCheckBox*>(wxWindow::FindWindowById(6096, dialog()));
    preselect->SetValue(true);
    wxCommandEvent checked(wxEVT_CHECKBOX, 6096);
    checked.SetEventObject(preselect);
    preselect->GetEventHandler()->ProcessEvent(checked);
    auto* threshold = static_cast<wxTextCtrl*>(wxWindow::FindWindowById(6097, dialog()));
    EXPECT_TRUE(threshold->IsEnabled());
    threshold->ChangeValue("89");
    auto* spin = wxWindow::FindWindowById(6098, dialog());
    for (int i = 0; i < 3; ++i) {
        wxSpinEvent up(wxEVT_SPIN_UP, 6098);
        up.SetEventObject(spin);
        spin->GetEventHandler()->ProcessEvent(up);
    }
    EXPECT_EQ("90", std::string(threshold->GetValue().utf8_str()));

    // Escape commits like OK: the name, the list, one step.
    static_cast<wxTextCtrl*>(wxWindow::FindWindowById(6095, dialog()))->ChangeValue("Pocket");
    screenshot("geometry-after-pick");
    key(dialog(), wxEVT_CHAR_HOOK, WXK_ESCAPE);
    ASSERT_TRUE(pump([&] { return !dialog(); }));
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ("Edit Geometry", undoName());
    EXPECT_EQ("Pocket", group()->getParams().getParam<std::string>("Name"));
    EXPECT_EQ(editorsBefore, manager->getNumberOfEditors());
    EXPECT_TRUE(editor::areCommandsEnabled());
    EXPECT_FALSE(component::getGeomGroupEditingMode());
    selected.clear();
    component::getSelectedComponents(project, &selected);
    EXPECT_TRUE(selected.empty());

    project->undo();
    EXPECT_TRUE(group()->getGeomIds(1).empty());
    EXPECT_EQ("Geometry", group()->getParams().getParam<std::string>("Name"));
}

// A machinist's run on OpenSCAD's concave polygon with a hole: the solid as
// part surfaces of the "Geometry" group, then a group inside it with the
// solid as check surfaces, the profile and its hole chained as boundaries
// and a local coordinate system; an operation there gets all of it, the
// edit undoes and redoes, the lists survive saving, a look at the
// boundaries is no edit, and a new origin puts the operation out of date.
TEST_F(GeometryEditorViewGuiTest, GroupInAGroupFeedsItsOperation)
{
    char const* profile = "/usr/share/openscad/testdata/dxf/polygon-concave-hole.dxf";
    if (!std::ifstream(profile))
        GTEST_SKIP() << "openscad-testing-data is not installed";
    ASSERT_EQ(22, krxcore::importDxfFile(project, profile));
    m_view->invalidate();
    settle(100);
    auto open = [&](ComponentId id) {
        krxcore::editGeometry(project, id);
        ASSERT_TRUE(pump([&] { return dialog() && dialog()->IsShown(); }));
    };
    auto ok = [&] {
        press(wxID_OK);
        ASSERT_TRUE(pump([&] { return !dialog(); }));
    };
    open(groupId);
    press(4019);
    click(355, 250);
    key(m_view, wxEVT_KEY_DOWN, WXK_RETURN);
    ok();
    ASSERT_EQ(faces, group()->getGeomIds(1));

    ComponentId cs = krxcore::createLocalCoordinateSystem(project);
    ComponentId child = krxcore::addGeometryGroup(project);
    auto childGroup = [&] {
        return boost::dynamic_pointer_cast<component::GeomGroupComponent>(project->getComponent(child));
    };
    open(child);
    EXPECT_EQ("Part Surfaces (2 Inherited):", text(4060));
    press(4022);
    click(355, 250);
    key(m_view, wxEVT_KEY_DOWN, WXK_RETURN);
    // Each loop: a click on its left edge starts it, a second runs it round.
    press(4023);
    for (wxPoint p : {wxPoint(500, 170), wxPoint(536, 190)}) {
        click(p.x, p.y);
        click(p.x, p.y);
    }
    screenshot("geometry-run-chained");
    key(m_view, wxEVT_KEY_DOWN, WXK_RETURN);
    EXPECT_EQ("Boundaries (2 Selected):", text(4063));
    auto* system = static_cast<wxChoice*>(wxWindow::FindWindowById(6094, dialog()));
    ASSERT_EQ("New Local CS", std::string(system->GetString(system->GetCount() - 1).utf8_str()));
    system->SetSelection(int(system->GetCount()) - 1);
    ok();
    std::vector<ComponentId> const chains = childGroup()->getGeomIds(4);
    ASSERT_EQ(2u, chains.size());
    std::vector<std::size_t> sizes;
    for (ComponentId id : chains) {
        auto chain = boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(id));
        ASSERT_TRUE(chain);
        EXPECT_TRUE(chain->isClosed());
        sizes.push_back(chain->getCurveIds().size());
    }
    EXPECT_EQ((std::vector<std::size_t>{14, 8}), sizes);

    project->beginTransaction("Operation");
    auto op = boost::make_shared<component::OperationComponent>();
    ComponentId opId = project->addComponent(op);
    op->setSetupId(child);
    project->endTransaction();
    auto expectFed = [&] {
        op = boost::dynamic_pointer_cast<component::OperationComponent>(project->getComponent(opId));
        ASSERT_TRUE(op);
        EXPECT_EQ(faces, op->getGeomIds(1));
        EXPECT_EQ(faces, op->getGeomIds(3));
        EXPECT_EQ(chains, op->getGeomIds(4));
        EXPECT_EQ(cs, op->getAxesId());
    };
    expectFed();

    project->undo();
    project->undo();
    EXPECT_TRUE(childGroup()->getGeomIds(4).empty());
    EXPECT_FALSE(project->getComponent(chains[0]));
    project->redo();
    project->redo();
    expectFed();

    std::string const file = (m_dir / "run.krxc").string();
    ASSERT_TRUE(m_pApp->getDocument().DoSave(file, true));
    ASSERT_TRUE(m_pApp->getDocument().OnOpenDocument(file));
    project = m_pApp->getDocument().getProject();
    settle(100);
    expectFed();

    // Show of the boundaries, then OK: nothing to undo.
    ASSERT_FALSE(project->canUndo());
    open(child);
    press(4027);
    screenshot("geometry-run-shown");
    ok();
    EXPECT_FALSE(project->canUndo());

    // A new origin on the profile's top right corner.
    op->setNeedsRegen(false);
    krxcore::openCoordinateSystemsDialog(project, false);
    settle(100);
    auto* systems = dynamic_cast<krxcore::CoordinateSystemsDialog*>(wxWindow::FindWindowByName("Coordinate Systems"));
    ASSERT_TRUE(systems);
    wxCommandEvent pick(wxEVT_BUTTON, 6027);
    pick.SetEventObject(systems->FindWindow(6027));
    systems->FindWindow(6027)->GetEventHandler()->ProcessEvent(pick);
    settle(100);
    click(599, 151);
    systems->finish(true);
    settle(100);
    auto axes = boost::dynamic_pointer_cast<component::AxesComponent>(project->getComponent(cs));
    EXPECT_NEAR(100, axes->getTransform()(0, 3), 1e-9);
    EXPECT_NEAR(100, axes->getTransform()(1, 3), 1e-9);
    EXPECT_TRUE(op->needsRegen());
}
