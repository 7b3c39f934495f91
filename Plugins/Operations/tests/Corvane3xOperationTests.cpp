// The 3-axis operation: parameters, its regeneration from its group's
// meshes, the command-line job from STL files, and regression runs.
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Component/TriMeshComponent.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/RegressionRuns.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern "C" int createCorvane3xXMLSTL(plugin::ProjectPtr const* project, boost::shared_ptr<void> const* request);

using component::ComponentId;
using namespace operations;
using namespace operations::test;

namespace {

util::Parameterized mmParams()
{
    util::Parameterized p;
    setDefault3xParameters(p);
    p.setParam("Tool Diameter", 10.0);
    p.setParam("Side-mill Stepover", 3.0);
    p.setParam("Depth of Cut", 12.5);
    p.setParam("Slot Depth of Cut", 12.5);
    p.setParam("XY Stock to Leave", 0.5);
    p.setParam("Z Stock to Leave", 0.5);
    p.setParam("Smoothing Radius", 1.0);
    p.setParam("Rapid Plane Z", 30.0);
    p.setParam("Feedrate", 1000.0);
    return p;
}

template <class T>
std::vector<boost::shared_ptr<T>> componentsOf(plugin::ProjectPtr const& project)
{
    std::vector<boost::shared_ptr<T>> out;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        if (boost::shared_ptr<T> c = boost::dynamic_pointer_cast<T>(it->second))
            out.push_back(c);
    return out;
}

ComponentId addMesh(OperationsProject& p, engine3d::fixtures::Mesh const& mesh)
{
    boost::shared_ptr<component::TriMeshComponent> c = boost::make_shared<component::TriMeshComponent>();
    c->getMeshForWrite() = mesh;
    return p.project->addComponent(c);
}

}  // namespace

TEST(Corvane3xOperation, FinalStepHeightFollowsTheDepthOfCut)
{
    struct Row {
        double finalStep;
        bool override;
        double expected;
    } rows[] = {{0.3, false, 0.25}, {0.3, true, 0.25}, {0.2, false, 0.25}, {0.2, true, 0.2}};
    for (Row const& row : rows) {
        OperationsProject p;
        boost::shared_ptr<Corvane3xOperation> op = boost::make_shared<Corvane3xOperation>();
        setDefault3xParameters(op->getParamsForWrite());
        op->getParamsForWrite().setParam("Depth of Cut", 0.25);
        op->getParamsForWrite().setParam("Final Step Height", row.finalStep);
        if (row.override) {
            // Only the records set the flag: read one that has it.
            std::stringstream s;
            {
                boost::archive::xml_oarchive out(s);
                Corvane3xOperation const& o = *op;
                out << boost::serialization::make_nvp("op", o);
            }
            std::string text = s.str();
            std::string const tag = "<overrideFinalStepHeight>0</overrideFinalStepHeight>";
            text.replace(text.find(tag), tag.size(), "<overrideFinalStepHeight>1</overrideFinalStepHeight>");
            std::istringstream in(text);
            boost::archive::xml_iarchive archive(in);
            archive >> boost::serialization::make_nvp("op", *op);
        }
        op->synchronizeParameters(op->getParams(), 1.0);
        EXPECT_DOUBLE_EQ(row.expected, op->getParams().getParam<double>("Final Step Height"));
    }
    EXPECT_EQ(61u, [] {
        util::Parameterized p;
        setDefault3xParameters(p);
        return p.getParams().size();
    }());
    EXPECT_EQ(5, concurrentThreads(8, 60));
    EXPECT_EQ(1, concurrentThreads(8, 0));
    EXPECT_EQ(8, concurrentThreads(8, 150));
}

