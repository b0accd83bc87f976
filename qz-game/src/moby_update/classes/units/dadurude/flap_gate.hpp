// The rising flap gate of level 11 ("U376 1248", class 1248): two flaps
// (class 1247) that wait 4 units under the gate until the hero steps into
// the trigger cuboid within 12 units of it, then rise to the gate's height,
// tilt up and fold open to either side, each stage eased in and braked onto
// its end. States: 0 start, 1 waiting, 2 rising, 3 tilting, 4 folding, 5 open.
// Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace dadurude_flap_gate_pvar {
inline constexpr uint64_t kFirst = 0;   // flap rows, -1 = none
inline constexpr uint64_t kSecond = 4;
inline constexpr uint64_t kProgress = 8;
inline constexpr uint64_t kSpeed = 12;
inline constexpr uint64_t kTrigger = 16;  // level cuboid, -1 = none
inline constexpr uint64_t kBlock = 20;
}  // namespace dadurude_flap_gate_pvar

inline constexpr uint16_t kDadurudeFlapGateClass = 1248;
inline constexpr uint16_t kDadurudeFlapClass = 1247;

void flap_gate_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
