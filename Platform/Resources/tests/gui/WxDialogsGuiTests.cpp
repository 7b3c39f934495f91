// The wx dialogs on a real display (CI runs these under xvfb-run): a job
// that ends closes its dialog, Cancel cancels the job, the chip-control
// dialog writes what the user changed, and a worker thread never opens a
// window. Skipped without a display. Every modal loop is ended by the test
// or, should the dialog fail to close, by a safety timer.
#include "Platform/Resources/ProgressDialogs.h"
#include "Platform/Resources/WxChipControlDialog.h"
#include "Platform/Resources/WxProgressDialog.h"

#include "Common/Util/ParamNames.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

using namespace CorvaneResources;
namespace names = util::paramNames;
using exchange::ProgressData;

namespace {

bool hasDisplay()
{
    for (char const* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        char const* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// A job on its own thread: it steps its progress and stage texts until it
// reaches its end or is cancelled through its progress object, as the
// engine's jobs are.
class SteppingJob {
public:
    struct Progress : ProgressData {
        std::atomic<bool> cancelled{false};
        void cancel() override
        {
            ProgressData::cancel();
            cancelled = true;
        }
    };

    // Steps of 1% every 5 milliseconds; lastStep < 100 leaves the job running
    // there until it is cancelled or told to go on to its end.
    explicit SteppingJob(int lastStep) : progress(new Progress), m_lastStep(lastStep)
    {
        m_worker = std::thread([this] {
            for (int i = 0; !progress->cancelled; i = std::min(i + 1, m_lastStep.load())) {
                progress->setText(names::ProgressCreatingOffsetSurfaces, double(i));
                progress->setProgressIfRunning(i);
                if (i == 100)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            progress->setProgressIfRunning(ProgressData::kFinished);
        });
    }
    ~SteppingJob()
    {
        progress->cancelled = true;
        m_worker.join();
    }

    void goOnToTheEnd() { m_lastStep = 100; }

    boost::shared_ptr<Progress> progress;
    boost::shared_ptr<ProgressData> handle() const { return progress; }

private:
    std::atomic<int> m_lastStep;
    std::thread m_worker;
};

template <class Dialog>
Dialog* findDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (Dialog* d = dynamic_cast<Dialog*>(w))
            return d;
    return nullptr;
}

void click(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

class WxDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!hasDisplay())
            return;
        wxApp* app = new wxApp;
        wxApp::SetInstance(app);
        static int argc = 1;
        static char arg0[] = "ResourcesGuiTests";
        static char* argv[] = {arg0, nullptr};
        s_started = wxEntryStart(argc, argv) && app->CallOnInit();
    }
    static void TearDownTestSuite()
    {
        if (!s_started)
            return;
        wxTheApp->OnExit();
        wxEntryCleanup();
        s_started = false;
    }

    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(s_started);
        setDialogFrontEnd(wxDialogFrontEnd());
        // Ends whatever modal dialog is still open long after the test's
        // own actions should have closed it.
        m_safety.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            m_safetyFired = true;
            for (wxWindow* w : wxTopLevelWindows)
                if (wxDialog* d = dynamic_cast<wxDialog*>(w))
                    if (d->IsModal())
                        d->EndModal(wxID_ABORT);
        });
        m_safety.Start(30000);
        m_armed = true;
    }
    void TearDown() override
    {
        if (!m_armed)
            return;
        m_safety.Stop();
        setDialogFrontEnd(DialogFrontEnd());
        EXPECT_FALSE(m_safetyFired) << "a dialog had to be closed by the safety timer";
        wxTheApp->ProcessPendingEvents();
    }

    // Runs action from the event loop of the modal dialog about to open.
    void whenShown(std::function<void()> action) { wxTheApp->CallAfter(std::move(action)); }

    static bool s_started;
    wxTimer m_safety;
    bool m_safetyFired = false;
    bool m_armed = false;
};
bool WxDialogsTest::s_started = false;

