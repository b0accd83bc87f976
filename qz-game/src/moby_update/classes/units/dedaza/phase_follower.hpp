// Two small units of level 4.
//
// The phase follower ("U154 432", classes 432 and 1052): an object whose
// animation does not run by itself. Each tick its animation phase is set to
// the progress value (the f32 at byte 0 of the block) of a linked moby of
// class 280. While that value moves, a moving sound plays (requested again
// whenever the previous voice has ended); when the value arrives at 0.0 or
// 1.0 an end sound is requested, and on arrival at 1.0 a follower of class
// 1052 goes back to class 432 and stays quiet for good.
// Block: 0 the linked moby's index (i32); 4 the moving sound's voice (u32,
// all ones none). An empty block removes the follower; 1 to 7 bytes leave it
// inert. States: 0 start, 1 following, 2 finished.
//
// The departure effect ("U179 1549", class 1549): while a level change is
// pending (flow mode 2) and a scene is, every tick it emits the motion glow
// and trail of one actor of the scene: the fourth with scene selector 0 (and
// more than three actors), the third with selector 1 (and more than two).
// Two draws per glow puff, in the glow routine.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dedaza_phase_follower_pvar {
inline constexpr uint64_t kLinked = 0;
inline constexpr uint64_t kVoice = 4;
inline constexpr uint64_t kBlock = 8;
}  // namespace dedaza_phase_follower_pvar

inline constexpr uint16_t kPhaseFollowerIdleClass = 432;
inline constexpr uint16_t kPhaseFollowerMovingClass = 1052;
// The class of the moby whose progress a follower shows.
inline constexpr uint16_t kPhaseHolderClass = 280;
inline constexpr uint8_t kPhaseFollowing = 1;
inline constexpr uint8_t kPhaseFinished = 2;

inline constexpr uint16_t kDedazaDepartureClass = 1549;

// "U154 432".
void dedaza_phase_follower_update(ServicesContext& ctx, uint64_t slot);
// "U179 1549".
void dedaza_departure_fx_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
