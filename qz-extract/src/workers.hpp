// The worker pool: runs one list of independent jobs on `--threads` threads,
// hands them out in index order, reports progress from the calling thread
// every 100 ms, and stops at the first failure.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/src/fatal.hpp"
#include "qz-extract/src/error.hpp"
#include "qz-extract/src/report.hpp"

namespace qz::extract {

// The state of one run that jobs may look at: they add their work to
// `progress` and give up early when `should_stop()`.
struct PoolState {
    std::atomic<uint64_t> progress{0};
    std::atomic<bool> stop{false};
    const std::atomic<bool>* cancel = nullptr;

    bool should_stop() const {
        return stop.load(std::memory_order_relaxed) || (cancel && cancel->load(std::memory_order_relaxed));
    }
};

inline ExtractError cancelled_error() { return xerr("cancelled", kInternal); }

template <class T, class W>
struct JobSpec {
    size_t count = 0;
    uint64_t total = 0;
    ProgressStage stage = ProgressStage::Copy;
    uint64_t workers = 4;
    const std::atomic<bool>* cancel = nullptr;
    // Runs once on each worker before its first job (buffers, file handles).
    std::function<XResult<W>()> init_worker;
    std::function<XResult<T>(size_t index, W& worker, PoolState& state)> job;
    std::function<std::string(size_t index)> name;
    // When set, the pool adds this weight to the progress after each job that
    // succeeds; otherwise the jobs count their own progress.
    std::function<uint64_t(size_t index)> weight;
};

template <class T, class W>
XResult<std::vector<T>> run_jobs(const JobSpec<T, W>& spec, const EventSink& sink) {
    PoolState state;
    state.cancel = spec.cancel;
    std::atomic<uint64_t> next{0};
    std::mutex file_mu, slots_mu, error_mu, done_mu;
    std::condition_variable done_cv;
    std::string current;
    std::vector<std::optional<T>> slots(spec.count);
    std::optional<ExtractError> first_error;

    auto record_error = [&](ExtractError e) {
        {
            std::lock_guard lock(error_mu);
            if (!first_error) first_error = std::move(e);
        }
        state.stop.store(true);
    };

    sink(ProgressEvent{spec.stage, 0, spec.total, ""});

    const uint64_t asked = spec.workers == 0 ? 1 : spec.workers;
    const uint64_t jobs = spec.count == 0 ? 1 : spec.count;
    const size_t n_workers = static_cast<size_t>(asked < jobs ? asked : jobs);
    size_t running = n_workers;

    auto worker_loop = [&] {
        std::optional<W> w;
        for (;;) {
            if (state.should_stop()) {
                {
                    std::lock_guard lock(error_mu);
                    if (!first_error) first_error = cancelled_error();
                }
                state.stop.store(true);
                break;
            }
            const uint64_t i = next.fetch_add(1);
            if (i >= spec.count) break;
            if (!w) {
                auto made = spec.init_worker();
                if (!made.ok()) {
                    record_error(std::move(made).error());
                    break;
                }
                w.emplace(std::move(made).value());
            }
            {
                std::lock_guard lock(file_mu);
                current = spec.name(i);
            }
            auto r = spec.job(i, *w, state);
            if (!r.ok()) {
                record_error(std::move(r).error());
                break;
            }
            if (spec.weight) state.progress.fetch_add(spec.weight(i));
            std::lock_guard lock(slots_mu);
            slots[i] = std::move(r).value();
        }
        std::lock_guard lock(done_mu);
        --running;
        done_cv.notify_all();
    };

    auto copy_current = [&] {
        std::lock_guard lock(file_mu);
        return current;
    };

    std::vector<std::thread> threads;
    threads.reserve(n_workers);
    for (size_t k = 0; k < n_workers; ++k) {
        try {
            threads.emplace_back(worker_loop);
        } catch (const std::system_error&) {
            fatal("failed to spawn thread");
        }
    }
    {
        std::unique_lock lock(done_mu);
        for (;;) {
            if (done_cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) break;
            lock.unlock();
            const uint64_t p = state.progress.load();
            sink(ProgressEvent{spec.stage, p < spec.total ? p : spec.total, spec.total, copy_current()});
            lock.lock();
        }
    }
    for (auto& t : threads) t.join();

    if (first_error) return std::move(*first_error);
    sink(ProgressEvent{spec.stage, spec.total, spec.total, copy_current()});
    std::vector<T> out;
    out.reserve(spec.count);
    for (auto& s : slots) {
        if (!s) return xerr("internal fault: every job ran", kInternal);
        out.push_back(std::move(*s));
    }
    return out;
}

}  // namespace qz::extract
