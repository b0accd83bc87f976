// Three small level-9 units:
//
// - the help trigger ("U305 help", class 1000): raises story flag 14 on every
//   tick the game state's word 0x1613C8 is absent or 0 (then writes it 0),
//   and while help slot 91 is unseen marks it seen once the hero owns item
//   11 and asks for message 9001 when the hero is inside its cuboid;
// - the path platform ("U305 1150", classes 1150 and 1151): the shared path
//   platform in its mode 1 (no reveal step, an arrival sound, the hero held);
// - the debris chunk ("U302 320", classes 320 and 321): flies with gravity,
//   spins, bounces off the level (shrinking, slowing, its spins drawn anew),
//   skids on surface class 1, and at the end of its life bursts into eight
//   sparks.
//
// Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Help block: 0 i32 the trigger cuboid (-1 none); a block shorter than 4
// bytes counts as cuboid 0.
namespace zaduvo_help_pvar {
inline constexpr uint64_t kCuboid = 0;
}  // namespace zaduvo_help_pvar

// Chunk block (grown to 32 bytes every tick; the spawner fills it).
namespace zaduvo_chunk_pvar {
inline constexpr uint64_t kVelocity = 0;  // vec4 per tick
inline constexpr uint64_t kSpinZ = 16;    // f32 radians per tick
inline constexpr uint64_t kSpinY = 20;    // f32 radians per tick
inline constexpr uint64_t kLife = 28;     // i32 countdown
inline constexpr uint64_t kBlock = 32;
}  // namespace zaduvo_chunk_pvar

// The game-state word that keeps the help trigger from raising its flag.
inline constexpr uint32_t kZaduvoHelpWord = 0x1613C8;
inline constexpr uint32_t kZaduvoHelpStoryFlag = 14;
inline constexpr uint64_t kZaduvoHelpSlot = 91;
inline constexpr int32_t kZaduvoHelpMessage = 9001;
inline constexpr uint32_t kZaduvoHelpItem = 11;

void zaduvo_help_update(ServicesContext& ctx, uint64_t row);
void zaduvo_path_platform_update(ServicesContext& ctx, uint64_t row);
void zaduvo_chunk_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
