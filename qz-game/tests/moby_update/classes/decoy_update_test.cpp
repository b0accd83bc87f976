// The decoy's update: held and dropped when the glove or the body goes, the
// tilt that stands it on a surface (against a plain model), the pop on soft
// surfaces, the hits it takes (a hit of its whole health leaves it, a second
// hit of the same source within the cooldown does nothing, below zero it
// breaks), the timed end deflating and shrinking away; and a throw from the
// hand onto the floor run headless, pinned to its digests.
#include "qz-game/src/moby_update/classes/decoy.hpp"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace dutf = decoy_field;
namespace duth = creature_host;

constexpr uint64_t kDut = 1;
constexpr uint8_t kDutHard = 2, kDutSoft = 3;

// The floor at z 8 over x, y 80..160 of a hard surface, but for the cells
// x, y 144..160 of a soft one.
formats::LevelCollision dut_floor() {
    test::LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y)
        for (int16_t x = 20; x <= 39; ++x) b.floor(x, x, y, y, 8, (x >= 36 && y >= 36) ? kDutSoft : kDutHard);
    return b.build();
}

struct DuRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    explicit DuRig(uint16_t cls = kDecoyPlainClass) : UnitArena(8) {
        level.world->level = dut_floor();
        ctx.particles = particles.get();
        hero_at(100, 100, 8);
        MobySpawnTemplate own;
        own.scale = Ps2Float::from_host(1.0f);
        own.kept_in_grid = 1;
        level.level.classes->templates[kDecoyPlainClass] = own;
        level.level.classes->templates[kDecoyUpgradedClass] = own;
        ctx.hero.held_item = HeldItem{};
        ctx.hero.held_item->held_item_class = 562;
        MobyRecord& m = moby(kDut);
        m.class_id = cls;
        m.scale = Ps2Float::from_host(1.0f);
        place(kDut, 100.5f, 100.2f, 8.6f);
        uint32_t seed = 5;
        decoy_throw_init(ctx.table, kDut, seed, {100.5f, 100.2f, 8.6f}, cls == kDecoyUpgradedClass ? 1 : 0, false);
    }
    void update() { decoy_update(ctx, kDut); }
    uint8_t state() { return moby(kDut).state; }
    float health() { return duth::pvar_f32(ctx.table, kDut, dutf::kHealth); }
    // Landed on the hard floor at the point.
    void landed(float x, float y, uint8_t state = 3) {
        place(kDut, x, y, 8.0f);
        moby(kDut).state = state;
    }
    void struck(float strength, uint64_t source) {
        HitTemplate h;
        h.source_kind = 1;
        h.source = source;
        h.hit_kind = 0x10000;
        h.strength = duth::w(strength);
        damage_submit(ctx.table, game().damage_table, kDut, h);
    }
    uint64_t puffs() {
        const auto& c = game().particle_types.counts;
        return c.contains(5) ? c.at(5) : 0;
    }
};

TEST(DecoyUpdate, HeldItGoesWithTheGloveOrTheBody) {
    struct Case {
        const char* name;
        void (*set)(DuRig&);
        bool kept;
    };
    const Case cases[] = {
        {"held", [](DuRig&) {}, true},
        {"no hand item", [](DuRig& r) { r.ctx.hero.held_item.reset(); }, false},
        {"another hand item", [](DuRig& r) { r.ctx.hero.held_item->held_item_class = 229; }, false},
        {"another body", [](DuRig& r) { r.ctx.hero.active_body = 2; }, false},
    };
    for (const Case& c : cases) {
        DuRig r;
        r.update();
        ASSERT_EQ(r.state(), 1) << "the first update puts it in the hand";
        c.set(r);
        r.update();
        EXPECT_EQ(r.gone(kDut), !c.kept) << c.name;
    }
    // Once thrown, the glove no longer matters.
    DuRig r;
    r.ctx.hero.held_item.reset();
    r.moby(kDut).state = 2;
    r.update();
    EXPECT_FALSE(r.gone(kDut));
}

