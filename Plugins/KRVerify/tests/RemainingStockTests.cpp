// The remaining stock for other plug-ins: a whole run on the kernel with no
// view, the progress object the caller's dialog polls, and cancelling.
#include "Plugins/KRVerify/RemainingStock.h"
#include "Plugins/KRVerify/SimulationScene.h"
#include "Plugins/KRVerify/VerifyCutters.h"
#include "Plugins/KRVerify/tests/VerifyTestHost.h"

#include "Common/Util/OptionKeys.h"
#include "Common/Util/ParamNames.h"
#include "Component/ProfileSettings.h"
#include "Component/TriMeshComponent.h"
#include "GeomImpl/StockMeshes.h"
#include "Platform/Resources/ProgressDialogs.h"
#include "Platform/SimKit/Simulation.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace krverify;
using namespace krverify::test;

namespace {

typedef boost::shared_ptr<topo::mesh::TriMesh3> MeshPtr;

MeshPtr boxMesh(double x1, double y1, double z1)
{
    auto mesh = boost::make_shared<topo::mesh::TriMesh3>();
    topo::mesh::makeBoxMesh(geom::PointNd<3>(0, 0, 0), geom::PointNd<3>(x1, y1, z1), *mesh);
    return mesh;
}

// A profile of its own with "Loop Simulation" and "Stop on Collision" on,
// which a remaining-stock run must not heed.
struct LoopingProfile {
    LoopingProfile()
        : folder(std::filesystem::temp_directory_path() / ("krverify-rest-" + std::to_string(::getpid())))
    {
        ProfileSettings::Roots roots;
        roots.userConfig = (folder / "config").string();
        roots.machineConfig = (folder / "machine").string();
        roots.cache = (folder / "cache").string();
        std::filesystem::create_directories(folder / "cache");
        auto settings = boost::make_shared<ProfileSettings>(roots);
        settings->setProfile("Default");
        util::Parameterized options;
        options.setParam(util::optionKeys::LoopSimulation, 1);
        options.setParam(util::optionKeys::StopOnCollision, 1);
        settings->writeParams(util::optionKeys::Options, options);
        previous = getProfileSettings();
        setProfileSettings(settings);
    }
    ~LoopingProfile()
    {
        setProfileSettings(previous);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    boost::shared_ptr<ProfileSettings> previous;
};

}  // namespace

// A slot, a rapid down into the stock, a second slot from there: the run
// neither stops at the rapid nor loops, and the stock it gives back lacks
// both slots, cut by tools the tolerance larger all round.
TEST(RemainingStock, AWholeRunOnTheKernelGivesTheStockBack)
{
    LoopingProfile profile;
    resetVerifyHostHooks();
    std::vector<std::string> shown;
    verifyHostHooks().statusText = [&](std::string const& text, int, unsigned) { shown.push_back(text); };
    verifyHostHooks().message = [&](std::string const& c, std::string const& t) { shown.push_back(c + ": " + t); };
    verifyHostHooks().playStopImage = [](bool, bool) {};
    verifyHostHooks().enableCommands = [] {};
    verifyHostHooks().restoreViewRendering = [] {};
    test::useKernelCutters();
    clearVerifyCommands();
    dropMWVerifyState();

    component::test::StructuredProject p;
    auto op = p.addOperation();
    util::Parameterized& params = op->getParamsForWrite();
    params.setParam("Stepover", 2.0);
    params.setParam("Depth of Cut", 1.0);
    params.setParam("Top Material Z", 10.0);
    params.setParam("Tool Diameter", 6.0);
    params.setParam("Tool Corner Radius", 0.0);
    params.setParam("Feedrate", 100.0);
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    records->Records = {rapid(5, 10, 20), feed(100),       linear(5, 10, 8),   linear(35, 10, 8), rapid(35, 10, 20),
                        rapid(5, 30, 20), rapid(5, 30, 5), linear(35, 30, 5), rapid(35, 30, 20)};
    p.project->beginTransaction("records");
    op->updateToolpathRecords(records);
    p.project->endTransaction(true);

    MWRemainingStockData request;
    request.mesh = boxMesh(40, 40, 10);
    request.operationIds = {op->getId()};
    request.tolerance = 0.1;
    ASSERT_EQ(0, getMWRemainingStockData(p.project, request));
    ASSERT_TRUE(request.mesh);
    ASSERT_FALSE(request.mesh->faces.empty());
    double const left = simkit::Simulation(0.25, *request.mesh).volume();
    // Tools of 6.2 mm: the first slot 2 deep, the second (from the rapid's
    // hole) 5 deep, each 30 long with round ends.
    double const slots = (30 * 6.2 + 3.14159 * 3.1 * 3.1) * (2 + 5);
    EXPECT_NEAR(40 * 40 * 10 - slots, left, 20);
    // The rapid into the stock is no reason to stop here.
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                             [](std::string const& s) { return s.find("Fatal") != std::string::npos; }));

    // The run's end empties the state for the next run.
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    EXPECT_TRUE(state->operationIds.empty());
    EXPECT_EQ(0.0, state->toolOffset);
    EXPECT_FALSE(state->remainingStockMesh);
    EXPECT_FALSE(verificationActive.load());

    // Nothing to start from: 1, the request as it was.
    MWRemainingStockData empty;
    empty.operationIds = {op->getId()};
    EXPECT_EQ(1, getMWRemainingStockData(p.project, empty));
    empty.mesh = boost::make_shared<topo::mesh::TriMesh3>();
    EXPECT_EQ(1, getMWRemainingStockData(p.project, empty));
    // A stock with no inside is no stock: the set-up's 1.
    MWRemainingStockData flat;
    flat.mesh = boxMesh(40, 40, 0);
    flat.operationIds = {op->getId()};
    EXPECT_EQ(1, getMWRemainingStockData(p.project, flat));

    dropMWVerifyState();
    resetVerifyHostHooks();
    resetVerifyWorkerHooks();
}

