// Level 13's fire pod and its fireballs: the hits a pod takes and ignores,
// the wobble of a survivable hit, the burst at a hit that reaches the health
// (fireballs thrown, live ones marked), the growing blast sphere, the fade,
// the hidden sparking and the removal 21 ticks later; a fireball's flight
// against a plain model, its shrink in the last quarter of its life, its end
// below height 0 and at the end of its life, the walls a live one bursts on
// and a thrown one flies through, the trail's draws; and a pinned headless
// run of a pod burst.
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

namespace zpod_pv = zidedi_fire_pod_pvar;
namespace zfb = zidedi_fireball_pvar;
namespace zpod_h = creature_host;

constexpr uint64_t kFirePodA = 4, kFirePodB = 5, kFireballRow = 6;

struct FirePodRig : test::ZidediCreatureField {
    uint64_t frame = 1;
    FirePodRig() : ZidediCreatureField(8) {
        fire_pod(kFirePodA, 100, 100, 5.0f);
        hero_at(130, 140);
    }
    // A hit of the kind bits on the row, aimed at `target`: a marked push
    // of level 1 (a reaction that leaves the damage to the pod), or a plain
    // hit (reaction code 1, which empties the health).
    void pod_hit(uint64_t row, float strength, int32_t kind, uint64_t target, bool plain = false) {
        hit(row, strength, !plain);
        DamageRecord& r = game().damage_table.records.at(moby(row).damage_slot);
        r.hit_kind = kind;
        r.target = target;
        r.byte_a = 1;
        r.byte_b = 0;
    }
    void tick_pod(uint64_t row = kFirePodA) {
        ctx.frame = frame++;
        zidedi_fire_pod_update(ctx, row);
    }
    void tick_ball(uint64_t row = kFireballRow) {
        ctx.frame = frame++;
        zidedi_fire_pod_fireball_update(ctx, row);
    }
    float health(uint64_t row = kFirePodA) { return zpod_h::pvar_f32(ctx.table, row, zpod_pv::kHealth); }
    // A fireball of the row at the point with the velocity, spin rates,
    // life and base scale; live when `live`.
    void ball(float x, float y, float z, zpod_h::Vec4 v, int16_t life, bool live, float base = 2.0f) {
        MobyRecord& m = moby(kFireballRow);
        m.class_id = kZidediFireballClass;
        m.state = 1;
        m.scene_state = live ? 1 : 0;
        m.pvars.assign(zfb::kBlock, 0);
        m.scale = zpod_h::w(base);
        m.rotation = zpod_h::point(3.0f, -3.0f, 0.0f);
        place(kFireballRow, x, y, z);
        pvar_write_vec4(ctx.table, kFireballRow, zfb::kVelocity, zpod_h::words(v));
        zpod_h::set_pvar_f32(ctx.table, kFireballRow, zfb::kSpinX, 0.3f);
        zpod_h::set_pvar_f32(ctx.table, kFireballRow, zfb::kSpinY, -0.2f);
        pvar_write_u16(ctx.table, kFireballRow, zfb::kLife, static_cast<uint16_t>(life));
        pvar_write_u16(ctx.table, kFireballRow, zfb::kInitialLife, static_cast<uint16_t>(life));
        zpod_h::set_pvar_f32(ctx.table, kFireballRow, zfb::kBaseScale, base);
    }
    std::vector<uint64_t> fireballs() const {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == kZidediFireballClass && ctx.table[s].state < moby_state::kRemovedStatic)
                out.push_back(s);
        return out;
    }
};

TEST(ZidediFirePod, TheRowsRunThePodAndItsFireballs) {
    EXPECT_EQ(test::only_row_routine("U417"), &zidedi_fire_pod_update);
    EXPECT_EQ(test::only_row_routine("U417 fireball"), &zidedi_fire_pod_fireball_update);
}

