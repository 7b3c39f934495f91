// Chaining by clicking curves in the program's real view (xvfb in CI): a
// click starts a chain, a click on the chain runs it to the T junction,
// whose branches light up, and a click on one branch takes it. Also the
// measurement's drawing over the same T, and surfaces picked beside their
// dialogs. The view is
// a top view in which one world unit is one pixel and the origin lies at
// (500, 250). CORVANE_GUI_SCREENSHOTS names a folder for screenshots.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/MessageSink.h"
#include "Client/ViewNavigation.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/TriMeshComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Core/ChainSelectionEditor.h"
#include "Plugins/Core/EditSetupDialog.h"
#include "Plugins/Core/MeasureOverlay.h"
#include "Plugins/Core/MeasureReport.h"
#include "Plugins/Core/SelectSurfacesDialog.h"

#include <boost/make_shared.hpp>

#include <wx/stattext.h>

#include <array>
#include <cstdlib>
#include <sstream>

namespace {

using component::ComponentId;
using geom::PointNd;

class ChainingViewGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-chaining");
        if (!m_pFrame)
            return;
        m_pFrame->Show(true);
        m_view = m_pFrame->getView();
        ASSERT_NE(m_view, nullptr);
        m_view->SetSize(0, 0, 1000, 500);
        ASSERT_TRUE(pump([&] { return m_view->IsShownOnScreen(); }));
        project = m_pApp->getDocument().getProject();
        client::view::fromTransform(client::view::uniformScale(2.0 / 500), m_view->getDrawer()->getModelMatrix());
        // A T: a left and a right arm meeting a stem at the origin.
        left = addLine(PointNd<3>(-100, 0, 0), PointNd<3>(0, 0, 0));
        right = addLine(PointNd<3>(0, 0, 0), PointNd<3>(100, 0, 0));
        stem = addLine(PointNd<3>(0, 0, 0), PointNd<3>(0, 100, 0));
        m_view->invalidate();
        settle(100);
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
    void click(int x, int y)
    {
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, y));
            event.m_leftDown = type == wxEVT_LEFT_DOWN;
            event.SetEventObject(m_view);
            m_view->GetEventHandler()->ProcessEvent(event);
        }
        m_view->invalidate();
        settle(150);
    }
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
        command << "import -window root '" << folder << "/" << name << ".png'";
        EXPECT_EQ(0, std::system(command.str().c_str()));
    }

    CCorvaneUniversalClientView* m_view = nullptr;
    std::ostringstream m_messages;
    StreamMessageSink m_sink{m_messages};
    MessageSink* m_previousSink = nullptr;
    boost::shared_ptr<component::Project> project;
    ComponentId left = -1, right = -1, stem = -1;
};

}  // namespace

TEST_F(ChainingViewGuiTest, ClicksBuildAChainThroughTheJunction)
{
    int calls = 0;
    const int snapBefore = m_view->getSnapType();
    project->beginTransaction("Boundary");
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
    auto chain = boost::dynamic_pointer_cast<component::CurveChainComponent>(project->getComponent(cache->chainIds.back()));
    EXPECT_EQ(std::vector<ComponentId>{left}, chain->getCurveIds());
    EXPECT_EQ("Selecting chain #1", progress());

    // The chain itself: it runs to the junction and offers both branches.
    click(420, 250);
    EXPECT_EQ("Selecting chain #1: 2 branches found", progress());
    std::vector<ComponentId> selected;
    component::getSelectedComponents(project, &selected);
    EXPECT_EQ((std::vector<ComponentId>{right, stem}), selected);
    screenshot("chaining-branches");

    // The stem, half way up.
    click(500, 200);
    EXPECT_EQ((std::vector<ComponentId>{left, stem}), chain->getCurveIds());
    EXPECT_EQ("Selecting chain #1", progress());
    screenshot("chaining-stem");

    // Esc in the view ends it; the open chain goes.
    wxKeyEvent esc(wxEVT_KEY_DOWN);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(esc);
    settle(100);
    EXPECT_EQ(1, calls);
    EXPECT_EQ("(no dialog)", progress());
    EXPECT_EQ(snapBefore, m_view->getSnapType());
    project->endTransaction();
}

TEST_F(ChainingViewGuiTest, MeasurementIsDrawnOverTheModel)
{
    // Window coordinates of this top view, y upwards.
    krxcore::MeasureView view;
    view.toWindow = [](PointNd<3> const& p) { return PointNd<3>(500 + p[0], 250 + p[1], 0.5); };
    view.fromWindow = [](PointNd<3> const& w) { return PointNd<3>(w[0] - 500, w[1] - 250, 0); };
    view.viewportHeight = 500;
    krxcore::MeasureState state;
    state.addPick(left, PointNd<3>(-100, 0, 0), 1);
    state.addPick(stem, PointNd<3>(0, 100, 0), 1);
    boost::shared_ptr<graphics::GNodeVec> overlay;
    m_view->invalidate();
    settle(100);
    ASSERT_TRUE(krxcore::showMeasureOverlay(project, state, view, &overlay));
    EXPECT_EQ(3 * 2 + 3 + 3 + 2, int(overlay->m_children.size()));
    screenshot("measure-two-picks");

    krxcore::MeasureState one;
    one.addPick(right, PointNd<3>(100, 0, 0), 1);
    ASSERT_TRUE(krxcore::showMeasureOverlay(project, one, view, &overlay));
    screenshot("measure-one-pick");

    auto model = project->getComponent(project->getProjectComponentId())->getModelGNode();
    auto shown = overlay;
    krxcore::removeMeasureOverlay(*project, &overlay);
    auto group = boost::dynamic_pointer_cast<graphics::GNodeVec>(model);
    ASSERT_TRUE(group);
    for (auto const& child : group->m_children)
        EXPECT_NE(child, shown);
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
    std::vector<ComponentId> parts, stock, checks;
    std::vector<int> codes;
    krxcore::selectSurfaces(project, &parts, &stock, &checks, nullptr,
                            [&](std::vector<ComponentId> const&, int code) { codes.push_back(code); }, 1);
    settle(100);
    screenshot("select-surfaces-dialog");
    pressIn("Select Surfaces", 4019);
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
    m_view->GetEventHandler()->ProcessEvent(enter);
    settle(100);
    auto setup = boost::dynamic_pointer_cast<component::OperationSetupComponent>(project->getComponent(setupId));
    EXPECT_EQ(std::vector<ComponentId>{plateId}, setup->getStockIds());
    wxWindow::FindWindowByName("Edit Setup")->Close();
    settle(100);
    EXPECT_FALSE(project->isTransactionOpen());
    EXPECT_EQ(editors, manager->getNumberOfEditors());
}
