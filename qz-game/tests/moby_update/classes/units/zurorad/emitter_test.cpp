// The zurorad particle emitter: a short block idles; the countdown and the
// interval; the thirteen draws of a particle (the unused fourth moving every
// later one) and the type-2 record they make: the jittered position, the two
// vectors along the rotation's forward and side axes, the lanes, colours and
// the times scaled by the frame-time factor; the built-in record. A headless
// run, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/emitter.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zep = zurorad_emitter_pvar;

constexpr uint64_t kEmitter = 1;

// An emitter record of the test's: speeds, spreads and times that differ.
ZuroradEmitterRecord emitter_test_record() {
    ZuroradEmitterRecord r;
    r.colour1 = 0x11223344u;
    r.colour2 = 0x55667788u;
    r.time1 = 10;
    r.time2 = 20;
    r.time3 = 30;
    r.interval = 5;
    r.forward1 = 0.6f;
    r.up1 = 0.2f;
    r.forward2 = 0.9f;
    r.up2 = -0.3f;
    r.lane1 = 7.0f;
    r.lane2 = 8.0f;
    r.side1 = 0.25f;
    r.side2 = 0.5f;
    return r;
}

struct EmitterRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 4);
    uint64_t frame = 1;
    explicit EmitterRig(const ZuroradEmitterRecord& r = emitter_test_record()) {
        MobyRecord& m = level.table.records[kEmitter];
        m.class_id = kZuroradEmitterClass;
        m.state = 1;
        m.position = {f(50), f(60), f(10), f(3)};
        m.pvars.assign(zep::kBlock, 0);
        write(r);
    }
    MobyRecord& m() { return level.table.records[kEmitter]; }
    void word(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kEmitter, at, v); }
    void write(const ZuroradEmitterRecord& r) {
        const std::array<uint32_t, 6> ints{r.colour1, r.colour2, uint32_t(r.time1), uint32_t(r.time2),
                                           uint32_t(r.time3), uint32_t(r.interval)};
        for (uint64_t k = 0; k < 6; ++k) word(4 * k, ints[k]);
        const std::array<float, 8> floats{r.forward1, r.up1, r.forward2, r.up2, r.lane1, r.lane2, r.side1, r.side2};
        for (uint64_t k = 0; k < 8; ++k) pvar_write_f32(level.table, kEmitter, 24 + 4 * k, f(floats[k]));
    }
    void countdown(int32_t n) { word(zep::kCountdown, uint32_t(n)); }
    int32_t countdown() { return int32_t(pvar_read_u32(level.table, kEmitter, zep::kCountdown)); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zurorad_emitter_update(ctx, kEmitter);
    }
    const std::vector<Type02Params>& sent() { return level.rig->particles.type02; }
};

TEST(ZuroradEmitter, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U281"), &zurorad_emitter_update);
}

// A block of 63 bytes: no particle, no draw, the countdown left.
TEST(ZuroradEmitter, AShortBlockIdles) {
    EmitterRig rig;
    rig.m().pvars.resize(zep::kBlock - 1);
    const uint32_t seed = rig.level.seed;
    for (int n = 0; n < 10; ++n) rig.tick();
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_EQ(rig.level.seed, seed);
}

// The countdown: 2 or more counts down without a particle; 1, 0 or below
// emits and reloads the interval; an interval of 0 emits every tick.
TEST(ZuroradEmitter, TheCountdownAndTheInterval) {
    struct Case {
        int32_t countdown, interval;
        bool emits;
        int32_t after;
    };
    for (const Case c : {Case{5, 5, false, 4}, Case{2, 5, false, 1}, Case{1, 5, true, 5}, Case{0, 5, true, 5},
                         Case{-7, 5, true, 5}, Case{0, 0, true, 0}}) {
        ZuroradEmitterRecord r = emitter_test_record();
        r.interval = c.interval;
        EmitterRig rig(r);
        rig.countdown(c.countdown);
        rig.tick();
        EXPECT_EQ(rig.sent().size(), c.emits ? 1u : 0u) << c.countdown;
        EXPECT_EQ(rig.countdown(), c.after) << c.countdown;
    }
    // Every 5th tick with interval 5, every tick with 0.
    for (const int32_t interval : {5, 0}) {
        ZuroradEmitterRecord r = emitter_test_record();
        r.interval = interval;
        EmitterRig rig(r);
        for (int n = 0; n < 20; ++n) rig.tick();
        EXPECT_EQ(rig.sent().size(), interval == 0 ? 20u : 4u) << interval;
    }
}

