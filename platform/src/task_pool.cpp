#include "platform/src/task_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>

namespace qz::platform {

void TaskScope::spawn(std::function<void()> task) {
    std::unique_lock lock(pool_.mutex_);
    ++pending_;
    if (pool_.threads_ == 0) {
        // No workers: run it now, on the spawning thread.
        pool_.run_job({std::move(task), this}, lock);
        return;
    }
    pool_.start_locked();
    pool_.queue_.push_back({std::move(task), this});
    pool_.work_.notify_one();
    pool_.done_.notify_all();  // a waiting scope owner may take it too
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (auto& t : workers_) t.join();
}

void TaskPool::start_locked() {
    if (!workers_.empty()) return;
    for (uint32_t i = 0; i < threads_; ++i) {
        workers_.emplace_back([this, i] {
            // Named so that a crash record says which pool failed (15 bytes at most).
            const std::string n = (name_ + " " + std::to_string(i)).substr(0, 15);
            pthread_setname_np(pthread_self(), n.c_str());
            worker();
        });
    }
}

void TaskPool::run_job(Job job, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::exception_ptr failure;
    try {
        job.run();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    if (failure && !job.scope->failure_) job.scope->failure_ = failure;
    if (--job.scope->pending_ == 0) done_.notify_all();
}

void TaskPool::worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        Job job = std::move(queue_.front());
        queue_.pop_front();
        run_job(std::move(job), lock);
    }
}

void TaskPool::scope(const std::function<void(TaskScope&)>& body) {
    TaskScope s(*this);
    std::exception_ptr body_failure;
    try {
        body(s);
    } catch (...) {
        body_failure = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    while (s.pending_ != 0) {
        // Help with this scope's own queued tasks instead of only waiting.
        auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Job& j) { return j.scope == &s; });
        if (it != queue_.end()) {
            Job job = std::move(*it);
            queue_.erase(it);
            run_job(std::move(job), lock);
            continue;
        }
        done_.wait(lock, [&] { return s.pending_ == 0 || std::any_of(queue_.begin(), queue_.end(), [&](const Job& j) {
                                          return j.scope == &s;
                                      }); });
    }
    lock.unlock();
    if (body_failure) std::rethrow_exception(body_failure);
    if (s.failure_) std::rethrow_exception(s.failure_);
}

void parallel_for(TaskPool* pool, size_t n, const std::function<void(size_t, size_t)>& body) {
    if (n == 0) return;
    if (!pool || pool->thread_count() == 0 || n < 2) {
        body(0, n);
        return;
    }
    // Sixteen small ranges a thread, taken in turn through one counter by
    // the calling thread and one task a worker (none through the pool's
    // queue and its lock): a thread that is held up (another task of the
    // pool, or the system giving its processor to another process) holds up
    // only the small range it is on, and a thread that starts late finds the
    // ranges taken.
    const size_t threads = size_t{pool->thread_count()} + 1;  // the caller counts as one
    const size_t ranges = std::min<size_t>(n, 16 * threads);
    std::atomic<size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto take_ranges = [&] {
        for (size_t r; (r = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
            try {
                body(n * r / ranges, n * (r + 1) / ranges);
            } catch (...) {
                // The other ranges still run; the first failure is rethrown.
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    pool->scope([&](TaskScope& s) {
        for (size_t t = 1; t < std::min(threads, ranges); ++t) s.spawn(take_ranges);
        take_ranges();
    });
    if (failure) std::rethrow_exception(failure);
}

TaskPoolSizes task_pool_sizes(std::optional<uint32_t> total) {
    uint32_t n = total.value_or(std::max(1u, std::thread::hardware_concurrency()));
    if (n == 0) n = 1;
    TaskPoolSizes s;
    if (n >= 3) {
        s.io = std::clamp(n / 4, 1u, 4u);
        s.async_compute = std::clamp(n / 4, 1u, 4u);
    }
    s.compute = n - s.io - s.async_compute;
    return s;
}

TaskPools make_task_pools(std::optional<uint32_t> total) {
    const TaskPoolSizes s = task_pool_sizes(total);
    return TaskPools{std::make_shared<TaskPool>("compute", s.compute),
                     std::make_shared<TaskPool>("async compute", s.async_compute),
                     std::make_shared<TaskPool>("io", s.io)};
}

std::unique_ptr<TaskPool> make_load_pool(std::optional<uint32_t> total) {
    const uint32_t n = std::max(1u, total.value_or(std::thread::hardware_concurrency()));
    return std::make_unique<TaskPool>("load", n - 1);
}

}  // namespace qz::platform
