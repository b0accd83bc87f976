// Worker threads for the engine's parallel work (mesh building, loading).
//
// Three pools share the thread total: compute (the scoped work of a frame),
// asynchronous compute and input/output. A pool with no threads runs its
// tasks on the calling thread, so a small total is honoured exactly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qz::platform {

class TaskPool;

// The tasks of one TaskPool::scope call; all have finished when scope returns.
class TaskScope {
public:
    void spawn(std::function<void()> task);

private:
    friend class TaskPool;
    explicit TaskScope(TaskPool& pool) : pool_(pool) {}
    TaskPool& pool_;
    size_t pending_ = 0;          // guarded by the pool's mutex
    std::exception_ptr failure_;  // the first task failure, rethrown by scope
};

class TaskPool {
public:
    TaskPool(std::string name, uint32_t threads) : name_(std::move(name)), threads_(threads) {}
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    const std::string& name() const { return name_; }
    uint32_t thread_count() const { return threads_; }
    // Runs `body`, then every task it spawned, and returns when all are done.
    // The calling thread helps, so nested scopes cannot starve the pool. The
    // first exception a task throws is rethrown here once all have ended.
    void scope(const std::function<void(TaskScope&)>& body);

private:
    friend class TaskScope;
    struct Job {
        std::function<void()> run;
        TaskScope* scope;
    };
    void start_locked();
    void worker();
    void run_job(Job job, std::unique_lock<std::mutex>& lock);

    std::string name_;
    uint32_t threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<Job> queue_;
    std::vector<std::thread> workers_;  // started on first use
    bool stopping_ = false;
};

// Runs `body(begin, end)` on contiguous ranges that together cover [0, n)
// exactly once, as the tasks of one scope of `pool` (the calling thread
// helps), and returns when all have ended; the first exception a range
// throws is rethrown. Without a pool, with a pool without workers (the load
// pool of QZ_THREADS=1) or for fewer than two items it is the one call
// body(0, n) on the calling thread: the serial path.
void parallel_for(TaskPool* pool, size_t n, const std::function<void(size_t begin, size_t end)>& body);

// How a thread total is shared: input/output and asynchronous compute take a
// quarter each (1 to 4 threads) once there are at least three threads;
// compute takes the rest.
struct TaskPoolSizes {
    uint32_t compute = 1;
    uint32_t async_compute = 0;
    uint32_t io = 0;
    uint32_t total() const { return compute + async_compute + io; }
};
// `total` absent: the machine's hardware threads (at least one).
TaskPoolSizes task_pool_sizes(std::optional<uint32_t> total);

// The resource that holds the three pools.
struct TaskPools {
    std::shared_ptr<TaskPool> compute;
    std::shared_ptr<TaskPool> async_compute;
    std::shared_ptr<TaskPool> io;
};
TaskPools make_task_pools(std::optional<uint32_t> total);

// The pool of work that has the machine to itself, as the start's level load
// before the window opens: total - 1 workers, the calling thread being the
// last of the `total` threads (absent: the machine's hardware threads). A
// total of one gives no workers: the serial path.
std::unique_ptr<TaskPool> make_load_pool(std::optional<uint32_t> total);

}  // namespace qz::platform