// The draws of one particle, written out: three jitters, one unused angle,
// the six speeds, the three times; then the spawn's own draw.
struct EmitterDraws {
    float j1, j2, j3, a, b, c, d, e, g, t1, t2, t3;
};
EmitterDraws emitter_draws(uint32_t seed, const ZuroradEmitterRecord& r) {
    EmitterDraws x{};
    x.j1 = rand_float_host(seed, -0.05f, 0.05f);
    x.j2 = rand_float_host(seed, -0.05f, 0.05f);
    x.j3 = rand_float_host(seed, -0.05f, 0.05f);
    rand_next(seed);
    x.a = rand_float_host(seed, r.forward1, r.forward1 * 1.2f);
    x.b = rand_float_host(seed, -r.side1, r.side1);
    x.c = rand_float_host(seed, r.up1, r.up1 * 1.2f);
    x.d = rand_float_host(seed, r.forward2, r.forward2 * 1.5f);
    x.e = rand_float_host(seed, -r.side2, r.side2);
    x.g = rand_float_host(seed, r.up2, r.up2 * 1.5f);
    x.t1 = rand_float_host(seed, float(r.time1), float(r.time1) * 1.2f);
    x.t2 = rand_float_host(seed, float(r.time2), float(r.time2) * 1.2f);
    x.t3 = rand_float_host(seed, float(r.time3), float(r.time3) * 1.2f);
    return x;
}

// Unrotated, the forward axis is x and the side axis y: the vectors are the
// drawn speeds over 60, bit for bit; the third jitter goes to z; the lanes
// and colours are the record's; the times the drawn ones truncated. 13
// draws and the spawn's one.
TEST(ZuroradEmitter, AParticleOfTheRecord) {
    EmitterRig rig;
    const uint32_t seed = rig.level.seed;
    rig.tick();
    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(test::steps_between(seed, rig.level.seed), 14);
    const EmitterDraws x = emitter_draws(seed, emitter_test_record());
    const Type02Params& p = rig.sent()[0];
    EXPECT_EQ(p.position.x.to_host(), 50.0f + x.j1);
    EXPECT_EQ(p.position.y.to_host(), 60.0f + x.j2);
    EXPECT_EQ(p.position.z.to_host(), 10.0f + x.j3);
    EXPECT_EQ(p.position.w.to_host(), 3.0f);
    EXPECT_EQ(p.velocity[0].to_host(), x.a / 60.0f);
    EXPECT_EQ(p.velocity[1].to_host(), x.b / 60.0f);
    EXPECT_EQ(p.velocity[2].to_host(), x.c / 60.0f);
    EXPECT_EQ(p.end_velocity[0].to_host(), x.d / 60.0f);
    EXPECT_EQ(p.end_velocity[1].to_host(), x.e / 60.0f);
    EXPECT_EQ(p.end_velocity[2].to_host(), x.g / 60.0f);
    EXPECT_EQ(p.start_size.to_host(), 7.0f);
    EXPECT_EQ(p.end_size.to_host(), 8.0f);
    EXPECT_EQ(p.start_colour, 0x11223344u);
    EXPECT_EQ(p.end_colour, 0x55667788u);
    EXPECT_EQ(p.time_a, int32_t(x.t1));
    EXPECT_EQ(p.time_b, int32_t(x.t2));
    EXPECT_EQ(p.time_c, int32_t(x.t3));
    EXPECT_EQ(p.options, -1);
    EXPECT_GE(p.time_c, 30);
    EXPECT_LT(p.time_c, 36);
}

