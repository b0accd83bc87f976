/*
 * Keeps one queue for the process, appended to by queue_flight_request and emptied by
 * take_flight_requests under the same mutex.
 */
#include "qz-engine/src/flight_render/flight_requests.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace qz::engine::flight_render {

namespace {

struct FlightRequestQueue {
    std::mutex mutex;
    std::deque<FlightRequest> entries;
};

FlightRequestQueue& flight_request_queue() {
    static FlightRequestQueue queue;
    return queue;
}

}  // namespace

void queue_flight_request(uint32_t kind, int32_t sound) {
    FlightRequestQueue& q = flight_request_queue();
    const std::lock_guard lock(q.mutex);
    q.entries.push_back({kind, sound});
}

std::vector<FlightRequest> take_flight_requests() {
    FlightRequestQueue& q = flight_request_queue();
    std::deque<FlightRequest> taken;
    {
        // The lock covers only the swap; copying into the vector happens after its release, so
        // pushing threads do not wait for it.
        const std::lock_guard lock(q.mutex);
        taken = std::exchange(q.entries, {});
    }
    return {taken.begin(), taken.end()};
}

}  // namespace qz::engine::flight_render