TEST_F(WxDialogsTest, AJobThatEndsClosesItsDialogByItself)
{
    // The job waits halfway until the dialog is up: a job that ended before
    // the dialog opened would show no dialog at all.
    SteppingJob job(50);
    bool shown = false;
    whenShown([&shown, &job] {
        WxProgressDialog* dialog = findDialog<WxProgressDialog>();
        shown = dialog && dialog->IsModal() && dialog->cancelButton()->IsEnabled();
        job.goOnToTheEnd();
    });
    boost::shared_ptr<ProgressData> progress = job.handle();
    EXPECT_EQ(displayProgressDialog(progress), kProgressFinished);
    EXPECT_TRUE(shown);
    EXPECT_EQ(progress->getProgress(), ProgressData::kFinished);
    EXPECT_FALSE(job.progress->cancelled);
}

TEST_F(WxDialogsTest, CancelCancelsTheJobThroughItsProgress)
{
    SteppingJob job(50);  // never ends by itself
    // The dialog opens on a job that has reached its stage text.
    while (job.progress->getProgress() < 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::size_t rows = 0;
    int gauge = -1;
    whenShown([&] {
        WxProgressDialog* dialog = findDialog<WxProgressDialog>();
        ASSERT_NE(dialog, nullptr);
        rows = dialog->stageRowCount();
        gauge = dialog->gauge()->GetValue();
        click(dialog->cancelButton());
    });
    boost::shared_ptr<ProgressData> progress = job.handle();
    EXPECT_EQ(displayMultiProgressDialog(progress), kProgressCancelled);
    EXPECT_TRUE(job.progress->cancelled);
    EXPECT_EQ(progress->getProgress(), ProgressData::kCancelled);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(gauge, 50);
}

TEST_F(WxDialogsTest, ChipControlWritesOnlyWhatTheUserAccepted)
{
    struct Case {
        int button;
        int result;
        double feed;
    } cases[] = {{wxID_OK, 1, 2400.0}, {wxID_CANCEL, 0, 1200.0}};
    for (Case const& c : cases) {
        util::Parameterized params;
        params.setParam(names::ToolDiameter, 10.0);
        params.setParam(names::ToolNumFlutes, 3);
        params.setParam(names::SpindleSpeed, 8000);
        params.setParam(names::SideMillStepover, 1.0);
        params.setParam(names::Feedrate, 1200.0);
        std::string shownFeed;
        whenShown([&] {
            WxChipControlDialog* dialog = findDialog<WxChipControlDialog>();
            ASSERT_NE(dialog, nullptr);
            dialog->field(ChipControlPage::ChipLoad)->SetValue("0.06");
            shownFeed = dialog->feedrateLabel()->GetLabel().utf8_string();
            click(dialog->FindWindow(c.button));
        });
        EXPECT_EQ(displayChipControlDialog(kChipControlDialogId, params, true), c.result);
        EXPECT_EQ(shownFeed, "2400.0");
        EXPECT_NEAR(params.getParam<double>(names::Feedrate), c.feed, 1e-9);
    }
}

TEST_F(WxDialogsTest, AWorkerThreadRunsHeadless)
{
    // The UI thread waits here without running its event loop: a dialog
    // handed over to it would never return.
    SteppingJob job(100);
    boost::shared_ptr<ProgressData> progress = job.handle();
    util::Parameterized params;
    params.setParam(names::Feedrate, 1200.0);
    util::Parameterized const before = params;
    std::future<std::pair<std::int64_t, int>> worker = std::async(std::launch::async, [&] {
        std::int64_t shown = displayProgressDialog(progress);
        return std::make_pair(shown, displayChipControlDialog(kChipControlDialogId, params, true));
    });
    EXPECT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the worker waits for the UI thread";
    while (worker.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        wxYield();
    std::pair<std::int64_t, int> results = worker.get();
    EXPECT_EQ(results.first, kProgressFinished);
    EXPECT_EQ(results.second, 0);
    EXPECT_EQ(params, before);
    EXPECT_TRUE(wxTopLevelWindows.empty());
}

}  // namespace
