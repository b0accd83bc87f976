// The checkpoint box of level 12 ("U411 1404", class 1404): an invisible
// trigger spanning a level cuboid. The first time the hero stands inside it
// the unit marks entry n + 92 of the per-level byte table, stores the hero's
// placement as the respawn placement and, when configured, queues a kind-0
// level-flow request. A checkpoint whose entry is already marked removes
// itself. Nothing is checked on frame 0 nor while a level flow is pending.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace rerer_checkpoint_pvar {
inline constexpr uint64_t kCuboid = 0;   // i32 level cuboid of the box, negative never triggers
inline constexpr uint64_t kNumber = 4;   // i32 checkpoint number n
inline constexpr uint64_t kRequest = 8;  // i32 kind-0 level-flow value, negative none
inline constexpr uint64_t kBlock = 12;
}  // namespace rerer_checkpoint_pvar

inline constexpr uint16_t kRererCheckpointClass = 1404;
inline constexpr int64_t kRererCheckpointFirstEntry = 92;  // entry n + 92 of the per-level bytes
inline constexpr uint64_t kRererCheckpointLevelBytes = 128;

void rerer_checkpoint_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
