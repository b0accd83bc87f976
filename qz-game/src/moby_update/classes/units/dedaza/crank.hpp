// Two units of level 4 that work through a value holder: a moby of class 280
// whose private f32 at byte 0 is a value between 0 and 1.
//
// The crank ("U155 434", class 434): the hero turns it. Its turn progress is
// its own animation phase (0 to 1) with the animation speed held at 0, so
// only this unit moves it. Idle (state 1) it follows a holder that reports
// state 3 (phase = 1 - value); any value other than 1 starts the turn at
// once, a value of exactly 1 only once the hero, in state 0, 1, 9 or 12,
// interacts as the block asks. Turning (state 2) the phase grows by 1/120 a
// tick up to 1 and the holder's value becomes 1 - phase, its angle word at 24
// (1 - phase) x its full-turn factor at 48 x 2 pi; a holder in state 3 stops
// the turn. A turning sound (kind 0, value 4) plays while the value lies
// strictly between 0 and 1 and the phase moves; when the value reaches an
// end the voice is stopped and the end sound (kind 1, value 0) requested.
// Every tick the moby named at byte 4 is placed on the crank's joint 0.
//
// The holder is usually the bolt crank (kind 18), which writes its value at
// 0 (and its angle at 24) on every tick of its own as well: whichever of the
// two runs later in the tick's update order leaves its value there.
//
// Crank block (an empty block removes the crank, under 16 bytes it does
// nothing): 0 the holder (i32); 4 the carried moby and interaction partner
// (i32: -1 none and no start by the hero, another negative value the hero
// interacting with nothing, else the hero interacting with that moby);
// 8 the turning voice (i32, -1 none); 12 non-zero blocks the hero's start.
//
// The floating platform ("U155 481", class 481): it hovers 15 above its
// start, bobs 0.75 with its animation frame (a cycle of 118 frames), spins
// three parts by 0.3141302 a tick through joint manipulators, sinks by
// 15 x its holder's value (15 without a holder, 0 for a link to something
// other than a class-280 moby) and carries riders through the record at 96.
// First run: four draws, the animation speed in [0.5, 0.8) and the three
// spin angles. Block grown to 564 bytes every tick (an empty block removes
// the platform): 62 u16 13 at the first run; 96 the carry record; 160, 288,
// 416 the three manipulator records (their z aims at 264, 392, 520); 544 the
// hover height; 548, 552, 556 the spin angles; 560 the holder (i32, -1 none).
// Plain single precision with the host cosine.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dedaza_crank_pvar {
inline constexpr uint64_t kHolder = 0;
inline constexpr uint64_t kPartner = 4;
inline constexpr uint64_t kVoice = 8;
inline constexpr uint64_t kBlocked = 12;
inline constexpr uint64_t kBlock = 16;
}  // namespace dedaza_crank_pvar

// What the crank reads and writes of its class-280 holder.
namespace dedaza_holder_pvar {
inline constexpr uint64_t kValue = 0;
inline constexpr uint64_t kAngle = 24;
inline constexpr uint64_t kTurnFactor = 48;
// A holder's block must hold more than 51 bytes for the crank to use it.
inline constexpr uint64_t kCrankMinimum = 52;
}  // namespace dedaza_holder_pvar

namespace dedaza_float_pvar {
inline constexpr uint64_t kMarker = 62;
inline constexpr uint64_t kRide = 96;
inline constexpr uint64_t kManipA = 160;
inline constexpr uint64_t kManipB = 288;
inline constexpr uint64_t kManipC = 416;
inline constexpr uint64_t kAimA = 264;
inline constexpr uint64_t kAimB = 392;
inline constexpr uint64_t kAimC = 520;
inline constexpr uint64_t kHover = 544;
inline constexpr uint64_t kSpinA = 548;
inline constexpr uint64_t kSpinB = 552;
inline constexpr uint64_t kSpinC = 556;
inline constexpr uint64_t kHolder = 560;
inline constexpr uint64_t kBlock = 564;
}  // namespace dedaza_float_pvar

inline constexpr uint16_t kDedazaCrankClass = 434;
inline constexpr uint16_t kDedazaFloatClass = 481;
inline constexpr uint16_t kDedazaValueHolderClass = 280;
inline constexpr uint8_t kDedazaHolderDoneState = 3;
inline constexpr uint8_t kDedazaCrankIdle = 1;
inline constexpr uint8_t kDedazaCrankTurning = 2;
inline constexpr float kDedazaCrankStep = 0.008333334f;
inline constexpr float kDedazaFloatHover = 15.0f;
inline constexpr float kDedazaFloatSpinStep = 0.3141302f;

// "U155 434".
void dedaza_crank_update(ServicesContext& ctx, uint64_t slot);
// "U155 481".
void dedaza_float_update(ServicesContext& ctx, uint64_t slot);
// The turning sound for a tick that moved the phase from `old_phase` to
// `phase` with the holder's value `value`.
void dedaza_crank_sound(ServicesContext& ctx, uint64_t slot, float phase, float old_phase, float value);
// Places the moby named at byte 4 (when in range) on the crank's joint 0.
void dedaza_crank_carry(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
