// The level-15 spark spout: a quiet tick takes one draw, a sparking tick
// three and the spark's own six; the spark against a plain model of the
// draws (its size, height, place and rise); without a particle system the
// same draws; the short block; the registry row; a headless run of two
// spouts, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/sparks.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

// Both values are table rows handed to rarovi_sparks_update. The rig sets up the first spout
// itself; the headless run adds the second.
constexpr uint64_t kRspSpout = 1, kRspSpoutB = 2;

struct RspRig : test::RaroviArena {
    ParticleSystem pool;
    RspRig() : RaroviArena(4) {
        // The context points at this rig's own pool, so a rig must stay where it was built; the
        // headless run therefore holds its rig behind a unique_ptr.
        ctx.particles = &pool;
        creature.particles_succeed = true;
        // The last argument, 12.5, is the block's parameter and comes back as the spark's height
        // in the model test.
        spout(kRspSpout, 20, 30, 9, 12.5f);
    }
    void tick(uint64_t row = kRspSpout) { rarovi_sparks_update(ctx, row); }
};

// The first seed from `from` on whose next step bit 0x10000 is clear (or set).
uint32_t rsp_seed(uint32_t from, bool sparks) {
    while (rand_bit16(rand_step(from)) == sparks) ++from;
    // The loop stops once the bit differs from `sparks`, so a sparking seed is one whose next step
    // leaves the bit clear. The seed returned is the one before that step, because the spout's
    // deciding draw makes the step itself.
    return from;
}

TEST(RaroviSparks, AQuietTickDrawsOnceASparkingTickThreeTimesAndItsSparkSix) {
    for (bool sparks : {false, true}) {
        for (uint32_t from : {1u, 0x12345u, 0x80000000u, 0xFFFF0000u}) {
            SCOPED_TRACE(testing::Message() << "sparks " << sparks << " from " << from);
            RspRig r;
            r.ctx.seed = rsp_seed(from, sparks);
            const uint32_t before = r.ctx.seed;
            r.tick();
            // The deciding draw is the one a quiet tick also takes; the other two of the three are
            // the spans d and e, and the spark's parameters take six more, 9 in all.
            EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), sparks ? 3u + 6u : 1u);
            EXPECT_EQ(r.creature.type34.size(), sparks ? 1u : 0u);
        }
    }
}

TEST(RaroviSparks, TheSparkFollowsItsDraws) {
    for (uint32_t from : {7u, 0x4000u, 0x9E3779B9u, 0xC0000000u}) {
        SCOPED_TRACE(from);
        RspRig r;
        r.ctx.seed = rsp_seed(from, true);
        // A plain model: the deciding step, then d and e as 15-bit fractions
        // of their spans, then the spark's parameters.
        uint32_t s = rand_step(r.ctx.seed);
        s = rand_step(s);
        // The field is at most 32767, so the fraction stays below 1 and d lies in [0.75, 1.5). A
        // field of 16384 gives d = 1.125 and, in the next draw, e = 0.09. The order matters:
        // taking e before d would swap their fractions.
        const float d = 0.75f + (1.5f - 0.75f) * float(rand_field15(s)) / 32768.0f;
        s = rand_step(s);
        const float e = 0.06f + (0.12f - 0.06f) * float(rand_field15(s)) / 32768.0f;
        SparkParams params;
        // The helper moves s on, so s ends where the context's seed must end. The model has to run
        // before the tick, which overwrites the seed it starts from.
        random_spark_params(params, s);
        r.tick();
        ASSERT_EQ(r.creature.type34.size(), 1u);
        const auto& p = r.creature.type34.front();
        // Sizes run from 12600 up to 25200, where neighbouring floats lie about 0.002 apart, so
        // 0.02 allows for rounding but not for a different draw.
        EXPECT_NEAR(p.size.to_host(), e * 210000.0f, 0.02f);
        EXPECT_GE(p.size.to_host(), 0.06f * 210000.0f - 0.02f);
        EXPECT_LT(p.size.to_host(), 0.12f * 210000.0f);
        EXPECT_EQ(p.height.to_host(), 12.5f) << "the block's parameter";
        EXPECT_EQ(p.position, r.moby(kRspSpout).position);
        EXPECT_EQ(p.velocity.x.to_host(), 0.0f);
        EXPECT_EQ(p.velocity.y.to_host(), 0.0f);
        EXPECT_NEAR(p.velocity.z.to_host(), d * 6.0f / 60.0f, 1e-6f) << "rising at d x 6 units a second";
        // The ends follow from d: 0.75 x 6 / 60 = 0.075 and 1.5 x 6 / 60 = 0.15, the upper one
        // never reached.
        EXPECT_GE(p.velocity.z.to_host(), 0.075f - 1e-6f);
        EXPECT_LT(p.velocity.z.to_host(), 0.15f);
        EXPECT_EQ(p.params, params);
        EXPECT_EQ(r.ctx.seed, s);
        EXPECT_EQ(r.game().particle_types.counts.at(34), 1u);
    }
}

