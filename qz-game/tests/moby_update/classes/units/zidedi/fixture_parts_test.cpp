// Level 13's swivel-gun companions. The bolt: its flight for its ticks and
// its range, what it burns and whom it spares, the puffs where it gives out,
// the turn at the hero with the reflect switch (once only; with an empty
// list it stops and strikes no one) and the hit it lands on the listed
// moby. The guard: its first tick, its idle and tracking sequences with
// their draws, the hits it takes and dies of, its shield on the gun's side,
// its death putting the gun into state 4 and its blast at the end of the
// death sequence. Pinned headless runs with the built gun.
#include "qz-game/src/moby_update/classes/units/zidedi/fixture_parts.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/light_fixture_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

namespace zbolt_pv = zidedi_bolt_pvar;
namespace zguard_pv = zidedi_guard_pvar;
namespace zfx_h = creature_host;

constexpr uint64_t kFxGun = 2, kFxGuard = 3, kFxBolt = 4, kFxWall = 5, kFxTarget = 6, kFxAttacker = 7;
constexpr float kFxPi = 3.14159265f;
// Stands for the table's size as a hit's source row.
constexpr uint64_t kFxSourcePastTable = ~uint64_t{0};

uint64_t fx_count(const GameState& g, uint8_t type) {
    const auto it = g.particle_types.counts.find(type);
    return it == g.particle_types.counts.end() ? 0 : it->second;
}

struct ZfpRig : test::ZidediCreatureField {
    ParticleSystem pool;
    uint64_t frame = 1;
    ZfpRig() : ZidediCreatureField(8) {
        run.install(ctx, &pool);
        animated(kZidediGuardClass, 4, 20);
        hero_at(140, 150);
        light_fixture(kFxGun, 100, 100, 8, 1, 0.0f);
    }
    // ---- bolts
    // A bolt at the point with the velocity, its range and flight ticks,
    // fired by the gun (ray mode 1); drawn when `visible`.
    void bolt(float x, float y, float z, zfx_h::Vec4 v, float range, uint32_t ticks, bool visible = true) {
        fixture_bolt(kFxBolt, kFxGun + 1, x, y, z, v, range, ticks, visible);
    }
    void wall(float x, uint16_t class_id) {
        moby(kFxWall).class_id = class_id;
        moby(kFxWall).state = 1;
        stand(kFxWall, x, 100, 12);
    }
    void tick_bolt() {
        ctx.frame = frame++;
        zidedi_fixture_bolt_update(ctx, kFxBolt);
    }
    int fly(int n) {
        for (int k = 1; k <= n; ++k) {
            tick_bolt();
            if (gone(kFxBolt)) return k;
        }
        return -1;
    }
    zfx_h::Vec4 velocity() { return zfx_h::pvar_vec(ctx.table, kFxBolt, zbolt_pv::kVelocity); }
    uint32_t ticks() { return pvar_read_u32(ctx.table, kFxBolt, zbolt_pv::kTicks); }
    // ---- the guard
    // A guard in state 1 on the floor at (100, 100) of the health, linked to
    // the gun, playing sequence 0 (not ended).
    void guard(float health, uint32_t gun_link = kFxGun + 1) {
        fixture_guard(kFxGuard, 100, 100, 8, health, gun_link);
    }
    void facing(float a) { zfx_h::set_pvar_f32(ctx.table, kFxGun, 84, a); }
    // A hit on the guard in ring entry 3: a marked push of level 1 (which
    // leaves the damage to the guard) unless `plain` (reaction 1).
    DamageRecord& guard_hit(float strength, int32_t kind, uint64_t source_kind, uint64_t source,
                            bool plain = false) {
        DamageRecord& r = game().damage_table.records.at(3);
        r = DamageRecord{};
        r.target = kFxGuard;
        r.source_kind = source_kind;
        r.source = source;
        r.hit_kind = kind;
        r.strength = zfx_h::w(strength);
        r.direction_present = 1;
        r.direction = zfx_h::point(1, 0, 1, plain ? 0.0f : Ps2Float::from_bits(kPlanarPushMarker).to_host());
        r.byte_a = 1;
        r.byte_b = 0;
        moby(kFxGuard).damage_slot = 3;
        return r;
    }
    // The attacker moby at the angle (radians) 5 from the guard.
    void attacker_at(float angle) {
        MobyRecord& m = moby(kFxAttacker);
        m.class_id = 700;
        m.state = 1;
        place(kFxAttacker, 100.0f + 5.0f * std::cos(angle), 100.0f + 5.0f * std::sin(angle), 8);
    }
    void tick_guard() {
        ctx.frame = frame++;
        zidedi_fixture_guard_update(ctx, kFxGuard);
    }
    float health() { return zfx_h::pvar_f32(ctx.table, kFxGuard, zguard_pv::kHealth); }
};

TEST(ZidediFixtureParts, TheRowsRunTheBoltAndTheGuard) {
    EXPECT_EQ(test::only_row_routine("U407 1238"), &zidedi_fixture_bolt_update);
    EXPECT_EQ(test::only_row_routine("U407 36"), &zidedi_fixture_guard_update);
}

