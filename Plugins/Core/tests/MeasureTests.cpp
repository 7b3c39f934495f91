// Measuring: picks, labels and reports in the active coordinate system.
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/ProjectComponent.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"
#include "Component/Graphics/GNode.h"
#include "Plugins/Core/MeasureOverlay.h"
#include "Plugins/Core/MeasureReport.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using component::ComponentId;
using geom::PointNd;

namespace {

// Each test gets a fresh project and an empty option store and calls the measuring functions
// directly, with no session or window between. Component ids such as 1 and 2 are used as plain
// numbers where the test needs no curve behind them.
class MeasureFixture : public ::testing::Test {
protected:
    MeasureFixture() : project(coretest::newProject()) {}

    ComponentId addCurve(boost::shared_ptr<geom::ParametricCurve<3>> const& curve)
    {
        return coretest::addCurveComponent(project, curve);
    }
    ComponentId line(PointNd<3> a, PointNd<3> b) { return coretest::addLineComponent(project, a, b); }
    // Makes a coordinate system rotated by 90 degrees about Z the active one.
    void rotateActiveSystem()
    {
        // The turn has no shift, so a world point (x, y) reads (y, -x) in the active system. World
        // (3, -4) becomes (-4, -3), which is why X and Y deltas trade places in the tests below
        // while the distance stays.
        coretest::activateTurnedSystem(project, 3.141592653589793 / 2, geom::VecNd<3>(0, 0, 0));
    }

    boost::shared_ptr<component::Project> project;
    util::Parameterized options;  // a profile never saved: inch, 0.0001
};

TEST_F(MeasureFixture, SinglePicksReportCurvesArcsAndPoints)
{
    ComponentId l = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    // A length is printed with six fixed decimals, but coordinates drop trailing zeros, so the
    // same 10 shows in two forms in one report.
    EXPECT_EQ("Length: 10.000000\r\nX: 10\r\nY: 0\r\nZ: 0\r\n",
              krxcore::singlePickReport(*project, l, PointNd<3>(10, 0, 0), 1, options));

    // Centre (1, 2) and radius 5 put the pick (6, 2) on the circle. The circumference is 10 pi,
    // about 31.4159, and the test compares just its leading digits, leaving room for the tolerance
    // the length is worked out with.
    auto circle = boost::make_shared<geom::PlaneCurve3dImpl>(geom::createCircle(PointNd<2>(1, 2), 5));
    ComponentId c = addCurve(circle);
    std::string report = krxcore::singlePickReport(*project, c, PointNd<3>(6, 2, 0), 1, options);
    EXPECT_EQ(0u, report.find("Length: 31.41")) << report;
    EXPECT_NE(std::string::npos,
              report.find("Radius: 5\r\nDiameter: 10\r\nAngle: 360\r\nX Center: 1\r\nY Center: 2\r\nZ Center: 0\r\n"))
        << report;
    // A full circle reports its centre in place of the picked point. The search text has a colon
    // right after the letter, so "X Center: 1" cannot match it.
    EXPECT_EQ(std::string::npos, report.find("X: ")) << report;

    // Not a curve: only the point, and only for a snapped pick.
    EXPECT_EQ("X: 2.5\r\nY: -1\r\nZ: 0\r\n", krxcore::singlePickReport(*project, 2, PointNd<3>(2.5, -1, 0), 4, options));
    EXPECT_EQ("", krxcore::singlePickReport(*project, 2, PointNd<3>(2.5, -1, 0), 3, options));

    // Metric with a coarse stored tolerance still reports a line exactly.
    options.setParam("Units", 1);
    options.setParam("Measuring Tolerance_1", 0.5);
    // Position 0 from find means the report starts with the length. A tolerance of 0.5 could shift
    // an approximated length visibly, so the exact 10.000000 shows that it does not reach a line.
    EXPECT_EQ(0u, krxcore::singlePickReport(*project, l, PointNd<3>(), 0, options).find("Length: 10.000000\r\n"));
}

TEST_F(MeasureFixture, TwoPicksReportDistanceAndDeltasInTheActiveSystem)
{
    // Deltas are printed without sign: the step from 0 to -4 in Y shows as 4. The distance is the
    // root of 9 + 16.
    EXPECT_EQ("Distance: 5\r\nDelta X: 3\r\nDelta Y: 4\r\nDelta Z: 0\r\n",
              krxcore::twoPickReport(*project, PointNd<3>(0, 0, 0), PointNd<3>(3, -4, 0)));
    rotateActiveSystem();
    EXPECT_EQ("Distance: 5\r\nDelta X: 4\r\nDelta Y: 3\r\nDelta Z: 0\r\n",
              krxcore::twoPickReport(*project, PointNd<3>(0, 0, 0), PointNd<3>(3, -4, 0)));
    // Going into the turned system and back must give the same point. The quarter turn uses a
    // rounded pi, so the comparison allows 1e-12 rather than asking for equality.
    PointNd<3> back = krxcore::fromActiveCS(*project, krxcore::toActiveCS(*project, PointNd<3>(1, 2, 3)));
    EXPECT_NEAR(1, back.x(), 1e-12);
    EXPECT_NEAR(2, back.y(), 1e-12);
    EXPECT_NEAR(3, back.z(), 1e-12);
}

TEST_F(MeasureFixture, PicksCycleAndLabelsSortAsText)
{
    ComponentId a = line(PointNd<3>(0, 0, 0), PointNd<3>(1, 0, 0));
    ComponentId b = line(PointNd<3>(1, 0, 0), PointNd<3>(1, 1, 0));
    krxcore::MeasureState state;
    EXPECT_EQ("", state.report(*project, options));
    // The later line is picked first, so finding the other one at labels[0] proves the sorting.
    // Since ids compare as text, this holds while both have the same number of digits: "<10>"
    // would sort before "<9>".
    state.addPick(b, PointNd<3>(1, 0, 0), 1);
    state.addPick(a, PointNd<3>(0, 0, 0), 1);
    std::vector<std::string> labels = state.labels(*project);
    ASSERT_EQ(2u, labels.size());
    EXPECT_EQ("Curve <" + std::to_string(int(a)) + ">", labels[0]);
    EXPECT_EQ(0u, state.report(*project, options).find("Distance: 1\r\n"));

    // A third pick starts over: it takes the first slot and empties the second, whose kind falls
    // back to 0. Kind 2 gives a label without an id.
    state.addPick(2, PointNd<3>(4, 0, 0), 2);
    EXPECT_EQ(std::vector<std::string>{"Vertex"}, state.labels(*project));
    EXPECT_EQ(0, state.second().kind);
    state.resetPicks();
    EXPECT_TRUE(state.labels(*project).empty());
}

}  // namespace

