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
