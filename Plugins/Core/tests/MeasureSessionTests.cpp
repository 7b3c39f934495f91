// The measuring command's run without a display: clicks through the picks,
// the report following the project, the drawing hung and taken away, and
// the window and the editor ending each other once.
#include "Client/Editor.h"
#include "Component/Graphics/GNode.h"
#include "Plugins/Core/MeasureSession.h"
#include "Plugins/Core/MeasureWindow.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

#include <algorithm>

using component::ComponentId;
using geom::PointNd;

namespace {

class FakeWindow : public krxcore::MeasureDisplay {
public:
    void showMeasurement(std::vector<std::string> const& l, std::string const& r) override
    {
        labels = l;
        report = r;
    }
    // As the real window: its end runs the session's window end.
    void destroyWindow() override
    {
        ++destroyed;
        if (session)
            session->windowClosed();
    }

    krxcore::MeasureSession* session = nullptr;
    std::vector<std::string> labels;
    std::string report;
    int destroyed = 0;
};

// Looking down Z, 10 pixels a unit, origin at window (200, 150).
bool topView(krxcore::MeasureView* view)
{
    view->toWindow = [](PointNd<3> const& p) { return PointNd<3>(200 + 10 * p[0], 150 + 10 * p[1], 0.5); };
    view->fromWindow = [](PointNd<3> const& w) { return PointNd<3>((w[0] - 200) / 10, (w[1] - 150) / 10, 0); };
    view->viewportHeight = 300;
    return true;
}

boost::shared_ptr<graphics::GNodeVec> modelNode(component::Project const& project)
{
    auto pc = project.getComponent(project.getProjectComponentId());
    if (!pc->getModelGNode())
        pc->buildModelGNode();
    return boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode());
}

bool hangs(component::Project const& project, boost::shared_ptr<graphics::GNodeVec> const& node)
{
    auto const& children = modelNode(project)->m_children;
    return node && std::find(children.begin(), children.end(), node) != children.end();
}

class MeasureSessionTest : public ::testing::Test {
protected:
    MeasureSessionTest() : project(coretest::newProject()), session(&window, 1)
    {
        window.session = &session;
        modelNode(*project);
        session.setViewSource(&topView);
        session.setProject(project);
        line = coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
        other = coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(0, 5, 0));
    }
    // Moved to (1, 2, 0) and turned a quarter about Z.
    void moveActiveSystem()
    {
        coretest::activateTurnedSystem(project, 3.141592653589793 / 2, geom::VecNd<3>(1, 2, 0));
    }
    // The program's stack: a base editor below the command's own, and one pick shown.
    boost::shared_ptr<editor::EditorManager> startPicking()
    {
        auto manager = boost::make_shared<editor::EditorManager>();
        editor::EditorManager::setInstance(manager);
        manager->pushEditor(boost::make_shared<editor::Editor>());
        manager->pushEditor(boost::make_shared<krxcore::MeasureEditor>(
            boost::shared_ptr<krxcore::MeasureSession>(&session, [](krxcore::MeasureSession*) {})));
        session.click(true, line, PointNd<3>(10, 0, 0), 1);
        return manager;
    }
    ~MeasureSessionTest() override { editor::EditorManager::setInstance(nullptr); }

    boost::shared_ptr<component::Project> project;
    FakeWindow window;
    krxcore::MeasureSession session;
    ComponentId line = -1, other = -1;
};

}  // namespace

TEST_F(MeasureSessionTest, ClicksGoFromOneItemToTwoAndAThirdStartsAgain)
{
    EXPECT_TRUE(window.labels.empty());
    EXPECT_EQ("", window.report);

    session.click(true, line, PointNd<3>(10, 0, 0), 1);
    EXPECT_EQ(std::vector<std::string>{"Curve <" + std::to_string(int(line)) + ">"}, window.labels);
    EXPECT_EQ("Length: 10.000000\r\nX: 10\r\nY: 0\r\nZ: 0\r\n", window.report);
    ASSERT_TRUE(hangs(*project, session.getOverlay()));
    auto firstDrawing = session.getOverlay();

    session.click(true, other, PointNd<3>(0, 5, 0), 1);
    EXPECT_EQ(2u, window.labels.size());
    EXPECT_EQ("Distance: 11.18034\r\nDelta X: 10\r\nDelta Y: 5\r\nDelta Z: 0\r\n", window.report);
    // Replaced as a whole.
    EXPECT_FALSE(hangs(*project, firstDrawing));
    ASSERT_TRUE(hangs(*project, session.getOverlay()));

    session.click(true, other, PointNd<3>(0, 0, 0), 1);
    EXPECT_EQ(1u, window.labels.size());
    EXPECT_EQ(0, session.getState().second().kind);
    EXPECT_EQ("Length: 5.000000\r\nX: 0\r\nY: 0\r\nZ: 0\r\n", window.report);

    // A click that takes no point, and a free point, both clear.
    session.click(true, line, PointNd<3>(0, 0, 0), 1);
    session.click(false, line, PointNd<3>(3, 3, 0), 0);
    EXPECT_TRUE(window.labels.empty());
    EXPECT_EQ("", window.report);
    session.click(true, line, PointNd<3>(0, 0, 0), 1);
    session.click(true, -1, PointNd<3>(3, 3, 0), 16);
    EXPECT_EQ(0, session.getState().first().kind);
    EXPECT_EQ("", window.report);
}

