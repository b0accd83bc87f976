// The engine trail's emission: the type-2 record against a plain model of
// its draws (divisors 1.0 and 2.0, frame-time factors 1.0 and 2.0), the
// parameter record's byte layout, the layer byte (-112 gives 152), the
// lifetime and timer ranges, the sequence kept without a particle system,
// a refused spawn, saturating timers; a headless run of two nozzles, pinned.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/shared/engine_trail.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The shared base for the tests; a test that needs another value changes its own copy. The divisor
// of 1 leaves the sizes as drawn.
EngineTrailParams trail_params() {
    EngineTrailParams p;
    p.size1 = {f(0.3f), f(0.6f)};
    p.size2 = {f(0.9f), f(1.4f)};
    p.colour1 = {0x80102040u, 0x40f0e0d0u};
    p.colour2 = {0x20000000u, 0x7f7f7f7fu};
    p.carry = 0.5f;
    p.drift = 0.25f;
    p.spread = 3.0f;
    p.life_spread = 23;
    p.timer_b_base = 10;
    p.timer_c_base = 30;
    p.jitter = f(0.5f);
    p.layer_base = -112;
    p.size_divisor = 1.0f;
    return p;
}

// The emission written out draw by draw in the order of the record: the
// spread, two sizes, two colour blends, the lifetime, two timer factors.
Type02Params trail_model(uint32_t& seed, Ps2Float factor, const EngineTrailParams& p, const Ps2Vec& at,
                         const std::array<float, 3>& move) {
    Ps2Vec r{};
    // The spread is scaled by a sixtieth, so 3.0 allows a length up to 0.05. This call takes three
    // of the record's ten draws; the sizes, blends, lifetime and timer factors take the other
    // seven.
    ps2_rand_direction(seed, f(0.0f), f(p.spread * 0.016666668f), r);
    const Ps2Float l = ps2_rand_float(seed, p.size1[0], p.size1[1]);
    const Ps2Float m = ps2_rand_float(seed, p.size2[0], p.size2[1]);
    // Each draw has a statement of its own because C++ leaves the order of arguments within one
    // call open. Two draws in one call could swap and change every value after them.
    const uint32_t c1 = rgba_lerp_ps2(ps2_rand_float(seed, f(0.0f), f(1.0f)), p.colour1[0], p.colour1[1]);
    const uint32_t c2 = rgba_lerp_ps2(ps2_rand_float(seed, f(0.0f), f(1.0f)), p.colour2[0], p.colour2[1]);
    const Ps2Float t3 = ps2_rand_float(seed, f(0.0f), f(1.0f));
    const Ps2Float j1 = ps2_rand_float(seed, ps2_neg(p.jitter), p.jitter);
    const Ps2Float j2 = ps2_rand_float(seed, ps2_neg(p.jitter), p.jitter);
    Type02Params e;
    e.position = at;
    e.velocity = {f(move[0] * p.carry), f(move[1] * p.carry), f(move[2] * p.carry)};
    e.end_velocity = {f(move[0] * p.drift + r.x.to_host()), f(move[1] * p.drift + r.y.to_host()),
                      f(move[2] * p.drift + r.z.to_host())};
    // Division happens after all draws, so the divisor changes the sizes without moving the seed.
    const bool divide = p.size_divisor != 1.0f;
    e.start_size = divide ? f(l.to_host() / p.size_divisor) : l;
    e.end_size = divide ? f(m.to_host() / p.size_divisor) : m;
    e.start_colour = c1;
    e.end_colour = c2;
    // The 1 is added before scaling and the result is cut to a whole number: with a spread of 23
    // and a draw of 0.5 it is 12.5, so 12 at factor 1 and 25 at factor 2.
    e.time_a = ps2_float_to_int((ps2_int_to_float(p.life_spread) * t3 + f(1.0f)) * factor);
    // The draw is turned into a factor around 1: with a jitter of 0.5 and a base of 10, a draw of
    // -0.5 gives 5 and one of 0.25 gives 12.5, cut to 12.
    e.time_b = ps2_float_to_int(((j1 + f(1.0f)) * ps2_int_to_float(p.timer_b_base)) * factor);
    e.time_c = ps2_float_to_int(((j2 + f(1.0f)) * ps2_int_to_float(p.timer_c_base)) * factor);
    e.options = -1;
    return e;
}

