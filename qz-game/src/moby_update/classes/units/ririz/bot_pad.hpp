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
#include <string>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace bot_pad_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kCounting = 1;
inline constexpr uint8_t kTriggered = 2;
}  // namespace bot_pad_state

namespace bot_pad_pvar {
inline constexpr uint64_t kLinks = 0x00;      // i32 x 4 linked rows; -1 at 0 switches the pad off
inline constexpr uint64_t kStartCount = 0x10; // i32
inline constexpr uint64_t kCountLeft = 0x14;  // i32, counted down by the gadget bots
inline constexpr uint64_t kBob = 0x18;        // f32 the digits' bob angle
inline constexpr uint64_t kPulse = 0x28;      // f32 the colour pulse angle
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

// The layout of a pad's two digits: 0 puts the tens digit 0.4 back along the
// pad's side and the ones digit 0.15 on; any other value the other way.
// Nothing in the game sets it.
inline constexpr uint8_t kBotPadDigitLayout = 0;
// Where the tens and the ones digit stand along the side for a layout.
std::array<float, 2> bot_pad_digit_offsets(uint8_t layout);

// "U246 1302": the pad's update. Its colour pulses between two greys; while
// counting, the hologram fades in within 32 of the camera and out beyond 36,
// and with the hero in body 1 the count left floats above it in digits. A
// count used up (or the pad's mission done) triggers up to four linked mobys
// and the hologram fades away.
void ririz_bot_pad_update(ServicesContext& ctx, uint64_t slot);
// Moves the hologram's phases on, takes the view heading and queues the
// hologram's draw (none when the second queue is full).
void ririz_bot_pad_request_hologram(ServicesContext& ctx, uint64_t slot);
// "row (class c state s)" for each link slot in [first, last) naming a moby
// of the table.
std::vector<std::string> ririz_bot_pad_trace_links(const ServicesContext& ctx, uint64_t slot, uint64_t first,
                                                   uint64_t last);

}  // namespace qz::game
