// For fuzz targets that run a job: accepted values may still ask for a long
// job (a small tool), so the job is cancelled after a few seconds, as a user
// would cancel it; a job that ignores the cancel shows as a timeout of the
// fuzzer. The cancel is called from a watchdog thread unless the scope ends
// first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CancelAfter {
public:
    CancelAfter(std::chrono::seconds delay, std::function<void()> cancel)
        : m_watchdog([this, delay, cancel] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, delay, [this] { return m_finished; }))
                  cancel();
          })
    {
    }
    ~CancelAfter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_watchdog.join();
    }
    CancelAfter(CancelAfter const&) = delete;
    CancelAfter& operator=(CancelAfter const&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watchdog;
};
