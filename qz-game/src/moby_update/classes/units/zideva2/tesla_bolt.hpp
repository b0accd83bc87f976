// The bolt strands of the level-18 boss's beam ("983 beam strands"): while
// the beam flies, the level's shared bolt is laid from the beam to a point
// beside it and stepped with its sparks; the strands' frame hook refreshes
// the bolt (the point it is seen from, its view axis, the scroll of its
// ribbons and the jitter of its end glows) and their effect hook draws it:
// the main bolt, the second bolt and the four short strands as camera-facing
// ribbons, and two glows at the beam facing the point the bolt is seen from.
//
// The shared bolt is taken out of the game state whole while it is worked
// on; the game state holds a fresh bolt meanwhile. Plain single precision in
// the order written.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/hero_state/tesla_mesh.hpp"
#include "qz-game/src/moby_runtime/beam_record.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

class BeamSparks;
struct GameState;
struct MobyArray;
struct ServicesContext;

// The texture slot of the end glows.
inline constexpr uint64_t kTeslaBoltGlowTexture = 11;

// A fresh shared bolt: everything zero but the branch timers (-1), the glow
// colour 0x007f2020 and the rebuild flag (1).
BoltRecord tesla_bolt_fresh();

// The bolt's step on the beam's flight segment: with the bolt taken out, its
// points laid from the start toward the end when a rebuild is asked for,
// then the lightning step from the start toward the end (sparks through
// `sparks`, draws from the shared seed); put back.
void tesla_bolt_step(ServicesContext& ctx, BeamSparks& sparks, const V3f& start, const V3f& end);

// The bolt's refresh: seen from the view position along the hero's view
// axis (an infinite or NaN lane the largest finite float of its sign), 20
// segments, the scroll on by -0.3 (8 added at or below -8), the end glows'
// jitters drawn (+-0.025, then +-0.05).
void vuduza_shots_bolt_tick(ServicesContext& ctx);
// The strands' frame hook: the refresh (the moby is not read).
void vuduza_shots_beam_frame_hook(ServicesContext& ctx, uint64_t row);

// The bolt's ribbons seen from its point: the main bolt (20 points, widths
// 0.05, 0.4, 0.9, alphas 0x80, 0x40), the second bolt (20 points, 0.05, 0.3,
// 0.1, alphas 0x10, 0x20) and the four short strands (5 points, 0.05, 0.3,
// 0.2, each its own alpha, none below 0); colours 0x7f7f7f and the glow
// colour.
void vuduza_shots_bolt_ribbons(std::vector<FxKeyedQuad>& out, const BoltRecord& bolt);
// One end glow: a square of half-size `half` about the centre in the plane
// of `side` and `up`, all four corners in one colour.
FxKeyedQuad tesla_bolt_glow_quad(const TeslaVec& centre, const TeslaVec& side, const TeslaVec& up, float half,
                                 uint32_t colour);
// The two end glows, 0.3 from the beam toward the point the bolt is seen
// from, facing it: half-size 0.1 plus jitter 1 in 0x307f7f7f, then 0.35 plus
// jitter 2 in the glow colour.
void tesla_bolt_end_glows(std::vector<FxKeyedQuad>& out, const BoltRecord& bolt, const TeslaVec& beam);
// The strands' effect hook: the ribbons and the end glows of the beam in
// `row`, grouped by texture (flags 1, 0); none for a row out of the table.
std::vector<FxPrimBatch> vuduza_shots_beam_strands_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t row);

}  // namespace qz::game
