// The dodiv energy curtain: three cooperating units and a draw hook.
//
// The controller (class 794) is a rectangular field that hurts whatever
// touches it; it watches up to five other mobys and opens when none of them
// blocks any more (or when its respawn group is done), then drives and fades
// its partner and removes itself. The sheet (class 1067) is the visible
// part: it keeps a hum playing, fades with the hero's distance and asks for
// its draw every tick. The strand simulation (class 1073) keeps 40 wavering
// strands (four groups of ten) that drift and are laid anew on staggered
// timers. The sheet's draw hook turns the strands of its linked simulation
// into textured quads.
//
// Arithmetic is plain single precision; the Euler matrix, the random
// directions, the colour blend, the view test and the frame scaling are the
// console's operations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace dodiv_curtain_pvar {
inline constexpr uint64_t kWidth = 0;          // f32
inline constexpr uint64_t kHeight = 4;         // f32
inline constexpr uint64_t kFlags = 8;          // u32
inline constexpr uint64_t kFadeLength = 12;    // i32 ticks
inline constexpr uint64_t kPartner = 16;       // i32 moby index
inline constexpr uint64_t kPartnerClass = 20;  // u16
inline constexpr uint64_t kOpenState = 22;     // byte, 255 none
inline constexpr uint64_t kEndState = 23;      // byte, 255 none
inline constexpr uint64_t kWatched = 24;       // + 8 w: i32 index, u16 class at +4, byte state at +6
inline constexpr uint64_t kWatchedCount = 5;
inline constexpr uint64_t kFade = 64;          // i32 countdown
inline constexpr uint64_t kPartnerAlpha = 68;  // f32
inline constexpr uint64_t kThickness = 72;     // f32
inline constexpr uint64_t kTolerance = 76;     // f32
inline constexpr uint64_t kDamage = 80;        // f32
inline constexpr uint64_t kBlock = 84;
}  // namespace dodiv_curtain_pvar

namespace dodiv_curtain_flag {
inline constexpr uint32_t kKeepPartner = 0x1;
inline constexpr uint32_t kNoPartnerFade = 0x2;
inline constexpr uint32_t kNoEndState = 0x4;
inline constexpr uint32_t kNoCountdown = 0x8;
inline constexpr uint32_t kPartnerTakesPosition = 0x10;
inline constexpr uint32_t kTakeRotation = 0x20;
inline constexpr uint32_t kTakePosition = 0x40;
inline constexpr uint32_t kPartnerTakesRotation = 0x80;
inline constexpr uint32_t kNoDamage = 0x100;
}  // namespace dodiv_curtain_flag

namespace dodiv_curtain_sheet_pvar {
inline constexpr uint64_t kStrandWidth = 0;  // f32
inline constexpr uint64_t kCount = 4;        // i32 displayed strands
inline constexpr uint64_t kSpacing = 8;      // f32
inline constexpr uint64_t kStrands = 12;     // i32 simulation index, -1 removes the sheet
inline constexpr uint64_t kOrder = 16;       // bytes: the strand each displayed strand shows
inline constexpr uint64_t kVoice = 48;       // i32, -1 none
inline constexpr uint64_t kCountdown = 52;   // i32 fade-out
inline constexpr uint64_t kFade = 56;        // f32 distance fade
inline constexpr uint64_t kBlock = 60;
}  // namespace dodiv_curtain_sheet_pvar

namespace dodiv_curtain_strands_pvar {
inline constexpr uint64_t kGroups = 4;
inline constexpr uint64_t kStrands = 10;
inline constexpr uint64_t kPoints = 20;
inline constexpr uint64_t kGroupStride = 9600;
inline constexpr uint64_t kStrandStride = 320;
inline constexpr uint64_t kVelocities = 38400;
inline constexpr uint64_t kTimers = 76800;  // + 120 g + 4 s
inline constexpr uint64_t kPhase = 77280;   // f32 texture phase
inline constexpr uint64_t kBlock = 77284;
// The byte offset of point p of strand s in group g (add kVelocities for its velocity).
constexpr uint64_t point(uint64_t g, uint64_t s, uint64_t p) { return g * kGroupStride + s * kStrandStride + p * 16; }
constexpr uint64_t timer(uint64_t g, uint64_t s) { return kTimers + g * 120 + s * 4; }
}  // namespace dodiv_curtain_strands_pvar

inline constexpr uint16_t kDodivCurtainClass = 794;
inline constexpr uint16_t kDodivCurtainSheetClass = 1067;
inline constexpr uint16_t kDodivCurtainStrandsClass = 1073;
// The draw record "U357 1067 draw" by level and console address.
inline constexpr uint32_t kDodivCurtainLevel = 10;
inline constexpr uint32_t kDodivCurtainDrawAddress = 0x2da690;
inline constexpr uint64_t kDodivCurtainTexture = 14;

void dodiv_curtain_update(ServicesContext& ctx, uint64_t slot);
void dodiv_curtain_sheet_update(ServicesContext& ctx, uint64_t slot);
void dodiv_curtain_strands_update(ServicesContext& ctx, uint64_t slot);

// The field's damage step; nothing with flag 0x100.
void dodiv_curtain_damage(ServicesContext& ctx, uint64_t slot, uint32_t flags);
// The sheet's distance fade and its draw request.
void dodiv_curtain_sheet_request(ServicesContext& ctx, uint64_t slot);
// The sheet's display order: ten shuffles of the list 0..8 by the seed; the
// list, then 9.
std::array<uint8_t, 10> dodiv_curtain_display_order(uint32_t& seed);

// The draw hook: the quads of the displayed strands, or nothing for a row
// outside the table, a sheet block under 60 bytes, or a simulation link out
// of the table or to a block under 77,284 bytes.
std::optional<FxPrimBatch> dodiv_curtain_sheet_draw(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
