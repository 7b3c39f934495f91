/*
 * Checks the text looked up for an engine result code, and the progress record that a job thread
 * and a watching thread share. The lookup is tried with known codes and with codes that have no
 * text. The progress tests follow a job to its end: progress is set while it runs, then it is
 * finished or cancelled, and that end must hold against later calls and wake a thread waiting for
 * it.
 */
#include "Exchange/EngineResultMessages.h"
#include "Exchange/ProgressData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace exchange;

TEST(EngineResultMessages, TextsOfCodes)
{
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {-1002, "The input geometry does not define a single closed region"},
        {-1004, "The requested toolpath job does not exist"},
        {-1008, "Toolpath generation cancelled"},
        {-1013, "No toolpath was generated; the tool may be too large"},
        {-1027, "Manually selected point is beyond the defined range distance."},
        {-2000, "The corner radius of this tool will cause scallops to be left on the floor; you may want to adjust "
                "the stepover and/or repositioning clearance"},
        {0, ""},
        {1, ""},
        {-999, ""},
        {-1010, ""},
    };
    // EXPECT rather than ASSERT lets the loop go on to the remaining codes after a mismatch, and
    // the streamed code tells which row failed.
    for (Case const& c : cases)
        EXPECT_EQ(engineResultMessage(c.code), c.text) << c.code;
    EXPECT_EQ(engineResultMessages().size(), 21u);
    // Rows that embed the product's addresses carry them.
    EXPECT_NE(engineResultMessage(-1007).find(engineSupportAddress), std::string::npos);
    EXPECT_NE(engineResultMessage(-1009).find(engineMakerWebAddress), std::string::npos);
    // Unknown codes share one empty text.
    EXPECT_EQ(&engineResultMessage(5), &engineResultMessage(-5));
}

TEST(ProgressData, EndedProgressIsNeverShownAsRunningAgain)
{
    ProgressData p;
    EXPECT_EQ(p.getJobId(), -1);
    EXPECT_EQ(p.getProgress(), 0.0);
    EXPECT_TRUE(p.setProgressIfRunning(50));
    // The cancel replaces 50 with the cancelled mark. The late finish below must then return false
    // and leave that mark, since a job thread can still report after a cancel.
    p.cancel();
    EXPECT_EQ(p.getProgress(), ProgressData::kCancelled);
    EXPECT_FALSE(p.setProgressIfRunning(ProgressData::kFinished));
    EXPECT_EQ(p.getProgress(), ProgressData::kCancelled);

    // A cancel after the end keeps "finished".
    ProgressData q;
    q.setProgress(ProgressData::kFinished);
    q.cancel();
    EXPECT_EQ(q.getProgress(), ProgressData::kFinished);
}

TEST(ProgressData, JobIdAndTextsAcrossThreads)
{
    ProgressData p;
    std::thread writer([&p] {
        for (int i = 0; i < 1000; ++i) {
            p.setText("Creating toolpath: ", i / 10.0);
            p.setProgressIfRunning(i / 10.0);
        }
        p.setJobId(7);
    });
    // The texts read here are dropped: these calls are meant to overlap with the writer's. Values
    // are compared after the join, when the last pass of the loop has left 999 / 10.0 = 99.9.
    for (int i = 0; i < 1000; ++i)
        p.getTexts();
    writer.join();
    EXPECT_EQ(p.getJobId(), 7);
    EXPECT_EQ(p.getTexts().getParam<double>("Creating toolpath: "), 99.9);
}

// Every way a job ends wakes a watcher sleeping in waitForEnd; a running job
// lets it sleep out its timeout.
TEST(ProgressData, EndWakesTheWaiter)
{
    using std::chrono::milliseconds;
    ProgressData running;
    running.setProgress(40);
    EXPECT_FALSE(running.waitForEnd(milliseconds(1)));

    struct Case {
        char const* name;
        // A lambda without captures converts to this plain function pointer, so the job's progress
        // is passed in as an argument.
        void (*end)(ProgressData&);
        double expected;
    } const cases[] = {
        {"finished", [](ProgressData& p) { p.setProgress(ProgressData::kFinished); }, ProgressData::kFinished},
        {"finished if running", [](ProgressData& p) { p.setProgressIfRunning(ProgressData::kFinished); },
         ProgressData::kFinished},
        {"cancelled", [](ProgressData& p) { p.cancel(); }, ProgressData::kCancelled},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressData p;
        p.setProgress(10);
        auto const start = std::chrono::steady_clock::now();
        std::thread job([&p, &c] {
            std::this_thread::sleep_for(milliseconds(5));
            c.end(p);
        });
        // Without the wake this would sleep out the whole minute.
        EXPECT_TRUE(p.waitForEnd(std::chrono::minutes(1)));
        job.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(p.getProgress(), c.expected);
        // An ended job does not wait at all.
        EXPECT_TRUE(p.waitForEnd(std::chrono::minutes(1)));
    }
}
