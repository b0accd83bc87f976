// The energy barriers of ririz and their wobbling beams.
//
// "U228 1035" is a slowly spinning barrier; every one of them steps the one
// beam set the game state keeps, and its hook draws those beams as nine
// copies in the barrier's frame. "U245 1123" is a beam curtain that keeps
// its own beam set in its private block and draws it at four heights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/game_state/beam_set.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

namespace barrier_pvar {
inline constexpr uint64_t kLinks = 0x00;      // four i32 moby indexes
inline constexpr uint64_t kHumVoice = 0x10;   // i32, -1 none
inline constexpr uint64_t kHeroHits = 0x14;   // u16
inline constexpr uint64_t kHitCooldown = 0x16;  // u16 frames
inline constexpr uint64_t kIntensity = 0x18;  // f32 0..1
inline constexpr uint64_t kBlock = 28;
}  // namespace barrier_pvar

namespace curtain_pvar {
inline constexpr uint64_t kPoints = 0x000;    // + 0x1e0 k: 30 vec4 of beam k
inline constexpr uint64_t kDeltas = 0x790;    // + 0x1e0 k: 28 vec4 of beam k
inline constexpr uint64_t kCounters = 0xf00;  // + 4 k
inline constexpr uint64_t kPartner = 0xf10;   // i32, -1 none
inline constexpr uint64_t kSwitch = 0xf14;    // i32
inline constexpr uint64_t kHumVoice = 0xf18;  // i32, -1 none
inline constexpr uint64_t kBeamBlock = 3856;  // what the beam set needs
inline constexpr uint64_t kBlock = 3868;
}  // namespace curtain_pvar

// The wave phases of the two kinds' beam textures (f32 in [0, 1)).
inline constexpr uint32_t kBarrierPhaseWord = 0x161dfc;
inline constexpr uint32_t kCurtainPhaseWord = 0x1621f8;

// Three rows of three floats; a point (x, y, z) maps to
// C + x row0 + y row1 + z row2.
using BarrierFrame = std::array<std::array<float, 3>, 3>;

struct BeamStyle {
    uint32_t full_colour = 0;
    uint32_t empty_colour = 0;
    int32_t period = 45;
    int32_t midpoint = 22;
    int32_t counter = 0;
    float texture_step = 0.25f;
    float texture_offset = 0.0f;
};

// One step of the four beams: a beam whose counter is not 0 drifts (every
// inner point by its delta, the ends stay) and counts down; one at 0 is laid
// straight along lane `axis` (0..3) from -L/2 in steps of L/30, draws 30
// directions of length up to `jitter` for its new deltas and restarts its
// counter at `period`.
void beam_set_step(BeamSet& set, uint32_t& seed, float length, Ps2Float jitter, int32_t period, uint64_t axis);

// The beam set stored in a private block (the curtain's layout); a block
// shorter than 3856 bytes stops the program.
BeamSet beam_set_read(std::span<const uint8_t> block);
// Stores the set in that layout; the block must hold 3856 bytes.
void beam_set_write(const BeamSet& set, std::span<uint8_t> block);

// s x E(b) x E(a), E the console's Euler matrix of the angle triple.
BarrierFrame beam_frame_matrix(const std::array<Ps2Float, 3>& a, float scale, const std::array<Ps2Float, 3>& b);

// Appends the n - 1 quads of a beam's first n points (none for n < 2).
void beam_strip_push(const std::array<BeamSet::Vec4, BeamSet::kPoints>& points, uint64_t count,
                     const BarrierFrame& frame, const std::array<float, 3>& centre, const BeamStyle& style,
                     FxPrimBatch& batch);

// Registry console addresses of the two beam hooks' records.
inline constexpr uint32_t kBarrierBeamsAddress = 0x2f6dd0;
inline constexpr uint32_t kCurtainBeamsAddress = 0x305170;
// The help entry the barrier's hits and shut-downs count in, and its text.
inline constexpr uint64_t kBarrierHelpEntry = 43;
inline constexpr int32_t kBarrierHelpText = 6004;
// A linked moby of this class passes the switch test in state 2.
inline constexpr uint16_t kBarrierLeverClass = 1302;
inline constexpr uint16_t kCurtainClass = 1123;

// One hero hit more: the hit count (u16) + 1, wrapping, and the cooldown
// set to 30 scaled frames.
void barrier_hit_count(MobyArray& table, const GameState& game, uint64_t slot);

// The spinning barrier: setup, the active tick (hum, spin, the shared beams,
// the two damaging segments and the contact hit near the camera, the help
// text after three hits, the shut-down once every link reports), the
// shut-down burst, and its end.
void ririz_barrier_update(ServicesContext& ctx, uint64_t slot);
// The beam curtain: setup, the wait for its partner, the active tick (hum,
// the two damaging edges, its own beams, the shut-down by its switch) and
// the shut-down burst.
void beam_curtain_update(ServicesContext& ctx, uint64_t slot);

// The effect hooks: nothing for a row outside the table or a private block
// shorter than the unit's (28 and 3868 bytes).
std::optional<FxPrimBatch> barrier_beams_hook(const MobyArray& table, const GameState& game, uint64_t slot);
std::optional<FxPrimBatch> curtain_beams_hook(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
