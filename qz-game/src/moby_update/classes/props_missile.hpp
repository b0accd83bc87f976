// The Rovudedevu's missile in flight (class 153, update kind 65): it speeds
// up toward its top speed, steers toward its target with a lead from the
// target's motion, trails smoke, and explodes on the level, on a moby, when
// told to, or when its life or its range from the hero runs out. Upgraded,
// it bounces off what it hit, twice at most within a window, and looks for
// a new target.
//
// Plain single precision with the host maths; only the random draws and the
// frame scaling follow the console. The launch writes the private block
// (rovudedevu_missile.hpp); the flight reads it as written there.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/classes/enemy_routines.hpp"
#include "qz-game/src/hero/rovudedevu/rovudedevu_missile.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kMissileUpgradeItem = 11;  // the launcher's item: its upgrade byte
inline constexpr uint16_t kSecondMissileClass = 256;

// The trail the missile asks for every tick.
inline constexpr MissileSmokeStyle kMissileSmoke{0x00505050u, 40, 7, 25000.0f, 15, 50};

// The turn limits: homing, and flying on without a target.
inline constexpr float kMissileHomingTurn = 0.10471976f;
inline constexpr float kMissileFreeTurn = 0.07853982f;

// One angle's turn: the new angle; `step` (last tick's change) becomes this
// tick's. The error is wrapped into [-pi, pi), the step eased toward it and
// kept within the limit and within the error itself.
float missile_turn_step(float current, float wanted, float limit, float& step);

// The lead time toward a target at offset p moving by v a tick for a
// missile of the speed: the larger positive of (sqrt|4 a |p|^2 + (2 p.v)^2|
// +- 2 p.v) / 2a with a = speed^2 - |v|^2; 0 when neither is positive.
float missile_lead_time(const std::array<float, 3>& p, const std::array<float, 3>& v, float speed);

// Ends a tick on which the missile flies on: the window counts down while
// it is 2 or more, else window and impacts go back to 0.
void missile_bounce_window_tick(ServicesContext& ctx, uint64_t row);

// Kind 65.
void rovudedevu_missile_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
