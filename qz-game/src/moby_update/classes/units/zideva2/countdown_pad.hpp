// The level-18 countdown pad ("U555 586", class 586). A pad whose pad mode
// (level data) is not 0 is the boss's countdown pad: it rests lowered until
// the boss starts the countdown (state 2, the ticks and a looping sound),
// then rises a little, shows the time left every tick through its frame
// hook ("U555 586 countdown") and, at 0, raises console global 0x162390
// for the boss. The hero's stomp on it stops the countdown and lowers it
// again. A pad of mode 0 is a stomp switch: the stomp sinks it for good and
// records level flag 127 on level 18; a hero near it is now and then shown
// help message 11010.
//
// Block (not grown; nothing happens while it is shorter than 116 bytes):
// 62 flag byte (bit 3 set at set-up); 96 pad mode (u32); 100 rest height;
// 104 height speed; 108 countdown ticks (i32, written by the boss); 112
// looping voice (i32, -1 none, written by the boss). States: 0 set-up,
// 1 lowered, 2 countdown, 3 stopped, 4 switch ready, 5 switch sinking,
// 6 switch down. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVuduzaCountdownPadClass = 586;
// Raised while the countdown stands at 0.
inline constexpr uint32_t kVuduzaCountdownOutGlobal = 0x162390;

namespace vuduza_countdown_pad_pvar {
inline constexpr uint64_t kFlags = 62, kMode = 96, kRest = 100, kSpeed = 104, kTicks = 108, kVoice = 112;
inline constexpr uint64_t kBlock = 116;
}  // namespace vuduza_countdown_pad_pvar

namespace vuduza_countdown_pad_state {
inline constexpr uint8_t kSetup = 0, kLowered = 1, kCountdown = 2, kStopped = 3, kSwitchReady = 4,
                         kSwitchSinking = 5, kSwitchDown = 6;
}  // namespace vuduza_countdown_pad_state

// "U555 586".
void vuduza_countdown_pad_update(ServicesContext& ctx, uint64_t row);

// Stops the pad's looping voice (when it has one and there is a sound
// provider) and forgets it.
void vuduza_countdown_pad_stop_sound(ServicesContext& ctx, uint64_t row);

// One braking step of the pad's height toward `target` (top speed 1/3), the
// speed kept in the block.
void vuduza_countdown_pad_seek_height(MobyArray& table, uint64_t row, float target, float acceleration,
                                      float braking);

// "U555 586 countdown": the time left at (260, 80); nothing for a row past
// the table or a short block.
void vuduza_countdown_pad_timer_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
