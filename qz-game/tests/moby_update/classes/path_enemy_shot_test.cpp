// The path enemy's shot: its spawn (fields, block, the three angles against a
// plain console model, the glows and their draws, no slot), its flight under
// the frame factor's gravity, its life (sweeps, the burst at the end, lives
// of 0 and 1), its bounds (no burst, no hit), what it hits (a moby with the
// shot's message, the level, the thrower passed over, an owner outside the
// table), the sweep's sphere fallback, and a headless run of a volley.
#include "qz-game/src/moby_update/classes/path_enemy.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/console_model.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace pes_cm = test::console_model;
namespace pes_h = creature_host;
namespace psf = path_enemy_shot_field;

// These are signed because a shot's owner is a signed number, and some cases below give it -1 or a
// row beyond the table.
constexpr int32_t kThrower = 1, kVictim = 2, kBystander = 3;

struct ShotRig : test::UnitArena {
    ShotRig() : UnitArena(3) {
        hero_at(110, 110, 8);
        // All three mobys are alive but parked at (60, 60, 30), so a test has to stand one in the
        // way before a shot can strike it.
        for (uint64_t r : {kThrower, kVictim, kBystander}) {
            moby(r).class_id = 90;
            moby(r).state = 1;
            place(r, 60, 60, 30);  // far from every shot
        }
        ctx.seed = 0x7220u;
    }
    // Throws one shot and answers its slot.
    uint64_t shot(float x, float y, float z, float vx, float vy, float vz, int32_t life, int32_t owner = kThrower) {
        // The throw answers only 1 or 0, not a slot. The new shot is found by comparing the live
        // slots before and after it.
        const std::vector<bool> before = live();
        EXPECT_EQ(path_enemy_throw_shot(ctx, owner, pes_h::point(x, y, z), pes_h::point(vx, vy, vz), life), 1);
        return made_since(before);
    }
    // A burst is recognised by the event it adds. The list is not emptied between shots, so the
    // answer covers everything since the rig was built, and each case therefore uses a new rig.
    bool burst() const { return !ctx.game.moby_events.empty(); }
    std::optional<DamageRecord> damage_on(uint64_t row) {
        // The record is handed back as a copy, and a row with no current entry gives an empty
        // value, so a test can ask simply whether the moby was hurt.
        const std::optional<uint8_t> e = damage_current_entry(ctx.table, game().damage_table, row);
        if (!e) return std::nullopt;
        return game().damage_table.records.at(*e);
    }
    // Updates the shot until it is gone (at most `limit` ticks): the ticks it took.
    int fly(uint64_t s, int limit = 100) {
        for (int k = 1; k <= limit; ++k) {
            path_enemy_shot_update(ctx, s);
            if (gone(s)) return k;
        }
        return -1;
    }
};

// ((s >> 16) & 0xfff) - 2048 times pi with the console multiply, the
// exponent then lowered by 11 (a signed zero below exponent 12).
Ps2Float model_angle(uint32_t& seed) {
    // One step of the linear congruential generator. The seed is passed by reference, so three
    // calls in a row give three successive draws.
    seed = seed * 1103515245u + 12345u;
    // Twelve bits give 0 to 4095, moved to -2048 to 2047. Times pi and divided by 2048, that
    // covers -pi up to just below pi; a value of 1024, for example, gives half of pi.
    const int32_t r = static_cast<int32_t>((seed >> 16) & 0xfffu) - 2048;
    const Ps2Float p = pes_cm::mul(Ps2Float::from_host(static_cast<float>(r)), Ps2Float::from_bits(0x40490fdbu));
    // Lowering an exponent below 12 by 11 would take its field to zero or borrow from the sign
    // bit. A draw of exactly 0 leads here and gives a zero.
    if (p.exponent() < 12) return Ps2Float::from_bits(p.bits & 0x80000000u);
    // Taking 11 from the exponent field divides by 2048 without touching the mantissa, so the
    // result is not rounded a second time.
    return Ps2Float::from_bits(p.bits - (11u << 23));
}

