// The pieces of the tick's moby frame hook that are the engine's own: the
// listener the sound side hears from, the debug controls' pending hits and
// the periodic report of the console routines that have no port.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/game_services.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::engine::gameplay {

// The listener of the tick: the camera's position with each non-finite
// float as the largest finite float of its sign, its rotation rows as a
// 3 x 3 matrix, and two zero words.
SoundListener listener_from_camera(const game::CameraOutput& camera);

// The hit a pending entry delivers: no source, a zero vector, kind 1 on the
// hero's row and `flags` (QZ_DEBUG_HIT_FLAGS, 0x10000 by default) on any
// other, strength 1.0.
game::HitTemplate pending_hit_template(uint64_t row, uint64_t hero_row, uint32_t flags = 0x10000);

// The rows of the entries stamped one tick before `tick`, in list order;
// the list itself is left as it is.
std::vector<uint64_t> pending_hits_due(std::span<const PendingHit> hits, uint64_t tick);

// Submits every due entry through the context.
void submit_pending_hits(game::ServicesContext& ctx, std::span<const PendingHit> hits, uint64_t hero_row,
                         uint64_t tick, uint32_t flags = 0x10000);

// The line of QZ_UNPORTED: on ticks divisible by 600 (0 included) and only
// when the variable is exactly "1", "unported after tick N: {a, b}" with
// the routine addresses met so far, each once, in rising order.
std::optional<std::string> unported_report(uint64_t tick, const char* variable, std::span<const uint32_t> met);

}  // namespace qz::engine::gameplay
