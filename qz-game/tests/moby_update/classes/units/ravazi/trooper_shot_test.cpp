// The ravazi trooper's shot: its spawn (fields, the back-off behind a wall,
// no slot), a shot at rest that still spins, smokes and counts down, the
// flight without a target, the pitch bending toward the aim point against a
// plain model, what it hits (a moby with its message, the owner passed over,
// an owner outside the table, the level), its life, the burst, its registry
// row and a headless run.
#include "qz-game/src/moby_update/classes/units/ravazi/trooper.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace rts = ravazi_trooper_shot_field;
namespace rth = creature_host;

constexpr uint64_t kShooter = 1, kStander = 2;

struct TrooperShotRig : test::UnitArena {
    TrooperShotRig() : UnitArena(3) {
        hero_at(100, 100, 8);
        // Both rows are first put out of the way at (60, 60, 30). The shooter is then moved to its
        // post, and the stander stays there until a test calls for it.
        for (uint64_t r : {kShooter, kStander}) {
            moby(r).class_id = 574;
            moby(r).state = 1;
            place(r, 60, 60, 30);
        }
        place(kShooter, 100, 110, 10);
        // A fixed seed makes the draws for the particles repeat from run to run.
        ctx.seed = 0x2d43c8u;
    }
    uint64_t fire(float x, float y, float z, float vx, float vy, float vz, int32_t life, uint64_t owner = kShooter,
                  float speed = 0.4f) {
        // The spawn reports only success, so the new shot's row is found by comparing the live
        // rows before and after.
        const std::vector<bool> before = live();
        // The heading follows the velocity, but speed is a separate argument: a velocity of (0.3,
        // 0.4, 0) has length 0.5 while the speed stays at its default of 0.4.
        const float yaw = creature_angle_of(vx, vy);
        EXPECT_TRUE(trooper_spawn_shot(ctx, yaw, speed, 0.75f, rth::point(vx, vy, vz), rth::point(x, y, z, 1.0f), owner,
                                       life));
        return made_since(before);
    }
    float f(uint64_t s, uint64_t at) { return rth::pvar_f32(ctx.table, s, at); }
    int32_t i(uint64_t s, uint64_t at) { return rth::pvar_i32(ctx.table, s, at); }
    std::optional<DamageRecord> damage_on(uint64_t row) {
        // No entry means that the row has not been hit. Otherwise the record is returned as a
        // copy, so later changes to the table do not reach it.
        const std::optional<uint8_t> e = damage_current_entry(ctx.table, game().damage_table, row);
        if (!e) return std::nullopt;
        return game().damage_table.records.at(*e);
    }
};

TEST(RavaziTrooperShot, TheSpawnWritesItsFieldsAndNoSlotMakesNone) {
    TrooperShotRig r;
    r.game().frame_time_factor = Ps2Float::from_host(2.0f);
    const uint64_t s = r.fire(100, 108, 10, 0.3f, -0.4f, 0, 30);
    const MobyRecord& m = r.moby(s);
    EXPECT_EQ(m.class_id, kRavaziTrooperShotClass);
    EXPECT_EQ(m.state, kRavaziShotFlying);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.spawn_mark, 126);
    ASSERT_GE(m.pvars.size(), rts::kSize);
    EXPECT_EQ(rth::pvar_vec(r.ctx.table, s, rts::kVelocity), (rth::Vec4{0.3f, -0.4f, 0, 0}));
    EXPECT_FLOAT_EQ(rth::f(m.rotation.z), std::atan2(-0.4f, 0.3f));
    EXPECT_EQ(r.i(s, rts::kLife), 60) << "30 frames at the factor 2";
    EXPECT_FLOAT_EQ(r.f(s, rts::kValue), 0.75f);
    EXPECT_FLOAT_EQ(r.f(s, rts::kSpeed), 0.4f);
    EXPECT_EQ(r.i(s, rts::kOwner), int32_t(kShooter));
    EXPECT_EQ(m.position, rth::point(100, 108, 10, 1.0f));
    // Fills the dynamic rows and sets the free count to match, so the spawn finds no slot by
    // either and has to return false.
    for (uint64_t k = r.ctx.table.first_dynamic; k < r.ctx.table.size(); ++k) r.moby(k).state = 1;
    r.ctx.table.free_count = 0;
    EXPECT_FALSE(trooper_spawn_shot(r.ctx, 0, 0.4f, 0.75f, rth::point(1, 0, 0), rth::point(100, 100, 10), kShooter, 30));
}