namespace {

// Looking down Z, 10 pixels a unit, origin at window (200, 150), 400 x 300.
krxcore::MeasureView topView()
{
    krxcore::MeasureView view;
    // World (2.5, 0) maps to window (225, 150), and depth is 0.5 whatever the Z. The way back
    // ignores depth and returns Z 0, so tests that care about depth replace fromWindow.
    view.toWindow = [](PointNd<3> const& p) { return PointNd<3>(200 + 10 * p[0], 150 + 10 * p[1], 0.5); };
    view.fromWindow = [](PointNd<3> const& w) { return PointNd<3>((w[0] - 200) / 10, (w[1] - 150) / 10, 0); };
    // Half of 300 is window Y 150, which is world Y 0. The single-pick test relies on this to put
    // a point in the upper or lower half.
    view.viewportHeight = 300;
    return view;
}

// Keeps the group's child order, so the indices used by the tests are positions in drawing order
// among nodes of one type.
template <class T>
std::vector<boost::shared_ptr<T>> nodesOf(graphics::GNodeVec const& group)
{
    std::vector<boost::shared_ptr<T>> out;
    for (auto const& n : group.m_children)
        if (auto t = boost::dynamic_pointer_cast<T>(n))
            out.push_back(t);
    return out;
}

int colourOf(graphics::GPolyline const& line)
{
    // No test expects -1, so a polyline whose colour is not found cannot pass for black, which is
    // 0.
    int c = -1;
    line.m_params.getParam("Color", &c);
    return c;
}

}  // namespace

