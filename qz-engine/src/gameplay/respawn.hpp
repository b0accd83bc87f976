// The respawn: the hero's tick state made anew inside the running level from
// what level start kept, with every other moby row left as it is; and the
// death reload, which first builds the level's moby table again with this
// visit's deaths applied.
#pragma once

#include <filesystem>
#include <optional>

#include <string>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/start_state.hpp"

namespace qz::engine::gameplay {

// The hero's animation state as level start and every respawn make it: the
// initial state, holding the byte that level start kept from the options.
game::HeroAnimState hero_anim_at_start(uint8_t kept_anim_byte);

// Restores the hero's moby row from its saved copy and builds a new tick
// state (hero record, follow camera) over the same table, with the level
// value, the tick options and the hero seed of level start; the tick counter
// is then 0. The hero keeps the joint lists, back items and level number
// that level start gave him, and the follow camera the level's camera
// records. With both the start state and the hero status, the hero's health,
// items and ammunition come from the start state. The hero snapshot, the
// animation override and the frozen-message latch are cleared, and the
// hero's animation state starts again.
void rebuild_after_death_reload(Play& play, StartState* start, HeroStatus* status);

// The moby table built again from the level's placed instances and the
// visit; the instances gone and come back; the hero respawned on it. After it
// the tick counter is 1. Returns the lines for standard output and standard
// error.
struct DeathReloadLines {
    std::string out, err;
};
// With the data folder, the level's talk tables are built again for the new
// table (their lines come before the static-mobys line).
DeathReloadLines death_reload(platform::World& w, Play& play,
                              const std::optional<std::filesystem::path>& data_dir = std::nullopt);

}  // namespace qz::engine::gameplay
