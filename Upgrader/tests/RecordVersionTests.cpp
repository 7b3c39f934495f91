// Records of every older class version, written by builds of the records at
// those versions (tests/upgrader-fixtures), read by the upgrader and found
// in what it wrote as the newest layout says.
#include "Exchange/ToolpathRecords.h"
#include "Upgrader/Conversion.h"
#include "Upgrader/OperationRecords.h"
#include "Upgrader/tests/UpgraderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using component::ComponentId;
typedef std::vector<ComponentId> Ids;

namespace {


// Written by the named writer, converted by the upgrader, read back.
boost::shared_ptr<component::Project> convertedFixture(std::string const& writer, std::string const& option = "")
{
    const fs::path path = fs::path(std::getenv("TMPDIR")) / (writer + option + ".older");
    std::vector<std::string> args = {std::string(CORVANE_BIN_DIR) + "/../tests/upgrader-fixtures/" + writer};
    if (!option.empty())
        args.push_back(option);
    args.push_back(path.string());
    EXPECT_EQ(upgradertest::run(args), 0);
    EXPECT_EQ(upgradertest::run({upgradertest::upgraderProgram(), path.string()}), 0);
    std::ifstream in(path, std::ios::binary);
    return upgrader::readPortableArchive(in);
}

template <class T>
boost::shared_ptr<T> as(boost::shared_ptr<component::Project> const& project, ComponentId id)
{
    return boost::dynamic_pointer_cast<T>(project->getComponent(id));
}

bool hasParam(CorvaneOperation const& op, const char* name) { return op.getParams().hasParam(name); }
double realParam(CorvaneOperation const& op, const char* name) { return op.getParams().getParam<double>(name); }

}  // namespace

// Component records of version 0 read with the defaults of the fields they
// lack (an axes' active flag copies its world flag) and are written whole.
TEST(OlderRecords, ComponentsOfVersionZeroGetTheDefaultsOfLaterFields)
{
    auto project = convertedFixture("OldestRecordsWriter");
    ASSERT_TRUE(project);
    EXPECT_TRUE(as<component::AxesComponent>(project, 2)->isActive);
    EXPECT_FALSE(as<component::AxesComponent>(project, 3)->isActive);
    EXPECT_EQ(as<component::CurveChainComponent>(project, 4)->chainTol, 0.001);
    EXPECT_EQ(as<component::CurveComponent>(project, 5)->owningEdgeId, -1);
    auto setup = as<component::OperationSetupComponent>(project, 6);
    EXPECT_EQ(setup->opIds, (Ids{20, 21, 22}));
    EXPECT_EQ(setup->machiningAxesId, -1);
    EXPECT_TRUE(setup->stockIds.empty());
    EXPECT_EQ(setup->stockType, 2);
    auto pc = as<component::ProjectComponent>(project, 0);
    EXPECT_EQ(pc->viewerIds, Ids{1});
    EXPECT_EQ(pc->activeOperationSetupId, -1);
    EXPECT_EQ(pc->worldAxesId, -1);
    EXPECT_EQ(as<component::ShellComponent>(project, 7)->trf, geom::Transform());
    EXPECT_EQ(as<component::ShellComponent>(project, 7)->model, "a shell as text");
    EXPECT_EQ(as<component::TriGridMeshComponent>(project, 8)->trf, geom::Transform());
    EXPECT_TRUE(as<component::TriMeshComponent>(project, 9)->normals.empty());
    EXPECT_EQ(as<component::TriMeshComponent>(project, 9)->owningFaceId, -1);
}

