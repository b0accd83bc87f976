// The level-8 tank's hits and its two-stage destruction: the strongest hit
// of the tank and its two parts taken each tick, a flash and a recovery on a
// survived hit; at the first zero health an explosion, five wreck pieces
// and a burning wreck of fresh health that keeps driving; at the second the
// last explosion, five more pieces, the story word of the tank and its
// parts removed; the wreck's smoke. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank_shell.hpp"

namespace qz::game {

struct ServicesContext;

// The tank's health on each stage.
inline constexpr float kTankHealth = 9.0f, kTankWreckHealth = 6.0f;
// The story word of tank n (1..4) among the emulated console globals.
inline constexpr uint32_t kTankStoryWords = 0x15F5AC;

// Private offsets of the hit intake.
namespace tank_hit_pv {
inline constexpr uint64_t kRecovery = 38, kShown = 62, kFlashValue = 167, kNumber = 388;
}

// The hit intake of the tick; true when the final destruction removed the
// tank (the tick ends).
bool zurorad_tank_hits(ServicesContext& ctx, uint64_t moby);

// The wreck's smoke after its driving: a puff from joint 4 at animation
// frames 59..60 and 119..120, from joint 5 at 29..30 and 89..90; none
// without the tank's animation data.
void zurorad_tank_wreck_smoke(ServicesContext& ctx, uint64_t moby);
// One puff of ten smoke particles from the joint, along the joint's third
// axis and carried with the tank's movement.
void zurorad_tank_smoke(ServicesContext& ctx, uint64_t moby, uint32_t joint);

// The tank's own hits, shells and smoke.
class TankCombatOwn final : public TankCombat {
public:
    bool take_hits(ServicesContext& ctx, uint64_t moby) override { return zurorad_tank_hits(ctx, moby); }
    void fire(ServicesContext& ctx, uint64_t moby) override { zurorad_tank_fire(ctx, moby); }
    void smoke(ServicesContext& ctx, uint64_t moby) override { zurorad_tank_wreck_smoke(ctx, moby); }
};

}  // namespace qz::game
