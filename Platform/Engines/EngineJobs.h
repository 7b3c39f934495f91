// The job machinery behind the library's calls: each submitted job runs on
// its own worker thread, reports through the progress object it is linked
// to, and leaves a result that the result calls wait for. Results of the
// most recent jobs are kept by id; there is no release call.
#pragma once

#include "Exchange/CorvaneEngines.h"
#include "Exchange/ProgressData.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

// Everything a job hands back; the result calls copy from it.
struct JobResult {
    int code = 0;  // record count (> 0), 0 for no toolpath, or a negative result code
    std::string message;  // why a job failed, for diagnostics
    exchange::ToolpathRecords records;
    exchange::CorvaneDrillHoles holes;
    exchange::CorvaneHelixes helixes;
    double minimumToolLength = -1.0;
    bool limitedByHolder = false;
    exchange::StockCache stockCache;
    boost::shared_ptr<exchange::StockGridMesh> stockMesh;
};

// What a running job sees of the outside: its cancel flag and its progress.
class JobContext {
public:
    JobContext(std::shared_ptr<std::atomic<bool>> cancel, boost::shared_ptr<exchange::ProgressData> progress)
        : m_cancel(std::move(cancel)), m_progress(std::move(progress))
    {
    }

    std::atomic<bool> const* cancelFlag() const { return m_cancel.get(); }
    bool cancelled() const { return m_cancel->load(); }
    // A percentage in [0, 100]; ignored once the job has ended or was cancelled.
    void progress(double percent);
    void text(std::string const& name, util::ParamValue const& value);

private:
    std::shared_ptr<std::atomic<bool>> m_cancel;
    boost::shared_ptr<exchange::ProgressData> m_progress;
};

typedef std::function<void(JobContext&, JobResult&)> JobWork;

class EngineJob {
public:
    EngineJob(int id, std::shared_ptr<std::atomic<bool>> cancel, boost::shared_ptr<exchange::ProgressData> progress)
        : m_id(id), m_cancel(std::move(cancel)), m_progress(std::move(progress))
    {
    }

    int id() const { return m_id; }
    // Blocks until the job has ended, then gives its result.
    JobResult const& waitForResult();
    bool finished() const;

    // Runs on the worker thread.
    void run(JobWork const& work);

    void requestCancel() { m_cancel->store(true); }

private:
    int m_id;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    boost::shared_ptr<exchange::ProgressData> m_progress;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    JobResult m_result;
};

// The progress object of createLocallyLinkedProgressData: its cancel stops
// the job it is linked to.
class LinkedProgressData : public exchange::ProgressData {
public:
    LinkedProgressData() : m_cancelFlag(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() override;
    std::shared_ptr<std::atomic<bool>> const& cancelFlag() const { return m_cancelFlag; }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelFlag;
};

class JobRegistry {
public:
    static JobRegistry& instance();
    ~JobRegistry();

    boost::shared_ptr<exchange::ProgressData> createLinkedProgress();
    // Starts the work on a new worker thread; returns the job id.
    int submit(JobWork work);
    // Null for an unknown job or one no longer kept.
    std::shared_ptr<EngineJob> find(int jobId) const;

private:
    JobRegistry() = default;
    void workerEnded(int jobId);

    mutable std::mutex m_mutex;
    std::condition_variable m_allEnded;
    int m_nextId = 1;
    boost::weak_ptr<LinkedProgressData> m_pending;
    std::map<int, std::shared_ptr<EngineJob>> m_kept;
    std::map<int, std::shared_ptr<EngineJob>> m_running;
};

// Waits for the job and returns it with *code its result code; null with
// *code -1004 for an unknown job. The pointer keeps the result alive.
std::shared_ptr<EngineJob> waitForJob(int jobId, int* code);

// Why a kept job failed (the file it could not read, ...); empty otherwise.
std::string jobFailureMessage(int jobId);

}  // namespace engine
