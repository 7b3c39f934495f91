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
