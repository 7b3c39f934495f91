// The modal progress dialogs of engine jobs and the chip-control dialog.
// Each call goes to the front end installed by the program (the wx dialogs);
// without one (batch runs, regression runs, tests) it runs headless: the
// progress calls wait for the job, polling its progress object, and print a
// progress line on stderr; the chip-control call changes nothing.
#pragma once

#include "Exchange/ProgressData.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace util {
class Parameterized;
}

namespace CorvaneResources {

// Results of the progress calls (no caller needs them).
constexpr std::int64_t kProgressFinished = 1;
constexpr std::int64_t kProgressCancelled = 2;

// The constant every caller passes as the chip-control dialog's first argument.
constexpr int kChipControlDialogId = 67082;

// Returns once the progress is negative: the job ended or was cancelled.
std::int64_t displayProgressDialog(boost::shared_ptr<exchange::ProgressData>& progress);
// The same for the stages of a 5-axis job.
std::int64_t displayMultiProgressDialog(boost::shared_ptr<exchange::ProgressData>& progress);
// Edits params in place; 1 when the user accepted changed parameters.
int displayChipControlDialog(int dialogId, util::Parameterized& params, bool isMetric);

// The front end: a toolkit installs its dialogs here at start-up. A function
// left empty keeps the headless form of that call.
struct DialogFrontEnd {
    std::function<std::int64_t(boost::shared_ptr<exchange::ProgressData>&, bool multiStage)> progress;
    std::function<int(util::Parameterized&, bool isMetric)> chipControl;
};
void setDialogFrontEnd(DialogFrontEnd const& frontEnd);

// The wx dialogs as a front end; the GUI program installs it at start-up and
// removes it at shutdown, so batch runs and tests never open a window. They
// open only on the wx main thread: a call from a worker thread runs headless
// (it waits with the text line, and the chip-control call changes nothing)
// instead of handing itself to the UI thread, because the UI thread may be
// the one waiting for that worker.
DialogFrontEnd wxDialogFrontEnd();

// The headless wait, also what a front end falls back to: polls
// updateProgress every pollMs milliseconds until the progress is negative
// (and returns as soon as a negative progress is stored),
// writing a line to out whenever the shown percentage (in steps of 10) or
// the texts change, and a last line when the job ends.
std::int64_t waitForProgress(exchange::ProgressData& progress, std::ostream& out, int pollMs = 10);

// One progress line: the texts ("Creating toolpath: 40") and the percentage.
std::string progressLine(exchange::ProgressData const& progress);

}  // namespace CorvaneResources