TEST(PathEnemyShot, AThrowMakesTheShotWithItsBlockFieldsAnglesAndGlows) {
    for (const uint32_t seed : {0x7220u, 0x1u, 0xdeadbeefu, 0x80000000u}) {
        ShotRig r;
        r.ctx.seed = seed;
        ShotRig plain;  // a moby of the class as a spawn makes it
        // The class's own scale is read from a plain spawn in a separate rig. The thrown shot can
        // then be checked to be half of it without writing the number down, and its own seed is
        // left untouched.
        const float scale_before = pes_h::f(plain.moby(spawn_moby(plain.ctx, kPathEnemyShotClass).slot).scale);
        const uint64_t s = r.shot(112, 111, 10, 0.4f, -0.1f, 0.05f, 10);
        const MobyRecord& m = r.moby(s);
        EXPECT_EQ(m.class_id, kPathEnemyShotClass);
        ASSERT_EQ(m.pvars.size(), psf::kSize) << "grown from the empty block";
        EXPECT_EQ(pes_h::pvar_vec(r.ctx.table, s, psf::kVelocity), (pes_h::Vec4{0.4f, -0.1f, 0.05f, 0.0f}));
        EXPECT_EQ(pes_h::pvar_i32(r.ctx.table, s, psf::kOwner), int32_t(kThrower));
        EXPECT_EQ(pes_h::pvar_i32(r.ctx.table, s, psf::kLife), 10);
        EXPECT_EQ(m.spawn_mark, 127);
        EXPECT_EQ(m.activation_distance, 127);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.colour[0], 127);
        EXPECT_EQ(m.colour[1], 127);
        EXPECT_EQ(m.colour[2], 127);
        EXPECT_FLOAT_EQ(pes_h::f(m.scale), scale_before * 0.5f);
        EXPECT_EQ(m.position, pes_h::point(112, 111, 10));
        uint32_t model = seed;
        // The three lines must stay in this order, as each call moves the model's seed on. They
        // check that x, y and z take the first, second and third draw, bit for bit.
        EXPECT_EQ(m.rotation.x, model_angle(model)) << seed;
        EXPECT_EQ(m.rotation.y, model_angle(model)) << seed;
        EXPECT_EQ(m.rotation.z, model_angle(model)) << seed;
        EXPECT_EQ(m.rotation.w, Ps2Float{});
        // Without a particle system each glow takes one step of its own.
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 5);
        EXPECT_EQ(r.game().particle_types.counts.at(26), 2u);
    }
}

TEST(PathEnemyShot, NoFreeSlotMakesNoShotAndDrawsNothing) {
    ShotRig r;
    // The table is made full in both ways it is tracked: each dynamic slot is given a live state,
    // and the count of free slots is set to 0.
    for (uint64_t k = r.ctx.table.first_dynamic; k < r.ctx.table.size(); ++k) r.moby(k).state = 1;
    r.ctx.table.free_count = 0;
    const uint32_t seed = r.ctx.seed;
    EXPECT_EQ(path_enemy_throw_shot(r.ctx, kThrower, pes_h::point(1, 1, 1), pes_h::point(0, 0, 0), 10), 0);
    EXPECT_EQ(r.ctx.seed, seed) << "no draws without a shot";
}

TEST(PathEnemyShot, ABlockShorterThan24BytesIsLeftAlone) {
    for (const size_t length : {size_t{23}, size_t{24}}) {
        ShotRig r;
        const uint64_t s = r.shot(100, 110, 14, 0.4f, 0, 0, 40);
        // The block is cut after the throw. At 23 bytes the update must leave the shot where it
        // is, while at 24 it must move it, which fixes the limit exactly.
        r.moby(s).pvars.resize(length);
        const Ps2Vec at = r.moby(s).position;
        path_enemy_shot_update(r.ctx, s);
        EXPECT_EQ(r.moby(s).position == at, length < 24) << length;
    }
}

