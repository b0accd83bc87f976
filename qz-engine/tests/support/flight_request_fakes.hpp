// The flight requests a test's code queued, in order; with `take_events`
// each request also takes the scene events queued before it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qz-engine/src/travel_render/travel_commands.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine::travel_render {

struct RecordingFlightRequests final : FlightRequests {
    struct Entry {
        uint32_t kind, sound;
        std::vector<game::SceneEvent> events_before;
    };
    std::vector<Entry> entries;
    bool take_events = false;
    void queue_flight_request(uint32_t kind, uint32_t sound) override {
        entries.push_back({kind, sound, take_events ? game::drain_scene_events() : std::vector<game::SceneEvent>{}});
    }
    std::vector<std::pair<uint32_t, uint32_t>> taken() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Entry& e : entries) out.emplace_back(e.kind, e.sound);
        return out;
    }
};

}  // namespace qz::engine::travel_render
