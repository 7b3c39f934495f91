/*
 * Checks the dialog pages without opening a window. The progress tests change a job, poll the page
 * and then read its percentage, texts, stages and result. The chip tests build a page from a
 * parameter set, type into its fields as strings and check both the texts shown and what accept
 * writes back. The last test uses ChipControl directly, without the page's handling of edits.
 */
#include "Platform/Resources/ChipControlPage.h"
#include "Platform/Resources/ProgressPage.h"

#include "Common/Util/ParamNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace CorvaneResources;
namespace names = util::paramNames;
using exchange::ProgressData;

namespace {

// A progress object that counts the cancels it receives and can fail its
// poll, as a broken subclass in a plug-in might.
struct CountingProgress : ProgressData {
    int cancels = 0;
    bool failPoll = false;
    void updateProgress() override
    {
        if (failPoll)
            throw std::runtime_error("lost the job");
    }
    // Counts the call and still forwards it, so the progress really becomes cancelled and the page
    // can see the end.
    void cancel() override
    {
        ++cancels;
        ProgressData::cancel();
    }
};

}  // namespace

TEST(ProgressPage, FollowsTheJobUntilItEnds)
{
    boost::shared_ptr<CountingProgress> job(new CountingProgress);
    ProgressPage page(job);
    job->setText(names::ProgressCreatingToolpath, 42.25);
    job->setText(names::ProgressTotalToolpaths, 3);
    // Percentages are cut to whole numbers and limited to 100, so 42.7 gives 42 and 250 gives 100.
    // NaN shows as 0, and none of these values ends the job.
    struct Step {
        double progress;
        int percent;
    } steps[] = {{0.0, 0}, {42.7, 42}, {250.0, 100}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (Step const& s : steps) {
        job->setProgress(s.progress);
        EXPECT_TRUE(page.poll());
        EXPECT_EQ(page.percent(), s.percent) << s.progress;
        EXPECT_TRUE(page.cancelEnabled());
    }
    // 42.25 is exact in binary and lies halfway between 42.2 and 42.3; the expected text rounds it
    // to the even digit. The integer 3 is shown without decimals.
    EXPECT_EQ(page.text(), "Creating toolpath: 42.2\nTotal toolpaths: 3");
    job->setProgress(ProgressData::kFinished);
    EXPECT_FALSE(page.poll());
    EXPECT_TRUE(page.ended());
    EXPECT_FALSE(page.cancelEnabled());
    EXPECT_EQ(page.percentText(), "100%");
    EXPECT_EQ(page.result(), kProgressFinished);
    // A job that ends by itself must not be cancelled by the page.
    EXPECT_EQ(job->cancels, 0);
}

TEST(ProgressPage, HowAJobEndsGivesTheResult)
{
    // The progress a job ends with, whether the user pressed Cancel first.
    struct Case {
        double end;
        bool userCancels;
        std::int64_t result;
        int cancels;
    } cases[] = {
        {ProgressData::kFinished, false, kProgressFinished, 0},
        {ProgressData::kCancelled, false, kProgressCancelled, 0},
        {-200.0, false, kProgressFinished, 0},  // a plug-in's own "done"
        {0.0, true, kProgressCancelled, 1},     // Cancel makes it negative itself
    };
    // Each case starts with a running job and a new page, so the cancel count belongs to that case
    // alone. In the last case the progress set is 0, which is still running, so only the page's
    // cancel can make the next poll return false.
    for (Case const& c : cases) {
        boost::shared_ptr<CountingProgress> job(new CountingProgress);
        ProgressPage page(job);
        EXPECT_TRUE(page.poll());
        job->setProgress(c.end);
        if (c.userCancels) {
            page.cancel();
            EXPECT_FALSE(page.cancelEnabled());
            page.cancel();  // a second press does nothing more
        }
        EXPECT_FALSE(page.poll()) << c.end;
        EXPECT_EQ(page.result(), c.result) << c.end;
        EXPECT_EQ(job->cancels, c.cancels) << c.end;
    }

    // A page without a job counts as ended and finished from the start, so a caller that polls
    // first has nothing to wait for.
    ProgressPage none(nullptr);
    EXPECT_TRUE(none.ended());
    EXPECT_FALSE(none.poll());
    EXPECT_EQ(none.result(), kProgressFinished);
}

// The exception thrown by updateProgress must not leave poll. The page cancels the job once
// instead, which replaces the 30 percent with the cancelled value and gives the cancelled result.
TEST(ProgressPage, APollThatFailsStopsTheJobAndEnds)
{
    boost::shared_ptr<CountingProgress> job(new CountingProgress);
    job->setProgress(30.0);
    job->failPoll = true;
    ProgressPage page(job);
    EXPECT_FALSE(page.poll());
    EXPECT_EQ(page.result(), kProgressCancelled);
    EXPECT_EQ(job->cancels, 1);
    EXPECT_EQ(job->getProgress(), ProgressData::kCancelled);
}

TEST(MultiProgressPage, StagesKeepTheirPlace)
{
    boost::shared_ptr<ProgressData> job(new ProgressData);
    MultiProgressPage page(job);
    job->setProgress(5.0);
    job->setText(names::ProgressCreatingOffsetSurfaces, 40.0);
    page.poll();
    ASSERT_EQ(page.stages().size(), 1u);
    EXPECT_EQ(page.stages()[0], (StageRow{names::ProgressCreatingOffsetSurfaces, "40%", 40}));

    // Stages that appear together come in the job's order; unknown
    // captions last.
    job->setText(names::ProgressImportingFile, std::string("part.step"));
    job->setText(names::ProgressTotalToolpaths, 3);
    job->setText(names::ProgressTotalSlices, 40);
    job->setText(names::ProgressSlicesGenerated, 12);
    job->setText(names::ProgressComputingToolAxisVectors, 150);
    job->setText(names::ProgressProcessingPartBoundaries, 100.0);
    page.poll();
    // Seven texts give six rows, because the slice count and the slice total share one: 12 of 40
    // is 30 percent. The 150 is limited to 100, and the toolpath total and the file name carry -1
    // because they have no percentage.
    std::vector<StageRow> expected = {
        {names::ProgressCreatingOffsetSurfaces, "40%", 40},
        {names::ProgressProcessingPartBoundaries, "100%", 100},
        {names::ProgressComputingToolAxisVectors, "100%", 100},
        {names::ProgressSlicesGenerated, "12 of 40", 30},
        {names::ProgressTotalToolpaths, "3", -1},
        {names::ProgressImportingFile, "part.step", -1},
    };
    EXPECT_EQ(page.stages(), expected);

    // A text the job drops loses its row; the others stay in place, and a
    // stage that returns takes its old place.
    util::Parameterized texts = job->getTexts();
    texts.removeParam(names::ProgressCreatingOffsetSurfaces);
    texts.removeParam(names::ProgressSlicesGenerated);
    job->setTexts(texts);
    page.poll();
    // Two texts were removed but only one row goes. The slices row stays because its total of 40
    // is still there, and the missing count reads as 0.
    ASSERT_EQ(page.stages().size(), 5u);
    EXPECT_EQ(page.stages()[0].caption, names::ProgressProcessingPartBoundaries);
    EXPECT_EQ(page.stages()[2], (StageRow{names::ProgressSlicesGenerated, "0 of 40", 0}));
    job->setText(names::ProgressCreatingOffsetSurfaces, 100.0);
    page.poll();
    EXPECT_EQ(page.stages()[0].caption, names::ProgressCreatingOffsetSurfaces);
}

namespace {

util::Parameterized chipParams()
{
    util::Parameterized params;
    params.setParam(names::ToolDiameter, 10.0);
    params.setParam(names::ToolNumFlutes, 3);
    params.setParam(names::SpindleSpeed, 8000);
    params.setParam(names::SideMillStepover, 1.0);  // thinning factor 0.6
    params.setParam(names::Feedrate, 1200.0);
    params.setParam(names::SlotFeedrate, 720.0);
    return params;
}

}  // namespace

TEST(ChipControlPage, ShowsTheFeedsThatFollowFromTheFields)
{
    util::Parameterized params = chipParams();
    ChipControlPage page(params, true);
    EXPECT_EQ(page.fieldText(ChipControlPage::ChipLoad), "0.0300");
    EXPECT_EQ(page.fieldText(ChipControlPage::Flutes), "3");
    EXPECT_EQ(page.fieldText(ChipControlPage::SpindleSpeed), "8000");
    EXPECT_EQ(page.toolDiameterText(), "10.000");
    EXPECT_EQ(page.stepoverText(), "1.000");
    EXPECT_EQ(page.thinningFactorText(), "0.600");
    EXPECT_EQ(page.feedrateText(), "1200.0");
    EXPECT_EQ(page.slotFeedrateText(), "720.0");
    EXPECT_EQ(page.feedUnit(), "mm/min");

    // Spaces around the number are accepted. The new load gives 0.06 / 0.6 = 0.1 per tooth, so the
    // feed is 0.1 * 4 * 8000 = 3200, and the slot feed, which has no thinning, is 0.06 * 4 * 8000
    // = 1920.
    page.setFieldText(ChipControlPage::ChipLoad, " 0.06 ");
    page.setFieldText(ChipControlPage::Flutes, "4");
    EXPECT_EQ(page.feedPerToothText(), "0.1000");
    EXPECT_EQ(page.feedrateText(), "3200.0");
    EXPECT_EQ(page.slotFeedrateText(), "1920.0");
    EXPECT_TRUE(page.validationMessage().empty());

    // The return value is 1 only when a parameter changed. The edited flute count is written along
    // with both feeds.
    EXPECT_EQ(page.accept(params), 1);
    EXPECT_NEAR(params.getParam<double>(names::Feedrate), 3200.0, 1e-9);
    EXPECT_NEAR(params.getParam<double>(names::SlotFeedrate), 1920.0, 1e-9);
    EXPECT_EQ(params.getParam<int>(names::ToolNumFlutes), 4);
    EXPECT_EQ(params.getParam<int>(names::SpindleSpeed), 8000);
    // Accepting the same values again changes nothing.
    EXPECT_EQ(page.accept(params), 0);

    ChipControlPage inch(params, false);
    EXPECT_EQ(inch.chipLoadUnit(), "in/tooth");
    EXPECT_EQ(inch.feedUnit(), "in/min");
}

TEST(ChipControlPage, OnlyRealEditsChangeTheParameters)
{
    util::Parameterized const original = chipParams();
    {
        // OK without an edit, or with the shown text typed again, keeps the
        // exact values behind the rounded texts.
        util::Parameterized params = original;
        // This feed no longer fits the stored slot feed: the derived one would be about 740.7, not
        // 720. Accepting an untouched page must therefore write nothing at all, not even a value
        // that would differ.
        params.setParam(names::Feedrate, 1234.5678);
        util::Parameterized const before = params;
        ChipControlPage page(params, true);
        EXPECT_EQ(page.accept(params), 0);
        // The exact load is about 0.030864 but is shown as 0.0309. Reading that text back as a new
        // value would turn the feed into 1236, so typing the same text must not count as an edit.
        page.setFieldText(ChipControlPage::ChipLoad, page.fieldText(ChipControlPage::ChipLoad));
        EXPECT_EQ(page.accept(params), 0);
        EXPECT_EQ(params, before);
    }
    // Text that cannot be used: the feeds go blank, OK explains and writes
    // nothing.
    struct Case {
        ChipControlPage::Field field;
        char const* text;
        char const* message;
    } cases[] = {
        {ChipControlPage::ChipLoad, "0,05", "The chip load is not a number"},
        {ChipControlPage::ChipLoad, "", "The chip load is not a number"},
        {ChipControlPage::Flutes, "2.5", "The number of flutes is not a whole number"},
        {ChipControlPage::SpindleSpeed, "fast", "The spindle speed is not a whole number"},
        {ChipControlPage::Flutes, "0", "The number of flutes must be at least one"},
        {ChipControlPage::ChipLoad, "-0.01", "The chip load must be greater than zero"},
    };
    // Each case spoils one field of a fresh page. A decimal comma is not accepted as a number,
    // while zero flutes and a negative load are read as numbers and then fail the range check,
    // which has messages of its own.
    for (Case const& c : cases) {
        util::Parameterized params = original;
        ChipControlPage page(params, true);
        page.setFieldText(c.field, c.text);
        EXPECT_EQ(page.feedrateText(), "") << c.text;
        EXPECT_EQ(page.validationMessage(), c.message) << c.text;
        EXPECT_EQ(page.accept(params), 0) << c.text;
        EXPECT_EQ(params, original) << c.text;
    }
    // A text that is not a number stays as typed; every problem is listed,
    // separated by blank lines.
    util::Parameterized params = original;
    ChipControlPage page(params, true);
    page.setFieldText(ChipControlPage::ChipLoad, "x");
    EXPECT_EQ(page.fieldText(ChipControlPage::ChipLoad), "x");
    page.setFieldText(ChipControlPage::SpindleSpeed, "y");
    EXPECT_EQ(page.validationMessage(),
              "The chip load is not a number\n\nThe spindle speed is not a whole number");
}

TEST(ChipControl, WritingBackTheFeedItReadIsNoChange)
{
    // The chip load is derived from the stored feed; the feed computed back
    // from it may differ in its last bits, which must not count as a change.
    for (double feed : {1234.5678, 0.1, 98765.4321, 1.0 / 3.0, 777.7}) {
        util::Parameterized params = chipParams();
        params.setParam(names::Feedrate, feed);
        // Stores the slot feed that follows from this feed, so that a mismatch there cannot make
        // apply report a change.
        params.setParam(names::SlotFeedrate, ChipControl(params, true).slotFeedrate());
        util::Parameterized const before = params;
        // A new ChipControl derives the load again and apply computes the feed back from it.
        // Values such as 1/3 have no exact binary form, so comparing for exact equality could
        // report a change here.
        EXPECT_FALSE(ChipControl(params, true).apply(params)) << feed;
        EXPECT_EQ(params, before) << feed;
    }
}