TEST(DecoyUpdate, OutsideTheLevelBoxItGoes) {
    for (const float z : {1.9f, 2.0f, 1021.0f, 1021.5f}) {
        DuRig r;
        r.place(kDut, 100, 100, z);
        r.moby(kDut).state = 2;
        r.update();
        EXPECT_EQ(r.gone(kDut), z < 2.0f || z > 1021.0f) << z;
    }
}

// The plain model: a = N.y sin h + N.x cos h, b = N.y cos h - N.x sin h.
TEST(DecoyUpdate, TheTiltStandsItOnTheSurface) {
    const std::array<float, 3> normals[] = {{0, 0, 1}, {0.5f, 0, 0.866f}, {0, -0.3f, 0.95f}, {0.2f, 0.4f, 0.8f},
                                            {0, 0, 0}};
    for (const float h : {0.0f, 0.7f, -2.5f, 3.1f}) {
        for (const auto& n : normals) {
            const float a = n[1] * std::sin(h) + n[0] * std::cos(h);
            const float b = n[1] * std::cos(h) - n[0] * std::sin(h);
            const DecoyTilt t = decoy_tilt_targets(h, n);
            EXPECT_NEAR(t.roll, -std::atan2(b, std::sqrt(n[2] * n[2] + a * a)), 1e-6f) << h;
            EXPECT_NEAR(t.pitch, std::atan2(a, n[2]), 1e-6f) << h;
        }
    }
    const DecoyTilt flat = decoy_tilt_targets(1.0f, {0, 0, 0});
    EXPECT_EQ(flat, (DecoyTilt{0.0f, 0.0f})) << "no normal: no tilt";
}

TEST(DecoyUpdate, OnlySoftSurfacesPopIt) {
    for (int32_t s = -1; s < 32; ++s) {
        DuRig r;
        const uint32_t seed = r.ctx.seed;
        const bool soft = s == 0 || s == 1 || s == 3 || s == 8 || s == 11 || s == 12 || s == 13;
        EXPECT_EQ(decoy_pop(r.ctx, kDut, s), soft) << s;
        EXPECT_EQ(r.gone(kDut), soft) << s;
        EXPECT_EQ(r.puffs(), soft ? 10u : 0u) << s;
        // Per puff: three offsets, three colour steps, the size, the life.
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), soft ? 80 : 0) << s;
    }
}

TEST(DecoyUpdate, HitsCountOnceAWhileAndBreakItBelowZero) {
    // A hit of its whole health leaves it standing at 0.
    DuRig r;
    r.landed(110, 110);
    r.struck(4.0f, 7);
    r.update();
    EXPECT_EQ(r.health(), 0.0f);
    EXPECT_FALSE(r.gone(kDut));
    EXPECT_EQ(r.moby(kDut).damage_slot, 255);
    // The same source again within the cooldown: nothing.
    r.struck(1.0f, 7);
    r.update();
    EXPECT_EQ(r.health(), 0.0f);
    // Another source: it breaks.
    r.struck(0.5f, 8);
    r.update();
    EXPECT_TRUE(r.gone(kDut));

    // Once the cooldown has run out the same source counts again.
    DuRig later;
    later.landed(110, 110);
    later.struck(1.0f, 7);
    later.update();
    for (int i = 0; i < 30; ++i) later.update();
    later.struck(1.0f, 7);
    later.update();
    EXPECT_EQ(later.health(), 2.0f);

    // A hit without the taken kinds only clears the slot.
    DuRig ignored;
    ignored.landed(110, 110);
    HitTemplate h;
    h.source_kind = 1;
    h.hit_kind = 0x4;
    h.strength = duth::w(3.0f);
    damage_submit(ignored.ctx.table, ignored.game().damage_table, kDut, h);
    ignored.update();
    EXPECT_EQ(ignored.health(), 4.0f);
    EXPECT_EQ(ignored.moby(kDut).damage_slot, 255);
}

