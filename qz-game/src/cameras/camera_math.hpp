// The small numeric routines every camera behaviour shares: the load and
// store rules of the camera's floats, the springs, the turn fraction toward a
// direction, the console arc sine and the look turn rates.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// A console float constant of the camera's figures, written as a host literal.
constexpr Ps2Float camera_f(float v) { return Ps2Float::from_host(v); }

// A float read from the hero record or the camera's own state: an exponent
// of all ones reads as the largest magnitude of its sign.
Ps2Float camera_load(Ps2Float x);
Ps2Vec camera_load(const Ps2Vec& v);
// A float stored into the output, a pose read-out or a blend state: a zero
// exponent is stored as a zero of its sign.
Ps2Float camera_store(Ps2Float x);
Ps2Vec camera_store(const Ps2Vec& v);

// One step of the camera's spring, console arithmetic: d = target - value;
// v = velocity + (stiffness * d - damping * velocity), clamped to
// +-|max_speed| when max_speed is not zero, then to +-|d|; velocity = v;
// returns value + v.
Ps2Float camera_spring_step(Ps2Float value, Ps2Float target, Ps2Float stiffness, Ps2Float damping,
                            Ps2Float max_speed, Ps2Float& velocity);
// The same step for an angle: the difference is wrapped into [-pi, pi] before
// use and the result after it.
Ps2Float camera_angle_spring_step(Ps2Float angle, Ps2Float target, Ps2Float stiffness, Ps2Float damping,
                                  Ps2Float max_speed, Ps2Float& velocity);
// The camera's angle wrap: a value whose pattern, read as a signed integer,
// is above 0x40490FDA has pi subtracted twice; a negative value whose
// magnitude with the two lowest bits cleared is above 0x40490FDB has pi added
// twice.
Ps2Float camera_angle_wrap(Ps2Float x);

// b x a with console multiplications and subtractions; w = 0.
Ps2Vec camera_cross(const Ps2Vec& a, const Ps2Vec& b);

// The turn toward a direction as a signed fraction (host single precision):
// direction and reference projected onto the plane normal to axis; fails on
// a zero projection or, with a non-zero limit, an angle beyond it.
struct TurnFraction {
    bool ok = false;
    Ps2Float value{};
    friend bool operator==(const TurnFraction&, const TurnFraction&) = default;
};
TurnFraction signed_turn_fraction(const Ps2Vec& direction, const Ps2Vec& reference, const Ps2Vec& axis,
                                  Ps2Float limit);

// The console's arc sine: pi/2 - sqrt(1 - |x|) * poly(|x|), negated for a
// negative x; 0 gives pi/2 - 1.5707288.
Ps2Float ps2_asin(Ps2Float x);

// Radians per tick of the look: 1.0, 1.3 and 1.6 degrees.
inline constexpr std::array<Ps2Float, 3> kLookTurnRates{
    Ps2Float::from_host(0.017453292f), Ps2Float::from_host(0.022689279f), Ps2Float::from_host(0.027925268f)};
// The rate of a turn speed setting; values above 2 count as 2.
Ps2Float look_turn_rate(uint64_t turn_speed);

}  // namespace qz::game