TEST_F(MeasureFixture, OverlayOfTwoPicksAlongXOnly)
{
    krxcore::MeasureState state;
    state.addPick(1, PointNd<3>(0, 0, 0), 1);
    state.addPick(2, PointNd<3>(5, 0, 0), 1);
    graphics::GNodeVec group;
    krxcore::buildMeasureOverlay(*project, state, topView(), group);

    // Each part that is not zero adds a leader and then its segment, hence the odd indices for
    // segments. Here Y and Z deltas are zero and are left out, leaving dX at 0 and 1 and the
    // distance at 2 and 3.
    auto lines = nodesOf<graphics::GPolyline>(group);
    ASSERT_EQ(4u, lines.size());  // leader and segment of dX and of dist
    EXPECT_EQ(0xFF0000, colourOf(*lines[1]));  // red, as 0x00RRGGBB
    EXPECT_EQ(0x000000, colourOf(*lines[3]));
    EXPECT_EQ(graphics::OnTop | graphics::Annotation | graphics::Thick, lines[1]->getFlags());
    EXPECT_EQ(graphics::OnTop | graphics::Annotation, lines[0]->getFlags());
    auto tables = nodesOf<graphics::GTable>(group);
    // Two midpoint markers, two labels, the markers of both picks.
    ASSERT_EQ(6u, tables.size());
    EXPECT_EQ("dX:", tables[2]->getText(0, 0));
    EXPECT_EQ("5", tables[2]->getText(0, 1));
    // The cell holds 0x0000FF where the dX line holds 0xFF0000, so the two values cannot share one
    // constant.
    EXPECT_EQ(0x0000FF, tables[2]->getCell(0, 0)->m_backgroundColor);
    EXPECT_EQ("dist:", tables[3]->getText(0, 0));
    // Same midpoint on screen: the first goes below, the second above, both left.
    EXPECT_EQ(2 | 8, tables[2]->getPositionType());
    EXPECT_EQ(2 | 4, tables[3]->getPositionType());
    // Anchors sit 24 pixels diagonally off the midpoint (2.5, 0).
    EXPECT_NEAR(2.5 - 2.4, tables[2]->getPosition()[0], 1e-9);
    // The 24 pixels count along both axes. Midpoint (2.5, 0) is window (225, 150), the lower left
    // anchor is (201, 126), and that maps back to (0.1, -2.4).
    EXPECT_NEAR(-2.4, tables[2]->getPosition()[1], 1e-9);
    EXPECT_NEAR(2.4, tables[3]->getPosition()[1], 1e-9);
    EXPECT_EQ(PointNd<3>(0, 0, 0), tables[5]->getPosition());  // the first pick's marker is last

    // The same point twice: only the two markers.
    krxcore::MeasureState same;
    // With distance and deltas all zero there is no segment to draw, so lines, midpoint markers
    // and labels drop out together.
    same.addPick(1, PointNd<3>(1, 1, 0), 1);
    same.addPick(1, PointNd<3>(1, 1, 0), 1);
    graphics::GNodeVec markers;
    krxcore::buildMeasureOverlay(*project, same, topView(), markers);
    EXPECT_EQ(2u, markers.m_children.size());

    graphics::GNodeVec none;
    krxcore::buildMeasureOverlay(*project, krxcore::MeasureState(), topView(), none);
    EXPECT_TRUE(none.m_children.empty());
}

TEST_F(MeasureFixture, OverlayStaircaseFollowsTheActiveSystem)
{
    rotateActiveSystem();  // local X is world Y
    krxcore::MeasureState state;
    // World step (-2, 3, 4) reads (3, 2, 4) in the turned system, so three deltas and the distance
    // are drawn: four parts with two lines each make eight.
    state.addPick(1, PointNd<3>(0, 0, 0), 1);
    state.addPick(2, PointNd<3>(-2, 3, 4), 1);
    graphics::GNodeVec group;
    krxcore::buildMeasureOverlay(*project, state, topView(), group);
    auto lines = nodesOf<graphics::GPolyline>(group);
    ASSERT_EQ(8u, lines.size());
    // dX runs along world Y by 3, dY along world X by 2, dZ up by 4.
    EXPECT_NEAR(3, lines[1]->m_points[1][1] - lines[1]->m_points[0][1], 1e-9);
    EXPECT_NEAR(0, lines[1]->m_points[1][0] - lines[1]->m_points[0][0], 1e-9);
    // The drawn segment keeps its world direction, here -2 along X, while its label further down
    // shows the unsigned 2.
    EXPECT_NEAR(-2, lines[3]->m_points[1][0] - lines[3]->m_points[0][0], 1e-9);
    EXPECT_NEAR(4, lines[5]->m_points[1][2] - lines[5]->m_points[0][2], 1e-9);
    auto tables = nodesOf<graphics::GTable>(group);
    // Four midpoint markers come first, then four labels from index 4 in the order dX, dY, dZ,
    // distance, then the two pick markers.
    ASSERT_EQ(4u + 4u + 2u, tables.size());
    EXPECT_EQ("3", tables[4]->getText(0, 1));
    EXPECT_EQ("2", tables[5]->getText(0, 1));
    EXPECT_EQ("4", tables[6]->getText(0, 1));
}

