// Three small level-15 units. The bomb dropper ("U551 1394") waits a first
// delay from the level data and then drops a class-1257 bomb at its own
// position every 210 frames. The bomb ("U551 1257") falls under gravity,
// rides any carrier it lands on (a moby with a trigger record) and
// explodes when it lands hard, touches the hero or a moby that is no
// carrier, is hit by something of another class or loses its carrier. The
// scene effect emitter ("U560 1560") adds the motion effect to one actor of
// a few scenes while they play.
//
// Dropper block (grown to 8 bytes every tick): 0 frames to the next drop
// (i32); 4 first delay in seconds. Bomb block (grown to 32 bytes every
// tick): 0 velocity (x, y, z, w) in units a tick, z the vertical speed; 16
// carrier moby + 1 (0 none). The bomb's scene byte is its detonation flag,
// its state byte 0 falling and 1 carried.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviBombDropperClass = 1394;
inline constexpr uint16_t kRaroviBombClass = 1257;
inline constexpr uint16_t kRaroviSceneFxClass = 1560;

namespace rarovi_bomb_dropper_pvar {
inline constexpr uint64_t kTimer = 0;
inline constexpr uint64_t kFirstDelay = 4;
inline constexpr uint64_t kBlock = 8;
}  // namespace rarovi_bomb_dropper_pvar

namespace rarovi_bomb_pvar {
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kFall = 8;
inline constexpr uint64_t kCarrier = 16;
inline constexpr uint64_t kBlock = 32;
}  // namespace rarovi_bomb_pvar

namespace rarovi_bomb_state {
inline constexpr uint8_t kFalling = 0;
inline constexpr uint8_t kCarried = 1;
}  // namespace rarovi_bomb_state

struct RaroviBombSpawn {
    bool spawned = false;
    uint64_t slot = 0;
};

// "U551 1394".
void rarovi_bomb_dropper_update(ServicesContext& ctx, uint64_t slot);
// "U551 1257".
void rarovi_bomb_update(ServicesContext& ctx, uint64_t slot);
// "U560 1560".
void rarovi_scene_fx_update(ServicesContext& ctx, uint64_t slot);
// A falling bomb at the point, in the grid of its class template.
RaroviBombSpawn spawn_rarovi_bomb(ServicesContext& ctx, const Ps2Vec& at);

}  // namespace qz::game

// ---- Timed switch panels ("U487 1209") ---------------------------------------
// The panels of one moby group: the first to run becomes the group's master
// and claims the others. A press (the hero within the radius, in front of
// the panel) starts the master's countdown; when every member is pressed in
// time the group is solved (state 4, blinking, remembered in the destroyed
// sets); when the time runs out the group resets (state 3, then 1). The
// block comes with the level data and is never grown: shorter than 32 bytes
// the panel does nothing.
namespace qz::game {

inline constexpr uint16_t kRaroviTimedPanelClass = 1209;

namespace rarovi_timed_panel_pvar {
inline constexpr uint64_t kTimeLeft = 0;    // u16 read signed (master)
inline constexpr uint64_t kTickTimer = 2;   // u16 countdown to the next tick sound (master)
inline constexpr uint64_t kPressed = 4;     // u16
inline constexpr uint64_t kBlinkTimer = 6;  // u16 read signed
inline constexpr uint64_t kBlinkPhase = 8;  // byte
inline constexpr uint64_t kClaimed = 9;     // byte
inline constexpr uint64_t kPressCount = 10; // byte (master)
inline constexpr uint64_t kMembers = 11;    // byte (master)
inline constexpr uint64_t kLimit = 12;      // i32 frames, 0 or less: 900 (master)
inline constexpr uint64_t kMaster = 16;     // u32 master row + 1, 0 none
inline constexpr uint64_t kRadius = 20;     // f32
inline constexpr uint64_t kRestore = 28;    // u32
inline constexpr uint64_t kBlock = 32;
// A follower is claimed only with at least this much block.
inline constexpr uint64_t kClaimBlock = 24;
}  // namespace rarovi_timed_panel_pvar

namespace rarovi_timed_panel_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kIdle = 1;
inline constexpr uint8_t kRunning = 2;
inline constexpr uint8_t kReset = 3;
inline constexpr uint8_t kSolved = 4;
}  // namespace rarovi_timed_panel_state

namespace rarovi_timed_panel_colour {
inline constexpr uint32_t kIdle = 0;
inline constexpr uint32_t kPressed = 0x0000FF00u;
inline constexpr uint32_t kBlinkBright = 0x00FFFFFFu;
}  // namespace rarovi_timed_panel_colour

// The panels' sounds, each an event of the panel with option 49.
namespace rarovi_timed_panel_sound {
inline constexpr int32_t kTick = 0;
inline constexpr int32_t kSolved = 1;
inline constexpr int32_t kTimeUp = 2;
inline constexpr int32_t kPress = 3;
inline constexpr int32_t kOption = 49;
}  // namespace rarovi_timed_panel_sound

// "U487 1209".
void rarovi_timed_panel_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
