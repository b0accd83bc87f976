/*
 * Keeps movie requests in first-in, first-out order behind one mutex, in a queue shared by the
 * whole process unless the caller passes its own.
 */
#include "qz-engine/src/menu_render/movie_requests.hpp"

namespace qz::engine::menu_render {

MovieRequestQueue& movie_request_queue() {
    static MovieRequestQueue queue;
    return queue;
}

void movie_request_push(const MovieRequest& request, MovieRequestQueue& queue) {
    if (request.movie < 0) return;
    const std::lock_guard lock(queue.mutex);
    queue.entries.push_back(request);
}

std::optional<MovieRequest> movie_request_pop(MovieRequestQueue& queue) {
    const std::lock_guard lock(queue.mutex);
    if (queue.entries.empty()) return std::nullopt;
    // Copied out before pop_front destroys the element; the lock spans both steps, so two callers
    // can't take the same request.
    MovieRequest front = queue.entries.front();
    queue.entries.pop_front();
    return front;
}

size_t movie_requests_waiting(MovieRequestQueue& queue) {
    const std::lock_guard lock(queue.mutex);
    return queue.entries.size();
}

}  // namespace qz::engine::menu_render
