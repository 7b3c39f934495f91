// The 3-axis operation: parameters, its regeneration from its group's
// meshes, the command-line job from STL files, and regression runs.
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/RegressionRuns.h"
#include "Plugins/Operations/StockFromOperations.h"
#include "Plugins/Operations/StockToleranceDialog.h"
#include "Plugins/Operations/StockVerify.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Selection.h"
#include "Plugins/Operations/StockVerifyData.h"
#include "Plugins/Operations/MeshWeld.h"
#include "Component/TriGridMeshComponent.h"
#include "Platform/Engines/tests/MeshFixtures.h"
#include "Platform/Resources/ProgressDialogs.h"
#include "Platform/SimKit/Simulation.h"
#include "Exchange/PluginRequests.h"
#include "Component/PluginCall.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include "Client/ProjectFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

// Builds small box projects, runs the 3-axis operation on them and checks return codes, toolpath
// records, undo steps and user messages. Meshes reach the operation through numbered id lists on
// the geometry group, regenerate() turns them into records, and those records then feed the
// regression comparison, the stock grids and the rest-material runs. Regeneration has to come
// before anything that reads records, and a roughing operation before the rest operation that
// builds on it. The tolerance asker, the dialog front end and the plug-in folder outlive a single
// test, so the tests that replace them also put them back.
extern "C" int createStockFromOperation(plugin::ProjectPtr* project);
// The request travels type-erased as a shared_ptr<void>, so the compiler cannot check it.
// Job3x::run passes a map from string to string, and whoever changes that type must change both
// sides together.
extern "C" int createCorvane3xXMLSTL(plugin::ProjectPtr const* project, boost::shared_ptr<void> const* request);

using component::ComponentId;
using namespace operations;
using namespace operations::test;
using client::ProjectFile;
using client::ProjectFileReadResult;
using client::ProjectFileThumbnail;
using client::UpgraderSettings;

namespace {

// Returns the id under which the project knows the new component; the geometry group's lists refer
// to meshes by these ids.
ComponentId addMesh(OperationsProject& p, engine3d::fixtures::Mesh const& mesh)
{
    boost::shared_ptr<component::TriMeshComponent> c = boost::make_shared<component::TriMeshComponent>();
    c->getMeshForWrite() = mesh;
    return p.project->addComponent(c);
}

// A 40 x 40 x 20 part box in a 60 x 60 x 25 stock box in the active
// group, and a 3-axis operation on them.
boost::shared_ptr<Corvane3xOperation> addBoxJob(OperationsProject& p)
{
    // The arguments are the lower corner followed by the upper one. The stock stands 10 beyond the
    // part on each side in x and y and 5 above it, while both rest on z = 0, so there is material
    // to cut around and over the part but none below.
    ComponentId part = addMesh(p, engine3d::fixtures::box(-20, -20, 0, 20, 20, 20));
    ComponentId stock = addMesh(p, engine3d::fixtures::box(-30, -30, 0, 30, 30, 25));
    // List 1 of the group holds the part and list 2 the stock. Other tests clear list 1 to take
    // the part away and force a failure.
    p.geometry->getGeomIdsForWrite(1) = {part};
    p.geometry->getGeomIdsForWrite(2) = {stock};
    boost::shared_ptr<Corvane3xOperation> op = boost::make_shared<Corvane3xOperation>();
    op->getParamsForWrite() = mm3xParams();
    p.project->addComponent(op);
    return op;
}

}  // namespace

TEST(Corvane3xOperation, FinalStepHeightFollowsTheDepthOfCut)
{
    // With a depth of cut of 0.25, an operation without the override ends at 0.25 whatever was
    // entered. With the override 0.2 is kept, but 0.3 is brought down to 0.25, so the final step
    // never exceeds the depth of cut in these rows.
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
                // The XML archive writes its closing tag when it is destroyed, so this block must
                // end before the text is taken from the stream.
                boost::archive::xml_oarchive out(s);
                Corvane3xOperation const& o = *op;
                out << boost::serialization::make_nvp("op", o);
            }
            std::string text = s.str();
            std::string const tag = "<overrideFinalStepHeight>0</overrideFinalStepHeight>";
            // If the field were renamed or no longer written as 0, find would return npos and
            // replace would throw std::out_of_range. The test then fails instead of running the
            // override rows without the flag.
            text.replace(text.find(tag), tag.size(), "<overrideFinalStepHeight>1</overrideFinalStepHeight>");
            std::istringstream in(text);
            boost::archive::xml_iarchive archive(in);
            archive >> boost::serialization::make_nvp("op", *op);
        }
        op->synchronizeParameters(op->getParams(), 1.0);
        EXPECT_DOUBLE_EQ(row.expected, op->getParams().getParam<double>("Final Step Height"));
    }
    // Pins the number of default parameters: adding or removing one in setDefault3xParameters
    // means changing this figure too.
    EXPECT_EQ(61u, [] {
        util::Parameterized p;
        setDefault3xParameters(p);
        return p.getParams().size();
    }());
    // 60 percent of 8 threads is 4.8 and gives 5, so the fraction is not cut off. Zero percent
    // still leaves one thread to work with, and 150 percent stops at the 8 the machine has.
    EXPECT_EQ(5, concurrentThreads(8, 60));
    EXPECT_EQ(1, concurrentThreads(8, 0));
    EXPECT_EQ(8, concurrentThreads(8, 150));
}

