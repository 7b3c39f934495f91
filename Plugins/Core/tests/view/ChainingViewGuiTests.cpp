// Chaining by clicking curves in the program's real view (xvfb in CI): a
// click starts a chain, a click on the chain runs it to the T junction,
// whose branches light up, and a click on one branch takes it. Also the
// measurement's drawing over the same T.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/MessageSink.h"
#include "Client/ViewNavigation.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Core/ChainSelectionEditor.h"
#include "Plugins/Core/MeasureOverlay.h"
#include "Plugins/Core/MeasureReport.h"
#include "Plugins/Core/tests/view/CoreViewGuiTest.h"

#include <boost/make_shared.hpp>

#include <wx/stattext.h>

#include <cstdlib>
#include <sstream>

namespace {

using component::ComponentId;
using geom::PointNd;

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
    std::string progress()
    {
        wxWindow* dialog = wxWindow::FindWindowByName("Chaining Manager");
        wxWindow* text = dialog ? wxWindow::FindWindowById(6007, dialog) : nullptr;
        return text ? std::string(text->GetLabel().utf8_str()) : std::string("(no dialog)");
    }
    std::ostringstream m_messages;
    StreamMessageSink m_sink{m_messages};
    MessageSink* m_previousSink = nullptr;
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
