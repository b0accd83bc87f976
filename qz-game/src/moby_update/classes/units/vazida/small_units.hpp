// The small units of level 16, and the removal that levels 3, 4 and 16 give
// some of their placed records.
//
// Grind goal ("U565 1561", class 1561): a hero who grinds (state kind 15)
// through its start cuboid arms it; falling off the rail (state 66) disarms
// it; an armed goal raises story flag 25 while the hero is in its goal
// cuboid. Block (level data; nothing under 12 bytes): 0 i32 start cuboid, 4
// i32 goal cuboid (-1 none), 8 i32 run state (0 waiting, 1 armed).
//
// Glow marker ("U505 470", class 470): on its first tick it takes its pulse
// record, shrinks to 0.9 and, when the ground lies within 1 unit of it,
// settles 0.9 above the ground; then it turns 4 degrees a tick and glows
// yellow. Block (nothing under 64 bytes): the pulse record at 0.
//
// Sky spinner ("U569 1891", class 1891): placed at height 160, four times
// its size, always updated and drawn to 512; it turns a quarter degree a
// tick (1,440 ticks a turn). No block.
//
// Spinner ("U514 1143", class 1143): it turns 0.75 degrees a tick while its
// joint 1 turns the other way at 1.5 degrees a tick from a random start.
// Block (grown to 128 bytes at every update): 0 the joint manipulator's
// record, 64 f32 joint angle.
//
// Rail switch ("U561 1442", class 1442): set once, for good, by a hit or by
// the hero grinding past it on the right side; its glow pulses red before
// and green after, 12 degrees a tick. Block (nothing under 8 bytes): 0 f32
// pulse angle, 4 u32 ticks before the grind test starts (level data). Its
// unit byte is 1 once set.
//
// "U493", "U139" and "U158 484" remove their moby on its first update.
//
// Plain single precision with the host maths, but for the random phases
// (the console generator and multiply), the marker's probe start (the
// console add) and the glow's blend (console floats).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaGrindGoalClass = 1561;
inline constexpr uint16_t kVazidaGlowMarkerClass = 470;
inline constexpr uint16_t kVazidaSkySpinnerClass = 1891;
inline constexpr uint16_t kVazidaSpinnerClass = 1143;
inline constexpr uint16_t kVazidaRailSwitchClass = 1442;
// The story flag the grind goal raises.
inline constexpr uint32_t kVazidaGrindGoalFlag = 25;

namespace vazida_grind_goal_pvar {
inline constexpr uint64_t kStartCuboid = 0;
inline constexpr uint64_t kGoalCuboid = 4;
inline constexpr uint64_t kRun = 8;
inline constexpr uint64_t kBlock = 12;
}  // namespace vazida_grind_goal_pvar

namespace vazida_glow_marker_pvar {
inline constexpr uint64_t kPulse = 0;
inline constexpr uint64_t kBlock = 64;
}  // namespace vazida_glow_marker_pvar

namespace vazida_spinner_pvar {
inline constexpr uint64_t kManip = 0;
inline constexpr uint64_t kJointAngle = 64;
inline constexpr uint64_t kBlock = 128;
}  // namespace vazida_spinner_pvar

namespace vazida_rail_switch_pvar {
inline constexpr uint64_t kPulse = 0;
inline constexpr uint64_t kDelay = 4;
inline constexpr uint64_t kBlock = 8;
}  // namespace vazida_rail_switch_pvar

namespace vazida_rail_switch_state {
inline constexpr uint8_t kSetup = 0, kArmed = 1, kSet = 2;
}  // namespace vazida_rail_switch_state

// "U565 1561".
void vazida_grind_goal(ServicesContext& ctx, uint64_t slot);
// "U505 470".
void vazida_glow_marker(ServicesContext& ctx, uint64_t slot);
// "U569 1891".
void vazida_sky_spinner(ServicesContext& ctx, uint64_t slot);
// "U514 1143".
void vazida_spinner_update(ServicesContext& ctx, uint64_t slot);
// "U561 1442".
void vazida_rail_switch_update(ServicesContext& ctx, uint64_t slot);
// "U493", "U139", "U158 484".
void unit_remove_at_once(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
