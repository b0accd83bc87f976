// A lift of the level that follows a linked control: it climbs toward the
// control's fraction of the way from its home height to its top height, or,
// linked to a lock (classes 615, 575), waits for the lock to open and then
// rises to the top for good, marking the level. At most 1/6 unit a tick.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace lift_467_pvar {
inline constexpr uint64_t kTop = 0;   // float top height
inline constexpr uint64_t kHome = 4;  // float home height, taken at start
inline constexpr uint64_t kLink = 8;  // signed 32-bit moby index
inline constexpr uint64_t kBlock = 12;
}  // namespace lift_467_pvar

// The per-level integer the raise sets to 1.
inline constexpr uint64_t kLift467LevelInt = 53;

// "U283 467": 0 set-up, 1 following, 2 raised for good.
void lift_467_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
