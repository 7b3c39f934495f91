// What the kernel reports during a cut, as the user sees it, and the
// plug-in's start with and without a kernel.
#include "Plugins/KRVerify/VerifyDiagnostics.h"
#include "Plugins/KRVerify/tests/RegistrationRecorder.h"
#include "Plugins/KRVerify/tests/VerifyTestHost.h"

#include "Platform/SimKit/tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace krverify;
using namespace krverify::test;

// The first two rows swap stock and tool and expect the same text, so the order of that pair does
// not matter. Tool against holder involves neither stock, fixture nor target and gets the general
// kStringCollision.
TEST(VerifyDiagnostics, CollisionMessagesByBodyPair)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    struct Case {
        int a, b;
        int message;
    } const cases[] = {
        {kBodyStock, kBodyTool, kStringStockTool},       {kBodyTool, kBodyStock, kStringStockTool},
        {kBodyStock, kBodyHolder, kStringStockHolder},   {kBodyFixture, kBodyTool, kStringFixtureTool},
        {kBodyHolder, kBodyFixture, kStringFixtureHolder}, {kBodyTarget, kBodyTool, kStringTargetTool},
        {kBodyTarget, kBodyHolder, kStringTargetHolder}, {kBodyTool, kBodyHolder, kStringCollision},
    };
    for (Case const& c : cases)
        EXPECT_EQ(collisionMessageId(c.a, c.b), c.message) << c.a << " " << c.b;
    // The shank has no texts of its own: it counts as holder.
    EXPECT_EQ(bodyKind(simkit::Body::Shank), kBodyHolder);

    // Faster than the operation's feed with the high-speed check on: only
    // the stock's texts change.
    state->checkCollisionsAtHighSpeed = 1;
    state->feedRate = 100;
    state->currentFeedRate = 100;
    EXPECT_EQ(collisionMessageId(kBodyTool, kBodyStock), kStringStockTool);
    // The comparison is strict: 100 against the operation's 100 keeps the ordinary text, 150
    // changes it.
    state->currentFeedRate = 150;
    EXPECT_EQ(collisionMessageId(kBodyTool, kBodyStock), kStringStockToolHighSpeed);
    EXPECT_EQ(collisionMessageId(kBodyStock, kBodyHolder), kStringStockHolderHighSpeed);
    EXPECT_EQ(collisionMessageId(kBodyFixture, kBodyTool), kStringFixtureTool);
    EXPECT_EQ(verifyString(kStringStockToolHighSpeed),
              "Stock and tool high speed collision detected! Toolpath record #");
}

// A rapid through the stock on the real kernel: the run pauses and the
// status bar names the pair and the record.
TEST(VerifyDiagnostics, KernelCollisionPausesAndNamesTheRecord)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    state->stopOnCollision = 1;
    state->recordNumber = 12;
    state->installSimulation(std::make_unique<simkit::Simulation>(0.5, simkit_test::box(0, 0, 0, 40, 40, 20)));
    simkit::ToolSpec tool;
    tool.diameter = 6;
    tool.lengthOfCut = 15;
    tool.overallLength = 40;
    state->simulation->selectTool(state->simulation->addTool(tool));
    // The start must be clear of the stock: with radius 3 the tool reaches x -7, and the stock
    // begins at x 0.
    state->simulation->setPose(simkit::V3(-10, 20, 10), simkit::V3(0, 0, 1));
    state->simulation->moveLinear(simkit::V3(50, 20, 10), simkit::V3(0, 0, 1), simkit::Interaction::CollideOnly, 12);

    EXPECT_TRUE(collisionDetected.load());
    EXPECT_TRUE(state->stopRequested.load());
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    // At first touch the tool's axis is still at x -3, outside the tolerance of 1, so the stored
    // position is the contact on the stock's face, not the tool's tip.
    EXPECT_NEAR(collisionPosition[0], 0, 1.0);
    ASSERT_EQ(host.texts("status0"), (std::vector<std::string>{"Stock and tool collision detected! Toolpath record #12"}));
    EXPECT_EQ(host.shown.back().colour, kStatusEventColour);
    EXPECT_EQ(host.images.back(), std::make_pair(true, true));

    // With "Stop on Collision" off nothing is reported.
    collisionDetected = false;
    // The flag, the pending Pause and the shown texts outlast the first move; left in place they
    // would fail the checks below.
    clearVerifyCommands();
    host.shown.clear();
    state->stopOnCollision = 0;
    state->simulation->setPose(simkit::V3(-10, 30, 10), simkit::V3(0, 0, 1));
    state->simulation->moveLinear(simkit::V3(50, 30, 10), simkit::V3(0, 0, 1), simkit::Interaction::CollideOnly, 13);
    EXPECT_FALSE(collisionDetected.load());
    EXPECT_FALSE(isVerifyCommandPending(Pause));
    EXPECT_TRUE(host.shown.empty());
}

