// Chaining by clicking curves in the program's real view (xvfb in CI): a
// click starts a chain, a click on the chain runs it to the T junction,
// whose branches light up, and a click on one branch takes it. Also the
// measurement's drawing over the same T, the measuring window and its
// picking, and surfaces picked beside their dialogs.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/MessageSink.h"
#include "Client/ViewNavigation.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/TriMeshComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Core/ChainSelectionEditor.h"
#include "Plugins/Core/EditSetupDialog.h"
#include "Plugins/Core/MeasureOverlay.h"
#include "Plugins/Core/MeasureReport.h"
#include "Plugins/Core/MeasureWindow.h"
#include "Plugins/Core/tests/CoreTestSupport.h"
#include "Plugins/Core/tests/view/CoreViewGuiTest.h"
#include "Plugins/Core/SelectSurfacesDialog.h"

#include <boost/make_shared.hpp>

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

namespace {

using component::ComponentId;
using geom::PointNd;

// Drives the curve chaining, distance measuring and surface picking commands with synthetic mouse,
// key and button events, and checks the dialogs' texts, the project's components and the editor
// stack after each step. The fixture builds a three-line T in the top view it inherits, so a click
// at client (x, y) hits world (x - 500, 250 - y) unless a test rescales the view. Events are
// processed synchronously and followed by a settle, so expectations come after it. The tests note
// the editor count or snap type before a command and expect the same value once it ends.
class ChainingViewGuiTest : public CoreViewGuiTest {
protected:
    void SetUp() override
    {
        startView("corvane-chaining");
        if (!m_view)
            return;
        // A T: a left and a right arm meeting a stem at the origin.
        left = addLine(PointNd<3>(-100, 0, 0), PointNd<3>(0, 0, 0));
        right = addLine(PointNd<3>(0, 0, 0), PointNd<3>(100, 0, 0));
        stem = addLine(PointNd<3>(0, 0, 0), PointNd<3>(0, 100, 0));
        m_view->invalidate();
        settle(100);
        // Installed last, so an early return above leaves m_previousSink null and TearDown has
        // nothing to put back.
        m_previousSink = setMessageSink(&m_sink);
    }
    void TearDown() override
    {
        // m_sink is a member of the fixture and dies with it, so the previous sink has to be back
        // before the fixture goes.
        if (m_previousSink)
            setMessageSink(m_previousSink);
        // This override replaces the base TearDown, so it has to stop the program itself.
        stopApp();
    }
    ComponentId addLine(PointNd<3> const& a, PointNd<3> const& b)
    {
        return addTestLine(project, a, b);
    }
    // Reads the label of control 6007 in the chaining dialog. A missing dialog and a missing
    // control both give "(no dialog)", which lets a test check that the dialog has closed without
    // dereferencing a null window.
    std::string progress()
    {
        wxWindow* dialog = wxWindow::FindWindowByName("Chaining Manager");
        wxWindow* text = dialog ? wxWindow::FindWindowById(6007, dialog) : nullptr;
        return text ? std::string(text->GetLabel().utf8_str()) : std::string("(no dialog)");
    }
    // A square plate of 100 centred on the origin, and a setup.
    void addPlateAndSetup(ComponentId* plateId, ComponentId* setupId)
    {
        auto plate = boost::make_shared<component::TriMeshComponent>();
        auto mesh = boost::make_shared<component::TriMeshComponent::Mesh>();
        mesh->vertices = {PointNd<3>(-50, -50, 0), PointNd<3>(50, -50, 0), PointNd<3>(50, 50, 0),
                          PointNd<3>(-50, 50, 0)};
        // Two triangles share the diagonal from corner 0 to corner 2. Both run counter-clockwise
        // seen from +Z, so they face the viewer in the top view.
        for (auto idx : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            topo::mesh::TriMeshFacet f;
            f.idx[0] = idx[0], f.idx[1] = idx[1], f.idx[2] = idx[2];
            mesh->faces.push_back(f);
        }
        plate->getMeshForWrite() = mesh;
        project->beginTransaction("plate");
        *plateId = project->addComponent(plate);
        *setupId = project->addComponent(boost::make_shared<component::OperationSetupComponent>());
        project->endTransaction();
        m_view->invalidate();
        settle(100);
    }
    // Sends the button event straight to the control's handler, so neither the pointer nor the
    // dialog's position matters. The ASSERT returns only from this helper: the calling test goes
    // on after a missing button, with the failure recorded.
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
    // Has to stay declared before m_sink, which is constructed from it; members are built in this
    // order and destroyed in reverse.
    std::ostringstream m_messages;
    StreamMessageSink m_sink{m_messages};
    MessageSink* m_previousSink = nullptr;
    ComponentId left = -1, right = -1, stem = -1;
};

}  // namespace