// Each case: a standing pod of the health takes one hit and one tick runs.
TEST(ZidediFirePod, HitsLowerTheHealthWobbleOrBurst) {
    struct Case {
        const char* what;
        float health, strength;
        int32_t kind;
        bool own;  // aimed at the pod
        bool plain;
        float health_after;
        bool burst, wobble;
    };
    const Case cases[] = {
        {"a weaker hit", 5.0f, 2.0f, 0x10000, true, false, 3.0f, false, true},
        {"damage equal to health", 5.0f, 5.0f, 0x10000, true, false, 0.0f, true, false},
        {"a stronger hit", 2.0f, 3.0f, 0x10000, true, false, 0.0f, true, false},
        {"a plain weak hit empties the health", 5.0f, 0.5f, 0x10000, true, true, 0.0f, true, false},
        {"only bit 0x1", 2.0f, 1.0f, 0x1, true, false, 1.0f, false, true},
        {"bit 0x200000", 5.0f, 1.0f, 0x200000, true, false, 4.0f, false, true},
        {"bit 0x100000", 5.0f, 4.5f, 0x100000, true, false, 0.5f, false, true},
        {"no wanted bit", 5.0f, 9.0f, 0x4, true, false, 5.0f, false, false},
        {"bit 0x800000 alone", 5.0f, 9.0f, 0x800000, true, false, 5.0f, false, false},
        {"aimed elsewhere", 5.0f, 9.0f, 0x10000, false, false, 5.0f, false, false},
    };
    for (const Case& c : cases) {
        FirePodRig r;
        zpod_h::set_pvar_f32(r.ctx.table, kFirePodA, zpod_pv::kHealth, c.health);
        r.moby(kFirePodA).rotation = zpod_h::point(0.5f, -0.25f, 1.0f);
        r.moby(kFirePodA).flags = moby_flag::kCollected;
        r.pod_hit(kFirePodA, c.strength, c.kind, c.own ? kFirePodA : kFirePodB, c.plain);
        const uint32_t before = r.ctx.seed;
        r.tick_pod();
        const MobyRecord& m = r.moby(kFirePodA);
        EXPECT_FLOAT_EQ(r.health(), c.health_after) << c.what;
        EXPECT_EQ(m.state, c.burst ? 1 : 0) << c.what;
        EXPECT_EQ(m.damage_slot, 255) << c.what;
        const float wob = 0.0349066f;
        if (c.wobble) {
            EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 2u) << c.what << ": the wobble draws twice";
            EXPECT_LE(std::fabs(zpod_h::f(m.rotation.x)), wob) << c.what;
            EXPECT_LE(std::fabs(zpod_h::f(m.rotation.y)), wob) << c.what;
            EXPECT_NE(zpod_h::f(m.rotation.x), 0.5f * 0.7f) << c.what;
            EXPECT_EQ(m.pvars[zpod_pv::kFlashStrength], 250) << c.what;
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kFirePodA, zpod_pv::kHitTimer), 60) << c.what;
        } else if (!c.burst) {
            EXPECT_EQ(r.ctx.seed, before) << c.what << ": no hit, no draw";
            EXPECT_FLOAT_EQ(zpod_h::f(m.rotation.x), 0.5f * 0.7f) << c.what << ": the wobble dies away";
            EXPECT_FLOAT_EQ(zpod_h::f(m.rotation.y), -0.25f * 0.7f) << c.what;
            EXPECT_FLOAT_EQ(zpod_h::f(m.rotation.z), 1.0f) << c.what;
        }
        EXPECT_EQ(m.flags & moby_flag::kCollected, c.burst ? 0 : moby_flag::kCollected) << c.what;
        if (c.burst) {
            EXPECT_EQ(m.pvars[zpod_pv::kFlashStrength], 120) << c.what;
        }
    }
}

