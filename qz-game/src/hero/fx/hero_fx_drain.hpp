// The hero's side of the particle tick: his position, effect vectors and
// effect byte copied into the particle system, then every effect request he
// queued this tick run, oldest first, from its 80-byte image.
#pragma once

#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/particles/fx_requests.hpp"

namespace qz::game {

// The 80-byte image of a typed request: the kind's low two bytes at +0 and
// +1, the kind's fields from +4 in their order, the byte-wide fields of the
// kinds that have them at +1 and +2, zeros elsewhere. A muzzle spark (kind
// 9) is laid out as the spark it asks for: its life word is the spark's
// size, its count the frames. A request of no kind (255) gives an image of
// kind 255, which runs nothing.
FxRequest effect_request_image(const EffectRequest& request);

// The hero block of the particle system (position, the three effect
// vectors, each lane made finite, the effect byte; while the effect-target
// word is 1 the two effect words go into the effect map's entry of his key
// when it has one), then each queued request through apply_fx_request with
// the effect byte. The number of requests run.
uint64_t hero_fx_drain(const HeroRecord& hero, ParticleSystem& ps);

}  // namespace qz::game
