/*
 * Turns each travel request into a printed line and a queue entry, and hands the entries to
 * whoever reads them. The queue_ functions differ in text and fields but share travel_queue_push;
 * readers either drain the queue or copy it, under the same mutex as the pushes.
 */
#include "qz-engine/src/menu_render/travel_requests.hpp"

#include <cstdio>
#include <string>

#include <fmt/format.h>

namespace qz::engine::menu_render {

namespace {

void travel_queue_push(TravelRequestQueue& queue, const std::string& line, const TravelRequest& request) {
    // The line is printed before the lock is taken, so the mutex is not held during output; with
    // several threads pushing, lines and entries can end up in different orders.
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    const std::lock_guard lock(queue.mutex);
    queue.entries.push_back(request);
}

}  // namespace

TravelRequestQueue& travel_request_queue() {
    // Built on the first call; the language runs this initialisation once even when threads race.
    static TravelRequestQueue queue;
    return queue;
}

void queue_leave_level(int32_t level, TravelRequestQueue& queue) {
    travel_queue_push(queue, fmt::format("travel: leave the level for {} (0x15f570 = 1: DoSpaceTransition)\n", level),
                      TravelRequest{.kind = 0, .value = level});
}

void queue_ship_travel(int32_t level, TravelRequestQueue& queue) {
    travel_queue_push(queue, fmt::format("travel: ShipTravelTo({})\n", level), TravelRequest{.kind = 1, .value = level});
}

void queue_weapon_demo_scene(int32_t scene, uint64_t moby, TravelRequestQueue& queue) {
    travel_queue_push(queue,
                      fmt::format("travel: VendorStartWeaponDemo: the demo scene unknown_1530[{}] in moby {}'s frame\n",
                                  scene, moby),
                      TravelRequest{.kind = 2, .gold = 0, .value = scene, .moby = moby});
}

void queue_gold_upgrade_demo(int32_t scene, uint64_t moby, TravelRequestQueue& queue) {
    travel_queue_push(
        queue, fmt::format("travel: the gold upgrade's demo scene unknown_1530[{}] in moby {}'s frame\n", scene, moby),
        TravelRequest{.kind = 2, .gold = 1, .value = scene, .moby = moby});
}

std::vector<TravelRequest> take_travel_requests(TravelRequestQueue& queue) {
    // Copy and clear share one lock; otherwise a push between them would be cleared without being
    // returned.
    const std::lock_guard lock(queue.mutex);
    std::vector<TravelRequest> out(queue.entries.begin(), queue.entries.end());
    queue.entries.clear();
    return out;
}

std::vector<TravelRequest> peek_travel_requests(TravelRequestQueue& queue) {
    const std::lock_guard lock(queue.mutex);
    return {queue.entries.begin(), queue.entries.end()};
}

}  // namespace qz::engine::menu_render
