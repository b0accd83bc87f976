// The dedaza help unit ("U165 help", class 1343): an invisible unit that
// watches the hero and the level every tick and, trigger by trigger in a
// fixed order, asks for the level's tutorial texts (each limited by its
// help slot), marks tutorial events and raises level event flags 28 to 31
// when the mobys it watches reach their states. Its triggers are mostly
// level cuboids named by its block (-1: none); "calm" is a hero state kind
// of 0, 1 or 9.
//
// Block (at least 24 bytes; a word past its end reads as 0, a write grows
// it): cuboids at 0, 4, 44, 48, 52, 56, 60 and 80; 8 the help-4004 counter;
// 12 the help-4004 block word; 20 the first-visit word (-1 until the hero
// first enters cuboid 0); 28 the ride counter; 32 the nearby counter; 36 the
// help-4005 counter; 40 the help-4005 countdown; 64, 68, 72 and 76 watched
// mobys (a negative index: none).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDedazaHelpClass = 1343;
// The watched classes: the ridden pieces and the stand-ins of the nearby
// counter.
inline constexpr uint16_t kDedazaHelpRideClass = 615, kDedazaHelpNearClass = 280;

namespace dedaza_help_pvar {
inline constexpr uint64_t kBoxVisit = 0, kBoxRide = 4, kBoxRestless = 44, kBoxEvent = 48, kBoxNearA = 52,
                          kBoxNearB = 56, kBoxLate = 60, kBoxLongRun = 80;
inline constexpr uint64_t kHintCount = 8, kHintBlock = 12, kFirstVisit = 20, kRideCount = 28, kNearCount = 32,
                          kRestlessCount = 36, kRestlessWait = 40;
inline constexpr uint64_t kWatchNearA = 64, kWatchNearB = 68, kWatchRideA = 72, kWatchRideB = 76;
inline constexpr uint64_t kBlock = 24;
}  // namespace dedaza_help_pvar

// "U165 help".
void dedaza_help_update(ServicesContext& ctx, uint64_t slot);
// The nearby counter at `offset`: while the hero's previous state is 59 and
// his second gate word 0, each class-280 moby of the frame's active list
// within 3.0 of him whose first private word is not 1.0 raises it; at 3 and
// 6 help text 1006 of slot 66 is asked for.
void help_nearby_counter(ServicesContext& ctx, uint64_t slot, uint64_t offset);

}  // namespace qz::game
