// The level-15 spark arm ("U485 221", class 221): while the camera is within
// 42 units the machine now and then turns its head joint to a random yaw
// within 12 degrees of rest, plays its working cycle (sequences 2v + 1,
// 2v + 2 and 2v + 3 of a random variant v) throwing sparks from joint 1
// while the camera is within 20 units, and rests again for 120 to 1200
// frames. Machines of one class in one moby group take turns. A hit
// destroys it: the blast, bolts when the hero is within 7 units, three
// wreck pieces.
//
// Block (from the level data, never grown; shorter than 148 bytes the unit
// does nothing): 0 the joint-0 manipulator record (its target yaw at 104);
// 128 state timer (u16, read signed); 130 variant (i16); 132 head yaw; 136
// head yaw speed; 140 target yaw; 144 spark direction. Plain single
// precision with the host maths; the console generator.
#pragma once

#include <cstdint>
#include <span>

namespace qz::game {

struct ServicesContext;
struct MobyArray;

inline constexpr uint16_t kRaroviSparkArmClass = 221;

namespace rarovi_spark_arm_pvar {
inline constexpr uint64_t kManip = 0;
inline constexpr uint64_t kManipYaw = 104;
inline constexpr uint64_t kTimer = 128;
inline constexpr uint64_t kVariant = 130;
inline constexpr uint64_t kYaw = 132;
inline constexpr uint64_t kYawSpeed = 136;
inline constexpr uint64_t kTargetYaw = 140;
inline constexpr uint64_t kSparkDirection = 144;
inline constexpr uint64_t kBlock = 148;
}  // namespace rarovi_spark_arm_pvar

namespace rarovi_spark_arm_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kResting = 1;
inline constexpr uint8_t kTurning = 2;
inline constexpr uint8_t kFirstAnim = 3;
inline constexpr uint8_t kWorking = 4;
inline constexpr uint8_t kLastAnim = 5;
inline constexpr uint8_t kDestroyed = 6;
}  // namespace rarovi_spark_arm_state

// The wreck pieces, in spawn order.
inline constexpr uint16_t kRaroviSparkArmPieces[] = {1867, 1868, 1869};

// "U485 221".
void rarovi_spark_arm_update(ServicesContext& ctx, uint64_t slot);
// The listed rows inside the table whose state is below 128 and not 1 and
// whose class is `class_id`.
uint32_t rarovi_spark_arm_busy_count(std::span<const uint64_t> members, const MobyArray& table, uint16_t class_id);

}  // namespace qz::game
