/*
 * Keeps a job's progress, id and texts behind one mutex and takes the sign of the progress as its
 * running state. Each store of the progress calls notifyIfEnded under the same lock, which wakes a
 * sleeping waitForEnd. The mutex is not recursive: a subclass that holds m_mutex must not call the
 * methods that lock it.
 */
#include "Exchange/ProgressData.h"

namespace exchange {

ProgressData::~ProgressData() = default;

void ProgressData::updateProgress() {}

void ProgressData::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An end already stored stays: after -2 a late cancel does not turn it into -1.
    if (!(m_progress < 0.0))
        m_progress = kCancelled;
    notifyIfEnded();
}

void ProgressData::reserved() {}

void ProgressData::setJobId(int jobId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobId = jobId;
}

int ProgressData::getJobId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobId;
}

void ProgressData::setProgress(double progress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = progress;
    notifyIfEnded();
}

double ProgressData::getProgress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

bool ProgressData::setProgressIfRunning(double progress)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_progress < 0.0)
        return false;
    m_progress = progress;
    notifyIfEnded();
    return true;
}

bool ProgressData::waitForEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait gives up the mutex while asleep, so the setters can get in. The condition is tested
    // first, so a job that has already ended returns at once.
    return m_ended.wait_for(lock, timeout, [this] { return m_progress < 0.0; });
}

void ProgressData::notifyIfEnded()
{
    // Under the lock: the waiter cannot return and free the object before
    // the notify is done.
    if (m_progress < 0.0)
        m_ended.notify_all();
}

void ProgressData::setTexts(util::Parameterized const& texts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts = texts;
}

void ProgressData::setText(std::string const& name, util::ParamValue const& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.setParam(name, value);
}

util::Parameterized ProgressData::getTexts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

}  // namespace exchange
