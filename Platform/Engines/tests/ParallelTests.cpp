// Levels of a 3-axis job side by side: started in order, no more at once
// than asked, the threads spread over them, failures reported as in order.
#include "Platform/Engines/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Both tests hand runInOrder a callback that records what it sees under a mutex, then judge the
// records once the call has returned. The first counts starts, overlap and thread shares over
// several thread counts and widths. The second throws from two tasks and checks which exception
// arrives and how far the run got.
TEST(RunInOrder, RunsEachOnceHoldsTheWidthAndSpreadsTheThreads)
{
    std::size_t const n = 20;
    for (int threads : {1, 3, 8})
        for (int width : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, width " + std::to_string(width));
            std::mutex m;
            std::vector<std::size_t> started;
            std::vector<int> shares(n, 0);
            int running = 0, most = 0;
            engine2d::runInOrder(n, threads, width, [&](std::size_t k, int share) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    started.push_back(k);
                    most = std::max(most, ++running);
                }
                // Holds the task open so that others overlap it and the running count can climb.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::lock_guard<std::mutex> lock(m);
                shares[k] = share;
                --running;
            });
            int const w = std::min(width, threads);
            ASSERT_EQ(started.size(), n);
            // Tasks may take the lock in another order than they started, so only once-each is
            // checked.
            std::sort(started.begin(), started.end());
            for (std::size_t k = 0; k < n; ++k)
                EXPECT_EQ(started[k], k);
            EXPECT_LE(most, w);
            // With 8 threads and width 2 the first task gets 4 threads, and the last gets all 8.
            EXPECT_EQ(shares.front(), threads / w);
            EXPECT_EQ(shares.back(), threads);
        }
}

TEST(RunInOrder, TheLowestFailingTaskReachesTheCallerAndLaterOnesAreSkipped)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::mutex m;
        std::size_t highest = 0;
        try {
            engine2d::runInOrder(100, threads, threads, [&](std::size_t k, int) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    highest = std::max(highest, k);
                }
                // With 4 threads both may throw in the same run; 5 must still win.
                if (k == 5 || k == 7)
                    throw std::runtime_error(std::to_string(k));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "5");
        }
        // At 4 threads the highest index started must stay below 13 of the 100.
        EXPECT_LT(highest, 5u + 2 * threads);
    }
}
