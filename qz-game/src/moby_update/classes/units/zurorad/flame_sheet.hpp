// The zurorad flame's sheet: a flat quadrilateral in the moby's own axes,
// subdivided into a grid of columns and rows, whose points are pushed
// sideways, up and out of the sheet by sine waves driven by time and by the
// flame's eight flicker values, lifted in the middle and given an alpha
// falloff toward the top and the sides. The flame's frame hook places its
// particles and its light with the sheet's edge vectors; the draw hook turns
// the grid into a textured quad list with scrolling texture coordinates.
//
// Plain single precision through the host maths, in the written order; the
// axes come from the console's Euler matrix of the moby's rotation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;

// The flame's private block as the sheet and the flame unit read it (byte
// offsets; float unless noted).
namespace zurorad_flame_pvar {
inline constexpr uint64_t kWidth = 0;       // sheet width W
inline constexpr uint64_t kLift = 4;        // lift height h
inline constexpr uint64_t kColumns = 8;     // byte C
inline constexpr uint64_t kRows = 9;        // byte N
inline constexpr uint64_t kFlags = 10;      // byte: 0x1 texture bank 0, 0x2 refreshed, 0x4 owns a light
inline constexpr uint64_t kTexFirst = 12;   // byte: first texture index
inline constexpr uint64_t kTexFrames = 13;  // byte: frame count, 0 = fixed
inline constexpr uint64_t kTexHold = 14;    // byte: frames per step minus 1
inline constexpr uint64_t kRed = 16;        // bytes red, blue, green in this order
inline constexpr uint64_t kBlue = 17;
inline constexpr uint64_t kGreen = 18;
inline constexpr uint64_t kAlphaScale = 19;                 // byte
inline constexpr uint64_t kTimeTop = 20, kTimeBottom = 24;  // a0
inline constexpr uint64_t kSideTop = 28, kSideBottom = 36;  // a1
inline constexpr uint64_t kUpTop = 32, kUpBottom = 40;      // a2
inline constexpr uint64_t kWaveAcross = 44;                 // k1
inline constexpr uint64_t kWaveDownUp = 48;                 // k2
inline constexpr uint64_t kWaveDown = 52;                   // k3
inline constexpr uint64_t kWaveAcrossUp = 56;               // k4
inline constexpr uint64_t kBlend = 60;                      // four blend selector bytes
inline constexpr uint64_t kUSpeed = 64, kUWobble = 68, kURate = 72;
inline constexpr uint64_t kVSpeed = 76, kVWobble = 80, kVRate = 84;
inline constexpr uint64_t kSwayAmount = 88, kSwayRate = 92;
inline constexpr uint64_t kPhaseATop = 96, kPhaseABottom = 104;   // a3
inline constexpr uint64_t kPhaseBTop = 100, kPhaseBBottom = 108;  // a4
inline constexpr uint64_t kURepeat = 112, kVRepeat = 116;
inline constexpr uint64_t kNormalAcross = 120, kNormalDown = 124;  // b1, b2
inline constexpr uint64_t kLeftTop = 128, kRightTop = 132;
inline constexpr uint64_t kFlickerVariance = 136;  // R
inline constexpr uint64_t kFlickerSpeed = 140;     // S
inline constexpr uint64_t kFlicker = 144;          // 8 floats, current
inline constexpr uint64_t kFlickerTarget = 176;    // 8 floats, targets
inline constexpr uint64_t kColumnWeight = 208, kRowWeight = 212, kFirstWeight = 216;
// The type-43 particles.
inline constexpr uint64_t kSteamSpeed = 220, kSteamRise = 224, kSteamSizeLow = 228, kSteamSizeHigh = 232;
inline constexpr uint64_t kSteamColour = 236;      // 16-bit
inline constexpr uint64_t kSteamColourByte = 238;  // byte
inline constexpr uint64_t kSteamAlpha = 239;       // byte
inline constexpr uint64_t kSteamLife = 240;        // byte
inline constexpr uint64_t kSteamCount = 242;       // byte
inline constexpr uint64_t kSteamInterval = 243;    // byte
inline constexpr uint64_t kSteamSpread = 244;
inline constexpr uint64_t kSteamCountdown = 248;  // signed 32-bit
inline constexpr uint64_t kSteamBase = 252, kSteamVariable = 256;
// The type-22 particles.
inline constexpr uint64_t kEmberSpeed = 260, kEmberRise = 264, kEmberSizeLow = 268, kEmberSizeHigh = 272;
inline constexpr uint64_t kEmberWordA = 276, kEmberWordB = 280;
inline constexpr uint64_t kEmberLifeLow = 284, kEmberLifeHigh = 286;  // 16-bit
inline constexpr uint64_t kEmberCount = 288;                          // byte
inline constexpr uint64_t kEmberInterval = 289;                       // byte
inline constexpr uint64_t kEmberCountdown = 290;                      // 16-bit
inline constexpr uint64_t kEmberSpread = 292, kEmberWeight = 296;
inline constexpr uint64_t kEmberBase = 300, kEmberVariable = 304;
// The light.
inline constexpr uint64_t kLightRed = 308, kLightGreen = 309, kLightBlue = 310;  // bytes, per cent
inline constexpr uint64_t kLightRadius = 311;                                    // byte
inline constexpr uint64_t kLightIntensity = 312;                                 // byte, per cent
inline constexpr uint64_t kWanderAcross = 313, kWanderAlong = 314;               // bytes
inline constexpr uint64_t kLightSlot = 315;                                      // byte, 255 = none
inline constexpr uint64_t kWanderSpeed = 316;
inline constexpr uint64_t kLightTarget = 320;  // 4 floats
inline constexpr uint64_t kFadeWidth = 336;
inline constexpr uint64_t kFade = 340;
inline constexpr uint64_t kFalloffAcross = 344, kFalloffDown = 348;
inline constexpr uint64_t kBlock = 352;  // shorter blocks do nothing
}  // namespace zurorad_flame_pvar