// ---- The bolt ------------------------------------------------------------------------------

TEST(ZidediFixtureBolt, AShortBlockDoesNothing) {
    ZfpRig r;
    r.bolt(100, 100, 12, {0.5f, 0, 0, 0}, 10.0f, 21);
    r.moby(kFxBolt).pvars.resize(zbolt_pv::kBlock - 1);
    const Ps2Vec before = r.moby(kFxBolt).position;
    r.tick_bolt();
    EXPECT_EQ(r.moby(kFxBolt).position, before);
    EXPECT_FALSE(r.gone(kFxBolt));
    r.moby(kFxBolt).pvars.resize(zbolt_pv::kBlock);
    r.tick_bolt();
    EXPECT_FLOAT_EQ(zfx_h::f(r.moby(kFxBolt).position.x), 100.5f) << "48 bytes are enough";
}

// Bolts fired along +x at 0.5 a tick from (100, 100, 12), in the air: the
// tick on which each gives out, and its puffs.
TEST(ZidediFixtureBolt, ABoltGivesOutAtTheEndOfItsTicksOrRange) {
    struct Case {
        const char* what;
        float range;
        uint32_t ticks;
        bool visible;
        int gone_at;
        uint64_t puffs;
        uint32_t ticks_after;
    };
    const Case cases[] = {
        {"range 10, 21 ticks", 10.0f, 21, true, 21, 3, 1},
        {"range 10.5, 21 ticks", 10.5f, 21, true, 21, 3, 0},
        {"range 10, 5 ticks", 10.0f, 5, true, 5, 3, 0},
        {"range 5, 100 ticks", 5.0f, 100, true, 11, 3, 90},
        {"range 5, not drawn", 5.0f, 100, false, 11, 0, 90},
        {"one tick", 10.0f, 1, true, 1, 3, 0},
        {"no ticks", 10.0f, 0, true, 1, 3, 0},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.bolt(100, 100, 12, {0.5f, 0, 0, 0}, c.range, c.ticks, c.visible);
        EXPECT_EQ(r.fly(200), c.gone_at) << c.what;
        EXPECT_EQ(fx_count(r.game(), 51), c.puffs) << c.what;
        EXPECT_EQ(r.ticks(), c.ticks_after) << c.what;
    }
}

TEST(ZidediFixtureBolt, ABoltLeavingTheWorldGoesWithoutPuffs) {
    ZfpRig r;
    r.bolt(2.2f, 100, 12, {-0.5f, 0, 0, 0}, 10.0f, 21);
    EXPECT_EQ(r.fly(5), 1);
    EXPECT_EQ(fx_count(r.game(), 51), 0u);
}

// A solid moby in the path at x 103: the bolt burns it and goes there.
TEST(ZidediFixtureBolt, ABoltBurnsWhatItMeets) {
    struct Case {
        const char* what;
        uint16_t wall_class;
        bool visible;
        size_t sparks, events;
    };
    const Case cases[] = {
        {"drawn", 700, true, 5, 0},
        {"not drawn", 700, false, 0, 0},
        {"a class-0 moby", 0, true, 5, 1},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.wall(103, c.wall_class);
        r.bolt(100, 100, 12, {0.5f, 0, 0, 3.0f}, 20.0f, 41, c.visible);
        const int at = r.fly(20);
        EXPECT_GT(at, 3) << c.what;
        EXPECT_LT(at, 7) << c.what;
        EXPECT_NEAR(zfx_h::f(r.moby(kFxBolt).position.x), 102.6f, 0.05f) << c.what;
        EXPECT_EQ(zfx_h::f(r.moby(kFxBolt).position.w), 3.0f * static_cast<float>(at)) << c.what;
        EXPECT_EQ(r.run.particles.type27.size(), c.sparks) << c.what;
        EXPECT_EQ(fx_count(r.game(), 51), 0u) << c.what << ": no puffs";
        size_t events = 0;
        for (const MobyEvent& e : r.game().moby_events) events += e.slot == kFxBolt && e.kind == 0 && e.sound == 0;
        EXPECT_EQ(events, c.events) << c.what;
        const DamageRecord& d = r.game().damage_table.records.at(r.moby(kFxWall).damage_slot);
        EXPECT_EQ(d.source, kFxBolt) << c.what;
        EXPECT_EQ(d.source_kind, 1u) << c.what;
        EXPECT_EQ(d.hit_kind, 0x10001) << c.what;
        EXPECT_EQ(zfx_h::f(d.strength), 1.0f) << c.what;
        EXPECT_EQ(d.direction_present, 1u) << c.what;
        EXPECT_EQ(d.hit_value, static_cast<int16_t>(kZidediBoltClass)) << c.what;
        EXPECT_EQ(d.byte_a, 1) << c.what;
        EXPECT_EQ(d.byte_b, 1) << c.what;
        EXPECT_EQ(zfx_h::f(d.direction.x), 1.0f) << c.what;
        EXPECT_EQ(zfx_h::f(d.direction.z), 1.0f) << c.what;
        EXPECT_EQ(zfx_h::f(d.direction.w), 3.0f) << c.what;
    }
}

