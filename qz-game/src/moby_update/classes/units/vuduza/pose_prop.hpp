// The posed prop of level 0 ("U24 530", class 530): each tick it copies the
// pose of its class's joint 0 into its private words 0..63 and, while it is
// shown, hands the pose to the effect drawing (a kind-2 call on the second
// deferred queue and the pose kept under its row). While the flow mode is 2
// it is hidden unless the game state's scene word is set (not -1) and its
// stage is 3 or above 4.
//
// Private block: grown with zero bytes to 68 first; 0 the pose (16 words),
// 64 a word cleared at the start (i32).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace vuduza_pose_prop_pvar {
inline constexpr uint64_t kPose = 0;
inline constexpr uint64_t kWord = 64;
inline constexpr uint64_t kBlock = 68;
}  // namespace vuduza_pose_prop_pvar

inline constexpr uint8_t kPosePropCallKind = 2;

// Whether the prop is hidden this tick: flow mode 2 with no scene word (-1),
// or with one at a stage other than 3 or above 4.
bool vuduza_pose_prop_hidden(int32_t scene_word, int32_t scene_stage, uint32_t flow_mode);

void vuduza_pose_prop_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
