// The joint palettes of the level's game-driven mobys: after each tick the
// instance refresh hands each animated moby's animation state to its
// animation entry (only when it changed), and once per frame in which a
// tick ran the entries whose state changed since they were last posed are
// evaluated into their slot's range of the level's joint palette, which is
// uploaded only when its bytes changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"

namespace qz::engine::gameplay {

struct Play;

inline constexpr platform::SystemLabel kPoseLevelMobys{"pose_level_mobys"};

// Copies the moby's animation state into entry `index` when it differs;
// true when it did. An index past the entries is a programming error.
bool store_joint_pose_if_changed(MobyAnim& anim, uint64_t index, const formats::MobyAnimState& state);

// After a tick: the states of the animated mobys of the refresh's list.
void store_refreshed_poses(const Play& play, MobyAnim& anim);

// The pose of `state` (the class's bind pose and sequences) as palette
// bytes: min(pose joints, size) matrices of 64 bytes, 16 floats row by row.
std::vector<uint8_t> pose_palette_bytes(const formats::MobyBindPose& pose, const formats::MobyAnimState& state,
                                        uint32_t size);

// What the palette system keeps between frames: the palette it wrote (a new
// level's palette starts it afresh), the last tick it handled and, per
// animation entry, the state it was last posed from.
struct LevelPoseCache {
    platform::Handle<platform::StorageBuffer> palette;
    std::optional<uint64_t> tick;
    std::vector<std::optional<formats::MobyAnimState>> posed;
};

// One run: with a play state whose tick moved since the last run, every
// animated entry of the refresh's list whose state differs from the one it
// was posed from is posed into its slot's palette range (base from the
// slot's instance record, size the slot's class palette size); the palette
// buffer is replaced when a matrix changed. The number of entries posed.
uint64_t pose_level_mobys(platform::World& w, LevelPoseCache& cache);

// PostUpdate, after the moby LOD pass.
platform::System pose_level_mobys_system();

}  // namespace qz::engine::gameplay