TEST(ZidediFirePod, TheBurstThrowsFifteenFireballsOfWhichFiveAreLive) {
    FirePodRig r;
    r.moby(kFirePodA).flags = moby_flag::kCollected;
    r.pod_hit(kFirePodA, 5.0f, 0x10000, kFirePodA);
    r.tick_pod();
    const std::vector<uint64_t> balls = r.fireballs();
    ASSERT_EQ(balls.size(), 15u);
    int live = 0, faint = 0;
    for (uint64_t b : balls) {
        const MobyRecord& m = r.moby(b);
        live += m.scene_state == 1 ? 1 : 0;
        faint += m.alpha < 128 ? 1 : 0;
        EXPECT_LE(m.scene_state, 1);
        EXPECT_GE(m.alpha, 64);
        EXPECT_LE(m.alpha, 128);
        EXPECT_EQ(m.colour[0], 0x20);
        EXPECT_EQ(m.colour[1], 0x60);
        EXPECT_EQ(m.colour[2], 0x10);
        EXPECT_FLOAT_EQ(zpod_h::f(m.position.z), 9.0f) << "thrown from 1 above the pod";
        EXPECT_GE(pvar_read_u16(r.ctx.table, b, zfb::kLife), 60);
        EXPECT_LE(pvar_read_u16(r.ctx.table, b, zfb::kLife), 120);
    }
    EXPECT_EQ(live, 5) << "the second ring and the one toward the hero";
    EXPECT_GT(faint, 0) << "a random opacity, not the spawn's 128";
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    const MobyEvent& ev = r.game().moby_events[0];
    EXPECT_EQ(ev.slot, kFirePodA);
    EXPECT_EQ(ev.sound, 0);
    EXPECT_EQ(ev.kind, 0u);
    EXPECT_EQ(r.moby(kFirePodA).flags & moby_flag::kCollected, 0);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFirePodA, zpod_pv::kBurstCounter), 0u);
}

// A burst pod fades for 11 ticks (alpha x 7 / 8), hides for 10 more and is
// removed on the 21st; the blast sphere grows from 0.5 by 0.2 a tick.
TEST(ZidediFirePod, ABurstPodFadesHidesAndIsRemovedAfter21Ticks) {
    FirePodRig r;
    r.pod_hit(kFirePodA, 5.0f, 0x10000, kFirePodA);
    r.tick_pod();
    uint32_t alpha = 128;
    for (int e = 0; e <= 20; ++e) {
        ASSERT_FALSE(r.gone(kFirePodA)) << e;
        r.tick_pod();
        const MobyRecord& m = r.moby(kFirePodA);
        if (e <= 10) {
            alpha = (alpha * 7) >> 3;
            EXPECT_EQ(m.alpha, alpha) << e;
            EXPECT_EQ(m.flags & 0x41, 0) << e;
        } else {
            EXPECT_EQ(m.flags & 0x41, 0x41) << e;
            EXPECT_EQ(m.alpha, alpha) << e << ": no fade once hidden";
        }
    }
    EXPECT_TRUE(r.gone(kFirePodA));
}

TEST(ZidediFirePod, TheBlastSphereReachesAMobyAsItGrows) {
    // A solid moby of radius 0.4 whose centre is 2.6 from the blast's centre
    // (1 above the pod) is reached when the radius e / 20 x 4 + 0.5 passes
    // 2.6 less its 0.4: at e = 9.
    FirePodRig r;
    r.stand(kFirePodB, 102.6f, 100, 9);
    r.pod_hit(kFirePodA, 5.0f, 0x10000, kFirePodA);
    r.tick_pod();
    int first = -1;
    for (int e = 0; e <= 20 && first < 0; ++e) {
        r.moby(kFirePodB).damage_slot = 255;
        r.tick_pod();
        if (r.moby(kFirePodB).damage_slot != 255) first = e;
    }
    ASSERT_NE(r.moby(kFirePodB).damage_slot, 255);
    // The offer: strength 4 of the pod, the blast's kinds, reaction class 2,
    // severity 1, pushed away from the centre.
    const DamageRecord& got = r.game().damage_table.records.at(r.moby(kFirePodB).damage_slot);
    EXPECT_EQ(got.target, kFirePodB);
    EXPECT_EQ(got.source, kFirePodA);
    EXPECT_EQ(got.hit_kind, 0x830001);
    EXPECT_FLOAT_EQ(zpod_h::f(got.strength), 4.0f);
    EXPECT_EQ(got.byte_a, 2);
    EXPECT_EQ(got.byte_b, 1);
    EXPECT_GT(zpod_h::f(got.direction.x), 0.0f);
    EXPECT_EQ(first, 9) << "radius 2.3 + 0.4 reaches 2.6, where 2.1 + 0.4 fell short";
}