TEST(Corvane3xOperation, RegeneratesFromItsGroupsMeshes)
{
    RecordingSink sink;
    OperationsProject p;
    ComponentId part = addMesh(p, engine3d::fixtures::box(-20, -20, 0, 20, 20, 20));
    ComponentId stock = addMesh(p, engine3d::fixtures::box(-30, -30, 0, 30, 30, 25));
    p.geometry->getGeomIdsForWrite(1) = {part};
    p.geometry->getGeomIdsForWrite(2) = {stock};
    boost::shared_ptr<Corvane3xOperation> op = boost::make_shared<Corvane3xOperation>();
    op->getParamsForWrite() = mmParams();
    p.project->addComponent(op);
    EXPECT_GT(op->regenerate(), 0);
    ASSERT_TRUE(op->getToolpathRecords());
    EXPECT_FALSE(op->getToolpathRecords()->Records.empty());
    // Cavity only: the box part has no cavity, so no toolpath and the message.
    op->setStockSetting(1);
    EXPECT_EQ(0, op->regenerate());
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ("No toolpath was generated", sink.messages.back().text);
}

namespace {

class Job3x : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_params = testing::TempDir() + "ops3x_params.xml";
        m_part = testing::TempDir() + "ops3x_part.stl";
        m_stock = testing::TempDir() + "ops3x_stock.stl";
        std::ofstream out(m_params);
        boost::archive::xml_oarchive archive(out);
        util::Parameterized params = mmParams();
        archive << boost::serialization::make_nvp("params", params);
        engine3d::fixtures::writeBinaryStl(m_part, *engine3d::fixtures::box(-20, -20, 0, 20, 20, 20));
        engine3d::fixtures::writeBinaryStl(m_stock, *engine3d::fixtures::box(-30, -30, 0, 30, 30, 25));
    }
    void TearDown() override
    {
        for (std::string const& f : {m_params, m_part, m_stock})
            std::remove(f.c_str());
    }
    int run(std::map<std::string, std::string> options)
    {
        boost::shared_ptr<void> request = boost::make_shared<std::map<std::string, std::string>>(options);
        return createCorvane3xXMLSTL(&p.project, &request);
    }

    OperationsProject p;
    std::string m_params, m_part, m_stock;
};

}  // namespace

TEST_F(Job3x, CreatesTheOperationAndItsMeshesInOneUndoStep)
{
    RecordingSink sink;
    std::size_t const meshesBefore = componentsOf<component::TriMeshComponent>(p.project).size();
    std::size_t const steps = p.project->getUndoStack().size();
    EXPECT_EQ(0, run({{"params_xml", m_params}, {"part_stl", m_part}, {"stock_stl", m_stock}, {"batch", "1"}}));
    EXPECT_FALSE(p.project->isTransactionOpen());
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    std::vector<boost::shared_ptr<Corvane3xOperation>> ops = componentsOf<Corvane3xOperation>(p.project);
    ASSERT_EQ(1u, ops.size());
    ASSERT_TRUE(ops[0]->getToolpathRecords());
    EXPECT_FALSE(ops[0]->getToolpathRecords()->Records.empty());
    EXPECT_EQ(meshesBefore + 2, componentsOf<component::TriMeshComponent>(p.project).size());
    for (RecordingSink::Message const& m : sink.messages)
        EXPECT_NE(MessageSink::Error, m.kind) << m.text;
    p.project->undo();
    EXPECT_TRUE(componentsOf<Corvane3xOperation>(p.project).empty());
    EXPECT_EQ(meshesBefore, componentsOf<component::TriMeshComponent>(p.project).size());
}

TEST_F(Job3x, NoPartFailsABatchRunAndUnreadableParametersLeaveNothing)
{
    RecordingSink sink;
    sink.answer = false;
    EXPECT_EQ(1, run({{"params_xml", m_params}, {"stock_stl", m_stock}, {"batch", "1"}}));
    EXPECT_TRUE(componentsOf<Corvane3xOperation>(p.project).empty());
    EXPECT_EQ(-2, run({{"params_xml", m_params + ".missing"}, {"part_stl", m_part}}));
    EXPECT_TRUE(componentsOf<Corvane3xOperation>(p.project).empty());
    EXPECT_FALSE(p.project->isTransactionOpen());
}

