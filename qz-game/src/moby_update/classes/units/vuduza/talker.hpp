// The talking character of level 0 ("U31 834", class 834). Its interaction
// block lies at private offset 32 (the radius at 44). On its first tick it
// marks the level's progress byte 8 and records the item event {257, 8}; the
// radius is 255.0 on that first visit and 3.0 when byte 8 was already set
// before the level began (then also 16.0 while the hero is inside the level
// box its word at 96 names). While its script counter (the last advanced
// entry, i16 at 36) stays above 3 and the flow mode is not 6, it asks the
// level flow for kind 11 every tick. Hidden (inactive, flags bit 0) while the
// flow mode is 2; it releases the interaction lock held for it.
//
// Private block: grown with zero bytes to 100 first.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vuduza_talker_pvar {
inline constexpr uint64_t kInteraction = 32;
inline constexpr uint64_t kCounter = 36;  // i16: the entry current when the player last advanced
inline constexpr uint64_t kRadius = 44;   // f32
inline constexpr uint64_t kSeen = 86;     // u16: 1 when byte 8 was set before the level began
inline constexpr uint64_t kBox = 96;      // i32: the level box that widens the radius, -1 none
inline constexpr uint64_t kBlock = 100;
}  // namespace vuduza_talker_pvar

inline constexpr uint64_t kVuduzaTalkerByte = 8;
inline constexpr uint16_t kVuduzaTalkerEvent = 257;
inline constexpr uint32_t kVuduzaTalkerFlowKind = 11;

void vuduza_talker_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