// A locking hit (its two lock bytes 1) shuts out every hit for 100 ticks;
// the next locking one after that counts but only disarms the lock.
TEST(DecoyUpdate, ALockingHitShutsOutTheNextOnes) {
    DuRig r;
    r.landed(110, 110);
    const auto locking = [&r](float strength, uint64_t source) {
        HitTemplate h;
        h.source_kind = 1;
        h.source = source;
        h.hit_kind = 0x10000;
        h.strength = duth::w(strength);
        h.byte_a = 1;
        h.byte_b = 1;
        damage_submit(r.ctx.table, r.game().damage_table, kDut, h);
    };
    locking(1.0f, 7);
    r.update();
    EXPECT_EQ(r.health(), 3.0f);
    r.struck(1.0f, 8);
    r.update();
    EXPECT_EQ(r.health(), 3.0f) << "locked out";
    for (int i = 0; i < 98; ++i) r.update();
    locking(1.0f, 9);
    r.update();
    EXPECT_EQ(r.health(), 2.0f) << "the lock has run out; this one disarms it";
    r.struck(1.0f, 10);
    r.update();
    EXPECT_EQ(r.health(), 1.0f) << "not locked again";
}

TEST(DecoyUpdate, TheUpgradedOneHitsAroundWithTheGloveLevel) {
    for (const uint8_t c : {uint8_t{0}, uint8_t{1}}) {
        DuRig r(kDecoyUpgradedClass);
        qz::at(r.ctx.hero.equipment.aim.item_upgrade, size_t{25}) = c;
        r.landed(110, 110);
        r.stand(3, 111, 110, 8);  // a moby 1 away
        EXPECT_EQ(r.health(), 8.0f);
        r.struck(9.0f, 7);
        r.update();
        EXPECT_TRUE(r.gone(kDut)) << int(c);
        const DamageRecord& last = r.game().damage_table.records[r.moby(3).damage_slot == 255 ? 0 : r.moby(3).damage_slot];
        EXPECT_EQ(r.moby(3).damage_slot != 255, c != 0) << int(c);
        if (c != 0) {
            EXPECT_EQ(duth::f(last.strength), 2.0f);
        }
    }
}

TEST(DecoyUpdate, TimedItDeflatesThenShrinksAway) {
    DuRig r;
    r.landed(110, 110, 4);
    pvar_write_u16(r.ctx.table, kDut, dutf::kCounter, 3);
    r.update();
    r.update();
    EXPECT_EQ(r.state(), 4);
    r.update();
    EXPECT_EQ(r.state(), 5) << "the life has run out";
    pvar_write_u16(r.ctx.table, kDut, dutf::kCounter, 2);
    r.update();
    EXPECT_EQ(r.state(), 5);
    r.update();
    EXPECT_EQ(r.state(), 6);
    int ticks = 0;
    while (!r.gone(kDut) && ticks < 500) {
        r.update();
        ++ticks;
    }
    // From half size grown three steps of 0.02 while timed: 0.56 x 0.98^n
    // below 0.1 of the template's 1.0 at n = 86.
    EXPECT_EQ(ticks, 86);
}

// The hard floor with cell (25, 25), x and y 100..104, a ramp rising along
// +x by `rise` over its 4 units (z in steps of 1/64).
formats::LevelCollision dut_ramp(double rise) {
    test::LevelBuilder b;
    for (int16_t y = 20; y <= 39; ++y)
        for (int16_t x = 20; x <= 39; ++x)
            if (x != 25 || y != 25) b.floor(x, x, y, y, 8, kDutHard);
    b.quad({25, 25, 2}, {100, 100, 8}, {100, 104, 8}, {104, 104, 8 + rise}, {104, 100, 8 + rise}, kDutHard);
    return b.build();
}

