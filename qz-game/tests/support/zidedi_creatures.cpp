#include "qz-game/tests/support/zidedi_creatures.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fixture_parts.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/launcher.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast_wave.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

namespace {

constexpr uint8_t kZidediFloorSurface = 5, kZidediPadSurface = 11, kZidediWallSurface = 2;

formats::LevelCollision zidedi_creature_collision() {
    LevelBuilder b;
    b.floor(20, 36, 20, 39, 8, kZidediFloorSurface);
    b.floor(37, 39, 20, 39, 8, kZidediPadSurface);
    for (int16_t x = 20; x <= 39; ++x) {
        const double x0 = 4.0 * x;
        b.quad({x, 39, 2}, {x0 + 4, 160, 8}, {x0, 160, 8}, {x0, 160, 12}, {x0 + 4, 160, 12}, kZidediWallSurface);
        b.quad({x, 39, 3}, {x0 + 4, 160, 12}, {x0, 160, 12}, {x0, 160, 16}, {x0 + 4, 160, 16}, kZidediWallSurface);
    }
    // A 45-degree slope off the floor, rising along +x.
    b.quad({11, 21, 2}, {44, 88, 8}, {48, 88, 12}, {48, 84, 12}, {44, 84, 8}, kZidediFloorSurface);
    return b.build();
}

}  // namespace

ZidediCreatureField::ZidediCreatureField(int statics) : UnitArena(statics) {
    level.world->level = zidedi_creature_collision();
    animated(kFlyingBiterClass, 11, 20);
    animated(kRingBeastClass, 9, 20);
    GameState& g = game();
    if (g.path_table.size() <= static_cast<size_t>(kBiterPatrolPath)) g.path_table.resize(kBiterPatrolPath + 1);
    g.path_table[kBiterPatrolPath] = {creature_host::point(100, 100, 14), creature_host::point(110, 100, 14),
                                      creature_host::point(110, 110, 14)};
}

void ZidediCreatureField::biter(uint64_t row, float x, float y, float z, bool perched) {
    namespace fbp = flying_biter_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kFlyingBiterClass;
    m.state = 0;
    m.pvars.assign(624, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, fbp::kRange, 10.0f);
    creature_host::set_pvar_f32(t, row, fbp::kAlertRange, 20.0f);
    creature_host::set_pvar_f32(t, row, fbp::kGroundSpeed, 3.0f);
    creature_host::set_pvar_f32(t, row, fbp::kApproachDegrees, 20.0f);
    pvar_write_u16(t, row, fbp::kStayPerched, perched ? 1 : 0);
    pvar_write_u16(t, row, fbp::kLeash, 6);
    for (uint64_t at : {fbp::kHomePath, fbp::kPatrolPath, fbp::kRegion}) pvar_write_u32(t, row, at, 0xFFFFFFFFu);
    pvar_write_u32(t, row, 320, 514);
    creature_host::set_pvar_f32(t, row, 328, 0.5f);
}

void ZidediCreatureField::ring_beast(uint64_t row, float x, float y) {
    namespace rbp = ring_beast_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kRingBeastClass;
    m.state = 0;
    m.pvars.assign(rbp::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, 8);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, rbp::kRangeCalm, 12.0f);
    creature_host::set_pvar_f32(t, row, rbp::kRangeCooldown, 20.0f);
    for (uint64_t at : {rbp::kSenseRegion, rbp::kMoveRegion, rbp::kVolume}) pvar_write_u32(t, row, at, 0xFFFFFFFFu);
}

void ZidediCreatureField::wave_caster(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kWaveBeastClass;
    m.state = 0;
    m.pvars.assign(wave_beast_pvar::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, 8);
}

void ZidediCreatureField::wave_beast_animated() { animated(kWaveBeastClass, 10, 20); }

void ZidediCreatureField::wave_beast(uint64_t row, float x, float y) {
    namespace wvp = wave_beast_pvar;
    wave_caster(row, x, y);
    MobyArray& t = ctx.table;
    for (uint64_t at : {wvp::kSenseRegion, wvp::kMovePath, wvp::kTrigger, wvp::kRunPath})
        pvar_write_u32(t, row, at, 0xFFFFFFFFu);
}