TEST(PathEnemyShot, GravityFollowsTheFrameFactor) {
    struct Case {
        float factor;
        float drop;  // per tick per tick
    };
    // The drop is 0.02 divided by the square of the factor: a factor of 2 gives 0.005 and a factor
    // of 0.5 gives 0.08.
    for (const Case c : {Case{1.0f, 0.02f}, Case{2.0f, 0.005f}, Case{0.5f, 0.08f}}) {
        ShotRig r;
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        const uint64_t s = r.shot(100, 110, 14, 0.4f, 0, 0, 40);
        float vz = 0.0f, z = 14.0f, x = 100.0f;
        for (int k = 0; k < 5; ++k) {
            path_enemy_shot_update(r.ctx, s);
            // Gravity changes the speed first and the new speed then moves the shot, so the first
            // tick already falls by one drop. Five ticks fall 1 + 2 + 3 + 4 + 5 = 15 drops, which
            // is 0.3 at a factor of 1, from 14 to 13.7.
            vz -= c.drop;
            z += vz;
            x += 0.4f;
        }
        EXPECT_NEAR(pes_h::pvar_vec(r.ctx.table, s, psf::kVelocity)[2], -5 * c.drop, 1e-6f) << c.factor;
        EXPECT_NEAR(pes_h::f(r.moby(s).position.z), z, 1e-5f) << c.factor;
        EXPECT_NEAR(pes_h::f(r.moby(s).position.x), x, 1e-5f) << c.factor;
        EXPECT_FALSE(r.gone(s));
    }
}

TEST(PathEnemyShot, ItsLifeGivesTheSweepsAndTheBurst) {
    struct Case {
        int32_t life;
        int ticks;  // until it bursts
    };
    // A life of n of 1 or more lasts n ticks, the burst coming on the last. Lives of 0 and -5
    // burst on the first tick like a life of 1, so a life that starts too low cannot keep a shot
    // flying.
    for (const Case c : {Case{10, 10}, Case{2, 2}, Case{1, 1}, Case{0, 1}, Case{-5, 1}}) {
        ShotRig r;
        const uint64_t s = r.shot(100, 110, 16, 0.1f, 0, 0.02f, c.life);
        int k = 0;
        // The limit of 50 ends the loop if a shot never bursts; the count below then fails instead
        // of the test hanging.
        while (!r.gone(s) && k < 50) {
            ++k;
            const int32_t before = pes_h::pvar_i32(r.ctx.table, s, psf::kLife);
            path_enemy_shot_update(r.ctx, s);
            if (!r.gone(s)) {
                EXPECT_EQ(pes_h::pvar_i32(r.ctx.table, s, psf::kLife), before - 1) << c.life;
            } else if (before < 2) {
                EXPECT_EQ(pes_h::pvar_i32(r.ctx.table, s, psf::kLife), 0) << "no sweep, life 0";
            }
        }
        EXPECT_EQ(k, c.ticks) << c.life;
        EXPECT_TRUE(r.burst()) << c.life;
        EXPECT_EQ(r.game().moby_events.front().slot, s);
    }
}

TEST(PathEnemyShot, ALastLifeTickBurstsWithoutHurtingWhatItPasses) {
    ShotRig r;
    // The victim stands exactly where the tick's move of 0.4 ends, so a sweep would find it. With
    // a life of 1 the shot bursts without one.
    r.stand(kVictim, 100.4f, 110, 16);
    const uint64_t s = r.shot(100, 110, 16, 0.4f, 0, 0.02f, 1);
    path_enemy_shot_update(r.ctx, s);
    EXPECT_TRUE(r.gone(s));
    EXPECT_TRUE(r.burst());
    EXPECT_FALSE(r.damage_on(kVictim)) << "no sweep on its last tick";
}

