/*
 * Runs each job on a detached thread of its own and hands its result to whoever waits for it.
 * JobRegistry::submit creates the EngineJob, links the pending progress object if there is one,
 * and starts the thread; run does the work and publishes the result once, which releases
 * waitForResult. The registry holds a job in m_kept for lookups by id and in m_running until its
 * worker ends, both guarded by its mutex. Cancelling goes through an atomic flag shared by the
 * progress object and the job.
 */
#include "Platform/Engines/EngineJobs.h"

#include "Common/Util/ParamNames.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace engine {

namespace {
const int kUnknownJob = -1004;
const int kInternalError = -1007;
const int kCancelled = -1008;
}  // namespace

void JobContext::progress(double percent)
{
    // A job submitted without a progress object simply reports to nobody.
    if (m_progress)
        m_progress->setProgressIfRunning(std::max(0.0, std::min(100.0, percent)));
}

void JobContext::text(std::string const& name, util::ParamValue const& value)
{
    if (m_progress)
        m_progress->setText(name, value);
}

void EngineJob::run(JobWork const& work)
{
    JobResult result;
    JobContext context(m_cancel, m_progress);
    // A job cancelled before its thread got going never starts its work.
    if (m_cancel->load()) {
        result.code = kCancelled;
    } else {
        try {
            work(context, result);
        } catch (std::exception const& e) {
            // Starts afresh, so that nothing half filled in before the exception reaches the
            // caller.
            result = JobResult();
            result.code = kInternalError;
            result.message = e.what();
        } catch (...) {
            result = JobResult();
            result.code = kInternalError;
            result.message = "unknown failure";
        }
    }
    // The progress object decides between finished and cancelled in one
    // locked step, so the dialog and the result calls always agree.
    bool cancelled = result.code == kCancelled;
    if (m_progress) {
        if (!m_progress->setProgressIfRunning(exchange::ProgressData::kFinished))
            cancelled = true;
    } else if (m_cancel->load()) {
        cancelled = true;
    }
    // A cancel that arrives while the work is finishing still wins: the complete result is
    // dropped.
    if (cancelled) {
        result = JobResult();
        result.code = kCancelled;
    }
    {
        // Result and flag change under one lock, so a waiter that sees m_finished also sees the
        // whole result.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_result = std::move(result);
        m_finished = true;
    }
    m_done.notify_all();
}

JobResult const& EngineJob::waitForResult()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_finished; });
    // The reference stays valid after the lock is gone because the result is not written again
    // once finished; the caller must keep the job alive while using it.
    return m_result;
}

bool EngineJob::finished() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

void LinkedProgressData::cancel()
{
    // Negative first: a job that reaches its end after this sees the cancel.
    exchange::ProgressData::cancel();
    m_cancelFlag->store(true);
}

JobRegistry& JobRegistry::instance()
{
    static JobRegistry registry;
    return registry;
}

JobRegistry::~JobRegistry()
{
    // Workers still running at exit are told to stop and waited for, so none
    // outlives the registry it reports to.
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto& entry : m_running)
        entry.second->requestCancel();
    // Waiting releases the mutex, which workerEnded needs to take its job off the list.
    m_allEnded.wait(lock, [this] { return m_running.empty(); });
}

boost::shared_ptr<exchange::ProgressData> JobRegistry::createLinkedProgress()
{
    boost::shared_ptr<LinkedProgressData> progress(new LinkedProgressData);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = progress;
    return progress;
}

int JobRegistry::submit(JobWork work)
{
    std::shared_ptr<EngineJob> job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        boost::shared_ptr<LinkedProgressData> progress = m_pending.lock();
        // Cleared at once, so one progress object serves one job. If the caller has already let go
        // of it, the job runs without.
        m_pending.reset();
        std::shared_ptr<std::atomic<bool>> cancel =
            progress ? progress->cancelFlag() : std::make_shared<std::atomic<bool>>(false);
        int id = m_nextId++;
        job = std::make_shared<EngineJob>(id, cancel, progress);
        m_kept[id] = job;
        // An id dropped here is unknown to later result calls, but a job still running stays alive
        // through m_running.
        while (m_kept.size() > static_cast<std::size_t>(exchange::kEngineJobsKept))
            m_kept.erase(m_kept.begin());
        // Entered before the thread starts: a quick worker could otherwise end first, and its
        // entry, added afterwards, would keep the destructor waiting for ever.
        m_running[id] = job;
    }
    try {
        std::thread([this, job, work] {
            job->run(work);
            workerEnded(job->id());
        }).detach();
    } catch (std::system_error const& e) {
        // No thread to be had: the job fails at once instead of hanging
        // every result call.
        std::string why = std::string("No worker thread for the job: ") + e.what();
        job->run([why](JobContext&, JobResult&) { throw std::runtime_error(why); });
        workerEnded(job->id());
    }
    return job->id();
}

void JobRegistry::workerEnded(int jobId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running.erase(jobId);
    // Notified with the lock held, so the destructor cannot go on and destroy the condition
    // variable during the call.
    if (m_running.empty())
        m_allEnded.notify_all();
}

std::shared_ptr<EngineJob> JobRegistry::find(int jobId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_kept.find(jobId);
    return it == m_kept.end() ? std::shared_ptr<EngineJob>() : it->second;
}

std::shared_ptr<EngineJob> waitForJob(int jobId, int* code)
{
    std::shared_ptr<EngineJob> job = JobRegistry::instance().find(jobId);
    if (!job) {
        *code = kUnknownJob;
        return job;
    }
    *code = job->waitForResult().code;
    return job;
}

std::string jobFailureMessage(int jobId)
{
    int code = 0;
    std::shared_ptr<EngineJob> job = waitForJob(jobId, &code);
    // An unknown id gives an empty text, and a running job is waited for.
    return job ? job->waitForResult().message : std::string();
}

}  // namespace engine
