// The "Backplot" bar over the program with its real plug-ins (xvfb in CI;
// skipped without a display): a toolpath generated from the bundled sample
// is played back through the export the operation manager calls, the view
// draws it up to the current record with that record highlighted and the
// tool at its end, and closing the bar gives the whole toolpath back. A
// second toolpath tilts the tool along its tool-axis record. The "Verify"
// bar cuts the sample's stock through the operations plug-in's stock cache.
// CORVANE_GUI_SCREENSHOTS names a folder for screenshots of the screen.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/Editor.h"
#include "Client/MainFrame.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Client/tests/gui/ViewImage.h"
#include "Common/Util/ParamNames.h"
#include "Component/Graphics/Drawer.h"
#include "Component/Graphics/GNode.h"
#include "Component/OperationComponent.h"
#include "Component/CurveChainComponent.h"
#include "Component/CurveComponent.h"
#include "Component/GeomGroupComponent.h"
#include "Component/PluginCall.h"
#include "Component/ProjectComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Exchange/ToolpathRecords.h"
#include "GeomImpl/CurveImpl.h"
#include "GeomImpl/Transform.h"
#include "GeomImpl/TriGridMesh.h"

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/imagpng.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

class BackplotViewGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        startApp("corvane-backplot", CORVANE_BIN_DIR "/Plugins");
        if (!m_pFrame)
            return;
        m_view = showMainWindow(1400, 900);
    }
    void TearDown() override { stopApp(); }

    boost::shared_ptr<component::Project> project() { return m_pApp->getDocument().getProject(); }

    boost::shared_ptr<component::OperationComponent> generateSampleToolpath()
    {
        auto request = boost::make_shared<std::map<std::string, std::string>>();
        (*request)["params_xml"] = CORVANE_SOURCE_DIR "/samples/pocket2x_params.xml";
        (*request)["geom_dxf"] = CORVANE_SOURCE_DIR "/samples/pocket2x.dxf";
        boost::shared_ptr<void> r = request;
        boost::shared_ptr<component::Project> p = project();
        EXPECT_EQ(0, callPluginFunction2("Corvane3x.dll", "createCorvane2xXMLDXF", &p, &r));
        for (auto it = p->getComponentBegin(); it != p->getComponentEnd(); ++it)
            if (auto op = boost::dynamic_pointer_cast<component::OperationComponent>(it->second))
                return op;
        return nullptr;
    }
    // The bar the export opens, by its window name.
    wxWindow* openBar(char const* command = "backplotOperation", char const* name = "Backplot")
    {
        boost::shared_ptr<component::Project> p = project();
        EXPECT_EQ(0, callPluginFunction1("PathKit.dll", command, &p));
        wxWindow* bar = nullptr;
        pump([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (w->GetName() == name && w->IsShown() && !w->IsBeingDeleted())
                    bar = w;
            return bar != nullptr;
        });
        if (bar)
            bar->Move(m_view->ClientToScreen(wxPoint(0, 0)));
        return bar;
    }
    boost::shared_ptr<graphics::GNodeVec> nodeOf(component::OperationComponent const& op)
    {
        return boost::dynamic_pointer_cast<graphics::GNodeVec>(op.getGNode(m_view->getViewerId()));
    }
    boost::shared_ptr<graphics::GToolpath> toolpathOf(component::OperationComponent const& op)
    {
        auto node = nodeOf(op);
        return node ? boost::dynamic_pointer_cast<graphics::GToolpath>(node->m_children.front()) : nullptr;
    }
    void click(wxWindow* bar, int id)
    {
        wxWindow* button = bar->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        settle(50);
    }
    void slide(wxWindow* bar, int id, int value)
    {
        wxSlider* slider = dynamic_cast<wxSlider*>(bar->FindWindow(id));
        ASSERT_NE(slider, nullptr);
        slider->SetValue(value);
        wxCommandEvent event(wxEVT_SLIDER, id);
        event.SetEventObject(slider);
        event.SetInt(value);
        slider->ProcessWindowEvent(event);
        settle(50);
    }
    // Pixels of the view in colour (within 40 per channel).
    int pixels(wxColour colour) { return pixelsNear(viewImage(), colour); }
    // The view as GL drew it last (a grab of the screen lags behind GL
    // windows under Xvfb), bottom row last.
    wxImage viewImage() { return drawnViewImage(*m_view); }
    // The view and, beside it, the bar as drawn.
    void screenshot(char const* name, wxWindow* bar)
    {
        char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS");
        if (!folder)
            return;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(viewImage().SaveFile(std::string(folder) + "/" + name + "-view.png", wxBITMAP_TYPE_PNG));
        if (bar) {
            bar->Raise();
            bar->Refresh();
            settle(200);
            wxClientDC dc(bar);
            wxSize const size = bar->GetClientSize();
            wxBitmap bitmap(size);
            {
                wxMemoryDC memory(bitmap);
                memory.Blit(0, 0, size.x, size.y, &dc, 0, 0);
            }
            EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(std::string(folder) + "/" + name + "-bar.png",
                                                         wxBITMAP_TYPE_PNG));
        }
    }
    CCorvaneUniversalClientView* m_view = nullptr;
};