// Ray mode 0 rays over the mobys alone and passes the level's wall at y 160;
// the gun's mode 1 stops at it.
TEST(ZidediFixtureBolt, RayModeZeroFliesThroughTheLevel) {
    for (const uint32_t mode : {0u, 1u}) {
        ZfpRig r;
        r.bolt(110, 156.2f, 11, {0, 0.5f, 0, 0}, 10.0f, 100);
        pvar_write_u32(r.ctx.table, kFxBolt, zbolt_pv::kRayMode, mode);
        EXPECT_EQ(r.fly(40), mode == 0 ? 21 : 8) << mode;
        EXPECT_EQ(fx_count(r.game(), 51), mode == 0 ? 3u : 0u) << mode;
    }
}

// A bolt without a gun spares no one, row 0 included.
TEST(ZidediFixtureBolt, ABoltWithoutAGunSparesNoOne) {
    ZfpRig r;
    r.moby(0).state = 1;
    r.stand(0, 103, 100, 12);
    r.bolt(100, 100, 12, {0.5f, 0, 0, 0}, 20.0f, 41);
    pvar_write_u32(r.ctx.table, kFxBolt, zbolt_pv::kOwner, 0);
    const int at = r.fly(20);
    EXPECT_GT(at, 3);
    EXPECT_LT(at, 7);
    EXPECT_NE(r.moby(0).damage_slot, 255);
}