// Dropped onto a ramp: it lands on 30 degrees, never on 40 while it is over
// the ramp.
TEST(DecoyUpdate, ItLandsOnlyBelow35Degrees) {
    struct Case {
        double rise;
        bool lands_on_ramp;
    };
    for (const Case c : {Case{std::round(4.0 * std::tan(0.5235988) * 64) / 64, true},
                         Case{std::round(4.0 * std::tan(0.6981317) * 64) / 64, false}}) {
        DuRig r;
        r.level.world->level = dut_ramp(c.rise);
        r.ctx.hero.held_item.reset();
        r.hero_at(60, 60, 8);
        r.place(kDut, 101.0f, 102.0f, 8.0f + static_cast<float>(c.rise) * 0.25f + 0.6f);
        r.moby(kDut).state = 2;
        bool landed_on_ramp = false;
        for (int t = 0; t < 300 && r.state() == 2 && !r.gone(kDut); ++t) {
            r.update();
            const float x = duth::f(r.moby(kDut).position.x);
            if (r.state() == 3 && x > 100.05f && x < 103.95f) landed_on_ramp = true;
        }
        EXPECT_EQ(landed_on_ramp, c.lands_on_ramp) << c.rise;
    }
}

TEST(DecoyUpdate, TwoInFlightDriftApart) {
    DuRig r;
    r.ctx.hero.held_item.reset();
    r.moby(2) = r.moby(kDut);
    r.place(kDut, 110.0f, 110.0f, 20.0f);
    r.place(2, 110.5f, 110.0f, 20.0f);
    r.moby(kDut).state = 2;
    r.moby(2).state = 2;
    decoy_update(r.ctx, kDut);
    decoy_update(r.ctx, 2);
    const float v1 = duth::pvar_vec(r.ctx.table, kDut, dutf::kVelocity)[0];
    const float v2 = duth::pvar_vec(r.ctx.table, 2, dutf::kVelocity)[0];
    EXPECT_NEAR(v1, (1.8f - 0.5f) * 0.015f * -0.5f, 1e-6f);
    EXPECT_GT(v2, 0.0f);
    // 1.8 apart: no push.
    r.place(2, 111.8f, 110.0f, 20.0f);
    duth::set_pvar_vec(r.ctx.table, kDut, dutf::kVelocity, {0, 0, 0, 0});
    decoy_update(r.ctx, kDut);
    EXPECT_EQ(duth::pvar_vec(r.ctx.table, kDut, dutf::kVelocity)[0], 0.0f);
}

TEST(DecoyUpdate, LandedItSlidesAwayFromThePushingHero) {
    for (const bool pushing : {false, true}) {
        DuRig r;
        r.landed(100.6f, 100.0f);
        r.ctx.hero.held_item.reset();
        if (pushing) r.ctx.hero.walk_push_active = duth::w(1.0f);
        for (int i = 0; i < 20; ++i) r.update();
        const float x = duth::f(r.moby(kDut).position.x);
        if (pushing) {
            EXPECT_GT(x, 100.7f) << "pushed away along +x";
        } else {
            EXPECT_EQ(x, 100.6f);
        }
        EXPECT_NEAR(duth::f(r.moby(kDut).position.z), 8.0f, 0.03f) << "it follows the ground";
        if (!pushing) continue;
        // The push ends: the slide dies away and the flag clears on the ground.
        r.ctx.hero.walk_push_active = duth::w(0.0f);
        for (int i = 0; i < 40; ++i) r.update();
        const float rest = duth::f(r.moby(kDut).position.x);
        for (int i = 0; i < 5; ++i) r.update();
        EXPECT_EQ(duth::f(r.moby(kDut).position.x), rest);
        EXPECT_EQ(duth::pvar_i32(r.ctx.table, kDut, 104), 0);
    }
}

// The hero right on the decoy pushes it nowhere.
TEST(DecoyUpdate, TheHeroOnTopOfItPushesItNowhere) {
    DuRig r;
    r.ctx.hero.held_item.reset();
    r.landed(110, 110);
    r.hero_at(110, 110, 8);
    r.ctx.hero.walk_push_active = duth::w(1.0f);
    for (int i = 0; i < 5; ++i) r.update();
    EXPECT_EQ(duth::f(r.moby(kDut).position.x), 110.0f);
    EXPECT_EQ(duth::f(r.moby(kDut).position.y), 110.0f);
    EXPECT_EQ(duth::pvar_i32(r.ctx.table, kDut, 104), 1) << "the slide has started";
}