wxColour const highlightCyan(0, 255, 255);
// A selected toolpath's cutting moves; the bar's operation is selected.
wxColour const selectedFeed(255, 255, 0);

}  // namespace

TEST_F(BackplotViewGuiTest, PlaysTheGeneratedToolpathAndGivesItBackOnClose)
{
    if (!m_view)
        return;
    boost::shared_ptr<component::OperationComponent> op = generateSampleToolpath();
    ASSERT_TRUE(op);
    int const n = int(op->getToolpathRecords()->Records.size());
    ASSERT_GT(n, 100);
    m_view->drawTheView(geom::PointNd<3>(1, -1.5, 1.2), geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1));
    int const fullFeed = pixels(selectedFeed);
    ASSERT_GT(fullFeed, 0);

    component::unselectAllComponents(project());
    wxWindow* bar = openBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(std::vector<component::ComponentId>{op->getId()}, [&] {
        std::vector<component::ComponentId> ids;
        component::getSelectedComponents(project(), &ids);
        return ids;
    }());
    ASSERT_EQ(2u, nodeOf(*op)->m_children.size());  // the toolpath and the tool
    auto toolpath = toolpathOf(*op);
    EXPECT_EQ(0, toolpath->m_endRecord);
    EXPECT_EQ(0, pixels(highlightCyan));

    click(bar, 5018);
    click(bar, 5018);
    int const afterTwo = toolpath->m_endRecord;
    EXPECT_GE(afterTwo, 2);
    // The arrow keys reach the bar's editor through the view.
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    right.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(right);
    EXPECT_GT(toolpath->m_endRecord, afterTwo);

    // Halfway, ending on a long cut that shows the highlight beside the
    // tool.
    int longCut = n / 2;
    geom::PointNd<3> before;
    for (int i = 0; i < n; ++i) {
        geom::PointNd<3> e;
        exchange::ToolpathRecord const& r = toolpath->m_records->Records[std::size_t(i)];
        if (!exchange::recordEndPoint(r, &e))
            continue;
        if (i >= n / 2 && r.which() == exchange::kLinearMove && (e - before).length() > 10) {
            longCut = i;
            break;
        }
        before = e;
    }
    slide(bar, 5008, longCut + 1);
    EXPECT_EQ(longCut + 1, toolpath->m_endRecord);
    EXPECT_EQ(toolpath->m_endRecord - 1, toolpath->m_highlightedRecord);
    int const halfFeed = pixels(selectedFeed);
    EXPECT_GT(pixels(highlightCyan), 0);
    EXPECT_LT(halfFeed, fullFeed);
    // The tool stands at the end of the last move drawn.
    geom::PointNd<3> end;
    for (int i = toolpath->m_endRecord - 1; i >= 0; --i)
        if (exchange::recordEndPoint(toolpath->m_records->Records[std::size_t(i)], &end))
            break;
    auto tool = boost::dynamic_pointer_cast<graphics::GNodeVec>(nodeOf(*op)->m_children[1]);
    ASSERT_TRUE(tool && tool->m_transform);
    EXPECT_EQ(end, tool->m_transform->transformPoint(geom::PointNd<3>(0, 0, 0)));
    screenshot("backplot-half", bar);

    // Played at full speed to the end, where playing stops.
    slide(bar, 5009, 100);
    click(bar, 5019);
    EXPECT_TRUE(pump([&] { return toolpath->m_endRecord == n; }, 10000));
    settle(100);
    EXPECT_EQ(n, toolpath->m_endRecord);
    screenshot("backplot-end", bar);

    bar->Close();
    settle(200);
    auto node = nodeOf(*op);
    ASSERT_TRUE(node);
    EXPECT_EQ(1u, node->m_children.size());
    EXPECT_EQ(n, toolpathOf(*op)->m_endRecord);
    EXPECT_EQ(0, pixels(highlightCyan));
    EXPECT_NEAR(fullFeed, pixels(selectedFeed), fullFeed / 20);
}