// Both the 2-axis and the 3-axis jobs take their threads from the profile's
// "Multiprocessor Usage"; without one, all the machine's.
using JobThreads = ScratchProfileTest;

TEST_F(JobThreads, FollowTheProfilesMultiprocessorUsage)
{
    // The count depends on the machine, so the expectation comes from the same function that the
    // test above pins with fixed numbers.
    int const all = concurrentThreads(std::thread::hardware_concurrency(), 100);
    struct Row {
        char const* usage;  // null: none in the profile's "Options"
        int expected;
    };
    // The first row writes an "Options" set without the entry, which must act like 100. "0" must
    // still give one thread, and "1000" must not ask for more than there are.
    Row const rows[] = {{nullptr, all}, {"100", all}, {"0", 1}, {"1000", all}};
    for (Row const& row : rows) {
        util::Parameterized options;
        if (row.usage)
            options.setParam("Multiprocessor Usage", std::atof(row.usage));
        // The options have to be in the profile before setConcurrentThreads runs, because it is
        // given no options and has only the profile to find them in.
        ASSERT_TRUE(m_settings->writeParams("Options", options));
        util::Parameterized params;
        setConcurrentThreads(params);
        EXPECT_EQ(row.expected, params.getParam<int>("Number of Concurrent Threads")) << (row.usage ? row.usage : "none");
    }
}

// A holder file gone (the cache is emptied on New and Open) with collision
// avoidance on: an error and the old toolpath kept, not a toolpath that was
// never checked against the holder.
TEST(Corvane3xOperation, AMissingHolderFileStopsTheJobAndKeepsTheToolpath)
{
    RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
    // A positive result means a toolpath was made, zero that there was nothing to cut, and a
    // negative one that the run failed or was cancelled. The tests below rely on telling these
    // three apart.
    ASSERT_GT(op->regenerate(), 0);
    auto const before = op->getToolpathRecords();
    op->getParamsForWrite().setParam("Holder Dxf Path", std::string("/nonexistent/holder-gone.dxf"));
    op->getParamsForWrite().setParam("Collision Avoidance Mode", 1);
    // Drops whatever the first, successful run reported, so the count below belongs to the failing
    // run alone.
    sink.messages.clear();
    EXPECT_LT(op->regenerate(), 0);
    // This compares shared pointers, not contents: the operation must still hold the very same
    // records object, not an equal one made anew.
    EXPECT_EQ(before, op->getToolpathRecords());
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(MessageSink::Error, sink.messages[0].kind);
    EXPECT_NE(std::string::npos, sink.messages[0].text.find("holder-gone.dxf\" cannot be read"));
    // Avoidance off: the holder is not needed.
    op->getParamsForWrite().setParam("Collision Avoidance Mode", 0);
    EXPECT_GT(op->regenerate(), 0);
}

// Containment drawn on the group holds the tool centre in: a rectangle over
// the left half of the part keeps every move at x <= 0, and without it the
// job cuts both halves.
TEST(Corvane3xOperation, ContainmentChainsHoldTheToolIn)
{
    RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
    // Looks at the end points of linear moves and arcs only; rapids and other record kinds do not
    // count. The pointer form of boost::get returns null when the variant holds another type,
    // which lets the chain try one kind after the other. Without any such move the result stays at
    // -1e30.
    auto largestX = [&] {
        double x = -1e30;
        for (exchange::ToolpathRecord const& r : op->getToolpathRecords()->Records) {
            if (auto m = boost::get<exchange::LinearMove>(&r))
                x = std::max(x, m->endPt[0]);
            else if (auto cw = boost::get<exchange::ArcCW>(&r))
                x = std::max(x, cw->endPt[0]);
            else if (auto ccw = boost::get<exchange::ArcCCW>(&r))
                x = std::max(x, ccw->endPt[0]);
        }
        return x;
    };
    ASSERT_GT(op->regenerate(), 0);
    // The part ends at x = 20, so a larger value shows that the uncontained job passes its right
    // side. Without this check the limit tested below could hold for a job that never went there.
    EXPECT_GT(largestX(), 20.0);

    // List 4 holds the containment chains. The rectangle runs from (-40, -40) to (0, 40) and
    // reaches past the stock, which starts at -30, on three sides, so its edge at x = 0 is the one
    // that limits the job.
    p.geometry->getGeomIdsForWrite(4) = {p.addRectangle(-40, -40, 0, 40)};
    exchange::Corvane3dBoundaries boundaries;
    op->getBoundaries(&boundaries, nullptr);
    // The single rectangle arrives as four boundary entries, so this count follows the pieces of
    // the chain and not the number of chains drawn.
    EXPECT_EQ(4u, boundaries.containmentBoundaries.partBoundaries.size());
    ASSERT_GT(op->regenerate(), 0);
    // The small allowance is for rounding in the end points; a move truly across the edge would
    // exceed it by far.
    EXPECT_LE(largestX(), 1e-6);
}