TEST(ZidediFirePod, AnInertPodUnder116BytesTakesNoHit) {
    FirePodRig r;
    r.moby(kFirePodA).pvars.resize(zpod_pv::kBlock - 1);
    r.moby(kFirePodA).rotation = zpod_h::point(0.5f, 0.5f, 0.0f);
    r.pod_hit(kFirePodA, 9.0f, 0x10000, kFirePodA);
    const uint8_t slot = r.moby(kFirePodA).damage_slot;
    r.tick_pod();
    EXPECT_EQ(r.moby(kFirePodA).state, 0);
    EXPECT_EQ(r.moby(kFirePodA).damage_slot, slot);
    EXPECT_FLOAT_EQ(zpod_h::f(r.moby(kFirePodA).rotation.x), 0.5f);
    EXPECT_TRUE(r.fireballs().empty());
}

float fire_test_wrap(float x) {
    const float pi = 3.1415927f;
    if (x >= pi || std::isnan(x)) return (x + -pi) + -pi;
    if (x < -pi) return (x + pi) + pi;
    return x;
}

// A thrown fireball high above the floor against a plain model of its
// flight: move, then fall, spin wrapped; full scale until its life drops
// below a quarter, then down linearly; removed at the end of its life.
TEST(ZidediFireball, FliesSpinsAndShrinksAsAPlainModel) {
    FirePodRig r;
    const int16_t life = 41;  // a quarter of 10
    r.ball(110, 110, 30, {0.05f, -0.02f, 0.1f, 0.0f}, life, false, 2.0f);
    float x = 110, y = 110, z = 30, vz = 0.1f, rx = 3.0f, ry = -3.0f;
    for (int k = 0; k < life - 1; ++k) {
        const int32_t remaining = life - k;
        r.tick_ball();
        ASSERT_FALSE(r.gone(kFireballRow)) << k;
        x += 0.05f;
        y += -0.02f;
        z += vz;
        vz -= 0.0040555564f;
        rx = fire_test_wrap(rx + 0.3f);
        ry = fire_test_wrap(ry + -0.2f);
        const MobyRecord& m = r.moby(kFireballRow);
        EXPECT_FLOAT_EQ(zpod_h::f(m.position.x), x) << k;
        EXPECT_FLOAT_EQ(zpod_h::f(m.position.y), y) << k;
        EXPECT_FLOAT_EQ(zpod_h::f(m.position.z), z) << k;
        EXPECT_FLOAT_EQ(zpod_h::f(m.rotation.x), rx) << k;
        EXPECT_FLOAT_EQ(zpod_h::f(m.rotation.y), ry) << k;
        const float scale = remaining < 10 ? static_cast<float>(remaining) * 2.0f / 10.0f : 2.0f;
        EXPECT_FLOAT_EQ(zpod_h::f(m.scale), scale) << k;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kFireballRow, zfb::kLife), remaining - 1) << k;
    }
    r.tick_ball();
    EXPECT_TRUE(r.gone(kFireballRow)) << "removed when its life is down to 1";
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kFireballRow, zfb::kLife), 0);
}

