// The opening pair of level 6 ("U222 1054", class 1054). At its first tick it
// spawns its companion (class 1055) at its own place and keeps its base point
// and an axis (the third row of its world matrix); from then on it stands at
// a distance a along the axis and the companion at a distance b against it.
// When the hero steps into its trigger cuboid the pair opens: straight, to
// a = 2.0 and b = 2.75, for it and every member of its group; or, twisting
// (mode 1), to a = b = 1.5 while both parts turn back and forth about their
// second rotation angle in bursts of random length. Without a trigger it
// starts open, or (mode 2) waits for a member of its group to open it.
//
// Block (nothing at all under 80 bytes): 0x00 trigger cuboid (i32, negative
// none); 0x04 mode; 0x08 speed of a; 0x0c turn speed of the moby; 0x10 base
// point; 0x20 the rotation words at start-up; 0x30 axis; 0x40 companion row
// (i32, -1 none); 0x44 speed of b; 0x48 turn speed of the companion; 0x4c
// phase timer of the twisting opening. The phase of the twisting opening is
// the signal byte. Plain single precision; the phase lengths are console
// draws.
//
// A zero axis keeps both parts at the base point: the distances stay 0 and a
// straight opening never ends.
#pragma once

#include <cstdint>
#include <utility>

namespace qz::game {

struct ServicesContext;

namespace opening_pair_pvar {
inline constexpr uint64_t kTrigger = 0x00;
inline constexpr uint64_t kMode = 0x04;
inline constexpr uint64_t kSpeedA = 0x08;
inline constexpr uint64_t kTurnSpeed = 0x0c;
inline constexpr uint64_t kBase = 0x10;
inline constexpr uint64_t kRotation = 0x20;
inline constexpr uint64_t kAxis = 0x30;
inline constexpr uint64_t kCompanion = 0x40;
inline constexpr uint64_t kSpeedB = 0x44;
inline constexpr uint64_t kCompanionTurnSpeed = 0x48;
inline constexpr uint64_t kPhaseTimer = 0x4c;
inline constexpr uint64_t kBlock = 80;
}  // namespace opening_pair_pvar

namespace opening_pair_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kArmed = 1;
inline constexpr uint8_t kWaiting = 2;
inline constexpr uint8_t kStraight = 3;
inline constexpr uint8_t kTwisting = 4;
inline constexpr uint8_t kOpen = 5;
}  // namespace opening_pair_state

inline constexpr uint16_t kOpeningPairClass = 1054;
inline constexpr uint16_t kOpeningPairCompanionClass = 1055;
inline constexpr int32_t kOpeningPairTwisting = 1;
inline constexpr int32_t kOpeningPairWaitForGroup = 2;

// "U222 1054".
void opening_pair_update(ServicesContext& ctx, uint64_t row);

// (a, b): the distances of the moby and of the companion from the base
// point (b 0 without a valid companion).
std::pair<float, float> opening_pair_distances(const ServicesContext& ctx, uint64_t row, bool companion_valid,
                                               uint64_t companion);

// The moby at a along the axis from the base point, the companion at b
// against it (both at the base point for a zero axis).
void opening_pair_place(ServicesContext& ctx, uint64_t row, bool companion_valid, uint64_t companion, float a,
                        float b);

}  // namespace qz::game
