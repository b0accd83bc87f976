// The floating pads of the level-18 boss arena ("U556 587", class 587). A
// pad bobs where the level put it; once the boss arms it (state 3 with a
// countdown at 124) it leans and bubbles, and when the hero stands on it
// (or, for a proximity pad, comes within 10 across the ground) it sinks,
// leaning further and bubbling faster, and drags a rider below the level's
// death height into the death fall. It despawns below z 15 once more than
// 10 below its rest height. Every tick it stores its motion at 32 for what
// stands on it. Each fatal fall from a pad past the third (console global
// 0x1623a8) slows the lean and the sink, by a third at most from 12 on.
//
// Block (148 bytes; a shorter one is left alone): 32 motion of the tick;
// 92 flag word; 96 rest height; 100 base height of the bob; 104 cleared;
// 108 lean speed; 112 sinking speed; 116 bob phase; 120 the boss's arming
// word; 124 arming countdown; 128 proximity pad; 132 gentle pad; 136 second
// variant; 140 bubble timer; 146 the sinking sound's voice (u16). Plain
// single precision with the host maths; draws from the console generator.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVuduzaSinkPadClass = 587;
// Console global: the hero's fatal falls from a pad.
inline constexpr uint32_t kVuduzaSinkPadFallsGlobal = 0x1623a8;
// The hero's death fall.
inline constexpr uint32_t kVuduzaSinkPadDeathFall = 119;

namespace vuduza_sink_pads_pvar {
inline constexpr uint64_t kMotion = 32, kFlags = 92, kRest = 96, kBase = 100, kCleared = 104, kLean = 108,
                          kSink = 112, kPhase = 116, kArmWord = 120, kCountdown = 124, kProximity = 128,
                          kGentle = 132, kSecond = 136, kBubbleTimer = 140, kVoice = 146;
inline constexpr uint64_t kBlock = 148;
}  // namespace vuduza_sink_pads_pvar

namespace vuduza_sink_pads_state {
inline constexpr uint8_t kSetup = 0, kIdle = 1, kIdleSecond = 2, kArmed = 3, kLeaning = 4, kSinking = 5;
}  // namespace vuduza_sink_pads_state

// "U556 587".
void vuduza_sink_pads_update(ServicesContext& ctx, uint64_t row);
// State 5 and the sinking sound (class sound 1), its voice kept at 146.
void vuduza_sink_pads_start(ServicesContext& ctx, uint64_t row);
// Nothing for a pad not drawn; counts the timer down to 1, then bubbles and
// draws the next wait, low..high frames scaled.
void vuduza_sink_pads_bubble_timer(ServicesContext& ctx, uint64_t row, int32_t low, int32_t high);
// The lean (clamped to 30 degrees sinking, 5 leaning, 2 otherwise) and the
// bob of 0.3 about the base height.
void vuduza_sink_pads_bob(ServicesContext& ctx, uint64_t row);
// Five to nine bubbles from one point on a circle of radius 1..2.5 about
// the pad, in its plane.
void vuduza_sink_pads_bubbles(ServicesContext& ctx, uint64_t row);
// 1 - 0.333 clamp((falls - 3) / 9, 0, 1).
float vuduza_sink_pads_fall_factor(const ServicesContext& ctx);

}  // namespace qz::game
