// Joint manipulators: class code turns, scales and offsets one joint of a
// moby's skeleton after its animation. The records live with the manipulated
// moby (its manipulator records and keys, newest first); their inputs live in
// a 128-byte block of the owner's private variables at a class-chosen offset:
//
//   0 joint id asked for, 1 installed, 3 extra byte, 4 joint index found
//   (255 none), 12 mode, 16 rotation quaternion (x, y, z, w), 32 scale (3),
//   48 offset (3), 64 current angles (3), 80 angular speeds (3), 96 target
//   angles (3), 112 target scale, 120 target slot + 1 (0 none)
//
// The key of an owner's record is (owner slot << 16) | offset.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"

namespace qz::formats {
struct MobyBindPose;
}

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kManipFiller = 0xffffffffu;  // -1
inline constexpr uint32_t kBigHeadKey = static_cast<uint32_t>(-16);
inline constexpr uint32_t kHeroHeadKey = static_cast<uint32_t>(-32);
// The pulse's head records by head kind: 0 every other class, 1 class 419,
// 2 class 1365.
inline constexpr std::array<uint32_t, 3> kActorHeadKeys = {static_cast<uint32_t>(-31), static_cast<uint32_t>(-30),
                                                           static_cast<uint32_t>(-29)};

// (found, joint index) of a class joint id in the moby's class joint map.
std::pair<bool, uint8_t> manip_joint_lookup(const ServicesContext& ctx, uint64_t slot, uint32_t joint_id);
// The record the owner block at `offset` describes.
JointManipulator joint_manip_record(const ServicesContext& ctx, uint64_t owner, uint64_t offset);
void joint_manip_install(ServicesContext& ctx, uint64_t target, uint32_t joint_id, uint64_t owner, uint64_t offset);
// Takes the owner's record off the target (when there) and clears the first
// 64 bytes of the owner block.
void joint_manip_remove(ServicesContext& ctx, uint64_t target, uint64_t owner, uint64_t offset);
// Copies the owner block's current record into the target's entry of its key.
void joint_manip_find(ServicesContext& ctx, uint64_t target, uint64_t owner, uint64_t offset);
// One tick of the driver: the current angles turn toward the target angles
// with the gain and damping; at rest the manipulator is removed. Class code
// sets the targets every tick it wants the joint held.
void joint_manip_update(ServicesContext& ctx, uint64_t target, uint64_t owner, uint64_t offset, uint32_t joint_id,
                        formats::Ps2Float gain, formats::Ps2Float damping);
// A scale-only record of the given key on the actor in `slot`.
void scene_actor_manip_apply(ServicesContext& ctx, uint64_t slot, uint32_t joint_id, uint32_t key,
                             formats::Ps2Float scale);

// The manipulators of a scene's hero actor in `slot`: the head scale s is the
// hero's (at most 1.33 while the scene state is 6); once until the game
// state's manipulator flag is cleared the hero's head record (joint 24, key
// kHeroHeadKey, scale s); then, on levels 2, 9, 11 and 13 only, every listed
// actor of class 1289, 1290 or 433 gets its class template's scale (1.0
// without one) times s. An absent entry is skipped.
void scene_actor_manips_apply(ServicesContext& ctx, uint64_t slot, std::span<const std::optional<uint64_t>> actors);
// A scene actor's idle pulse: its colour override swings with the frame
// counter (flag kColourOverride set); a joint lifted more than 2 above the
// moby's height leaves a mark in the game state's list and queues a moby call
// on the hero; while the head switch (option byte 0) is on, the actor's
// head record is put on once per head kind. `cls` (may be none) is the class
// data the joint is posed with.
void scene_actor_pulse(ServicesContext& ctx, uint64_t slot, const formats::MobyBindPose* cls);

// The big head of a scene: while the scene state is 2, the big-head switch
// (option byte 0) is on and no actor of the scene has had it yet, the first
// actor of the loaded scene whose moby's class is listed gets a scale-only
// record on the joint (key kBigHeadKey), and the game state keeps that moby.
// A joint the moby's class does not map raises a named counter.
void scene_big_head_manip(ServicesContext& ctx, std::span<const uint16_t> classes, uint32_t joint_id,
                          formats::Ps2Float scale);

// The quaternion (x, y, z, w) of the rotation by the Euler angles x, y, z,
// in the order z, y, x, from half-angle terms in plain single precision.
std::array<float, 4> manip_rotation(float x, float y, float z);

}  // namespace qz::game