// The burnt moby's hit carries the unit vector of the flight across the
// ground: straight down it is (0, 0).
TEST(ZidediFixtureBolt, TheBurnPointsAlongTheFlightAcrossTheGround) {
    struct Case {
        zfx_h::Vec4 v;
        float wall_x, wall_y, wall_z;
        float dx, dy;
    };
    const Case cases[] = {
        {{0.3f, 0.4f, 0, 0}, 103, 104, 12, 0.6f, 0.8f},
        {{0, 0, -0.5f, 0}, 100, 100, 9, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.moby(kFxWall).class_id = 700;
        r.moby(kFxWall).state = 1;
        r.stand(kFxWall, c.wall_x, c.wall_y, c.wall_z);
        r.bolt(100, 100, 12, c.v, 20.0f, 41);
        ASSERT_GT(r.fly(20), 0) << c.dx;
        const DamageRecord& d = r.game().damage_table.records.at(r.moby(kFxWall).damage_slot);
        EXPECT_FLOAT_EQ(zfx_h::f(d.direction.x), c.dx);
        EXPECT_FLOAT_EQ(zfx_h::f(d.direction.y), c.dy);
    }
}

TEST(ZidediFixtureBolt, ABoltPassesItsGun) {
    ZfpRig r;
    r.stand(kFxGun, 103, 100, 12);
    r.bolt(100, 100, 12, {0.5f, 0, 0, 0}, 20.0f, 41);
    for (int k = 0; k < 12; ++k) r.tick_bolt();
    EXPECT_FALSE(r.gone(kFxBolt));
    EXPECT_FLOAT_EQ(zfx_h::f(r.moby(kFxBolt).position.x), 106.0f);
}

// A bolt coming along +x (0.5 a tick, fourth lane 0.25) to 1.0 short of the
// hero at (120, 100, 12), with the reflect switch and list as each case sets
// them.
TEST(ZidediFixtureBolt, TheReflectSwitchTurnsABoltOnceAndStrikesTheListedMoby) {
    struct Case {
        const char* what;
        bool on;
        float dz;  // the hero's height above the bolt
        float fourth;
        std::optional<uint64_t> entry;  // in row 2 of the list
        bool turned;
        float dx = 0.0f, dy = 0.0f;     // the hero moved on from (120, 100)
    };
    const Case cases[] = {
        {"switch set", true, 0.0f, 0.25f, kFxTarget, true},
        {"an empty list", true, 0.0f, 0.25f, std::nullopt, true},
        {"switch clear", false, 0.0f, 0.25f, kFxTarget, false},
        {"already turned", true, 0.0f, kZidediBoltTurned, kFxTarget, false},
        {"1.99 below the hero", true, 1.99f, 0.25f, kFxTarget, true},
        {"2 below the hero", true, 2.0f, 0.25f, kFxTarget, false},
        {"2 short of the hero", true, 0.0f, 0.25f, kFxTarget, false, 1.0f},
        {"2 beside the hero", true, 0.0f, 0.25f, kFxTarget, false, 0.0f, 2.0f},
        {"1.99 beside the hero", true, 0.0f, 0.25f, kFxTarget, true, 0.0f, -1.99f},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.hero_at(120 + c.dx, 100 + c.dy, 12 + c.dz);
        r.moby(kFxTarget).class_id = 700;
        r.moby(kFxTarget).state = 1;
        r.game().reflect_switch = c.on ? 1 : 0;
        r.game().reflect_list.at(2) = c.entry;
        r.bolt(118.5f, 100, 12, {0.5f, 0, 0, c.fourth}, 20.0f, 41);
        r.moby(kFxBolt).position.w = zfx_h::w(1.0f);
        r.tick_bolt();
        ASSERT_FALSE(r.gone(kFxBolt)) << c.what;
        const MobyRecord& m = r.moby(kFxBolt);
        if (!c.turned) {
            EXPECT_FLOAT_EQ(zfx_h::f(m.position.x), 119.0f) << c.what;
            EXPECT_EQ(r.velocity()[0], 0.5f) << c.what;
            EXPECT_EQ(r.moby(kFxTarget).damage_slot, 255) << c.what;
            continue;
        }
        EXPECT_FLOAT_EQ(zfx_h::f(m.position.x), 118.5f) << c.what << ": half a unit back";
        EXPECT_FLOAT_EQ(zfx_h::f(m.position.y), 100.0f) << c.what;
        EXPECT_FLOAT_EQ(zfx_h::f(m.position.w), 1.0f) << c.what << ": the fourth lane stepped back";
        EXPECT_EQ(r.velocity(), (zfx_h::Vec4{0, 0, 0, kZidediBoltTurned})) << c.what;
        EXPECT_EQ(r.ticks(), 4u) << c.what << ": five, less this tick's";
        if (!c.entry) {
            EXPECT_EQ(r.moby(kFxTarget).damage_slot, 255) << c.what << ": no one is hit";
        } else {
            const DamageRecord& d = r.game().damage_table.records.at(r.moby(kFxTarget).damage_slot);
            EXPECT_EQ(d.source, kFxBolt) << c.what;
            EXPECT_EQ(d.hit_kind, 0x10001) << c.what;
            EXPECT_EQ(zfx_h::f(d.strength), 1.0f) << c.what;
            EXPECT_EQ(d.hit_value, static_cast<int16_t>(kZidediBoltClass)) << c.what;
            EXPECT_EQ(d.byte_a, 1) << c.what;
            EXPECT_EQ(d.byte_b, 1) << c.what;
            EXPECT_EQ(zfx_h::f(d.direction.x), 1.0f) << c.what;
            EXPECT_EQ(zfx_h::f(d.direction.w), 0.25f) << c.what << ": the fourth lane before the turn";
        }
        // It stands, is not turned again, and gives out four ticks later.
        const DamageRecord before = r.moby(kFxTarget).damage_slot == 255
                                        ? DamageRecord{}
                                        : r.game().damage_table.records.at(r.moby(kFxTarget).damage_slot);
        EXPECT_EQ(r.fly(10), 4) << c.what;
        EXPECT_FLOAT_EQ(zfx_h::f(r.moby(kFxBolt).position.x), 118.5f) << c.what;
        if (c.entry) {
            EXPECT_EQ(r.game().damage_table.records.at(r.moby(kFxTarget).damage_slot), before) << c.what;
        }
        EXPECT_EQ(fx_count(r.game(), 51), 3u) << c.what;
    }
}

// The listed moby holds a hit already: it is made one stronger (an endless
// or undefined strength becomes the largest float of its sign) and the bolt's.
// The step back is half a unit against the whole flight, height included.
TEST(ZidediFixtureBolt, ATurnedBoltStepsBackHalfAUnitAlongItsFlight) {
    struct Case {
        zfx_h::Vec4 v;
        zfx_h::Vec4 after;  // the position turned (x, y, z and the fourth lane)
    };
    // P1 is (119, 100, 12) with a fourth lane of 1 + v's; a quarter-speed
    // bolt steps back twice its velocity.
    const Case cases[] = {
        {{0.3f, 0, 0.4f, 0.1f}, {118.7f, 100, 11.6f, 1.0f}},
        {{0.15f, 0, 0.2f, 0.1f}, {118.7f, 100, 11.6f, 1.0f}},
        {{0, 0.25f, 0, 0.1f}, {119, 99.5f, 12, 1.0f}},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.hero_at(120, 100, 12);
        r.game().reflect_switch = 1;
        r.bolt(119 - c.v[0], 100 - c.v[1], 12 - c.v[2], c.v, 20.0f, 41);
        r.moby(kFxBolt).position.w = zfx_h::w(1.0f);
        r.tick_bolt();
        const zfx_h::Vec4 p = zfx_h::vec(r.moby(kFxBolt).position);
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(p[k], c.after[k], 1e-5f) << c.v[0] << " " << k;
    }
}

// A bolt standing still beside the hero is turned where it is.
TEST(ZidediFixtureBolt, AStandingBoltTurnsInPlace) {
    ZfpRig r;
    r.hero_at(120, 100, 12);
    r.game().reflect_switch = 1;
    r.bolt(119, 100, 12, {0, 0, 0, 0.5f}, 20.0f, 41);
    r.moby(kFxBolt).position.w = zfx_h::w(2.0f);
    r.tick_bolt();
    const MobyRecord& m = r.moby(kFxBolt);
    EXPECT_EQ(zfx_h::f(m.position.x), 119.0f);
    EXPECT_EQ(zfx_h::f(m.position.y), 100.0f);
    EXPECT_EQ(zfx_h::f(m.position.z), 12.0f);
    EXPECT_EQ(zfx_h::f(m.position.w), 2.0f) << "2 + 0.5 - 0.5";
    EXPECT_EQ(r.velocity()[3], kZidediBoltTurned);
}

TEST(ZidediFixtureBolt, AHitTheTargetHoldsIsMadeOneStronger) {
    struct Case {
        float strength, after;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {2.0f, 3.0f},
        {-1.0f, 0.0f},
        {inf, FLT_MAX},
        {-inf, -FLT_MAX},
        {std::numeric_limits<float>::quiet_NaN(), FLT_MAX},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.hero_at(120, 100, 12);
        r.moby(kFxTarget).class_id = 700;
        r.moby(kFxTarget).state = 1;
        DamageRecord& held = r.game().damage_table.records.at(7);
        held = DamageRecord{};
        held.target = kFxTarget;
        held.source = 9;
        held.hit_kind = 0x4;
        held.hit_value = 5;
        held.strength = zfx_h::w(c.strength);
        r.moby(kFxTarget).damage_slot = 7;
        r.game().reflect_switch = 1;
        r.game().reflect_list.at(0) = kFxTarget;
        r.bolt(118.5f, 100, 12, {0.5f, 0, 0, 0}, 20.0f, 41);
        r.tick_bolt();
        const DamageRecord& d = r.game().damage_table.records.at(7);
        EXPECT_EQ(r.moby(kFxTarget).damage_slot, 7) << c.strength;
        EXPECT_EQ(zfx_h::f(d.strength), c.after) << c.strength;
        EXPECT_FALSE(std::signbit(zfx_h::f(d.strength)) && c.after == 0.0f) << c.strength;
        EXPECT_EQ(d.hit_kind, 0x10001) << c.strength;
        EXPECT_EQ(d.hit_value, static_cast<int16_t>(kZidediBoltClass)) << c.strength;
        EXPECT_EQ(d.byte_a, 1) << c.strength;
        EXPECT_EQ(d.byte_b, 1) << c.strength;
        EXPECT_EQ(d.source, 9u) << c.strength << ": the rest is the held hit's";
    }
}

// ---- The guard -----------------------------------------------------------------------------

TEST(ZidediFixtureGuard, ItsFirstTickSetsItUp) {
    ZfpRig r;
    r.guard(1.0f);
    r.moby(kFxGuard).state = 0;
    r.tick_guard();
    const MobyRecord& m = r.moby(kFxGuard);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.pvars[41], 1);
    EXPECT_EQ(m.pvars[88], 8);
    EXPECT_EQ(m.pvars[90], 6);
    r.moby(kFxGuard).pvars.resize(zguard_pv::kBlock - 1);
    r.moby(kFxGuard).state = 0;
    r.tick_guard();
    EXPECT_EQ(r.moby(kFxGuard).state, 0) << "a short block does nothing";
}

