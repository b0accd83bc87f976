// The level's shared bolt (GameState::bolt_record): a bolt of the level hands
// it its start and end, steps its jagged line and sparks, and asks for the
// hooks that refresh it and draw it. The record keeps the last bolt until
// the next one is laid. Plain single precision.
#pragma once

#include <vector>

#include "qz-game/src/hero_state/tesla_mesh.hpp"
#include "qz-game/src/moby_runtime/beam_record.hpp"

namespace qz::game {

class BeamSparks;
struct ServicesContext;

// The start and end copies take the points; then the beam's straight line
// from the start toward the end when a rebuild is asked for, and with it the
// scroll back to 0.
void bolt_record_lay(BoltRecord& bolt, const V3f& start, const V3f& end);
// One step of the bolt's line and its sparks toward the aim (the lightning
// beam's step over the record's beam, its draws from the shared seed).
void bolt_record_sparks(ServicesContext& ctx, BoltRecord& bolt, BeamSparks& sparks, const V3f& start,
                        const V3f& aim, const V3f& end);
// The refresh of a bolt's frame hook: the scroll moves on by -0.3 (and back
// by 8.0 once at or below -8.0), the life becomes 20, and the bolt is seen
// from the point along the down vector, each infinite or NaN lane taken as
// the largest finite float of its sign.
void bolt_record_refresh(BoltRecord& bolt, const V3f& point, const V3f& down);
// The bolt as the beam weapon's strips draw it: the start and its 19 points
// as the beam, the glow line as the displaced copy, the four branches as the
// side arcs with their alphas as glows, the record's colour and scroll.
TeslaBeam bolt_record_beam_view(const BoltRecord& bolt);
// The bolt's strip quads seen from its reference point along its reference
// vector.
std::vector<FxKeyedQuad> bolt_record_mesh(const BoltRecord& bolt);

}  // namespace qz::game
