// The level-15 wind vent ("U479", class 1250): it blows whatever stands in
// it sideways, across its heading (a quarter turn to the left), at 2.5
// units a second, and publishes that push as its moving-volume record; its
// fan turns at 1.3888888 times the normal speed.
//
// Block (level data, never grown; under 160 bytes the vent does nothing):
// 64 the push a tick (vec4, its fourth word kept); 96 the moving-volume
// record (no turn; the push at 112); 156 flag word (bit 4 set at start-up).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviWindVentClass = 1250;

namespace rarovi_wind_vent_pvar {
inline constexpr uint64_t kPush = 64;
inline constexpr uint64_t kRecord = 96;
inline constexpr uint64_t kFlags = 156;
inline constexpr uint64_t kBlock = 160;
}  // namespace rarovi_wind_vent_pvar

namespace rarovi_wind_vent_state {
inline constexpr uint8_t kSetup = 0, kBlowing = 3;
}  // namespace rarovi_wind_vent_state

// "U479".
void rarovi_wind_vent_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
