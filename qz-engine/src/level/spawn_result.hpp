// What the spawn step decided for a level, kept with the loaded level, and
// the travel's marks that the step reads on the loader thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "qz-formats/src/moby/moby_spawn.hpp"

namespace qz::engine {

using formats::MobySpawnState;

// What the spawn step decided for the level, kept with the loaded level.
struct MobySpawnResult {
    uint64_t ship_created = 0;   // 0 or 1
    uint64_t ship_instance = 0;  // index of the ship in the level's moby instances, when created
    std::vector<MobySpawnState> states;  // one per placed instance (and the ship's last)
    bool rules_applied = false;          // false only with QZ_SPAWN_RULES=0
};

// Written by the travel presentation: the ship number of the last travel
// (-1 before any), and whether a travel's background level load started.
extern std::atomic<int32_t> travel_ship_number;
extern std::atomic<uint8_t> travel_load_started;

}  // namespace qz::engine