struct TrailRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 1;
    // Every call uses up a frame number, so a test should take one context per tick and keep it.
    ServicesContext context() { return level.context(frame++); }
    std::vector<Type02Params>& sent() { return level.rig->particles.type02; }
    // Looks the type up with find, so asking for a count does not add an entry; a type never
    // spawned reads as 0.
    uint64_t type2_count() const {
        const auto it = level.game.particle_types.counts.find(2);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
};

const Ps2Vec kTrailPoint{f(10.0f), f(-4.0f), f(22.5f), f(1.0f)};
const std::array<float, 3> kTrailMove{0.4f, -0.2f, 0.05f};

struct TrailCase {
    const char* name;
    float divisor;
    float factor;
    uint32_t seed;
};

TEST(EngineTrail, RecordMatchesThePlainModel) {
    const TrailCase cases[] = {
        {"divisor 1, factor 1", 1.0f, 1.0f, 7},
        {"divisor 2, factor 1", 2.0f, 1.0f, 99},
        {"divisor 1, factor 2", 1.0f, 2.0f, 12345},
        {"divisor 0.5, factor 1.2", 0.5f, 1.2f, 0xdeadbeefu},
    };
    for (const TrailCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineTrailParams p = trail_params();
        p.size_divisor = c.divisor;
        // Forty starting seeds a case, 7919 apart. The routine and the model each get their own
        // copy of the seed, as both advance it.
        for (uint32_t k = 0; k < 40; ++k) {
            uint32_t a = c.seed + k * 7919u, b = a;
            const Type02Params got = engine_trail_record(a, f(c.factor), p, kTrailPoint, kTrailMove);
            const Type02Params want = trail_model(b, f(c.factor), p, kTrailPoint, kTrailMove);
            EXPECT_EQ(got, want);
            // Equal records are not enough: the seeds must also end at the same place, or whatever
            // draws next from the sequence would differ.
            EXPECT_EQ(a, b);
            EXPECT_EQ(test::steps_between(c.seed + k * 7919u, a), 10);
        }
    }
}

TEST(EngineTrail, DivisorTwoHalvesBothSizesAndOneLeavesThem) {
    EngineTrailParams p = trail_params();
    // Both calls start from the same seed and so draw the same sizes, which leaves the divisor as
    // the only difference. Halving is exact in binary, so plain equality holds.
    uint32_t s1 = 555, s2 = 555;
    const Type02Params whole = engine_trail_record(s1, f(1.0f), p, kTrailPoint, kTrailMove);
    p.size_divisor = 2.0f;
    const Type02Params half = engine_trail_record(s2, f(1.0f), p, kTrailPoint, kTrailMove);
    EXPECT_EQ(half.start_size.to_host(), whole.start_size.to_host() / 2.0f);
    EXPECT_EQ(half.end_size.to_host(), whole.end_size.to_host() / 2.0f);
    EXPECT_GE(whole.start_size.to_host(), 0.3f);
    EXPECT_LT(whole.start_size.to_host(), 0.6f);
}

TEST(EngineTrail, ParameterRecordIsReadFromItsBytes) {
    const EngineTrailParams p = trail_params();
    std::array<uint8_t, kEngineTrailRecordSize> bytes{};
    // Copies a raw 32-bit word to a byte offset. Floats and signed numbers go in by their bit
    // patterns, so -112 is stored as 0xffffff90 and has to be read back as signed.
    auto put = [&](uint64_t o, uint32_t v) { std::memcpy(bytes.data() + o, &v, 4); };
    put(0, p.size1[0].bits);
    put(4, p.size1[1].bits);
    put(8, p.size2[0].bits);
    put(12, p.size2[1].bits);
    put(16, p.colour1[0]);
    put(20, p.colour1[1]);
    put(24, p.colour2[0]);
    put(28, p.colour2[1]);
    put(32, std::bit_cast<uint32_t>(p.carry));
    put(36, std::bit_cast<uint32_t>(p.drift));
    put(40, std::bit_cast<uint32_t>(p.spread));
    put(44, static_cast<uint32_t>(p.life_spread));
    put(48, static_cast<uint32_t>(p.timer_b_base));
    put(52, static_cast<uint32_t>(p.timer_c_base));
    put(56, p.jitter.bits);
    put(60, static_cast<uint32_t>(p.layer_base));
    put(64, std::bit_cast<uint32_t>(p.size_divisor));
    EXPECT_EQ(engine_trail_params(bytes), p);
    // The last word starts at 64 and ends at 68, so 67 bytes are one short; the reader must stop
    // there and not return a partly read record.
    EXPECT_DEATH(engine_trail_params(std::span<const uint8_t>(bytes.data(), 67)), "index out of bounds");
}

