// Job files: the XML form of 2-axis and 3-axis job inputs, and loading them
// into a project as a new group with an operation whose job runs.
#include "Plugins/Operations/JobFiles.h"
#include "Plugins/Operations/tests/OperationsTestSupport.h"

#include "Component/ProfileSettings.h"
#include "Component/TriGridMeshComponent.h"
#include "Component/TriMeshComponent.h"
#include "Exchange/CorvaneEngines.h"
#include "Exchange/StockCacheText.h"
#include "Plugins/Operations/Corvane3xOperation.h"
#include "Plugins/Operations/Corvane5xOperation.h"
#include "Plugins/Operations/HolderProfile.h"
#include "Plugins/Operations/OperationServices.h"
#include "Plugins/Operations/StockVerify.h"
#include "Plugins/Operations/ToolpathImport.h"
#include "Client/ProjectFile.h"
#include "Platform/Engines/tests/MeshFixtures.h"

#include <boost/archive/xml_oarchive.hpp>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using component::ComponentId;
using operations::test::OperationsProject;
using operations::test::RecordingSink;
using operations::test::componentsOf;

// Declared by hand to match the plug-in's entry point. With C linkage the parameter types are not
// part of the symbol, so the linker would not notice a signature that has drifted apart.
extern "C" int createCorvane3xXMLSTL(plugin::ProjectPtr const* project, boost::shared_ptr<void> const* request);

namespace {

// A loop id of -1 leaves the "Loop Id" entry out altogether, while another negative id, such as
// -7, is stored. The tests need both forms.
exchange::Curve2Ptr line(double x0, double y0, double x1, double y1, int loopId)
{
    exchange::Curve2Ptr curve = geom::createLine<2>({x0, y0}, {x1, y1});
    if (loopId != -1)
        curve->setParam("Loop Id", loopId);
    return curve;
}

// Four lines joined end to end and back to the first corner, counterclockwise when x0 < x1 and y0
// < y1, all with the same loop id, so they load as one closed chain.
void addRectangle(std::vector<exchange::Curve2Ptr>* curves, double x0, double y0, double x1, double y1, int loopId)
{
    curves->push_back(line(x0, y0, x1, y0, loopId));
    curves->push_back(line(x1, y0, x1, y1, loopId));
    curves->push_back(line(x1, y1, x0, y1, loopId));
    curves->push_back(line(x0, y1, x0, y0, loopId));
}

// A test reader of the stock-cache text: "box" a real cache of a box,
// anything else a cache the engine did not make.
void testStockCacheReader(std::string const& text, boost::shared_ptr<void>* cache)
{
    if (text == "box")
        *cache = exchange::createStockCacheFromMesh(engine3d::fixtures::box(-30, -30, 0, 30, 30, 25), 0.0, 1.0);
    else if (!text.empty())
        *cache = boost::make_shared<std::array<std::uint32_t, 64>>();
}

// Gives each test a scratch profile, an empty project and a recording message sink, plus builders
// for inputs that are known to run. The stock-cache reader is process-wide, so it is installed
// after the base has been set up and removed before the base is torn down.
class JobFilesTest : public operations::test::ScratchProfileTest {
protected:
    void SetUp() override
    {
        ScratchProfileTest::SetUp();
        exchange::setStockCacheTextReader(&testStockCacheReader);
    }
    void TearDown() override
    {
        exchange::setStockCacheTextReader(nullptr);
        ScratchProfileTest::TearDown();
    }

    // The stream is closed when the function returns, so the file is complete by the time the
    // caller opens the returned path.
    template <class Input>
    std::string write(char const* name, Input const& input) const
    {
        std::ofstream out(path(name));
        operations::writeInputXML(out, input);
        return path(name);
    }

    exchange::Corvane2dInput pocket2d() const
    {
        exchange::Corvane2dInput input;
        input.parameters = operations::test::mm2xParams();
        // Lies above the top of the material on purpose: the loader sets the bottom itself, and
        // the loading test checks that this 5.0 does not survive.
        input.parameters.setParam("Bottom Material Z", 5.0);
        addRectangle(&input.boundaries.partBoundaries, 0, 0, 40, 30, 0);
        return input;
    }

