// Work handed to the UI thread from any thread. Toolkit-free: the frame
// installs a poster that asks its event loop to call runOne() once per
// queued runnable (wx: CallAfter); headless runs and tests call runAll().
#pragma once

#include "Client/KrxRunnable.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class RunnableQueue {
public:
    typedef std::function<void()> Poster;

    // Installs the poster and posts once for every runnable already waiting;
    // an empty poster stops posting.
    void setPoster(Poster poster);
    // Appends the runnable, oldest first, and posts one run request.
    void queueRunnable(boost::shared_ptr<KrxRunnable> runnable);
    // Runs the oldest runnable, if any. It is taken off the queue under the
    // lock and run without it, so other threads queue meanwhile without
    // waiting and a runnable may queue further work. An exception from
    // run() is reported, not passed on into the event loop.
    bool runOne();
    // Runs until the queue is empty, including work queued meanwhile.
    std::size_t runAll();
    std::size_t size() const;
    // Drops what waits without running it (the frame is going away).
    void clear();

private:
    mutable std::mutex m_lock;
    std::deque<boost::shared_ptr<KrxRunnable>> m_runnables;
    Poster m_poster;
};

// The program's queue, used by runOnUIThread.
RunnableQueue& getUiThreadQueue();
