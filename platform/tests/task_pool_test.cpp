/*
 * Checks how a thread total is divided among pools, and how scope and parallel_for run work on
 * them. The sizing tests compare worker counts with the total asked for; the load pool has one
 * worker fewer, since the calling thread works too. The execution tests let tasks record runs,
 * ranges and thread ids in atomics or under a mutex, and the test thread reads those records once
 * the call has returned. Reading them without the lock relies on the rule under test: scope and
 * parallel_for return or rethrow only after their work has ended.
 */
#include "platform/src/task_pool.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/src/default_plugins.hpp"

namespace qz::platform {
namespace {

TEST(TaskPools, ThreadTotalIsSharedExactly) {
    struct Case {
        uint32_t total, compute, async_compute, io;
    };
    // Totals of 1 and 2 go to compute alone. From 3 up, the rows fit a quarter of the total,
    // rounded down and held between 1 and 4, for async_compute and for io, with compute taking the
    // rest: 64 gives 4 and 4 and leaves 56.
    const Case cases[] = {
        {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 1, 1, 1}, {6, 4, 1, 1}, {8, 4, 2, 2}, {16, 8, 4, 4}, {64, 56, 4, 4},
    };
    for (const auto& c : cases) {
        const TaskPoolSizes s = task_pool_sizes(c.total);
        EXPECT_EQ(s.total(), c.total) << c.total;
        EXPECT_EQ(s.compute, c.compute) << c.total;
        EXPECT_EQ(s.async_compute, c.async_compute) << c.total;
        EXPECT_EQ(s.io, c.io) << c.total;
    }
    // hardware_concurrency may return 0 when the count is unknown, so the expected total is held
    // at 1 or more.
    EXPECT_EQ(task_pool_sizes(std::nullopt).total(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(TaskPools, TheLoadPoolRunsOnTheThreadTotalWithTheCallingThread) {
    struct Case {
        uint32_t total, workers;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{8, 7}, Case{15, 14}})
        EXPECT_EQ(make_load_pool(c.total)->thread_count(), c.workers) << c.total;
    EXPECT_EQ(make_load_pool(std::nullopt)->thread_count() + 1, std::max(1u, std::thread::hardware_concurrency()));
    // Two threads in all: the caller and one worker take the ranges.
    const auto pool = make_load_pool(2);
    std::mutex m;
    std::set<std::thread::id> ids;
    parallel_for(pool.get(), 64, [&](size_t, size_t) {
        // Sleeping outside the lock gives the worker time to take ranges before the caller has
        // gone through them all.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(m);
        ids.insert(std::this_thread::get_id());
    });
    // An upper bound, since the scheduler may let one thread take all the ranges; a third id would
    // mean a worker too many.
    EXPECT_LE(ids.size(), 2u);
}

TEST(TaskPools, DefaultPluginsSizeThePoolsFromTheThreadTotal) {
    App app;
    DefaultPluginsConfig config;
    config.headless = true;
    config.threads = 6;
    app.add_plugin<DefaultPlugins>(config);
    const TaskPools* pools = app.world().resource<TaskPools>();
    ASSERT_NE(pools, nullptr);
    // The calling thread is not counted here: 6 splits into 4 + 1 + 1 workers.
    EXPECT_EQ(pools->compute->thread_count() + pools->async_compute->thread_count() + pools->io->thread_count(), 6u);
}

TEST(TaskPool, ScopeWaitsForEveryTaskIncludingNestedOnes) {
    // With 0 threads the test thread alone can run tasks, so a nested scope that merely blocked
    // would hang.
    for (uint32_t threads : {0u, 1u, 4u}) {
        TaskPool pool("test", threads);
        std::atomic<int> ran{0};
        std::mutex m;
        std::set<std::thread::id> ids;
        pool.scope([&](TaskScope& s) {
            for (int i = 0; i < 200; ++i) {
                s.spawn([&] {
                    ++ran;
                    std::lock_guard lock(m);
                    ids.insert(std::this_thread::get_id());
                });
            }
            // A task that opens its own scope on the same pool must not starve it.
            s.spawn([&] {
                pool.scope([&](TaskScope& inner) {
                    for (int i = 0; i < 10; ++i) inner.spawn([&] { ++ran; });
                });
            });
        });
        EXPECT_EQ(ran.load(), 210) << threads;
        if (threads == 0) {
            EXPECT_EQ(ids, std::set{std::this_thread::get_id()});
        }
    }
}

TEST(TaskPool, FirstFailureIsRethrownAfterAllTasksEnd) {
    TaskPool pool("test", 2);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.scope([&](TaskScope& s) {
        for (int i = 0; i < 50; ++i) {
            // i is copied because the loop may have moved on when the task runs. Counting before
            // the throw includes task 7 in the 50.
            s.spawn([&, i] {
                ++ran;
                if (i == 7) throw std::runtime_error("task 7");
            });
        }
    }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 50);
    // The pool stays usable.
    int after = 0;
    pool.scope([&](TaskScope& s) { s.spawn([&] { after = 1; }); });
    EXPECT_EQ(after, 1);
}

TEST(ParallelFor, CoversEveryIndexOnceAndRunsSeriallyOnAPoolWithoutWorkers) {
    struct Case {
        std::optional<uint32_t> threads;  // none: no pool
        size_t n;
        bool serial;
    };
    // Serial means no pool, no workers or fewer than two indices. For 2 threads and n = 2, the
    // checks below leave exactly two ranges of one index.
    const Case cases[] = {
        {std::nullopt, 100, true}, {0, 100, true},  {1, 1, true},     {1, 1000, false},
        {2, 2, false},             {2, 7, false},   {8, 1000, false}, {8, 0, true},
    };
    for (const Case& c : cases) {
        std::optional<TaskPool> pool;
        if (c.threads) pool.emplace("test", *c.threads);
        // Sized once, as atomics cannot be moved; an index covered by two ranges at the same time
        // still counts 2.
        std::vector<std::atomic<int>> visits(c.n);
        std::mutex m;
        std::vector<std::pair<size_t, size_t>> ranges;
        std::set<std::thread::id> ids;
        parallel_for(pool ? &*pool : nullptr, c.n, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) ++visits[i];
            // Slow enough that the pool's threads take some of the ranges.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard lock(m);
            ranges.emplace_back(begin, end);
            ids.insert(std::this_thread::get_id());
        });
        const std::string what = fmt::format("threads {} n {}", c.threads ? int(*c.threads) : -1, c.n);
        for (size_t i = 0; i < c.n; ++i) EXPECT_EQ(visits[i].load(), 1) << what << " index " << i;
        if (c.serial) {
            // One call over everything, on this thread (none at all for n = 0).
            if (c.n == 0) {
                EXPECT_TRUE(ranges.empty()) << what;
            } else {
                EXPECT_EQ(ranges, (std::vector<std::pair<size_t, size_t>>{{0, c.n}})) << what;
                EXPECT_EQ(ids, std::set{std::this_thread::get_id()}) << what;
            }
        } else {
            EXPECT_GT(ranges.size(), 1u) << what;
            EXPECT_LE(ranges.size(), c.n) << what;
            for (const auto& [begin, end] : ranges) EXPECT_LT(begin, end) << what;
        }
    }
}

// One failing range, and every range of the first half failing (more than
// there are threads): every other range still runs to its end.
TEST(ParallelFor, AFailingRangeIsRethrownAfterTheOthersEnd) {
    TaskPool pool("test", 4);
    for (const size_t failing_below : {size_t{1}, size_t{32}}) {
        std::atomic<size_t> done{0}, failed{0};
        EXPECT_THROW(parallel_for(&pool, 64,
                                  [&](size_t begin, size_t end) {
                                      // Only begin is tested, so a range across the limit fails
                                      // whole: with 32, a range from 30 to 34 would add 4 to
                                      // failed. Hence the lower bound on failed below, and the
                                      // exact 64 for the sum.
                                      if (begin < failing_below) {
                                          failed += end - begin;
                                          throw std::runtime_error("failing range");
                                      }
                                      std::this_thread::sleep_for(std::chrono::microseconds(100));
                                      done += end - begin;
                                  }),
                     std::runtime_error)
            << failing_below;
        EXPECT_GE(failed.load(), failing_below);
        EXPECT_EQ(done.load() + failed.load(), 64u) << failing_below;
    }
}

}  // namespace
}  // namespace qz::platform
