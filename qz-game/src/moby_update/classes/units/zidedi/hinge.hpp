// The hinged part of level 13 ("U411 127", classes 127, 128, 159 and 169):
// a gate, hatch or flap that turns between its rest rotation and a turned
// one over a set time, driven by a controlling moby's state: one state
// turns it out, another back, and without a controller it turns out once
// and stays. A movement starts and ends with configurable events.
//
// Block (nothing while shorter than 64 bytes; level data unless said): 0
// rest rotation x, y and heading (3 x f32, taken at the start), 12 progress
// (f32, 0 at rest .. 1 turned), 16 controller row (i32, a plain row; -1
// none, and -1 once the part's respawn group is released), 20 the
// controller state that turns the part out, 24 the one that turns it back,
// 28 the turn about x, y and the heading in degrees (3 x f32), 44 the time
// of one movement in seconds (f32), 48 event A and 52 event B (i32, -1
// none), 56 a scale factor (f32; above 0 the scale becomes it times the
// class's template scale at the start), 60 turn out at once when not 0.
// Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zidedi_hinge_pvar {
inline constexpr uint64_t kRest = 0;
inline constexpr uint64_t kProgress = 12;
inline constexpr uint64_t kController = 16;
inline constexpr uint64_t kOutState = 20;
inline constexpr uint64_t kBackState = 24;
inline constexpr uint64_t kTurn = 28;
inline constexpr uint64_t kDuration = 44;
inline constexpr uint64_t kEventA = 48;
inline constexpr uint64_t kEventB = 52;
inline constexpr uint64_t kScale = 56;
inline constexpr uint64_t kStartOut = 60;
inline constexpr uint64_t kBlock = 64;
}  // namespace zidedi_hinge_pvar

namespace zidedi_hinge_state {
inline constexpr uint8_t kStart = 0, kRest = 1, kTurningOut = 2, kTurned = 3, kTurningBack = 4;
}

inline constexpr uint16_t kZidediHingeClass = 127;

// "U411 127".
void zidedi_hinge_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
