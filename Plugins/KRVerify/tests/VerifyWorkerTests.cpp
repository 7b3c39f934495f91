// The worker's queue and loop on a host with no view: which commands run,
// in which order, and how a run ends.
#include "Plugins/KRVerify/tests/VerifyTestHost.h"

#include "Client/SliderButton.h"
#include "Platform/SimKit/tests/MeshFixtures.h"

#include <gtest/gtest.h>

using namespace krverify;
using namespace krverify::test;

TEST(VerifyQueue, ServesTheSmallestCodeAndKeepsOneEntryPerCode)
{
    VerifyTestHost host;
    auto first = boost::make_shared<PickPoint>();
    first->x = 1;
    auto second = boost::make_shared<PickPoint>();
    second->x = 2;
    postVerifyCommand(Play);
    postVerifyCommand(Play);
    postVerifyCommand(Pick, first);
    postVerifyCommand(Pick, second);
    postVerifyCommand(Pause);
    EXPECT_EQ(pendingVerifyCommands(), (std::vector<int>{Pick, Pause, Play}));
    EXPECT_TRUE(isVerifyCommandPending(Pause));
    cancelVerifyCommand(Pause);
    EXPECT_FALSE(isVerifyCommandPending(Pause));

    // The later payload replaced the earlier one.
    std::pair<int, boost::shared_ptr<void>> taken = takeVerifyCommand();
    EXPECT_EQ(taken.first, Pick);
    EXPECT_EQ(static_cast<PickPoint*>(taken.second.get())->x, 2);
    postVerifyCommand(Stop);
    EXPECT_EQ(takeVerifyCommand().first, Stop);
    clearVerifyCommands();
    EXPECT_TRUE(pendingVerifyCommands().empty());
}