TEST_F(MeasureFixture, OverlayLabelsStayAtTheDepthOfWhatTheyLabel)
{
    // Window depth 0 is the near plane, where a label would be clipped.
    krxcore::MeasureView view = topView();
    // Here Z depends on depth: 0.5 gives 0, while depth 0 gives 5. A label sent back through the
    // near plane would land at Z 5 and fail the check.
    view.fromWindow = [](PointNd<3> const& w) {
        return PointNd<3>((w[0] - 200) / 10, (w[1] - 150) / 10, (0.5 - w[2]) * 10);
    };
    krxcore::MeasureState state;
    state.addPick(1, PointNd<3>(0, 0, 0), 1);
    state.addPick(2, PointNd<3>(3, 4, 0), 1);
    graphics::GNodeVec group;
    krxcore::buildMeasureOverlay(*project, state, view, group);
    auto tables = nodesOf<graphics::GTable>(group);
    ASSERT_EQ(3u + 3u + 2u, tables.size());
    for (std::size_t i = 3; i < 6; ++i)
        EXPECT_NEAR(0, tables[i]->getPosition()[2], 1e-9) << tables[i]->getText(0, 0);
}

// Bits 2 and 1 mean left and right, 8 and 4 below and above. The two midpoints with the smallest X
// go left and the others right; in each pair the lower one goes below, and one alone goes below.
// For X 30, 10, 20 with Y 5, 9, 1, the 10 and 20 go left, with 20 below. At equal heights "first"
// means smaller X, not input order: 30 goes below and 40 above.
TEST(MeasureOverlay, LabelFlagsSplitLeftRightAndAboveBelow)
{
    struct Case {
        std::vector<PointNd<3>> mids;
        std::vector<int> flags;
    } cases[] = {
        {{PointNd<3>(5, 5, 0)}, {2 | 8}},
        {{PointNd<3>(30, 5, 0), PointNd<3>(10, 9, 0)}, {2 | 8, 2 | 4}},
        {{PointNd<3>(30, 5, 0), PointNd<3>(10, 9, 0), PointNd<3>(20, 1, 0)}, {1 | 8, 2 | 4, 2 | 8}},
        {{PointNd<3>(40, 5, 0), PointNd<3>(10, 1, 0), PointNd<3>(30, 9, 0), PointNd<3>(20, 7, 0)},
         {1 | 8, 2 | 8, 1 | 4, 2 | 4}},
        // Equal heights: the first of the pair below, the second above.
        {{PointNd<3>(40, 5, 0), PointNd<3>(10, 5, 0), PointNd<3>(30, 5, 0), PointNd<3>(20, 5, 0)},
         {1 | 4, 2 | 8, 1 | 8, 2 | 4}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.flags, krxcore::measureLabelFlags(c.mids));
}

TEST_F(MeasureFixture, OverlayOfOnePickPlacesItsTableByHalfOfTheView)
{
    for (double y : {10.0, -10.0}) {
        krxcore::MeasureState state;
        state.addPick(1, PointNd<3>(1, y, 0), 4);
        graphics::GNodeVec group;
        krxcore::buildMeasureOverlay(*project, state, topView(), group);
        auto tables = nodesOf<graphics::GTable>(group);
        ASSERT_EQ(2u, tables.size());
        bool upper = y > 0;
        // 11 is 8 + 3 and 7 is 4 + 3, so just the below or above bit changes. A point in the upper
        // half gets its table beneath it, and one in the lower half above it, which keeps the
        // table towards the middle of the view.
        EXPECT_EQ(upper ? 11 : 7, tables[0]->getPositionType());
        EXPECT_NEAR(1 + 2.4, tables[0]->getPosition()[0], 1e-9);
        EXPECT_NEAR(upper ? y - 2.4 : y + 2.4, tables[0]->getPosition()[1], 1e-9);
        EXPECT_EQ("Y", tables[0]->getText(1, 0));
        EXPECT_EQ(upper ? "10" : "-10", tables[0]->getText(1, 1));
        EXPECT_EQ(0xA0A0A0, tables[0]->getCell(0, 1)->m_backgroundColor);
    }
}

TEST_F(MeasureFixture, OverlayHangsUnderTheProjectNodeAndLeavesItsSiblings)
{
    krxcore::MeasureState state;
    state.addPick(1, PointNd<3>(0, 0, 0), 1);
    boost::shared_ptr<graphics::GNodeVec> overlay;
    auto pc = project->getComponent(project->getProjectComponentId());
    // Without a model node there is nothing to hang the drawing under: the call returns false and
    // leaves the caller's pointer empty.
    pc->clearGNodes();
    EXPECT_FALSE(krxcore::showMeasureOverlay(project, state, topView(), &overlay));
    EXPECT_FALSE(overlay);

    pc->buildModelGNode();
    auto model = boost::dynamic_pointer_cast<graphics::GNodeVec>(pc->getModelGNode());
    ASSERT_TRUE(model);
    auto sibling = boost::make_shared<graphics::GNodeVec>();
    model->m_children.push_back(sibling);
    std::size_t before = model->m_children.size();
    int signals = 0;
    // A change that names other than one id adds 100, so a total of 2 proves two signals with a
    // single id each, one for each call that shows the overlay.
    auto connection = project->addProjectModificationObserver(
        [&](component::ProjectModificationData const& d) { signals += d.modifiedIds.size() == 1 ? 1 : 100; });

    ASSERT_TRUE(krxcore::showMeasureOverlay(project, state, topView(), &overlay));
    // Holding the first drawing keeps its memory in use, so a different pointer afterwards really
    // means a new node and not a reused address.
    auto firstOverlay = overlay;
    ASSERT_TRUE(krxcore::showMeasureOverlay(project, state, topView(), &overlay));
    EXPECT_NE(firstOverlay, overlay);
    EXPECT_EQ(before + 1, model->m_children.size());
    EXPECT_EQ(overlay, model->m_children.back());
    EXPECT_EQ(graphics::Annotation | graphics::Thick, overlay->getFlags());
    EXPECT_EQ(2, signals);

    krxcore::removeMeasureOverlay(*project, &overlay);
    EXPECT_FALSE(overlay);
    EXPECT_EQ(before, model->m_children.size());
    EXPECT_EQ(sibling, model->m_children.back());
    // The observer writes to a local counter by reference, so it is cut off before that counter
    // goes out of scope.
    connection.disconnect();
}

TEST(MeasureOverlay, ViewWatchRebuildsOnlyWhenTheViewMoves)
{
    krxcore::MeasureViewWatch watch;
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(watch.viewChanged(m));  // first sight: snapshot only
    EXPECT_FALSE(watch.viewChanged(m));  // pure redraw
    // A shift of 1e-6 counts as rounding noise, while the 1e-3 below counts as a move. Reporting
    // the move also stores the new matrix, so the next call with the same values is quiet.
    m[12] += 1e-6;
    EXPECT_FALSE(watch.viewChanged(m));
    m[12] += 1e-3;  // panned
    EXPECT_TRUE(watch.viewChanged(m));
    EXPECT_FALSE(watch.viewChanged(m));
    // After a click the next render only takes a fresh copy.
    watch.takeSnapshotNext();
    // Doubling the scale would normally be reported. After the request it is taken over silently,
    // and the second call shows that the copy was stored.
    m[0] = 2;
    EXPECT_FALSE(watch.viewChanged(m));
    EXPECT_FALSE(watch.viewChanged(m));
}
