// The level-11 unfolding scene ("U384 1156", class 1156): a one-time
// cut-scene. At start it spawns eighteen hidden parts (classes 1152 to 1155)
// at its own place. When its linked class-1179 moby reaches state 2 the
// screen fades out, the hero is placed beside the linked moby, the camera
// takes a fixed view, the parts show and the unit's sound starts; six stage
// values then unfold the parts (a ring of six tilting up, four arms swinging
// out, four parts spinning on the arms, four sliding outward) while the
// camera glides between two views. At the end, or on a skip of a scene
// already seen, the screen fades out, the parts keep their final pose, the
// hero is released, level flag 86 is set and the screen fades back in.
//
// The stage values and the part rows are console values (the game state's
// console_globals) at fixed addresses, for the level's other code to read.
//
// States: 0 start, 1 waiting for the linked moby, 2 fading out, 3 unfolding,
// 4 fading in, 5 done. Plain single precision in the order written; the
// part angles through the console's Euler rows.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct GameState;
struct ServicesContext;

namespace dadurude_unfolding_pvar {
inline constexpr uint64_t kLink = 0;     // i32 row of the class-1179 moby
inline constexpr uint64_t kCuboidA = 4;  // i32 cuboid of the first view
inline constexpr uint64_t kCuboidB = 8;  // i32 cuboid of the second view
inline constexpr uint64_t kFade = 12;    // f32 0..1
inline constexpr uint64_t kBlock = 16;   // the least block; never grown
}  // namespace dadurude_unfolding_pvar

inline constexpr uint16_t kDadurudeUnfoldingClass = 1156;
inline constexpr uint16_t kDadurudeUnfoldingLinkClass = 1179;

// The console values: the six stage values and their speeds, the camera
// glide and its speed.
inline constexpr uint32_t kUnfoldingStageAddress = 0x161EC4;  // + 4i, i = 0..5
inline constexpr uint32_t kUnfoldingSpeedAddress = 0x161EE0;  // + 4i
inline constexpr uint32_t kUnfoldingGlideAddress = 0x161EDC;
inline constexpr uint32_t kUnfoldingGlideSpeedAddress = 0x161EF8;
inline constexpr uint32_t kUnfoldingStages = 6;

// One set of parts: where its rows are kept, its class and how many.
struct UnfoldingPartSet {
    uint32_t address;
    uint16_t class_id;
    uint32_t count;
};
inline constexpr std::array<UnfoldingPartSet, 4> kUnfoldingPartSets{{
    {0x1DA710, 1152, 6},  // the ring
    {0x161F20, 1153, 4},  // the arms
    {0x161F30, 1154, 4},  // the parts on the arms
    {0x161F10, 1155, 4},  // the sliding parts
}};
// The hero's scripted-hold state while the scene plays.
inline constexpr uint32_t kUnfoldingHeroHold = 114;
// The level flag of a scene already seen.
inline constexpr uint64_t kUnfoldingSeenFlag = 86;

void dadurude_unfolding_scene_update(ServicesContext& ctx, uint64_t row);
// Places and turns all eighteen parts from the unit's pose and the stage values.
void voruziz_rail_bot_pose_parts(ServicesContext& ctx, uint64_t row);
// Moves stage value i and its speed toward 1 with the braking seek.
void voruziz_rail_bot_seek_stage(GameState& game, uint32_t i, float accel, float brake, float top);

}  // namespace qz::game
