// The second game's hero movement: air steering, the look-aheads that stop
// him at ledges and slide him along walls, and the move itself (the capsule
// pushed out of the level, the ground found under him and the snap onto it).
// Plain f32 in the order written, maths through qz::game::host.
#pragma once

#include "qz-game2/src/hero/hero_record.hpp"

namespace qz::game2 {

// v limited to at most `limit` long (its ground-plane part only when `flat`).
void kep2_limit_length(Kep2Vec3& v, float limit, bool flat);

// The push and the slide velocity: 0.7 of the carrier's velocity.
void kep2_carrier_slide(Kep2Hero& hero);

// Steering in the air: the yaw turns toward the target, and the horizontal
// velocity moves toward the wanted air velocity (a slow fall only loses the
// air drag).
void kep2_hero_air_steer(Kep2Hero& hero);

// On the ground with the stick nearly released: the horizontal velocity
// stops when, `reach` times the velocity ahead, there is no walkable ground
// within 0.3 above and 0.35 below the hero's height.
void kep2_hero_ledge_stop(Kep2Hero& hero, const Kep2StepInput& in, float reach);

// A wall just ahead (along the velocity, or the facing when `use_facing`
// or slow): the velocity loses its part into the wall.
void kep2_hero_wall_slide(Kep2Hero& hero, const Kep2StepInput& in, bool use_facing);

// The capsule pushed out of the level: up to 16 passes of up to 8 pushes; a
// pass that moves the hero too far steps him back along his position history.
void kep2_hero_capsule_resolve(Kep2Hero& hero, const Kep2StepInput& in);

// The ground under the hero: the airborne counters, the ground fields and
// whether he stands on it.
void kep2_hero_ground_probe(Kep2Hero& hero, const Kep2StepInput& in);

// On the ground and below it: back onto it, then a spring toward it.
void kep2_hero_ground_snap(Kep2Hero& hero);

// The move of one tick: the velocity limited, applied with the push, the
// collision resolved, the ground found and snapped to, and the motion
// fields worked out from what really happened.
void kep2_hero_move(Kep2Hero& hero, const Kep2StepInput& in);

}  // namespace qz::game2