// On the first contact with the floor the fall is reflected and kept at a
// fifth (the sound tick draws no wobble).
TEST(DecoyUpdate, OnAMobyItRestsLongBeforeItLands) {
    // Dropped still onto the broad top of a solid moby it stays there,
    // counting its still ticks, and lands only once the count passes 240
    // (from 100 it does not within 60 ticks, from 240 it does); dropped onto
    // the floor it lands on its first still tick.
    struct Case {
        bool on_moby;
        int16_t count;
        bool lands;
    };
    for (const Case c : {Case{true, 100, false}, Case{true, 240, true}, Case{false, 0, true}}) {
        DuRig r;
        r.ctx.hero.held_item.reset();
        r.hero_at(60, 60, 8);
        if (c.on_moby) {
            r.moby(2).class_id = 900;
            r.moby(2).state = 1;
            r.place(2, 130, 130, 7);
            r.solid(2, 3.0f);
            r.follow(2);
        }
        r.place(kDut, 130, 130, c.on_moby ? 10.0f : 8.05f);
        duth::set_pvar_vec(r.ctx.table, kDut, dutf::kVelocity, {0, 0, 0, 0});
        pvar_write_u16(r.ctx.table, kDut, dutf::kCounter, static_cast<uint16_t>(c.count));
        r.moby(kDut).state = 2;
        int landed = -1;
        for (int t = 0; t < 60 && landed < 0 && !r.gone(kDut); ++t) {
            r.update();
            if (r.state() == 3) landed = t;
        }
        EXPECT_EQ(landed >= 0, c.lands) << c.on_moby << " " << c.count;
        if (c.on_moby) {
            EXPECT_GT(duth::f(r.moby(kDut).position.z), 9.5f) << "on the moby";
        } else {
            EXPECT_LT(landed, 20);
        }
    }
}

TEST(DecoyUpdate, ABounceReflectsAFifthOfTheFall) {
    DuRig r;
    r.ctx.hero.held_item.reset();
    r.place(kDut, 120.0f, 120.0f, 8.1f);
    r.moby(kDut).state = 2;
    duth::set_pvar_vec(r.ctx.table, kDut, dutf::kVelocity, {0.05f, 0, -0.1f, 0});
    r.update();
    const duth::Vec4 v = duth::pvar_vec(r.ctx.table, kDut, dutf::kVelocity);
    EXPECT_NEAR(v[2], (0.1f + 0.0025f) * 0.2f, 1e-5f);
    EXPECT_NEAR(v[0], 0.05f * 0.2f, 1e-5f);
    EXPECT_EQ(r.state(), 2) << "still too fast to land";
}

// Breaking takes three draws beside the blast's.
TEST(DecoyUpdate, BreakingDrawsThreeBesideTheBlast) {
    DuRig broken, blast;
    for (DuRig* r : {&broken, &blast}) r->landed(110, 110);
    broken.struck(9.0f, 7);
    broken.update();
    ASSERT_TRUE(broken.gone(kDut));
    for (int i = 0; i < 3; ++i) ps2_rand_float(blast.ctx.seed, duth::w(-0.5f), duth::w(0.5f));
    const uint32_t before = blast.ctx.seed;
    explode_at(blast.ctx, ExplosionRecord{0.0f, 0.0f, 4.0f, 3.0f, 9.0f, 1.0f, 12.0f, 0, 0, 0, 1, 2, 1}, kDut,
               blast.moby(kDut).position, 0);
    EXPECT_EQ(test::steps_between(before, broken.ctx.seed), test::steps_between(before, blast.ctx.seed));
    EXPECT_EQ(broken.ctx.seed, blast.ctx.seed);
}