TEST(RavaziTrooperShot, AMuzzleBehindAWallBacksOffAndBurstsAtOnce) {
    TrooperShotRig r;
    // The shooter stands at y 158 and the muzzle at y 162 with the wall between them. The shot is
    // drawn back to y 160 with no life and no speed left.
    r.place(kShooter, 100, 158, 10);
    const uint64_t s = r.fire(100, 162, 10, 0, 0.4f, 0, 30);
    EXPECT_EQ(r.i(s, rts::kLife), 0);
    EXPECT_EQ(r.f(s, rts::kSpeed), 0.0f);
    EXPECT_NEAR(rth::f(r.moby(s).position.y), 160.0f, 1e-3f);
    EXPECT_EQ(rth::f(r.moby(s).position.w), 1.0f) << "the spawn's w";
    // The first update only changes the state. The sound and the removal come with the second, so
    // the burst takes two ticks.
    ravazi_trooper_shot_update(r.ctx, s);
    EXPECT_EQ(r.moby(s).state, kRavaziShotBursting);
    EXPECT_TRUE(r.game().moby_events.empty());
    ravazi_trooper_shot_update(r.ctx, s);
    EXPECT_TRUE(r.gone(s));
    EXPECT_FALSE(r.game().moby_events.empty()) << "the burst's sound";
}

TEST(RavaziTrooperShot, AShotAtRestSpinsSmokesAndCountsDown) {
    TrooperShotRig r;
    const uint64_t s = r.fire(110, 100, 12, 0, 0, 0, 20);
    const Ps2Vec at = r.moby(s).position;
    for (int k = 1; k <= 5; ++k) {
        const uint32_t seed = r.ctx.seed;
        ravazi_trooper_shot_update(r.ctx, s);
        EXPECT_EQ(r.i(s, rts::kLife), 20 - k);
        // Two particles a tick with two draws each make four steps, and spawning adds one step for
        // each particle, six in all.
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 6) << "four draws, a step for each particle";
    }
    EXPECT_EQ(r.moby(s).position.x, at.x);
    EXPECT_EQ(r.moby(s).position.y, at.y);
    // The spin does not depend on the speed: five ticks of about 0.1047 give about 0.524.
    EXPECT_NEAR(rth::f(r.moby(s).rotation.x), 5 * 0.104719765f, 1e-5f);
    // Five ticks with two particles each, the flame and the smoke.
    EXPECT_EQ(r.game().particle_types.counts.at(4), 10u);
}

