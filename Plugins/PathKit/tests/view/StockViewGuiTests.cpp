// The stock body dialogs in the program itself, with its plug-ins: the
// Create menu's "Cylindrical Body..." and "Rectangular Body..." opened from
// the menu, the meshes picked by clicking in the view, and the body drawn.
// Screenshots go to the folder CORVANE_SHOT_DIR names, when it is set.
#include "Client/CorvaneUniversalClientApp.h"
#include "Client/Editor.h"
#include "Client/MessageSink.h"
#include "Client/MenuGraph.h"
#include "Client/PluginManager.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/BoundingBox.h"
#include "GeomImpl/StockMeshes.h"
#include "Plugins/Core/tests/view/CoreViewGuiTest.h"
#include "Plugins/PathKit/StockBodyDialogs.h"

#include <wx/image.h>
#include <wx/textctrl.h>

#include <cmath>

namespace {

using component::ComponentId;
using component::TriMeshComponent;
using geom::PointNd;

// A fixture that starts the program, puts one block mesh in the project and drives the stock
// dialogs as a user would: a menu command opens the dialog, its pick button hides it, a click and
// Enter in the view bring it back filled in, and OK adds the body. Dialogs are looked up by window
// name on each call, so no helper holds a pointer to one that has closed. Messages raised during
// the test gather in m_messages, which both tests expect to stay empty.
class StockViewGuiTest : public CoreViewGuiTest {
protected:
    void SetUp() override
    {
        startView("corvane-stock");
        if (!m_view)
            return;
        // The application's start and end add and drop the image handlers.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxInitAllImageHandlers();
        // A block of 100 by 60 by 20 centred on the origin.
        auto mesh = boost::make_shared<TriMeshComponent::Mesh>();
        topo::mesh::makeBoxMesh(PointNd<3>(-50, -30, 0), PointNd<3>(50, 30, 20), *mesh);
        auto block = boost::make_shared<TriMeshComponent>();
        project->beginTransaction("block");
        blockId = project->addComponent(block);
        block->getMeshForWrite() = mesh;
        project->endTransaction();
        // The block has to be drawn before a test clicks on it, hence the redraw and the wait.
        m_view->invalidate();
        settle(200);
        // Installed last, so messages from starting up and adding the block don't count against
        // the test.
        m_previousSink = setMessageSink(&m_sink);
    }
    void TearDown() override
    {
        // Still null when SetUp returned early without a view, in which case no sink was replaced.
        // The old sink goes back before the application stops, as m_sink dies with the fixture.
        if (m_previousSink)
            setMessageSink(m_previousSink);
        stopApp();
    }
    // The command the main menu binds to the path of names.
    int menuCommand(std::vector<std::string> const& path)
    {
        // Descends one menu level per name and keeps the id of the last match. An unknown name,
        // like an empty path, gives 0, which the tests treat as not found.
        std::vector<plugin::BuiltMenuItem> const* level = &m_pApp->getPluginManager().getBuiltMainMenu();
        int id = 0;
        for (std::string const& name : path) {
            auto it = std::find_if(level->begin(), level->end(),
                                   [&](plugin::BuiltMenuItem const& item) { return item.m_name == name; });
            if (it == level->end())
                return 0;
            id = it->m_commandId;
            level = &it->m_children;
        }
        return id;
    }
    std::string text(char const* dialog, int resourceNumber)
    {
        wxWindow* d = wxWindow::FindWindowByName(dialog);
        auto* field =
            dynamic_cast<wxTextCtrl*>(d ? wxWindow::FindWindowById(pathkit::stockControlId(resourceNumber), d) : nullptr);
        // "(none)" tells a missing dialog or text field apart from a field that is empty.
        return field ? std::string(field->GetValue().utf8_str()) : "(none)";
    }
    void press(char const* dialog, int id)
    {
        wxWindow* d = wxWindow::FindWindowByName(dialog);
        wxWindow* button = d ? wxWindow::FindWindowById(id, d) : nullptr;
        // A failed ASSERT leaves only this function; the calling test carries on.
        ASSERT_TRUE(button) << dialog << " " << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        settle(150);
    }
    // The view's picture of the project, drawn offscreen (the screen
    // itself is not repainted while the test pumps the events).
    void shootView(char const* name)
    {
        char const* dir = std::getenv("CORVANE_SHOT_DIR");
        std::vector<unsigned char> rgb;
        int const size = 500;
        if (!dir)
            return;
        // Seen from the front right, above, the whole project in the picture.
        geom::BoundingBox<PointNd<3>> all;
        for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
            if (auto mesh = boost::dynamic_pointer_cast<TriMeshComponent>(it->second))
                if (mesh->getMesh())
                    for (PointNd<3> const& v : mesh->getMesh()->vertices)
                        all.grow(v);
        // The drawer's own matrix is overwritten, so the view keeps this direction afterwards.
        // Call this after the picking, whose click position depends on how the block is drawn.
        double* matrix = m_view->getDrawer()->getModelMatrix();
        client::view::fromTransform(
            client::view::lookAt(PointNd<3>(1, -1.5, 1), PointNd<3>(0, 0, 0), geom::VecNd<3>(0, 0, 1)), matrix);
        client::view::fit(matrix, all, size, size);
        if (!m_view->renderThumbnail(size, &rgb))
            return;
        // The last argument keeps the image from taking ownership of the pixels: rgb frees them
        // itself and must outlive the image.
        wxImage image(size, size, rgb.data(), true);
        // Mirror(false) flips top to bottom, not left to right.
        image.Mirror(false).SaveFile(std::string(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    }
    // Picks the block by clicking on it and accepts with Enter.
    void pickTheBlock(char const* dialog)
    {
        // The dialog must already be open under this name, since the checks below use the window
        // found without testing it for null.
        press(dialog, pathkit::stockControlId(5007));
        EXPECT_FALSE(wxWindow::FindWindowByName(dialog)->IsShown());
        click(500, 250);
        key(m_view, wxEVT_KEY_DOWN, WXK_RETURN);
        settle(150);
        EXPECT_TRUE(wxWindow::FindWindowByName(dialog)->IsShown());
    }
    // Needs a project that isn't empty, which the block from SetUp ensures.
    ComponentId lastComponent() { return std::prev(project->getComponentEnd())->first; }

    ComponentId blockId = -1;
    // Declared before m_sink, because members are initialised in order and m_sink is built on this
    // stream.
    std::ostringstream m_messages;
    StreamMessageSink m_sink{m_messages};
    MessageSink* m_previousSink = nullptr;
};

}  // namespace

TEST_F(StockViewGuiTest, CreateMenuCylinderFittedByClickingTheBlock)
{
    if (!m_view)
        return;
    int const id = menuCommand({"Create", "Cylindrical Body..."});
    ASSERT_NE(0, id);
    ASSERT_TRUE(m_pApp->getPluginManager().runCommand(id, project));
    settle(200);
    char const* const cyl = "Cylindrical Body";
    wxWindow* dialog = wxWindow::FindWindowByName(cyl);
    ASSERT_TRUE(dialog) << m_messages.str();

    pickTheBlock(cyl);
    EXPECT_EQ("0", text(cyl, 5027));
    EXPECT_EQ("0", text(cyl, 5028));
    EXPECT_EQ("0", text(cyl, 5029));
    EXPECT_EQ("20", text(cyl, 5004));
    // The diameter round the block's corners: 2 * sqrt(50² + 30²) = 116.6190379, shown to six
    // decimals.
    EXPECT_EQ("116.619038", text(cyl, 5005));

    press(cyl, wxID_OK);
    EXPECT_FALSE(wxWindow::FindWindowByName(cyl));
    auto body = boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(lastComponent()));
    ASSERT_TRUE(body && body->getMesh());
    geom::BoundingBox<PointNd<3>> b;
    for (PointNd<3> const& v : body->getMesh()->vertices)
        b.grow(v);
    // The radius is about 58.3095189. Half the rounded text would be off by some 5e-8, so this
    // tolerance requires the body to be built from the unrounded value. It also needs a vertex
    // lying on the +X axis.
    EXPECT_NEAR(b.max.x(), std::sqrt(50.0 * 50 + 30 * 30), 1e-9);
    EXPECT_EQ(20, b.max.z());
    shootView("view-cylinder-body");
    EXPECT_EQ("", m_messages.str());
}

TEST_F(StockViewGuiTest, CreateMenuBoxAroundTheBlock)
{
    if (!m_view)
        return;
    int const id = menuCommand({"Create", "Rectangular Body..."});
    ASSERT_NE(0, id);
    ASSERT_TRUE(m_pApp->getPluginManager().runCommand(id, project));
    settle(200);
    char const* const box = "Rectangular Body";
    ASSERT_TRUE(wxWindow::FindWindowByName(box)) << m_messages.str();
    pickTheBlock(box);
    // The fields checked are the block's lowest and highest X, its lowest Y and its highest Z.
    EXPECT_EQ("-50", text(box, 5001));
    EXPECT_EQ("50", text(box, 5004));
    EXPECT_EQ("-30", text(box, 5002));
    EXPECT_EQ("20", text(box, 5006));
    press(box, wxID_OK);
    EXPECT_FALSE(wxWindow::FindWindowByName(box));
    auto body = boost::dynamic_pointer_cast<TriMeshComponent>(project->getComponent(lastComponent()));
    ASSERT_TRUE(body && body->getMesh());
    EXPECT_EQ(8u, body->getMesh()->vertices.size());
    // Fixes the corner order too: index 6 is the corner with the highest X, Y and Z.
    EXPECT_EQ(PointNd<3>(50, 30, 20), body->getMesh()->vertices[6]);
    shootView("view-box-body");
    EXPECT_EQ("", m_messages.str());
}