TEST(DecoyUpdate, LandedAboveTheGroundItFallsAndStops) {
    DuRig r;
    r.landed(110, 110);
    r.place(kDut, 110, 110, 9.0f);
    duth::set_pvar_vec(r.ctx.table, kDut, dutf::kVelocity, {0, 0, 0, 0});
    int ticks = 0;
    while (duth::f(r.moby(kDut).position.z) > 8.02f && ticks < 100) {
        r.update();
        ++ticks;
    }
    EXPECT_GT(ticks, 5);
    EXPECT_LT(ticks, 100);
    r.update();
    EXPECT_EQ(duth::pvar_vec(r.ctx.table, kDut, dutf::kVelocity), (duth::Vec4{0, 0, 0, 0})) << "at rest on the floor";
    EXPECT_EQ(duth::f(r.moby(kDut).position.x), 110.0f);
    EXPECT_EQ(duth::f(r.moby(kDut).position.z), 8.0f);
}

// Falling onto the floor beside the hero it is pushed away from him, in
// both directions of the floor.
TEST(DecoyUpdate, FallingBesideTheHeroItIsPushedAway) {
    DuRig r;
    r.ctx.hero.held_item.reset();
    r.hero_at(110, 110, 8);
    r.place(kDut, 110.4f, 109.7f, 8.05f);
    r.moby(kDut).state = 2;
    duth::set_pvar_vec(r.ctx.table, kDut, dutf::kVelocity, {0, 0, -0.1f, 0});
    for (int i = 0; i < 3 && r.state() == 2; ++i) r.update();
    const float x = duth::f(r.moby(kDut).position.x), y = duth::f(r.moby(kDut).position.y);
    EXPECT_GT(x, 110.4f);
    EXPECT_LT(y, 109.7f);
}

// While the hero is in state 30 his moby leaves the grid for the decoy's
// move, so the decoy flies through it; his grid byte comes back from his
// class's template.
TEST(DecoyUpdate, TheHeroInState30LetsItThrough) {
    for (const uint32_t state : {30u, 31u}) {
        DuRig r;
        r.ctx.hero.held_item.reset();
        r.hero_at(110, 110, 12);
        r.solid(r.ctx.hero_slot, 1.0f);
        r.follow(r.ctx.hero_slot);
        r.ctx.hero.state = state;
        r.place(kDut, 108.6f, 110.0f, 12.0f);
        r.moby(kDut).state = 2;
        duth::set_pvar_vec(r.ctx.table, kDut, dutf::kVelocity, {0.3f, 0, 0.0025f, 0});
        for (int i = 0; i < 8; ++i) r.update();
        const float x = duth::f(r.moby(kDut).position.x);
        EXPECT_EQ(x > 110.5f, state == 30) << state << " at " << x;
        if (state == 30) {
            EXPECT_EQ(r.moby(r.ctx.hero_slot).kept_in_grid, 0) << "the hero's class has no template";
        }
    }
}

// Without a spawn template the target size is 0: shrinking, it goes at once.
TEST(DecoyUpdate, WithoutATemplateItShrinksAwayAtOnce) {
    DuRig r;
    r.level.level.classes->templates.erase(kDecoyPlainClass);
    r.landed(110, 110, 6);
    r.update();
    EXPECT_TRUE(r.gone(kDut));
}

// Flying, it predicts its landing while the hero holds the glove, until the
// hero's aim override stops it for good.
TEST(DecoyUpdate, TheAimOverrideStopsTheFlightsPredictions) {
    DuRig r;
    r.place(kDut, 104, 100, 12);
    r.moby(kDut).state = 2;
    duth::set_pvar_vec(r.ctx.table, kDut, dutf::kVelocity, {0.02f, 0, -0.05f, 0});
    pvar_write_u16(r.ctx.table, kDut, dutf::kCounter, 300);
    r.update();
    EXPECT_EQ(r.ctx.game.line_effects.lines.size(), 1u);
    r.ctx.hero.aim_lock = 1;
    ++r.ctx.frame;
    r.update();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kDut, 70), 1) << "stopped from now on";
    EXPECT_EQ(r.ctx.game.line_effects.frame, r.ctx.frame) << "this tick's prediction still runs";
    r.ctx.hero.aim_lock = 0;
    ++r.ctx.frame;
    r.update();
    EXPECT_NE(r.ctx.game.line_effects.frame, r.ctx.frame) << "no marker any more";
}