TEST(VerifyDiagnostics, GougeAlwaysPausesAndKeepsItsPoint)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    // The list may already hold points of earlier gouges, so the test compares with the count
    // before and reads the last entry.
    std::size_t const before = gougePointsSoFar().size();
    simkit::Gouge gouge;
    gouge.place = simkit::V3(1, 2, 3);
    onKernelGouge(gouge);
    EXPECT_TRUE(gougeDetected.load());
    ASSERT_EQ(gougePointsSoFar().size(), before + 1);
    EXPECT_EQ(gougePointsSoFar().back()[2], 3.0);
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    EXPECT_EQ(host.texts("status0"), (std::vector<std::string>{"Gouge detected!"}));
}

namespace {

// The outcome of the kernel's start is kept in the state. Dropping the state first makes
// getMWVerifyState build a new one that tries the start again; otherwise the outcome of an earlier
// start would be registered.
std::vector<std::string> registrations(bool debug)
{
    plugin::CustomPluginInterface rec = recordingHost();
    dropMWVerifyState();
    registerVerifyCommands(&rec, getMWVerifyState()->kernelStarted, debug);
    return registrationLines();
}

}  // namespace

TEST(VerifyStartUp, TheToolbarsOnlyWithAStartedKernel)
{
    VerifyTestHost host;
    std::vector<std::string> const started = registrations(false);
    // The checked indexes mark the groups' edges: a toolbar at 0 with buttons from 1 to 11, the
    // context entry at 12, the second toolbar at 13 and the last button at 16. An added button
    // shifts all entries after it.
    ASSERT_EQ(started.size(), 17u);
    EXPECT_EQ(started[0], "toolbar 1002 3 shown");
    EXPECT_EQ(started[1], "button3 verifyStop");
    EXPECT_EQ(started[11], "button3 verifyExport");
    EXPECT_EQ(started[12], "context verifyPlay Verify|204 verifyPlayFilter");
    EXPECT_EQ(started[13], "toolbar 1009 256 hidden");
    EXPECT_EQ(started[16], "button256 verifyDisplayModeWireframe");
    EXPECT_TRUE(host.texts("message").empty());

    // The switch makes the start fail: no toolbar, no command, the start's
    // box; the debug command stays.
    setenv("CORVANE_SIMKIT_START_FAILURE", "1", 1);
    // The start happens inside this call, so the variable must be set before it; it is unset
    // straight after so that later starts in this process can succeed.
    std::vector<std::string> const failed = registrations(true);
    unsetenv("CORVANE_SIMKIT_START_FAILURE");
    EXPECT_EQ(failed, (std::vector<std::string>{
                          "menu verifyMWRemainingStock Debug|1000|MachineWorks Remaining Stock verification|304"}));
    EXPECT_EQ(host.texts("message"),
              (std::vector<std::string>{"LiInitialise error: Error starting up module SimKit."}));

    // The hook stands in for the switch.
    setKernelStartHook([] { return kKernelStartFailed; });
    // With debug false not even the debug command remains.
    EXPECT_TRUE(registrations(false).empty());
    setKernelStartHook(nullptr);
    // Removing the hook does not change the existing state: it keeps the failed outcome until it
    // is dropped, and the next state starts normally.
    EXPECT_TRUE(getMWVerifyState()->kernelStarted == false);
    dropMWVerifyState();
    EXPECT_TRUE(getMWVerifyState()->kernelStarted);
}
