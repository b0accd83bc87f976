// The hover zapper (class 252): a small creature that hovers four units
// above the ground at its home point with a slow bob and wanders near home.
// When a target comes within reach it drops to ground level, chases it, warns
// with a sound and strikes it with a short arc from its head joint, then
// returns home. It glows green, red while it warns and strikes, and bursts
// when its health runs out. Its glow and arc are asked for as effect calls
// every tick. Plain single precision.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kHoverZapperClass = 252;
// The private block must hold at least this many bytes, else the tick does nothing.
inline constexpr uint64_t kHoverZapperBlock = 564;

namespace hover_zapper_pv {
inline constexpr uint64_t kHealth = 32, kVelocity = 64, kRigHold = 200, kRig = 272;
inline constexpr uint64_t kTarget = 368, kTargetRotation = 384, kTargetAim = 400, kTargetAimAlt = 416;
inline constexpr uint64_t kTargetIndex = 432, kTargetKind = 436, kHome = 448;
inline constexpr uint64_t kBend1Y = 468, kBend1Z = 472, kBend1At = 476, kBend2Y = 484, kBend2Z = 488, kBend2At = 492;
inline constexpr uint64_t kWander = 496, kHover = 512, kPhase = 516, kBob = 520, kPhaseStep = 524, kTurnSpeed = 528;
inline constexpr uint64_t kVoice = 532, kGrounded = 534, kArcTarget = 536, kRegion = 540, kGlowPoint = 544;
inline constexpr uint64_t kHeadManip = 560;
}  // namespace hover_zapper_pv

namespace hover_zapper_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kChase = 2, kReturn = 3, kStrike = 4, kRig = 5, kWarn = 6;
inline constexpr uint8_t kWander = 7, kBurst = 99;
}  // namespace hover_zapper_state

// The burst: shells and sparks only, no blast radius (it hits nothing).
inline constexpr ExplosionRecord kHoverZapperBlast{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 0.0f, 5, 2, 4, 1, -1, 0};

// The arc's quads, drawn with effect texture 14, additively.
inline constexpr uint64_t kHoverZapperArcTexture = 14;
inline constexpr uint32_t kHoverZapperArcNear = 0x3ff08080u, kHoverZapperArcFar = 0x3ff08030u;

// The arc of "U268 252 arc" for the zapper in `moby`: from the joint point
// its request recorded (the matrix's fourth row) toward its target, at most 3
// away horizontally and aimed 0.25 above it, bent by the private bend values:
// three segments, each a ribbon across local z and a crossed one across local
// y, six quads in all. None without the recorded matrix, with a block shorter
// than 564 bytes or a target index outside the table.
std::optional<FxPrimBatch> hover_zapper_arc_hook(const MobyArray& table, const GameState& game, uint64_t moby);

// The update routine of "U268 252".
void zurorad_hover_zapper_update(ServicesContext& ctx, uint64_t moby);
// Unless the requested sequence is `sequence`: it from frame 0 with the blend.
void hover_zapper_set_anim(ServicesContext& ctx, uint64_t moby, uint8_t sequence, int32_t blend);
// Turns toward (x, y) and, once facing it within 45 degrees, speeds up toward it.
void hover_zapper_steer(ServicesContext& ctx, uint64_t moby, float x, float y);

}  // namespace qz::game