TEST(Corvane3xOperation, RegeneratesFromItsGroupsMeshes)
{
    RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
    EXPECT_GT(op->regenerate(), 0);
    ASSERT_TRUE(op->getToolpathRecords());
    EXPECT_FALSE(op->getToolpathRecords()->Records.empty());
    // Cavity only: the box part has no cavity, so no toolpath and the message.
    op->setStockSetting(1);
    // Zero rather than a negative code: finding nothing to cut is not a failure, though the user
    // is told. The message is compared in full, so any change to its wording must be made here as
    // well.
    EXPECT_EQ(0, op->regenerate());
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ("No toolpath was generated.\n\nCavity Only is chosen (Part/Stock Settings): the part may have no "
              "cavity the tool can reach.",
              sink.messages.back().text);
}

namespace {

// Puts the job's three input files in the temporary folder and takes them away afterwards. The
// boxes have the size of those in addBoxJob, but here the job itself must create the meshes and
// the operation in the project.
class Job3x : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_params = testing::TempDir() + "ops3x_params.xml";
        m_part = testing::TempDir() + "ops3x_part.stl";
        m_stock = testing::TempDir() + "ops3x_stock.stl";
        // The stream is declared before the archive, so the archive is destroyed first and can
        // still write its closing tag into an open file. The parameter file is complete only once
        // SetUp has returned.
        std::ofstream out(m_params);
        boost::archive::xml_oarchive archive(out);
        util::Parameterized params = mm3xParams();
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
        // The shared pointer to void still destroys the map correctly, because the deleter was
        // fixed when make_shared created it.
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
    // Counted beforehand because the checks below are about what the job adds, not about what the
    // project starts with.
    std::size_t const meshesBefore = componentsOf<component::TriMeshComponent>(p.project).size();
    std::size_t const steps = p.project->getUndoStack().size();
    EXPECT_EQ(0, run({{"params_xml", m_params}, {"part_stl", m_part}, {"stock_stl", m_stock}, {"batch", "1"}}));
    EXPECT_FALSE(p.project->isTransactionOpen());
    // The operation, its two meshes and its toolpath must share one transaction. Were the meshes
    // added in a step of their own, this count would be off and the single undo below would leave
    // them behind.
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    std::vector<boost::shared_ptr<Corvane3xOperation>> ops = componentsOf<Corvane3xOperation>(p.project);
    ASSERT_EQ(1u, ops.size());
    ASSERT_TRUE(ops[0]->getToolpathRecords());
    EXPECT_FALSE(ops[0]->getToolpathRecords()->Records.empty());
    EXPECT_EQ(meshesBefore + 2, componentsOf<component::TriMeshComponent>(p.project).size());
    // Notices other than errors are allowed here, and the text of an offending one is printed with
    // the failure.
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
    // A missing part gives 1, while a file that cannot be read gives -2, here for the parameters
    // and in the next test for a mesh. The two codes must stay distinct.
    EXPECT_EQ(1, run({{"params_xml", m_params}, {"stock_stl", m_stock}, {"batch", "1"}}));
    EXPECT_TRUE(componentsOf<Corvane3xOperation>(p.project).empty());
    EXPECT_EQ(-2, run({{"params_xml", m_params + ".missing"}, {"part_stl", m_part}}));
    EXPECT_TRUE(componentsOf<Corvane3xOperation>(p.project).empty());
    EXPECT_FALSE(p.project->isTransactionOpen());
}