// Clicks the same pixel twice with different results: the first click finds only the left arm, the
// second finds the chain that now covers it. Client (420, 250) is world (-80, 0), 20 units from
// the arm's far end.
TEST_F(ChainingViewGuiTest, ClicksBuildAChainThroughTheJunction)
{
    int calls = 0;
    const int snapBefore = m_view->getSnapType();
    // The transaction belongs to the test: it stays open during the whole selection and is ended
    // only after Esc has closed the editor.
    project->beginTransaction("Boundary");
    // The callback captures calls by reference, so the count must outlive the selection. It is
    // expected to run exactly once, even though the selection ends with Esc.
    krxcore::selectCurveChains(project, {}, nullptr, [&](std::vector<ComponentId> const&) { ++calls; });
    settle(100);
    EXPECT_EQ("Selecting chain #1", progress());
    EXPECT_EQ(4, m_view->getSnapType());

    // Near the left arm's far end: the chain starts there.
    click(420, 250);
    auto* editor = dynamic_cast<krxcore::SelectChainsMultipleSelectionEditor*>(
        editor::EditorManager::getInstance()->getActiveEditor().get());
    ASSERT_TRUE(editor);
    auto cache = editor->getSelection().getCache();
    ASSERT_TRUE(cache);
    // The last id in the cache is the chain being built. This pointer is kept for the rest of the
    // test, and the later check on it relies on the chain being extended in place.
    auto chain = boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(cache->chainIds.back()));
    EXPECT_EQ(std::vector<ComponentId>{left}, chain->getCurveIds());
    EXPECT_EQ("Selecting chain #1", progress());

    // The chain itself: it runs to the junction and offers both branches.
    click(420, 250);
    EXPECT_EQ("Selecting chain #1: 2 branches found", progress());
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    // Only the candidates are selected, not the chain itself, and the vector comparison also fixes
    // their order.
    EXPECT_EQ((std::vector<ComponentId>{right, stem}), selected);
    screenshot("chaining-branches");

    // The stem, half way up.
    click(500, 200);
    // Client (500, 200) is world (0, 50). Taking the stem appends it after the left arm, and the
    // right arm stays out of the chain.
    EXPECT_EQ((std::vector<ComponentId>{left, stem}), chain->getCurveIds());
    EXPECT_EQ("Selecting chain #1", progress());
    screenshot("chaining-stem");

    // Esc in the view ends it; the open chain goes.
    key(m_view, wxEVT_KEY_DOWN, WXK_ESCAPE);
    EXPECT_EQ(1, calls);
    EXPECT_EQ("(no dialog)", progress());
    EXPECT_EQ(snapBefore, m_view->getSnapType());
    project->endTransaction();
}

