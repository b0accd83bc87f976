// The respawn: the hero's tick state made anew inside the running level from
// what level start kept, with every other moby row left as it is; and the
// death reload, which first builds the level's moby table again with this
// visit's deaths applied.
#pragma once

#include <filesystem>
#include <optional>

#include <string>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/audio_reload.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"

namespace qz::engine {
struct LevelData;
}

namespace qz::engine::gameplay {

// Restores the hero's moby row from its saved copy and builds a new tick
// state (hero record, follow camera) over the same table, with the level
// value and the tick options of level start and the random seed the old
// tick state held, so that the random sequence goes on; the tick counter is
// then 0. The new tick state holds the level's volume shapes (shared) and
// a copy of the play state's item-to-class table. The hero keeps the joint
// lists, back items and level number that level start gave him, his hand
// item and the items of his feet, back and head, and the follow camera the
// level's camera records. With both the start state and the hero status,
// the hero's health, items and ammunition come from the start state. At a
// checkpoint the hero stands there (his moby row too, with the checkpoint's
// moby word when it kept one), the follow camera is made anew for him there,
// and a checkpoint taken in a body links him to that body's moby again. The
// hero snapshot, the animation override, the frozen-message latch and the
// hero's death flag are cleared, and the hero's animation state starts again
// from his class record with the level's kept joint lists and the holding
// classes it held.
void rebuild_after_death_reload(Play& play, StartState* start, HeroStatus* status);

// The moby table built again from the level's placed instances and the
// visit; the instances gone and come back; the hero respawned on it. After it
// the tick counter is 1. Returns the lines for standard output and standard
// error.
struct DeathReloadLines {
    std::string out, err;
};
// With the data folder, the level's talk tables are built again for the new
// table (their lines come before the static-mobys line). The audio state,
// when there is one, goes through `audio` (none: the stand-in).
DeathReloadLines death_reload(platform::World& w, Play& play,
                              const std::optional<std::filesystem::path>& data_dir = std::nullopt,
                              AudioReload* audio = nullptr);

// The reload's camera step: the level's camera records read again, their
// moby links through the play state's instance map, installed into the
// follow camera. Nothing changes when they cannot be read or
// QZ_LEVEL_CAMERAS is "0"; a link that cannot be remapped adds a line.
void reload_level_cameras(Play& play, const LevelData& level, DeathReloadLines& lines);

}  // namespace qz::engine::gameplay
