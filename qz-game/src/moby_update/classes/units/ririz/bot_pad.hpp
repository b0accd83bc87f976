// The bot pads of ririz ("U246 1302"), into which the gadgetbots merge. Above
// a pad near the camera a hologram is drawn: a fan of light that faces the
// viewer with a scrolling texture, and a ring that rises from the pad, widens
// and fades. The pad's update keeps the four words the hologram reads and
// queues the hologram's draw while its strength is above 0; this module holds
// the draw hook ("U246 1302 hologram") and its corner routines.
//
// Plain single precision in the order written.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;

namespace bot_pad_pvar {
inline constexpr uint64_t kScroll = 0x1c;     // f32 texture scroll 0..1
inline constexpr uint64_t kRingPhase = 0x20;  // f32 ring phase 0..1
inline constexpr uint64_t kStrength = 0x24;   // f32 0..0.75
inline constexpr uint64_t kFacing = 0x2c;     // f32 the view heading
inline constexpr uint64_t kBlock = 48;        // the hook's least block
}  // namespace bot_pad_pvar

// The hologram's draw record (level 6) and its textures.
inline constexpr uint32_t kBotPadHologramAddress = 0x307578;
inline constexpr uint64_t kBotPadFanTexture = 24;
inline constexpr uint64_t kBotPadRingTexture = 27;

// Where a hologram stands and how it faces: the pad's position, its strength
// and the cosine and sine of its facing angle.
struct BotPadView {
    std::array<float, 3> position{};
    float strength = 0;
    float cos_a = 1;
    float sin_a = 0;
};

// The fan's four quads by their grid points (0..8, row by row from the top).
inline constexpr std::array<std::array<uint8_t, 4>, 4> kBotPadFanQuads{{
    {0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}}};

// The corners of one fan quad: the fan lies upright across the facing
// direction, its width scaled by the strength, its heights not. A point
// number above 8 stops the program.
std::array<std::array<float, 3>, 4> bot_pad_fan_corners(const std::array<uint8_t, 4>& points,
                                                        const BotPadView& view);
// The texture coordinates of one fan quad, v moved on by the scroll.
std::array<std::array<float, 2>, 4> bot_pad_fan_uvs(const std::array<uint8_t, 4>& points, float scroll);
// The rising ring at its phase: 1.2 x phase x strength wide, from 1.1 up to
// 2.5 above the pad, fading as it rises.
FxPrim bot_pad_ring(const BotPadView& view, float phase);

// "U246 1302 hologram": the fan (texture 24) and the ring (texture 27); none
// for a row past the table or a block shorter than 48 bytes.
std::vector<FxPrimBatch> bot_pad_hologram_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
