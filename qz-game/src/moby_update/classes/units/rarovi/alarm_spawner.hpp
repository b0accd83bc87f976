// The alarm station of level 15 ("U480 408", class 408). Switched on from
// outside (the guards' countdown), it opens through its animations, pulses
// blue and, while the hero is within 16 units and in its sight, releases the
// waiting members of its group one at a time toward him; it shuts down when
// its countdown runs out. All stations share the alarm level (rising or
// falling by 1/30 a frame toward 1.0 while any station is on) and the siren
// in console words.
//
// Block (at least 28 bytes; shorter does nothing): 0 variant (1, 2 or other);
// 4 group of the waiting members; 8 active flag; 12 release countdown; 16
// release interval; 20 glow phase (f32); 24 active countdown.
#pragma once

#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

namespace rarovi_alarm_pvar {
inline constexpr uint64_t kVariant = 0;
inline constexpr uint64_t kGroup = 4;
inline constexpr uint64_t kActive = 8;
inline constexpr uint64_t kRelease = 12;
inline constexpr uint64_t kInterval = 16;
inline constexpr uint64_t kPhase = 20;
inline constexpr uint64_t kCountdown = 24;
inline constexpr uint64_t kBlock = 28;
}  // namespace rarovi_alarm_pvar

namespace rarovi_alarm_word {
inline constexpr uint32_t kStamp = 0x161AB4;
inline constexpr uint32_t kAnyActive = 0x161AB8;
inline constexpr uint32_t kLevel = 0x161ABC;
inline constexpr uint32_t kSiren = 0x161AC0;
inline constexpr uint32_t kSirenVoice = 0x161AC4;
inline constexpr uint32_t kSirenOwner = 0x161AC8;
}  // namespace rarovi_alarm_word

inline constexpr uint16_t kRaroviAlarmClass = 408;

// "U480 408".
void rarovi_alarm_spawner_update(ServicesContext& ctx, uint64_t row);
// The pulse between the base and peak colours (alpha, red, green, blue from
// the top byte down) and the phase's step by rate / 60.
void alarm_spawner_glow(MobyArray& table, uint64_t row, uint32_t base, uint32_t peak, float rate);
// Sends the first waiting member (state 1) of the group to the point, facing
// the hero; whether one went.
bool alarm_spawner_release(ServicesContext& ctx, int32_t group, const formats::Ps2Vec& position);
// The class-wide step of a frame: the alarm level and the siren.
void alarm_spawner_frame_step(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
