// The toolpath dump's text, byte for byte, for a small worked-out toolpath;
// which operations it lists; and the command's file and viewer.
#include "Common/Util/ParamNames.h"
#include "Component/OperationComponent.h"
#include "Component/OperationSetupComponent.h"
#include "Component/Project.h"
#include "Component/Selection.h"
#include "Component/tests/OperationTestSupport.h"
#include "Plugins/PathKit/ToolpathDump.h"
#include "Plugins/PathKit/tests/PostTestSupport.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace pathkit;
using pathkit::test::pt;

namespace {

// A project with helpers for operations that carry a given toolpath. The feeds set here decide how
// the moves are sorted: those at 200 count as high feed, those at 100 as plain feed.
struct DumpProject {
    boost::shared_ptr<component::OperationComponent> addOperation(std::string const& name,
                                                                  std::vector<exchange::ToolpathRecord> const& records)
    {
        auto op = p.addOperation();
        // The parameters and the records are changed within one transaction, which must be ended
        // before the operation is used.
        p.project->beginTransaction("operation");
        op->getParamsForWrite().setParam(util::paramNames::Name, name);
        op->getParamsForWrite().setParam(util::paramNames::Feedrate, 100.0);
        op->getParamsForWrite().setParam(util::paramNames::HighFeedrate, 200.0);
        auto r = boost::make_shared<exchange::ToolpathRecords>();
        // The records are copied, so several operations can be filled from the same constant
        // table.
        r->Records.assign(records.begin(), records.end());
        op->updateToolpathRecords(r);
        p.project->endTransaction(true);
        op->buildModelGNode();
        return op;
    }
    component::test::StructuredProject p;
};

// Rapid down 4 at 400 (twice the high feed): 0.6 s; plunge 2 and a cut of
// 50 at 100: 1.2 s and 30 s; half a circle of radius 50 at the high feed
// 200: 50 pi / 200 min = 47.1239 s; rapid up 6: 0.9 s.
std::vector<exchange::ToolpathRecord> const smallToolpath = {
    exchange::RapidMove{pt(0, 0, 5)},       exchange::RapidMove{pt(0, 0, 1)},
    exchange::FeedRate{100},                exchange::LinearMove{pt(0, 0, -1)},
    exchange::LinearMove{pt(30, 40, -1)},   exchange::FeedRate{200},
    exchange::ArcCCW{pt(-30, -40, -1), 50}, exchange::RapidMove{pt(-30, -40, 5)},
};

}  // namespace

// The first rapid has no known start, so it adds no length or time: the rapids are 4 + 6 = 10 long
// and take 1.5 s at 400. With 31.2 s of feed and 47.1239 s of high feed the total is 79.8239 s,
// and the lengths add up as 10 + 52 + 157.08 = 219.08.
TEST(ToolpathDump, TextOfASmallToolpath)
{
    DumpProject d;
    auto op = d.addOperation("Pocket", smallToolpath);
    std::ostringstream out;
    writeToolpathDump(d.p.project, {op->getId()}, out);
    // The project gives out the id, so the expected text takes it from the operation instead of
    // fixing a number.
    std::string const id = std::to_string(int(op->getId()));
    EXPECT_EQ("Dumping toolpath information for 1 toolpaths\n"
              "\n"
              "Operation #" + id + " Name: Pocket\n"
              "Total cycle time: 0:01:19.82 (79.8239 seconds)\n"
              "Rapid cycle time: 0:00:01.50 (1.5 seconds)\n"
              "Feed cycle time: 0:00:31.20 (31.2 seconds)\n"
              "High Feed cycle time: 0:00:47.12 (47.1239 seconds)\n"
              "Total path length: 219.08\n"
              "Rapid path length: 10\n"
              "Feed path length: 52\n"
              "High Feed path length: 157.08\n"
              "\n"
              "Number of records: 8\n"
              "Record# 0: Rapid move to (0, 0, 5)\n"
              "Record# 1: Rapid move to (0, 0, 1)\n"
              "Record# 2: Feed rate change to 100\n"
              "Record# 3: Linear move from (0, 0, 1) to (0, 0, -1) feed 100\n"
              "Record# 4: Linear move from (0, 0, -1) to (30, 40, -1) feed 100\n"
              "Record# 5: Feed rate change to 200\n"
              "Record# 6: CCW arc from (30, 40, -1) to (-30, -40, -1) radius 50 feed 200\n"
              "Record# 7: Rapid move to (-30, -40, 5)\n",
              out.str());

    // The machine's own rapid rates, per axis: 4 and 6 down and up at 120
    // a minute are 2 s and 3 s.
    d.p.project->beginTransaction("rapids");
    // Both rapids with a length run along Z, so the XY rate must not affect the time; a large
    // value would show if it were used by mistake.
    op->getParamsForWrite().setParam(util::paramNames::XYRapidFeedRate, 5000.0);
    op->getParamsForWrite().setParam(util::paramNames::ZRapidFeedRate, 120.0);
    d.p.project->endTransaction(true);
    std::ostringstream rapids;
    writeToolpathDump(d.p.project, {op->getId()}, rapids);
    // Just the rapid line is looked for. The whole text is added to the message so that a failure
    // shows what was written.
    EXPECT_NE(std::string::npos, rapids.str().find("Rapid cycle time: 0:00:05.00 (5 seconds)\n")) << rapids.str();
}

