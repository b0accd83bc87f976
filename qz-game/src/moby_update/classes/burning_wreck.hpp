// The burning wreck (class 457, update kind 64): a smoking object that flies
// under its own steering, homes on a target moby when it has one (aiming at
// the intercept of its flight with the target's motion), sways about the
// point that travels along its flight, trails smoke, and blows up when it
// strikes a moby or the level or is told to; it is removed without a blast
// when it leaves the play space, its life runs out or it strays more than
// 200 from the hero. Plain single precision with the host maths; frame
// counts scaled and random draws from the console generator.
//
// Private block (128 bytes, grown on the first update): 0 the target's last
// point, 16 the travelling centre, 32 the ignored moby + 1, 36 the life, 40
// the target + 1, 44 the target's lift, 48 the speed, 52/56 the yaw and
// pitch rates, 68 the sway radius (throttle), 72/76 the sway angles, 80/84
// their rates, 88 the class the target must keep, 92 the detonate word.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kBurningWreckClass = 457;
inline constexpr uint64_t kBurningWreckBlock = 128;

// The flight time t with |d + v t| = speed t: the larger of the two roots
// when both are positive, the positive one when only one is, else none. The
// discriminant's absolute value is rooted.
std::optional<float> wreck_intercept_time(const std::array<float, 3>& d, const std::array<float, 3>& v, float speed);

void burning_wreck_update(ServicesContext& ctx, uint64_t row);

// The burning fragment ("1510", class 1510) that destroyed flyers throw: it
// falls under gravity and spin, burns with flame and spark particles while
// its burn count lasts, keeps a glow quad facing the hero (asked of the
// effect hooks every other tick) and blows up when the count runs out or
// it touches anything. Block of 88 bytes: 0 the velocity, 16 the spin, 32
// the burn count, 36 the thrower + 1, 40 the glow quad's four corners.
inline constexpr uint16_t kBurningFragmentClass = 1510;
inline constexpr uint64_t kBurningFragmentBlock = 88;

// The effect call that asks for the fragment's glow: the "1510 glow"
// registry row's index x 65536 + 9; none when the row is missing.
std::optional<uint32_t> fragment_glow_call();

void burning_fragment_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