TEST(PathEnemyShot, LeavingTheBoundsDropsItWithoutABurstOrAHit) {
    struct Case {
        const char* name;
        float x, y, z, vx, vy, vz;
        float camera_x, camera_y;
    };
    // Each row leaves by a single limit: 0.2 - 0.4 gives x -0.2, 0.1 - 0.4 gives y -0.3, and in
    // the third row the tick's gravity of 0.02 alone takes z from 0.01 to -0.01. In the last, x
    // 174.4 is 64.4 from the camera at 110.
    const Case cases[] = {
        {"x below 0", 0.2f, 20, 16, -0.4f, 0, 0.02f, 20, 20},
        {"y below 0", 20, 0.1f, 16, 0, -0.4f, 0.02f, 20, 20},
        {"z below 0", 20, 20, 0.01f, 0, 0, 0.0f, 20, 20},
        {"past 64 from the camera", 174, 110, 16, 0.4f, 0, 0.02f, 110, 110},
    };
    for (const Case& c : cases) {
        ShotRig r;
        r.hero_at(c.camera_x, c.camera_y, 8);
        const float nx = c.x + c.vx;
        // The victim is put at the end of the move, held at 0.1 or more in x and y. If the shot
        // were swept before its bounds are checked, the victim would be hurt.
        r.stand(kVictim, nx > 0 ? nx : 0.1f, c.y + c.vy > 0 ? c.y + c.vy : 0.1f, c.z);
        const uint64_t s = r.shot(c.x, c.y, c.z, c.vx, c.vy, c.vz, 10);
        path_enemy_shot_update(r.ctx, s);
        EXPECT_TRUE(r.gone(s)) << c.name;
        EXPECT_FALSE(r.burst()) << c.name;
        EXPECT_FALSE(r.damage_on(kVictim)) << c.name;
    }
    // 63.9 from the camera: still flying.
    ShotRig r;
    r.hero_at(110, 110, 8);
    const uint64_t s = r.shot(173.5f, 110, 16, 0.4f, 0, 0.02f, 10);
    path_enemy_shot_update(r.ctx, s);
    EXPECT_FALSE(r.gone(s));
}