// The idle pick: a sequence that ended or one above 1 picks sequence 1 one
// time in seven, else 0, with a blend of 7..13 and a speed of 0.8..1.2 (two
// draws, three when the sequence changes); with the gun tracking, sequence 2
// from frame 0..3 (two draws) unless it plays already.
TEST(ZidediFixtureGuard, ItIdlesAtRandomAndFollowsItsTrackingGun) {
    struct Case {
        const char* what;
        uint8_t gun_state;
        uint8_t heading;
        bool ended;
    };
    const Case cases[] = {
        {"idle, playing 0", 1, 0, false}, {"idle, 0 ended", 1, 0, true}, {"idle, 1 ended", 1, 1, true},
        {"idle, playing 1", 1, 1, false},
        {"idle, playing 2", 1, 2, false}, {"idle, playing 3", 5, 3, false}, {"tracking, playing 0", 3, 0, false},
        {"tracking, playing 2", 3, 2, false},
    };
    for (const Case& c : cases) {
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
            ZfpRig r;
            r.guard(1.0f);
            r.moby(kFxGun).state = c.gun_state;
            MobyRecord& m = r.moby(kFxGuard);
            m.anim.target_sequence = c.heading;
            m.anim.current_sequence = c.heading;
            m.anim.advance_flags = c.ended ? 2 : 0;
            m.anim.speed = zfx_h::w(1.0f);
            r.ctx.seed = seed * 2654435761u;
            uint32_t model = r.ctx.seed;
            const uint32_t first = rand_field15(rand_next(model));
            const uint32_t second = rand_field15(rand_next(model));
            uint32_t after_one = r.ctx.seed;
            rand_next(after_one);
            const uint32_t before = r.ctx.seed;
            r.tick_guard();
            const uint32_t steps = test::lcg_steps(before, r.ctx.seed);
            const std::string what = std::string(c.what) + " seed " + std::to_string(seed);
            if (c.gun_state == 3) {
                EXPECT_EQ(m.anim.target_sequence, 2) << what;
                EXPECT_EQ(steps, c.heading == 2 ? 0u : 2u) << what;
                if (c.heading != 2) {
                    EXPECT_EQ(m.anim.next_frame, first & 3) << what;
                    EXPECT_NEAR(zfx_h::f(m.anim.step), 1.0f / static_cast<float>(second % 6 + 7), 1e-6f) << what;
                }
                continue;
            }
            if (c.heading <= 1 && !c.ended) {
                EXPECT_EQ(steps, 0u) << what;
                EXPECT_EQ(m.anim.target_sequence, c.heading) << what;
                continue;
            }
            const uint8_t s = first % 7 == 0 ? 1 : 0;
            EXPECT_EQ(m.anim.target_sequence, s) << what;
            EXPECT_EQ(steps, s == c.heading ? 2u : 3u) << what;
            if (s != c.heading) {
                EXPECT_NEAR(zfx_h::f(m.anim.step), 1.0f / static_cast<float>(second % 7 + 7), 1e-6f) << what;
            }
            // The speed is the last draw.
            uint32_t speed_seed = s == c.heading ? after_one : model;
            EXPECT_EQ(m.anim.speed, ps2_rand_float(speed_seed, zfx_h::w(0.8f), zfx_h::w(1.2f))) << what;
        }
    }
}