void ZidediCreatureField::fire_pod(uint64_t row, float x, float y, float health) {
    namespace zfp = zidedi_fire_pod_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kZidediFirePodClass;
    m.state = 0;
    m.pvars.assign(zfp::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    m.alpha = 128;
    place(row, x, y, 8);
    creature_host::set_pvar_f32(ctx.table, row, zfp::kHealth, health);
    pvar_write_u32(ctx.table, row, zfp::kFlash + 12, 0x00040004u);
}

void ZidediCreatureField::rocket_owner(uint64_t row, float x, float y, float z) {
    MobyRecord& o = moby(row);
    o.class_id = kZidediLauncherOwnerClass;
    o.state = 1;
    o.pvars.assign(64, 0);
    place(row, x, y, z);
}

void ZidediCreatureField::held_rocket(uint64_t row, uint32_t owner_link, uint8_t joint) {
    MobyRecord& m = moby(row);
    m.class_id = kZidediLauncherClass;
    m.state = kZidediLauncherHeld;
    m.pvars.assign(40, 0);
    m.always_active = 1;
    pvar_write_u32(ctx.table, row, zidedi_launcher_pvar::kOwner, owner_link);
    m.pvars.at(zidedi_launcher_pvar::kJoint) = joint;
}

void ZidediCreatureField::fire_rocket(uint64_t row, const std::array<float, 4>& velocity, uint16_t ray_mode,
                                      float range, uint32_t target_link) {
    namespace zlp = zidedi_launcher_pvar;
    MobyRecord& m = moby(row);
    m.state = 0;
    m.flags = static_cast<uint16_t>(m.flags & ~1u);
    if (m.pvars.size() < zlp::kBlock) m.pvars.resize(zlp::kBlock, 0);
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, row, zlp::kLaunch, m.position);
    pvar_write_vec4(t, row, zlp::kVelocity, creature_host::words(velocity));
    pvar_write_u16(t, row, zlp::kRayMode, ray_mode);
    creature_host::set_pvar_f32(t, row, zlp::kRange, range);
    pvar_write_u32(t, row, zlp::kTarget, target_link);
}

void ZidediCreatureField::flying_rocket(uint64_t row, uint32_t owner_link, float x, float y, float z,
                                        const std::array<float, 4>& velocity, uint32_t target_link, float range,
                                        uint16_t ray_mode, bool visible) {
    MobyRecord& m = moby(row);
    m.class_id = kZidediLauncherClass;
    m.pvars.assign(zidedi_launcher_pvar::kBlock, 0);
    m.always_active = visible ? 1 : 0;
    m.damage_slot = 255;
    place(row, x, y, z);
    pvar_write_u32(ctx.table, row, zidedi_launcher_pvar::kOwner, owner_link);
    fire_rocket(row, velocity, ray_mode, range, target_link);
}

void ZidediCreatureField::light_fixture(uint64_t row, float x, float y, float z, uint8_t state, float facing) {
    MobyRecord& g = moby(row);
    g.class_id = kZidediFixtureClass;
    g.state = state;
    g.pvars.assign(128, 0);
    place(row, x, y, z);
    creature_host::set_pvar_f32(ctx.table, row, 84, facing);
}

void ZidediCreatureField::fixture_bolt(uint64_t row, uint32_t owner_link, float x, float y, float z,
                                       const std::array<float, 4>& velocity, float range, uint32_t ticks,
                                       bool visible) {
    namespace zbp = zidedi_bolt_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kZidediBoltClass;
    m.state = 1;
    m.pvars.assign(128, 0);
    m.always_active = visible ? 1 : 0;
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, row, zbp::kVelocity, creature_host::words(velocity));
    pvar_write_vec4(t, row, zbp::kLaunch, m.position);
    pvar_write_u32(t, row, zbp::kOwner, owner_link);
    pvar_write_u32(t, row, zbp::kRayMode, 1);
    creature_host::set_pvar_f32(t, row, zbp::kRange, range);
    pvar_write_u32(t, row, zbp::kTicks, ticks);
}

void ZidediCreatureField::fixture_guard(uint64_t row, float x, float y, float z, float health, uint32_t gun_link) {
    namespace zgp = zidedi_guard_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kZidediGuardClass;
    m.state = 1;
    m.pvars.assign(zgp::kBlock, 0);
    m.flags = moby_flag::kCollected;
    place(row, x, y, z);
    creature_host::set_pvar_f32(ctx.table, row, zgp::kHealth, health);
    pvar_write_u32(ctx.table, row, zgp::kFixture, gun_link);
}

void zidedi_lift(MobyArray& table, uint64_t row, uint16_t class_id, float x, float y, float z, float a, float b) {
    MobyRecord& m = table.records.at(row);
    m.class_id = class_id;
    m.state = 0;
    m.scene_state = 0;
    m.spawn_id = static_cast<int16_t>(row);
    m.position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
    m.rotation = {};
    m.matrix = {};
    for (size_t i = 0; i < 3; ++i) m.matrix.at(5 * i) = Ps2Float::from_host(1.0f);
    m.pvars.assign(136, 0);
    pvar_write_f32(table, row, zidedi_lift_pvar::kHeightA, Ps2Float::from_host(a));
    pvar_write_f32(table, row, zidedi_lift_pvar::kHeightB, Ps2Float::from_host(b));
}

}  // namespace qz::game::test
