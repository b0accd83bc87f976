// The QZ_DEBUG_KILL probe of the cut-scene frame system: on the run whose
// frame counter is the switch's tick + 1, the first running moby of class
// 790 has the three mobys it links (signed 32-bit indexes at bytes 20, 24
// and 28 of its private variables) deleted, each that is a running moby of
// the table, so that a scene waiting on them can be reached at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qz::game {
struct Play;
}

namespace qz::engine::scene_render {

inline constexpr uint16_t kDebugKillClass = 790;

// The lines for standard output, one per moby deleted.
std::string scene_debug_kill_probe(game::Play& play, std::optional<uint64_t> kill_tick);

}  // namespace qz::engine::scene_render
