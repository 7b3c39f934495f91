// Toolpath export: which operations are written, the curves a toolpath
// becomes, and job files that load back.
#include "Plugins/Operations/ToolpathExport.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Common/Util/MathConstants.h"
#include "Component/Selection.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/JobFiles.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using component::ComponentId;
using operations::test::OperationsProject;
using operations::test::RecordingSink;

namespace {

// Covers two ways a toolpath leaves the program: as geometric curves and as files written per
// operation. The curve test builds a record list by hand and checks end points, centres and
// directions. The export tests use a fixture with a project and a scratch folder, select
// components and export them, and they read the job files back with readInputXML to compare them
// with the operation they came from. What gets written depends on the selection state of the
// project, so select has to come before an export that should yield a file.
exchange::Arc<1> cw(geom::PointNd<3> end, double r)
{
    exchange::Arc<1> a;
    a.endPt = end;
    a.radius = r;
    return a;
}

// Like its clockwise counterpart it has an end and a radius but no start or centre, so the centre
// has to be worked out from the point reached before.
exchange::Arc<0> ccw(geom::PointNd<3> end, double r)
{
    exchange::Arc<0> a;
    a.endPt = end;
    a.radius = r;
    return a;
}

operations::Curve3dList curvesOf(std::deque<exchange::ToolpathRecord> const& records, geom::PointNd<3> start)
{
    // The start is passed in since a move knows only where it ends; each curve then begins where
    // the one before it stopped.
    operations::Curve3dList curves;
    operations::toolpathToCurves(start, records.begin(), records.end(), &curves);
    return curves;
}

geom::PointNd<3> at(geom::ParametricCurve<3> const& curve, double t)
{
    geom::PointNd<3> p;
    curve.evaluate(t, p, 0, nullptr);
    return p;
}

// Selection is kept on the model node, built when the view first draws.
void select(boost::shared_ptr<component::Component> const& c)
{
    // An existing node is reused, so selecting twice does not rebuild it.
    if (!c->getModelGNode())
        c->buildModelGNode();
    component::selectComponent(c->getProject(), c->getId());
}

void expectPoint(geom::PointNd<3> const& p, double x, double y, double z)
{
    EXPECT_NEAR(p[0], x, 1e-9);
    EXPECT_NEAR(p[1], y, 1e-9);
    EXPECT_NEAR(p[2], z, 1e-9);
}

TEST(ToolpathCurves, MovesBecomeLinesAndFlatArcs)
{
    // Nine records give four curves: the feed rate, custom text, spindle speed and tool axis draw
    // nothing, and the arc that returns to its own start is dropped.
    std::deque<exchange::ToolpathRecord> records = {
        exchange::RapidMove{{0, 0, 5}},
        exchange::FeedRate{100.0},
        exchange::CustomRecord{"<helix>"},
        exchange::LinearMove{{10, 0, 0}},
        exchange::SpindleSpeed{9000},
        cw({20, 10, -1}, 10.0),   // helix down: flat at its end's height
        ccw({20, 10, -1}, 10.0),  // ends where it starts: nothing
        ccw({0, 10, -1}, 5.0),    // radius short of half the chord: a half circle
        exchange::ToolAxis{},
    };
    operations::Curve3dList const curves = curvesOf(records, {0, 0, 5});
    ASSERT_EQ(curves.size(), 4u);

    // The first move starts where it ends: a line of no length.
    expectPoint(at(*curves[0], 0), 0, 0, 5);
    expectPoint(at(*curves[0], 1), 0, 0, 5);
    expectPoint(at(*curves[1], 0), 0, 0, 5);
    expectPoint(at(*curves[1], 1), 10, 0, 0);

    auto plane = boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curves[2]);
    ASSERT_TRUE(plane);
    auto arc = boost::dynamic_pointer_cast<geom::Arc<2>>(plane->getPlaneCurve());
    ASSERT_TRUE(arc);
    EXPECT_FALSE(arc->isCounterClockwise());
    // With radius 10, an arc from (10, 0) to (20, 10) could have its centre at (20, 0) or (10,
    // 10). The short clockwise way turns from 180 to 90 degrees about (20, 0), so that one is
    // right.
    EXPECT_NEAR(arc->getCenter()[0], 20.0, 1e-9);
    EXPECT_NEAR(arc->getCenter()[1], 0.0, 1e-9);
    // The line before ended at z 0, yet the arc starts at -1, because the whole arc lies at the
    // height of its end.
    expectPoint(at(*curves[2], 0), 10, 0, -1);
    expectPoint(at(*curves[2], 1), 20, 10, -1);

