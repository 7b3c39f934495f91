// Progress and cancel state shared between a running job and the dialog (or
// the headless wait) that watches it. The job stores a percentage while it
// runs and a negative value once it has ended (-2 finished, -1 cancelled);
// the watcher polls updateProgress and then reads the value and the texts,
// and may sleep in waitForEnd between polls: storing a negative value wakes
// it at once. Everything is guarded by the object's own mutex: the job and
// the watcher run on different threads.
#pragma once

#include "Common/Util/Params.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace exchange {

class ProgressData {
public:
    static constexpr double kCancelled = -1.0;
    static constexpr double kFinished = -2.0;

    ProgressData() = default;
    ProgressData(ProgressData const&) = delete;
    ProgressData& operator=(ProgressData const&) = delete;

    // Virtual slots in this order: destructor, updateProgress, cancel,
    // reserved. Subclasses in plug-ins rely on the order.
    virtual ~ProgressData();
    // Polled by the watcher before it reads the progress and the texts; a
    // subclass that computes its progress on demand does it here.
    virtual void updateProgress();
    // The user cancelled: the progress becomes negative at once. The job may
    // still be running; its result calls wait for it.
    virtual void cancel();
    virtual void reserved();

    void setJobId(int jobId);
    int getJobId() const;

    void setProgress(double progress);
    double getProgress() const;
    // Stores the value only while the progress is not negative, in one locked
    // step, so an ended job is never shown as running again. True when stored.
    bool setProgressIfRunning(double progress);
    // Sleeps until the progress is negative or the timeout has passed; true
    // when it is negative. A subclass that computes its progress in
    // updateProgress is still polled once per timeout.
    bool waitForEnd(std::chrono::milliseconds timeout);

    // Named values shown beside the progress ("Creating toolpath: " and so on).
    void setTexts(util::Parameterized const& texts);
    void setText(std::string const& name, util::ParamValue const& value);
    util::Parameterized getTexts() const;

protected:
    mutable std::mutex m_mutex;

private:
    // Called with m_mutex held after a store: wakes waitForEnd once the
    // progress is negative.
    void notifyIfEnded();

    int m_jobId = -1;
    double m_progress = 0.0;
    std::condition_variable m_ended;
    util::Parameterized m_texts;
};

}  // namespace exchange