TEST_F(Job3x, AMeshThatCannotBeReadWholeLeavesTheProjectAsItWas)
{
    // The part reads; the stock is cut inside its last facet.
    std::string const cut = testing::TempDir() + "ops3x_cut.stl";
    {
        std::ifstream in(m_stock, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A binary STL file has 84 bytes before its facets and 50 for each of them. For a box of
        // 12 triangles that is 684 bytes; without the last 20 there are 664, which ends inside the
        // last facet, starting at 634. The temporary stream closes at the end of this statement,
        // so the file is complete before the job opens it.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 20);
    }
    RecordingSink sink;
    std::size_t const meshesBefore = componentsOf<component::TriMeshComponent>(p.project).size();
    std::size_t const steps = p.project->getUndoStack().size();
    EXPECT_EQ(-2, run({{"params_xml", m_params}, {"part_stl", m_part}, {"stock_stl", cut}, {"batch", "1"}}));
    // Removed before the checks, since a failing ASSERT would leave the test early and the file
    // behind.
    std::remove(cut.c_str());
    EXPECT_TRUE(componentsOf<Corvane3xOperation>(p.project).empty());
    EXPECT_EQ(meshesBefore, componentsOf<component::TriMeshComponent>(p.project).size());
    // Taking the part mesh out again is not enough: the failed job must not leave an undo step
    // either, or the user would have an undo that does nothing.
    EXPECT_EQ(steps, p.project->getUndoStack().size());
    EXPECT_FALSE(p.project->isTransactionOpen());
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(MessageSink::Error, sink.messages.back().kind);
    EXPECT_NE(std::string::npos, sink.messages.back().text.find("\"" + cut + "\" cannot be read: the file ends inside facet"))
        << sink.messages.back().text;
}

// Each row puts one record on either side, so the result shows how a single pair is judged.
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
    // The allowed radius difference grows with the radius but has a floor: 0.0009 passes at radius
    // 10 and 0.0011 does not, whereas at 0.2 a difference of 0.00005 passes and 0.0002 does not.
    // End points of lines pass at 0.00005 and fail at 0.0002. Two custom records match whatever
    // their text, but a line never matches a custom record here.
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
        // A find result of 0 means that the report begins with this header, which is written
        // whether or not the records differ. The ids 4 and 9 serve as labels only.
        EXPECT_EQ(0u, report.str().find("Comparing ops 4 and 9\nNumber of records: 1 and 1\n"));
    }
    // One more record: different, but no record block.
    exchange::ToolpathRecords a, b;
    a.Records.push_back(line(1));
    // Copied before the second record is added, so record 0 is the same on both sides and only the
    // count can make the difference.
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
    boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
    ASSERT_GT(op->regenerate(), 0);
    std::string const folder = testing::TempDir();
    std::string const dump = folder + "/dump.txt";
    auto readDump = [&] {
        std::ifstream in(dump);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };

    // The run returns 0 when all it compared agrees and 1 otherwise.
    EXPECT_EQ(0, runRegressionRegen(p.project, folder));
    EXPECT_FALSE(isRegressionRunActive());
    std::string text = readDump();
    EXPECT_NE(std::string::npos, text.find("Comparing ops " + std::to_string(op->getId())));
    EXPECT_EQ(std::string::npos, text.find("differs"));
    // The run leaves its regenerated copy in the project beside the source, hence two operations
    // where there was one.
    EXPECT_EQ(2u, componentsOf<Corvane3xOperation>(p.project).size());

    // Alter one stored record of the source: the next run finds it.
    boost::shared_ptr<exchange::ToolpathRecords> altered =
        boost::make_shared<exchange::ToolpathRecords>(*op->getToolpathRecords());
    std::size_t index = 0;
    // Finds the first linear move, whose end point can be shifted; the index is kept because the
    // report names the record by it. The loop relies on the box job having at least one such move.
    while (!boost::get<exchange::LinearMove>(&altered->Records[index]))
        ++index;
    // A shift of 0.01 is well above the 0.0002 that already counts as a difference for line end
    // points, so rounding cannot hide it.
    boost::get<exchange::LinearMove>(altered->Records[index]).endPt[0] += 0.01;
    op->updateToolpathRecords(altered);
    EXPECT_EQ(1, runRegressionRegen(p.project, folder));
    EXPECT_NE(std::string::npos, readDump().find("Record #" + std::to_string(index) + " differs:"));

    // A copy whose regeneration fails counts as a difference, and nothing is asked.
    p.geometry->getGeomIdsForWrite(1).clear();
    // Hands the source a toolpath again after its part has been taken away, so the run has stored
    // records to hold against the copy that cannot be regenerated.
    op->updateToolpathRecords(boost::make_shared<exchange::ToolpathRecords>(*altered));
    std::size_t questions = 0;
    EXPECT_EQ(1, runRegressionRegen(p.project, folder));
    // Adds up the question flags of all messages since the test began, so the two earlier runs
    // must not have asked anything either.
    for (RecordingSink::Message const& m : sink.messages)
        questions += m.question;
    EXPECT_EQ(0u, questions);
    EXPECT_FALSE(p.project->isTransactionOpen());
    std::remove(dump.c_str());
}

