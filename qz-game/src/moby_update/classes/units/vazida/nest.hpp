// The level-16 nest ("U570 1923", class 1923): while the hero stands in its
// cuboid it wakes its linked creature at random intervals (180 to 360
// frames) when the hero is more than 3 units from it across the ground and a
// class-270 creature of its group waits (state 6); once the linked creature
// has risen far enough it sends the waiting creature out at the linked
// creature's spot on the ground, or, when that spot is blocked, bursts there
// instead.
//
// Block (16 bytes at least; a shorter one does nothing): 0 i32 group of the
// waiting creatures; 4 i32 linked creature (a moby index); 8 i32 cuboid
// (-1: inert); 12 u32 countdown (ticks). The linked creature's f32 at 52 is
// its rise (a linked creature whose block ends before it never rises: the
// nest waits on it and sends nobody out). A waiter sent out gets its f32 at
// 120 and u16 at 102; a block too short for them is grown with zeros to 124
// bytes first. Plain single precision with the host maths.

#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaNestClass = 1923;
inline constexpr uint16_t kVazidaNestWaiterClass = 270;

namespace vazida_nest_pvar {
inline constexpr uint64_t kGroup = 0;
inline constexpr uint64_t kLinked = 4;
inline constexpr uint64_t kCuboid = 8;
inline constexpr uint64_t kCountdown = 12;
inline constexpr uint64_t kBlock = 16;
// In the linked creature's block: how far it has risen.
inline constexpr uint64_t kLinkedRise = 52;
// In the waiting creature's block, written when it is sent out.
inline constexpr uint64_t kWaiterOut = 120;
inline constexpr uint64_t kWaiterTimer = 102;
// The waiter's block is grown to this length before those writes.
inline constexpr uint64_t kWaiterBlock = 124;
}  // namespace vazida_nest_pvar

namespace vazida_nest_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kCounting = 1;
inline constexpr uint8_t kWaking = 2;
}  // namespace vazida_nest_state

// "U570 1923".
void vazida_nest_update(ServicesContext& ctx, uint64_t slot);

// The level-16 scene splash ("U567 1812", class 1812): from its first tick
// (always updated) on, while a scene plays in flow mode 2 whose number is 0
// and which has four actors or more, sprays splashes from the fourth actor's
// joints 6 and 4, then 7 and 5, each along the pair's direction.
inline constexpr uint16_t kVazidaSceneSplashClass = 1812;
void vazida_scene_splash_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