    exchange::Corvane3dInput box3d() const
    {
        exchange::Corvane3dInput input;
        input.parameters = operations::test::mm3xParams();
        // The part is 40 x 40 x 20 inside stock of 60 x 60 x 25, which leaves 10 to remove on each
        // side and 5 on top.
        input.boundaries.pPartMesh = engine3d::fixtures::box(-20, -20, 0, 20, 20, 20);
        input.boundaries.pMaterialMesh = engine3d::fixtures::box(-30, -30, 0, 30, 30, 25);
        return input;
    }

    OperationsProject doc;
    RecordingSink sink;
};

TEST_F(JobFilesTest, InputsSurviveTheirXmlForm)
{
    exchange::Corvane2dInput in2 = pocket2d();
    // The material rectangle reaches 5 beyond the part on all sides, so the two curve lists differ
    // and a mix-up between them would change what is read back.
    addRectangle(&in2.boundaries.materialBoundaries, -5, -5, 45, 35, 0);
    in2.holderProfile = {{1.0, 0.0}, {1.0, 5.0}};
    exchange::Corvane2dInput out2;
    std::ifstream file2(write("in2.xml", in2));
    operations::readInputXML(file2, out2);
    EXPECT_EQ(out2.parameters, in2.parameters);
    ASSERT_EQ(out2.boundaries.partBoundaries.size(), 4u);
    ASSERT_EQ(out2.boundaries.materialBoundaries.size(), 4u);
    EXPECT_EQ(out2.boundaries.materialBoundaries[2]->getParam<int>("Loop Id"), 0);
    ASSERT_EQ(out2.holderProfile.size(), 2u);
    EXPECT_EQ(out2.holderProfile[1][1], 5.0);

    exchange::Corvane3dInput in3 = box3d();
    addRectangle(&in3.boundaries.containmentBoundaries.partBoundaries, -25, -25, 25, 25, 0);
    exchange::Corvane3dInput out3;
    std::ifstream file3(write("in3.xml", in3));
    operations::readInputXML(file3, out3);
    EXPECT_EQ(out3.parameters, in3.parameters);
    ASSERT_TRUE(out3.boundaries.pPartMesh);
    EXPECT_EQ(out3.boundaries.pPartMesh->vertices, in3.boundaries.pPartMesh->vertices);
    // An absent mesh has to come back as a null pointer and not as an empty mesh, since later code
    // can tell the two apart.
    EXPECT_FALSE(out3.boundaries.pCheckMesh);
    EXPECT_EQ(out3.boundaries.containmentBoundaries.partBoundaries.size(), 4u);

    // A 2-axis file is no 3-axis record.
    exchange::Corvane3dInput wrong;
    std::ifstream again(write("in2b.xml", in2));
    EXPECT_ANY_THROW(operations::readInputXML(again, wrong));
}

TEST_F(JobFilesTest, LoopIdsAreNumberedDenselyAndNegativeOnesJoinNoChain)
{
    exchange::Corvane2dBoundaries b;
    // Ids 2, 0, 2, -7, none and 1000000. The large one shows that chains are made per id in use
    // and not per number up to the highest; -7 and the line without an id are added as curves but
    // join no chain.
    b.partBoundaries = {line(0, 0, 1, 0, 2), line(1, 0, 1, 1, 0), line(1, 1, 0, 0, 2), line(5, 5, 6, 6, -7),
                        line(7, 7, 8, 8, -1), line(9, 9, 9, 10, 1000000)};
    b.materialBoundaries = {line(0, 0, 9, 0, 0), line(9, 0, 0, 0, 0)};
    boost::shared_ptr<component::GeomGroupComponent> group = doc.addGroup();
    operations::addBoundaryChains(doc.project, group, b);

    // Part ids 0, 2 and 1000000 give three chains; material id 0 the fourth.
    std::vector<ComponentId> const& chains = group->getGeomIds(4);
    ASSERT_EQ(chains.size(), 4u);
    std::vector<std::size_t> sizes;
    for (ComponentId id : chains) {
        auto chain = component::test::as<component::CurveChainComponent>(doc.project, id);
        ASSERT_TRUE(chain);
        EXPECT_TRUE(chain->isClosed());
        sizes.push_back(chain->getCurveIds().size());
    }
    // Chains come in ascending id order with the part first: id 0 has one line, id 2 has two
    // although they are not adjacent in the list, and id 1000000 has one. The material's id 0
    // stays apart from the part's id 0.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 1, 2}));
    auto material = component::test::as<component::CurveChainComponent>(doc.project, chains[3]);
    EXPECT_EQ(material->getFlags(), (std::vector<int>{2, 2}));
    auto curve = component::test::as<component::CurveComponent>(doc.project, material->getCurveIds()[0]);
    EXPECT_EQ(curve->getParams().getParam<int>("Color"), 0xFFFF);
    // Every curve is in the project, chained or not.
    EXPECT_EQ(componentsOf<component::CurveComponent>(doc.project).size(), 8u);
}

TEST_F(JobFilesTest, TwoAxisJobLoadsAsOneUndoStepWithItsToolpath)
{
    // Taken before the load, so the test can show that a new group became the active one and that
    // the whole load cost a single undo step.
    ComponentId const activeBefore = doc.project->getActiveGeomGroupId();
    std::size_t const steps = doc.project->getUndoStack().size();
    operations::loadCorvane2xJobFile(doc.project, write("pocket.xml", pocket2d()));
    for (RecordingSink::Message const& m : sink.messages)
        EXPECT_NE(MessageSink::Error, m.kind) << m.text;
    EXPECT_FALSE(doc.project->isTransactionOpen());
    EXPECT_EQ(doc.project->getUndoStack().size(), steps + 1);

    auto ops = componentsOf<Corvane2xOperation>(doc.project);
    ASSERT_EQ(ops.size(), 1u);
    // Whatever the file held, the bottom is one depth of cut below the top.
    EXPECT_EQ(ops[0]->getParams().getParam<double>("Bottom Material Z"), -2.0);
    EXPECT_EQ(ops[0]->getParams().getParam<double>("Tool Diameter"), 6.0);
    ASSERT_TRUE(ops[0]->getToolpathRecords());
    EXPECT_FALSE(ops[0]->getToolpathRecords()->Records.empty());
    // The toolpath was made during the load from the same geometry, so the operation must not be
    // marked as out of date.
    EXPECT_FALSE(ops[0]->needsRegen());

    auto group = component::test::as<component::GeomGroupComponent>(doc.project, doc.project->getActiveGeomGroupId());
    ASSERT_TRUE(group);
    EXPECT_NE(group->getId(), activeBefore);
    ASSERT_EQ(group->getGeomIds(4).size(), 1u);
    // The operation regenerates from the chains it was given.
    EXPECT_EQ(ops[0]->getGeomIds(4), group->getGeomIds(4));

    // One undo has to take back the operation and the chains together, because group, curves,
    // chains and operation were added in the same transaction.
    doc.project->undo();
    EXPECT_TRUE(componentsOf<Corvane2xOperation>(doc.project).empty());
    EXPECT_TRUE(componentsOf<component::CurveChainComponent>(doc.project).empty());
}

TEST_F(JobFilesTest, FailedTwoAxisJobAsksWhetherToKeepTheOperation)
{
    exchange::Corvane2dInput input = pocket2d();
    input.parameters.setParam("Tool Diameter", 50.0);  // wider than the pocket
    std::string const path = write("wide.xml", input);
    // The state to compare with after the user declines: neither a component nor a changed active
    // group may remain.
    ComponentId const active = doc.project->getActiveGeomGroupId();
    int const components = doc.project->getNumComponents();

    // The sink's answer stands for the user's reply. A "no" discards all that the load added; a
    // "yes" commits the operation without a toolpath.
    sink.answer = false;
    operations::loadCorvane2xJobFile(doc.project, path);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_TRUE(sink.messages.back().question);
    EXPECT_EQ(doc.project->getNumComponents(), components);
    EXPECT_EQ(doc.project->getActiveGeomGroupId(), active);
    EXPECT_FALSE(doc.project->isTransactionOpen());

    sink.answer = true;
    operations::loadCorvane2xJobFile(doc.project, path);
    auto ops = componentsOf<Corvane2xOperation>(doc.project);
    // Exactly one operation also shows that the declined load of the same file left nothing
    // behind.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_FALSE(ops[0]->getToolpathRecords() && !ops[0]->getToolpathRecords()->Records.empty());
    EXPECT_FALSE(doc.project->isTransactionOpen());
}

TEST_F(JobFilesTest, RefusedJobsSayWhyInsteadOfAnInternalError)
{
    exchange::Corvane2dInput flat = pocket2d();
    // Two different stages refuse: a setting that is invalid in itself, and one that is formally
    // valid but raises the floor of the cut far above the material's top at z = 25.
    flat.parameters.setParam("Plunge Clearance", -1.0);
    exchange::Corvane3dInput buried = box3d();
    buried.parameters.setParam("Z Stock to Leave", 1e9);
    sink.answer = false;
    operations::loadCorvane2xJobFile(doc.project, write("refused.xml", flat));
    operations::loadCorvane3xJobFile(doc.project, write("buried.xml", buried));
    // One message for each load, in the order of the calls. The reason has to be in that message,
    // because there is no second one to carry it.
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_NE(sink.messages[0].text.find("\"Plunge Clearance\" must not be negative"), std::string::npos)
        << sink.messages[0].text;
    EXPECT_NE(sink.messages[1].text.find("No toolpath was generated: the material's top (z = 25) is not above"),
              std::string::npos)
        << sink.messages[1].text;
    for (RecordingSink::Message const& m : sink.messages)
        EXPECT_EQ(m.text.find("internal error"), std::string::npos) << m.text;
}

// A 5-axis job file: its meshes become components of a new group beside a
// 5-axis operation with the file's parameters; the file holds no floor, so
// the job says so and the operation stays without a toolpath. A 2-axis file
// is no 5-axis job: nothing is added.
TEST_F(JobFilesTest, FiveAxisJobMakesItsMeshesAndSaysWhyItCannotRun)
{
    exchange::Corvane5xInput input;
    // The parameters of the 3-axis box serve as a base, and the stepover is changed to 1.25 so
    // that the check below proves the value came from the file.
    input.parameters = box3d().parameters;
    input.parameters.setParam("Stepover", 1.25);
    input.boundaries.pPartMesh = box3d().boundaries.pPartMesh;
    input.boundaries.pMaterialMesh = box3d().boundaries.pMaterialMesh;
    input.boundaries.pCheckMesh = engine3d::fixtures::box(40, 40, 0, 41, 41, 1);
    int const before = doc.project->getNumComponents();
    operations::loadCorvane5xJobFile(doc.project, write("five.xml", input));
    EXPECT_FALSE(doc.project->isTransactionOpen());
    auto ops = componentsOf<Corvane5xOperation>(doc.project);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_DOUBLE_EQ(1.25, ops[0]->getParams().getParam<double>("Stepover"));
    EXPECT_EQ(3u, componentsOf<component::TriMeshComponent>(doc.project).size());
    EXPECT_EQ(before + 5, doc.project->getNumComponents());  // group, operation, three meshes
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_NE(std::string::npos, sink.messages[0].text.find("no floor")) << sink.messages[0].text;

    // Cleared, and the component count taken again, so the 2-axis file is judged against the
    // project as the first load left it.
    sink.messages.clear();
    int const after = doc.project->getNumComponents();
    operations::loadCorvane5xJobFile(doc.project, write("two.xml", pocket2d()));
    EXPECT_EQ(after, doc.project->getNumComponents());
    EXPECT_FALSE(doc.project->isTransactionOpen());
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_NE(std::string::npos, sink.messages[0].text.find("Cannot load the job file")) << sink.messages[0].text;
}

TEST_F(JobFilesTest, ThreeAxisJobMakesItsMeshesAndKeepsItsHolderInTheCache)
{
    exchange::Corvane3dInput input = box3d();
    input.boundaries.pCheckMesh = engine3d::fixtures::box(40, 40, 0, 41, 41, 1);
    // The containment loop has an id and the material line below has none, so one chain is
    // expected in the group although five curves are added.
    addRectangle(&input.boundaries.containmentBoundaries.partBoundaries, -40, -40, 40, 40, 3);
    input.boundaries.materialBoundaries.push_back(line(-30, -30, 30, -30, -1));
    input.holderProfile = {{3.0, 30.0}, {3.0, 40.0}, {15.0, 50.0}};
    std::string const path = write("box.xml", input);

    // Loaded twice so that the second load has the chance to overwrite the holder file of the
    // first. The component totals below therefore count both loads.
    operations::loadCorvane3xJobFile(doc.project, path);
    operations::loadCorvane3xJobFile(doc.project, path);
    for (RecordingSink::Message const& m : sink.messages)
        EXPECT_NE(MessageSink::Error, m.kind) << m.text;

    auto ops = componentsOf<Corvane3xOperation>(doc.project);
    ASSERT_EQ(ops.size(), 2u);
    ASSERT_TRUE(ops[0]->getToolpathRecords());
    EXPECT_FALSE(ops[0]->getToolpathRecords()->Records.empty());

    // Each load keeps the holder in a file of its own in the cache.
    std::string holders[2];
    for (int i = 0; i < 2; ++i) {
        holders[i] = ops[i]->getParams().getParam<std::string>("Holder Dxf Path");
        // The path points into the cache folder of the scratch profile, not beside the job file,
        // so the operation does not depend on where the job came from.
        EXPECT_EQ(std::filesystem::path(holders[i]).parent_path(), std::filesystem::path(m_settings->getCacheFolder()));
        EXPECT_EQ(ops[i]->getParams().getParam<int>("Collision Avoidance Mode"), 1);
        // Reading the stored DXF back with the regular reader proves the round trip: three profile
        // points are written as connected lines and are chained into the same three points.
        HolderProfileHelper back;
        back.path = holders[i];
        back.tolerance = 0.01;
        operations::readHolderProfileInto(back);
        ASSERT_EQ(back.profile.size(), 3u);
        EXPECT_EQ(back.profile[2][1], 50.0);
    }
    EXPECT_NE(holders[0], holders[1]);

    auto group = component::test::as<component::GeomGroupComponent>(doc.project, doc.project->getActiveGeomGroupId());
    ASSERT_TRUE(group);
    // Geometry types 1, 2 and 3 are the part, stock and check meshes; type 4 holds the boundary
    // chains. The active group is that of the second load, so one mesh of each type shows that the
    // loads do not share a group.
    for (int type : {1, 2, 3})
        EXPECT_EQ(group->getGeomIds(type).size(), 1u) << type;
    auto stock = component::test::as<component::TriMeshComponent>(doc.project, group->getGeomIds(2)[0]);
    EXPECT_EQ(stock->getParams().getParam<int>("Translucent"), 1);
    auto check = component::test::as<component::TriMeshComponent>(doc.project, group->getGeomIds(3)[0]);
    EXPECT_EQ(check->getParams().getParam<int>("Color"), 0xFF0000);
    EXPECT_EQ(group->getGeomIds(4).size(), 1u);
    // Four containment lines and the record's own material line, per load.
    EXPECT_EQ(componentsOf<component::CurveComponent>(doc.project).size(), 10u);
    EXPECT_TRUE(componentsOf<component::TriGridMeshComponent>(doc.project).empty());
}

TEST_F(JobFilesTest, HolderSettingsFollowTheFile)
{
    exchange::Corvane3dInput input = box3d();
    input.parameters.setParam("Tool Diameter", -1.0);  // the job fails at once
    // The file already asks for a collision mode, so its 2 must stay; the file in the previous
    // test ended up with mode 1.
    input.parameters.setParam("Collision Avoidance Mode", 2);
    input.holderProfile = {{3.0, 30.0}, {3.0, 40.0}};
    operations::loadCorvane3xJobFile(doc.project, write("mode2.xml", input));
    // One point makes no line and so no holder. No DXF is written for it, and the path that the
    // file itself names is left as it stands.
    input.holderProfile = {{3.0, 30.0}};
    input.parameters.setParam("Holder Dxf Path", std::string("kept.dxf"));
    operations::loadCorvane3xJobFile(doc.project, write("onepoint.xml", input));

    auto ops = componentsOf<Corvane3xOperation>(doc.project);
    // The checks below rely on the operations being listed in the order in which they were loaded.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->getParams().getParam<int>("Collision Avoidance Mode"), 2);
    EXPECT_FALSE(ops[0]->getParams().getParam<std::string>("Holder Dxf Path").empty());
    EXPECT_EQ(ops[1]->getParams().getParam<std::string>("Holder Dxf Path"), "kept.dxf");
    // A failed job keeps its operation, without a toolpath, and says why.
    EXPECT_FALSE(ops[1]->getToolpathRecords() && !ops[1]->getToolpathRecords()->Records.empty());
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_NE(sink.messages.back().text.find("tool diameter"), std::string::npos) << sink.messages.back().text;
}

TEST_F(JobFilesTest, StockCacheBecomesAGridMeshOnlyWhenTheEngineGivesOne)
{
    // Archives write an empty cache text: the file is edited as a user
    // would to hand a cache over.
    auto withCache = [&](char const* name, char const* text) {
        std::ostringstream out;
        operations::writeInputXML(out, box3d());
        std::string xml = out.str();
        std::string const empty = "<stockCache></stockCache>";
        // The lambda returns a string, so it cannot use a fatal check. If the element were not
        // found, the replace below would throw std::out_of_range and end the test.
        std::size_t const at = xml.find(empty);
        EXPECT_NE(at, std::string::npos);
        xml.replace(at, empty.size(), std::string("<stockCache>") + text + "</stockCache>");
        return writeText(name, xml);
    };
    // A cache that the engine did not make is skipped without giving up the load: the operation is
    // there, just without a grid mesh.
    operations::loadCorvane3xJobFile(doc.project, withCache("foreign.xml", "foreign"));
    EXPECT_EQ(componentsOf<Corvane3xOperation>(doc.project).size(), 1u);
    EXPECT_TRUE(componentsOf<component::TriGridMeshComponent>(doc.project).empty());

    operations::loadCorvane3xJobFile(doc.project, withCache("box.xml", "box"));
    auto grids = componentsOf<component::TriGridMeshComponent>(doc.project);
    // The first load added no grid, so this single one belongs to the second.
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0]->getParams().getParam<int>("Color"), 0x8080);
    ASSERT_TRUE(grids[0]->getMesh());
}

