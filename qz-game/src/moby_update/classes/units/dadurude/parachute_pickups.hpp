// The pickups the ship stages of level 11 drop ("1218 pickups"): class 1218
// refills the ship's missiles, class 1220 its health, both in the game
// state's ship status block. A spawner gives a pickup its velocity; on its
// first tick it opens a parachute (class 1219) and then sinks beneath it,
// rocking and turning slowly, drawn toward the flying ship when the ship is
// near. A ship (classes 1242, 69 and 1379) collects it by touching it or
// coming within 4; touching anything else pops it.
//
// States: 0 fresh, 1 opening, 2 hanging, 3 free fall (set by the parachute),
// 4 collected, 5 popped or done.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace parachute_pickups_pvar {
inline constexpr uint64_t kAnchor = 0;     // vec4: the point the pickup hangs from
inline constexpr uint64_t kVelocity = 16;  // vec4, world units per tick
inline constexpr uint64_t kOffset = 32;    // vec4: anchor to position
inline constexpr uint64_t kPhase = 48;     // f32 rocking phase
inline constexpr uint64_t kChute = 52;     // u32 parachute row + 1, 0 none
inline constexpr uint64_t kBlock = 56;
}  // namespace parachute_pickups_pvar

inline constexpr uint16_t kParachuteMissilePickupClass = 1218;
inline constexpr uint16_t kParachuteHealthPickupClass = 1220;

void vuduza_shots_pickups_update(ServicesContext& ctx, uint64_t row);
// anchor += velocity; position := anchor + offset (four lanes).
void vuduza_shots_pickups_drift(ServicesContext& ctx, uint64_t row);
// Keeps the pickup under its parachute, spawning one when it has none; true
// while a live parachute holds it.
bool vuduza_shots_pickups_attach(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