TEST(RegressionRuns, RecordComparisonTolerances)
{
    auto arc = [](double radius) {
        exchange::Arc<1> a;
        a.endPt = geom::PointNd<3>(1, 0, 0);
        a.radius = radius;
        return exchange::ToolpathRecord(a);
    };
    auto line = [](double x) {
        exchange::LinearMove m;
        m.endPt = geom::PointNd<3>(x, 0, 0);
        return exchange::ToolpathRecord(m);
    };
    exchange::CustomRecord c1, c2;
    c1.string = "<slot>";
    c2.string = "<pass>";
    struct Row {
        exchange::ToolpathRecord a, b;
        bool differs;
    } rows[] = {
        {arc(0.2), arc(0.20005), false}, {arc(0.2), arc(0.2002), true},   {arc(10), arc(10.0009), false},
        {arc(10), arc(10.0011), true},   {line(1), line(1.00005), false}, {line(1), line(1.0002), true},
        {c1, c2, false},                 {line(1), c1, true},
    };
    for (Row const& row : rows) {
        exchange::ToolpathRecords a, b;
        a.Records.push_back(row.a);
        b.Records.push_back(row.b);
        std::ostringstream report;
        EXPECT_EQ(row.differs, compareOperationRecords(4, a, 9, b, report)) << report.str();
        EXPECT_EQ(row.differs, report.str().find("Record #0 differs:") != std::string::npos);
        EXPECT_EQ(0u, report.str().find("Comparing ops 4 and 9\nNumber of records: 1 and 1\n"));
    }
    // One more record: different, but no record block.
    exchange::ToolpathRecords a, b;
    a.Records.push_back(line(1));
    b = a;
    b.Records.push_back(line(2));
    std::ostringstream report;
    EXPECT_TRUE(compareOperationRecords(1, a, 2, b, report));
    EXPECT_EQ("Comparing ops 1 and 2\nNumber of records: 1 and 2\n", report.str());
}

TEST(RegressionRuns, RegenCopiesGroupsAndReportsAlteredRecords)
{
    RecordingSink sink;
    OperationsProject p;
    ComponentId part = addMesh(p, engine3d::fixtures::box(-20, -20, 0, 20, 20, 20));
    ComponentId stock = addMesh(p, engine3d::fixtures::box(-30, -30, 0, 30, 30, 25));
    p.geometry->getGeomIdsForWrite(1) = {part};
    p.geometry->getGeomIdsForWrite(2) = {stock};
    boost::shared_ptr<Corvane3xOperation> op = boost::make_shared<Corvane3xOperation>();
    op->getParamsForWrite() = mmParams();
    p.project->addComponent(op);
    ASSERT_GT(op->regenerate(), 0);
    std::string const folder = testing::TempDir();
    std::string const dump = folder + "/dump.txt";
    auto readDump = [&] {
        std::ifstream in(dump);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };

    EXPECT_EQ(0, runRegressionRegen(p.project, folder));
    EXPECT_FALSE(isRegressionRunActive());
    std::string text = readDump();
    EXPECT_NE(std::string::npos, text.find("Comparing ops " + std::to_string(op->getId())));
    EXPECT_EQ(std::string::npos, text.find("differs"));
    EXPECT_EQ(2u, componentsOf<Corvane3xOperation>(p.project).size());

    // Alter one stored record of the source: the next run finds it.
    boost::shared_ptr<exchange::ToolpathRecords> altered =
        boost::make_shared<exchange::ToolpathRecords>(*op->getToolpathRecords());
    std::size_t index = 0;
    while (!boost::get<exchange::LinearMove>(&altered->Records[index]))
        ++index;
    boost::get<exchange::LinearMove>(altered->Records[index]).endPt[0] += 0.01;
    op->updateToolpathRecords(altered);
    EXPECT_EQ(1, runRegressionRegen(p.project, folder));
    EXPECT_NE(std::string::npos, readDump().find("Record #" + std::to_string(index) + " differs:"));

    // A copy whose regeneration fails counts as a difference, and nothing is asked.
    p.geometry->getGeomIdsForWrite(1).clear();
    op->updateToolpathRecords(boost::make_shared<exchange::ToolpathRecords>(*altered));
    std::size_t questions = 0;
    EXPECT_EQ(1, runRegressionRegen(p.project, folder));
    for (RecordingSink::Message const& m : sink.messages)
        questions += m.question;
    EXPECT_EQ(0u, questions);
    EXPECT_FALSE(p.project->isTransactionOpen());
    std::remove(dump.c_str());
}