TEST_F(ChainingViewGuiTest, MeasurementIsDrawnOverTheModel)
{
    // Window coordinates of this top view, y upwards.
    krxcore::MeasureView view;
    // Unlike click positions, y is not flipped here: the stem's top (0, 100, 0) maps to (500,
    // 350), while a click on it would be at (500, 150). The depth is a constant 0.5.
    view.toWindow = [](PointNd<3> const& p) { return PointNd<3>(500 + p[0], 250 + p[1], 0.5); };
    // Inverts toWindow only for points in the plane z = 0, where the whole T lies, because the
    // depth is dropped.
    view.fromWindow = [](PointNd<3> const& w) { return PointNd<3>(w[0] - 500, w[1] - 250, 0); };
    view.viewportHeight = 500;
    krxcore::MeasureState state;
    state.addPick(left, PointNd<3>(-100, 0, 0), 1);
    state.addPick(stem, PointNd<3>(0, 100, 0), 1);
    boost::shared_ptr<graphics::GNodeVec> overlay;
    m_view->invalidate();
    settle(100);
    ASSERT_TRUE(krxcore::showMeasureOverlay(project, state, view, &overlay));
    // Comes to 14 child nodes for two picks; a change in what the drawing consists of has to be
    // matched here.
    EXPECT_EQ(3 * 2 + 3 + 3 + 2, int(overlay->m_children.size()));
    screenshot("measure-two-picks");

    krxcore::MeasureState one;
    one.addPick(right, PointNd<3>(100, 0, 0), 1);
    ASSERT_TRUE(krxcore::showMeasureOverlay(project, one, view, &overlay));
    screenshot("measure-one-pick");

    auto model = project->getComponent(project->getProjectComponentId())->getModelGNode();
    // A second reference, because removeMeasureOverlay gets the address of overlay and may change
    // it. It also keeps the node alive, so the pointer comparison below stays meaningful.
    auto shown = overlay;
    krxcore::removeMeasureOverlay(*project, &overlay);
    auto group = boost::dynamic_pointer_cast<graphics::GNodeVec>(model);
    ASSERT_TRUE(group);
    for (auto const& child : group->m_children)
        EXPECT_NE(child, shown);
}

namespace {

// The text of a control of the "Measure" window; "(no window)" without it.
std::string measureText(int id)
{
    wxWindow* window = wxWindow::FindWindowByName("Measure");
    // A closed top-level window can linger until wxWidgets deletes it in idle time, so one already
    // marked for deletion counts as gone.
    if (!window || window->IsBeingDeleted())
        return "(no window)";
    // A dynamic_cast of a null pointer gives null, so a missing control falls through both casts
    // to "(no control)".
    if (auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(id, window)))
        return std::string(text->GetValue().utf8_str());
    if (auto* list = dynamic_cast<wxListBox*>(wxWindow::FindWindowById(id, window))) {
        std::string items;
        // Each item is followed by a semicolon, so one entry reads "Curve <7>;" and an empty list
        // gives an empty string.
        for (unsigned i = 0; i < list->GetCount(); ++i)
            items += std::string(list->GetString(i).utf8_str()) + ";";
        return items;
    }
    return "(no control)";
}

}  // namespace

