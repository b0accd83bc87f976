// The vuduza beams: the three beam slots of the game state that the beamers
// claim and refresh, the manager unit "U37 1471" that steps them once a frame
// (two wavy ribbons, the tip, sparkles at both ends, optional lights) and the
// frame hook of "U37 1471 beams" that turns every active slot into the beam
// draw list (glows at both ends, a core and a glow strip per ribbon), which
// the effect drawing copies through the batch dispatcher. Host single
// precision; random draws step the context's seed.
//
// A beam lives exactly while its beamer refreshes it: the manager moves a
// stepped slot to "awaiting refresh" and frees it on its next pass unless
// the beamer refreshed it in between, whatever the order of the two mobys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kBeamManagerClass = 1471;
inline constexpr uint32_t kBeamsHookAddress = 0x2E2AF0;  // "U37 1471 beams", level 0
inline constexpr uint32_t kNoBeamLight = 0xFFFFFFFFu;
inline constexpr uint16_t kNarrowBeamClass = 28;  // an owner of this class draws half-width strips

namespace beam_state {
inline constexpr uint32_t kFree = 0, kClaimed = 1, kFirstFrame = 2, kRefreshed = 3, kStepped = 4;
}

using BeamVec = std::array<float, 4>;
using BeamPoints = std::array<BeamVec, 20>;

// The slot the moby owns (in use and owned by it, slots tried in order).
std::optional<uint64_t> beam_slot_owned(const GameState& game, uint64_t row);
// Takes the first free slot unless the moby owns one already: in use, owned
// by the row, no lights, state claimed, phases, flags, style and scroll 0.
// Whether the moby owns a slot afterwards.
bool beam_slot_claim(ServicesContext& ctx, uint64_t row);
// Frees the moby's slot (none: nothing): state and in-use 0, both lights
// given back (an entry below 8 has its first word cleared).
void beam_slot_release(ServicesContext& ctx, uint64_t row);
// The beamer's refresh of its slot: claimed becomes first frame, stepped
// becomes refreshed; the pose and the end point are written.
void beam_slot_refresh(ServicesContext& ctx, uint64_t row, const std::array<BeamVec, 4>& pose, const BeamVec& end);

// A type-69 sparkle at `where` moving by `velocity`, alpha 127, stuck to
// `reference` (row + 1, 0 none); the slot of the new particle, none without
// a particle system or with the pool full (counted as a failed spawn).
std::optional<uint32_t> beam_sparkle(ServicesContext& ctx, const BeamVec& where, const BeamVec& velocity,
                                     uint32_t reference);
// A still sparkle: size 120000, four scaled frames, grey, fading over its
// life; a nonzero `mode` sticks it to the owner's source (1) or end (2).
void beam_still_sparkle(ServicesContext& ctx, const BeamVec& where, uint32_t reference, uint16_t mode);

// The update entry of "U37 1471": on its first update clears every slot and
// raises its range; then, every frame, steps or frees each slot and queues
// the frame hook (kind 12) and the effect hook (kind 9) of the beams' record
// when it stepped one.
void vuduza_beams_update(ServicesContext& ctx, uint64_t row);

// A point of beam space (a along the beam, b across, c the third axis) in
// the world: start + a·u + b·s + c·(u × s), with u the beam's direction and
// s = u × down.
BeamVec beam_space_point(const BeamVec& start, const BeamVec& end, const BeamVec& down, const BeamVec& point);

// The drawing frame of a beam: rows u, s, u × s (w 0) and the origin (w 1).
struct BeamFrame {
    std::array<BeamVec, 4> rows{};
};
BeamFrame beam_frame(const BeamVec& start, const BeamVec& end, const BeamVec& up);

// The twelve floats c+, c−, g+, g− of ribbon point i: the point in the world
// ± w (core) and ± 2w (glow) along the strip's side, which faces `facing`.
std::array<float, 12> beam_segment_corners(const BeamFrame& frame, const BeamPoints& points, uint64_t i, float w,
                                           const BeamVec& facing);

// The core and the glow strip of one ribbon, 18 quads each, mode 1.
std::array<FxPrimBatch, 2> beam_strip(float scroll, const BeamFrame& frame, const BeamPoints& points,
                                      const BeamVec& facing, uint64_t core_texture, uint64_t glow_texture,
                                      uint32_t core_alpha, uint32_t glow_alpha, bool narrow);

// The frame hook of "U37 1471 beams" for the manager's row: replaces the
// beam draw list with eight batches per active slot (emitter white and
// coloured glow, tip white and coloured glow, ribbon A core and glow, ribbon
// B core and glow). A row outside the table or a block under 8 bytes leaves
// the list as it was.
void vuduza_beams_frame_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