// A run that compares nothing (no operation in a group, no geometry tree,
// nowhere to write the report) fails, and says why in its report and to
// the user.
TEST(RegressionRuns, ARunThatComparesNothingFails)
{
    std::string const folder = testing::TempDir() + "/regression-nothing";
    std::filesystem::create_directories(folder);
    // The text in why must appear in the last message and, where a report can be written, in the
    // report too. The function prepare may change the project or replace it altogether, as the
    // case without a geometry tree does.
    struct Case {
        char const* name;
        std::function<void(OperationsProject&)> prepare;
        std::string folder;
        char const* why;
    } const cases[] = {
        {"an empty project", [](OperationsProject&) {}, folder, "no operation in a geometry group"},
        {"operations under the root only",
         [](OperationsProject& p) {
             p.project->setActiveGeomGroupId(p.root->getId());
             p.add2x();
             p.root->getGeomIdsForWrite(6).erase(p.root->getGeomIds(6).begin());
         },
         folder, "no operation in a geometry group"},
        {"no geometry tree", [](OperationsProject& p) { p.project = boost::make_shared<component::Project>(); }, folder,
         "no geometry groups"},
        {"a report folder that does not exist", [](OperationsProject& p) { addBoxJob(p)->regenerate(); },
         folder + "/missing", "cannot be written"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        OperationsProject p;
        c.prepare(p);
        // Takes away the report of the case before, whose text could otherwise satisfy the check
        // below.
        std::filesystem::remove(folder + "/dump.txt");
        EXPECT_EQ(1, runRegressionRegen(p.project, c.folder));
        EXPECT_FALSE(isRegressionRunActive());
        ASSERT_FALSE(sink.messages.empty());
        EXPECT_EQ(MessageSink::Error, sink.messages.back().kind);
        EXPECT_NE(std::string::npos, sink.messages.back().text.find(c.why)) << sink.messages.back().text;
        // The case with the missing folder has no report to read, so there the message alone must
        // carry the reason.
        if (c.folder == folder) {
            std::ifstream in(folder + "/dump.txt");
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_NE(std::string::npos, text.str().find(c.why)) << text.str();
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(StockFromOperations, BoxMeshFacesOutwardsAndBounds)
{
    boost::shared_ptr<Mesh3> box = createBoxMesh({0, 0, 0}, {1, 2, 3});
    ASSERT_EQ(8u, box->vertices.size());
    ASSERT_EQ(12u, box->faces.size());
    for (topo::mesh::TriMeshFacet const& f : box->faces) {
        geom::PointNd<3> a = box->vertices[f.idx[0]], b = box->vertices[f.idx[1]], c = box->vertices[f.idx[2]];
        double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // The vector from the box's centre (0.5, 1, 1.5) to the middle of the facet. The box is
        // convex, so a normal pointing outwards has a positive product with it: a facet on the top
        // at z = 3 gives 1.5 in z, and swapping two of its vertices would turn the sign.
        double out[3] = {(a[0] + b[0] + c[0]) / 3 - 0.5, (a[1] + b[1] + c[1]) / 3 - 1, (a[2] + b[2] + c[2]) / 3 - 1.5};
        EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0);
    }
    auto bounds = computeMeshBounds(*box);
    EXPECT_EQ(geom::PointNd<3>(0, 0, 0), bounds.first);
    EXPECT_EQ(geom::PointNd<3>(1, 2, 3), bounds.second);
    // An empty mesh leaves the lower corner at 1e30 instead of zero, so callers can tell it from a
    // mesh at the origin and must not use it as a size.
    EXPECT_EQ(1e30, computeMeshBounds(Mesh3()).first[0]);
}

TEST(StockFromOperations, SelectedOperationsLeaveAGridMeshInOneUndoStep)
{
    RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
    op->getParamsForWrite().setParam("Bottom Material Z", 0.0);
    ASSERT_GT(op->regenerate(), 0);
    std::size_t const steps = p.project->getUndoStack().size();
    ASSERT_TRUE(createStockFromOperations(p.project, {op->getId()}, 0.0));
    EXPECT_EQ(steps + 1, p.project->getUndoStack().size());
    std::vector<boost::shared_ptr<component::TriGridMeshComponent>> grids =
        componentsOf<component::TriGridMeshComponent>(p.project);
    ASSERT_EQ(1u, grids.size());
    ASSERT_TRUE(grids[0]->getMesh());
    // The tolerance passed was 0, which must not make the grid coarse: more than 100 columns
    // across a stock 60 wide means a spacing of roughly 0.6 or less.
    EXPECT_GT(grids[0]->getMesh()->numX, 100);
    // The grid's bottom lies 1e-8 below the material's bottom at 0. The narrow 1e-12 allowance is
    // what tells that offset from a plain zero.
    EXPECT_NEAR(-1e-8, grids[0]->getParams().getParam<double>("Z Min"), 1e-12);
    // Without a part mesh: nothing made, nothing left open.
    p.geometry->getGeomIdsForWrite(1).clear();
    EXPECT_FALSE(createStockFromOperations(p.project, {op->getId()}, 0.01));
    EXPECT_FALSE(p.project->isTransactionOpen());
    // The one grid is that of the first call; the failed call adds none.
    EXPECT_EQ(1u, componentsOf<component::TriGridMeshComponent>(p.project).size());
}

// The command takes the selected 3-axis operations of the setups and asks
// for the tolerance first; a cancelled question makes nothing.
TEST(StockFromOperations, CommandAsksForTheTolerance)
{
    RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
    ASSERT_GT(op->regenerate(), 0);
    int asked = 0;
    bool answer = false;
    // The asker receives the proposed tolerance through the pointer, writes the chosen one back
    // and returns false for a cancelled question.
    setStockToleranceAsker([&](double* tolerance) {
        ++asked;
        EXPECT_DOUBLE_EQ(0.01, *tolerance);
        *tolerance = 0.0;
        return answer;
    });
    // Nothing selected in a setup: not even a question.
    createStockFromOperation(&p.project);
    EXPECT_EQ(0, asked);
    auto setup = boost::make_shared<component::OperationSetupComponent>();
    p.project->addComponent(setup);
    // The operation must be listed in a setup as well as selected, since the command looks for its
    // operations through the setups.
    setup->getOpIdsForWrite() = {op->getId()};
    component::selectComponent(p.project, op->getId());
    createStockFromOperation(&p.project);
    EXPECT_EQ(1, asked);
    EXPECT_TRUE(componentsOf<component::TriGridMeshComponent>(p.project).empty());
    answer = true;
    createStockFromOperation(&p.project);
    // The asker above captures this test's locals by reference. Left installed, it would be called
    // later with references to variables that no longer exist.
    setStockToleranceAsker(StockToleranceAsker());
    EXPECT_EQ(2, asked);
    EXPECT_EQ(1u, componentsOf<component::TriGridMeshComponent>(p.project).size());
}

// Verifying a whole toolpath step by step leaves the stock that the
// stock-removal job leaves in one go.
TEST(StockFromOperations, VerifyStepsEndWithTheRemovalJobsStock)
{
    RecordingSink sink;
    OperationsProject p;
    boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
    op->getParamsForWrite().setParam("Bottom Material Z", 0.0);
    ASSERT_GT(op->regenerate(), 0);
    ASSERT_TRUE(createStockFromOperations(p.project, {op->getId()}, 0.0));
    boost::shared_ptr<component::TriGridMeshComponent> removal = componentsOf<component::TriGridMeshComponent>(p.project)[0];

    StockVerifyData data;
    data.m_pStockNode = boost::make_shared<graphics::GGridMesh>();
    data.m_operationIds = {op->getId()};
    auto node = boost::make_shared<graphics::GToolpath>(
        boost::make_shared<exchange::ToolpathRecords>(*op->getToolpathRecords()));
    // Both ends start at 0, so no record has been verified yet; updateStockCache moves the end
    // forward as it cuts.
    node->m_firstRecord = node->m_endRecord = 0;
    data.m_toolpathNodes = {node};
    data.m_toolRadius = 5.0;
    // The tool starts where the first record ends. The reference form of boost::get throws if that
    // record is not a rapid move, so the test relies on the toolpath beginning with one.
    data.m_toolPosition = boost::get<exchange::RapidMove>(node->m_records->Records[0]).endPt;
    ASSERT_EQ(0, createInitialStock(p.project, data));
    int const total = static_cast<int>(node->m_records->Records.size());
    data.m_stepCount = 37;
    // The second condition bounds the loop: if a call stopped advancing, the test would end after
    // total + 1 calls and fail on the check below instead of hanging.
    for (int calls = 0; node->m_endRecord < total && calls <= total; ++calls)
        ASSERT_EQ(0, updateStockCache(data));
    EXPECT_EQ(total, node->m_endRecord);
    EXPECT_EQ(0, data.m_collision);

    graphics::TriGridMesh2 const& stepped = *data.m_pStockNode->m_mesh;
    component::TriGridMeshComponent::Grid const& once = *removal->getMesh();
    // Asserted rather than expected, because the loops below index both grids with the same i and
    // j and would run outside the smaller one.
    ASSERT_EQ(once.numX, stepped.numX);
    ASSERT_EQ(once.numY, stepped.numY);
    double worst = 0;
    for (int j = 0; j < once.numY; ++j)
        for (int i = 0; i < once.numX; ++i)
            worst = std::max(worst, double(std::fabs(once.z[j][i] - stepped.z[j][i])));
    EXPECT_LT(worst, 1e-6);
    // The part's top was never cut into.
    EXPECT_GE(stepped.z[stepped.numY / 2][stepped.numX / 2], 20.0f);
}

TEST(MeshWeld, PointsJoinTheFirstKeptPointWithinTheDistance)
{
    Mesh3 mesh;
    double const d = 1.0;
    // Within a distance of 1, point 1 joins point 0. The point at 1.4 is only 0.9 from the one at
    // 0.5, but that one was not kept, so welding does not creep along a chain of close points. The
    // second origin joins the first, and (5, 5, 5) becomes the third kept point.
    mesh.vertices = {{0, 0, 0}, {0.5, 0, 0}, {1.4, 0, 0}, {0, 0, 0}, {5, 5, 5}};
    topo::mesh::TriMeshFacet f;
    f.idx[0] = 0; f.idx[1] = 1; f.idx[2] = 2;
    mesh.faces.push_back(f);
    f.idx[0] = 3; f.idx[1] = 4; f.idx[2] = 2;
    mesh.faces.push_back(f);
    weldMeshVertices(mesh, d);
    ASSERT_EQ(3u, mesh.vertices.size());  // 0.5 joins 0; 1.4 is 1.4 from the kept 0, so it stays
    EXPECT_EQ(geom::PointNd<3>(1.4, 0, 0), mesh.vertices[1]);
    // Facet indices follow the kept points: 0, 1, 2 turns into 0, 0, 1 and 3, 4, 2 into 0, 2, 1.
    // The first facet has collapsed but stays in the list, so the second keeps its position.
    EXPECT_EQ(0, mesh.faces[0].idx[1]);
    EXPECT_EQ(1, mesh.faces[0].idx[2]);
    EXPECT_EQ(0, mesh.faces[1].idx[0]);
    EXPECT_EQ(2, mesh.faces[1].idx[1]);
    Mesh3 exact;
    exact.vertices = {{0, 0, 0}, {1e-12, 0, 0}, {0, 0, 0}};
    // With distance 0 only identical points join: the third vertex merges with the first, while
    // the one 1e-12 away remains.
    weldMeshVertices(exact, 0.0);
    EXPECT_EQ(2u, exact.vertices.size());
}

// The command line's regression run on a saved project, with the program
// and its plug-ins: the report and the regenerated project are written; an
// altered stored record makes the run fail with the record named.
TEST(RegressionRuns, CommandLineRegenOfASavedProject)
{
    std::string const program = std::string(CORVANE_BIN_DIR) + "/CorvaneUniversal";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "the program is not built";
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "regression3x";
    // Clears what an earlier, aborted run may have left, so that an old report cannot pass for a
    // new one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "out");
    std::string const file = (dir / "job.krxc").string();
    RecordingSink sink;
    {
        OperationsProject p;
        boost::shared_ptr<Corvane3xOperation> op = addBoxJob(p);
        ASSERT_GT(op->regenerate(), 0);
        // An imported toolpath after it, under the root where the run skips
        // it: the program must still read it (a dropped entry fails the run).
        p.project->setActiveGeomGroupId(p.root->getId());
        p.project->addComponent(boost::make_shared<component::OperationComponent>());
        ProjectFile::writeFile(file, p.project, ProjectFileThumbnail());
    }
    // Both display variables are removed, so the program has to manage without a window system.
    // The single quotes keep paths with spaces whole, and the log collects standard output and
    // errors for the failure messages.
    std::string const command = "env -u DISPLAY -u WAYLAND_DISPLAY '" + program +
                                "' --batch --regression_regen --regression_dir '" + (dir / "out").string() + "' '" +
                                file + "' > '" + (dir / "log.txt").string() + "' 2>&1";
    auto readText = [](std::filesystem::path const& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code; the code may be extracted only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << readText(dir / "log.txt");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "regression.krxc"));
    EXPECT_NE(std::string::npos, readText(dir / "out" / "dump.txt").find("Comparing ops"));

    // One stored record moved by 0.01.
    {
        UpgraderSettings none;
        ProjectFileReadResult read = ProjectFile::readFile(file, none);
        std::vector<boost::shared_ptr<Corvane3xOperation>> ops = componentsOf<Corvane3xOperation>(read.project);
        ASSERT_EQ(1u, ops.size());
        // The stored records can only be read, so the change is made on a copy that then replaces
        // them.
        auto records = boost::make_shared<exchange::ToolpathRecords>(*ops[0]->getToolpathRecords());
        boost::get<exchange::RapidMove>(records->Records[0]).endPt[0] += 0.01;
        ops[0]->updateToolpathRecords(records);
        // Written over the same file, so the same command line can be run again on the altered
        // project.
        ProjectFile::writeFile(file, read.project, ProjectFileThumbnail());
    }
    status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status)) << readText(dir / "log.txt");
    EXPECT_NE(std::string::npos, readText(dir / "out" / "dump.txt").find("Record #0 differs:"));

    // A project without operations checks nothing: that fails, and the
    // report and the output say why.
    {
        OperationsProject p;
        ProjectFile::writeFile(file, p.project, ProjectFileThumbnail());
    }
    status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status)) << readText(dir / "log.txt");
    EXPECT_NE(std::string::npos, readText(dir / "out" / "dump.txt").find("compared no operation"));
    EXPECT_NE(std::string::npos, readText(dir / "log.txt").find("compared no operation")) << readText(dir / "log.txt");
    std::filesystem::remove_all(dir);
}

