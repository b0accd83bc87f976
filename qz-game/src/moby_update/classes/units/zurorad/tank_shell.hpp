// The level-8 tank's shells: launched from one of two muzzles on frames 4
// and 10 of the firing animation along the turret's aim, a shell of class
// 425 flies straight under a small gravity until it meets something or its
// 300 frames run out, then hits everything within 1 unit and bursts into
// fire and smoke. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kTankShellClass = 425;
inline constexpr uint64_t kTankShellBlock = 36;

namespace tank_shell_pv {
inline constexpr uint64_t kVelocity = 0, kFlight = 16, kOwnStop = 20, kScale = 28, kOwner = 32;
}
namespace tank_shell_state {
inline constexpr uint8_t kFlying = 1, kExploding = 99;
}

// The firing state's launch, after the driving: a shell on frames 4 and 10.
void zurorad_tank_fire(ServicesContext& ctx, uint64_t moby);
// The update routine of "U292 425".
void zurorad_tank_shell_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