// The vectors follow the rotation: yawed a quarter turn forward is +y and
// side -x; pitched a quarter turn forward is -z; rolled a quarter turn
// side is +z.
TEST(ZuroradEmitter, TheVectorsFollowTheRotation) {
    struct Case {
        std::array<float, 3> rotation;
        std::array<double, 3> forward, side;
    };
    const float q = 1.5707964f;
    for (const Case& c : {Case{{0, 0, q}, {0, 1, 0}, {-1, 0, 0}}, Case{{0, q, 0}, {0, 0, -1}, {0, 1, 0}},
                          Case{{q, 0, 0}, {1, 0, 0}, {0, 0, 1}}}) {
        EmitterRig rig;
        rig.m().rotation = {f(c.rotation[0]), f(c.rotation[1]), f(c.rotation[2]), f(0)};
        const uint32_t seed = rig.level.seed;
        rig.tick();
        ASSERT_EQ(rig.sent().size(), 1u);
        const EmitterDraws x = emitter_draws(seed, emitter_test_record());
        const Type02Params& p = rig.sent()[0];
        for (size_t k = 0; k < 3; ++k) {
            const double up = k == 2 ? 1.0 : 0.0;
            EXPECT_NEAR(p.velocity[k].to_host(), (c.forward[k] * x.a + c.side[k] * x.b + up * x.c) / 60.0, 1e-7) << k;
            EXPECT_NEAR(p.end_velocity[k].to_host(), (c.forward[k] * x.d + c.side[k] * x.e + up * x.g) / 60.0, 1e-7)
                << k;
        }
    }
}

// The times against the frame-time factor: doubled at 2; an infinite factor
// saturates; one that is not a number gives 0.
TEST(ZuroradEmitter, TheTimesScaleWithTheFrameFactor) {
    struct Case {
        uint32_t factor_bits;
        int kind;  // 0 doubled, 1 saturated, 2 zero
    };
    for (const Case c : {Case{0x40000000u, 0}, Case{0x7F800000u, 1}, Case{0xFF800000u, 1}, Case{0x7FC00000u, 2}}) {
        EmitterRig rig;
        rig.level.game.frame_time_factor = Ps2Float::from_bits(c.factor_bits);
        const uint32_t seed = rig.level.seed;
        rig.tick();
        ASSERT_EQ(rig.sent().size(), 1u);
        const EmitterDraws x = emitter_draws(seed, emitter_test_record());
        const Type02Params& p = rig.sent()[0];
        const bool negative = (c.factor_bits & 0x80000000u) != 0;
        const std::array<int32_t, 3> got{p.time_a, p.time_b, p.time_c};
        const std::array<float, 3> drawn{x.t1, x.t2, x.t3};
        for (size_t k = 0; k < 3; ++k) {
            if (c.kind == 0) {
                EXPECT_EQ(got[k], int32_t(drawn[k] * 2.0f)) << k;
            }
            if (c.kind == 1) {
                EXPECT_EQ(got[k], negative ? INT32_MIN : INT32_MAX) << k;
            }
            if (c.kind == 2) {
                EXPECT_EQ(got[k], 0) << k;
            }
        }
    }
}

// The built-in record: whatever bytes 0..55 hold, the particle is the same;
// its first vector rises straight up (no forward speed, no spread) however
// the emitter is turned; the third jitter goes to x.
TEST(ZuroradEmitter, TheBuiltInRecordIgnoresTheBlock) {
    std::vector<Type02Params> made;
    for (const uint32_t fill : {0u, 0x3F800000u}) {
        EmitterRig rig;
        for (uint64_t k = 0; k < 14; ++k) rig.word(4 * k, fill);
        rig.m().pvars[zep::kBuiltIn] = 1;
        rig.m().rotation = {f(0.3f), f(0.2f), f(1.0f), f(0)};
        const uint32_t seed = rig.level.seed;
        rig.tick();
        ASSERT_EQ(rig.sent().size(), 1u);
        const Type02Params& p = rig.sent()[0];
        made.push_back(p);
        EXPECT_EQ(p.velocity[0].to_host(), 0.0f);
        EXPECT_EQ(p.velocity[1].to_host(), 0.0f);
        EXPECT_GT(p.velocity[2].to_host(), 0.0f);
        uint32_t s = seed;
        const float j1 = rand_float_host(s, -0.05f, 0.05f);
        rand_next(s);
        const float j3 = rand_float_host(s, -0.05f, 0.05f);
        EXPECT_EQ(p.position.x.to_host(), (50.0f + j1) + j3);
        EXPECT_EQ(p.position.z.to_host(), 10.0f);
        EXPECT_GT(rig.countdown(), 1) << "the built-in interval";
    }
    EXPECT_EQ(made[0], made[1]);
}

