// The sky traffic of level 16 ("U523", classes 1667 to 1671): the cars of a
// moby group share a lane path and form a ring in which each car follows
// the one set up before it. A car keeps its own height over the lane and
// its own cruising speed; closing on its leader it hands over its speed;
// unseen, unheard and far behind, it jumps ahead along the lane to a spot out
// of view, with a new height and speed. Even classes hum an engine loop, odd
// classes puff exhaust near the viewer.
//
// Block (32 bytes; nothing happens with less): 0 the lane's path index;
// 4 the position along the lane (segments); 8 the speed; 12 the lane's end
// parameter (points - 1, -1 with no path); 16 the leader's row; 20 the height
// over the lane; 24 the target speed; 28 the re-spacing budget (u16); 30 the
// engine voice (i16, -1 none). States: 0 before the group's set-up, 1 driving.
//
// Plain single precision with the host maths; the exhaust's angles and
// rotation matrix through the console operations.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vazida_traffic_pvar {
inline constexpr uint64_t kLane = 0;      // i32
inline constexpr uint64_t kPosition = 4;  // f32
inline constexpr uint64_t kSpeed = 8;     // f32
inline constexpr uint64_t kEnd = 12;      // f32
inline constexpr uint64_t kLeader = 16;   // i32
inline constexpr uint64_t kHeight = 20;   // f32
inline constexpr uint64_t kTarget = 24;   // f32
inline constexpr uint64_t kBudget = 28;   // u16
inline constexpr uint64_t kVoice = 30;    // i16
inline constexpr uint64_t kBlock = 32;
}  // namespace vazida_traffic_pvar

inline constexpr uint16_t kVazidaTrafficFirstClass = 1667;
inline constexpr uint16_t kVazidaTrafficLastClass = 1671;

// "U523".
void vazida_traffic_update(ServicesContext& ctx, uint64_t row);
// Sets up every car of the row's group: a random order, heights and speeds,
// spaced evenly along the lane, each following the one before.
void vazida_traffic_setup(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