TEST_F(BackplotViewGuiTest, TheToolTiltsAlongATiltedToolAxis)
{
    if (!m_view)
        return;
    boost::shared_ptr<component::Project> p = project();
    p->beginTransaction("tilted");
    auto op = boost::make_shared<component::OperationComponent>();
    p->addComponent(op);
    op->getParamsForWrite().setParam(util::paramNames::ToolDiameter, 6.0);
    op->getParamsForWrite().setParam(util::paramNames::ToolCornerRadius, 3.0);
    op->getParamsForWrite().setParam(util::paramNames::ToolLengthOfCut, 20.0);
    op->getParamsForWrite().setParam(util::paramNames::Feedrate, 500.0);
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    records->Records.push_back(exchange::RapidMove{geom::PointNd<3>(-40, 0, 10)});
    records->Records.push_back(exchange::FeedRate{500});
    double const s = std::sqrt(0.5);
    for (int i = 0; i <= 8; ++i) {
        // Tilted by 45 degrees about Y over the middle stretch.
        geom::VecNd<3> const axis = i >= 3 && i <= 5 ? geom::VecNd<3>(s, 0, s) : geom::VecNd<3>(0, 0, 1);
        records->Records.push_back(exchange::ToolAxis{axis});
        records->Records.push_back(exchange::LinearMove{geom::PointNd<3>(-40 + 10 * i, 10 * (i % 2), 0)});
    }
    op->updateToolpathRecords(records);
    p->endTransaction(true);
    m_view->drawTheView(geom::PointNd<3>(0, -1, 0.35), geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1));
    component::unselectAllAndSelectComponent(p, op->getId());
    settle(100);

    wxWindow* bar = openBar();
    ASSERT_NE(bar, nullptr);
    // Records 0 to 10: the move of step 4 (record 11) follows its axis record.
    slide(bar, 5008, 12);
    auto tool = boost::dynamic_pointer_cast<graphics::GNodeVec>(nodeOf(*op)->m_children.at(1));
    ASSERT_TRUE(tool);
    geom::VecNd<3> const z = tool->m_transform->transformVector(geom::VecNd<3>(0, 0, 1));
    EXPECT_NEAR(s, z[0], 1e-12);
    EXPECT_NEAR(s, z[2], 1e-12);
    EXPECT_EQ(geom::PointNd<3>(0, 0, 0), tool->m_transform->transformPoint(geom::PointNd<3>(0, 0, 0)));
    screenshot("backplot-tilted", bar);
    // The body shows in the view; hidden with the box it is gone.
    wxImage const shown = viewImage();
    wxCheckBox* showTool = dynamic_cast<wxCheckBox*>(bar->FindWindow(5023));
    ASSERT_NE(showTool, nullptr);
    showTool->SetValue(false);
    wxCommandEvent toggled(wxEVT_CHECKBOX, 5023);
    toggled.SetEventObject(showTool);
    showTool->ProcessWindowEvent(toggled);
    wxImage const hidden = viewImage();
    ASSERT_EQ(shown.GetSize(), hidden.GetSize());
    int changed = 0;
    for (int i = 0; i < shown.GetWidth() * shown.GetHeight() * 3; i += 3)
        changed += shown.GetData()[i] != hidden.GetData()[i] ? 1 : 0;
    EXPECT_GT(changed, 500);

    // A second bar; closing the first leaves the second's editor on top,
    // so the arrow keys still step the second.
    std::size_t const editors = editor::EditorManager::getInstance()->getNumberOfEditors();
    bar->SetName("first");
    wxWindow* second = openBar();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, bar);
    bar->Close();
    settle(200);
    EXPECT_EQ(editors + 1, editor::EditorManager::getInstance()->getNumberOfEditors());
    wxSlider* secondSlider = dynamic_cast<wxSlider*>(second->FindWindow(5008));
    ASSERT_NE(secondSlider, nullptr);
    int const before = secondSlider->GetValue();
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    right.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(right);
    EXPECT_GT(secondSlider->GetValue(), before);
    second->Close();
    settle(200);
    EXPECT_EQ(editors - 1, editor::EditorManager::getInstance()->getNumberOfEditors());
}

