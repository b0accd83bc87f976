// The level-1 wandering light (class 1504): a point light whose colour
// drifts between up to four colours while the hero is near it (in x and y,
// and inside a level cuboid when one is named), each change lasting a random
// number of ticks and easing in or out by turns; toward the edge of its
// reach it dims to black. It holds one of the game state's eight light slots
// while it shines and gives it back when the hero leaves, or when its linked
// object is gone, which removes the light too. Plain single precision with
// the host sine; the draws are the console generator's.
//
// Private block (more than 135 bytes, else nothing happens): 0, 16, 32, 48
// the colours (vec4 each, 256 times too large in the level data); 64 the
// current colour (vec4); 80, 84 the least and greatest duration (i32
// ticks); 88 the colour count (i32); 92 reach (f32); 96 radius (f32); 104
// the light slot held (i32, -1 none); 108 countdown, 112 duration, 116 from
// colour, 120 to colour (i32); 124 easing (u32); 128 trigger cuboid (i32, -1
// none); 132 linked moby (i32, -1 none).
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace wandering_light_pvar {
inline constexpr uint64_t kColours = 0, kCurrent = 64, kLeast = 80, kMost = 84, kCount = 88, kReach = 92,
                          kRadius = 96, kSlot = 104, kCountdown = 108, kDuration = 112, kFrom = 116, kTo = 120,
                          kEasing = 124, kTrigger = 128, kLinked = 132, kBlock = 136;
}  // namespace wandering_light_pvar

inline constexpr uint16_t kWanderingLightClass = 1504;

// Colour i of the block, the index clamped to 0..3.
std::array<float, 4> wandering_light_colour(const MobyArray& table, uint64_t slot, int32_t i);

// The unit's update ("U88 1504").
void wandering_light_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
