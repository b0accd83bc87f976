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

// ---- The item socket and its item ----------------------------------------
//
// The item socket ("U556 1430") is a machine that takes an item from the
// hero: once level byte 2 allows it and the hero comes within 3 units in his
// own body, it asks for its scene, puts the hero at a spot 3 units in front
// of it, makes the item (class 1428) appear 2 units out and slide in, and
// shows its groups; it is remembered in the destroyed sets, so that a later
// visit starts with the item inside. Once ten members of its reward group
// are destroyed it sets level byte 109 and pays 15000 bolts, once a game.
// The item ("U556 1428") does nothing of its own on level 15; elsewhere it
// counts its calls in the named counters.
//
// Socket block (grown to 128 bytes every tick): 0 scene request word; 4 the
// item's row + 1 (0 none); 8 the item's slide phase (f32, radians); 12 the
// linked moby it moves with (i32, negative or past the table none); 16 the
// linked moby's position of the tick before (4 x f32); 32 24 groups hidden
// at the start (i32, -1 none), the first one the reward group.

inline constexpr uint16_t kRaroviSocketClass = 1430;
inline constexpr uint16_t kRaroviSocketItemClass = 1428;

namespace rarovi_socket_pvar {
inline constexpr uint64_t kSceneWord = 0;
inline constexpr uint64_t kItem = 4;
inline constexpr uint64_t kPhase = 8;
inline constexpr uint64_t kLink = 12;
inline constexpr uint64_t kLinkWas = 16;
inline constexpr uint64_t kGroups = 32;
inline constexpr uint64_t kGroupCount = 24;
inline constexpr uint64_t kBlock = 128;
}  // namespace rarovi_socket_pvar

namespace rarovi_socket_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kWaiting = 1;
inline constexpr uint8_t kHandOver = 2;
inline constexpr uint8_t kSliding = 3;
inline constexpr uint8_t kUsed = 4;
}  // namespace rarovi_socket_state

// The hero's state while the socket takes the item from him.
inline constexpr uint32_t kRaroviSocketHeroState = 114;
// The level byte that says the reward was paid, and the reward.
inline constexpr uint64_t kRaroviSocketPaidByte = 109;
inline constexpr int32_t kRaroviSocketReward = 15000;
// What the item counts off level 15.
inline constexpr const char* kRaroviSocketItemCounter = "rarovi 1428: the item pickup off level 15";

// "U556 1430".
void rarovi_item_socket_update(ServicesContext& ctx, uint64_t slot);
// "U556 1428".
void rarovi_socket_item_update(ServicesContext& ctx, uint64_t slot);
// Every member of the group shown (in view, flags 0x1 and 0x2 clear, its
// class template's grid byte) or hidden (out of view, flags 0x3, out of the
// grid).
void rarovi_group_set_visible(ServicesContext& ctx, int32_t group, bool visible);

}  // namespace qz::game
