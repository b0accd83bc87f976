// The sand shark of level 2 and its sand effects. A shark travels burrowed
// one unit under the ground throwing up dust, or walks on the surface; it
// waits in ambush, wanders, hunts its target in its territory, surfaces to
// bite, goes home, leaps out of the ground when the hero enters a launch
// cuboid, and is launched from a sand nest. Killed, it is flung away,
// bursts into a sand spray and waits hidden under its home point until a
// nest of its group launches it again (removed when none is left). Every
// hit alerts the sharks of its group.
//
// Plain single precision with the host maths, except the console product of
// the alert timer and the frame-time factor, the random floats and the
// spray's random values; frame counts through the frame-time factor.
//
// Private block (at least 672 bytes, else the shark does nothing): 32 the
// sense record (health first), 46 recall byte (2: back to a nest), 56 alarm
// word, 64 flight velocity, 272 flash record, 288 rig record, 384 walker
// record (408 fall speed, 420 walking speed), 464..527 target record (528
// index + 1, 532 status), 544 home point, 560 start copy, 576 turn rate,
// 580 heading offset, 584 wander angle, 588 sight range, 592 search range,
// 596 chase speed, 600 wake moby, 604 watch timer, 606 alert timer, 608
// wander timer, 620/624 launch cuboids, 628 wander cuboid, 632 hunt cuboid,
// 636 nest index + 1, 640 previous state, 644 dive turn, 648 counter moby,
// 652 launch moby, 656 territory, 660 path reach, 664 drift flag, 668 death
// dust done, 672 the joint-0 manipulator.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kSandSharkClass = 580;
inline constexpr uint16_t kSandNestClass = 668;
inline constexpr uint64_t kSandSharkBlock = 672;
// The console word that freezes every sand shark while it is not 0.
inline constexpr uint32_t kSandSharkFreezeWord = 0x1619a8;

// The unit's update ("U95 580").
void sandshark_update(ServicesContext& ctx, uint64_t moby);

// A nest's launch of a shark waiting in state 26: drawn and animated again,
// at the point, with the velocity (all four lanes) and facing along it.
void sandshark_launch(ServicesContext& ctx, uint64_t shark, const Ps2Vec& point, const Ps2Vec& velocity);

// A walking step toward (x, y): the heading turned (damped, with the
// shark's heading offset when asked) toward it, then the walker's step
// toward a point 2.0 ahead along the new heading at the shark's height.
void vazera_sandshark_steer(ServicesContext& ctx, uint64_t moby, float x, float y, bool with_offset, float rate,
                            float limit);

// Surfacing (states 19 to 21): the height approaches the floor under the
// shark by at most 0.06666667 a tick; on arrival 19 becomes 5, 20 becomes 7
// and any other state 14 (path reach drawn in [2, 3.5], walking speed
// 0.06666667), and sequence 0 starts unless current; then six burst
// particles at the floor, every tick.
void vazera_sandshark_land(ServicesContext& ctx, uint64_t moby);

// Hidden under home: state 26, at the home point 10 units down, out of the grid.
void vazera_sandshark_hide(ServicesContext& ctx, uint64_t moby);

// The alert timer.
uint16_t sandshark_alert_ticks(const ServicesContext& ctx, uint64_t moby);

// Type-2 dust where a shark settles, rises, skims or strikes the ground: n
// particles, n quartered above 1,500 live particles and halved above 1,024;
// eleven draws a particle.
void sand_dust_burst(ServicesContext& ctx, const Ps2Vec& point, int32_t n);
// One small dust particle near the point, eleven draws; nothing (and no
// draw) above 1,700 live particles. The point is moved in place by the
// drawn offsets (z, then x, then y) and the particle starts there.
void vazera_sandshark_sand_puff(ServicesContext& ctx, Ps2Vec& point);
// The 44-particle sand spray (type 23) along the shark's body: seven
// generator steps a particle, one more for each particle made.
void sandshark_spray(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