TEST(ZidediFireball, LeavingThePositiveOctantRemovesIt) {
    struct Case {
        const char* what;
        zpod_h::Vec4 at, v;
        bool gone;
    };
    const Case cases[] = {
        {"x below 0", {0.01f, 5, 5, 1}, {-0.02f, 0, 0, 0}, true},
        {"y below 0", {5, 0.01f, 5, 1}, {0, -0.02f, 0, 0}, true},
        {"z below 0", {5, 5, 0.003f, 1}, {0, 0, -0.005f, 0}, true},
        {"z above 0 falling", {5, 5, 0.003f, 1}, {0, 0, 0, 0}, false},
        {"z exactly 0", {5, 5, 0.0040555564f, 1}, {0, 0, -0.0040555564f, 0}, false},
    };
    for (const Case& c : cases) {
        FirePodRig r;
        r.ball(c.at[0], c.at[1], c.at[2], c.v, 100, false);
        r.tick_ball();
        EXPECT_EQ(r.gone(kFireballRow), c.gone) << c.what;
    }
}

// Through the wall at y = 160: a live fireball bursts on it, a thrown one
// flies on.
TEST(ZidediFireball, OnlyALiveFireballBurstsOnAWall) {
    for (const bool live : {false, true}) {
        FirePodRig r;
        r.ball(120, 159.9f, 12.5f, {0, 0.3f, 0, 0}, 100, live);
        r.tick_ball();
        EXPECT_EQ(r.gone(kFireballRow), live) << live;
        EXPECT_GT(zpod_h::f(r.moby(kFireballRow).position.y), 160.0f) << live;
    }
}

// Four particles a tick: entry 0's two of 9 draws, entry 1's two of 10, and
// the spawn's own draw for each of the four, with or without a pool.
TEST(ZidediFireball, ALiveTrailDraws38AndOneForEachParticle) {
    for (const bool live : {false, true}) {
        for (const bool pool : {false, true}) {
            FirePodRig r;
            ParticleSystem particles;
            if (pool) r.ctx.particles = &particles;
            r.ball(110, 110, 30, {0.05f, 0.05f, 0, 0}, 100, live);
            const uint32_t before = r.ctx.seed;
            r.tick_ball();
            EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), live ? 38u + 4u : 0u) << live << pool;
        }
    }
}

TEST(ZidediFireball, AShortBlockGrowsTo128Bytes) {
    FirePodRig r;
    r.ball(110, 110, 30, {0, 0, 0, 0}, 100, false);
    r.moby(kFireballRow).pvars.resize(31);
    r.tick_ball();
    EXPECT_EQ(r.moby(kFireballRow).pvars.size(), zfb::kBlock);
}