namespace {

// The verify bar's scene group under the project component's model node,
// and in it the stock grid.
boost::shared_ptr<graphics::GGridMesh> verifyStock(boost::shared_ptr<component::Project> const& project)
{
    auto pc = component::getProjectComponent(project);
    auto node = pc ? boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode()) : nullptr;
    if (!node)
        return nullptr;
    // The bar's group comes last; the project's own drawing goes before.
    auto group = node->m_children.empty() ? nullptr
                                          : boost::dynamic_pointer_cast<graphics::GNodeVec>(node->m_children.back());
    if (group)
        for (auto const& leaf : group->m_children)
            if (auto grid = boost::dynamic_pointer_cast<graphics::GGridMesh>(leaf))
                return grid;
    return nullptr;
}

}  // namespace

// The sample's stock, extruded from an outline round its toolpath: the
// stock grid hangs under the project while the bar is open and shows in the
// picture; closing takes it away and gives the whole toolpath back.
TEST_F(BackplotViewGuiTest, VerifyBarShowsTheSampleStock)
{
    if (!m_view)
        return;
    boost::shared_ptr<component::OperationComponent> op = generateSampleToolpath();
    ASSERT_TRUE(op);
    int const n = int(op->getToolpathRecords()->Records.size());
    // The job came from files: its stock is a rectangle round the toolpath,
    // chained in its group, between its material heights.
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (exchange::ToolpathRecord const& r : op->getToolpathRecords()->Records) {
        geom::PointNd<3> e;
        if (exchange::recordEndPoint(r, &e))
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], e[k] - 5);
                hi[k] = std::max(hi[k], e[k] + 5);
            }
    }
    {
        boost::shared_ptr<component::Project> p = project();
        p->beginTransaction("stock outline");
        std::vector<component::ComponentId> lines;
        double const x[4] = {lo[0], hi[0], hi[0], lo[0]}, y[4] = {lo[1], lo[1], hi[1], hi[1]};
        for (int k = 0; k < 4; ++k) {
            auto line = boost::make_shared<component::CurveComponent>();
            line->getCurveForWrite() = geom::createLine<3>(geom::PointNd<3>(x[k], y[k], 0),
                                                           geom::PointNd<3>(x[(k + 1) % 4], y[(k + 1) % 4], 0));
            lines.push_back(p->addComponent(line));
        }
        auto chain = boost::make_shared<component::CurveChainComponent>();
        chain->getCurveIdsForWrite() = lines;
        chain->getFlagsForWrite().assign(4, 0);
        chain->setChainTol(0.001);
        chain->setClosed(true);
        boost::shared_ptr<component::GeomGroupComponent> g;
        for (auto it = p->getComponentBegin(); it != p->getComponentEnd(); ++it)
            if (auto candidate = boost::dynamic_pointer_cast<component::GeomGroupComponent>(it->second)) {
                std::vector<component::ComponentId> const& members = candidate->getGeomIds(6);
                if (std::find(members.begin(), members.end(), op->getId()) != members.end())
                    g = candidate;
            }
        ASSERT_TRUE(g);
        g->getGeomIdsForWrite(4) = {p->addComponent(chain)};
        p->endTransaction(true);
        if (!op->getModelGNode())
            op->buildModelGNode();
    }
    m_view->drawTheView(geom::PointNd<3>(1, -1.5, 1.2), geom::PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1));
    // Selected, the bar opens on it.
    component::unselectAllAndSelectComponent(project(), op->getId());
    wxImage const without = viewImage();

    wxWindow* bar = openBar("verifyOperations", "Verify");
    ASSERT_NE(bar, nullptr);
    boost::shared_ptr<graphics::GGridMesh> stock = verifyStock(project());
    ASSERT_TRUE(stock);
    ASSERT_TRUE(stock->m_mesh);
    EXPECT_GT(stock->m_mesh->numX * stock->m_mesh->numY, 100);
    auto toolpath = boost::dynamic_pointer_cast<graphics::GToolpath>(
        boost::dynamic_pointer_cast<graphics::GNodeVec>(op->getModelGNode())->m_children.front());
    ASSERT_TRUE(toolpath);
    EXPECT_EQ(0, toolpath->m_endRecord);
    wxImage const uncut = viewImage();
    // The whole stock stands where the toolpath was drawn.
    EXPECT_GT(changedPixels(without, uncut), 5000);
    screenshot("verify-open", bar);

    bar->Close();
    settle(200);
    EXPECT_FALSE(verifyStock(project()));
    EXPECT_EQ(n, toolpath->m_endRecord);
    EXPECT_LT(changedPixels(without, viewImage()), 2000);
}
