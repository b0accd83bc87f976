// What the boss ship shows and sounds like beyond its moves and weapons:
// the sparks and flashes at the joints whose pieces are still attached, the
// smoke and fire of its death, the small hull explosions of its death spin
// and the final explosion, its three looping sounds, and the light it
// carries. Plain single precision.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// A looping sound kept in the voice word at `voice_at`: restarted through a
// moby event of (kind, value) when it has stopped. Nothing while the voice
// still plays, or while it is set and no sound provider can tell.
void vizod_ship_loop_sound(ServicesContext& ctx, uint64_t row, uint64_t voice_at, int32_t kind, int32_t value);

// A spark and a flash at the joint of every attached piece (and of the boss
// itself): on even ticks the piece that breaks off next sparks only one
// tick in nine.
void vizod_ship_sparks(ServicesContext& ctx, uint64_t row);

// One tick of smoke and fire from the six smoke joints, jittered.
void vizod_ship_smoke(ServicesContext& ctx, uint64_t row);

// The dying spin's tick: now and then a small explosion on the hull, and
// the smoke.
void vizod_ship_dying_effects(ServicesContext& ctx, uint64_t row);

// The last, large explosion at the boss.
void vizod_ship_final_explosion(ServicesContext& ctx, uint64_t row);

// The light 7 behind the nose: a slot taken when none is held (refused
// under a high effect load or with every slot in use), then kept up to date.
void vizod_ship_light(ServicesContext& ctx, uint64_t row);
// The held light slot let go (the slot word itself is kept).
void vizod_ship_release_light(ServicesContext& ctx, uint64_t row);

// The tractor beam's draw: quads 1 apart along the beam from its start
// point toward its end point (at most 100 long), half a unit wide, slid back
// by the scroll step, fading over the last 10 of a longer beam; texture 52.
// None for a row that is not a boss with its full block; no quads for a beam
// of no length.
std::optional<FxPrimBatch> vizod_ship_beam_fx(const MobyArray& table, uint64_t row);

}  // namespace qz::game