namespace {

typedef boost::shared_ptr<topo::mesh::TriMeshFacets<geom::PointNd<3>>> StockMesh;

// What the verification plug-in leaves of the stock after the operations,
// with tools 0.5 larger all round, as the rest operation asks for it.
StockMesh remainingStock(OperationsProject& p, StockMesh const& stock, std::vector<ComponentId> const& ids)
{
    auto request = boost::make_shared<MWRemainingStockData>();
    // A copy, because the result comes back in this same field and the callers use one stock mesh
    // for several requests.
    request->mesh = boost::make_shared<topo::mesh::TriMeshFacets<geom::PointNd<3>>>(*stock);
    request->operationIds = ids;
    // Twice the "Cut Tolerance" of 0.25 that RestJob sets; the two have to change together for
    // this measurement to match the operation's own request.
    request->tolerance = 0.5;
    // Shares ownership with request, so what the plug-in stores in the mesh field can be read from
    // request after the call.
    boost::shared_ptr<void> call = request;
    EXPECT_EQ(0, callPluginFunction2("KRVerify.dll", "getMWRemainingStockData", &p.project, &call))
        << plugin::getLastPluginCallError();
    return request->mesh;
}

// The material of a stock mesh, as the simulation kernel measures it.
double kernelVolume(StockMesh const& mesh)
{
    // Without a mesh or without facets nothing is left of the stock, so it counts as zero volume
    // and no simulation is built from it.
    if (!mesh || mesh->faces.empty())
        return 0;
    return simkit::Simulation(0.25, *mesh).volume();
}

struct RestJob {
    OperationsProject p;
    StockMesh stock = engine3d::fixtures::box(-30, -30, 0, 30, 30, 25);
    boost::shared_ptr<Corvane3xOperation> rough, rest;