TEST(VerifyWorker, PlayPostedTwicePlaysEachRecordOnce)
{
    VerifyTestHost host;
    host.runOf({rapid(0, 0, 10), feed(50), linear(10, 0, 0), linear(10, 10, 0)});
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    postVerifyCommand(Play);
    EXPECT_EQ(runVerifyWorker(), 0);

    EXPECT_EQ(host.applied, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(cursor.load(), 4);
    // The end of the last operation shows the play images again; Stop ends
    // the run and gives the commands back.
    ASSERT_FALSE(host.images.empty());
    EXPECT_EQ(host.images.back(), std::make_pair(true, true));
    EXPECT_FALSE(verificationActive.load());
    EXPECT_EQ(host.commandsEnabled, 1);
    EXPECT_EQ(host.viewRestored, 1);
    EXPECT_TRUE(pendingVerifyCommands().empty());
}

// A collision found while record 1 is cut posts Pause: it is served before
// the Play the tick posted again, so record 2 is never applied.
TEST(VerifyWorker, PauseDuringPlayStopsBeforeTheNextRecord)
{
    VerifyTestHost host;
    host.runOf({rapid(0, 0, 10), linear(10, 0, 0), linear(10, 10, 0), linear(0, 10, 0)});
    host.onApply = [](int index) {
        if (index == 1)
            postVerifyCommand(Pause);
    };
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    runVerifyWorker();
    EXPECT_EQ(host.applied, (std::vector<int>{0, 1}));
    EXPECT_EQ(cursor.load(), 2);
}

TEST(VerifyWorker, StepForwardAppliesRecordsUpToTheNextMove)
{
    VerifyTestHost host;
    exchange::ToolAxis axis;
    axis.axis = geom::VecNd<3>(0, 0, 1);
    exchange::SpindleSpeed spindle;
    spindle.speed = 1000;
    host.runOf({feed(50), spindle, exchange::CustomRecord{"<rapid>"}, axis, linear(10, 0, 0), feed(80), feed(90)});
    postVerifyCommand(BeginRun);
    postVerifyCommand(StepForward);
    runVerifyWorker();
    EXPECT_EQ(host.applied, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(cursor.load(), 6);

    // With no move left, a step applies the rest and stops after the last.
    host.applied.clear();
    boost::shared_ptr<MWVerifyState> state = host.runOf({linear(1, 0, 0), feed(80), feed(90)});
    int steps = 0;
    host.onApply = nullptr;
    verifyWorkerHooks().idle = [&steps] { postVerifyCommand(++steps < 3 ? StepForward : Stop); };
    postVerifyCommand(BeginRun);
    runVerifyWorker();
    EXPECT_EQ(host.applied, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(cursor.load(), 4);
}

// A paused run asks for no redraw while its picture stays as drawn (the
// view's next frame request finds nothing new); the next step asks for the
// frame itself.
TEST(VerifyWorker, APausedRunRedrawsOnlyWhatChanged)
{
    VerifyTestHost host;
    host.runOf({rapid(0, 0, 10), linear(10, 0, 0), linear(10, 10, 0)});
    std::size_t drawnUpTo = 0;
    int redraws = 0, idles = 0;
    std::vector<int> redrawsAtIdle;
    verifyWorkerHooks().renderFrame = [&](MWVerifyState&) {
        bool const changed = host.applied.size() != drawnUpTo;
        drawnUpTo = host.applied.size();
        return changed;
    };
    verifyWorkerHooks().redraw = [&] { ++redraws; };
    verifyWorkerHooks().idle = [&] {
        redrawsAtIdle.push_back(redraws);
        switch (++idles) {
        case 1:
        case 2:
            // The view draws and asks for the next frame.
            postVerifyCommand(RenderFrame);
            break;
        case 3:
            postVerifyCommand(StepForward);
            break;
        default:
            postVerifyCommand(Stop);
        }
    };
    postVerifyCommand(BeginRun);
    postVerifyCommand(StepForward);
    runVerifyWorker();
    EXPECT_EQ(host.applied, (std::vector<int>{0, 1}));
    EXPECT_EQ(redrawsAtIdle, (std::vector<int>{0, 1, 1, 2}));
}

TEST(VerifyWorker, StopAtEachOperationEndWhenAsked)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = host.runOf({rapid(0, 0, 10), linear(1, 0, 0)});
    // A second operation without records is passed over; a third is played.
    boost::shared_ptr<component::OperationComponent> empty = host.project.addOperation();
    boost::shared_ptr<component::OperationComponent> third = host.project.addOperation();
    auto records = boost::make_shared<exchange::ToolpathRecords>();
    records->Records = {rapid(5, 5, 10)};
    host.project.project->beginTransaction("third");
    third->updateToolpathRecords(records);
    host.project.project->endTransaction(true);
    state->operationIds.push_back(empty->getId());
    state->operationIds.push_back(third->getId());
    state->stopOnOperationChange = 1;
    int plays = 0;
    verifyWorkerHooks().idle = [&plays] { postVerifyCommand(++plays < 3 ? Play : Stop); };
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    runVerifyWorker();
    // Two records of the first operation, then the third's one after Play.
    EXPECT_EQ(host.applied.size(), 3u);
    std::vector<std::string> const events = host.texts("status0");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "Stopped at end of operation");
}

TEST(VerifyWorker, PlayStepDelayFollowsTheSpeedSlider)
{
    VerifyTestHost host;
    EXPECT_EQ(playStepDelay(), 0.0);
    auto slider = boost::make_shared<mfcutil::CSliderButton>(24004);
    slider->setRange(0, 100, false);
    setVerifySpeedSlider(slider);
    struct Case {
        int position;
        double delay;
    } const cases[] = {{0, 0.1}, {50, 0.05}, {100, 0.0}};
    for (Case const& c : cases) {
        slider->setValue(c.position, false);
        EXPECT_NEAR(playStepDelay(), c.delay, 1e-12) << c.position;
    }
}

// An exception out of a command is the run's fatal error: the run ends, the
// state is dropped, and the next use makes a fresh one.
TEST(VerifyWorker, FatalErrorEndsTheRunAndTheNextUseMakesAFreshState)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = host.runOf({rapid(0, 0, 10), linear(1, 0, 0), linear(2, 0, 0)});
    host.onApply = [](int index) {
        if (index == 1)
            throw std::runtime_error("kernel failed");
    };
    verificationActive = true;
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    postVerifyCommand(FastForward);
    runVerifyWorker();

    EXPECT_EQ(host.applied, (std::vector<int>{0, 1}));
    EXPECT_FALSE(verificationActive.load());
    EXPECT_TRUE(fatalErrorHandled.load());
    EXPECT_TRUE(pendingVerifyCommands().empty());
    EXPECT_EQ(host.texts("message"), (std::vector<std::string>{"Corvane Quarix: Fatal error in verification"}));
    EXPECT_EQ(host.commandsEnabled, 1);
    EXPECT_EQ(host.viewRestored, 1);
    EXPECT_TRUE(state->operationIds.empty());
    EXPECT_FALSE(peekMWVerifyState());

    boost::shared_ptr<MWVerifyState> fresh = getMWVerifyState();
    EXPECT_NE(fresh, state);
    EXPECT_FALSE(fatalErrorHandled.load());
    EXPECT_TRUE(fresh->kernelStarted);
}

