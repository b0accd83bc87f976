// The hero's water states: their logic (stroke, drift, thrust, surface swim,
// tread water, drowned) and motion handlers, and the plain steps of the swim
// (the stroke curve's blend, the pitch, speed and velocity) on their own.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The stroke's speed shape over the 30 frames of its animation.
inline constexpr std::array<float, 30> STROKE_CURVE{0.4f,  0.4f, 0.45f, 0.52f, 0.6f,  0.68f, 0.78f, 0.89f,
                                                    1.0f,  1.0f, 1.0f,  1.0f,  0.95f, 0.9f,  0.85f, 0.8f,
                                                    0.75f, 0.7f, 0.65f, 0.6f,  0.55f, 0.5f,  0.45f, 0.4f,
                                                    0.4f,  0.4f, 0.4f,  0.4f,  0.4f,  0.4f};

void hero_underwater_stroke_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_underwater_drift_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_surface_swim_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_tread_water_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_drowned_logic(HeroRecord& hero, const HeroFrameArgs& args);
void hero_underwater_motion(HeroRecord& hero, const HeroFrameArgs& args);
// The motion of surface swim and tread water.
void hero_water_surface_motion(HeroRecord& hero, const HeroFrameArgs& args);

// The stroke curve's blend at the animation's time (host floats).
float swim_stroke_blend(const HeroAnimQuery& q);
// -pitch wrapped into -pi..pi by the modulo rule (host floats).
float swim_negated_pitch(Ps2Float pitch);
// The pitch target under water from the held buttons and the pressures of
// the cross and the square.
Ps2Float swim_pitch_target(uint32_t state, uint32_t buttons, uint32_t phase, Ps2Float cross, Ps2Float square,
                           int32_t air_timer);
// The target speed under water.
Ps2Float swim_target_speed(uint32_t state, uint32_t buttons, uint32_t phase, Ps2Float stick);
// The ground speed's step toward the target.
Ps2Float swim_speed_step(uint32_t state, Ps2Float speed, Ps2Float target);
// The swimming velocity of the stroke (51) and the thrust (53).
Ps2Vec swim_velocity(uint32_t state, uint32_t prev_state, int32_t state_frames, Ps2Float speed, Ps2Float yaw,
                     Ps2Float pitch, const HeroAnimQuery& q);

}  // namespace qz::game
