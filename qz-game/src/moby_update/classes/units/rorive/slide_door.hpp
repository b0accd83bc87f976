// The sliding door leaf of level 5 ("U185 843", class 843). Placed beside a
// level cuboid at its slide distance along the cuboid's second axis, it
// waits for the moby it watches to set its signal byte; then it plays its
// class sound, slides outward to three times that offset and sinks 5.9 units
// below the cuboid, where it rests. Two leaves with opposite side flags part
// as one door. Without its cuboid the leaf stands frozen in its state.
//
// Block (nothing under 32 bytes, never grown): 0x00 slide velocity (x, y, z;
// the z lane is also the sinking speed); 0x0c a word cleared when the slide
// starts; 0x10 the cuboid; 0x14 the watched moby's row; 0x18 the slide
// distance; 0x1c the side flag (nonzero: the other way, drawn mirrored).
// Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace slide_door_pvar {
inline constexpr uint64_t kVelocity = 0x00;
inline constexpr uint64_t kCleared = 0x0c;
inline constexpr uint64_t kCuboid = 0x10;
inline constexpr uint64_t kWatched = 0x14;
inline constexpr uint64_t kDistance = 0x18;
inline constexpr uint64_t kSide = 0x1c;
inline constexpr uint64_t kBlock = 32;
}  // namespace slide_door_pvar

namespace slide_door_state {
inline constexpr uint8_t kPlace = 0, kClosed = 1, kSliding = 2, kSinking = 3, kRest = 4;
}  // namespace slide_door_state

inline constexpr uint16_t kSlideDoorClass = 843;

// "U185 843".
void rorive_slide_door_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
