// The 5-axis sheet's OK in the program with its view (xvfb in CI; skipped
// without a display): a rotary operation on the rotor of six blades is
// created through its command, OK regenerates it through the real job and
// the view draws the toolpath; with CORVANE_LOG_LEVEL set the regeneration
// leaves its tool axes for "Display Tool Axis Vectors", which draws them as
// short lines over the toolpath. CORVANE_GUI_SCREENSHOTS names a folder for
// the pictures.
#include "Client/CorvaneUniversalClientView.h"
#include "Client/ViewNavigation.h"
#include "Component/Graphics/Drawer.h"
#include "Client/tests/gui/GuiTestSupport.h"
#include "Client/tests/gui/ViewImage.h"
#include "Component/GeomGroupComponent.h"
#include "Component/Project.h"
#include "Exchange/ToolpathRecords.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/OperationCommands.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/ToolAxisDisplay.h"
#include "Plugins/Operations/Sheets/WxOperationSheet.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"


#include <cmath>
#include <cstdlib>
#include <filesystem>

using component::ComponentId;

namespace {

namespace fs = std::filesystem;

class ToolAxisViewGuiTest : public GuiAppTest {
protected:
    void SetUp() override
    {
        if (!client::hasDisplay())
            GTEST_SKIP() << "no display";
        // The program's plug-ins but this one, which the test holds itself;
        // the CAD plug-in maps the hub.
        std::string pattern = (fs::temp_directory_path() / "corvane-axes-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(&pattern[0]));
        m_home = pattern;
        fs::create_directory(m_home / "Plugins");
        for (char const* name : {"ShapeBridge.so", "ShapeBridge"})
            fs::create_symlink(fs::path(CORVANE_BIN_DIR) / "Plugins" / name, m_home / "Plugins" / name);
        ::setenv("CORVANE_LOG_LEVEL", "1", 1);
        startApp("corvane-axes", (m_home / "Plugins").string());
        if (!m_pFrame)
            return;
        m_view = showMainWindow(1400, 900);
        operations::installProgramHooks();
    }
    void TearDown() override
    {
        if (sheets::OperationPropertySheet* open = sheets::getOpenOperationSheet())
            open->OnCancel();
        operations::setPropertySheetOpener({});
        operations::setOperationTemplateReader({});
        stopApp();
        ::unsetenv("CORVANE_LOG_LEVEL");
        std::error_code ec;
        if (!m_home.empty())
            fs::remove_all(m_home, ec);
    }
    boost::shared_ptr<component::Project> project() { return m_pApp->getDocument().getProject(); }
    wxImage viewImage() { return drawnViewImage(*m_view); }
    // The view's picture, and the whole screen (the sheet over the
    // program), named for the screen's scale.
    void screenshot(wxImage const& image, char const* name)
    {
        char const* scale = std::getenv("GDK_SCALE");
        std::string const shot = std::string(name) + (scale && std::string(scale) == "2" ? "-scale2" : "");
        savePicture(image, shot);
        if (char const* folder = std::getenv("CORVANE_GUI_SCREENSHOTS")) {
            std::string const command = "import -window root '" + std::string(folder) + "/" + shot + "-screen.png'";
            EXPECT_EQ(0, std::system(command.c_str()));
        }
    }

    fs::path m_home;
    CCorvaneUniversalClientView* m_view = nullptr;
};

}  // namespace

TEST_F(ToolAxisViewGuiTest, FiveAxisSheetOkDrawsTheToolpathAndItsToolAxes)
{
    if (!m_view)
        return;
    boost::shared_ptr<component::Project> p = project();
    auto group =
        boost::dynamic_pointer_cast<component::GeomGroupComponent>(p->getComponent(p->getActiveGeomGroupId()));
    ASSERT_TRUE(group);
    p->beginTransaction("blades");
    operations::test::addBladedRotor(*p, *group);
    p->endTransaction(true);
    // The machinist's last 5-axis settings, as the sheet offers them.
    operations::setOperationTemplateReader([](std::string const& name, boost::shared_ptr<component::Component>& c) {
        if (name.rfind("Corvane5x", 0) != 0)
            return false;
        auto op = boost::make_shared<Corvane5xOperation>();
        util::Parameterized& q = op->getParamsForWrite();
        operations::setDefaultCorvane5xParameters(q);
        operations::test::setRotorRoughingParams(q);
        c = op;
        return true;
    });

    operations::createCorvane5x(p, true);
    sheets::OperationPropertySheet* sheet = sheets::getOpenOperationSheet();
    ASSERT_TRUE(sheet);
    settle(200);
    screenshot(viewImage(), "toolaxis-sheet");
    ComponentId const id = sheet->getSession().getId();
    ASSERT_TRUE(sheet->OnOK()) << sheet->getLastCheckMessage();
    ASSERT_TRUE(pump([&] { return !sheets::getOpenOperationSheet(); }, 60000));
    auto op = boost::dynamic_pointer_cast<Corvane5xOperation>(p->getComponent(id));
    ASSERT_TRUE(op);
    ASSERT_TRUE(op->getToolpathRecords());
    std::size_t axes = 0;
    for (exchange::ToolpathRecord const& r : op->getToolpathRecords()->Records)
        axes += r.which() == exchange::kToolAxis;
    EXPECT_GT(axes, 100u);

    // Seen from above at the side, the whole passage in the picture.
    m_view->drawTheView(geom::PointNd<3>(60, -90, 80), geom::PointNd<3>(0, 0, 8), geom::VecNd<3>(0, 0, 1));
    wxImage const toolpath = viewImage();
    screenshot(toolpath, "toolaxis-toolpath");

    // The tool axes the regeneration left, drawn as lines.
    std::string const floorMesh = operations::toolAxisMeshPath("floorAxisMesh.stl");
    // In the program's per-user cache folder: below the run's own settings root.
    char const* root = std::getenv("CORVANE_SETTINGS_ROOT");
    ASSERT_TRUE(root);
    ASSERT_EQ(floorMesh, (fs::path(root) / "cache" / "Tarquell Technologies" / "Corvane Quarix" / "floorAxisMesh.stl")
                             .string());
    ASSERT_TRUE(fs::exists(floorMesh));
    int const lines =
        operations::displayToolAxisVectors(p, floorMesh, operations::toolAxisMeshPath("toolAxisMesh.stl"));
    EXPECT_GT(lines, 100);
    m_view->drawTheView(geom::PointNd<3>(60, -90, 80), geom::PointNd<3>(0, 0, 8), geom::VecNd<3>(0, 0, 1));
    wxImage const withAxes = viewImage();
    screenshot(withAxes, "toolaxis-lines");

    // The lines add pixels of their own over the toolpath picture.
    EXPECT_GT(changedPixels(toolpath, withAxes), 1000);

    // Closer, about the middle of the cut: the lines stand on the toolpath.
    geom::PointNd<3> middle(0, 0, 0);
    double moves = 0;
    for (exchange::ToolpathRecord const& r : op->getToolpathRecords()->Records)
        if (r.which() == exchange::kLinearMove) {
            geom::PointNd<3> const& e = boost::get<exchange::LinearMove>(r).endPt;
            middle = geom::PointNd<3>(middle[0] + e[0], middle[1] + e[1], middle[2] + e[2]);
            ++moves;
        }
    ASSERT_GT(moves, 0);
    middle = geom::PointNd<3>(middle[0] / moves, middle[1] / moves, middle[2] / moves);
    wxSize const size = m_view->GetClientSize();
    geom::PointNd<3> const at =
        client::view::project(m_view->getDrawer()->getModelMatrix(), middle, size.x, size.y);
    m_view->zoomAbout(wxPoint(int(at[0]), size.y - int(at[1])), 3.0);
    screenshot(viewImage(), "toolaxis-lines-close");
}
