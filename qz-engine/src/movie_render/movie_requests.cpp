/*
 * Keeps the pending movie requests in one list, made on first use; each operation holds the list's
 * mutex for its whole work, so producers and the consumer may run on different threads.
 */
#include "qz-engine/src/movie_render/movie_requests.hpp"

#include <deque>
#include <mutex>

namespace qz::engine::movie_render {

namespace {

struct MovieRequestQueue {
    std::mutex mutex;
    std::deque<MovieRequest> requests;
};

MovieRequestQueue& movie_request_queue() {
    static MovieRequestQueue queue;
    return queue;
}

}  // namespace

void movie_request_push(const MovieRequest& request) {
    if (request.movie < 0) return;
    MovieRequestQueue& q = movie_request_queue();
    std::lock_guard lock(q.mutex);
    q.requests.push_back(request);
}

std::optional<MovieRequest> movie_request_pop() {
    MovieRequestQueue& q = movie_request_queue();
    std::lock_guard lock(q.mutex);
    // The empty test and the removal share one lock, so two callers cannot take the same front
    // request.
    if (q.requests.empty()) return std::nullopt;
    MovieRequest front = std::move(q.requests.front());
    q.requests.pop_front();
    return front;
}

// A snapshot only: a pop may follow before the caller acts on the answer.
bool movie_requests_waiting() {
    MovieRequestQueue& q = movie_request_queue();
    std::lock_guard lock(q.mutex);
    return !q.requests.empty();
}

}  // namespace qz::engine::movie_render