TEST_F(JobFilesTest, BadFilesAreReportedAndChangeNothing)
{
    exchange::Corvane2dInput noTop = pocket2d();
    // This file parses without trouble and fails later, when the loader needs the top to place the
    // bottom of the cut. It covers a refusal after the reading has succeeded.
    noTop.parameters.removeParam("Top Material Z");
    struct Case {
        bool threeAxis;
        std::string path;
    };
    std::vector<Case> const cases = {
        {false, (m_folder / "missing.xml").string()},
        {false, writeText("broken.xml", "<?xml version=\"1.0\"?>\n<boost_serialization signature=")},
        {false, write("notop.xml", noTop)},
        {true, write("twoaxis.xml", pocket2d())},
        {true, writeText("empty.xml", "")},
    };
    // Measured once, before all the cases. A component or undo step left by one row would
    // therefore make that row and the following ones fail.
    ComponentId const active = doc.project->getActiveGeomGroupId();
    int const components = doc.project->getNumComponents();
    std::size_t const steps = doc.project->getUndoStack().size();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        sink.messages.clear();
        if (c.threeAxis)
            operations::loadCorvane3xJobFile(doc.project, c.path);
        else
            operations::loadCorvane2xJobFile(doc.project, c.path);
        // A single message that names the file: the user has to learn which file failed, and must
        // not be told twice.
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_NE(sink.messages[0].text.find(c.path), std::string::npos) << sink.messages[0].text;
        EXPECT_EQ(doc.project->getNumComponents(), components);
        EXPECT_EQ(doc.project->getActiveGeomGroupId(), active);
        EXPECT_EQ(doc.project->getUndoStack().size(), steps);
        EXPECT_FALSE(doc.project->isTransactionOpen());
    }
}

