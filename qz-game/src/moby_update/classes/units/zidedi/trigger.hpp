// The trigger logic of level 13, three small units that wire the level's
// objects together through moby state bytes:
//   - the fading panel ("U471 674", classes 674, 677 and 680) fades out and
//     back in, 0.05 a tick, as its linked moby's state enters one of two
//     lists of six states;
//   - the relay ("U470 667", class 667) copies states and group-control
//     bytes into a target and into itself each time its linked moby's state
//     enters list A, then list B, then A again;
//   - the watcher ("U436 1577", class 1577) removes itself once fewer of its
//     four watched mobys remain than its threshold, so that panels and
//     relays linked to it see its removal (state 253 or 254).
// Links here are plain rows (negative: none). Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct ServicesContext;

// Panel block (grown to 32 bytes every tick): 0 linked row (i32), 4 list A
// (states that show the panel), 10 list B (states that hide it), 16 fade
// (f32, 0 hidden .. 1 shown), 20 spin angle (i32, 4096ths of a turn), 24
// start hidden when non-zero (u32).
namespace zidedi_fade_panel_pvar {
inline constexpr uint64_t kLink = 0;
inline constexpr uint64_t kListA = 4;
inline constexpr uint64_t kListB = 10;
inline constexpr uint64_t kFade = 16;
inline constexpr uint64_t kSpin = 20;
inline constexpr uint64_t kStartHidden = 24;
inline constexpr uint64_t kBlock = 32;
}  // namespace zidedi_fade_panel_pvar

namespace zidedi_fade_panel_state {
inline constexpr uint8_t kStart = 0, kShown = 1, kFadingOut = 2, kHidden = 3, kFadingIn = 4;
}

// Relay block (grown to 32 bytes every tick): 0 linked row, 4 list A, 10
// list B, 16 target row; bytes 20/21 the target's state on list A / B, 22/23
// its group-control byte, 24/25 the relay's own state, 26/27 its own
// group-control byte (255 leaves a value alone); 28 the mode (0 unset, 1
// waiting for list B, 2 waiting for list A); 29 start waiting for list B.
namespace zidedi_relay_pvar {
inline constexpr uint64_t kLink = 0;
inline constexpr uint64_t kListA = 4;
inline constexpr uint64_t kListB = 10;
inline constexpr uint64_t kTarget = 16;
inline constexpr uint64_t kTargetState = 20;
inline constexpr uint64_t kTargetControl = 22;
inline constexpr uint64_t kOwnState = 24;
inline constexpr uint64_t kOwnControl = 26;
inline constexpr uint64_t kMode = 28;
inline constexpr uint64_t kStartOnB = 29;
inline constexpr uint64_t kBlock = 32;
}  // namespace zidedi_relay_pvar

namespace zidedi_relay_mode {
inline constexpr uint8_t kUnset = 0, kAwaitB = 1, kAwaitA = 2;
}

// Watcher block (at least 64 bytes, else the watcher does nothing): 0 the
// threshold (i32; 0 switches the watcher off), 16..28 the four watched
// rows, 48..60 the class id each had at the start (-1: not watched).
namespace zidedi_watch_pvar {
inline constexpr uint64_t kThreshold = 0;
inline constexpr uint64_t kRows = 16;
inline constexpr uint64_t kSeen = 48;
inline constexpr uint64_t kBlock = 64;
}  // namespace zidedi_watch_pvar

namespace zidedi_watch_state {
inline constexpr uint8_t kStart = 0, kWatching = 1, kOff = 2;
}

inline constexpr uint16_t kZidediFadePanelClass = 674;
inline constexpr uint16_t kZidediRelayClass = 667;
inline constexpr uint16_t kZidediWatchClass = 1577;

// Whether the moby at `linked` has a state equal to one of the six bytes at
// `offset` of `row`'s block; bytes past the block's end are not compared.
bool state_in_pvar_list(const MobyArray& table, uint64_t row, uint64_t linked, uint64_t offset);

// "U471 674".
void zidedi_fade_panel_update(ServicesContext& ctx, uint64_t row);
// "U470 667".
void zidedi_relay_update(ServicesContext& ctx, uint64_t row);
// "U436 1577".
void zidedi_watch_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
