/*
 * Sends the dialog calls to an installed front end, or handles them without a window when none is
 * set. Both progress calls meet in showProgress, which picks the handler and otherwise polls the
 * job in waitForProgress, printing to stderr. The front end is shared between threads behind one
 * mutex, and callers copy out the function they need.
 */
#include "Platform/Resources/ProgressDialogs.h"

#include "Platform/Resources/ProgressPage.h"

#include "Common/Util/Params.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <sstream>

namespace CorvaneResources {

namespace {

std::mutex frontEndMutex;
DialogFrontEnd& frontEnd()
{
    static DialogFrontEnd instance;
    return instance;
}

std::int64_t showProgress(boost::shared_ptr<exchange::ProgressData>& progress, bool multi)
{
    if (!progress)
        return kProgressFinished;
    std::function<std::int64_t(boost::shared_ptr<exchange::ProgressData>&, bool)> show;
    {
        // Copied under the lock but called after it: a modal dialog holding the mutex would block
        // setDialogFrontEnd and other dialog calls until it closed. A call in flight keeps its
        // copy when the front end is replaced.
        std::lock_guard<std::mutex> lock(frontEndMutex);
        show = frontEnd().progress;
    }
    if (show)
        return show(progress, multi);
    return waitForProgress(*progress, std::cerr);
}

}  // namespace

void setDialogFrontEnd(DialogFrontEnd const& fe)
{
    std::lock_guard<std::mutex> lock(frontEndMutex);
    frontEnd() = fe;
}

std::string progressLine(exchange::ProgressData const& progress)
{
    std::string line;
    util::Parameterized const texts = progress.getTexts();
    for (auto const& entry : texts.getParams())
        line += progressTextLine(entry.first, entry.second) + "  ";
    double p = progress.getProgress();
    // Cancelled is itself a negative value, so it has to be tested before the general case.
    if (p == exchange::ProgressData::kCancelled)
        line += "cancelled";
    else if (p < 0)
        line += "done";
    else
        line += std::to_string(static_cast<int>(std::floor(std::min(100.0, p)))) + "%";
    return line;
}

std::int64_t waitForProgress(exchange::ProgressData& progress, std::ostream& out, int pollMs)
{
    // A running job's step is 0 to 10, so -1 makes the first poll print a line.
    int shownStep = -1;
    std::string shownTexts;
    for (;;) {
        progress.updateProgress();
        double p = progress.getProgress();
        if (p < 0) {
            out << progressLine(progress) << std::endl;
            return p == exchange::ProgressData::kCancelled ? kProgressCancelled : kProgressFinished;
        }
        int step = static_cast<int>(std::floor(std::min(100.0, p) / 10.0));
        std::string texts;
        util::Parameterized const current = progress.getTexts();
        // Captions alone are compared, so a changed value prints nothing by itself. Going from 41
        // to 47 stays in step 4 and is silent, while 50 prints.
        for (auto const& entry : current.getParams())
            texts += entry.first + '\n';
        if (step != shownStep || texts != shownTexts) {
            out << progressLine(progress) << std::endl;
            shownStep = step;
            shownTexts = texts;
        }
        // The job's end wakes the wait: a finished job loses no poll interval.
        progress.waitForEnd(std::chrono::milliseconds(std::max(1, pollMs)));
    }
}

std::int64_t displayProgressDialog(boost::shared_ptr<exchange::ProgressData>& progress)
{
    return showProgress(progress, false);
}

std::int64_t displayMultiProgressDialog(boost::shared_ptr<exchange::ProgressData>& progress)
{
    return showProgress(progress, true);
}

int displayChipControlDialog(int /*dialogId*/, util::Parameterized& params, bool isMetric)
{
    std::function<int(util::Parameterized&, bool)> show;
    {
        std::lock_guard<std::mutex> lock(frontEndMutex);
        show = frontEnd().chipControl;
    }
    // Headless there is nobody to accept a change: the parameters stay.
    return show ? show(params, isMetric) : 0;
}

}  // namespace CorvaneResources
