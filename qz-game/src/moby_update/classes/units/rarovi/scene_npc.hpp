// The level-15 scene character (class 1446): someone the hero talks to who,
// once spoken to and once the level's two guard groups are cleared, starts
// cinematic 16, places the hero and drives the level-flow requests that
// follow. A companion moby is shown only while the hero wears the giant
// body; without one the character does nothing at all. Its head and body
// turn toward the hero.
//
// Private block (grown to 648 bytes every tick):
//   0..63  the interaction block (4 the conversation is spent: state 2 goes
//          to 9; 8, 54 set to 1 when the scene starts; 12 the talk radius,
//          20.0)
//   320    set to 1 when the scene starts
//   324, 328 i32  the guard groups that must be cleared first
//   332 i32  the companion moby
//   336 i32  the view matrix of the restart point set after talking
//   340 i32  the view matrix where the hero stands for the scene
//   344 i32  a linked moby removed before the scene (-1 once removed)
//   348 u32  the scene delay in frames
//   352, 480  the head's and the body's manipulator records; 608 the
//          glance point, 628 and 632 its countdowns
//   636 i32  the view matrix of the talk area
//   640 i32  the group released by talking (its low byte requested)
//   644 u8   the group released when the scene starts
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kRaroviSceneNpcClass = 1446;

namespace rarovi_scene_npc_pvar {
inline constexpr uint64_t kSpent = 4, kSceneByte = 8, kRadius = 12, kSceneHalf = 54, kSceneWord = 320;
inline constexpr uint64_t kGuardsA = 324, kGuardsB = 328, kCompanion = 332, kRestartView = 336, kSceneView = 340;
inline constexpr uint64_t kLinked = 344, kDelay = 348, kTalkView = 636, kTalkGroup = 640, kSceneGroup = 644;
inline constexpr uint64_t kBlock = 648;
}  // namespace rarovi_scene_npc_pvar

namespace rarovi_scene_npc_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTalking = 2, kGuards = 3, kSceneStart = 4;
inline constexpr uint8_t kFlowA = 5, kFlowB = 6, kFlowC = 7, kFinal = 8, kDone = 9;
}  // namespace rarovi_scene_npc_state

struct RaroviViewPoint {
    std::array<formats::Ps2Float, 3> position{};
    std::array<formats::Ps2Float, 3> facing{};
};

// "U499 1446". The level's view-matrix list is not in the level data yet:
// the routine takes none, so the talk area, the restart point and the
// hero's scene place name no view.
void rarovi_scene_npc_update(ServicesContext& ctx, uint64_t slot);
// The tick with the level's view matrices (128-byte records tested as the
// level cuboids are).
void rarovi_scene_npc_tick(ServicesContext& ctx, uint64_t slot, std::span<const formats::ShapeRecord> views);
// Removes every moby of the update order but this one whose respawn group
// equals the word at offset 640 and whose state is not 253 or 254.
void rarovi_scene_npc_clear_group(ServicesContext& ctx, uint64_t slot);
// The moby named at offset 344 when it names a slot of the table.
std::optional<uint64_t> rarovi_scene_npc_link(const MobyArray& table, uint64_t slot);
// Entry `index` of the view list: its position (words 48, 52, 56) and its
// facing (words 112, 116, 120); none for -1 or a missing entry.
std::optional<RaroviViewPoint> rarovi_scene_npc_view_point(std::span<const formats::ShapeRecord> views,
                                                           int32_t index);

}  // namespace qz::game
