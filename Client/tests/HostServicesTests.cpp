/*
 * Checks three services of the host: the signal that tells observers of a changed project, the
 * queue that carries runnables to the UI thread, and the stream message sink. Most queue tests use
 * a queue of their own and run it by hand, so no event loop is needed. The signal, the UI thread's
 * queue and the current message sink belong to the process, so the tests that touch them
 * disconnect, drain or restore what they used.
 */
#include "Client/HostServices.h"
#include "Client/RunnableQueue.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

class FunctionRunnable : public KrxRunnable {
public:
    explicit FunctionRunnable(std::function<void()> f) : m_f(std::move(f)) {}
    void run() override { m_f(); }

private:
    std::function<void()> m_f;
};

// The lambdas passed here capture test locals by reference, so a runnable has to be run or dropped
// before those locals go.
boost::shared_ptr<KrxRunnable> runnable(std::function<void()> f)
{
    return boost::shared_ptr<KrxRunnable>(new FunctionRunnable(std::move(f)));
}

}  // namespace

TEST(ProjectPtrChanged, ObserversAreCalledInConnectionOrder)
{
    // The signal is shared by the process, so slots are counted relative to what was already
    // connected.
    std::size_t const slots = getProjectPtrChangedSignal()->num_slots();
    std::vector<std::string> calls;
    plugin::ProjectPtr seen;
    boost::signals2::connection first, second;
    addProjectPtrChangedObserver(
        [&](boost::shared_ptr<component::Project> const& p) {
            calls.push_back("first");
            seen = p;
        },
        &first);
    addProjectPtrChangedObserver([&](boost::shared_ptr<component::Project> const&) { calls.push_back("second"); },
                                 &second);
    plugin::ProjectPtr project = makeFakeProject();
    fireProjectPtrChanged(project);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), calls);
    EXPECT_EQ(project, seen);

    // With the first observer gone, calling the signal directly adds one more "second" and no
    // "first".
    first.disconnect();
    (*getProjectPtrChangedSignal())(project);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "second"}), calls);
    second.disconnect();
    EXPECT_EQ(slots, getProjectPtrChangedSignal()->num_slots());

    // Without a place for the connection the slot is connected all the same.
    bool third = false;
    addProjectPtrChangedObserver([&](boost::shared_ptr<component::Project> const&) { third = true; }, nullptr);
    fireProjectPtrChanged(project);
    EXPECT_TRUE(third);
    EXPECT_EQ(slots + 1, getProjectPtrChangedSignal()->num_slots());
    // Leave no slot that refers to this test's locals.
    ProjectPtrChangedSignal* signal = getProjectPtrChangedSignal();
    // The null place for the connection left no handle to disconnect that slot by, so all slots go
    // at once.
    signal->disconnect_all_slots();
}

TEST(RunnableQueue, RunsOldestFirstOnePerPost)
{
    RunnableQueue queue;
    std::vector<int> ran;
    int posts = 0;
    EXPECT_FALSE(queue.runOne());
    queue.queueRunnable(runnable([&] { ran.push_back(1); }));
    // Runnables queued before the frame exists are posted when it does.
    queue.setPoster([&] { ++posts; });
    // The runnable already waiting gets its post now; the worker's two bring the count to 3, one
    // for each runnable.
    EXPECT_EQ(1, posts);
    std::thread worker([&] {
        queue.queueRunnable(runnable([&] { ran.push_back(2); }));
        queue.queueRunnable(runnable([&] { ran.push_back(3); }));
    });
    // The worker changes posts through the poster, without a lock of the test's own; the join
    // makes reading it here well defined.
    worker.join();
    EXPECT_EQ(3, posts);
    EXPECT_TRUE(queue.runOne());
    EXPECT_EQ((std::vector<int>{1}), ran);
    EXPECT_EQ(2u, queue.runAll());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
    EXPECT_FALSE(queue.runOne());
}

TEST(RunnableQueue, RunnableRunsWithoutTheLock)
{
    RunnableQueue queue;
    std::vector<std::string> ran;
    // Queuing from inside run(), on this thread and on another that is
    // waited for, must not block; the new work runs later.
    queue.queueRunnable(runnable([&] {
        queue.queueRunnable(runnable([&] { ran.push_back("same thread"); }));
        std::thread other([&] { queue.queueRunnable(runnable([&] { ran.push_back("other thread"); })); });
        // If run() were called with the queue's lock held, the other thread would wait for that
        // lock and this join would never return.
        other.join();
        ran.push_back("outer");
    }));
    EXPECT_TRUE(queue.runOne());
    EXPECT_EQ((std::vector<std::string>{"outer"}), ran);
    EXPECT_EQ(2u, queue.size());
    queue.runAll();
    EXPECT_EQ((std::vector<std::string>{"outer", "same thread", "other thread"}), ran);
}

TEST(RunnableQueue, FailingRunnableIsReportedAndTheQueueGoesOn)
{
    RecordingSink sink;
    RunnableQueue queue;
    bool later = false;
    queue.queueRunnable(runnable([] { throw std::runtime_error("worker result lost"); }));
    queue.queueRunnable(runnable([&] { later = true; }));
    // The runnable that throws counts as run, hence 2.
    EXPECT_EQ(2u, queue.runAll());
    EXPECT_TRUE(later);
    ASSERT_EQ(1u, sink.m_messages.size());
    EXPECT_EQ("A background task failed: worker result lost", sink.m_messages[0].m_text);
}

TEST(RunnableQueue, ClearDropsWithoutRunning)
{
    RunnableQueue queue;
    bool ran = false;
    queue.queueRunnable(runnable([&] { ran = true; }));
    // A null runnable is not queued, so the size stays 1.
    queue.queueRunnable(boost::shared_ptr<KrxRunnable>());
    EXPECT_EQ(1u, queue.size());
    queue.clear();
    EXPECT_FALSE(queue.runOne());
    EXPECT_FALSE(ran);
}

TEST(RunnableQueue, RunOnUIThreadUsesTheProgramQueue)
{
    bool ran = false;
    runOnUIThread(runnable([&] { ran = true; }));
    // The runnable waits even when queued from this thread; the count of 1 also needs the shared
    // queue to be empty beforehand.
    EXPECT_EQ(1u, getUiThreadQueue().size());
    getUiThreadQueue().runAll();
    EXPECT_TRUE(ran);
}

TEST(MessageSink, StreamSinkWritesOneLinePerMessage)
{
    std::ostringstream out;
    StreamMessageSink sink(out);
    sink.showMessage(MessageSink::Error, "Corvane Quarix", "Error reading file");
    // An information message has no kind prefix, and an empty caption leaves out its colon as
    // well.
    sink.showMessage(MessageSink::Information, "", "done");
    EXPECT_EQ("error: Corvane Quarix: Error reading file\ndone\n", out.str());
}
