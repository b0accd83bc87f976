// What a space-travel step asks of the engine besides its pictures: scene
// audio events (the scene's end, the music's return, a speech stream and its
// stop) and the flight's sound requests, served in the order the step gave
// them. And the space scene a travel plays, held in the travel state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/travel_render/travel_tables.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::engine::travel_render {

// The flight's request queue (its sound bank loaded, one of its sounds
// played): the flight view serves it.
class FlightRequests {
public:
    virtual ~FlightRequests() = default;
    // kind 0: load the flight's sound bank; kind 1: play sound `sound`.
    virtual void queue_flight_request(uint32_t kind, uint32_t sound) = 0;
};

// No flight view: the requests are dropped.
class DroppedFlightRequests final : public FlightRequests {
public:
    void queue_flight_request(uint32_t, uint32_t) override {}
};

// The commands in order: 0 scene event 0 (the scene audio ends), 1 scene
// event 3 with value 0 (the music resumes), 2 scene event 1 with the bytes
// of "global/space_audio/NNN.bin", 3 scene event 2 (the speech stops), 4
// scene event 1 with "global/vendor_audio/NNN.bin", 5 flight request 0, 6
// flight request 1 with the command's value. A stream that cannot be read
// pushes nothing: "travel: no space audio stream {n}" or "travel: no vendor
// audio stream {n}: {why}". Other kinds are not commands and do nothing.
void run_travel_commands(std::span<const game::SpaceRequest> commands, const std::filesystem::path& data_dir,
                         FlightRequests& flight, const TravelWarn& warn = travel_warn_stderr);

// The travel's scene becomes `scene` (number `n`), the old handle dropped;
// the space actors and the key frames are reset for the new scene.
void set_travel_scene(gameplay::TravelState& travel, SharedSpaceScene scene, uint64_t n);

}  // namespace qz::engine::travel_render
