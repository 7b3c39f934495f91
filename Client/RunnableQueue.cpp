/*
 * Passes work from any thread to the thread that calls runOne(). Queueing appends under the lock
 * and then asks the poster for one run, and each run takes one runnable from the front. Without a
 * poster the work waits until runAll() is called or a poster is installed.
 */
#include "Client/RunnableQueue.h"

#include "Client/MessageSink.h"

#include <exception>
#include <string>

void RunnableQueue::setPoster(Poster poster)
{
    // The count is taken under the same lock that installs the poster. With three runnables
    // waiting it posts three times, and one queued later posts for itself, so none is missed or
    // posted twice.
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_poster = poster;
        waiting = m_runnables.size();
    }
    if (poster)
        for (std::size_t i = 0; i < waiting; ++i)
            poster();
}

void RunnableQueue::queueRunnable(boost::shared_ptr<KrxRunnable> runnable)
{
    if (!runnable)
        return;
    Poster poster;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_runnables.push_back(std::move(runnable));
        poster = m_poster;
    }
    // Posted outside the lock: a poster that runs at once must not deadlock.
    if (poster)
        poster();
}

bool RunnableQueue::runOne()
{
    boost::shared_ptr<KrxRunnable> runnable;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_runnables.empty())
            return false;
        runnable = m_runnables.front();
        m_runnables.pop_front();
    }
    try {
        runnable->run();
    } catch (std::exception const& e) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     std::string("A background task failed: ") + e.what());
    } catch (...) {
        getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                     "A background task failed: unknown error");
    }
    return true;
}

std::size_t RunnableQueue::runAll()
{
    std::size_t count = 0;
    // A runnable that threw counts too, since runOne() returns true after reporting it.
    while (runOne())
        ++count;
    return count;
}

std::size_t RunnableQueue::size() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_runnables.size();
}

void RunnableQueue::clear()
{
    std::deque<boost::shared_ptr<KrxRunnable>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        dropped.swap(m_runnables);
    }
    // Released outside the lock: a destructor may queue again.
}

RunnableQueue& getUiThreadQueue()
{
    // Built on the first call, which C++11 makes thread-safe.
    static RunnableQueue queue;
    return queue;
}
