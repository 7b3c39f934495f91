/*
 * Tests the calls behind the dialogs without opening windows: the headless wait, the hand-over to
 * an installed front end, and the chip load arithmetic. The wait tests share a progress object
 * between the waiting thread and a job thread, and join that thread before the object goes away.
 * An installed front end outlasts the call that sets it, so the test that installs one also
 * removes it.
 */
#include "Platform/Resources/ChipControl.h"
#include "Platform/Resources/ProgressDialogs.h"

#include "Common/Util/ParamNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

using namespace CorvaneResources;
namespace names = util::paramNames;

namespace {

// A progress object whose job is a thread stepping through percentages.
struct SteppingJob {
    boost::shared_ptr<exchange::ProgressData> progress{new exchange::ProgressData};
    std::atomic<bool> stop{false};
    std::thread worker;

    // The thread starts in the body, after progress and stop have been initialised, since it uses
    // both. It makes 21 steps, from 0 to 100 by 5, with a pause of at least 1 ms after each.
    // Without finish the progress stays at its last percentage, so only a cancel can end the wait.
    explicit SteppingJob(bool finish)
    {
        worker = std::thread([this, finish] {
            for (int i = 0; i <= 100 && !stop; i += 5) {
                progress->setText(names::ProgressCreatingToolpath, double(i));
                // The conditional setter lets a cancel from another thread stand; a plain
                // setProgress could overwrite it with the next percentage.
                progress->setProgressIfRunning(i);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (finish)
                progress->setProgressIfRunning(exchange::ProgressData::kFinished);
        });
    }
    // The flag cuts the loop short, and the join must come before the members go, because the
    // thread uses them and destroying a joinable std::thread terminates the program.
    ~SteppingJob()
    {
        stop = true;
        worker.join();
    }
};

}  // namespace

TEST(ProgressDialogs, HeadlessWaitReturnsWhenTheJobEnds)
{
    SteppingJob job(true);
    std::ostringstream out;
    EXPECT_EQ(waitForProgress(*job.progress, out, 1), kProgressFinished);
    EXPECT_EQ(job.progress->getProgress(), exchange::ProgressData::kFinished);
    // The limit of 13 lines below is 11 for the tenths from 0 to 100, one for the texts appearing
    // and one for the end.
    std::string text = out.str();
    EXPECT_NE(text.find("Creating toolpath: "), std::string::npos);
    EXPECT_NE(text.find("done\n"), std::string::npos);
    // A line per tenth at most, one when the texts appear, and the last one.
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 13);
}

TEST(ProgressDialogs, HeadlessWaitReturnsOnCancel)
{
    SteppingJob job(false);
    // The cancel normally lands in the middle of the steps. If it comes later the test still
    // holds, as this job never finishes by itself.
    std::thread user([&job] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        job.progress->cancel();
    });
    std::ostringstream out;
    EXPECT_EQ(waitForProgress(*job.progress, out, 1), kProgressCancelled);
    user.join();
    EXPECT_NE(out.str().find("cancelled"), std::string::npos);
}

// The headless wait returns when the job ends, not at its next poll.
TEST(ProgressDialogs, HeadlessWaitWakesWhenTheJobEnds)
{
    exchange::ProgressData progress;
    progress.setProgress(50);
    std::thread job([&progress] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        progress.setProgressIfRunning(exchange::ProgressData::kFinished);
    });
    auto const start = std::chrono::steady_clock::now();
    std::ostringstream out;
    // With a poll interval of 60 seconds, a wait that slept through to its next poll would break
    // the 30 second limit below.
    EXPECT_EQ(waitForProgress(progress, out, 60000), kProgressFinished);
    job.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(out.str().find("done\n"), std::string::npos);
}

