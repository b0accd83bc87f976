// The level-18 boss's orb ("U572 1906", class 1906): a small creature the
// level places in a group, dormant and hidden until the boss launches one.
// A launched orb drops in stretched, lands, walks toward its target (the
// hero or what the target search finds, the hero's point without one),
// strikes when close, is knocked back or bursts on a hit that empties its
// health, and bursts when it falls out of the level or comes down from the
// knock-back; a burst orb is dormant again. While active its three glow
// points pulse orange ("U572 1906 glow": the first orb of a tick asks, the
// hook draws the whole group) and, while its stretch lasts, a camera-facing
// quad shows it ("U572 1906 beam").
//
// Block: nothing under 508 bytes; grown to 864 at the end of every tick.
// Plain single precision; the glow and quad colour bytes truncate with
// saturation (NaN 0). Draws: the setup takes two, a hit that empties the
// health one; nothing else of the orb draws.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace vuduza_orb_pvar {
constexpr uint64_t kHit = 32;          // hit-response record; +32 f32 health
constexpr uint64_t kHealth = 32;
constexpr uint64_t kFlash = 96;        // colour-flash record
constexpr uint64_t kFlashColour = 103; // its first flash-colour byte
constexpr uint64_t kMotion = 112;      // jump record of the knock-back and the rig hold
constexpr uint64_t kRigCleared = 312;  // u16
constexpr uint64_t kRigWord = 320;
constexpr uint64_t kTarget = 384;      // vec4 position, then rotation, aim points
constexpr uint64_t kTargetRef = 448;   // row + 1, 0 none
constexpr uint64_t kTargetKind = 452;  // 0 hero, 1 moby, 2 none
constexpr uint64_t kDropVelocity = 464;  // vec4, units a tick
constexpr uint64_t kRegion = 480;      // i32, negative none
constexpr uint64_t kTurnSpeed = 488;
constexpr uint64_t kHeadingOffset = 492;
constexpr uint64_t kWalkSpeed = 496;
constexpr uint64_t kStretch = 500;
constexpr uint64_t kPulse = 504;
constexpr uint64_t kMinBlock = 508;
constexpr uint64_t kGlowPoints = 752;  // vec4 x 3: joints 2, 3 and 4
constexpr uint64_t kQuad = 800;        // vec4 x 4: the stretch quad's corners
constexpr uint64_t kBlock = 864;
}  // namespace vuduza_orb_pvar

namespace vuduza_orb_state {
inline constexpr uint8_t kSetup = 0, kDropIn = 1, kIdle = 2, kChase = 3, kStrike = 4, kKnockBack = 5, kBurst = 6,
                         kRig = 7, kDormant = 8;
}

inline constexpr uint16_t kVuduzaOrbClass = 1906;
inline constexpr uint32_t kVuduzaOrbGlowAddress = 0x2fca98;
inline constexpr uint32_t kVuduzaOrbBeamAddress = 0x2fc860;
// The word that remembers the tick whose glow request is queued.
inline constexpr uint32_t kVuduzaOrbGlowTickGlobal = 0x162604;

void vuduza_orb_update(ServicesContext& ctx, uint64_t row);
// The walk toward the point: the heading (offset by the orb's own angle)
// and the walking speed seek, the step with gravity 1/30, kept inside its
// region. The planar distance to the point before the step.
float vuduza_orb_walk_to(ServicesContext& ctx, uint64_t row, const Ps2Vec& point);
// The small blast that harms nobody, then dormant and hidden.
void vuduza_orb_burst(ServicesContext& ctx, uint64_t row);
// Three glows for every orb of the row's group in states 1 to 5 with a
// grown block; none for a row outside the table or a group not in use.
std::vector<FxBillboard> vuduza_orb_glow_hook(const MobyArray& table, const GameState& game, uint64_t row);
// The stretch quad, alpha and green by the stretch; none for a row outside
// the table, another class or a block not yet grown.
std::optional<FxPrimBatch> vuduza_orb_beam_hook(const MobyArray& table, uint64_t row);

}  // namespace qz::game
