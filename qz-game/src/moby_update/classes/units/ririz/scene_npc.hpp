// The scene character of level 6 ("U233 1105", class 1105). It stands still
// with its head and body turned toward the hero, and will not talk while any
// class-827 creature of its moby group is alive. When a dialog with it ends
// on answer 2 it runs a short cut-scene: the screen fades, the camera is set
// at a fixed point of the level and drifts slowly along a fixed line, the
// hero is held, item 29 is given with its message, a help text shows, and at
// the end the hero is put back and the camera returns. Then it waits for the
// hero's state phase 15 and leaves. With item 29 already owned it leaves at
// once. Throughout, it switches two linked mobys (rows given by the level)
// through the boss's reactions.
//
// Block (grown to 384 bytes every tick): 0x00 the interaction block (0x04
// the dialog result, 0x08 its talk-without-facing byte, 0x0c its radius);
// 0x40, 0xc0 the head and body manipulators, 0x140 the glance point, 0x158
// and 0x15c its countdowns; 0x160, 0x164 linked mobys A and B; 0x168 the
// long-range talk cuboid; 0x170 the moby group that blocks the dialog;
// 0x174 u16 the delay before a dialog; 0x176 u16 the step-forward flag;
// 0x178, 0x17c the cut-scene progress and its speed.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace scene_npc_pvar {
inline constexpr uint64_t kResult = 0x04;
inline constexpr uint64_t kReach = 0x0c;
inline constexpr uint64_t kLinkA = 0x160;
inline constexpr uint64_t kLinkB = 0x164;
inline constexpr uint64_t kTalkCuboid = 0x168;
inline constexpr uint64_t kBlockingGroup = 0x170;
inline constexpr uint64_t kDelay = 0x174;
inline constexpr uint64_t kStepPending = 0x176;
inline constexpr uint64_t kProgress = 0x178;
inline constexpr uint64_t kProgressSpeed = 0x17c;
inline constexpr uint64_t kBlock = 0x180;
}  // namespace scene_npc_pvar

namespace scene_npc_state {
inline constexpr uint8_t kSetUp = 0, kWaiting = 1, kDialog = 2, kCutScene = 3, kFadeBack = 4, kLeave = 5;
}  // namespace scene_npc_state

inline constexpr uint16_t kSceneNpcClass = 1105;
inline constexpr uint16_t kSceneNpcBlocker = 827;

void scene_npc_update(ServicesContext& ctx, uint64_t row);

// Two units along the moby's first matrix row (a zero row moves nothing),
// then down onto the floor below it (0 when there is none).
void scene_npc_step_forward(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