TEST(RavaziTrooperShot, TheFlameAndTheSmokeBehindIt) {
    TrooperShotRig r;
    ParticleSystem particles;
    r.run.install(r.ctx, &particles);
    r.ctx.hero.state_kind = 24;
    // The hero's motion is added to the shot's, in full for x and y but only 0.35 of it for z, so
    // 0.1 becomes 0.035.
    r.ctx.hero.frame_displacement = rth::point(0.01f, 0.02f, 0.1f, 0.0f);
    const uint64_t s = r.fire(100, 100, 12, 0.3f, 0.4f, 0, 30);
    const uint32_t before = r.ctx.seed;
    ravazi_trooper_shot_update(r.ctx, s);
    ASSERT_EQ(r.run.particles.type04.size(), 2u);
    const Type04Params& flame = r.run.particles.type04[0];
    const Type04Params& smoke = r.run.particles.type04[1];
    uint32_t seed = before;
    // The order of the draws matters: the first gives the flame's frames and the second its
    // growth, both from the upper 16 bits.
    const uint32_t r1 = rand_next(seed) >> 16, r2 = rand_next(seed) >> 16;
    // The new position (100.31, 100.42, 12.035) less 0.2 along the velocity
    // (0.3, 0.4, 0) of length 0.5.
    const float yaw = std::atan2(0.4f, 0.3f);
    const rth::Vec4 p{100.0f + 0.3f + 0.01f, 100.0f + 0.4f + 0.02f, 12.0f + 0.0f + 0.35f * 0.1f, 1.0f};
    // 0.2 back along a velocity of length 0.5 is a factor of 0.4, so the particles start at about
    // (100.19, 100.26, 12.035).
    const rth::Vec4 trail{p[0] - 0.4f * 0.3f, p[1] - 0.4f * 0.4f, p[2], p[3]};
    // With cos 0.6 and sin 0.8 this gives 0.01 - 0.12 + 0.3 = 0.19 for x and 0.02 - 0.16 + 0.4 =
    // 0.26 for y.
    const rth::Vec4 v{0.01f - 0.5f * 0.4f * host::cos_f32(yaw) + 0.3f, 0.02f - 0.5f * 0.4f * host::sin_f32(yaw) + 0.4f,
                      0.35f * 0.1f, 0.0f};
    for (const Type04Params* q : {&flame, &smoke}) {
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(rth::vec(q->position)[k], trail[k], 1e-5f) << k;
            EXPECT_NEAR(rth::vec(q->velocity)[k], v[k], 1e-6f) << k;
        }
        EXPECT_EQ(q->start_size, 40);
    }
    EXPECT_EQ(flame.colour_a, 0x6f00afffu);
    EXPECT_EQ(flame.colour_b, 0x000000ffu);
    // Three bits plus 15 give 15 to 22 frames, and four bits plus 20 a growth of 20 to 35.
    EXPECT_EQ(flame.frames, int32_t((r1 & 7u) + 15u));
    EXPECT_EQ(flame.growth, int16_t((r2 & 15u) + 20u));
    EXPECT_EQ(flame.blend_index, 1);
    EXPECT_EQ(smoke.colour_a, 0x1fffffffu);
    EXPECT_EQ(smoke.colour_b, 0x004f4f4fu);
    // The recording particles take one step a spawn: the smoke's two draws
    // follow the flame's.
    rand_next(seed);
    const uint32_t r3 = rand_next(seed) >> 16, r4 = rand_next(seed) >> 16;
    // The smoke lasts longer and grows faster: 30 to 60 frames, and a growth of 50 to 75.
    EXPECT_EQ(smoke.frames, int32_t((r3 & 0x7fffu) % 31u + 30u));
    EXPECT_EQ(smoke.growth, int16_t((r4 & 0x7fffu) % 26u + 50u));
    EXPECT_EQ(smoke.blend_index, 0);
}

TEST(RavaziTrooperShot, ABlockShorterThan48BytesIsLeftAlone) {
    for (const size_t length : {size_t{47}, size_t{48}}) {
        TrooperShotRig r;
        const uint64_t s = r.fire(100, 100, 12, 0.3f, 0, 0, 30);
        r.moby(s).pvars.resize(length);
        const Ps2Vec at = r.moby(s).position;
        ravazi_trooper_shot_update(r.ctx, s);
        // One check for both lengths: at 47 bytes the shot must not have moved, and at 48, the
        // shortest block accepted, it must have.
        EXPECT_EQ(r.moby(s).position == at, length < 48) << length;
    }
}

TEST(RavaziTrooperShot, WithoutATargetItFliesStraightWithTheHerosMotion) {
    TrooperShotRig r;
    r.ctx.hero.state_kind = 24;  // not targeted
    r.ctx.hero.frame_displacement = rth::point(0.01f, 0.02f, 0.1f);
    const uint64_t s = r.fire(100, 100, 12, 0.3f, 0, 0, 30);
    for (int k = 0; k < 8; ++k) ravazi_trooper_shot_update(r.ctx, s);
    // Without a target the pitch is left at 0. The climb in z comes from the hero's motion alone,
    // 8 * 0.035 = 0.28.
    EXPECT_EQ(rth::f(r.moby(s).rotation.y), 0.0f);
    EXPECT_NEAR(rth::f(r.moby(s).position.x), 100 + 8 * 0.31f, 1e-4f);
    EXPECT_NEAR(rth::f(r.moby(s).position.y), 100 + 8 * 0.02f, 1e-4f);
    EXPECT_NEAR(rth::f(r.moby(s).position.z), 12 + 8 * 0.035f, 1e-4f);
}

