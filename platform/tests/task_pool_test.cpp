#include "platform/src/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/src/default_plugins.hpp"

namespace qz::platform {
namespace {

TEST(TaskPools, ThreadTotalIsSharedExactly) {
    struct Case {
        uint32_t total, compute, async_compute, io;
    };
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
    EXPECT_EQ(task_pool_sizes(std::nullopt).total(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(TaskPools, DefaultPluginsSizeThePoolsFromTheThreadTotal) {
    App app;
    DefaultPluginsConfig config;
    config.headless = true;
    config.threads = 6;
    app.add_plugin<DefaultPlugins>(config);
    const TaskPools* pools = app.world().resource<TaskPools>();
    ASSERT_NE(pools, nullptr);
    EXPECT_EQ(pools->compute->thread_count() + pools->async_compute->thread_count() + pools->io->thread_count(), 6u);
}

TEST(TaskPool, ScopeWaitsForEveryTaskIncludingNestedOnes) {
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

}  // namespace
}  // namespace qz::platform
