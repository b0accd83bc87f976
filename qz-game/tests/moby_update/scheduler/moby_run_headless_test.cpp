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

TEST(MobyRunHeadless, TwoRunsGiveTheSameDigests) {
    EXPECT_TRUE(test::runs_repeatably(build_level, one_run, kRuns));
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
    EXPECT_GT(level.particles->spawned, 0u);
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
    EXPECT_EQ(without.particles->spawned, 0u);
    EXPECT_FALSE(without.game.particle_types.counts.empty());
}

}  // namespace
}  // namespace qz::game
