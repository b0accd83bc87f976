// The control lift of level 6 ("U220 1061", class 1061): a platform that
// carries the hero between the bottom and the top of a level cuboid, with a
// control point beside it. It rests at either end, leaves when the hero
// stands on it (or comes to him when he is more than 5 units above or below
// it within 24 units), seeks the other end with a braked speed profile and
// waits there until he steps off. Linked mobys E, F and G (gates) are
// switched as it leaves and arrives. In its control cuboid the control point
// shows one of four texts and, on a press, moves the hero between two
// cuboids; depending on items 6 and 22 and on the body he wears it lends him
// the robot body of moby H or takes it back. Resting, it pulses grey;
// moving, it is green. Every tick its movement record at 0x20 carries its
// riders, and the hero is told whether the lift carries him.
//
// Block (nothing under 160 bytes): 0x20 movement record; 0x60..0x6c rows of
// E, F, G and H (i32, out of range: none); 0x70 control cuboid (-1 none);
// 0x78 height cuboid (bottom its centre z, top that plus the z of its third
// axis row); 0x7c cuboid the hero is put at when he leaves the control
// point; 0x80 the one when he takes it; 0x84 control side (u32); 0x88 -1;
// 0x8c vertical speed; 0x90 delay (frames); 0x94 carried flag; 0x9c pulse
// phase. Console word 0x161f78 of the second console-word table: whether the
// hero owned item 22 when the lift first ran (1), else 0; an absent word
// reads -1 here. Plain single precision; the pulse's sine is the console's.
#pragma once

#include <cstdint>

namespace qz::game {

struct GameState;
struct ServicesContext;

namespace control_lift_pvar {
inline constexpr uint64_t kRide = 0x20;
inline constexpr uint64_t kLinkE = 0x60;
inline constexpr uint64_t kLinkF = 0x64;  // switched at the top
inline constexpr uint64_t kLinkG = 0x68;  // switched at the bottom
inline constexpr uint64_t kBodyH = 0x6c;
inline constexpr uint64_t kControlCuboid = 0x70;
inline constexpr uint64_t kHeightCuboid = 0x78;
inline constexpr uint64_t kLeaveCuboid = 0x7c;
inline constexpr uint64_t kTakeCuboid = 0x80;
inline constexpr uint64_t kSide = 0x84;
inline constexpr uint64_t kMinusOne = 0x88;
inline constexpr uint64_t kSpeed = 0x8c;
inline constexpr uint64_t kDelay = 0x90;
inline constexpr uint64_t kCarried = 0x94;
inline constexpr uint64_t kPhase = 0x9c;
inline constexpr uint64_t kBlock = 160;
// The words of a linked moby.
inline constexpr uint64_t kLinkRestX = 0x10;
inline constexpr uint64_t kLinkClearA = 0x14;
inline constexpr uint64_t kLinkClearB = 0x18;
inline constexpr uint64_t kLinkFirst = 0x24;
inline constexpr uint64_t kLinkLast = 0x3c;
}  // namespace control_lift_pvar

namespace control_lift_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kInactive = 1;
inline constexpr uint8_t kSceneWait = 2;
inline constexpr uint8_t kTop = 3;
inline constexpr uint8_t kBottom = 4;
inline constexpr uint8_t kGoingDown = 5;
inline constexpr uint8_t kGoingUp = 6;
inline constexpr uint8_t kArrivedTop = 7;
inline constexpr uint8_t kArrivedBottom = 8;
}  // namespace control_lift_state

inline constexpr uint32_t kControlLiftItem22Word = 0x161f78;
inline constexpr int32_t kControlLiftOwner = 9;

// "U220 1061": the update entry, once a tick for each lift.
void control_lift_update(ServicesContext& ctx, uint64_t row);

// The switches of a linked moby (nothing unless `enabled`): the boss's two
// reactions without their first block test, and the reset to the rest pose.
void control_lift_link_a(ServicesContext& ctx, bool enabled, uint64_t row);
void control_lift_link_b(ServicesContext& ctx, bool enabled, uint64_t row);
void control_lift_link_reset(ServicesContext& ctx, bool enabled, uint64_t row);

// Console word 0x161f78 of the second table, -1 when never written.
int32_t control_lift_item22_word(const GameState& game);
// The hero put at level cuboid n (its centre and rotation, camera reset);
// nothing for a missing cuboid.
void control_lift_place_hero(ServicesContext& ctx, int32_t cuboid);

}  // namespace qz::game
