// The level-8 tank's field on the creature arena (floor z 8 over x, y
// 80..160):
//   tank       class 253 in row kTankRow at (100, 100, 8) facing +x, its
//              400-byte block: patrol path kTankPatrolPath, region
//              kTankRegion, no trigger, barrier or parts, engine voice -1
//   patrol     path 0, the square x, y 100..106 (four points)
//   region     path 2, the square x, y 90..150: the tank's targeting region
//   trigger    path 1, one point at (130, 130, 8); the trigger moby in row
//              kTankTriggerRow with a 16-byte block
//   barrier    group 3 of rows kTankBarrierRows: a class-472 post (the
//              barrier moby) and pieces of classes 588, 593 and 598 near
//              (110, 140, 8); rubble cuboid 0 around (140, 140, 8)
//   hero       far away (x 400), outside the region, unless moved: no target
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kTankRow = 1, kTankTriggerRow = 2;
inline constexpr std::array<uint64_t, 4> kTankBarrierRows{3, 4, 5, 6};
inline constexpr int32_t kTankPatrolPath = 0, kTankTriggerPath = 1, kTankRubbleCuboid = 0;
inline constexpr int32_t kTankRegion = 2;
inline constexpr uint8_t kTankBarrierGroup = 3;

// The tank's combat recorded: each call a line; `destroy` ends the tick.
struct RecordingTankCombat final : TankCombat {
    CallLog* log = nullptr;
    bool destroy = false;
    bool take_hits(ServicesContext& ctx, uint64_t moby) override;
    void fire(ServicesContext& ctx, uint64_t moby) override;
    void smoke(ServicesContext& ctx, uint64_t moby) override;
};

struct TankField : ArenaRig {
    // `statics` level mobys (the hero's row included), then `dynamic` free slots.
    explicit TankField(uint64_t dynamic = 32, int statics = 8);
    RecordingTankCombat combat;
    // The trigger moby waiting (its first float 0).
    void trigger(int32_t path = kTankTriggerPath);
    // The barrier group, named by the tank.
    void barrier();
    void hero_at(float x, float y, float z = 8.0f);
    // One tank tick with the recording combat, and its animation.
    void tick();
    // The live mobys of class c.
    std::vector<uint64_t> live_of(uint16_t c) const;
    // The tick's digest: the tank's and its parts' records, the barrier, the
    // seed.
    uint64_t digest() const;
};

}  // namespace qz::game::test
