// The light fixtures and the swivel gun on the moby-run level, for the
// tests of their units and of the units that stand beside them.
//
// LightFixtureLevel: a fixture (class 1511) in slot 1 at (100, 100, 10),
// its bulb 4.0 above (identity matrix), colours 0x11 0x22 0x33 and 0x44 0x55
// 0x66, full strength 200, render word 0x1234 and colour 1 2 3 4; the level
// number given (5 or 14); the camera at (110, 100, 14); the hero far off at
// (200, 200, 0); `hit` files a hit in entry 3 of the damage ring.
//
// GunEmplacementLevel: a gun (class 29, template scale 2.0) in slot 1 at
// (100, 100, 10) facing +x, scale 1.0, update distance 200, draw distance
// 300, no sight cuboid (`sight_cuboid` puts one round a point), a firing arc
// of 30 degrees either side; the head's class 36 (template scale 0.5); the
// hero (and its moby, render word 0xabcd, colour 9 8 7 6) at (110, 100, 10)
// with the aim point 1.0 above.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

inline Ps2Float light_fixture_word(float v) { return Ps2Float::from_host(v); }

inline constexpr uint64_t kFixtureSlot = 1;
inline constexpr uint8_t kFixtureFullStrength = 200;

struct LightFixtureLevel {
    static Ps2Float w(float v) { return light_fixture_word(v); }
    MobyRunLevel level = MobyRunLevel::plain(3, 40);
    uint64_t frame = 1;
    explicit LightFixtureLevel(uint32_t current_level = 5) {
        level.game.current_level = current_level;
        add(kFixtureSlot, {100.0f, 100.0f, 10.0f});
        view({110.0f, 100.0f, 14.0f});
        level.hero.position = {w(200.0f), w(200.0f), w(0.0f), w(0.0f)};
    }
    void add(uint64_t slot, std::array<float, 3> at) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = kLightFixtureClass;
        m.state = 0;
        m.position = {w(at[0]), w(at[1]), w(at[2]), w(1.0f)};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = w(1.0f);
        m.render_word = 0x1234;
        m.colour = {1, 2, 3, 4};
        m.pvars.assign(light_fixture_pvar::kBlock, 0);
        m.pvars[light_fixture_pvar::kColour] = 0x11;
        m.pvars[light_fixture_pvar::kColour + 1] = 0x22;
        m.pvars[light_fixture_pvar::kColour + 2] = 0x33;
        m.pvars[light_fixture_pvar::kSecondColourBytes] = 0x44;
        m.pvars[light_fixture_pvar::kSecondColourBytes + 1] = 0x55;
        m.pvars[light_fixture_pvar::kSecondColourBytes + 2] = 0x66;
        m.pvars[light_fixture_pvar::kFullStrength] = kFixtureFullStrength;
    }
    void view(std::array<float, 3> at) { level.view_position = {w(at[0]), w(at[1]), w(at[2]), w(0.0f)}; }
    MobyRecord& m(uint64_t slot = kFixtureSlot) { return level.table.records[slot]; }
    int32_t strength(uint64_t slot = kFixtureSlot) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, light_fixture_pvar::kStrength));
    }
    // A hit on the fixture in entry 3 of the damage ring.
    DamageRecord& hit(int32_t kind, std::array<float, 3> at, uint64_t slot = kFixtureSlot) {
        DamageRecord& r = level.game.damage_table.records[3];
        r = DamageRecord{};
        r.target = slot;
        r.hit_kind = kind;
        r.source_kind = 0;
        r.hit_point = {w(at[0]), w(at[1]), w(at[2]), w(0.0f)};
        m(slot).damage_slot = 3;
        return r;
    }
    void tick(uint64_t slot = kFixtureSlot) {
        ServicesContext ctx = level.context(frame++);
        light_fixture_update(ctx, slot);
    }
    bool broken() { return m().state >= 128; }
    size_t spawned(uint16_t class_id) {
        size_t n = 0;
        for (const MobyRecord& r : level.table.records)
            if (r.class_id == class_id && r.state < 128) ++n;
        return n;
    }
};

inline constexpr uint64_t kGunSlot = 1;

struct GunEmplacementLevel {
    static Ps2Float w(float v) { return light_fixture_word(v); }
    MobyRunLevel level = MobyRunLevel::plain(3, 60);
    uint64_t frame = 2;
    GunEmplacementLevel() {
        level.classes->templates[kGunEmplacementClass] = MobySpawnTemplate{.scale = w(2.0f)};
        level.classes->templates[kGunHeadClass] = MobySpawnTemplate{.scale = w(0.5f)};
        MobyRecord& m = gun();
        m.class_id = kGunEmplacementClass;
        m.state = 0;
        m.position = {w(100.0f), w(100.0f), w(10.0f), w(1.0f)};
        m.rotation = {w(0.0f), w(0.0f), w(0.0f), w(0.0f)};  // facing +x
        m.scale = w(1.0f);
        m.activation_distance = 200;
        m.spawn_mark = 300;
        m.pvars.assign(gun_emplacement_pvar::kBlock, 0);
        pvar_write_u32(level.table, kGunSlot, gun_emplacement_pvar::kSightCuboid, static_cast<uint32_t>(-1));
        pvar_write_f32(level.table, kGunSlot, gun_emplacement_pvar::kArc, w(30.0f));
        level.table.records[0].render_word = 0xabcd;
        level.table.records[0].colour = {9, 8, 7, 6};
        hero({110.0f, 100.0f, 10.0f});
    }
    MobyRecord& gun() { return level.table.records[kGunSlot]; }
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }
    void hero(std::array<float, 3> at) {
        const Ps2Vec p{w(at[0]), w(at[1]), w(at[2]), w(1.0f)};
        level.hero.position = p;
        level.table.records[0].position = p;
        level.hero.head_point = {w(at[0]), w(at[1]), w(at[2] + 1.0f), w(1.0f)};
    }
    float f32(uint64_t at) { return pvar_read_word(level.table, kGunSlot, at).to_host(); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kGunSlot, at)); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        gun_emplacement_update(ctx, kGunSlot);
    }
    std::vector<uint64_t> of_class(uint16_t class_id) {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < level.table.size(); ++s)
            if (m(s).class_id == class_id && m(s).state < 128) out.push_back(s);
        return out;
    }
    uint64_t head() { return static_cast<uint64_t>(i32(gun_emplacement_pvar::kHead) - 1); }
    void sight_cuboid(std::array<float, 3> centre) {
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {cuboid_at(0, 0, 0), cuboid_at(centre[0], centre[1], centre[2])};
        record->shapes = shapes;
        level.game.shared_level_record = record;
        pvar_write_u32(level.table, kGunSlot, gun_emplacement_pvar::kSightCuboid, 1);
    }
};

}  // namespace qz::game::test
