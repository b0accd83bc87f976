// What the states of the three bodies share: the turn, the gravity tails, the
// standing and hurt motions, the landing of a fall, the jump timing and the
// death event.
#pragma once

#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// An infinity or NaN becomes the largest float of its sign.
Ps2Float body_finite(Ps2Float v);
// The animation query's sequence-ended flag, and whether its active and
// target sequences agree.
inline bool body_sequence_ended(const HeroAnimQuery& q) { return (q.flags & 0x2) != 0; }
inline bool body_settled(const HeroAnimQuery& q) { return q.active_seq == q.target_seq; }

// The turn toward target_heading (a rate, b damping, c limit); through the
// stick's turn in the oriented gravity modes.
void body_turn(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float limit);
// velocity.z = previous z - g.
void body_gravity(HeroRecord& hero, Ps2Float g);
// Airborne: z from the vertical effective velocity less 0.0069444445 and the
// wall deflection; grounded: gravity 0.015.
void body_common_tail(HeroRecord& hero);
// Standing still: the ledge stop, the stick, no speed, no velocity (but the
// push, when `with_push`: the Giant's and the Zuvovuzaz's stand adds it,
// Zinko's does not), the wall block (along the velocity), then the common
// tail.
void body_stand_motion(HeroRecord& hero, const HeroFrameArgs& args, bool with_push);
// The hurt motion: the horizontal speed less 1% in the air or 8% on the
// ground, z from the effective velocity less `air_fall` in the air, -0.004
// on the ground.
void body_hurt_motion(HeroRecord& hero, Ps2Float air_fall);
// The walk's turn difference |yaw - target_heading| wrapped into 0..pi.
Ps2Float body_turn_difference(const HeroRecord& hero);
// The walk's speed step: up 0.0020833333 x max(1 - 0.3 d, 0), down 0.0023611111.
void body_walk_speed_step(HeroRecord& hero, Ps2Float difference);
// Velocity along the yaw, or along target_heading while a start turn runs
// in the normal gravity mode.
void body_walk_velocity(HeroRecord& hero);
// The landing of a fall: the z of frame_displacement and velocity raised to -0.15.
void body_landing_floor(HeroRecord& hero);
// velocity = v shortened to `limit` (3D) when longer.
Ps2Vec body_shortened(const Ps2Vec& v, Ps2Float limit);
// Refuses a jump while jump_block is set (the previous state, its frames and
// the old phase come back): true when refused.
bool body_jump_refused(HeroRecord& hero, uint32_t previous_phase);

// The jump timing of Zinko and Giant Zinko.
struct BodyJumpTiming {
    uint32_t jump_state = 73;
    uint32_t walk_state = 68;
    uint32_t idle_state = 67;
    bool giant = false;  // the Giant's factor, landing shake, frames and shockwave
};
// Steps 1 to 4 of the timing: true when a state was entered.
bool body_jump_timing(HeroRecord& hero, const HeroFrameArgs& args, const BodyJumpTiming& timing);

}  // namespace qz::game