    // A part with a 6 mm slot a 10 mm tool cannot enter, roughed with it;
    // then a 4 mm rest operation in the same group.
    RestJob()
    {
        // The verification plug-in as the program ships it.
        plugin::setPluginFolder(CORVANE_BIN_DIR "/Plugins");
        // Two boxes with a gap from x = -3 to x = 3, which makes the slot 6 wide, 40 long and 20
        // deep.
        engine3d::fixtures::Mesh part = engine3d::fixtures::box(-20, -20, 0, -3, 20, 20);
        engine3d::fixtures::addBox(part.get(), 3, -20, 0, 20, 20, 20);
        p.geometry->getGeomIdsForWrite(1) = {addMesh(p, part)};
        p.geometry->getGeomIdsForWrite(2) = {addMesh(p, stock)};
        // Roughing is added first, because the rest operation counts on what comes before it in
        // the group. Both stepovers are 30 percent of their diameters: 3 of 10 and 1.2 of 4.
        rough = add(10.0, 3.0);
        rest = add(4.0, 1.2);
        // Setting 2 makes the operation start from the material the earlier ones left, where
        // setting 1 is the cavity-only choice.
        rest->setStockSetting(2);
    }
    // The plug-in folder is set for the whole process, so it is reset here for the tests that
    // follow.
    ~RestJob() { plugin::setPluginFolder(std::string()); }
    boost::shared_ptr<Corvane3xOperation> add(double diameter, double stepover)
    {
        auto op = boost::make_shared<Corvane3xOperation>();
        op->getParamsForWrite() = mm3xParams();
        op->getParamsForWrite().setParam("Tool Diameter", diameter);
        op->getParamsForWrite().setParam("Side-mill Stepover", stepover);
        // The remaining stock is simulated at half of twice this.
        op->getParamsForWrite().setParam("Cut Tolerance", 0.25);
        // Flutes that reach through the stock (the defaults are an inch tool's).
        op->getParamsForWrite().setParam("Tool Length of Cut", 30.0);
        op->getParamsForWrite().setParam("Tool Overall Length", 40.0);
        p.project->addComponent(op);
        return op;
    }
};

}  // namespace

