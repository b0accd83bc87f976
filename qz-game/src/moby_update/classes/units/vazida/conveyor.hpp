// The level-16 conveyor ("U506 471", class 471): a belt laid over a level
// cuboid. It starts running backward, eases its speed toward +-0.06666667
// (at most 0.0033333339 a tick), hands the push velocity to every belt
// piece of its group as their push record whenever the speed changes,
// reverses when the hero steps into the end cuboid of its direction, keeps
// its looping sound at the piece nearest the view position, and has its
// belt drawn twice a frame ("U506 471" the pulsing glow, "U506 471 layer"
// the scrolling surface). A belt without a cuboid stays hidden at rest.
//
// Block (120 bytes at least; a shorter one does nothing): 32 the push
// record of the pieces, 92 option bits, 96 belt cuboid (-1 none), 100 the
// cuboid that reverses it going forward, 104 the one going backward, 108
// speed, 112 texture phase 0..1, 116 the loop's voice (-1 none). Console
// word 0x15F5CC: the frame of the last belt update, which the glow pulses
// with. Plain single precision.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVazidaConveyorClass = 471;
inline constexpr uint32_t kVazidaConveyorFrameWord = 0x15F5CC;
// The most quads a belt is drawn with (a belt of about 2,000 units).
inline constexpr uint64_t kVazidaConveyorQuadLimit = 4096;

namespace vazida_conveyor_pvar {
inline constexpr uint64_t kPush = 32;
inline constexpr uint64_t kOptions = 92;
inline constexpr uint64_t kBelt = 96;
inline constexpr uint64_t kForwardEnd = 100;
inline constexpr uint64_t kBackwardEnd = 104;
inline constexpr uint64_t kSpeed = 108;
inline constexpr uint64_t kPhase = 112;
inline constexpr uint64_t kVoice = 116;
inline constexpr uint64_t kBlock = 120;
}  // namespace vazida_conveyor_pvar

namespace vazida_conveyor_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kForward = 1;
inline constexpr uint8_t kBackward = 2;
}  // namespace vazida_conveyor_state

// "U506 471".
void vazida_conveyor_update(ServicesContext& ctx, uint64_t slot);

// The belt's quads over the top face of its cuboid: the glow pass (texture
// 19) or, with `layer`, the scrolling surface (texture 16). None for a slot
// outside the table, a block of 120 bytes or less, a missing cuboid, or a
// cuboid whose first axis is not finite, zero or longer than the quad limit
// allows.
std::optional<FxPrimBatch> vazida_conveyor_draw(const MobyArray& table, const GameState& game, uint64_t slot,
                                                bool layer);

}  // namespace qz::game
