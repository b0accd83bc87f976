// The eight-blade ring door of level 6 ("U212 1021", class 1021). The level
// moby is the door and the blade at 0 degrees; on its first tick it spawns
// seven more class-1021 mobys, the pieces, each turned a further 45 degrees
// about the first rotation angle, and every blade keeps itself 3.109 units
// from the centre along the third row of its own world matrix. When the
// hero comes within 6 of the door (no trigger moby), or its trigger moby
// fires (class 586: its signal byte; class 1448: the hero within 20 of it;
// any other class: its state reaching 3), and all seven pieces stand ready,
// the door plays its class sound and every blade turns by pi/3 about its own
// pivot and vanishes. A piece that was never spawned keeps the door shut.
// Closing (states 8 and 9) is entered from outside.
//
// Block (nothing under 64 bytes; a piece's grown to 128 zero bytes at
// spawn): 0x00 the centre (x, y, z, w); 0x10 the base angle; 0x14 the opening
// angle; 0x18 set to 0 on opening; 0x1c the trigger moby's row (negative or
// past the table: none); 0x20 the turning speed; 0x24 + 4i the piece i's row
// + 1 (0 a failed spawn), i = 0..6. Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace ring_door_pvar {
inline constexpr uint64_t kCentre = 0x00;
inline constexpr uint64_t kBase = 0x10;
inline constexpr uint64_t kOpening = 0x14;
inline constexpr uint64_t kOpened = 0x18;
inline constexpr uint64_t kTrigger = 0x1c;
inline constexpr uint64_t kSpeed = 0x20;
inline constexpr uint64_t kPieces = 0x24;
inline constexpr uint64_t kPieceCount = 7;
inline constexpr uint64_t kBlock = 64;
inline constexpr uint64_t kPieceBlock = 128;
}  // namespace ring_door_pvar

namespace ring_door_state {
inline constexpr uint8_t kDoorSetup = 0, kPieceSetup = 1, kDoorWaiting = 2, kPieceReady = 3;
inline constexpr uint8_t kDoorOpening = 4, kPieceOpening = 5, kDoorOpen = 6, kPieceOpen = 7;
inline constexpr uint8_t kDoorClosing = 8, kPieceClosing = 9;
}  // namespace ring_door_state

inline constexpr uint16_t kRingDoorClass = 1021;
// The trigger classes with their own tests.
inline constexpr uint16_t kRingDoorSignalTrigger = 586, kRingDoorNearTrigger = 1448;
inline constexpr float kRingDoorRadius = 3.109f;
inline constexpr float kRingDoorOpenAngle = 1.0471976f;  // pi / 3

// "U212 1021".
void ring_door_update(ServicesContext& ctx, uint64_t row);

// Turns the opening angle toward the target (the speed kept at 0x20) and sets
// the first rotation angle to the base angle less it; the new opening angle.
float ring_door_turn(MobyArray& table, uint64_t row, float target);
// The position: the centre plus 3.109 along the world matrix's third row
// made unit length (nothing added for a row of no length).
void ring_door_place(ServicesContext& ctx, uint64_t row);
// Whether a piece of [first, last) is missing (its link names no moby) or
// not ready (not in state 3).
bool ring_door_piece_busy(uint64_t first, uint64_t last, const MobyArray& table, uint64_t row);

}  // namespace qz::game
