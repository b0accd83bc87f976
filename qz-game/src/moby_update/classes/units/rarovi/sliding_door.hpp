// The level-15 sliding doors ("U477 196", classes 196, 197 and 1958): a door
// slides along its heading by three times its scale over the class's
// template scale, in three seconds, and back. Classes 196 and 1958 slide
// backward along the heading and sound at each start of a slide; class 197
// slides forward, silently. A door linked to a machine opens for good when
// the machine reaches state 4; an unlinked one opens while the hero stands
// in its opening cuboid and closes once he has left its keeping cuboid.
//
// A class without a template has a scale of 0 there: its travel is
// infinite and the door, once moving, slides on for good without ever
// counting as open.
//
// Block (level data, never grown; under 32 bytes the door does nothing): 0
// home position (vec4, taken at start-up); 16 linked moby (i32, -1 none); 20
// offset along the heading (f32); 24 opening cuboid (i32); 28 keeping cuboid
// (i32). An unlinked door without both cuboids is removed.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviSlidingDoorClass = 196;
inline constexpr uint16_t kRaroviSlidingDoorForwardClass = 197;
inline constexpr uint16_t kRaroviSlidingDoorWideClass = 1958;

namespace rarovi_sliding_door_pvar {
inline constexpr uint64_t kHome = 0;
inline constexpr uint64_t kLink = 16;
inline constexpr uint64_t kOffset = 20;
inline constexpr uint64_t kOpenCuboid = 24;
inline constexpr uint64_t kKeepCuboid = 28;
inline constexpr uint64_t kBlock = 32;
}  // namespace rarovi_sliding_door_pvar

namespace rarovi_sliding_door_state {
inline constexpr uint8_t kSetup = 0, kWaiting = 1, kOpening = 2, kOpenForGood = 3, kClosed = 4, kOpen = 5,
                         kClosing = 6;
}  // namespace rarovi_sliding_door_state

// "U477 196".
void rarovi_sliding_door_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