// Marked hits of kind 0x10000 from behind the gun's facing (the attacker
// at 180 degrees from facing 0) on a guard of health 3.
TEST(ZidediFixtureGuard, HitsHurtItAndTheOneThatReachesItsHealthKillsIt) {
    struct Case {
        const char* what;
        float strength;
        int32_t kind;
        bool plain;
        float health_after;
        bool dies;
    };
    const Case cases[] = {
        {"a weaker hit", 1.0f, 0x10000, false, 2.0f, false},
        {"exactly its health", 3.0f, 0x10000, false, 0.0f, true},
        {"a stronger hit", 5.0f, 0x10000, false, 0.0f, true},
        {"a plain weak hit", 0.5f, 0x10000, true, 0.0f, true},
        {"bit 0x200000", 1.0f, 0x200000, false, 2.0f, false},
        {"no wanted bit", 9.0f, 0x4, false, 3.0f, false},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.guard(3.0f);
        r.attacker_at(kFxPi);
        r.guard_hit(c.strength, c.kind, 1, kFxAttacker, c.plain);
        r.tick_guard();
        const MobyRecord& m = r.moby(kFxGuard);
        EXPECT_FLOAT_EQ(r.health(), c.health_after) << c.what;
        EXPECT_EQ(m.damage_slot, 255) << c.what;
        EXPECT_EQ(m.state, c.dies ? 2 : 1) << c.what;
        EXPECT_EQ(r.moby(kFxGun).state, c.dies ? kZidediFixtureBroken : 1) << c.what;
        EXPECT_EQ(m.flags & moby_flag::kCollected, c.dies ? 0 : moby_flag::kCollected) << c.what;
        if (c.dies) {
            EXPECT_EQ(m.anim.target_sequence, 3) << c.what;
            EXPECT_EQ(m.pvars[zguard_pv::kFlashStrength], 120) << c.what;
        } else if (c.health_after < 3.0f) {
            EXPECT_EQ(m.pvars[zguard_pv::kFlashStrength], 250) << c.what;
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kFxGuard, zguard_pv::kHurtTimer), 60) << c.what;
        } else {
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kFxGuard, zguard_pv::kHurtTimer), 0) << c.what;
        }
    }
}

// Its death breaks only a live class-29 gun.
TEST(ZidediFixtureGuard, ItsDeathBreaksOnlyALiveGun) {
    struct Case {
        const char* what;
        uint16_t gun_class;
        uint8_t gun_state;
        uint32_t link;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"its gun", 29, 3, kFxGun + 1, 4},
        {"a gun of another class", 30, 3, kFxGun + 1, 3},
        {"a removed gun", 29, 254, kFxGun + 1, 254},
        {"a despawned gun", 29, 253, kFxGun + 1, 253},
        {"no gun", 29, 3, 0, 3},
        {"a link past the table", 29, 3, 100000, 3},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.guard(1.0f, c.link);
        r.moby(kFxGun).class_id = c.gun_class;
        r.moby(kFxGun).state = c.gun_state;
        r.attacker_at(kFxPi);
        r.guard_hit(2.0f, 0x10000, 1, kFxAttacker);
        r.tick_guard();
        EXPECT_EQ(r.moby(kFxGuard).state, 2) << c.what;
        EXPECT_EQ(r.moby(kFxGun).state, c.state_after) << c.what;
    }
    // A gun in the table's last row is still its gun.
    ZfpRig r;
    const uint64_t last = r.ctx.table.size() - 1;
    r.moby(last).class_id = kZidediFixtureClass;
    r.moby(last).state = 3;
    r.guard(1.0f, static_cast<uint32_t>(last + 1));
    r.attacker_at(kFxPi);
    r.guard_hit(2.0f, 0x10000, 1, kFxAttacker);
    r.tick_guard();
    EXPECT_EQ(r.moby(last).state, kZidediFixtureBroken);
}

