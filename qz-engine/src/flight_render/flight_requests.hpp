// The flight request queue: the travel scenes' glue asks through it for the
// flight's sound bank (kind 0) and for single sounds of that bank (any other
// kind); the flight's sound system takes the whole queue once per frame.
// Process-wide, one mutex, no capacity limit; any thread may push.
#pragma once

#include <cstdint>
#include <vector>

namespace qz::engine::flight_render {

struct FlightRequest {
    uint32_t kind = 0;  // only its low byte is tested: 0 loads the bank
    int32_t sound = 0;  // the sound of the bank (not read for kind 0)
    friend bool operator==(const FlightRequest&, const FlightRequest&) = default;
};

inline bool flight_request_loads_bank(const FlightRequest& r) { return (r.kind & 0xffu) == 0; }

// Appends one request at the tail.
void queue_flight_request(uint32_t kind, int32_t sound);
// Every request in queue order; the queue is left empty.
std::vector<FlightRequest> take_flight_requests();

}  // namespace qz::engine::flight_render
