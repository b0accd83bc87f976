// The zurorad bomber class, one routine in three roles chosen by the state a
// moby starts in: the path bomber that waits at the start of a level path
// until the hero comes near its end, flies it and blows up its target group
// at the last point; the bomb a patrolling gunship drops, which spins down
// along its heading and pitch and bursts on contact or near the hero; and the
// attack drone a fighting gunship launches at the manned turret, which flies
// to an approach point around the turret and then dives into it.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace bomber_pvar {
constexpr uint64_t kVelocity = 32;       // vec4: bomb and drone
constexpr uint64_t kElevation = 64;      // drone: approach elevation; bomb: minus its pitch target
constexpr uint64_t kAzimuth = 68;        // drone: approach azimuth; bomb: heading target
constexpr uint64_t kApproach = 72;       // drone: approach radius
constexpr uint64_t kTarget = 76;         // drone: target moby index + 1
constexpr uint64_t kReached = 80;        // path bomber: the point reached last
constexpr uint64_t kStep = 84;           // path bomber: its low byte is a signed point step
constexpr uint64_t kPath = 100;          // path bomber: level path
constexpr uint64_t kTurnSpeed = 128;     // path bomber: heading turn speed
constexpr uint64_t kDebrisCuboid = 136;  // path bomber: cuboid of the debris
constexpr uint64_t kTriggerRadius = 140; // path bomber: around the path's last point
constexpr uint64_t kSelector = 144;      // path bomber: which level byte marks it done
constexpr uint64_t kStartDelay = 148;    // path bomber: frames
constexpr uint64_t kBlock = 160;
}  // namespace bomber_pvar

namespace bomber_state {
constexpr uint8_t kSetUp = 0;
constexpr uint8_t kApproach = 1;
constexpr uint8_t kDive = 2;
constexpr uint8_t kWaiting = 3;
constexpr uint8_t kRun = 4;
constexpr uint8_t kBomb = 5;
constexpr uint8_t kEnd = 6;
}  // namespace bomber_state

void zurorad_bomber_update(ServicesContext& ctx, uint64_t moby);

// A drone's strike: 60 off the target's health when its block is long enough.
void bomber_strike_target(ServicesContext& ctx, uint64_t target);

}  // namespace qz::game
