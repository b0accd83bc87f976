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

// ---- The sliding door and the lift gate ----------------------------------
//
// The sliding door ("U530 67") slides its distance sideways along its
// heading in 36 ticks when the hero enters its opening cuboid or its linked
// socket (class 1430) or panel (class 1209) stands in state 4, stays open
// while the hero or the camera is in its keep-open cuboid, and closes again;
// a linked or one-shot door stays open for good and is remembered, and a
// remembered one-shot door opens at once. The lift gate ("U536 92") travels
// 4.25 units: with no closing cuboid it rises in 36 ticks for anyone; with
// one it sinks in 7.2 ticks, only for the hero in body 2 or when its linked
// moby is gone (held open then unless the siren is wanted), raises flag word
// 0 while open, and stays down once progress byte 16 is set.
//
// Both blocks are grown to 44 bytes every tick. Door: 0 home position (4 x
// f32); 16 opening cuboid; 20 keep-open cuboid; 24 slide offset (f32); 28
// linked moby; 32 the moving sound's voice; 36 slide distance (f32); 40
// one-shot flag. Gate: 0 home position; 16 opening cuboid; 20 keep-open
// cuboid; 24 travel (f32); 28 the moving sound's voice; 32 closing cuboid
// (-1: raising); 36 linked moby; 40 held-open flag. Cuboids, links and
// voices are i32, -1 none.

inline constexpr uint16_t kRaroviDoorClass = 67;
inline constexpr uint16_t kRaroviLiftGateClass = 92;

namespace rarovi_door_pvar {
inline constexpr uint64_t kHome = 0;
inline constexpr uint64_t kOpenCuboid = 16;
inline constexpr uint64_t kKeepCuboid = 20;
inline constexpr uint64_t kOffset = 24;
inline constexpr uint64_t kLink = 28;
inline constexpr uint64_t kVoice = 32;
inline constexpr uint64_t kDistance = 36;
inline constexpr uint64_t kOneShot = 40;
inline constexpr uint64_t kBlock = 44;
}  // namespace rarovi_door_pvar

namespace rarovi_gate_pvar {
inline constexpr uint64_t kHome = 0;
inline constexpr uint64_t kOpenCuboid = 16;
inline constexpr uint64_t kKeepCuboid = 20;
inline constexpr uint64_t kTravel = 24;
inline constexpr uint64_t kVoice = 28;
inline constexpr uint64_t kCloseCuboid = 32;
inline constexpr uint64_t kLink = 36;
inline constexpr uint64_t kHeldOpen = 40;
inline constexpr uint64_t kBlock = 44;
}  // namespace rarovi_gate_pvar

// The states of both: 0 set-up, 1 closed, 2 opening, 3 open, 4 closing, 5
// open for good (the door) or down (the gate).
namespace rarovi_door_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kClosed = 1;
inline constexpr uint8_t kOpening = 2;
inline constexpr uint8_t kOpen = 3;
inline constexpr uint8_t kClosing = 4;
inline constexpr uint8_t kStays = 5;
}  // namespace rarovi_door_state

inline constexpr float kRaroviLiftGateTravel = 4.25f;

// "U530 67".
void rarovi_linked_door_update(ServicesContext& ctx, uint64_t slot);
// "U536 92".
void rarovi_lift_gate_update(ServicesContext& ctx, uint64_t slot);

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
