#include "qz-game/tests/support/vazida_level.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hoverboard/board_missile.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper_grenade.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game::test {

namespace {

using creature_host::point;

void vazida_write_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, static_cast<uint32_t>(v));
}

}  // namespace

VazidaLevel::VazidaLevel(int statics) : UnitArena(statics) {
    animated(kVazidaTrooperClass, 24, 30);
    game().current_level = 16;
    auto& paths = game().path_table;
    paths.push_back({point(100, 110, 8, 0), point(112, 110, 8, 0)});
    paths.push_back({point(100, 100, 8, 0), point(104, 100, 8, 0), point(104, 104, 8, 0), point(100, 104, 8, 0)});
    paths.push_back({});
    paths.push_back({point(130, 100, 12, 0), point(140, 100, 12, 0), point(146, 108, 12, 0)});
    paths.push_back({point(146, 108, 12, 0), point(136, 112, 12, 0), point(130, 100, 12, 0)});
    paths.push_back({point(120, 96, 12, 0)});
    MobySpawnTemplate kept;
    kept.kept_in_grid = 1;
    for (const uint16_t c : {kVazidaMineDrone923Class, kVazidaMineDrone1401Class}) {
        animated(c, 5, 12);
        level.level.classes->templates[c] = kept;
    }
}

void VazidaLevel::trooper(uint64_t row, int32_t kind, float x, float y, int32_t path, int32_t lives,
                          int32_t pad_group) {
    namespace p = vazida_trooper_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kVazidaTrooperClass;
    m.state = 0;
    m.always_active = 1;
    m.pvars.assign(p::kBlock, 0);
    place(row, x, y, 8);
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    MobyArray& t = ctx.table;
    vazida_write_i32(t, row, p::kKind, kind);
    vazida_write_i32(t, row, p::kPath, path);
    vazida_write_i32(t, row, p::kLives, lives);
    vazida_write_i32(t, row, p::kPadGroup, pad_group);
    vazida_write_i32(t, row, p::kAimCuboids, kUnitCuboidA);
    vazida_write_i32(t, row, p::kAimCuboids + 4, kUnitCuboidB);
    vazida_write_i32(t, row, p::kRegion, -1);
    moby_play_anim(ctx, row, 0, 0, 0);
}

void VazidaLevel::pad(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaTrooperPadClass;
    m.state = 1;
    m.pvars.assign(32, 0);
    place(row, x, y, z);
}

void VazidaLevel::board_missile(uint64_t row, float x, float y, float z, float heading, float pitch, uint64_t owner,
                                uint64_t target_flag, uint64_t target) {
    MobyRecord& m = moby(row);
    m.class_id = kBoardMissileClass;
    m.scale = formats::ps2::kOne;
    m.pvars.clear();
    board_missile_prime(ctx.table, row, creature_host::w(heading), creature_host::w(pitch), owner, point(x, y, z, 1),
                        target_flag, target);
}

void VazidaLevel::missile_target(uint64_t row, float x, float y, float z) {
    place(row, x, y, z);
    moby(row).state = 1;
    moby(row).flags = static_cast<uint16_t>(moby(row).flags | 0x4000u);
    solid(row, 1.0f);
    follow(row);
}

void VazidaLevel::grenade(uint64_t row, float x, float y, float z, float vx, float vy, float vz, int32_t fuse,
                          int32_t thrower) {
    namespace p = vazida_grenade_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kVazidaGrenadeClass;
    m.state = 1;
    m.pvars.assign(p::kBlock, 0);
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, row, p::kVelocity, point(vx, vy, vz, 0));
    creature_host::set_pvar_f32(t, row, p::kGravity, 0.002777778f);
    vazida_write_i32(t, row, p::kFuse, fuse);
    vazida_write_i32(t, row, p::kThrower, thrower);
    pvar_write_u16(t, row, 12, 5);
    pvar_write_u16(t, row, 14, 15);
}

void VazidaLevel::mine(uint64_t row, float x, float y, float z, int32_t carrier) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaMineClass;
    m.state = 0;
    m.pvars.assign(vazida_mine_pvar::kBlock, 0);
    place(row, x, y, z);
    vazida_write_i32(ctx.table, row, vazida_mine_pvar::kCarrier, carrier);
}

void VazidaLevel::grind_goal(uint64_t row, int32_t start, int32_t goal, uint64_t size) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaGrindGoalClass;
    m.state = 1;
    m.pvars.assign(size, 0);
    place(row, 115, 115, 8);
    if (size < vazida_grind_goal_pvar::kBlock) return;
    vazida_write_i32(ctx.table, row, vazida_grind_goal_pvar::kStartCuboid, start);
    vazida_write_i32(ctx.table, row, vazida_grind_goal_pvar::kGoalCuboid, goal);
}

void VazidaLevel::glow_marker(uint64_t row, float x, float y, float z, uint64_t size) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaGlowMarkerClass;
    m.state = 0;
    m.scale = creature_host::w(1.0f);
    m.pvars.assign(size, 0);
    place(row, x, y, z);
}

void VazidaLevel::sky_spinner(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaSkySpinnerClass;
    m.state = 0;
    m.scale = creature_host::w(1.0f);
    m.pvars.clear();
    place(row, x, y, z);
}

void VazidaLevel::spinner(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaSpinnerClass;
    m.state = 0;
    m.pvars.clear();
    place(row, x, y, z);
}

void VazidaLevel::rail_switch(uint64_t row, float x, float y, float z, uint32_t delay, uint64_t size) {
    MobyRecord& m = moby(row);
    m.class_id = kVazidaRailSwitchClass;
    m.state = 0;
    m.pvars.assign(size, 0);
    place(row, x, y, z);
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    if (size >= vazida_rail_switch_pvar::kBlock) pvar_write_u32(ctx.table, row, vazida_rail_switch_pvar::kDelay, delay);
}

void VazidaLevel::removed_record(uint64_t row, uint16_t class_id) {
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 1;
    m.pvars.clear();
    place(row, 110, 110, 8);
}

void VazidaLevel::drone(uint64_t row, uint16_t class_id, int32_t mode, float x, float y, float z) {
    namespace p = vazida_mine_drone_pvar;
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 0;
    m.always_active = 1;
    m.pvars.assign(p::kBlock, 0);
    place(row, x, y, z);
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    MobyArray& t = ctx.table;
    vazida_write_i32(t, row, p::kMode, mode);
    vazida_write_i32(t, row, p::kOutward, kVazidaDroneOutPath);
    vazida_write_i32(t, row, p::kReturn, kVazidaDroneBackPath);
    vazida_write_i32(t, row, p::kTrigger, kUnitCuboidA);
    vazida_write_i32(t, row, p::kWalker + 32, 512);
    moby_play_anim(ctx, row, 0, 0, 0);
}

void VazidaLevel::frame(uint64_t row) {
    ++ctx.frame;
    const uint16_t c = moby(row).class_id;
    if (c == kVazidaTrooperClass) vazida_trooper_update(ctx, row);
    else if (c == kVazidaMineClass) vazida_mine_update(ctx, row);
    else if (c == kVazidaMineDrone923Class) vazida_mine_drone_update_923(ctx, row);
    else if (c == kVazidaMineDrone1401Class) vazida_mine_drone_update_1401(ctx, row);
    else vazida_grenade_update(ctx, row);
    if (moby(row).state >= 128) return;
    moby_anim_advance(ctx, row);
    moby_refresh_grid(game(), ctx.table, ctx.classes, row);
}

}  // namespace qz::game::test