TEST(ProgressDialogs, CallsGoToAnInstalledFrontEnd)
{
    int shown = 0;
    bool sawMulti = false;
    DialogFrontEnd fe;
    // The 42 is an arbitrary value that shows the front end's result is passed on unchanged.
    fe.progress = [&](boost::shared_ptr<exchange::ProgressData>& p, bool multi) -> std::int64_t {
        ++shown;
        sawMulti = multi;
        p->setProgress(exchange::ProgressData::kFinished);
        return 42;
    };
    fe.chipControl = [](util::Parameterized& params, bool) {
        params.setParam(names::Feedrate, 1.0);
        return 1;
    };
    setDialogFrontEnd(fe);
    boost::shared_ptr<exchange::ProgressData> p(new exchange::ProgressData);
    EXPECT_EQ(displayMultiProgressDialog(p), 42);
    EXPECT_TRUE(sawMulti);
    util::Parameterized params;
    EXPECT_EQ(displayChipControlDialog(kChipControlDialogId, params, true), 1);
    // The progress callback refers to local variables, so it has to be uninstalled before this
    // test returns.
    setDialogFrontEnd(DialogFrontEnd());
    // Headless again: the chip-control call leaves the parameters alone.
    util::Parameterized before = params;
    EXPECT_EQ(displayChipControlDialog(kChipControlDialogId, params, true), 0);
    EXPECT_EQ(params, before);
    EXPECT_EQ(shown, 1);
}

TEST(ChipControl, ThinningFactorAtTheStepover)
{
    // Below half the diameter the factor is sqrt(1 - x * x) with x = 1 - 2 * ae / d: for ae 0.1
    // and d 1, x is 0.8 and the factor 0.6. From half the diameter up it is 1, and a zero diameter
    // gives 0 instead of a division by zero.
    struct Case {
        double ae, d, factor;
    } cases[] = {
        {0.5, 1.0, 1.0},                        // half the diameter: no thinning
        {1.0, 1.0, 1.0},                        // a slot
        {0.1, 1.0, std::sqrt(1 - 0.8 * 0.8)},   // 0.6
        {0.25, 1.0, std::sqrt(1 - 0.5 * 0.5)},
        {0.0, 1.0, 0.0},
        {0.1, 0.0, 0.0},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(ChipControl::thinningFactor(c.ae, c.d), c.factor, 1e-12) << c.ae << " " << c.d;
}

TEST(ChipControl, FeedRatesFromTheChipLoad)
{
    util::Parameterized params;
    params.setParam(names::ToolDiameter, 10.0);
    params.setParam(names::ToolNumFlutes, 3);
    params.setParam(names::SpindleSpeed, 8000);
    params.setParam(names::SideMillStepover, 1.0);  // ae / D = 0.1: factor 0.6
    params.setParam(names::Feedrate, 1200.0);
    ChipControl cc(params, true);
    // The chip load the current feed gives: 1200 / (3 * 8000) * 0.6.
    EXPECT_NEAR(cc.chipLoad(), 0.03, 1e-12);
    EXPECT_EQ(cc.chipLoadUnit(), "mm/tooth");

    // Thinning raises the feed per tooth to 0.06 / 0.6 = 0.1, so the feed is 2400. The slot feed
    // uses the plain load and comes to 1440.
    cc.setChipLoad(0.06);
    EXPECT_NEAR(cc.feedPerTooth(), 0.1, 1e-12);
    EXPECT_NEAR(cc.feedrate(), 0.1 * 3 * 8000, 1e-9);
    EXPECT_NEAR(cc.slotFeedrate(), 0.06 * 3 * 8000, 1e-9);
    EXPECT_TRUE(cc.validate().empty());
    EXPECT_TRUE(cc.apply(params));
    EXPECT_NEAR(params.getParam<double>(names::Feedrate), 2400.0, 1e-9);
    EXPECT_NEAR(params.getParam<double>(names::SlotFeedrate), 1440.0, 1e-9);
    EXPECT_FALSE(cc.apply(params));  // nothing left to change
}

TEST(ChipControl, InvalidValuesChangeNothing)
{
    util::Parameterized params;
    // With no flutes the load cannot be derived from the feed, as that would divide by zero. It is
    // 0 instead, which is itself invalid, so one bad parameter leads to two problems.
    params.setParam(names::ToolNumFlutes, 0);
    params.setParam(names::Feedrate, 100.0);
    ChipControl cc(params, false);
    EXPECT_EQ(cc.chipLoad(), 0.0);
    EXPECT_EQ(cc.validate().size(), 2u);  // flutes and chip load
    util::Parameterized before = params;
    EXPECT_FALSE(cc.apply(params));
    EXPECT_EQ(params, before);
    EXPECT_EQ(cc.chipLoadUnit(), "in/tooth");
}