// Marked hits with bit 0x800000 of strength 1 on a guard of health 3: the
// attacker's bearing against the gun's facing.
TEST(ZidediFixtureGuard, ItsShieldTurnsAwayHitsFromWithin95DegreesOfTheGunsFacing) {
    struct Case {
        const char* what;
        float facing;
        float bearing;
        uint32_t link;
        bool blocked;
    };
    const float deg = kFxPi / 180.0f;
    const Case cases[] = {
        {"in front", 0.0f, 0.0f, kFxGun + 1, true},
        {"at 90 degrees", 0.0f, 90 * deg, kFxGun + 1, true},
        {"at -94 degrees", 0.0f, -94 * deg, kFxGun + 1, true},
        {"at 96 degrees", 0.0f, 96 * deg, kFxGun + 1, false},
        {"behind", 0.0f, 180 * deg, kFxGun + 1, false},
        {"facing 170, at -170", 170 * deg, -170 * deg, kFxGun + 1, true},
        {"facing -170, at 170", -170 * deg, 170 * deg, kFxGun + 1, true},
        {"exactly at the shield's edge", -kZidediGuardShield, 0.0f, kFxGun + 1, false},
        {"just inside the shield's edge", -1.658062f, 0.0f, kFxGun + 1, true},
        {"facing 90, at -90", 90 * deg, -90 * deg, kFxGun + 1, false},
        {"no gun: facing 0", 170 * deg, 170 * deg, 0, false},
        {"no gun: in front of 0", 170 * deg, 10 * deg, 0, true},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.guard(3.0f, c.link);
        r.facing(c.facing);
        r.attacker_at(c.bearing);
        r.guard_hit(1.0f, 0x810000, 1, kFxAttacker);
        r.tick_guard();
        EXPECT_FLOAT_EQ(r.health(), c.blocked ? 3.0f : 2.0f) << c.what;
        EXPECT_EQ(r.moby(kFxGuard).damage_slot, 255) << c.what;
    }
}

// The hero as the attacker (a hit from no moby): his position, or the point
// kept beside his mode word 71 while its link is set; a source row past the
// table blocks the hit; and a plain hit turned away keeps the health.
TEST(ZidediFixtureGuard, ItsShieldFindsTheHeroAndBlocksUnknownAttackers) {
    struct Case {
        const char* what;
        uint64_t source_kind;
        uint64_t source;
        float hero_x;
        bool alt;
        int64_t alt_link;
        bool plain;
        float health_after;
    };
    const Case cases[] = {
        {"hero in front", 0, 0, 105.0f, false, -2, false, 3.0f},
        {"hero behind", 0, 0, 95.0f, false, -2, false, 2.0f},
        {"hero behind, his point in front", 0, 0, 95.0f, true, 4, false, 3.0f},
        {"hero in front, his point behind but unlinked", 0, 0, 105.0f, true, -2, false, 3.0f},
        {"a source past the table", 1, 100000, 95.0f, false, -2, false, 3.0f},
        {"a source just past the table", 1, kFxSourcePastTable, 95.0f, false, -2, false, 3.0f},
        {"a plain hit from the hero in front", 0, 0, 105.0f, false, -2, true, 3.0f},
        {"a plain hit from the hero behind", 0, 0, 95.0f, false, -2, true, 0.0f},
    };
    for (const Case& c : cases) {
        ZfpRig r;
        r.guard(3.0f);
        r.hero_at(c.hero_x, 100, 8);
        HeroRecord& h = r.ctx.hero;
        if (c.alt) {
            h.alt_kind = 71;
            h.alt_link = c.alt_link;
            h.alt_point = zfx_h::point(c.hero_x < 100 ? 104.0f : 96.0f, 100, 8);
        }
        const uint64_t source = c.source == kFxSourcePastTable ? r.ctx.table.size() : c.source;
        DamageRecord& d = r.guard_hit(1.0f, 0x810000, c.source_kind, source, c.plain);
        d.hit_value = 71;
        r.tick_guard();
        EXPECT_FLOAT_EQ(r.health(), c.health_after) << c.what;
    }
}

TEST(ZidediFixtureGuard, ADeadGuardExplodesWhenItsDeathSequenceEnds) {
    ZfpRig r;
    r.guard(1.0f);
    r.attacker_at(kFxPi);
    r.guard_hit(1.0f, 0x10000, 1, kFxAttacker);
    r.tick_guard();
    ASSERT_EQ(r.moby(kFxGuard).state, 2);
    for (int k = 0; k < 3; ++k) r.tick_guard();
    EXPECT_FALSE(r.gone(kFxGuard)) << "the sequence plays";
    r.moby(kFxGuard).anim.advance_flags = 2;
    r.tick_guard();
    EXPECT_TRUE(r.gone(kFxGuard));
    EXPECT_GT(fx_count(r.game(), 15), 0u) << "the blast's sparks";
}