// ---- Headless -------------------------------------------------------------

// Three emitters for 600 ticks: the built-in one; the test's record every
// 5th tick turned (0.1, 0.4, 2.0); a record without interval turned the
// other way at half the frame factor from tick 300.
struct ZuroradEmitterRun {
    EmitterRig rig;
    ZuroradEmitterRun() {
        MobyRecord base = rig.m();
        base.pvars[zep::kBuiltIn] = 1;
        rig.level.table.records[2] = rig.m();
        rig.level.table.records[2].rotation = {f(0.1f), f(0.4f), f(2.0f), f(0)};
        ZuroradEmitterRecord r = emitter_test_record();
        r.interval = 0;
        rig.write(r);
        rig.m().rotation = {f(-0.5f), f(-0.2f), f(-1.0f), f(0)};
        rig.level.table.records[3] = rig.m();
        rig.level.table.records[kEmitter] = base;
    }
    size_t before = 0;  // the particles sent before this tick
    void tick(uint64_t t) {
        before = rig.sent().size();
        if (t == 300) rig.level.game.frame_time_factor = f(0.5f);
        ServicesContext ctx = rig.level.context(rig.frame++);
        for (const uint64_t row : {kEmitter, uint64_t{2}, uint64_t{3}}) zurorad_emitter_update(ctx, row);
    }
};

void zurorad_emitter_digest(Digest& d, const std::unique_ptr<ZuroradEmitterRun>& r) {
    for (const uint64_t row : {kEmitter, uint64_t{2}, uint64_t{3}}) d.add(r->rig.level.table.records[row].pvars);
    const std::vector<Type02Params>& sent = r->rig.level.rig->particles.type02;
    d.add(r->rig.level.seed, uint64_t(sent.size()));
    for (size_t k = r->before; k < sent.size(); ++k) {
        const Type02Params& p = sent[k];
        d.add(p.position, p.velocity, p.start_size, p.end_velocity, p.end_size, p.start_colour, p.end_colour,
              p.time_a, p.time_b, p.time_c, p.options);
    }
}

const test::GoldenDigests kZuroradEmitterGoldens[] = {
    {"ZuroradEmitter", 600, 0x564060f65d1708be,
     {0x81cde8d61797d93c, 0x6e19a4568b879c2b, 0x8070bc93f9bb4804, 0x1e2c4ee1d684fb71, 0xf5c3bf3f0d92cd22,
      0x2fbcd3aa506ad298, 0x9d2a7ebdee279e4d, 0xff50d5abb75472f0, 0x1a4f23ab161e1ce3, 0x5c672d24a01f41a4,
      0xc2bc65cd6e019da7}},
};

TEST(ZuroradEmitterHeadless, SmokeOfThreeEmitters) {
    ZuroradEmitterRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    // 10 built-in (every 60th), 120 of the second (every 5th), 600 of the third.
    EXPECT_EQ(run.rig.sent().size(), 10u + 120u + 600u);
}

TEST(ZuroradEmitterHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ZuroradEmitterRun>(); };
    const auto tick = [](std::unique_ptr<ZuroradEmitterRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zurorad_emitter_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zurorad_emitter_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kZuroradEmitterGoldens, "ZuroradEmitter", digests));
    EXPECT_EQ(test::distinct_digests(digests), 600u);
}

}  // namespace
}  // namespace qz::game
