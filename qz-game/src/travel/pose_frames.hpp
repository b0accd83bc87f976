// One-frame poses in the class animation frame layout: a class's current pose
// frozen on a few of its joints (renumbered for another skeleton), and the
// single-frame sequence a scene actor shows at one of its keys. The ordinary
// pose evaluation turns either into joint matrices.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"

namespace qz::game {

// The rotation word of an unturned joint (w = 0x7fff, x = y = z = 0).
inline constexpr uint64_t kIdentityRotationWord = 0x7fff000000000000ull;

// The pose of `cls` at `state` (snapshot_pose with `previous`, `layers` and
// `manipulators`) on the joints of `joints`, which become joints 1, 2, ...
// of the new frame after an unturned root, followed by `pad_count` unturned
// joints. A joint's scale is kept unless it is the unit scale; its
// translation (the snapshot's record, else the class's rest position) is kept
// unless it equals the target class's rest position of its new number. None
// when the snapshot cannot be taken.
std::optional<formats::MobyFrame> build_moby_pose(const formats::MobyBindPose& cls, const formats::MobyAnimState& state,
                                                  const formats::MobyFrame* previous,
                                                  std::span<const formats::AnimLayer> layers,
                                                  std::span<const formats::JointManipulator> manipulators,
                                                  const formats::MobyBindPose* target, std::span<const uint8_t> joints,
                                                  uint32_t pad_count);

// Sequence 2 of `cls` with only its first frame, whose first bytes (up to 32)
// and first rotations (up to 4) come from key min(key + 1, last) of the
// actor's key frames; none when the class has no sequence 2 or it has no
// frame.
std::optional<formats::MobySequence> scene_actor_frame_pose(const formats::MobyBindPose& cls,
                                                            std::span<const formats::MobyFrame> key_frames,
                                                            uint64_t key);

}  // namespace qz::game
