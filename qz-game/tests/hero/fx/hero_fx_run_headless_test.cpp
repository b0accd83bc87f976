// 600 game ticks in which the hero posts effect requests of every kind his
// effect code makes (water rings, wake drops, splash waves, bubbles, spark
// bursts, burn flames and smoke, dust puffs, muzzle and impact sparks,
// streaks, footprints, sinking-floor particles), made by his own effect
// routines where he has them, and the game steps the particles where it
// steps them: the hero effects hook runs hero_fx_drain (his inputs, then his
// requests in queue order as 80-byte images), then the update pass with the
// game's seed. Per tick one digest of the pool, its counts and the seed; two
// runs agree, and the digests are pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/hero/fx/hero_fx_drain.hpp"
#include "qz-game/src/hero/fx/water_fx.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {
namespace {

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const GoldenDigests kHeroFxRunGoldens[] = {
    {"HeroFxRun.SixHundredTicks", 600, 0x97051f07ae466f73,
     {0xe05523627e1f8132, 0x3e650041c578f7e6, 0x05ea5e52b6165b1f, 0x746edf5137e2270d, 0x478a2331b271718a,
      0xb1bb89a5887c9ccf, 0x598226890fc052f9, 0x1569193f9804cbe6, 0x08e98d74a2d7fda1, 0x6124a945cf2ad083,
      0x1c098a2a4701ca23}},
};

Ps2Float hfr(float v) { return Ps2Float::from_host(v); }

// The hero's requests of one tick, by the tick's turn.
void hero_fx_run_requests(HeroRecord& hero, uint32_t& seed, uint64_t frame) {
    hero.effect_requests.clear();
    const float x = hero.position.x.to_host(), y = hero.position.y.to_host(), z = hero.position.z.to_host();
    const Ps2Vec at{hero.position.x, hero.position.y, hero.position.z, hero.position.w};
    switch (frame % 6) {
        case 0:
            hero_standing_ripple(hero, seed, 15, 3);
            hero_wake_ripple(hero, seed, 4, 2);
            hero_moving_splash(hero, seed, 0, 1);
            break;
        case 1:
            hero_bubbles(hero, seed, nullptr, 3, 0);
            break;
        case 2: {
            std::array<Ps2Float, 3> point{hero.position.x, hero.position.y, hfr(z + 0.5f)};
            spawn_spark_burst(hero, seed, point, 2);
            break;
        }
        case 3:
            hero_burn_bounce_fx(hero, seed);
            hero_burn_flames(hero, seed, hfr(z));
            hero.effect_requests.push_back(smoke_puff_request(at, hfr(0.004f), hfr(-0.002f), hfr(40000.0f)));
            break;
        case 4: {
            DustPuffRequest dust;
            dust.size = hfr(0.016f);
            dust.point = at;
            dust.seed = rand_next(seed);
            hero.effect_requests.push_back(dust);
            MuzzleSparkRequest muzzle{{hfr(x), hfr(y), hfr(z + 1.0f)}, {hfr(0.05f), hfr(0.02f), hfr(0.0f)},
                                      static_cast<uint32_t>(5 + frame % 6), hfr(10000.0f), 0x5F2F4F6Fu, seed};
            hero.effect_requests.push_back(muzzle);
            SinkParticleRequest sink{static_cast<uint32_t>(frame % 8), rand_next(seed) >> 16 & 0xFF, hfr(50000.0f),
                                     at, {hfr(0.01f), hfr(-0.01f), hfr(0.02f), ps2::kZero}};
            hero.effect_requests.push_back(sink);
            break;
        }
        default: {
            ImpactSparkRequest spark;
            spark.seed_byte = static_cast<uint8_t>(rand_next(seed));
            spark.size = hfr(20000.0f);
            spark.colour = 0x4F007FFFu;
            spark.colour_mask = 0x1FFFFFFFu;
            spark.lifetime = 12;
            spark.point = {hfr(x + 0.5f), hfr(y), hfr(z + 1.0f)};
            spark.velocity = {hfr(0.05f), hfr(0.0f), hfr(0.01f)};
            hero.effect_requests.push_back(spark);
            hero.effect_requests.push_back(StreakRequest{rand_next(seed), {hfr(x), hfr(y + 0.5f), hfr(z + 1.0f)}, 0,
                                                         {hfr(0.0f), hfr(0.1f), hfr(0.02f)}, hfr(0.0f)});
            hero.effect_requests.push_back(FootprintRequest{hfr(0.5f), static_cast<uint32_t>(frame % 2),
                                                            {hfr(x), hfr(y), hfr(z + 0.04f)}, 0});
            break;
        }
    }
}

struct HeroFxRun {
    std::unique_ptr<TickLevel> level = TickLevel::make(24);
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    uint64_t requests = 0;

