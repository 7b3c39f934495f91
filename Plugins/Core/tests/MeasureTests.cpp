// Measuring: picks, labels and reports in the active coordinate system.
#include "Component/AxesComponent.h"
#include "Component/CurveComponent.h"
#include "Component/ProjectComponent.h"
#include "GeomImpl/CurveFactories.h"
#include "GeomImpl/CurveImpl.h"
#include "Plugins/Core/MeasureReport.h"
#include "Plugins/Core/tests/CoreTestSupport.h"

using component::ComponentId;
using geom::PointNd;

namespace {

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
        project->beginTransaction("CS");
        auto axes = boost::make_shared<component::AxesComponent>();
        ComponentId id = project->addComponent(axes);
        axes->getTransformForWrite().setRotation(geom::VecNd<3>(0, 0, 1), 3.141592653589793 / 2);
        auto pc = boost::dynamic_pointer_cast<component::ProjectComponent>(
            project->getComponent(project->getProjectComponentId()));
        pc->setActiveAxesId(id);
        project->endTransaction();
    }

    boost::shared_ptr<component::Project> project;
    util::Parameterized options;  // a profile never saved: inch, 0.0001
};

TEST_F(MeasureFixture, SinglePicksReportCurvesArcsAndPoints)
{
    ComponentId l = line(PointNd<3>(0, 0, 0), PointNd<3>(10, 0, 0));
    EXPECT_EQ("Length: 10.000000\r\nX: 10\r\nY: 0\r\nZ: 0\r\n",
              krxcore::singlePickReport(*project, l, PointNd<3>(10, 0, 0), 1, options));

    auto circle = boost::make_shared<geom::PlaneCurve3dImpl>(geom::createCircle(PointNd<2>(1, 2), 5));
    ComponentId c = addCurve(circle);
    std::string report = krxcore::singlePickReport(*project, c, PointNd<3>(6, 2, 0), 1, options);
    EXPECT_EQ(0u, report.find("Length: 31.41")) << report;
    EXPECT_NE(std::string::npos,
              report.find("Radius: 5\r\nDiameter: 10\r\nAngle: 360\r\nX Center: 1\r\nY Center: 2\r\nZ Center: 0\r\n"))
        << report;
    EXPECT_EQ(std::string::npos, report.find("X: ")) << report;

    // Not a curve: only the point, and only for a snapped pick.
    EXPECT_EQ("X: 2.5\r\nY: -1\r\nZ: 0\r\n", krxcore::singlePickReport(*project, 2, PointNd<3>(2.5, -1, 0), 4, options));
    EXPECT_EQ("", krxcore::singlePickReport(*project, 2, PointNd<3>(2.5, -1, 0), 3, options));

    // Metric with a coarse stored tolerance still reports a line exactly.
    options.setParam("Units", 1);
    options.setParam("Measuring Tolerance_1", 0.5);
    EXPECT_EQ(0u, krxcore::singlePickReport(*project, l, PointNd<3>(), 0, options).find("Length: 10.000000\r\n"));
}

TEST_F(MeasureFixture, TwoPicksReportDistanceAndDeltasInTheActiveSystem)
{
    EXPECT_EQ("Distance: 5\r\nDelta X: 3\r\nDelta Y: 4\r\nDelta Z: 0\r\n",
              krxcore::twoPickReport(*project, PointNd<3>(0, 0, 0), PointNd<3>(3, -4, 0)));
    rotateActiveSystem();
    EXPECT_EQ("Distance: 5\r\nDelta X: 4\r\nDelta Y: 3\r\nDelta Z: 0\r\n",
              krxcore::twoPickReport(*project, PointNd<3>(0, 0, 0), PointNd<3>(3, -4, 0)));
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
    state.addPick(b, PointNd<3>(1, 0, 0), 1);
    state.addPick(a, PointNd<3>(0, 0, 0), 1);
    std::vector<std::string> labels = state.labels(*project);
    ASSERT_EQ(2u, labels.size());
    EXPECT_EQ("Curve <" + std::to_string(int(a)) + ">", labels[0]);
    EXPECT_EQ(0u, state.report(*project, options).find("Distance: 1\r\n"));

    state.addPick(2, PointNd<3>(4, 0, 0), 2);
    EXPECT_EQ(std::vector<std::string>{"Vertex"}, state.labels(*project));
    EXPECT_EQ(0, state.second().kind);
    state.resetPicks();
    EXPECT_TRUE(state.labels(*project).empty());
}

}  // namespace