TEST(PathEnemyShot, OnTheOctantsEdgeItFliesOnAndItsFourthLaneMovesToo) {
    struct Case {
        const char* name;
        float x, y, z, vx, vy, vz;
    };
    // Only a coordinate below 0 is out of bounds, so landing on 0 itself keeps the shot flying.
    // The rows that end at 0.5 check that a position between 0 and 1 is not taken as outside
    // either.
    const Case cases[] = {
        {"x lands on 0", 0.4f, 20, 16, -0.4f, 0, 0.02f},
        {"y lands on 0", 20, 0.4f, 16, 0, -0.4f, 0.02f},
        {"z lands on 0 (after the tick's gravity)", 20, 20, 0.02f, 0, 0, 0},
        {"x at 0.5", 0.9f, 20, 16, -0.4f, 0, 0.02f},
        {"y at 0.5", 20, 0.9f, 16, 0, -0.4f, 0.02f},
        {"z at 0.5", 20, 20, 0.52f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ShotRig r;
        r.hero_at(20, 20, 8);
        const uint64_t s = r.shot(c.x, c.y, c.z, c.vx, c.vy, c.vz, 10);
        // The throw leaves the fourth lane of the velocity at 0, so 0.25 is written in afterwards.
        // The position's fourth lane must go from 1 to 1.25, since the move adds all four lanes.
        pes_h::set_pvar_vec(r.ctx.table, s, psf::kVelocity, {c.vx, c.vy, c.vz, 0.25f});
        r.moby(s).position.w = pes_h::w(1.0f);
        path_enemy_shot_update(r.ctx, s);
        EXPECT_FALSE(r.gone(s)) << c.name;
        EXPECT_EQ(pes_h::f(r.moby(s).position.w), 1.25f) << c.name;
    }
}

TEST(PathEnemyShot, WhatItStrikes) {
    struct Case {
        const char* name;
        int32_t owner;     // the shot's owner
        uint64_t standing; // the moby on its way (0: none)
        float z;           // the flight height
        bool burst_first;  // bursts on the first tick
        bool victim_hurt;
    };
    const Case cases[] = {
        {"a moby on the way", kThrower, kVictim, 12, true, true},
        {"the thrower passed over", kVictim, kVictim, 12, false, false},
        {"an owner outside the table excludes nobody", 5000, kVictim, 12, true, true},
        {"an owner of -1 excludes nobody", -1, kVictim, 12, true, true},
        {"the floor", kThrower, 0, 8.1f, true, false},
        {"nothing", kThrower, 0, 12, false, false},
    };
    for (const Case& c : cases) {
        ShotRig r;
        if (c.standing != 0) r.stand(c.standing, 100.5f, 110, c.z);
        // An upward speed of 0.02 is cancelled by the first tick's gravity, so the shot flies
        // level. The row near the floor starts at -0.3 instead, which gravity makes -0.32: from
        // 8.1 it would end at 7.78 and so crosses the floor at 8.
        const uint64_t s = r.shot(100, 110, c.z, 0.5f, 0, c.z < 9 ? -0.3f : 0.02f, 10, c.owner);
        path_enemy_shot_update(r.ctx, s);
        EXPECT_EQ(r.gone(s), c.burst_first) << c.name;
        EXPECT_EQ(r.burst(), c.burst_first) << c.name;
        const std::optional<DamageRecord> d = r.damage_on(kVictim);
        ASSERT_EQ(d.has_value(), c.victim_hurt) << c.name;
        if (d) {
            EXPECT_EQ(d->source_kind, 1u);
            // The source is the shot's own slot, not its thrower; the owner serves only to leave a
            // moby out of the sweep.
            EXPECT_EQ(d->source, s);
            // The x and y of the direction are the shot's speeds, but z is always 1 here although
            // the shot flies level.
            EXPECT_EQ(d->direction, (Ps2Vec{pes_h::w(0.5f), pes_h::w(0.0f), ps2::kOne, Ps2Float::from_bits(0x45afdf66u)}));
            EXPECT_EQ(d->hit_kind, 0x00010001);
            EXPECT_EQ(d->strength, ps2::kOne);
            EXPECT_EQ(d->direction_present, 1u);
            EXPECT_EQ(d->hit_value, int16_t(kPathEnemyShotClass));
            EXPECT_EQ(d->byte_a, 1);
            EXPECT_EQ(d->byte_b, 1);
            // The victim's middle is at 100.5, and the shot ends short of it because it is moved
            // to the point where the sweep met the body.
            EXPECT_LT(pes_h::f(r.moby(s).position.x), 100.5f) << "the burst at the hit point";
        }
        if (c.z < 9 && c.burst_first) {
            EXPECT_NEAR(pes_h::f(r.moby(s).position.z), 8.0f, 1e-3f) << "the burst on the floor";
        }
    }
}

TEST(PathEnemyShot, TheSweepFallsBackOnTheSphereAroundItsEnd) {
    ShotRig r;
    // The ray from (100, 110, 12) to (101, 110, 12) passes 0.7 below a
    // moby of radius 0.4 at (101, 110, 12.7): the sphere of 0.5 at the end
    // reaches it.
    r.stand(kVictim, 101, 110, 12.7f);
    const HitTemplate m = path_enemy_shot_message(kThrower, pes_h::point(1, 0, 0));
    const Ps2Vec from = pes_h::point(100, 110, 12), to = pes_h::point(101, 110, 12);
    const SweepHit h = shot_sweep_hit(r.ctx, from, to, 0, 0.5f, true, kThrower, m);
    EXPECT_TRUE(h.hit);
    // When only the sphere touches, the answer is the end of the sweep itself, not a point on the
    // moby.
    EXPECT_EQ(h.point, to);
    EXPECT_TRUE(r.damage_on(kVictim));
    // A smaller sphere misses: no hit, and nothing is hurt.
    ShotRig q;
    // The moby is 0.7 from the end and its radius is 0.4. A sphere of 0.1 reaches only 0.5 in all,
    // while the 0.5 used above reaches 0.9.
    q.stand(kVictim, 101, 110, 12.7f);
    const SweepHit miss = shot_sweep_hit(q.ctx, from, to, 0, 0.1f, true, kThrower, m);
    EXPECT_FALSE(miss.hit);
    EXPECT_FALSE(q.damage_on(kVictim));
    // The sphere leaves the owner out too.
    ShotRig o;
    o.stand(kVictim, 101, 110, 12.7f);
    // Only the owner differs from the first sweep, so the missing hit comes from leaving that moby
    // out.
    EXPECT_FALSE(shot_sweep_hit(o.ctx, from, to, 0, 0.5f, true, kVictim, m).hit);
    // The level: the hit point itself.
    ShotRig f;
    const SweepHit floor = shot_sweep_hit(f.ctx, pes_h::point(100, 110, 9), pes_h::point(100, 110, 7), 0, 0.5f,
                                          false, 0, m);
    EXPECT_TRUE(floor.hit);
    EXPECT_NEAR(pes_h::f(floor.point.z), 8.0f, 1e-4f);
}

// ---- A headless run ------------------------------------------------------------------

// A thrower at (100, 110, 12) lobs a shot every 7 ticks toward a walker
// going along y at (106, 104..116, 8.5), in eight directions turning round;
// the shots fly, hit, burst or leave. One digest a tick, pinned.
struct ShotVolley : ShotRig {
    std::vector<uint64_t> shots;
    ShotVolley() {
        stand(kThrower, 100, 110, 12);
        stand(kVictim, 106, 104, 8.5f);
        ctx.seed = 0x2fa4c0u;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The walker's y goes from 104 to 115.9 and starts over every 120 ticks, so shots thrown
        // along the same line meet it in some rounds and pass it in others.
        place(kVictim, 106, 104 + 0.1f * static_cast<float>(t % 120), 8.5f);
        follow(kVictim);
        if (t % 7 == 0) {
            // The factor is an eighth of a turn, so eight throws go once round. The circle of 0.1
            // is added to a forward speed of 0.3, which keeps x between 0.2 and 0.4, so each shot
            // still heads toward the walker.
            const float a = 0.785398f * static_cast<float>(t / 7 % 8);
            const float vx = 0.3f + 0.1f * std::cos(a), vy = 0.1f * std::sin(a);
            const std::vector<bool> before = live();
            if (path_enemy_throw_shot(ctx, kThrower, pes_h::point(100, 110, 12), pes_h::point(vx, vy, 0.1f),
                                      30) == 1)
                shots.push_back(made_since(before));
        }
        // A shot's slot stays in the list after it has gone, so the slot and its class are checked
        // before each update. Shots are updated in the order they were thrown.
        for (uint64_t s : shots)
            if (!gone(s) && ctx.table[s].class_id == kPathEnemyShotClass) path_enemy_shot_update(ctx, s);
    }
};

const test::GoldenDigests kShotGoldens[] = {
    {"ShotVolley", 300, 0xfaa7709cfe000679,
     {0xcb32336286e66685, 0x905622de22aae427, 0x5f756263ef2a0d4d, 0x9fdc62da62119c94, 0xc28b140f46a83080,
      0x7026dc9241dfdc1f}},
};

TEST(PathEnemyShotHeadless, AVolleyRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<ShotVolley>(); };
    auto tick = [](std::unique_ptr<ShotVolley>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<ShotVolley>& v) {
        // Only dynamic slots are added, which is where the shots live. The thrower and the walker
        // do not go in themselves, but hits on the walker show through the damage records.
        for (uint64_t s = v->ctx.table.first_dynamic; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state);
        }
        d.add(v->ctx.seed, v->game().moby_events.size());
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.direction);
    };
    const auto digests = test::run_headless(build, tick, digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 300)));
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "ShotVolley", digests));
    // Over 100 different digests in 300 ticks shows that the scene really keeps changing; a run
    // that stood still would also be repeatable.
    EXPECT_GT(test::distinct_digests(digests), 100u);
    ShotVolley v;
    for (uint64_t t = 0; t < 300; ++t) v.tick(t);
    // Throws come at ticks 0, 7 and so on up to 294, which makes 43. More than 40 must succeed, so
    // slots have to be freed as the shots end.
    EXPECT_GT(v.shots.size(), 40u);
    EXPECT_TRUE(v.damage_on(kVictim)) << "the walker was hit";
}

}  // namespace
}  // namespace qz::game
