// The level-16 force field: its emitters ("U503 552", class 552), its
// switches ("U502 546", class 546) and its beams ("U514 1387", class 1387).
// The first emitter of a group leads it: it silences the group's other
// emitters (pairing each with the first emitter of its group at its own
// height, which the field's drawing reads) and, while no switch of the
// group is on, keeps the field's loop sounding and has the field drawn. A
// switch spins until a hit turns it on for its on-time (for good with none),
// taking its beam out of the collision grid meanwhile. A beam takes its size
// from its block once.
//
// Emitter block (more than 15 bytes): 0 partner link (0 for the leader,
// else 1 + the partner's slot; 0 without one), 8 field on, 12 the loop's
// voice (-1 none). Switch block (112 bytes at least): 48 a word set to 0.001
// at start, 96 its beam's slot, 100 on-time in frames (0 or less: on for
// good), 104 spin angle, 108 countdown; its unit byte is 1 while it is on.
// Beam block (8 bytes at least): 0 and 4 four times the lengths of its
// second and third rows. Plain single precision but where the console's
// rules are named.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaFieldEmitterClass = 552;
inline constexpr uint16_t kVazidaFieldSwitchClass = 546;
inline constexpr uint16_t kVazidaFieldBeamClass = 1387;

namespace vazida_field_emitter_pvar {
inline constexpr uint64_t kPartner = 0;
inline constexpr uint64_t kOn = 8;
inline constexpr uint64_t kVoice = 12;
inline constexpr uint64_t kBlock = 16;
}  // namespace vazida_field_emitter_pvar

namespace vazida_field_switch_pvar {
inline constexpr uint64_t kStartWord = 48;
inline constexpr uint64_t kBeam = 96;
inline constexpr uint64_t kOnTime = 100;
inline constexpr uint64_t kSpin = 104;
inline constexpr uint64_t kCountdown = 108;
inline constexpr uint64_t kBlock = 112;
}  // namespace vazida_field_switch_pvar

namespace vazida_field_beam_pvar {
inline constexpr uint64_t kSecond = 0;
inline constexpr uint64_t kThird = 4;
inline constexpr uint64_t kBlock = 8;
}  // namespace vazida_field_beam_pvar

// "U503 552".
void vazida_field_emitter_update(ServicesContext& ctx, uint64_t slot);
// "U502 546".
void vazida_field_switch_update(ServicesContext& ctx, uint64_t slot);
// "U514 1387".
void vazida_field_beam_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
