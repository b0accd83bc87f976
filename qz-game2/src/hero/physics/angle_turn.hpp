// The damped turn of an angle toward a target that the second game's hero
// uses for its yaw on the ground and in the air.
#pragma once

#include <cstdint>

namespace qz::game2 {

// The turn that a forced direction asks for: -1 clockwise, +1
// counter-clockwise, 0 the shorter way.
enum class Kep2TurnWay : int8_t { Clockwise = -1, Shorter = 0, CounterClockwise = 1 };

// One tick of the turn of `angle` toward `target`: the rate follows
// gain × difference − damping × rate, within ±max_rate (when above 0) and
// never past the target. Returns what remains to turn; 0 once within 1 % of
// max_rate, where the angle is set to the target and the rate to 0.
float angle_turn_step(float target, float gain, float damping, float max_rate, float& angle, float& rate,
                      Kep2TurnWay way = Kep2TurnWay::Shorter);

}  // namespace qz::game2
