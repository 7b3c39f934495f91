// Independent tasks side by side on the job's "Number of Concurrent
// Threads". Each task writes only its own result, and the caller merges the
// results in index order, so the output never depends on the thread count.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>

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

}  // namespace engine2d