// Step back after the whole operation: the tool goes back to the end of the
// move before the last, the counters follow and the record line names the
// record the tool stands at, under the number its cut showed going forward
// (index 2 is cut as "Record #2").
TEST(VerifyWorker, StepBackPlacesTheToolAtTheMoveBefore)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state =
        host.runOf({rapid(0, 0, 10), feed(50), linear(10, 0, 0), linear(10, 10, 0)});
    state->installSimulation(std::make_unique<simkit::Simulation>(1.0, simkit_test::box(-5, -5, -5, 15, 15, 0)));
    simkit::ToolSpec tool;
    tool.diameter = 4;
    tool.lengthOfCut = 10;
    tool.overallLength = 30;
    state->toolPrims = {state->simulation->addTool(tool)};
    simkit::V3 tip;
    int recordNumber = 0, idles = 0;
    verifyWorkerHooks().idle = [&] {
        if (++idles == 1) {
            postVerifyCommand(StepBack);
            return;
        }
        tip = state->simulation->pose().tip;
        recordNumber = state->recordNumber;
        postVerifyCommand(Stop);
    };
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    runVerifyWorker();

    EXPECT_EQ(host.applied, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(tip.x, 10.0);
    EXPECT_EQ(tip.y, 0.0);
    EXPECT_EQ(recordNumber, 3);
    EXPECT_EQ(cursor.load(), 4);
    EXPECT_EQ(host.texts("status1"),
              (std::vector<std::string>{"Record #2 LINEAR from 0.0000 0.0000 10.0000 to 10.0000 0.0000 0.0000  FEED 50.00"}));
}

// Fast forward applies 1000 records a tick whatever was posted meanwhile; a
// stop request from the kernel ends the batch after its record, and its
// Pause is served before the next tick.
TEST(VerifyWorker, FastForwardBatchesAndEndsOnAStopRequest)
{
    VerifyTestHost host;
    std::vector<exchange::ToolpathRecord> list;
    for (int i = 0; i < 2500; ++i)
        list.push_back(linear(i, 0, 0));
    boost::shared_ptr<MWVerifyState> state = host.runOf(list);
    state->mode = kModeFastForward;
    host.onApply = [state](int index) {
        if (index == 10)
            postVerifyCommand(Pause);
        // As a collision report does.
        if (index == 1500) {
            state->stopRequested = true;
            postVerifyCommand(Pause);
        }
    };
    std::vector<std::size_t> appliedAtIdle;
    std::vector<int> cursorAtIdle;
    verifyWorkerHooks().idle = [&] {
        appliedAtIdle.push_back(host.applied.size());
        cursorAtIdle.push_back(cursor);
        postVerifyCommand(appliedAtIdle.size() < 2 ? FastForward : Stop);
    };
    regressionFinished = false;
    postVerifyCommand(BeginFastForwardRun);
    postVerifyCommand(FastForward);
    runVerifyWorker();
    EXPECT_EQ(appliedAtIdle, (std::vector<std::size_t>{1000, 1501}));
    EXPECT_EQ(cursorAtIdle, (std::vector<int>{1000, 1501}));
    EXPECT_TRUE(regressionFinished.load());
    EXPECT_FALSE(state->stopRequested.load());
}

// "Loop Simulation": the end of the last operation builds the scene again
// and starts over by itself; the record number keeps counting.
TEST(VerifyWorker, LoopStartsOverAtTheEnd)
{
    VerifyTestHost host;
    boost::shared_ptr<MWVerifyState> state = host.runOf({rapid(0, 0, 10), linear(1, 0, 0)});
    state->loopSimulation = 1;
    int recordNumber = 0;
    host.onApply = [&](int) {
        if (host.applied.size() == 5) {
            recordNumber = state->recordNumber + 1;
            postVerifyCommand(Pause);
        }
    };
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    runVerifyWorker();
    EXPECT_EQ(host.applied, (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(host.scenesBuilt, 2);
    EXPECT_EQ(recordNumber, 5);
}