TEST(EngineTrail, EmitSendsTheRecordAndSetsTheLayerByte) {
    // The layer byte is the base plus 8, kept to its low eight bits: -112 gives -104, which is 152
    // as a byte; 250 gives 258, which wraps to 2; 0x1234 gives 0x123c, of which 0x3c remains.
    const int32_t layers[][2] = {{-112, 152}, {0, 8}, {250, 2}, {0x1234, 0x3c}};
    for (const auto& l : layers) {
        SCOPED_TRACE(l[0]);
        TrailRig rig;
        EngineTrailParams p = trail_params();
        p.layer_base = l[0];
        ServicesContext ctx = rig.context();
        // Copied before the emission, which moves the context's own seed on. The model starts from
        // this copy and ends one draw behind, the difference checked last.
        uint32_t model_seed = ctx.seed;
        const Type02Params want = trail_model(model_seed, ctx.game.frame_time_factor, p, kTrailPoint, kTrailMove);
        engine_trail_emit(ctx, p, kTrailPoint, kTrailMove);
        ASSERT_EQ(rig.sent().size(), 1u);
        EXPECT_EQ(rig.sent()[0], want);
        EXPECT_EQ(rig.type2_count(), 1u);
        // The recording particles take slot 0 first.
        EXPECT_EQ(rig.level.particles->particles[0].u8(9), static_cast<uint8_t>(l[1]));
        // The spawn itself makes one more draw.
        EXPECT_EQ(test::steps_between(model_seed, ctx.seed), 1);
    }
}

TEST(EngineTrail, WithoutParticleSystemTheSequenceStillMovesElevenDraws) {
    TrailRig rig;
    ServicesContext ctx = rig.context();
    ctx.particles = nullptr;
    const uint32_t before = ctx.seed;
    uint32_t model = before;
    trail_model(model, ctx.game.frame_time_factor, trail_params(), kTrailPoint, kTrailMove);
    // The eleventh draw, the one the spawn makes itself, is added to the model by hand. Even with
    // nothing to spawn into, the emission has to take it, so that later users of the seed see the
    // same sequence.
    ps2_rand_float(model, f(0.0f), f(255.0f));
    engine_trail_emit(ctx, trail_params(), kTrailPoint, kTrailMove);
    EXPECT_EQ(ctx.seed, model);
    EXPECT_EQ(test::steps_between(before, ctx.seed), 11);
    EXPECT_TRUE(rig.sent().empty());
    // The count goes up for the attempt, although no record was sent.
    EXPECT_EQ(rig.type2_count(), 1u);
}

TEST(EngineTrail, RefusedSpawnCountsAFailureAndTouchesNoParticle) {
    TrailRig rig;
    rig.level.rig->particles.full = true;
    ServicesContext ctx = rig.context();
    // Failures are compared with the number before the call, not with a fixed one, and slot 0 is
    // copied by value so that a write to it would show.
    const uint64_t failed = rig.level.game.particle_types.failed;
    const Particle before = rig.level.particles->particles[0];
    engine_trail_emit(ctx, trail_params(), kTrailPoint, kTrailMove);
    EXPECT_EQ(rig.level.game.particle_types.failed, failed + 1);
    // A refused spawn appears in both numbers: once as an attempt of its type and once as a
    // failure.
    EXPECT_EQ(rig.type2_count(), 1u);
    EXPECT_EQ(rig.level.particles->particles[0], before);
}

