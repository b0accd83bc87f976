// Two small scenery units of level 4.
//
// The moving piece ("U162 1101", classes 1101, 1102, 1531 and 1532) rises or
// sinks for 60 frames (scaled) once its trigger moby has acted (a class-615
// moby in state 4, or a checkpoint terminal in use, state 2), or at once
// when the level remembers the piece as done, so that after a reload it
// moves again to its end place. At the end the piece is remembered as done.
// Classes 1101 and 1532 rise by 0.0216666665 a tick, 1531 sinks by
// 0.0425000004, the others (1102) by 0.0341666676; 1101 and 1532 sound as
// they start (kind 0, under class 1101's sounds), 1101 as it stops (kind 1).
// Block (nothing at 11 bytes or fewer): 0 the trigger moby index (i32, from
// the level); 4 the home height; 8 the movement countdown (i32, frames).
//
// The ledge block ("U172 584", class 584) publishes its movement each tick
// (the movement record at 96) so that what stands on it travels with it,
// and takes the hero moby's colours at its first tick. Block (nothing under
// 176 bytes): 32 defence value (f32), 36 defence word (u16), 40 a byte (4),
// 62 a word (13), all set at the first tick; 96 the movement record; 160
// the position of the previous tick.
//
// Plain single precision; no draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dedaza_moving_piece_pvar {
inline constexpr uint64_t kTrigger = 0;
inline constexpr uint64_t kHome = 4;
inline constexpr uint64_t kCountdown = 8;
inline constexpr uint64_t kMinimum = 12;
}  // namespace dedaza_moving_piece_pvar

namespace dedaza_moving_piece_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kMoving = 2, kDone = 3;
}  // namespace dedaza_moving_piece_state

inline constexpr uint16_t kDedazaRisingPiece = 1101, kDedazaSinkingPiece = 1102, kDedazaFastSinkingPiece = 1531,
                          kDedazaRisingPieceB = 1532;
// The trigger classes and the state in which each has acted.
inline constexpr uint16_t kDedazaPieceTriggerA = 615, kDedazaPieceTriggerB = 1190;
inline constexpr uint8_t kDedazaPieceTriggerStateA = 4, kDedazaPieceTriggerStateB = 2;

namespace dedaza_ledge_block_pvar {
inline constexpr uint64_t kDefence = 32;
inline constexpr uint64_t kDefenceWord = 36;
inline constexpr uint64_t kByte40 = 40;
inline constexpr uint64_t kWord62 = 62;
inline constexpr uint64_t kRide = 96;
inline constexpr uint64_t kPrevious = 160;
inline constexpr uint64_t kBlock = 176;
}  // namespace dedaza_ledge_block_pvar

// The height change a tick of a piece of the class.
float dedaza_moving_piece_rise(uint16_t class_id);

// "U162 1101".
void dedaza_moving_piece_update(ServicesContext& ctx, uint64_t slot);
// "U172 584".
void dedaza_ledge_block_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