// ---- Headless -------------------------------------------------------------------

// The decoy is put in the hand, held for 10 ticks, thrown forward: it
// bounces on the hard floor, lands, is hit twice, is set timed at tick 200
// and deflates and shrinks away.
std::unique_ptr<DuRig> du_run_build() {
    auto r = std::make_unique<DuRig>();
    duth::set_pvar_vec(r->ctx.table, kDut, dutf::kVelocity, {0.08f, 0.03f, 0.05f, 0.0f});
    return r;
}

void du_run_tick(std::unique_ptr<DuRig>& level, uint64_t t) {
    DuRig& r = *level;
    r.ctx.frame = t;
    if (t == 10) r.moby(kDut).state = 2;
    if (t == 150 || t == 160) r.struck(1.5f, 9 + t);
    if (t == 200 && r.state() == 3) {
        r.moby(kDut).state = 4;
        pvar_write_u16(r.ctx.table, kDut, dutf::kCounter, 30);
    }
    if (!r.gone(kDut)) r.update();
}

void du_run_digest(Digest& d, const std::unique_ptr<DuRig>& level) {
    const DuRig& r = *level;
    const MobyRecord& m = r.ctx.table[kDut];
    d.add(m.position, m.rotation, m.state, m.scale, m.flags, m.damage_slot, m.pvars);
    d.add(r.ctx.seed);
    for (const auto& [type, n] : r.ctx.game.particle_types.counts) d.add(type, n);
    d.add(static_cast<uint64_t>(r.ctx.game.line_effects.lines.size()), r.ctx.game.line_effects.frame);
    d.add(static_cast<uint64_t>(r.ctx.game.moby_events.size()));
}

const test::GoldenDigests kDuGoldens[] = {
    {"DecoyRun.ThrowLandHitExpire", 400, 0x4d58675e1a3f6770,
     {0xf365ef532957d37a, 0xd998947424bed29f, 0xe2e061a192fcf090, 0x05a49011fb8e202b, 0x8f4e50053abf8034,
      0x6dee1e60b1c68931, 0x933431566a1ea8cf, 0x933431566a1ea8cf}},
};

TEST(DecoyRun, ThrowLandHitExpire) {
    const auto first = test::run_headless(du_run_build, du_run_tick, du_run_digest, 400);
    const auto second = test::run_headless(du_run_build, du_run_tick, du_run_digest, 400);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kDuGoldens, "DecoyRun.ThrowLandHitExpire", first));
    EXPECT_GT(test::distinct_digests(first), 60u);

    auto r = du_run_build();
    int64_t landed = -1, deflating = -1, removed = -1;
    for (uint64_t t = 0; t < 400; ++t) {
        du_run_tick(r, t);
        const uint8_t s = r->state();
        if (s == 3 && landed < 0) landed = static_cast<int64_t>(t);
        if (s == 5 && deflating < 0) deflating = static_cast<int64_t>(t);
        if (r->gone(kDut) && removed < 0) removed = static_cast<int64_t>(t);
        if (t == 9) {
            EXPECT_FALSE(r->ctx.game.line_effects.lines.empty()) << "the held decoy shows its marker";
        }
    }
    EXPECT_GT(landed, 10);
    EXPECT_LT(landed, 150);
    EXPECT_EQ(r->health(), 1.0f) << "two hits of 1.5";
    EXPECT_EQ(deflating, 229) << "30 ticks of life from tick 200";
    EXPECT_GT(removed, deflating);
}

