/*
 * Drives run_jobs end to end: each test builds a JobSpec through spec_of, runs it with a capturing
 * event sink, then checks the result and, in most cases, the recorded progress. The cases cover
 * ordering, an empty run, a failing job, cancellation, clamped progress and a failing worker
 * set-up. Several jobs capture locals of the test by reference, so they must be finished before
 * the test body returns.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <thread>

#include "qz-extract/src/workers.hpp"
#include "qz-extract/tests/support/capture.hpp"

namespace qz::extract {
namespace {

using testing::Events;

struct NoWorker {};

// Each job weighs 10 and total is count * 10, so 20 completed jobs should end at 200 of 200. Tests
// that need a cancel flag, another init_worker or no weight overwrite those fields afterwards.
JobSpec<size_t, NoWorker> spec_of(size_t count, uint64_t workers, std::function<XResult<size_t>(size_t, PoolState&)> job) {
    JobSpec<size_t, NoWorker> s;
    s.count = count;
    s.total = count * 10;
    s.stage = ProgressStage::Export;
    s.workers = workers;
    s.init_worker = [] { return XResult<NoWorker>(NoWorker{}); };
    s.job = [job](size_t i, NoWorker&, PoolState& st) { return job(i, st); };
    s.name = [](size_t i) { return "job" + std::to_string(i); };
    s.weight = [](size_t) { return uint64_t{10}; };
    return s;
}

TEST(Workers, ResultsInJobOrderWithOpeningAndClosingEvents) {
    // 0 and 1 must both behave as a single worker that runs in index order; 64 asks for more
    // workers than the 20 jobs.
    for (uint64_t workers : {0, 1, 3, 64}) {
        Events ev;
        std::mutex mu;
        std::set<std::thread::id> threads;
        std::vector<size_t> order;
        auto r = run_jobs(spec_of(20, workers,
                                  [&](size_t i, PoolState&) -> XResult<size_t> {
                                      // Jobs may run on several threads at once, and both
                                      // containers are shared between them.
                                      std::lock_guard lock(mu);
                                      threads.insert(std::this_thread::get_id());
                                      order.push_back(i);
                                      return i * i;
                                  }),
                          ev.sink());
        ASSERT_TRUE(r.ok());
        for (size_t i = 0; i < 20; ++i) EXPECT_EQ((*r)[i], i * i);
        EXPECT_LE(threads.size(), std::max<uint64_t>(workers, 1));
        if (workers <= 1) {
            std::vector<size_t> expect(20);
            std::iota(expect.begin(), expect.end(), 0);
            EXPECT_EQ(order, expect);
        }
        const auto p = ev.progress();
        ASSERT_EQ(p.size(), 2u);  // a run shorter than 100 ms
        EXPECT_EQ(p[0].done, 0u);
        EXPECT_EQ(p[0].file, "");
        EXPECT_EQ(p[1].done, 200u);
        EXPECT_EQ(p[1].total, 200u);
    }
}

TEST(Workers, NoJobs) {
    Events ev;
    // An empty run still owes its opening and closing events.
    auto r = run_jobs(spec_of(0, 4, [](size_t, PoolState&) -> XResult<size_t> { return size_t{0}; }), ev.sink());
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->empty());
    ASSERT_EQ(ev.progress().size(), 2u);
}

TEST(Workers, FirstFailureStopsTheRun) {
    Events ev;
    std::atomic<int> started{0};
    auto r = run_jobs(spec_of(10, 4,
                              [&](size_t i, PoolState& st) -> XResult<size_t> {
                                  ++started;
                                  if (i == 3) return xerr("job 3 failed", 40);
                                  // Long jobs watch the stop flag.
                                  while (i < 3 && !st.should_stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  return i;
                              }),
                      ev.sink());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), xerr("job 3 failed", 40));
    EXPECT_LT(started.load(), 10);
    // Ten jobs weigh 100 together, so a done of 100 would mean a closing event was sent.
    for (const auto& p : ev.progress()) EXPECT_LT(p.done, 100u);  // no closing event
}

TEST(Workers, CancelFlagAndPeriodicProgress) {
    Events ev;
    std::atomic<bool> cancel{false};
    auto spec = spec_of(5, 2, [&](size_t i, PoolState&) -> XResult<size_t> {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        // Job 2 itself succeeds, so the expected error can only come from the flag.
        if (i == 2) cancel = true;
        return i;
    });
    spec.cancel = &cancel;
    auto r = run_jobs(spec, ev.sink());
    EXPECT_EQ(r.error(), xerr("cancelled", 99));
    const auto p = ev.progress();
    ASSERT_GE(p.size(), 2u);
    for (size_t i = 1; i < p.size(); ++i) {
        EXPECT_GE(p[i].done, p[i - 1].done);
        EXPECT_LE(p[i].done, p[i].total);
    }
}

TEST(Workers, ProgressIsClampedToTheTotal) {
    Events ev;
    auto spec = spec_of(1, 1, [](size_t, PoolState& st) -> XResult<size_t> {
        st.progress += 1000;  // more than planned
        // Long enough for a periodic event to arrive between the opening and the closing one; that
        // event is p[1] below.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return size_t{1};
    });
    // Without weights, the job's own counter is what goes past the total: 1000 against 10, to be
    // reported as 10.
    spec.weight = nullptr;
    ASSERT_TRUE(run_jobs(spec, ev.sink()).ok());
    const auto p = ev.progress();
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[1].done, 10u);
    EXPECT_EQ(p[1].file, "job0");
}

TEST(Workers, WorkerSetUpFailureIsAJobFailure) {
    Events ev;
    auto spec = spec_of(3, 2, [](size_t i, PoolState&) -> XResult<size_t> { return i; });
    // The jobs cannot fail here, so the error must be the one from set-up, passed on unchanged.
    spec.init_worker = [] { return XResult<NoWorker>(xerr("cannot open disc.iso: gone", 10)); };
    EXPECT_EQ(run_jobs(spec, ev.sink()).error(), xerr("cannot open disc.iso: gone", 10));
}

}  // namespace
}  // namespace qz::extract