// The pitch law written out: e = wrap(-a - pitch), the damped rate limited
// to half a degree and to |e|.
TEST(RavaziTrooperShot, ThePitchBendsTowardTheAimPointAsThePlainModelSays) {
    TrooperShotRig r;
    r.hero_at(130, 100, 16);  // above and ahead: the aim point is its head point
    const uint64_t s = r.fire(100, 100, 10, 0.4f, 0, 0, 60);
    float pitch = 0.0f, rate = 0.0f;
    rth::Vec4 p = rth::vec(r.moby(s).position);
    for (int k = 0; k < 30; ++k) {
        ravazi_trooper_shot_update(r.ctx, s);
        // x advances by the full 0.4 whatever the pitch, and the angle is then taken from the new
        // x but the old height.
        p[0] += 0.4f;
        const float dx = 130.0f - p[0], dy = 0.0f;
        const float a = host::atan2_f32(17.0f - p[2], host::sqrt_f32(dx * dx + dy * dy));
        // In the first tick a is atan2(7, 29.6), about 0.232, so e is about -0.232. The ratio is
        // cut to -1, and rate and pitch both become about -0.000218.
        const float e = wrap_angle(-a - pitch);
        rate = rate - 0.00087266474f * rate + 0.00021816618f * std::clamp(e / 0.15707964f, -1.0f, 1.0f);
        // The second limit keeps a step from being larger than the remaining error, so the pitch
        // cannot swing past the aim.
        rate = std::clamp(std::clamp(rate, -0.008726647f, 0.008726647f), -std::fabs(e), std::fabs(e));
        pitch = wrap_angle(pitch + rate);
        // A negative pitch points upward, so subtracting the sine raises the shot.
        p[2] -= 0.4f * host::sin_f32(pitch);
        ASSERT_EQ(rth::f(r.moby(s).rotation.y), pitch) << k;
        ASSERT_EQ(rth::f(r.moby(s).position.z), p[2]) << k;
    }
    EXPECT_GT(rth::f(r.moby(s).position.z), 10.2f) << "it climbed";
}

TEST(RavaziTrooperShot, WhatItStrikes) {
    struct Case {
        const char* name;
        uint64_t owner;
        // The start height also picks the velocity: below 9 the shot dips by 0.05 a tick toward
        // the floor, otherwise it flies level.
        float z;
        bool hurt;
        bool bursting;
    };
    // The owner is skipped by its row number. 9000 is no row of the table, so it must not be used
    // to look one up, and the stander is hit as usual.
    const Case cases[] = {
        {"a moby ahead", kShooter, 12, true, true},
        {"its owner passed over", kStander, 12, false, false},
        {"an owner outside the table hides nobody", 9000, 12, true, true},
        {"the floor within the sphere", kShooter, 8.1f, false, true},
    };
    for (const Case& c : cases) {
        TrooperShotRig r;
        r.ctx.hero.state_kind = 24;
        // Half a unit ahead of the shot, within reach of its first step of 0.4.
        r.stand(kStander, 110.5f, 100, 12);
        const uint64_t s = r.fire(110, 100, c.z, 0.4f, 0, c.z < 9 ? -0.05f : 0.0f, 30, c.owner);
        ravazi_trooper_shot_update(r.ctx, s);
        EXPECT_EQ(r.moby(s).state == kRavaziShotBursting, c.bursting) << c.name;
        const std::optional<DamageRecord> d = r.damage_on(kStander);
        ASSERT_EQ(d.has_value(), c.hurt) << c.name;
        if (d) {
            EXPECT_EQ(d->source_kind, 1u);
            // The message names the shot's own row as its source, not the trooper that fired it.
            EXPECT_EQ(d->source, s);
            EXPECT_EQ(d->direction, (Ps2Vec{rth::w(1.0f), rth::w(0.0f), ps2::kOne, Ps2Float::from_bits(0x45afdf66u)}));
            EXPECT_EQ(d->hit_kind, 0x00010001);
            EXPECT_EQ(d->strength, ps2::kOne);
            EXPECT_EQ(d->hit_value, int16_t(kRavaziTrooperShotClass));
            EXPECT_EQ(d->byte_a, 1);
            EXPECT_EQ(d->byte_b, 1);
        }
    }
}