TEST_F(MeasureSessionTest, ReportFollowsTheProjectAndTheActiveSystem)
{
    session.click(true, line, PointNd<3>(0, 0, 0), 1);
    session.click(true, other, PointNd<3>(3, -4, 0), 1);
    EXPECT_EQ("Distance: 5\r\nDelta X: 3\r\nDelta Y: 4\r\nDelta Z: 0\r\n", window.report);
    // Moved and turned: the distance stays, the deltas swap.
    moveActiveSystem();
    EXPECT_EQ("Distance: 5\r\nDelta X: 4\r\nDelta Y: 3\r\nDelta Z: 0\r\n", window.report);
    project->undo();
    EXPECT_EQ("Distance: 5\r\nDelta X: 3\r\nDelta Y: 4\r\nDelta Z: 0\r\n", window.report);

    // One pick's point in the moved system: (10, 0) is (-2, -9) there.
    project->redo();
    session.click(true, line, PointNd<3>(10, 0, 0), 1);
    EXPECT_EQ("Length: 10.000000\r\nX: -2\r\nY: -9\r\nZ: 0\r\n", window.report);
}

TEST_F(MeasureSessionTest, AReplacedProjectDropsThePicksAndTheDrawing)
{
    session.click(true, line, PointNd<3>(10, 0, 0), 1);
    auto drawing = session.getOverlay();
    ASSERT_TRUE(hangs(*project, drawing));

    auto next = coretest::newProject();
    modelNode(*next);
    session.setProject(next);
    // The old ids mean nothing in the new project.
    EXPECT_FALSE(hangs(*project, drawing));
    EXPECT_FALSE(session.getOverlay());
    EXPECT_EQ(0, session.getState().first().kind);
    EXPECT_EQ("", window.report);

    // Only the new project's changes reach the window now.
    ComponentId nextLine = coretest::addLineComponent(next, PointNd<3>(0, 0, 0), PointNd<3>(2, 0, 0));
    session.click(true, nextLine, PointNd<3>(2, 0, 0), 1);
    EXPECT_TRUE(hangs(*next, session.getOverlay()));
    window.report = "untouched";
    project->beginTransaction("Old");
    coretest::addLineComponent(project, PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0));
    project->endTransaction();
    EXPECT_EQ("untouched", window.report);
}

TEST_F(MeasureSessionTest, ClosingTheWindowEndsTheEditorAndTheDrawing)
{
    auto manager = startPicking();
    auto drawing = session.getOverlay();
    ASSERT_TRUE(hangs(*project, drawing));

    session.windowClosed();
    EXPECT_EQ(1u, manager->getNumberOfEditors());
    EXPECT_FALSE(dynamic_cast<krxcore::MeasureEditor*>(manager->getActiveEditor().get()));
    EXPECT_FALSE(hangs(*project, drawing));
    EXPECT_FALSE(session.getOverlay());
    EXPECT_EQ(0, window.destroyed);
    // Once only: nothing below the command's own editor goes.
    session.windowClosed();
    EXPECT_EQ(1u, manager->getNumberOfEditors());
}

TEST_F(MeasureSessionTest, EscInTheViewClosesTheWindowOnce)
{
    auto manager = startPicking();
    auto drawing = session.getOverlay();

    ASSERT_TRUE(manager->getActiveEditor()->OnEscKey());
    EXPECT_EQ(1, window.destroyed);
    EXPECT_EQ(1u, manager->getNumberOfEditors());
    EXPECT_FALSE(hangs(*project, drawing));
    // Later clicks or renders draw nothing more.
    session.rebuildOverlay();
    EXPECT_FALSE(session.getOverlay());
}
