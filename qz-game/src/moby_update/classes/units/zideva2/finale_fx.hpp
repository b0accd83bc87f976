// The level-18 finale's effect unit ("U599 1563", class 1563): one moby that
// follows the cut-scenes of the level while they play and fires each effect
// at fixed frames of fixed scenes. The seats of scenes 0 to 3 pulse with two
// glow sprites each (drawn through "U599 1563 seat"), scene 3 ends in a ring
// of 32 sparkles in front of the camera, scene 5 trails smoke and flashes
// behind both hands of actor 2, and scene 4 splashes on actors 3 to 7 and
// blows up four of them and a fixed point. Scenes 4 and 7 find the finale
// target (the first live class-1435 moby) and draw its glow and beam and a
// white flash in front of the camera; scene 1 draws the morph beam between
// two joints of actor 4 with the steps of the hero's morph beam. Every quad
// lives one tick: the unit's tick empties what the last one queued, and the
// effect drawing reads it back through the two hooks.
//
// Plain single precision; frames marked scaled pass through the game
// state's frame-time factor.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/morph_ray/morph_ray.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kVuduzaFinaleLevel = 18;
inline constexpr uint16_t kVuduzaFinaleClass = 1563, kVuduzaFinaleTargetClass = 1435;
inline constexpr uint32_t kVuduzaFinaleFlashAddress = 0x2f9780;
inline constexpr uint32_t kVuduzaFinaleSeatAddress = 0x2f9a98;
inline constexpr uint32_t kVuduzaFinaleGlowAddress = 0x2f9c20;
inline constexpr uint32_t kVuduzaFinaleBeamAddress = 0x2f9eb8;
inline constexpr uint32_t kVuduzaFinaleMorphBeamAddress = 0x2c04b8;
inline constexpr uint64_t kVuduzaFinaleQuadTexture = 11;

// The routine of the registry row: the frame with the hero's morph-beam
// step as the game has it.
void vuduza_finale_fx_update(ServicesContext& ctx, uint64_t row);
// The frame with the given morph-beam step. State 0: state 1, updated
// wherever it is, the first timing; state 1: the lists emptied, then the
// effects of the playing scene; other states nothing.
void vuduza_finale_fx_frame(ServicesContext& ctx, uint64_t row, MorphRayNeighbours& beam);

// Two pulsing glow sprites at joint lists 1 and 2 of the actor (0.125 down
// its third pose axis; the actor's position 0.125 lower without the list)
// into the finale glow list, and a request for "U599 1563 seat" for the
// actor's moby (or the unit's own row).
void vuduza_finale_seat_glow(GameState& game, uint64_t frame, uint64_t own_row, const SceneActor& actor);
// The seat hook: a copy of the finale glow list.
std::vector<FxBillboard> vuduza_finale_seat_hook(const GameState& game);

// The world point of the actor's joint list n: position + translation x
// scale / 1024; the position without the list.
std::array<float, 4> vuduza_finale_joint(const SceneActor& actor, uint32_t n);
// The first moby of class 1435 in a state below 128 becomes the target; none
// leaves the fields as they are.
void vuduza_finale_find_target(ServicesContext& ctx);

// ---- The quads ---------------------------------------------------------------------------

using FinaleCorners = std::array<std::array<float, 3>, 4>;
using FinaleBasis = std::array<std::array<float, 3>, 3>;

// Vertex i = origin + k_i.x sx B0 + k_i.y sy B1 + k_i.z sz B2; uvs (1, 1),
// (0, 1), (1, 0), (0, 0); every corner the colour.
FxPrim vuduza_finale_quad(const FinaleCorners& corners, const std::array<float, 3>& scale, const FinaleBasis& basis,
                          const std::array<float, 3>& origin, uint32_t colour);
// The glow, beam and flash of scenes 4 (ramps on scaled frames) and 7, in
// that order, each in its window of the timing record.
void vuduza_finale_stages(ServicesContext& ctx, uint64_t row, const PendingScene& scene, bool ramp_scaled);
// One tick of the morph beam from joint list 3 of the actor to list 10, with
// the steps of the hero's beam on the finale's beam record.
void vuduza_finale_morph_beam(ServicesContext& ctx, uint64_t row, const SceneActor& actor,
                              MorphRayNeighbours& beam);
// The ring records in order, each joining the last batch when it has that
// batch's texture, else opening a new one (flags 1, 0).
std::vector<FxPrimBatch> vuduza_finale_ring_batches(const std::vector<FxKeyedQuad>& quads);
// The batches stored under the hook record's address with a request for
// the record (the other row when `use_other`, else the own row) while the
// call queue has room; an address without a level-18 record drops them.
void vuduza_finale_queue_batches(GameState& game, uint64_t own_row, bool use_other, uint64_t other_row,
                                 uint32_t address, std::vector<FxPrimBatch> batches);
// The batches hook of the four records: every batch stored under the
// address this tick, in order.
std::vector<FxPrimBatch> vuduza_finale_batches_hook(const GameState& game, uint32_t address);

}  // namespace qz::game
