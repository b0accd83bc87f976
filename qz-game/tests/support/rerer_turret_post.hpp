// The rerer turret's post for its tests and benchmark: the turret at
// (100, 100, 30) on level 12 with the moby it guards beside it, room for its
// shells and explosions, every group still to play, the hero far away;
// helpers to tick it, mount it, read its private words and hit it.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/turret.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint64_t kTurretRow = 1;
inline constexpr uint64_t kGuardedRow = 2;
inline constexpr uint64_t kTargetRow = 3;
inline constexpr uint8_t kTurretGroup = 4;
inline constexpr float kTurretX = 100.0f, kTurretY = 100.0f, kTurretZ = 30.0f;

// The turret at (100, 100, 30) on level 12 with the guarded moby beside it,
// no watched targets, the hero far away.
struct RererTurretPost {
    MobyRunLevel level = MobyRunLevel::plain(4, 200);
    uint64_t frame = 1;
    RecordingLevelGroups open_groups;  // every group still to play
    const LevelGroupTable* groups = &open_groups;
    RererTurretPost() {
        level.game.current_level = 12;
        MobyRecord& m = t(kTurretRow);
        m.class_id = kRererTurretClass;
        m.state = 0;
        m.respawn_group = kTurretGroup;
        m.position = {formats::test::f(kTurretX), formats::test::f(kTurretY), formats::test::f(kTurretZ), formats::test::f(1.0f)};
        for (size_t i = 0; i < 16; ++i) m.matrix.at(i) = formats::test::f(i % 5 == 0 ? 1.0f : 0.0f);
        m.pvars.assign(rerer_turret_pvar::kBlock, 0);
        for (uint64_t k = 0; k < rerer_turret_pvar::kTargetCount; ++k) set_i32(rerer_turret_pvar::kTargets + 4 * k, -1);
        set_i32(rerer_turret_pvar::kLinked, static_cast<int32_t>(kGuardedRow));
        t(kGuardedRow).class_id = 101;
        t(kGuardedRow).state = 1;
        put_hero(150.0f, 100.0f, kTurretZ);
    }
    MobyRecord& t(uint64_t row) { return level.table.records[row]; }
    MobyRecord& turret() { return t(kTurretRow); }
    float f32(uint64_t at) { return pvar_read_word(level.table, kTurretRow, at).to_host(); }
    uint32_t u32(uint64_t at) { return pvar_read_u32(level.table, kTurretRow, at); }
    int32_t i32(uint64_t at) { return std::bit_cast<int32_t>(u32(at)); }
    uint16_t u16(uint64_t at) { return pvar_read_u16(level.table, kTurretRow, at); }
    void set_f32(uint64_t at, float v) { pvar_write_f32(level.table, kTurretRow, at, formats::test::f(v)); }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kTurretRow, at, std::bit_cast<uint32_t>(v)); }
    void put_hero(float x, float y, float z) {
        level.hero.position = {formats::test::f(x), formats::test::f(y), formats::test::f(z), formats::test::f(1.0f)};
        t(0).position = level.hero.position;
    }
    ServicesContext ctx() {
        ServicesContext c = level.context(frame);
        if (groups != nullptr) c.level_groups = groups;
        return c;
    }
    void tick() {
        ServicesContext c = ctx();
        ++frame;
        rerer_turret_update(c, kTurretRow);
        level.view_position = c.view_position;
    }
    void ticks(int n) {
        for (int k = 0; k < n; ++k) tick();
    }
    // Set-up, then the hero beside the turret after 16 grounded ticks (the
    // turret then manned).
    void mount() {
        tick();
        put_hero(kTurretX + 0.5f, kTurretY, kTurretZ);
        level.hero.grounded_frames = 16;
        tick();
    }
    uint64_t count_class(uint16_t c) {
        uint64_t n = 0;
        for (const MobyRecord& m : level.table.records) n += m.class_id == c && m.state < 128;
        return n;
    }
    std::vector<HeroOverride> overrides() {
        std::vector<HeroOverride> out;
        for (const HeroOverride& o : hero_snapshot(level.context(frame - 1)).overrides)
            if (o.kind != hero_override::kFree) out.push_back(o);
        return out;
    }
    void hit(float damage, int32_t flags = 1, uint64_t kind = 1, uint64_t target = kTurretRow) {
        DamageRecord& r = level.game.damage_table.records.at(9);
        r = DamageRecord{};
        r.source_kind = kind;
        r.target = target;
        r.hit_kind = flags;
        r.strength = formats::test::f(damage);
        turret().damage_slot = 9;
    }
};

}  // namespace qz::game::test