using ZuroradFlameVec = std::array<float, 4>;

// The sheet: the grid points, (rows + 1) x (columns + 1) of them in row
// order (row i, column j at i x (columns + 1) + j, row 0 at the top), each
// x, y, z relative to the moby's position and the point's alpha divisor; the
// top-left corner, the left edge's step down one row, the bottom row's step
// across one column, and the two words the emitters add to the fourth lane
// of their particle positions (the fourth lanes of the corner and of the row
// step, worked out with the axes' fourth lanes).
struct ZuroradFlameSheet {
    std::vector<ZuroradFlameVec> points;
    ZuroradFlameVec top_left{};
    ZuroradFlameVec row_step{};
    ZuroradFlameVec column_step{};
    float lane_a = 0, lane_b = 0;
    friend bool operator==(const ZuroradFlameSheet&, const ZuroradFlameSheet&) = default;
};

// The sheet of the flame in `slot` at time `time`. The block must hold the
// flame's 352 bytes (the unit tests it before calling).
ZuroradFlameSheet zurorad_flame_sheet(const MobyArray& table, uint64_t slot, float time);

// The texture coordinates across (columns + 1 values) and down (rows + 1
// values): (1 / count) / repeat x k + scroll.
std::vector<float> zurorad_flame_u_coords(const MobyArray& table, uint64_t slot, float su);
std::vector<float> zurorad_flame_v_coords(const MobyArray& table, uint64_t slot, float sv);

// The angle brought into [-pi, pi) through the fraction of turns; the
// fraction (the sign kept); the eight flicker values read around a circle
// at s in [0, 1], blended between the two nearest.
float zurorad_flame_wrap(float x);
float zurorad_flame_frac(float x);
float zurorad_flame_lerp8(const std::array<float, 8>& values, float s);

// The texture index of the flame at the game state's frame (bank 1 adds 40).
uint64_t zurorad_flame_texture(const MobyArray& table, uint64_t slot, uint64_t frame);

// The draw list of "U286 671 draw": one quad per grid cell, rows then
// columns; none for a slot outside the table, a block of 351 bytes or
// fewer, or a grid of no columns or rows.
std::optional<FxPrimBatch> zurorad_flame_draw_hook(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
