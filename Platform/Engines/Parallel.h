// Independent tasks side by side on the job's "Number of Concurrent
// Threads". Each task writes only its own result, and the caller merges the
// results in index order, so the output never depends on the thread count.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace engine2d {

// Beyond this a thread count names no machine of ours.
int const kMaxThreads = 256;

// Runs task(0) .. task(n - 1): in order on the calling thread for one
// thread, else on up to `threads` threads. A task's exception reaches the
// caller.
template <class Task>
void runIndexed(std::size_t n, int threads, Task task)
{
    threads = std::max(1, std::min(threads, kMaxThreads));
    if (threads == 1 || n <= 1) {
        for (std::size_t k = 0; k < n; ++k)
            task(k);
        return;
    }
    tbb::task_arena arena(threads);
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](tbb::blocked_range<std::size_t> const& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                task(k);
        });
    });
}

// task(k, share) for k = 0 .. n - 1, started in index order, at most
// `width` at once: the first tasks, which a caller gives the most work,
// never wait behind later ones, and no more tasks hold their memory at once
// than width. The `threads` are spread over the tasks running: share is how
// many task k may use for itself, threads / width while at least width
// tasks are left, more at the tail. A task's exception reaches the caller,
// the lowest index's first; tasks not started by then are skipped.
template <class Task>
void runInOrder(std::size_t n, int threads, int width, Task task)
{
    threads = std::max(1, std::min(threads, kMaxThreads));
    std::size_t const t = static_cast<std::size_t>(threads);
    std::size_t const w = std::min({static_cast<std::size_t>(std::max(1, width)), t, std::max<std::size_t>(n, 1)});
    auto share = [&](std::size_t k) { return static_cast<int>(std::max<std::size_t>(1, t / std::min(w, n - k))); };
    if (w == 1) {
        for (std::size_t k = 0; k < n; ++k)
            task(k, share(k));
        return;
    }
    std::atomic<std::size_t> next(0);
    std::atomic<bool> failed(false);
    std::mutex m;
    std::exception_ptr err;
    std::size_t errAt = n;
    auto worker = [&] {
        for (std::size_t k; !failed.load() && (k = next++) < n;) {
            try {
                task(k, share(k));
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                if (k < errAt) {
                    errAt = k;
                    err = std::current_exception();
                }
                failed.store(true);
            }
        }
    };
    // The workers' own threads: the tasks' threads come from arenas of their own.
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < w; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& th : pool)
        th.join();
    if (err)
        std::rethrow_exception(err);
}

// task(0) .. task(n - 1), each writing only its own results: in order on
// the calling thread without an arena, else side by side in it.
template <class Task>
void forEachIndex(tbb::task_arena* arena, std::size_t n, std::size_t grain, Task task)
{
    if (!arena || n <= grain) {
        for (std::size_t k = 0; k < n; ++k)
            task(k);
        return;
    }
    arena->execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, std::max<std::size_t>(1, grain)),
                          [&](tbb::blocked_range<std::size_t> const& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k)
                                  task(k);
                          });
    });
}

// The lowest k in [0, n) for which test(k) is false, or n: the same answer
// as testing in order, for any thread count. Every k below the answer is
// tested; those above a k known false are skipped. An exception from
// test(k) reaches the caller when no lower k is false, as in order. Without
// an arena (one thread) the tests run in order on the calling thread.
template <class Test>
std::size_t firstFalse(tbb::task_arena* arena, std::size_t n, std::size_t grain, Test test)
{
    if (!arena || n <= grain) {
        for (std::size_t k = 0; k < n; ++k)
            if (!test(k))
                return k;
        return n;
    }
    std::atomic<std::size_t> stop(n), falseAt(n);
    std::mutex m;
    std::exception_ptr err;
    std::size_t errAt = n;
    auto lower = [](std::atomic<std::size_t>& a, std::size_t k) {
        std::size_t v = a.load();
        while (k < v && !a.compare_exchange_weak(v, k)) {
        }
    };
    arena->execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, std::max<std::size_t>(1, grain)),
                          [&](tbb::blocked_range<std::size_t> const& r) {
                              for (std::size_t k = r.begin(); k != r.end() && k < stop.load(); ++k) {
                                  try {
                                      if (!test(k)) {
                                          lower(falseAt, k);
                                          lower(stop, k);
                                      }
                                  } catch (...) {
                                      std::lock_guard<std::mutex> lock(m);
                                      if (k < errAt) {
                                          errAt = k;
                                          err = std::current_exception();
                                      }
                                      lower(stop, k);
                                  }
                              }
                          });
    });
    if (errAt < falseAt.load())
        std::rethrow_exception(err);
    return falseAt.load();
}

}  // namespace engine2d