    auto half = boost::dynamic_pointer_cast<geom::Arc<2>>(
        boost::dynamic_pointer_cast<geom::PlaneCurve3d>(curves[3])->getPlaneCurve());
    ASSERT_TRUE(half);
    // The chord from (20, 10) to (0, 10) is 20 long, so a radius of 5 cannot span it; it becomes
    // 10 with the centre in the middle, at (10, 10).
    EXPECT_NEAR(half->getCenter()[0], 10.0, 1e-9);
    EXPECT_NEAR(half->getCenter()[1], 10.0, 1e-9);
    EXPECT_NEAR(half->getRadius(), 10.0, 1e-9);
    EXPECT_NEAR(std::fabs(half->getAngleRange().second - half->getAngleRange().first), util::pi, 1e-9);
    expectPoint(at(*curves[3], 1), 0, 10, -1);
}

class ToolpathExportTest : public operations::test::ScratchFolderTest {
protected:
    std::vector<std::string> names(std::vector<std::string> const& paths) const
    {
        std::vector<std::string> out;
        for (std::string const& p : paths) {
            // Also checks that the files lie directly in the folder asked for, since the callers
            // compare only the bare names.
            EXPECT_EQ(std::filesystem::path(p).parent_path(), m_folder);
            out.push_back(std::filesystem::path(p).filename().string());
        }
        return out;
    }

    boost::shared_ptr<Corvane2xOperation> pocket()
    {
        boost::shared_ptr<Corvane2xOperation> op = doc.add2x();
        // Replaces the whole parameter set, so a test has to make its own changes after this call.
        op->getParamsForWrite() = operations::test::mm2xParams();
        return op;
    }

    OperationsProject doc;
    RecordingSink sink;
};

TEST_F(ToolpathExportTest, SelectedOperationsAndThoseBelowSelectedGroups)
{
    boost::shared_ptr<Corvane2xOperation> a = pocket();
    boost::shared_ptr<Corvane2xOperation> b = pocket();
    EXPECT_TRUE(operations::operationsToExport(doc.project).empty());
    EXPECT_TRUE(operations::exportOperationsToXML(doc.project, m_folder.string()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));

    select(b);
    EXPECT_TRUE(operations::canExportOperations(doc.project));
    EXPECT_EQ(names(operations::exportOperationsToXML(doc.project, m_folder.string())),
              std::vector<std::string>{"op" + std::to_string(b->getId()) + ".xml"});

    // The group stands for all its operations, though the command itself
    // asks for a selected operation.
    component::unselectAllComponents(doc.project);
    select(doc.geometry);
    EXPECT_FALSE(operations::canExportOperations(doc.project));
    ASSERT_EQ(operations::operationsToExport(doc.project).size(), 2u);
    // a was added first and is expected first, so the order of the list matters here as well as
    // its size.
    EXPECT_EQ(operations::operationsToExport(doc.project)[0], a);
}

TEST_F(ToolpathExportTest, JobFileOfA2xOperationLoadsBackWithItsBoundaries)
{
    doc.geometry->getGeomIdsForWrite(4).push_back(doc.addRectangle(0, 0, 40, 30));
    boost::shared_ptr<Corvane2xOperation> op = pocket();
    select(op);
    std::vector<std::string> const written = operations::exportOperationsToXML(doc.project, m_folder.string());
    ASSERT_EQ(written.size(), 1u);

    exchange::Corvane2dInput input;
    std::ifstream in(written[0]);
    operations::readInputXML(in, input);
    EXPECT_EQ(input.parameters, op->getParams());
    // One boundary for each side of the rectangle placed in list 4.
    EXPECT_EQ(input.boundaries.partBoundaries.size(), 4u);
    EXPECT_TRUE(input.holderProfile.empty());

    // Loaded as a job, it cuts the same pocket.
    operations::loadCorvane2xJobFile(doc.project, written[0]);
    std::size_t ops2x = 0;
    // Loading adds its operation to the same project, so the original is skipped by pointer and
    // exactly one other must remain.
    for (auto it = doc.project->getComponentBegin(); it != doc.project->getComponentEnd(); ++it)
        if (auto loaded = boost::dynamic_pointer_cast<Corvane2xOperation>(it->second))
            if (loaded != op) {
                ++ops2x;
                // The records have to be there right after loading, with no separate call to
                // regenerate them.
                ASSERT_TRUE(loaded->getToolpathRecords());
                EXPECT_FALSE(loaded->getToolpathRecords()->Records.empty());
            }
    EXPECT_EQ(ops2x, 1u);
}

TEST_F(ToolpathExportTest, JobFileOfA3xOperationHoldsItsMeshesAndContainment)
{
    boost::shared_ptr<Corvane3xOperation> op = boost::make_shared<Corvane3xOperation>();
    operations::setDefault3xParameters(op->getParamsForWrite());
    doc.project->addComponent(op);
    auto part = boost::make_shared<component::TriMeshComponent>();
    part->getMeshForWrite() = engine3d::fixtures::box(-20, -20, 0, 20, 20, 20);
    doc.geometry->getGeomIdsForWrite(1).push_back(doc.project->addComponent(part));
    doc.geometry->getGeomIdsForWrite(4).push_back(doc.addRectangle(-30, -30, 0, 30));
    select(op);

    std::vector<std::string> const written = operations::exportOperationsToXML(doc.project, m_folder.string());
    ASSERT_EQ(written.size(), 1u);
    exchange::Corvane3dInput input;
    std::ifstream in(written[0]);
    operations::readInputXML(in, input);
    EXPECT_EQ(input.parameters, op->getParams());
    ASSERT_TRUE(input.boundaries.pPartMesh);
    EXPECT_EQ(input.boundaries.pPartMesh->vertices.size(), part->getMesh()->vertices.size());
    // The containment chain travels with the job.
    EXPECT_EQ(input.boundaries.containmentBoundaries.partBoundaries.size(), 4u);
}

