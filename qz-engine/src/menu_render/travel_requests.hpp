// The process-wide queue of travel requests: leaving the level for another
// one, ship travel to a planet and the vendor's demo scenes. Any system may
// push; the travel request system takes every entry at once. One mutex guards the
// queue, held for one push or one take.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace qz::engine::menu_render {

struct TravelRequest {
    uint8_t kind = 0;  // 0 leave the level, 1 ship travel, 2 demo scene
    uint8_t gold = 0;  // kind 2: 1 the gold upgrade's demo
    int32_t value = 0;  // kinds 0 and 1: the destination level; kind 2: the scene
    uint64_t moby = 0;  // kind 2: the moby whose frame places the scene
    friend bool operator==(const TravelRequest&, const TravelRequest&) = default;
};

struct TravelRequestQueue {
    std::mutex mutex;
    std::deque<TravelRequest> entries;
};
TravelRequestQueue& travel_request_queue();

// Each prints its line on standard output, then appends one entry:
// "travel: leave the level for L (0x15f570 = 1: DoSpaceTransition)" and
// "travel: ShipTravelTo(L)".
void queue_leave_level(int32_t level, TravelRequestQueue& queue = travel_request_queue());
void queue_ship_travel(int32_t level, TravelRequestQueue& queue = travel_request_queue());
// "travel: VendorStartWeaponDemo: the demo scene unknown_1530[S] in moby M's
// frame" and "travel: the gold upgrade's demo scene unknown_1530[S] in moby
// M's frame".
void queue_weapon_demo_scene(int32_t scene, uint64_t moby, TravelRequestQueue& queue = travel_request_queue());
void queue_gold_upgrade_demo(int32_t scene, uint64_t moby, TravelRequestQueue& queue = travel_request_queue());

// Every entry, oldest first; the queue is left empty.
std::vector<TravelRequest> take_travel_requests(TravelRequestQueue& queue = travel_request_queue());
// A copy of the entries, the queue untouched.
std::vector<TravelRequest> peek_travel_requests(TravelRequestQueue& queue = travel_request_queue());

}  // namespace qz::engine::menu_render