// The operation records of each older version, with the parameter
// conversions that reading them applies.
TEST(OlderRecords, OperationsOfEveryVersionReadAsTheNewestLayout)
{
    struct Case {
        const char* writer;
        bool oldBase;            // CorvaneOperation below 2: four flutes
        int rampOverride;        // none stored in version 0
        bool setupAndAxes;       // the ids survived the operation's base record
        bool toolLengths;        // CorvaneOperation below 4
        bool bottomFromDepth;    // 2x of version 0
        Ids checkIds;            // 3x
        bool splitStock;         // 3x below 5
        bool keepStockToLeave;   // 3x of version 6
        Ids boundaryChains;      // 5x
        Ids stockIds;            // 5x
    };
    const Case cases[] = {
        {"OldestRecordsWriter", true, 0, false, true, true, {}, true, false, {}, {}},
        {"MiddleRecordsWriter", true, 7, true, true, false, {7}, true, false, {4}, {}},
        {"LaterRecordsWriter", false, 7, true, true, false, {7}, true, false, {}, {}},
        {"LatestRecordsWriter", false, 7, true, false, false, {7}, false, false, {4}, {9}},
        {"CurrentRecordsWriter", false, 7, true, false, false, {7}, false, true, {4}, {9}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.writer);
        auto project = convertedFixture(c.writer);
        ASSERT_TRUE(project);
        auto op2 = as<Corvane2xOperation>(project, 20);
        auto op3 = as<Corvane3xOperation>(project, 21);
        auto op5 = as<Corvane5xOperation>(project, 22);
        ASSERT_TRUE(op2 && op3 && op5);
        for (CorvaneOperation* op : {static_cast<CorvaneOperation*>(op2.get()), static_cast<CorvaneOperation*>(op3.get()),
                                     static_cast<CorvaneOperation*>(op5.get())}) {
            EXPECT_EQ(op->sideMillOnly, 1);
            EXPECT_EQ(op->overrideRampSpindleSpeed, c.rampOverride);
            EXPECT_EQ(hasParam(*op, "Tool Num Flutes"), c.oldBase);
            EXPECT_EQ(op->setupId, c.setupAndAxes ? 6 : -1);
            EXPECT_EQ(op->axesId, c.setupAndAxes ? 2 : -1);
            ASSERT_TRUE(op->records);
            EXPECT_EQ(op->records->Records.size(), 1u);
            EXPECT_FALSE(op->needsRegen);
            EXPECT_EQ(hasParam(*op, "Tool Length of Cut"), c.toolLengths);
            if (c.toolLengths) {
                EXPECT_DOUBLE_EQ(realParam(*op, "Tool Length of Cut"), 1.875);
                EXPECT_DOUBLE_EQ(realParam(*op, "Tool Overall Length"), 2.25);
            }
        }
        EXPECT_EQ(op2->chainIds, Ids{4});
        EXPECT_EQ(hasParam(*op2, "Bottom Material Z"), c.bottomFromDepth);
        if (c.bottomFromDepth) {
            EXPECT_DOUBLE_EQ(realParam(*op2, "Bottom Material Z"), -2.0);
        }

        EXPECT_EQ(op3->partIds, Ids{5});
        EXPECT_TRUE(op3->materialIds.empty());
        EXPECT_EQ(op3->checkIds, c.checkIds);
        EXPECT_EQ(hasParam(*op3, "Stock to Leave"), c.keepStockToLeave);
        EXPECT_DOUBLE_EQ(realParam(*op3, "XY Stock to Leave"), c.splitStock ? 0.02 : 0.5);
        EXPECT_DOUBLE_EQ(realParam(*op3, "Z Stock to Leave"), c.splitStock ? 0.02 : 0.6);

        EXPECT_EQ(op5->floorIds, std::vector<Ids>{(Ids{3, 4})});
        EXPECT_EQ(op5->boundaryChainIds, c.boundaryChains);
        EXPECT_EQ(op5->stockIds, c.stockIds);

        // A version-0 pocket without its depth cannot be brought up to date:
        // it alone is left out, and the entry after it is read.
        EXPECT_EQ(!project->getComponent(23), c.bottomFromDepth);
        EXPECT_TRUE(as<component::LayerComponent>(project, 24));
    }
}

// The project and the components of its map in the library's oldest
// shared-pointer layout convert to what the current layout converts to.
TEST(OlderRecords, TheOldestPointerLayoutReadsAsTheCurrentOne)
{
    for (const char* writer : {"OldestRecordsWriter", "CurrentRecordsWriter"}) {
        SCOPED_TRACE(writer);
        auto oldest = convertedFixture(writer, "--oldest-pointers");
        auto current = convertedFixture(writer);
        ASSERT_TRUE(oldest && current);
        current->getComponents().erase(23);  // not in the oldest layout's file
        EXPECT_EQ(oldest->getComponents().size(), current->getComponents().size());
        std::ostringstream a(std::ios::binary), b(std::ios::binary);
        upgrader::writePortableArchive(a, oldest);
        upgrader::writePortableArchive(b, current);
        EXPECT_EQ(a.str(), b.str());
    }
}