// The 5-axis job file holds what regeneration hands the job: the meshes in
// the operation's frame, the stock and the containment.
TEST_F(ToolpathExportTest, JobFileOfA5xOperationHoldsItsBoundaries)
{
    boost::shared_ptr<Corvane5xOperation> op = boost::make_shared<Corvane5xOperation>();
    operations::setDefaultCorvane5xParameters(op->getParamsForWrite());
    doc.project->addComponent(op);
    geom::Transform placed;
    // Lifts the operation's frame to z 5. The part and the stock are built from z 5 upward, so in
    // that frame they start at 0.
    placed.setTranslation(geom::VecNd<3>(0, 0, 5));
    // Goes to the front of list 0, ahead of any axes already there, so that it is the one the
    // operation takes.
    doc.geometry->getGeomIdsForWrite(0).insert(doc.geometry->getGeomIdsForWrite(0).begin(),
                                               doc.addAxes(placed)->getId());
    // Adds a mesh to the project and returns its id, because the geometry lists hold ids and not
    // the meshes themselves.
    auto mesh = [&](engine3d::fixtures::Mesh const& m) {
        auto c = boost::make_shared<component::TriMeshComponent>();
        c->getMeshForWrite() = m;
        return doc.project->addComponent(c);
    };
    doc.geometry->getGeomIdsForWrite(1) = {mesh(engine3d::fixtures::box(-20, -20, 5, 20, 20, 25))};
    doc.geometry->getGeomIdsForWrite(2) = {mesh(engine3d::fixtures::box(-30, -30, 5, 30, 30, 30))};
    doc.geometry->getGeomIdsForWrite(4) = {doc.addRectangle(-30, -30, 0, 30, 5)};
    select(op);

    std::vector<std::string> const written = operations::exportOperationsToXML(doc.project, m_folder.string());
    ASSERT_EQ(written.size(), 1u);
    exchange::Corvane5xInput input;
    std::ifstream in(written[0]);
    operations::readInputXML(in, input);
    EXPECT_EQ(input.parameters, op->getParams());
    ASSERT_TRUE(input.boundaries.pPartMesh);
    ASSERT_TRUE(input.boundaries.pMaterialMesh);
    double low = 1e30;
    for (geom::PointNd<3> const& v : input.boundaries.pMaterialMesh->vertices)
        low = std::min(low, v[2]);
    // The lowest stock vertex should be 5 - 5 = 0; a file written in project coordinates would
    // give 5.
    EXPECT_NEAR(0.0, low, 1e-9) << "the stock in the operation's frame";
    // A box has six sides of two triangles each.
    EXPECT_EQ(input.boundaries.pPartMesh->faces.size(), 12u);
    EXPECT_EQ(input.boundaries.containmentBoundaries.partBoundaries.size(), 4u);
}

TEST_F(ToolpathExportTest, DxfOnlyForOperationsWithTwoMoves)
{
    boost::shared_ptr<Corvane2xOperation> none = pocket();
    boost::shared_ptr<Corvane2xOperation> one = pocket();
    boost::shared_ptr<Corvane2xOperation> two = pocket();
    auto records = [](std::deque<exchange::ToolpathRecord> list) {
        auto r = boost::make_shared<exchange::ToolpathRecords>();
        r->Records = std::move(list);
        return r;
    };
    // Two records but a single move, so counting records instead of moves would let this one
    // through.
    one->updateToolpathRecords(records({exchange::FeedRate{5.0}, exchange::RapidMove{{0, 0, 1}}}));
    two->updateToolpathRecords(records({exchange::RapidMove{{0, 0, 1}}, exchange::LinearMove{{5, 0, 1}}}));
    // All three are selected, so leaving out the first two is up to the export and not to the
    // selection.
    for (auto const& op : {none, one, two})
        select(op);

    EXPECT_EQ(names(operations::exportOperationsToDXF(doc.project, m_folder.string())),
              std::vector<std::string>{"op" + std::to_string(two->getId()) + ".dxf"});

    // A folder that cannot be written is reported; nothing is claimed.
    sink.messages.clear();
    // Only the operation with two moves has anything to write, so the failure gives one message,
    // and that message must name the folder.
    EXPECT_TRUE(operations::exportOperationsToDXF(doc.project, (m_folder / "missing").string()).empty());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].text.find("missing"), std::string::npos);
}

}  // namespace