// Files that once cut the part, hung, crashed or ran out of memory: each is
// refused with a message naming what is wrong, and no toolpath is made.
TEST_F(JobFilesTest, DamagedFilesAreRefusedNamingTheSettingOrElement)
{
    // Replaces the fixture's test reader with the real parser, since two of the job files carry
    // damaged cache text. TearDown removes it as it does the other.
    exchange::setStockCacheTextReader(&exchange::fromStringToStockCache);
    // Names the entry point a file is meant for, because job files, toolpath files and the two
    // forms of stock cache are read by different functions.
    enum Load { ThreeAxisJob, ToolpathXml, StockCacheText, StockCacheFile };
    struct Case {
        char const* file;
        Load load;
        std::vector<char const*> said;
    };
    // The texts must name the cause and not just the failure. A depth of cut of 1e-12 over a
    // height of 25 - 0.5 = 24.5 would ask for about 2.45e13 levels, and a grid of 20000 x 20000
    // has 4e8 cells. In the XML rows the declared count is compared with the items really there,
    // such as 12 faces for a box.
    std::vector<Case> const cases = {
        {"job3x-cut-tolerance-1e-300.xml", ThreeAxisJob, {"grid steps", "Cut Tolerance"}},
        {"job3x-depth-of-cut-1e-12.xml", ThreeAxisJob, {"levels", "stands 24.5 high, from z = 0.5 to z = 25", "Depth of Cut"}},
        {"job3x-face-count-huge.xml", ThreeAxisJob, {"damaged XML", "<faces> counts 2000000000 items but holds 12"}},
        {"job3x-holder-point-1e300.xml", ThreeAxisJob, {"holder profile's point", "1e+300"}},
        {"job3x-side-mill-stepover-1e-300.xml", ThreeAxisJob, {"tool steps", "Side-mill Stepover"}},
        {"job3x-stock-cache-cell-1e300.xml", ThreeAxisJob, {"grid steps", "Cut Tolerance"}},
        {"job3x-stock-cache-huge-grid.xml", ThreeAxisJob, {"grid of 20000 x 20000 cells"}},
        {"job3x-vertex-count-huge.xml", ThreeAxisJob, {"damaged XML", "<vertices> counts 100000000 items but holds 8"}},
        {"stock-cache-binary-signature-length.cache", StockCacheFile, {"no stock cache of this program, or its records are damaged"}},
        {"stock-cache-text-huge-grid.txt", StockCacheText, {"grid of 20000 x 20000 cells"}},
        {"toolpath-xml-count-huge.xml", ToolpathXml, {"damaged XML", "<Records> counts 100000000 items but holds 9"}},
    };
    std::filesystem::path const folder = std::filesystem::path(CORVANE_SOURCE_DIR) / "Exchange/tests/data/fuzz/job-files";
    std::size_t files = 0;
    // Counts the regular files in the folder, so a sample added without a row, or a row whose file
    // is gone, is noticed before the cases run.
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file();
    EXPECT_EQ(files, cases.size()) << "every damaged file has its row";
    // Answering "yes" keeps a failed operation in the project, which gives the check for missing
    // toolpaths at the end of the loop something to look at.
    sink.answer = true;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        std::string const path = (folder / c.file).string();
        sink.messages.clear();
        switch (c.load) {
        case ThreeAxisJob:
            operations::loadCorvane3xJobFile(doc.project, path);
            break;
        case ToolpathXml:
            operations::loadToolpathXMLFile(doc.project, path);
            break;
        case StockCacheFile:
            EXPECT_FALSE(operations::loadStockCacheFile(doc.project, path));
            break;
        case StockCacheText: {
            std::ifstream in(path);
            std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            exchange::StockCache cache;
            // The parser throws instead of talking to the user. Its text is put into the sink's
            // list, so the checks after the switch work alike for all four kinds of load.
            try {
                exchange::fromStringToStockCache(text, &cache);
                ADD_FAILURE() << "read";
            } catch (std::runtime_error const& e) {
                sink.messages.push_back({MessageSink::Error, e.what(), false});
            }
            // A refused text must leave the caller's cache empty, with no partly built one in it.
            EXPECT_FALSE(cache);
            break;
        }
        }
        // The expected parts may be spread over several messages, so they are searched for in the
        // joined text.
        std::string said;
        for (RecordingSink::Message const& m : sink.messages)
            said += m.text + "\n";
        for (char const* part : c.said)
            EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
        EXPECT_FALSE(doc.project->isTransactionOpen());
        // The project is kept from row to row, so operations from earlier rows are looked at
        // again; none of them may have gained a toolpath.
        for (auto const& op : componentsOf<component::OperationComponent>(doc.project))
            EXPECT_FALSE(op->getToolpathRecords() && !op->getToolpathRecords()->Records.empty()) << said;
    }
}