    HeroFxRun() {
        HeroRecord& hero = level->play().tick.hero;
        hero.position = {hfr(100.0f), hfr(90.0f), hfr(24.0f), ps2::kOne};
        hero.water_level = hfr(24.5f);
        hero.fx_mode = 1;
        level->hooks.hero_fx_hook = [this](Play& play, const CameraOutput& view, uint32_t& seed, uint64_t frame) {
            HeroRecord& h = play.tick.hero;
            // He wades round a small circle.
            const float a = static_cast<float>(frame % 120) * 0.05235988f;
            h.position.x = hfr(100.0f + 3.0f * host::cos_f32(a));
            h.position.y = hfr(90.0f + 3.0f * host::sin_f32(a));
            hero_fx_run_requests(h, seed, frame);
            particles.frame_number = frame;
            particles.view_position = view.eye;
            particles.water_height = h.water_level;
            requests += hero_fx_drain(h, particles);
            particles_update(particles, seed);
        };
    }
};

void hero_fx_run_digest(Digest& d, const std::unique_ptr<HeroFxRun>& run) {
    const ParticleSystem& ps = run->particles;
    for (const Particle& p : ps.particles) d.add(p.bytes);
    d.add(ps.in_use, ps.first_free, ps.highest_used, ps.live_count, ps.created_count, ps.pool_full_count,
          ps.killed_count, ps.unported_killed);
    d.add(run->level->play().tick.seed);
}

TEST(HeroFxRun, SixHundredTicksTheSameEveryRunAndPinned) {
    constexpr uint64_t kTicks = 600;
    auto build = [] { return std::make_unique<HeroFxRun>(); };
    auto tick = [](std::unique_ptr<HeroFxRun>& run, uint64_t) { run->level->tick(); };
    const std::vector<uint64_t> first = run_headless(build, tick, hero_fx_run_digest, kTicks);
    const std::vector<uint64_t> second = run_headless(build, tick, hero_fx_run_digest, kTicks);
    EXPECT_TRUE(same_digests(first, second));
    EXPECT_GT(distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(matches_golden(kHeroFxRunGoldens, "HeroFxRun.SixHundredTicks", first));

    // Every kind he makes became its particle type, and none was unported.
    HeroFxRun run;
    std::array<uint32_t, kParticleTypeCount> seen{};
    for (uint64_t t = 0; t < kTicks; ++t) {
        run.level->tick();
        const auto h = particle_type_histogram(run.particles);
        for (uint32_t k = 0; k < kParticleTypeCount; ++k) seen[k] = std::max(seen[k], h[k]);
    }
    const ParticleSystem& ps = run.particles;
    EXPECT_GT(run.requests, 1000u);
    EXPECT_EQ(ps.pool_full_count, 0u);
    uint64_t unported = 0;
    for (uint64_t k : ps.unported_killed) unported += k;
    EXPECT_EQ(unported, 0u);
    // 45 rings, 35 drops, 46 waves, 34 bubbles, 53 sparks, 4 flames, 25
    // drips, 28 dust, 27 muzzle sparks, 47 sink puffs, 21 impact sparks, 19
    // streaks, 70 footprints.
    for (const uint32_t type : {45u, 35u, 46u, 34u, 53u, 4u, 25u, 28u, 27u, 47u, 21u, 19u, 70u})
        EXPECT_GT(seen[type], 0u) << type;
    EXPECT_GT(ps.killed_count, 500u);
}

}  // namespace
}  // namespace qz::game::test