// The trail's four records: two of entry 0, then two of entry 1, each
// within its jitter of the start of the tick, rising and drifting within the
// entry's ranges, with its colours, end size and frame counts (the frame
// counts times the frame-time factor, an infinite one as the largest float).
TEST(ZidediFireball, TheTrailRecordsKeepToTheirEntries) {
    struct Entry {
        float jitter, rise_a, rise_b, lift_a, lift_b, drift, end;
        uint32_t a, b;
    };
    const Entry entries[2] = {
        {0.065f, 0.9f * (2.0f / 60.0f), 1.1f * (2.0f / 60.0f), 0.9f * (2.0f / 60.0f), 1.1f * (2.0f / 60.0f), 2.0f,
         1.5f, 0x30108010u, 0x10108010u},
        {0.1f, -1.5f / 60.0f, -0.7f / 60.0f, 0.7f * (2.0f / 60.0f), 1.5f * (2.0f / 60.0f), 3.0f, 0.1f, 0x8010FF10u,
         0x8010FF10u},
    };
    struct Factor {
        float factor;
        int32_t k2_low, k2_high, k3_low, k3_high;
    };
    const float inf = std::numeric_limits<float>::infinity();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const Factor factors[] = {{1.0f, 15, 18, 40, 48}, {2.0f, 30, 36, 80, 96}, {inf, kMax, kMax, kMax, kMax}};
    for (const Factor& fc : factors) {
        FirePodRig r;
        ParticleSystem particles;
        r.ctx.particles = &particles;
        r.game().frame_time_factor = zpod_h::w(fc.factor);
        // Heading +y: the drift turns up to 90 degrees either way of it.
        r.ball(110, 110, 30, {0.0f, 0.05f, 0, 0}, 100, true);
        r.tick_ball();
        const std::vector<Type02Params>& got = r.run.particles.type02;
        ASSERT_EQ(got.size(), 4u) << fc.factor;
        for (size_t k = 0; k < got.size(); ++k) {
            const Entry& e = entries[k / 2];
            const Type02Params& q = got[k];
            const std::string what = std::to_string(fc.factor) + " record " + std::to_string(k);
            EXPECT_LE(std::fabs(zpod_h::f(q.position.x) - 110.0f), e.jitter + 1e-4f) << what;
            EXPECT_LE(std::fabs(zpod_h::f(q.position.y) - 110.0f), e.jitter + 1e-4f) << what;
            EXPECT_LE(std::fabs(zpod_h::f(q.position.z) - 30.0f), e.jitter + 1e-4f) << what;
            EXPECT_EQ(zpod_h::f(q.velocity[0]), 0.0f) << what;
            EXPECT_EQ(zpod_h::f(q.velocity[1]), 0.0f) << what;
            EXPECT_GE(zpod_h::f(q.velocity[2]), e.rise_a - 1e-6f) << what;
            EXPECT_LE(zpod_h::f(q.velocity[2]), e.rise_b + 1e-6f) << what;
            EXPECT_EQ(zpod_h::f(q.start_size), 0.0f) << what;
            const float dx = zpod_h::f(q.end_velocity[0]), dy = zpod_h::f(q.end_velocity[1]);
            EXPECT_NEAR(std::hypot(dx, dy), e.drift / 60.0f, 1e-5f) << what;
            EXPECT_GE(dy, -1e-6f) << what << ": within 90 degrees of the heading";
            EXPECT_GE(zpod_h::f(q.end_velocity[2]), e.lift_a - 1e-6f) << what;
            EXPECT_LE(zpod_h::f(q.end_velocity[2]), e.lift_b + 1e-6f) << what;
            EXPECT_FLOAT_EQ(zpod_h::f(q.end_size), e.end) << what;
            EXPECT_EQ(q.start_colour, e.a) << what;
            EXPECT_EQ(q.end_colour, e.b) << what;
            EXPECT_EQ(q.time_a, 0) << what;
            EXPECT_GE(q.time_b, fc.k2_low) << what;
            EXPECT_LE(q.time_b, fc.k2_high) << what;
            EXPECT_GE(q.time_c, fc.k3_low) << what;
            EXPECT_LE(q.time_c, fc.k3_high) << what;
            EXPECT_EQ(q.options, -1) << what;
            EXPECT_EQ(q.position.w.bits, r.moby(kFireballRow).position.w.bits) << what;
        }
    }
}

// At a frame-time factor of 2 the pod fades for 21 ticks (e up to the
// console product 2 x 10), and is removed 41 ticks after its burst.
TEST(ZidediFirePod, TheBurstTimesScaleWithTheFrameTimeFactor) {
    FirePodRig r;
    r.game().frame_time_factor = zpod_h::w(2.0f);
    r.pod_hit(kFirePodA, 5.0f, 0x10000, kFirePodA);
    r.tick_pod();
    int hidden_at = -1, gone_at = -1;
    for (int e = 0; e <= 60 && gone_at < 0; ++e) {
        r.tick_pod();
        if (hidden_at < 0 && (r.moby(kFirePodA).flags & 0x41) == 0x41) hidden_at = e;
        if (r.gone(kFirePodA)) gone_at = e;
    }
    EXPECT_EQ(hidden_at, 21);
    EXPECT_EQ(gone_at, 40);
}

// ---- Headless ------------------------------------------------------------------------------