// Seven decoys thrown 25 ticks apart from spawned slots as the gloves do
// it, each set up, capped, held for two ticks and thrown: the seventh
// throw sends the oldest away and it shrinks from its full size, leaving six.
struct DuSevenRun {
    std::unique_ptr<DuRig> rig = std::make_unique<DuRig>();
    std::vector<uint64_t> rows;
};

std::unique_ptr<DuSevenRun> du_seven_build() {
    auto r = std::make_unique<DuSevenRun>();
    r->rig->moby(kDut).state = moby_state::kRemovedStatic;  // the rig's own decoy is not thrown here
    return r;
}

void du_seven_tick(std::unique_ptr<DuSevenRun>& run, uint64_t t) {
    DuRig& r = *run->rig;
    r.ctx.frame = t;
    if (t % 25 == 0 && run->rows.size() < 7) {
        const SlotSpawn s = spawn_moby(r.ctx, kDecoyPlainClass);
        ASSERT_TRUE(s.taken);
        r.moby(s.slot).scale = duth::w(1.0f);
        const float k = static_cast<float>(run->rows.size());
        decoy_throw_init(r.ctx.table, s.slot, r.ctx.seed, {100.5f, 100.0f + 0.3f * k, 8.9f}, 0, false);
        decoy_limit(r.ctx.table, s.slot);
        duth::set_pvar_vec(r.ctx.table, s.slot, dutf::kVelocity, {0.05f, 0.02f * (k - 3.0f), 0.04f, 0.0f});
        run->rows.push_back(s.slot);
    }
    if (t % 25 == 2 && !run->rows.empty()) r.moby(run->rows.back()).state = 2;
    for (const uint64_t row : run->rows)
        if (!r.gone(row)) decoy_update(r.ctx, row);
}

void du_seven_digest(Digest& d, const std::unique_ptr<DuSevenRun>& run) {
    const DuRig& r = *run->rig;
    for (const uint64_t row : run->rows) {
        const MobyRecord& m = r.ctx.table[row];
        d.add(row, m.position, m.rotation, m.state, m.scale, m.pvars);
    }
    d.add(r.ctx.seed);
    d.add(static_cast<uint64_t>(r.ctx.game.line_effects.lines.size()));
}

const test::GoldenDigests kDuSevenGoldens[] = {
    {"DecoyRun.SevenThrowsLeaveSix", 300, 0x378eeaa22a0b6c8a,
     {0x0cead01390738fd2, 0x74ed246c18ad594a, 0x259064b41144e650, 0x584024701a02bf07, 0xfb6038e15128950c,
      0x5b2cd2d2cd9c1ad1}},
};

TEST(DecoyRun, SevenThrowsLeaveSix) {
    const auto first = test::run_headless(du_seven_build, du_seven_tick, du_seven_digest, 300);
    const auto second = test::run_headless(du_seven_build, du_seven_tick, du_seven_digest, 300);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kDuSevenGoldens, "DecoyRun.SevenThrowsLeaveSix", first));

    auto run = du_seven_build();
    for (uint64_t t = 0; t < 151; ++t) du_seven_tick(run, t);
    ASSERT_EQ(run->rows.size(), 7u);
    DuRig& r = *run->rig;
    EXPECT_EQ(r.moby(run->rows[0]).state, kDecoyShrinking) << "the seventh throw sends the oldest away";
    for (uint64_t t = 151; t < 300; ++t) du_seven_tick(run, t);
    EXPECT_TRUE(r.gone(run->rows[0])) << "the oldest shrank away";
    for (size_t k = 1; k < 7; ++k) EXPECT_FALSE(r.gone(run->rows[k])) << k;
    EXPECT_EQ(decoy_live_others(r.ctx.table, 999).size(), 6u);
    for (size_t k = 1; k < 6; ++k) EXPECT_EQ(r.moby(run->rows[k]).state, 3) << "landed " << k;
}

}  // namespace
}  // namespace qz::game
