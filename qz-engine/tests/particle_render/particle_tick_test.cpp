/*
 * Runs the particle tick on a small hand-built system and checks the statistics line, the counters
 * behind it and which random seed moves. The rig installs an updater for type 10, so those
 * particles count down and free themselves, while the tests use type 3 as one that has none. A
 * test spawns particles, ticks, then compares captured standard output and the simulation's
 * fields. Expected seeds are rebuilt by stepping a local copy as often as the updater must have
 * run, so the updater has to step the seed exactly once a call.
 */
#include "qz-engine/src/particle_render/particle_tick.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::engine {
namespace {

using gameplay::ParticleSim;

// Lives the frames at +10, one seed step a tick.
void particle_tick_test_countdown(game::ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    game::rand_next(seed);
    game::Particle& p = ps.particles.at(slot);
    // A particle spawned with 10 frames drops to 1 over nine ticks and is freed on the tenth. Zero
    // or negative frames are freed at once, so the stored value does not go below 1.
    if (p.frames() <= 1) {
        game::particle_free(ps, slot);
        ps.killed_count += 1;
        return;
    }
    p.set_frames(static_cast<int16_t>(p.frames() - 1));
}

ParticleSim particle_tick_rig() {
    ParticleSim sim;
    sim.system = game::particle_system_new(std::nullopt, {});
    sim.system.update[10] = particle_tick_test_countdown;
    return sim;
}

// The updater table is indexed by the type given to particle_alloc, so 10 has to match the rig's
// entry. The created count is raised here because the allocation leaves it alone: the type 3
// particles below do not appear in "created 60".
void spawn_counting_down(ParticleSim& sim, int16_t frames) {
    const auto [ok, slot] = game::particle_alloc(sim.system, 10);
    ASSERT_TRUE(ok);
    sim.system.created_count += 1;
    sim.system.particles[slot].set_frames(frames);
}

std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        // Without a newline, end is npos and substr clamps the huge length to the rest of the
        // text. A final newline adds no empty entry, so "a\nb\n" gives two lines.
        lines.push_back(out.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(TickParticleSim, PrintsTheLineAtTicksSixtyAndOneHundredTwenty) {
    ParticleSim sim = particle_tick_rig();
    sim.stats = true;
    sim.rng_seed = 0x1234;
    testing::internal::CaptureStdout();
    for (int tick = 1; tick <= 130; ++tick) {
        // Two long-lived particles a tick for the first 30 ticks, and one
        // unported one (type 3) on every tick.
        if (tick <= 30) {
            spawn_counting_down(sim, 1000);
            spawn_counting_down(sim, 1000);
        }
        ASSERT_TRUE(game::particle_alloc(sim.system, 3).first);
        tick_particle_sim(sim, nullptr);
        if (tick == 59) {
            // 2 + 4 + ... + 60 is 930 and 29 more ticks of 60 add 1740, giving 2670 just before
            // tick 60 prints and restarts the sum.
            EXPECT_EQ(sim.alive_sum, 930 + 29 * 60) << "2, 4, ... 60 over 30 ticks, then 60 held";
        }
    }
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 2u);
    uint32_t seed = 0x1234;
    // Every pass steps the seed once per counting particle.
    for (int tick = 1; tick <= 60; ++tick)
        for (int i = 0; i < 2 * std::min(tick, 30); ++i) game::rand_next(seed);
    // The mean is (930 + 1800) / 60 = 45.5, since the average covers the ramp as well as the
    // steady ticks. The 60 kills are the type 3 particles, one a tick.
    EXPECT_EQ(lines[0], fmt::format("particles: tick 60 alive 60 (mean {} over the last 60 ticks, by type [10:60]), "
                                    "hw 59, created 60, killed 60, pool full 0, drawn 0 culled 0 (last frame), "
                                    "kinds 2-3 drawn (total) 0, unported types killed [3:60], collision branch "
                                    "skipped 0, rng state {:#010x}",
                                    (30.0 * 31.0 + 30.0 * 60.0) / 60.0, seed));
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(lines[1].rfind("particles: tick 120 alive 60 (mean 60 over the last 60 ticks, by type [10:60]), hw 59, "
                             "created 60, killed 120, pool full 0",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(sim.tick_count, 130u);
    EXPECT_EQ(sim.alive_sum, 10 * 60) << "ten ticks since the last line";
}

TEST(TickParticleSim, WithoutStatisticsNoLineAndTheSumKeepsGrowing) {
    ParticleSim sim = particle_tick_rig();
    spawn_counting_down(sim, 1000);
    testing::internal::CaptureStdout();
    for (int tick = 0; tick < 120; ++tick) tick_particle_sim(sim, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sim.alive_sum, 120);
    EXPECT_EQ(sim.tick_count, 120u);
}

TEST(TickParticleSim, AGivenSeedIsTheOneAdvanced) {
    ParticleSim sim = particle_tick_rig();
    sim.rng_seed = 77;
    spawn_counting_down(sim, 10);
    uint32_t seed = 5, want = 5;
    tick_particle_sim(sim, &seed);
    game::rand_next(want);
    EXPECT_EQ(seed, want);
    EXPECT_EQ(sim.rng_seed, 77u);
    tick_particle_sim(sim, nullptr);
    uint32_t own = 77;
    game::rand_next(own);
    EXPECT_EQ(sim.rng_seed, own);
}

TEST(ParticleStatsLine, TypesAboveEightyAndTheSeedsPadding) {
    ParticleSim sim = particle_tick_rig();
    // Types 80, 81 and 200 share the last bucket, hence 80:3 in the line. The mean is 90 / 60 =
    // 1.5.
    for (uint8_t t : {200, 81, 80, 4, 0}) game::particle_alloc(sim.system, t);
    sim.system.unported_killed[80] = 3;
    sim.system.unported_killed[9] = 1;
    sim.system.pool_full_count = 4;
    sim.system.collision_skip_count = 6;
    sim.tick_count = 60;
    sim.alive_sum = 90;
    sim.drawn_count = 7;
    sim.culled_count = 8;
    sim.kinds23_drawn_total = 9;
    EXPECT_EQ(particle_stats_line(sim, 0xab),
              "particles: tick 60 alive 5 (mean 1.5 over the last 60 ticks, by type [0:1 4:1 80:3]), hw 4, created 0, "
              "killed 0, pool full 4, drawn 7 culled 8 (last frame), kinds 2-3 drawn (total) 9, unported types "
              "killed [9:1 80:3], collision branch skipped 6, rng state 0x000000ab");
}

TEST(ParticleSimFxSteps, TicksTheResourceWithTheHooksSeed) {
    ParticleSim sim = particle_tick_rig();
    spawn_counting_down(sim, 10);
    ParticleSimFxSteps steps(sim);
    uint32_t seed = 8, want = 8;
    // The system handed in must be the one inside the wrapped simulation; a different one ends the
    // process, as the last check shows.
    steps.tick_particle_sim(sim.system, seed);
    game::rand_next(want);
    EXPECT_EQ(seed, want);
    EXPECT_EQ(sim.tick_count, 1u);
    game::ParticleSystem other;
    EXPECT_DEATH(steps.tick_particle_sim(other, seed), "not the resource's");
}

}  // namespace
}  // namespace qz::engine