TEST_F(ChainingViewGuiTest, MeasuringWindowReportsClickedCurvesInTheActiveSystem)
{
    // Ten pixels a unit; a line of 10 and a circle of radius 5 below the T.
    client::view::fromTransform(client::view::uniformScale(2.0 / 50), m_view->getDrawer()->getModelMatrix());
    // At ten pixels a unit the right end (15, -10) lies at client (500 + 150, 250 + 100) = (650,
    // 350), and the circle's point (-15, -10) at (350, 350).
    ComponentId line = addLine(PointNd<3>(5, -10, 0), PointNd<3>(15, -10, 0));
    auto circle = boost::make_shared<component::CurveComponent>();
    circle->getCurveForWrite() =
        boost::make_shared<geom::PlaneCurve3dImpl>(geom::createCircle(PointNd<2>(-20, -10), 5));
    project->beginTransaction("circle");
    ComponentId circleId = project->addComponent(circle);
    project->endTransaction();
    m_view->invalidate();
    settle(100);
    auto manager = editor::EditorManager::getInstance();
    std::size_t const editorsBefore = manager->getNumberOfEditors();

    krxcore::measureDistances(project);
    settle(100);
    // A raw pointer into an editor the manager holds: usable only until Esc ends that editor, so
    // whatever is needed later is copied out first.
    auto* measuring = dynamic_cast<krxcore::MeasureEditor*>(manager->getActiveEditor().get());
    ASSERT_TRUE(measuring);
    EXPECT_EQ("", measureText(krxcore::MeasureDialog::reportId));

    // The line's right end, at client (650, 350).
    click(650, 350);
    EXPECT_EQ("Length: 10.000000\nX: 15\nY: -10\nZ: 0\n", measureText(krxcore::MeasureDialog::reportId));
    EXPECT_EQ("Curve <" + std::to_string(int(line)) + ">;", measureText(krxcore::MeasureDialog::listId));
    ASSERT_TRUE(measuring->getSession()->getOverlay());
    screenshot("measure-window-one-pick");

    // The circle's seam at (-15, -10): a distance along world X.
    click(350, 350);
    // From x = 15 to x = -15 at equal y, hence 30 along X alone.
    EXPECT_EQ("Distance: 30\nDelta X: 30\nDelta Y: 0\nDelta Z: 0\n",
              measureText(krxcore::MeasureDialog::reportId));
    EXPECT_NE(0, measuring->getSession()->getState().second().kind);
    screenshot("measure-window-two-picks");

    // A system moved to (1, 2) and turned a quarter about Z: the same
    // distance, now along its Y.
    coretest::activateTurnedSystem(project, 3.141592653589793 / 2, geom::VecNd<3>(1, 2, 0));
    settle(100);
    // The report follows the newly active system without another click. The turned Y axis is world
    // -X, so the signed difference flips between the two systems; both reports show a plain 30.
    EXPECT_EQ("Distance: 30\nDelta X: 0\nDelta Y: 30\nDelta Z: 0\n",
              measureText(krxcore::MeasureDialog::reportId));

    // A third click starts again: the circle alone, centre in that system.
    click(350, 350);
    std::string report = measureText(krxcore::MeasureDialog::reportId);
    // The world centre (-20, -10) less the origin (1, 2) is (-21, -12). With X along world +Y and
    // Y along world -X that reads (-12, 21). The search is for a substring because the report may
    // hold other lines as well.
    EXPECT_NE(std::string::npos,
              report.find("Radius: 5\nDiameter: 10\nAngle: 360\nX Center: -12\nY Center: 21\nZ Center: 0\n"))
        << report;
    EXPECT_EQ("Curve <" + std::to_string(int(circleId)) + ">;", measureText(krxcore::MeasureDialog::listId));

    // Panning places the labels again at the next render.
    auto beforePan = measuring->getSession()->getOverlay();
    client::view::pan(m_view->getDrawer()->getModelMatrix(), 80, 40, 1000, 500);
    m_view->invalidate();
    settle(200);
    // Compares identity, not content: the pan has to produce a new drawing object rather than
    // adjust the old one.
    EXPECT_NE(beforePan, measuring->getSession()->getOverlay());
    screenshot("measure-window-circle-panned");

    // Esc in the view ends the editor, the window and the drawing.
    auto model = boost::dynamic_pointer_cast<graphics::GNodeVec>(
        project->getComponent(project->getProjectComponentId())->getModelGNode());
    // Fetched before Esc, since the session is reached through the editor that Esc ends.
    auto drawing = measuring->getSession()->getOverlay();
    wxKeyEvent esc(wxEVT_KEY_DOWN);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(esc);
    settle(100);
    EXPECT_EQ(editorsBefore, manager->getNumberOfEditors());
    EXPECT_EQ("(no window)", measureText(krxcore::MeasureDialog::reportId));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->m_children.end(), std::find(model->m_children.begin(), model->m_children.end(), drawing));
}