// Follows the command from an empty selection, through the order of the operations and the written
// file, to a folder that does not exist.
TEST(ToolpathDump, ListsTheSelectedOperationsOnceEachAndWritesTheFile)
{
    DumpProject d;
    auto a = d.addOperation("A", smallToolpath);
    auto b = d.addOperation("B", {});
    auto c = d.addOperation("C", smallToolpath);
    std::string const dir = test::scratchFolder("dump");
    std::vector<std::string> opened, errors;
    // The viewer and the error message are passed in as callbacks, so the test records the calls
    // instead of opening a window.
    auto open = [&opened](std::string const& path) { opened.push_back(path); };
    auto error = [&errors](std::string const& text) { errors.push_back(text); };

    // Nothing is selected yet, so the command is unavailable, and calling it anyway gives an empty
    // path and leaves no file.
    EXPECT_FALSE(canDumpToolpathInfo(d.p.project));
    EXPECT_EQ("", dumpToolpathInfo(d.p.project, dir, open, error));
    EXPECT_FALSE(std::filesystem::exists(dir + "/dumpToolpathInfo.txt"));

    // A setup earlier in the pass lists its selected operations in its own
    // order; they are not listed again.
    d.p.project->beginTransaction("setup");
    auto setup = boost::make_shared<component::OperationSetupComponent>();
    d.p.project->addComponent(setup);
    // The setup names C before A, the reverse of the order in which they were added, so the list
    // shows which of the two orders was followed.
    setup->getOpIdsForWrite() = {c->getId(), a->getId()};
    d.p.project->endTransaction(true);
    // The operations are selected but the setup is not.
    component::selectComponents(d.p.project, std::vector<component::ComponentId>{a->getId(), b->getId(), c->getId()});
    EXPECT_TRUE(canDumpToolpathInfo(d.p.project));
    std::vector<component::ComponentId> const listed = toolpathDumpOperations(d.p.project);
    // The setup was added last, so the pass meets the operations first.
    EXPECT_EQ((std::vector<component::ComponentId>{a->getId(), b->getId(), c->getId()}), listed);

    std::string const path = dumpToolpathInfo(d.p.project, dir, open, error);
    EXPECT_EQ(dir + "/dumpToolpathInfo.txt", path);
    // The viewer is called exactly once, with the same path that the command returns.
    EXPECT_EQ(std::vector<std::string>{path}, opened);
    std::string const text = test::readFile(path);
    // Position 0 means that the file starts with this line. The count covers B too, although it
    // has no records.
    EXPECT_EQ(0u, text.find("Dumping toolpath information for 3 toolpaths\n"));
    // The operation without records.
    EXPECT_NE(std::string::npos, text.find("Name: B\nTotal cycle time: 0:00:00.00 (0 seconds)\n"));
    // B has no record lines, so its count is followed by a blank line and the heading of the next
    // operation.
    EXPECT_NE(std::string::npos, text.find("\nNumber of records: 0\n\nOperation #"));

    // A folder that cannot be written: said, and nothing opened.
    opened.clear();
    // The parent folder does not exist, so the file cannot be created. The result is then an empty
    // path, as with an empty selection, but this time with a message.
    EXPECT_EQ("", dumpToolpathInfo(d.p.project, dir + "/missing/folder", open, error));
    EXPECT_TRUE(opened.empty());
    // The list of errors is not cleared between the calls, so a size of 1 also shows that the
    // empty selection and the successful dump reported nothing.
    ASSERT_EQ(1u, errors.size());
    EXPECT_NE(std::string::npos, errors[0].find("dumpToolpathInfo.txt"));
}

// The counterpart of the case above: here the setup is added first, so the pass meets it before
// its operations. It lists B and then A, and both are skipped when the pass reaches them.
TEST(ToolpathDump, ASetupBeforeItsOperationsListsThemInItsOrder)
{
    component::test::StructuredProject p;
    p.project->beginTransaction("setup");
    auto setup = boost::make_shared<component::OperationSetupComponent>();
    p.project->addComponent(setup);
    auto a = boost::make_shared<component::OperationComponent>();
    auto b = boost::make_shared<component::OperationComponent>();
    p.project->addComponent(a);
    p.project->addComponent(b);
    // The order is the reverse of both the adding and the selecting below, so the expected result
    // can come from the setup alone.
    setup->getOpIdsForWrite() = {b->getId(), a->getId()};
    p.project->endTransaction(true);
    a->buildModelGNode();
    b->buildModelGNode();
    component::selectComponents(p.project, std::vector<component::ComponentId>{a->getId(), b->getId()});
    EXPECT_EQ((std::vector<component::ComponentId>{b->getId(), a->getId()}), toolpathDumpOperations(p.project));
}