TEST(RavaziTrooperShot, ItsLife) {
    for (const int32_t life : {11, 2, 1, 0}) {
        TrooperShotRig r;
        r.ctx.hero.state_kind = 24;
        // At 0.05 a tick even the longest life covers only 0.55 units, so the shot ends by its
        // life and not by a hit.
        const uint64_t s = r.fire(100, 100, 12, 0.05f, 0, 0, life);
        int ticks = 0;
        while (r.moby(s).state == kRavaziShotFlying && ticks < 50) {
            ravazi_trooper_shot_update(r.ctx, s);
            ++ticks;
        }
        // A life of 0 still needs one update to start the burst, the same as a life of 1, and the
        // counter stops at 0 without going negative.
        EXPECT_EQ(ticks, std::max(life, 1)) << life;
        EXPECT_EQ(r.i(s, rts::kLife), 0) << life;
    }
}

TEST(RavaziTrooperShot, TheRegistryRowRunsTheShot) {
    const auto routines = unit_routines();
    // Without this flag a missing row would let the test pass, since the comparison in the loop
    // would never run.
    bool found = false;
    for (size_t k = 0; k < kUnitCount; ++k)
        if (kUnitRows[k].name == "U130 833") {
            EXPECT_EQ(routines[k], &ravazi_trooper_shot_update);
            found = true;
        }
    EXPECT_TRUE(found);
}

// ---- A headless run ------------------------------------------------------------------

// A shooter at (100, 110, 10) fires every 9 ticks at the hero walking along
// x at (104..128, 100, 8); the hero moves, the shots bend, hit or burst.
struct ShotSalvo : TrooperShotRig {
    std::vector<uint64_t> shots;
    // A bystander near the line of fire, so that some shots can hit a moby on their way to the
    // hero.
    ShotSalvo() { stand(kStander, 112, 104, 8.5f); }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float x = 104.0f + 0.08f * static_cast<float>(t % 300);
        // The same 0.08 by which x grows each tick, so the motion the shots take over agrees with
        // the hero's walk.
        ctx.hero.frame_displacement = rth::point(0.08f, 0, 0);
        hero_at(x, 100, 8);
        if (t % 9 == 0) {
            // From the shooter at (100, 110) to the hero at (x, 100): at tick 0 the direction is
            // (4, -10).
            const float a = creature_angle_of(x - 100.0f, -10.0f);
            const std::vector<bool> before = live();
            // A spawn without a free slot is passed over and the salvo goes on.
            if (trooper_spawn_shot(ctx, a, 0.4f, 0.75f, rth::point(0.4f * std::cos(a), 0.4f * std::sin(a), 0),
                                   rth::point(100, 109, 9.5f, 1.0f), kShooter, 40))
                shots.push_back(made_since(before));
        }
        // Rows of burst shots stay in the list, so a row is updated only while it is live and
        // still holds a shot.
        for (uint64_t s : shots)
            if (!gone(s) && moby(s).class_id == kRavaziTrooperShotClass) ravazi_trooper_shot_update(ctx, s);
    }
};

const test::GoldenDigests kSalvoGoldens[] = {
    {"ShotSalvo", 300, 0xd1c4d6795d780eb5,
     {0x483e512c573cf0c3, 0x1de4f2b78d64d145, 0xbb83160ab1c791bb, 0x1f365af9c044e852, 0x6bfa2cb138409f08,
      0x6a255841773b6433}},
};

TEST(RavaziTrooperShotHeadless, ASalvoRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<ShotSalvo>(); };
    auto tick = [](std::unique_ptr<ShotSalvo>& v, uint64_t t) { v->tick(t); };
    // Takes in the whole dynamic part of the table, so the shots are covered whichever rows they
    // get. The seed stands for the draws made so far, and the damage records for who was hit by
    // which row.
    auto digest = [](Digest& d, const std::unique_ptr<ShotSalvo>& v) {
        for (uint64_t s = v->ctx.table.first_dynamic; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state);
        }
        d.add(v->ctx.seed, v->game().moby_events.size());
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source);
    };
    const auto digests = test::run_headless(build, tick, digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 300)));
    EXPECT_TRUE(test::matches_golden(kSalvoGoldens, "ShotSalvo", digests));
    // More than half of the 300 ticks must differ, so a salvo that stopped firing could not pass
    // by repeating itself.
    EXPECT_GT(test::distinct_digests(digests), 150u);
}

}  // namespace
}  // namespace qz::game