TEST(EngineTrail, LifetimeAndTimersStayInTheirRanges) {
    const EngineTrailParams p = trail_params();
    // The extremes start far outside any possible result, so the first record replaces all four.
    int32_t lo = 1000, hi = -1000, blo = 1000, bhi = -1000;
    uint32_t seed = 42;
    for (int k = 0; k < 4000; ++k) {
        const Type02Params r = engine_trail_record(seed, f(1.0f), p, kTrailPoint, kTrailMove);
        lo = std::min(lo, r.time_a);
        hi = std::max(hi, r.time_a);
        blo = std::min(blo, r.time_b);
        bhi = std::max(bhi, r.time_b);
    }
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 23);  // 1 + 23 x t with t below 1: 24 itself is never reached
    EXPECT_EQ(blo, 5);
    // The factor stays below 1.5, so 15 is not reached and 14 is the largest whole number left
    // after the cut.
    EXPECT_EQ(bhi, 14);
}

TEST(EngineTrail, TimersSaturateForHugeBases) {
    EngineTrailParams p = trail_params();
    p.life_spread = 0x7fffffff;
    p.timer_b_base = 0x7fffffff;
    p.timer_c_base = static_cast<int32_t>(0x80000000u);
    // Without jitter both timer factors are exactly 1, so the bases alone decide the sign of the
    // result.
    p.jitter = f(0.0f);
    uint32_t seed = 9;
    // With this factor even the smallest lifetime, 1 before scaling, is far beyond 32 bits. The
    // conversion must stop at the largest or smallest integer instead of wrapping, the negative
    // base ending at the smallest.
    const Type02Params r = engine_trail_record(seed, f(3.0e30f), p, kTrailPoint, kTrailMove);
    EXPECT_EQ(r.time_b, 2147483647);
    EXPECT_EQ(r.time_c, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(r.time_a, 2147483647);
}

// Two nozzles of a craft climbing in a slow curve, each emitting every tick.
struct TrailRun {
    TrailRig rig;
    void tick(uint64_t t) {
        ServicesContext ctx = rig.context();
        // The direction turns by 0.05 radians a tick, a little over two full turns in 300 ticks,
        // with a constant sideways speed of 0.3.
        const float a = static_cast<float>(t) * 0.05f;
        const std::array<float, 3> move{0.3f * host::cos_f32(a), 0.3f * host::sin_f32(a), 0.02f};
        EngineTrailParams p = trail_params();
        for (int n = 0; n < 2; ++n) {
            const Ps2Vec at{f(static_cast<float>(t) * 0.1f), f(n == 0 ? -1.0f : 1.0f), f(20.0f), f(1.0f)};
            engine_trail_emit(ctx, p, at, move);
            // Set after the first emission, so the nozzle at y -1 uses divisor 1 and the one at y
            // 1 uses 2. The parameters are built anew each tick, which returns the divisor to 1.
            p.size_divisor = 2.0f;
        }
        // The draws advanced the context's seed; storing it in the level lets the digest see them
        // and carries the sequence across ticks.
        rig.level.seed = ctx.seed;
    }
};

void trail_digest(Digest& d, const std::unique_ptr<TrailRun>& r) {
    const TrailRig& rig = r->rig;
    d.add(rig.level.seed, static_cast<uint64_t>(rig.level.rig->particles.type02.size()));
    // Reading the last record needs at least one to exist, which holds after any tick because each
    // sends two. It is the second nozzle's, drawn after the first one's.
    const Type02Params& p = rig.level.rig->particles.type02.back();
    d.add(p.position, p.velocity, p.start_size, p.end_velocity, p.end_size, p.start_colour, p.end_colour, p.time_a,
          p.time_b, p.time_c, p.options);
}

const test::GoldenDigests kTrailGoldens[] = {
    {"EngineTrail", 300, 0x4c97601b2ad577a3,
     {0x0ae240c3d4bb8b1a, 0xfccceaefd97ee4de, 0xba2137f1412cc7d2, 0xa403a26f70f670f3, 0xefb3a8a347f20db8,
      0x724035501be0df46}},
};

TEST(EngineTrailHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TrailRun>(); };
    const auto tick = [](std::unique_ptr<TrailRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, trail_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, trail_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kTrailGoldens, "EngineTrail", digests));
    // Records are never removed and their number is part of the digest, so no two ticks should
    // agree.
    EXPECT_EQ(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