// Takes the opposite route to Esc in the view: the window is closed first, and the editor has to
// leave the manager with it.
TEST_F(ChainingViewGuiTest, ClosingTheMeasuringWindowEndsThePicking)
{
    auto manager = editor::EditorManager::getInstance();
    std::size_t const editorsBefore = manager->getNumberOfEditors();
    krxcore::measureDistances(project);
    settle(100);
    EXPECT_EQ(editorsBefore + 1, manager->getNumberOfEditors());
    // The right arm's end.
    click(600, 250);
    EXPECT_NE(std::string::npos, measureText(krxcore::MeasureDialog::reportId).find("Length: 100.000000\n"));

    wxWindow* window = wxWindow::FindWindowByName("Measure");
    ASSERT_TRUE(window);
    window->Close();
    settle(100);
    EXPECT_EQ(editorsBefore, manager->getNumberOfEditors());
    EXPECT_EQ("(no window)", measureText(krxcore::MeasureDialog::reportId));
}

// Surfaces and stock are picked by clicking a plate of 100 at the origin,
// beside the "Select Surfaces" and "Edit Setup" dialogs.
TEST_F(ChainingViewGuiTest, AClickPicksTheSurfaceAndTheDialogsSitOverTheView)
{
    ComponentId plateId = -1, setupId = -1;
    addPlateAndSetup(&plateId, &setupId);
    auto manager = editor::EditorManager::getInstance();
    ASSERT_TRUE(manager);
    const std::size_t editors = manager->getNumberOfEditors();
    // Filled through the pointers and the callback passed below, so these locals have to outlive
    // the dialog.
    std::vector<ComponentId> parts, stock, checks;
    std::vector<int> codes;
    krxcore::selectSurfaces(project, &parts, &stock, &checks, nullptr,
                            [&](std::vector<ComponentId> const&, int code) { codes.push_back(code); }, 1);
    settle(100);
    screenshot("select-surfaces-dialog");
    pressIn("Select Surfaces", 4019);
    // World (20, 20): on the plate, yet 20 pixels from both the stem and the right arm, so the
    // click does not land on a curve.
    click(520, 230);
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_EQ(std::vector<ComponentId>{plateId}, selected);
    EXPECT_EQ("Select surfaces. Press Enter when done or ESC to cancel.", editor::StatusPrompt::getEditorStatusPrompt());
    screenshot("select-surfaces-picking");

    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(enter);
    settle(100);
    // The list and the single callback are both expected right after Enter, before the dialog's OK
    // is pressed.
    EXPECT_EQ(std::vector<ComponentId>{plateId}, parts);
    EXPECT_EQ(std::vector<int>{1}, codes);
    wxWindow* surfaces = wxWindow::FindWindowByName("Select Surfaces");
    ASSERT_TRUE(surfaces);
    EXPECT_EQ("Part Surfaces (1 selected):", std::string(wxWindow::FindWindowById(4060, surfaces)->GetLabel().utf8_str()));
    pressIn("Select Surfaces", wxID_OK);
    EXPECT_EQ(editors, manager->getNumberOfEditors());

    krxcore::editSetupDialog(project, setupId);
    settle(100);
    ASSERT_TRUE(wxWindow::FindWindowByName("Edit Setup"));
    screenshot("edit-setup-dialog");
    pressIn("Edit Setup", 6051);
    click(520, 230);
    screenshot("edit-setup-picking");
    // Reuses the Enter event built for the first dialog; it is addressed to the view, which takes
    // the key in both picks.
    m_view->GetEventHandler()->ProcessEvent(enter);
    settle(100);
    auto setup = boost::dynamic_pointer_cast<component::OperationSetupComponent>(project->getComponent(setupId));
    EXPECT_EQ(std::vector<ComponentId>{plateId}, setup->getStockIds());
    wxWindow::FindWindowByName("Edit Setup")->Close();
    settle(100);
    // Closing the setup dialog must leave neither an open transaction nor an extra editor behind.
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ(editors, manager->getNumberOfEditors());
}