// A rest operation after a roughing one in the same group machines only what
// the first left (a slot too narrow for the first tool), as the verification
// kernel measures it: the rest job removes what the first job left that the
// smaller tool reaches, and little besides.
TEST(Corvane3xOperation, RestMaterialFollowsTheOperationsBefore)
{
    RecordingSink sink;
    RestJob job;
    // The roughing records have to exist before the rest operation can work out what they left.
    ASSERT_GT(job.rough->regenerate(), 0);
    std::set<ComponentId> parents;
    job.rest->getParents(&parents);
    // The roughing operation counts as a parent of the rest operation although both merely share a
    // group: the link comes from the rest setting and the order.
    EXPECT_EQ(1u, parents.count(job.rough->getId()));
    ASSERT_GT(job.rest->regenerate(), 0);
    std::size_t const restCount = job.rest->getToolpathRecords()->Records.size();

    // The same small tool on the whole stock, after the rough: what it reaches.
    boost::shared_ptr<Corvane3xOperation> full = job.add(4.0, 1.2);
    ASSERT_GT(full->regenerate(), 0);
    // The rest job must stay below a quarter of the records that the same tool needs on the whole
    // stock; a job that ignored the roughing would come close to the full count.
    EXPECT_LT(restCount, full->getToolpathRecords()->Records.size() / 4);

    double const left = kernelVolume(remainingStock(job.p, job.stock, {job.rough->getId()}));
    // Each amount is a difference of two simulated volumes: what roughing left minus what is left
    // once the second operation has cut as well.
    double const byRest = left - kernelVolume(remainingStock(job.p, job.stock, {job.rough->getId(), job.rest->getId()}));
    double const reachable = left - kernelVolume(remainingStock(job.p, job.stock, {job.rough->getId(), full->getId()}));
    // The stock is 60 x 60 x 25 = 90000, so less than about 54000 may remain. This confirms that
    // the roughing was simulated at all, since an uncut stock would make the comparisons below
    // meaningless.
    EXPECT_LT(left, 0.6 * kernelVolume(job.stock));
    // Most of the slot (6 x 40 x 20).
    EXPECT_GT(reachable, 2500.0);
    // The rest job must clear at least 90 percent of what the tool can reach, and the next line
    // caps it at 105 percent, which leaves room for simulation error but not for cutting
    // elsewhere.
    EXPECT_GT(byRest, 0.9 * reachable) << "left " << left;
    EXPECT_LT(byRest, 1.05 * reachable) << "left " << left;
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink.messages.empty()) << sink.messages.front().text;
}

// Cancelling the remaining-stock run ends the regeneration: the rest
// operation keeps the toolpath it had instead of roughing the whole stock.
TEST(Corvane3xOperation, ACancelledRemainingStockKeepsTheToolpath)
{
    RecordingSink sink;
    RestJob job;
    ASSERT_GT(job.rough->regenerate(), 0);
    // A complete run first, so that there is a toolpath to keep when the next one is cancelled.
    ASSERT_GT(job.rest->regenerate(), 0);
    boost::shared_ptr<exchange::ToolpathRecords const> before = job.rest->getToolpathRecords();
    CorvaneResources::DialogFrontEnd cancelling;
    // Stands in for the user pressing cancel: it marks the shared progress data as cancelled and
    // reports the same to the caller.
    cancelling.progress = [](boost::shared_ptr<exchange::ProgressData>& progress, bool) {
        progress->cancel();
        return CorvaneResources::kProgressCancelled;
    };
    CorvaneResources::setDialogFrontEnd(cancelling);
    int const r = job.rest->regenerate();
    // Put back before any check, since the front end is shared with the other tests and with the
    // last regeneration below.
    CorvaneResources::setDialogFrontEnd(CorvaneResources::DialogFrontEnd());
    // The cancel has a code of its own, which sets it apart from the zero of an empty toolpath.
    EXPECT_EQ(-1008, r);
    EXPECT_EQ(before, job.rest->getToolpathRecords());
    // With the dialog back it runs again.
    EXPECT_GT(job.rest->regenerate(), 0);
}
