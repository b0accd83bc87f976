// The glowing wave of the ririz fighter ("U238 1068"): a ring of sixteen
// points in the fighter's private block, drawn as two ribbons whose inner
// edge leans toward a centre point and whose texture flickers. The fighter's
// update moves the points and queues the wave's two hooks ("U238 1068
// wave"): the frame hook draws the flicker offsets, the draw hook builds the
// ribbons.
//
// Plain single precision in the order written; the generator and the colour
// blend are the console's.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace fighter_wave_pvar {
inline constexpr uint64_t kCentre = 0x210;   // vec4 (x, y, z)
inline constexpr uint64_t kPoints = 0x230;   // 16 x vec4: x, y, z, intensity 0..1
inline constexpr uint64_t kOffsets = 0x330;  // 16 x f32 texture offsets
inline constexpr uint64_t kBlock = 1120;     // the hooks' least block
}  // namespace fighter_wave_pvar

inline constexpr uint32_t kFighterWaveAddress = 0x2ff680;
inline constexpr uint64_t kFighterWaveTexture = 11;
inline constexpr uint64_t kFighterWavePoints = 16;

// "U238 1068 wave" frame hook: the last offset becomes the first, so the seam
// stays continuous, then offsets 1..15 each draw ps2_rand_float(0, 0.2) in
// order. Nothing for a row past the table or a short block.
void wave_phase_hook(ServicesContext& ctx, uint64_t row);

// "U238 1068 wave" draw hook: two quads per segment of the ring (30, texture
// 11), the colours scaled by the points' intensities; none for a row past
// the table or a short block.
std::optional<FxPrimBatch> wave_draw_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