TEST(RemainingStock, ProgressFollowsTheRecordsOfTheRun)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    MWRemainingStockProgressData progress;
    state->totalRecordCount = 1000;
    state->recordNumber = 500;
    progress.updateProgress();
    EXPECT_DOUBLE_EQ(50.0, progress.getProgress());
    double shown = 0;
    progress.getTexts().getParam(util::paramNames::ProgressComputingRemainingStock, &shown);
    EXPECT_DOUBLE_EQ(0.5, shown);
    state->recordNumber = 1000;
    progress.updateProgress();
    EXPECT_EQ(exchange::ProgressData::kFinished, progress.getProgress());

    // No records: done at once.
    MWRemainingStockProgressData none;
    state->totalRecordCount = 0;
    none.updateProgress();
    EXPECT_EQ(exchange::ProgressData::kFinished, none.getProgress());

    // Cancel: Stop goes before everything else pending.
    MWRemainingStockProgressData cancelled;
    postVerifyCommand(Play);
    postVerifyCommand(WriteRemainingStock);
    cancelled.cancel();
    EXPECT_EQ(exchange::ProgressData::kCancelled, cancelled.getProgress());
    EXPECT_EQ(Stop, pendingVerifyCommands().front());
}

// Cancelled before the stock was written: the request comes back without a
// mesh, and the result is still 0.
TEST(RemainingStock, ACancelledRunGivesNoStock)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = host.runOf({rapid(0, 0, 20), linear(10, 10, 5), linear(20, 10, 5)});
    std::vector<component::ComponentId> const ids = state->operationIds;
    auto op = host.project.project->getComponent(ids.front());
    for (char const* name : {"Stepover", "Depth of Cut", "Tool Diameter"})
        op->getParamsForWrite().setParam(name, 2.0);
    op->getParamsForWrite().setParam("Tool Corner Radius", 0.0);
    op->getParamsForWrite().setParam("Top Material Z", 10.0);
    state->operationIds.clear();
    state->project.reset();
    // The first record waits for the cancel, so the run cannot end first.
    std::atomic<bool> cancelled{false};
    host.onApply = [&](int) {
        for (int i = 0; i < 500 && !cancelled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    CorvaneResources::DialogFrontEnd cancelling;
    cancelling.progress = [&](boost::shared_ptr<exchange::ProgressData>& progress, bool) {
        progress->cancel();
        cancelled = true;
        return CorvaneResources::kProgressCancelled;
    };
    CorvaneResources::setDialogFrontEnd(cancelling);
    MWRemainingStockData request;
    request.mesh = boxMesh(40, 40, 10);
    request.operationIds = ids;
    request.tolerance = 0.5;
    int const r = getMWRemainingStockData(host.project.project, request);
    CorvaneResources::setDialogFrontEnd(CorvaneResources::DialogFrontEnd());
    EXPECT_EQ(0, r);
    EXPECT_FALSE(request.mesh);
    EXPECT_FALSE(verificationActive.load());
}