TEST_F(JobFilesTest, CommandsAskForTheFileAndRedraw)
{
    int redraws = 0;
    operations::setRedrawHook([&] { ++redraws; });
    std::string const path = write("pocket.xml", pocket2d());
    bool answer = false;
    // Fills in the path even when it returns false, which shows that the command goes by the
    // returned answer and not by whether the string is empty.
    operations::setXmlFileAsker([&](std::string* chosen) {
        *chosen = path;
        return answer;
    });
    EXPECT_EQ(operations::loadCorvane2xXML(doc.project), 0);
    EXPECT_TRUE(componentsOf<Corvane2xOperation>(doc.project).empty());
    // The view is redrawn after a cancelled command too, and cancelling still returns 0 because it
    // is not an error.
    EXPECT_EQ(redraws, 1);
    answer = true;
    EXPECT_EQ(operations::loadCorvane2xXML(doc.project), 0);
    EXPECT_EQ(componentsOf<Corvane2xOperation>(doc.project).size(), 1u);
    // Both hooks refer to local variables of this test, so they must be gone before it returns.
    operations::setXmlFileAsker(operations::XmlFileAsker());
    operations::setRedrawHook(std::function<void()>());
}

}  // namespace

// A command-line 3-axis job, a 3-axis job file and a CL file in one project:
// every component entry reads back from the saved project.
TEST_F(JobFilesTest, ProjectOfAllThreeLoadsReadsBackWhole)
{
    std::string const params = path("params.xml");
    {
        std::ofstream out(params);
        boost::archive::xml_oarchive archive(out);
        util::Parameterized p = operations::test::mm3xParams();
        archive << boost::serialization::make_nvp("params", p);
    }
    engine3d::fixtures::writeBinaryStl(path("part.stl"), *engine3d::fixtures::box(-20, -20, 0, 20, 20, 20));
    engine3d::fixtures::writeBinaryStl(path("stock.stl"), *engine3d::fixtures::box(-30, -30, 0, 30, 30, 25));
    // The request crosses the C interface as a shared_ptr<void>, which keeps no type that the
    // callee could check. The object behind it therefore has to be exactly the map type that the
    // entry point expects.
    boost::shared_ptr<void> request = boost::make_shared<std::map<std::string, std::string>>(
        std::map<std::string, std::string>{{"params_xml", params}, {"part_stl", path("part.stl")},
                                           {"stock_stl", path("stock.stl")}});
    ASSERT_EQ(0, createCorvane3xXMLSTL(&doc.project, &request));

    exchange::Corvane3dInput input = box3d();
    input.boundaries.pCheckMesh = engine3d::fixtures::box(40, 40, 0, 41, 41, 1);
    addRectangle(&input.boundaries.containmentBoundaries.partBoundaries, -40, -40, 40, 40, 3);
    input.boundaries.materialBoundaries.push_back(line(-30, -30, 30, -30, -1));
    // Gives the project an operation whose settings name a holder file, so the saved project also
    // covers what a job with a holder adds.
    input.holderProfile = {{3.0, 30.0}, {3.0, 40.0}, {15.0, 50.0}};
    operations::loadCorvane3xJobFile(doc.project, write("box.xml", input));
    operations::loadToolpathCLSFFile(doc.project, writeText("path.cls", "GOTO/0,0,10\nGOTO/10,0,0\nCIRCLE/10,10,0,0,0,1,10\nGOTO/20,10,0\n"));
    for (RecordingSink::Message const& m : sink.messages)
        EXPECT_NE(MessageSink::Error, m.kind) << m.text;

    std::stringstream file;
    client::ProjectFile::write(file, doc.project, client::ProjectFileThumbnail());
    // Moves past the first 8 bytes of the written project, because readArchive expects the stream
    // to stand at the start of the archive.
    file.seekg(8);
    client::ProjectFileReadResult back = client::ProjectFile::readArchive(file);
    // Both checks are needed: the reader can drop an entry it cannot restore and still return a
    // project, and the equal component count shows that nothing was lost on the writing side.
    EXPECT_EQ(0u, back.droppedEntries);
    EXPECT_EQ(doc.project->getNumComponents(), back.project->getNumComponents());
}
