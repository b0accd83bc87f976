// A thousand moby runs over a level of 300 mobys of every kind, with class
// updates that call the moby services: the per-tick digests of two runs
// agree, and a run without the optional providers (sound, particles, the
// unported-routine hook) draws exactly as many random numbers, tick by tick.
#include <gtest/gtest.h>

#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kRuns = 1000;

test::MobyRunLevel build_level() { return test::MobyRunLevel::wide(300); }

void one_run(test::MobyRunLevel& level, uint64_t frame) {
    ServicesContext ctx = level.context(frame);
    if (frame == 0) {
        moby_initial_pass(level.holder, ctx);
        return;
    }
    moby_frame_run(level.holder, ctx);
    level.rig->log.clear();
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kMobyRunGoldens[] = {
    {"MobyRunHeadless.TwoRuns", 1000, 0x631480e7d391ef52,
     {0xd0c4258c76d4f9dd, 0x8f674626340991ef, 0xe87f78e0176a5e65, 0xb179e7cea142c3bd, 0x8c488d251efb57b3,
      0x60d91d02f023a64e, 0x75401ddbf623b30a, 0x48480ba2fa6154f6, 0xdfef83f8da678e7b, 0x1764356d3af8aa5c,
      0x882bd87465e9f24f, 0x0730f7b315380e40, 0x0720b3e45d137ceb, 0x752081f778fe007e, 0x68ad492dd9597d86,
      0x76777cd8790eb6c8, 0x1e1694a4227f8af1, 0xa9b7ad19d8ad1c92}},
};

TEST(MobyRunHeadless, TwoRunsGiveTheSameDigests) {
    const auto pinned = test::run_headless(build_level, one_run, kRuns);
    EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build_level, one_run, kRuns)));
    EXPECT_TRUE(test::matches_golden(kMobyRunGoldens, "MobyRunHeadless.TwoRuns", pinned));
}

TEST(MobyRunHeadless, TheRunsDoTheWorkTheyAreMeantTo) {
    test::MobyRunLevel level = build_level();
    uint64_t ordered = 0, events = 0, spawned_peak = 0;
    for (uint64_t frame = 0; frame < 300; ++frame) {
        one_run(level, frame);
        ordered += level.holder.order.size();
        events += level.game.moby_events.size();
        level.game.moby_events.clear();
        uint64_t live_dynamic = 0;
        for (uint64_t s = level.table.first_dynamic; s < level.table.size(); ++s)
            if (level.table.records[s].state < 128) ++live_dynamic;
        spawned_peak = std::max(spawned_peak, live_dynamic);
    }
    EXPECT_GT(ordered, 300u * 50u);
    EXPECT_GT(events, 0u);
    EXPECT_GT(spawned_peak, 0u);
    EXPECT_FALSE(level.game.particle_types.counts.empty());
    EXPECT_GT(level.particles->created_count, 0u);
    uint64_t in_grid = 0;
    for (const auto& cell : level.game.spatial_grid->cells) in_grid += cell.size();
    EXPECT_GT(in_grid, 100u);
}

TEST(MobyRunHeadless, WithoutProvidersTheSeedMovesTheSame) {
    test::MobyRunLevel with = build_level();
    test::MobyRunLevel without = build_level();
    without.with_providers = false;
    uint64_t steps = 0;
    for (uint64_t frame = 0; frame < kRuns; ++frame) {
        const uint32_t before = with.seed;
        one_run(with, frame);
        one_run(without, frame);
        ASSERT_EQ(with.seed, without.seed) << "frame " << frame;
        steps += test::lcg_steps(before, with.seed);
    }
    EXPECT_GT(steps, kRuns);  // the runs draw, on most frames more than once
    // The reduced bookkeeping: requests are still counted, voices never start.
    EXPECT_EQ(without.particles->created_count, 0u);
    EXPECT_FALSE(without.game.particle_types.counts.empty());
}

}  // namespace
}  // namespace qz::game