TEST(RaroviSparks, WithoutAParticleSystemTheDrawsAreTheSame) {
    RspRig with, without;
    without.ctx.particles = nullptr;
    with.ctx.seed = without.ctx.seed = 0x5151u;
    for (int k = 0; k < 200; ++k) {
        with.tick();
        without.tick();
        // Compared after each tick, so a failure names the first tick at which the two generators
        // part.
        ASSERT_EQ(with.ctx.seed, without.ctx.seed) << k;
    }
    // The seed is fixed, so the count is the same in each run; the wide band around 100 needs no
    // exact number.
    EXPECT_GT(with.creature.type34.size(), 60u) << "about half the ticks spark";
    EXPECT_LT(with.creature.type34.size(), 140u);
    EXPECT_TRUE(without.creature.type34.empty());
}

TEST(RaroviSparks, ABlockShorterThan4BytesDoesNothing) {
    RspRig r;
    r.moby(kRspSpout).pvars.resize(3);
    // This seed would spark with a full block, so an unchanged seed shows that the length is
    // checked before the first draw.
    r.ctx.seed = rsp_seed(3, true);
    const uint32_t before = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.ctx.seed, before);
    EXPECT_TRUE(r.creature.type34.empty());
}

TEST(RaroviSparks, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U484"), &rarovi_sparks_update);
}

// ---- Headless ------------------------------------------------------------------------

// Two spouts for 300 ticks on one generator; the second moves by 1 along x
// every 50 ticks.
struct RspRun {
    RspRig rig;
    RspRun() {
        rig.ctx.seed = 0x2468u;
        rig.spout(kRspSpoutB, 40, 30, 9, 3.0f);
    }
    void tick(uint64_t t) {
        // Integer division puts the spout at 40 for t = 49, at 41 for t = 99 and at 45 for t =
        // 299, each time before that tick's draws.
        if (t % 50 == 49) rig.place(kRspSpoutB, 40.0f + float(t / 50), 30, 9);
        // The order is part of the pinned result: the second spout draws from the seed the first
        // one leaves, one or nine steps on.
        rig.tick(kRspSpout);
        rig.tick(kRspSpoutB);
    }
};

void rsp_digest(Digest& d, const std::unique_ptr<RspRun>& r) {
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.creature.type34.size()));
    // Before the first spark there is no last element to read. Later the newest spark is enough,
    // since the seed and the count are added on each tick.
    if (!r->rig.creature.type34.empty()) {
        const auto& p = r->rig.creature.type34.back();
        d.add(p.size, p.height, p.position, p.velocity);
    }
}

// The name and the tick count must agree with the ones used in the test below.
const test::GoldenDigests kRspGoldens[] = {
    {"RaroviSparks", 300, 0xffac40113d6c4a38,
     {0x9af2de2cbd980ffe, 0x06c8754d27517509, 0x0a34b54beb859db3, 0x595002919d1bd923, 0x51c55893a0008882,
      0x44670103029329c4}},
};

TEST(RaroviSparksHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RspRun>(); };
    const auto tick = [](std::unique_ptr<RspRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rsp_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsp_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kRspGoldens, "RaroviSparks", digests));
    // Each tick takes at least two draws, one for each spout, so the seed alone should keep all
    // 300 digests apart.
    EXPECT_EQ(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
