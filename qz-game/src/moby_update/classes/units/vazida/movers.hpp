// The level-16 path runner ("U495", class 257), bounce pad ("U500", class
// 650) and trigger boxes ("U560 1441", class 1441; "U559 1439", class 1439).
//
// A path runner waits until the hero, mid high jump, has his look point in
// its start cuboid, then runs once along its path (equal parameter steps
// sized by the path's first segment) with a looping sound and a warning when
// the hero is within 7 units, and waits at the end; once the hero has left
// the jump and the path's start is out of view it goes back to the start.
// Block (24 bytes at least): 0 start cuboid, 4 path, 8 speed in units a
// second, 12 step a tick, 16 parameter, 20 voice (i16), 22 warning sent.
//
// A bounce pad rises 3 units above its rest height while its countdown
// runs (the trooper whose lift platform it is keeps the countdown up) and
// sounds once when it runs out, at most once within 3 frames for all pads
// and troopers together. Block (12 bytes at least): 0 rest height, 4
// vertical speed, 8 countdown in ticks.
//
// A trigger box pulses between its two colours; when the hero enters it
// (within 16 units and strictly inside its box in the moby's own axes) it
// sounds, sets its unit byte and rests for 600 frames. Block (4 bytes at
// least): 0 rest countdown. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaPathRunnerClass = 257;
inline constexpr uint16_t kVazidaTriggerBox1441Class = 1441;
inline constexpr uint16_t kVazidaTriggerBox1439Class = 1439;

namespace vazida_path_runner_pvar {
inline constexpr uint64_t kStartCuboid = 0;
inline constexpr uint64_t kPath = 4;
inline constexpr uint64_t kSpeed = 8;
inline constexpr uint64_t kStep = 12;
inline constexpr uint64_t kParameter = 16;
inline constexpr uint64_t kVoice = 20;
inline constexpr uint64_t kWarned = 22;
inline constexpr uint64_t kBlock = 24;
}  // namespace vazida_path_runner_pvar

namespace vazida_bounce_pad_pvar {
inline constexpr uint64_t kRest = 0;
inline constexpr uint64_t kSpeed = 4;
inline constexpr uint64_t kCountdown = 8;
inline constexpr uint64_t kBlock = 12;
}  // namespace vazida_bounce_pad_pvar

namespace vazida_trigger_box_pvar {
inline constexpr uint64_t kCountdown = 0;
inline constexpr uint64_t kBlock = 4;
}  // namespace vazida_trigger_box_pvar

// "U495".
void vazida_path_runner_update(ServicesContext& ctx, uint64_t slot);
// "U500".
void vazida_bounce_pad_update(ServicesContext& ctx, uint64_t slot);
// "U560 1441".
void vazida_trigger_box_1441_update(ServicesContext& ctx, uint64_t slot);
// "U559 1439".
void vazida_trigger_box_1439_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