// Pods of health 2 (A) and 5 (B) on the floor; A is hit for 2 at tick 5 and
// bursts; B is hit for 3 at tick 30 and wobbles, for 3 again at tick 60 and
// bursts. Every pod and fireball runs each tick.
struct FirePodRun : FirePodRig {
    ParticleSystem pool;
    FirePodRun() {
        ctx.particles = &pool;
        fire_pod(kFirePodA, 100, 100, 2.0f);
        fire_pod(kFirePodB, 120, 110, 5.0f);
    }
    void run_tick(uint64_t t) {
        if (t == 5) pod_hit(kFirePodA, 2.0f, 0x10000, kFirePodA);
        if ((t == 30 || t == 60) && r_alive(kFirePodB)) pod_hit(kFirePodB, 3.0f, 0x10000, kFirePodB);
        ctx.frame = t + 1;
        run.particles.type02.clear();
        run.particles.type52.clear();
        for (uint64_t s = 0; s < ctx.table.size(); ++s) {
            if (ctx.table[s].state >= moby_state::kRemovedStatic) continue;
            if (ctx.table[s].class_id == kZidediFirePodClass) zidedi_fire_pod_update(ctx, s);
            else if (ctx.table[s].class_id == kZidediFireballClass) zidedi_fire_pod_fireball_update(ctx, s);
        }
    }
    bool r_alive(uint64_t s) const { return ctx.table[s].state < moby_state::kRemovedStatic; }
};

void fire_pod_digest(Digest& d, const std::unique_ptr<FirePodRun>& f) {
    for (uint64_t s = 0; s < f->ctx.table.size(); ++s) {
        const MobyRecord& m = f->ctx.table[s];
        d.add(s, m.class_id, m.position, m.rotation, m.pvars, m.state, m.flags, m.alpha, m.scale, m.scene_state,
              m.damage_slot);
    }
    for (const MobyEvent& e : f->game().moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    d.add(f->ctx.seed);
    for (const DamageRecord& r : f->game().damage_table.records)
        d.add(r.target, r.hit_kind, r.source, r.strength, r.direction, r.byte_a, r.byte_b);
    for (const Type02Params& q : f->run.particles.type02)
        d.add(q.position, q.velocity, q.end_velocity, q.end_size, q.start_colour, q.end_colour, q.time_a, q.time_b,
              q.time_c);
    for (const auto& b : f->run.particles.type52)
        d.add(b.start_size, b.end_size, b.position, b.colour, b.second_colour, b.life);
}

const test::GoldenDigests kFirePodGoldens[] = {
    {"ZidediFirePodBurst", 240, 0x2fcb48e752c4f94a,
     {0xef8cc3a794b15792, 0x0c2f1ebab06d5dd2, 0x10ecc5b05f1b8b9e, 0xec7a5cf97be84525, 0xec7a5cf97be84525}},
};

TEST(ZidediFirePodHeadless, APodBurstRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FirePodRun>(); };
    const auto tick = [](std::unique_ptr<FirePodRun>& f, uint64_t t) { f->run_tick(t); };
    const auto digests = test::run_headless(build, tick, fire_pod_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fire_pod_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kFirePodGoldens, "ZidediFirePodBurst", digests));
    FirePodRun run;
    uint64_t most = 0;
    for (uint64_t t = 0; t < 240; ++t) {
        run.run_tick(t);
        most = std::max<uint64_t>(most, run.fireballs().size());
        if (t == 5 + 21) {
            EXPECT_TRUE(run.gone(kFirePodA)) << "removed 21 ticks after its burst";
        }
        if (t == 5 + 20) {
            EXPECT_FALSE(run.gone(kFirePodA));
        }
    }
    EXPECT_TRUE(run.gone(kFirePodB));
    EXPECT_GT(most, 15u) << "both bursts' fireballs in flight at once";
    EXPECT_TRUE(run.fireballs().empty()) << "every fireball ends";
}

}  // namespace
}  // namespace qz::game