// The blast at the end is the guard's own, plain, at its joint 0: the same
// as that blast set off there directly.
TEST(ZidediFixtureGuard, ItsBlastIsItsOwnAtItsFirstJoint) {
    const auto dying = [](ZfpRig& r) {
        r.guard(1.0f);
        r.moby(kFxGuard).state = 2;
        r.moby(kFxGuard).rotation = zfx_h::point(0, 0, 0.7f);
        r.ctx.seed = 0x36u;
    };
    ZfpRig a;
    dying(a);
    a.moby(kFxGuard).anim.advance_flags = 2;
    a.tick_guard();
    ZfpRig b;
    dying(b);
    const HostVec4 j = moby_joint_world(b.ctx, kFxGuard, 0);
    explode_at(b.ctx, kZidediGuardBlast, kFxGuard, zfx_h::point(j[0], j[1], j[2], j[3]), 0);
    EXPECT_EQ(a.ctx.seed, b.ctx.seed);
    ASSERT_EQ(a.run.particles.type15.size(), b.run.particles.type15.size());
    EXPECT_GT(a.run.particles.type15.size(), 0u);
    for (size_t k = 0; k < a.run.particles.type15.size(); ++k)
        EXPECT_TRUE(a.run.particles.type15[k] == b.run.particles.type15[k]) << k;
    EXPECT_EQ(a.game().shake_requests.size(), b.game().shake_requests.size());
}

// ---- Headless ------------------------------------------------------------------------------

// The built gun with its guard and its bolts: the hero stands in front; from
// tick 60 the reflect switch is set, with the guard first in the reflect
// list, until one bolt has been turned; 300 ticks, every gun, guard and bolt
// updated each tick in slot order.
struct ZfpRun {
    test::GunEmplacementLevel rig;
    uint64_t turned = 0;
    bool reflected = false;
    void run_tick(uint64_t t) {
        ServicesContext ctx = rig.level.context(rig.frame++);
        if (rig.i32(gun_emplacement_pvar::kHead) > 0) ctx.game.reflect_list.at(0) = rig.head();
        const auto turned_bolt = [&](uint64_t s) {
            return pvar_read_word(rig.level.table, s, zbolt_pv::kVelocity + 12).to_host() == kZidediBoltTurned;
        };
        for (uint64_t s = 0; s < rig.level.table.size(); ++s) {
            const MobyRecord& m = rig.m(s);
            if (m.state >= 128) continue;
            if (m.class_id == kGunEmplacementClass) {
                gun_emplacement_update(ctx, s);
            } else if (m.class_id == kZidediGuardClass) {
                zidedi_fixture_guard_update(ctx, s);
            } else if (m.class_id == kZidediBoltClass) {
                ctx.game.reflect_switch = t >= 60 && !reflected ? 1 : 0;
                zidedi_fixture_bolt_update(ctx, s);
                if (ctx.game.reflect_switch != 0 && turned_bolt(s)) reflected = true;
            }
        }
        uint64_t now = 0;
        for (uint64_t s : rig.of_class(kZidediBoltClass)) now += turned_bolt(s) ? 1 : 0;
        turned = std::max(turned, now);
    }
};

void zfp_digest(Digest& d, const std::unique_ptr<ZfpRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    d.add(l.seed);
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.pvars, m.damage_slot, m.flags);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()), l.game.damage_table.head);
    for (const DamageRecord& e : l.game.damage_table.records) d.add(e.target, e.source, e.hit_kind, e.strength);
}

const test::GoldenDigests kZfpGoldens[] = {
    {"ZidediGunBoltsAndGuard", 300, 0x146fabd075ebc537,
     {0x7d408414acb441e6, 0x57830c5796581f9f, 0x09db64971036a9ba, 0x09db64971036a9ba, 0x09db64971036a9ba,
      0x09db64971036a9ba}},
};

TEST(ZidediFixturePartsHeadless, AGunFiringBoltsOneReflectedRunsAsPinned) {
    const auto build = [] { return std::make_unique<ZfpRun>(); };
    const auto tick = [](std::unique_ptr<ZfpRun>& r, uint64_t t) { r->run_tick(t); };
    const auto digests = test::run_headless(build, tick, zfp_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zfp_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kZfpGoldens, "ZidediGunBoltsAndGuard", digests));
    ZfpRun run;
    bool fired = false;
    for (uint64_t t = 0; t < 300; ++t) {
        run.run_tick(t);
        fired = fired || !run.rig.of_class(kZidediBoltClass).empty();
    }
    EXPECT_TRUE(fired);
    EXPECT_TRUE(run.reflected);
    EXPECT_EQ(run.turned, 1u) << "one bolt turned";
    EXPECT_GE(run.rig.gun().state, kZidediFixtureBroken) << "the turned bolt killed the guard, breaking the gun";
}

}  // namespace
}  // namespace qz::game
