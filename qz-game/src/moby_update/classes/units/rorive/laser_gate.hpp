// The laser gate of level 5 ("U183", class 838): an invisible moby whose
// five red beams, 10 units wide and one unit apart above it, are drawn by
// the effect pass. The gates share one looping voice while the camera is
// within 64.0, kept on the active gate nearest to it; when the gate's linked
// moby (its switch) shows its signal byte, the gate plays a one-shot sound
// and switches off for good.
//
// The beams are asked for once a frame: the console word 0x161d38 holds the
// frame (low 32 bits) of the last request; the first active gate of a new
// frame stores it and queues a kind-9 call of its own row. The hook then
// draws every active gate of that gate's group, the word's low six bits
// giving the pulse's phase.
//
// Block (nothing under 8 bytes): 0 the linked moby row (i32; negative or
// past the table: none); 4 the byte offset of the gate's voice entry (i32)
// in the marker buffer (negative: none). Plain single precision.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace laser_gate_pvar {
inline constexpr uint64_t kLink = 0x00;
inline constexpr uint64_t kVoiceSlot = 0x04;
inline constexpr uint64_t kBlock = 8;
}  // namespace laser_gate_pvar

namespace laser_gate_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kActive = 1;
inline constexpr uint8_t kOff = 2;
}  // namespace laser_gate_state

inline constexpr uint16_t kLaserGateClass = 838;
inline constexpr uint32_t kLaserGateLevel = 5;
inline constexpr uint32_t kLaserGateAddress = 0x30dc68;
inline constexpr uint32_t kLaserGateFrameWord = 0x161d38;
inline constexpr float kLaserGateSoundReach = 64.0f;
inline constexpr uint64_t kLaserGateTexture = 19;

// "U183".
void laser_gate_update(ServicesContext& ctx, uint64_t slot);

// The beams of every active gate of the row's group: ten quads a gate (five
// beams, outer before inner); none for a row past the table or a group
// that is past the table or not in use.
std::optional<FxPrimBatch> laser_gate_beams(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
