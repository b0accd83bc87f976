// 600 game ticks of a level with a test class that lays smoke every tick:
// a type-22 puff through the creature effects, a type-44 puff and a type-21
// spark through the services (the spark lays children of its own), and every
// 50 ticks a ring burst. The particles are
// stepped where the game steps them: the moby run ends with their moby step,
// the hero effects hook copies the frame, view and hero values in and runs
// the update pass with the game's seed. Per tick one digest of the pool, its
// counts and the seed; two runs agree, and the digests are pinned.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/particle_run.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {
namespace {

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const GoldenDigests kSmokeRunGoldens[] = {
    {"SmokeRun.SixHundredTicks", 600, 0x2e1774fbc7eecfb3,
     {0x6ad25ebb6ee99c6b, 0xa0ea24c588af8d99, 0x1fec511ac420c4b0, 0x2de91c17bdda6ffe, 0x504e4f46c282893c,
      0x64aa0c985db4fd76, 0x54751a68526f1b36, 0x8e29a35855ad9cfe, 0x3fd473701cf71fce, 0x01d455ddae7c2ed7,
      0xc563d5466f4c7ee4}},
};

constexpr uint32_t kSmokeKind = 40;  // the kind the test class takes over
constexpr uint64_t kSmokeRow = tick_rows::kFirstPlain;

Ps2Float smoke_run_f(float v) { return Ps2Float::from_host(v); }

// The test class: its smoke at its own position, drifting by a few draws.
void smoke_test_class(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec at = ctx.table[slot].position;
    const Ps2Float dx = ps2_rand_float(ctx.seed, smoke_run_f(-0.02f), smoke_run_f(0.02f));
    const Ps2Float dy = ps2_rand_float(ctx.seed, smoke_run_f(-0.02f), smoke_run_f(0.02f));

    Type22Request dust;
    dust.words = {at.x.bits, at.y.bits, at.z.bits, at.w.bits, dx.bits, dy.bits, smoke_run_f(0.03f).bits, 0,
                  smoke_run_f(300000.0f).bits, 0x407F7F7Fu, 0x00272727u,
                  static_cast<uint32_t>(ps2_rand_range(ctx.seed, 20, 50))};
    spawn_particle_type22(ctx, dust);

    Type44Params smoke;
    smoke.size = smoke_run_f(40000.0f);
    smoke.growth = smoke_run_f(2500.0f);
    smoke.drag = smoke_run_f(0.9f);
    smoke.drift = smoke_run_f(-0.0005f);
    smoke.fourth = smoke_run_f(0.85f);
    smoke.position = {at.x, at.y, at.z};
    smoke.velocity = {dy, dx, smoke_run_f(0.02f)};
    smoke.frames = static_cast<int16_t>(ps2_rand_range(ctx.seed, 30, 70));
    smoke.colour = 0x808080;
    smoke.spin = ps2_rand_range(ctx.seed, -3, 3);
    smoke.alpha = 64;
    spawn_particle_type44(ctx, smoke);

    RingSpark spark;
    spark.size = smoke_run_f(10000.0f);
    spark.position = at;
    spark.velocity = {dx, dy, smoke_run_f(0.05f), ps2::kZero};
    spark.colour_a = 0x4F007FFFu;
    spark.colour_b = 0x1FFFFFFFu;
    spark.frames = 20;
    spark.children = 1;
    ring_burst_sparks(ctx).spawn_particle_type21(ctx, spark);

    if (ctx.frame % 50 == 7) spawn_particle_type44_burst2(ctx, slot, {at.x, at.y, at.z});
}

struct SmokeRun {
    std::unique_ptr<TickLevel> level = TickLevel::make(24);
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    DispatchTable dispatch = default_dispatch_table();
    MobyRoutines routines = default_moby_routines();

    SmokeRun() {
        dispatch.kinds[kSmokeKind] = smoke_test_class;
        routines.dispatch = &dispatch;
        MobyRecord& m = level->play().tick.mobys.records[kSmokeRow];
        m.has_update = 1;
        m.routine_address = update_code_address(kSmokeKind);
        m.activation_distance = 255;
        m.matrix = {};
        m.matrix[0] = smoke_run_f(1.0f);
        m.matrix[5] = smoke_run_f(1.0f);
        m.matrix[10] = smoke_run_f(1.0f);
        m.matrix[15] = smoke_run_f(1.0f);
        // A wind for the type-44 puffs.
        level->play().tick.hero.fx_vectors[1] = {smoke_run_f(0.002f), smoke_run_f(-0.001f), ps2::kZero, ps2::kZero};

        run_mobys_with_particles(*level, particles, routines);
        level->hooks.hero_fx_hook = [this](Play& play, const CameraOutput& view, uint32_t& seed, uint64_t frame) {
            copy_particle_frame_inputs(particles, play.tick.hero, view, frame);
            particles_update(particles, seed);
        };
    }
};

void smoke_run_digest(Digest& d, const std::unique_ptr<SmokeRun>& run) {
    const ParticleSystem& ps = run->particles;
    add_particle_pool(d, ps);
    const GameState& g = run->level->play().game;
    for (const auto& [type, count] : g.particle_types.counts) d.add(type, count);
    d.add(g.particle_types.failed, run->level->play().tick.seed);
}

TEST(SmokeRun, SixHundredTicksTheSameEveryRunAndPinned) {
    constexpr uint64_t kTicks = 600;
    auto build = [] { return std::make_unique<SmokeRun>(); };
    auto tick = [](std::unique_ptr<SmokeRun>& run, uint64_t) { run->level->tick(); };
    const std::vector<uint64_t> first = run_headless(build, tick, smoke_run_digest, kTicks);
    const std::vector<uint64_t> second = run_headless(build, tick, smoke_run_digest, kTicks);
    EXPECT_TRUE(same_digests(first, second));
    EXPECT_GT(distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(matches_golden(kSmokeRunGoldens, "SmokeRun.SixHundredTicks", first));

    // What the run did: the puffs and the sparks live and die; the sparks lay
    // children of their own, so more are made than the class asks for.
    SmokeRun run;
    for (uint64_t t = 0; t < kTicks; ++t) run.level->tick();
    const ParticleSystem& ps = run.particles;
    const GameState& g = run.level->play().game;
    EXPECT_EQ(g.particle_types.counts.at(22), kTicks);
    EXPECT_EQ(g.particle_types.counts.at(44), kTicks + 12 * 24);
    EXPECT_EQ(g.particle_types.counts.at(21), kTicks + 12 * 6);
    EXPECT_EQ(g.particle_types.failed, 0u) << "every spawn finds a slot";
    EXPECT_EQ(ps.pool_full_count, 0u);
    EXPECT_GT(ps.created_count, 3 * kTicks + 12 * 30) << "the spawns and the sparks' children";
    EXPECT_EQ(ps.created_count - ps.killed_count, static_cast<uint64_t>(ps.live_count));
    EXPECT_GT(ps.live_count, 40);
    EXPECT_LT(ps.live_count, 1000);
    const auto histogram = particle_type_histogram(ps);
    EXPECT_GT(histogram[21], 0u);
    EXPECT_EQ(histogram[21] + histogram[22] + histogram[44], static_cast<uint32_t>(ps.live_count));
    uint64_t unported = 0;
    for (uint64_t k : ps.unported_killed) unported += k;
    EXPECT_EQ(unported, 0u);
}

}  // namespace
}  // namespace qz::game::test
