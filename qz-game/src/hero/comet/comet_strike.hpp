// The comet strike: the wrench thrown in hero state 21. The throw's start
// (direction, speed, spin), the per-tick code of the state, the spin of the
// flying wrench, the burst where a wrench strikes a wall (the swing uses it
// too) and the sparks where the thrown wrench strikes a moby.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct HeroFrameArgs;
struct ItemTickInfo;
struct MobyArray;
class GameServices;
class HeroAnimServices;

using CometAngles = std::array<Ps2Float, 3>;

// The speed the wrench leaves the hand with (0x3EC44445), and the change of
// the outbound speed per tick.
inline constexpr Ps2Float kCometStartSpeed = Ps2Float::from_bits(0x3EC44445u);
inline constexpr float kCometOutboundSlowing = 0.0007870372f;
// The spin of one tick, about the wrench's own z axis.
inline constexpr float kCometSpinStep = 0.4072435f;

// The trail's images show the wrench model; it holds at most four.
inline constexpr uint16_t kCometTrailClass = 71;
inline constexpr size_t kCometTrailEntries = 4;

// The trail's start with a throw: when it is not running, an empty list and
// ring, class 71 and running; then the images of delay 3 and 5 (draw
// parameters 48 and 23) while fewer than four exist.
void comet_trail_start(HeroRecord& hero);

// The wrench's Euler angles turned by the spin about its own axes.
CometAngles comet_spin_step(const CometAngles& a, const CometAngles& b);

// 20 streaks and 10 sparks about the point P, facing the point Q.
void hit_spark_burst(HeroRecord& hero, uint32_t& seed, const HeroVec3& p, const HeroVec3& q);

// n pairs of sparks walking away from the point P.
void comet_hit_sparks(HeroRecord& hero, uint32_t& seed, const HeroVec3& p, int32_t n);

// One tick of hero state 21: back to state 0 when the wrench is no longer
// held; after 100 ticks the animation is moved on to its catch frame.
void comet_state_tick(HeroRecord& hero, const HeroFrameArgs& args);

// One tick of the thrown wrench while it flies out (held model mode 10) or
// back (11); the wrench handler hands the whole tick over to it.
void comet_flight_step(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                       GameServices& game, uint32_t& seed);

}  // namespace qz::game
