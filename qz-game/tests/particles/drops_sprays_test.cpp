// The falling drops, splashes and sprays, types 58, 64 and 73, and the
// landing step the rain drops share: their records, their lives and the
// edge cases their callers meet.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type58.hpp"
#include "qz-game/src/particles/type64.hpp"
#include "qz-game/src/particles/type73.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

Ps2Float dsf(float v) { return Ps2Float::from_host(v); }

ParticleSystem ds_system() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    ps.hero_point = {dsf(300.0f), dsf(300.0f), dsf(0.0f)};
    return ps;
}

const Ps2Vec kDsAt{dsf(100.0f), dsf(120.0f), dsf(20.0f), dsf(0.0f)};

TEST(DropsSprays, TheUpdateTableHoldsTheThreeRoutines) {
    const auto& table = particle_update_table();
    EXPECT_EQ(table[58], &particle_type58_update);
    EXPECT_EQ(table[64], &particle_type64_update);
    EXPECT_EQ(table[73], &particle_type73_update);
}

// ---- Type 58 -------------------------------------------------------------------

Type58Params ds_spray(uint8_t mode, uint8_t drops = 2) {
    Type58Params p;
    p.position = kDsAt;
    p.word_a = 0xAAAA;
    p.speed = dsf(1.0f);
    p.word_b = 0xBBBB;
    p.mode = mode;
    p.flash = 3;
    p.emitter = 4;
    p.drops = drops;
    p.drop_life = 10;
    return p;
}

TEST(Spray58, TheSpawnDrawsTwoStepsAndWritesTheFlash) {
    ParticleSystem ps = ds_system();
    uint32_t seed = 0xABC;
    ASSERT_TRUE(particle_type58_spawn(ps, seed, ds_spray(0)));
    const uint32_t s1 = 0xABCu * 1103515245u + 12345u, s2 = s1 * 1103515245u + 12345u;
    EXPECT_EQ(seed, s2);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(8), s2 & 0xFF);
    EXPECT_EQ(p.u8(3), 68);
    EXPECT_EQ(p.u8(9), 112);
    EXPECT_EQ(p.u32(4), 0xFF808080u);
    EXPECT_EQ(p.frames(), 3);
    EXPECT_EQ(p.f32(12).to_host(), 21000.0f);
    EXPECT_EQ(p.u8(spray58::kState), 0);
    EXPECT_EQ(p.u32(spray58::kWordA), 0xAAAAu);
    EXPECT_EQ(p.u32(spray58::kWordB), 0xBBBBu);
}

TEST(Spray58, ADropDrawsItsSpeedHeadingElevationAndAlpha) {
    ParticleSystem ps = ds_system();
    uint32_t seed = 77;
    ASSERT_TRUE(particle_type58_spawn(ps, seed, ds_spray(2)));
    uint32_t copy = 77;
    rand_next(copy);
    rand_next(copy);
    const float k = ps2_rand_float(copy, dsf(3.0f), dsf(9.0f)).to_host();
    const float a = ps2_rand_angle(copy).to_host();
    const float e = ps2_rand_float(copy, dsf(1.3439035f), dsf(1.7976891f)).to_host();
    const uint32_t alpha = 16 + (rand_next(copy) & 31);
    EXPECT_EQ(seed, copy);
    const Particle& p = ps.particles[0];
    const float h = 1.0f * k * 0.016666668f;
    EXPECT_NEAR(p.f32(spray58::kVelocity + 8).to_host(), std::sin(e) * h, 1e-6f);
    EXPECT_NEAR(p.f32(spray58::kVelocity).to_host(), std::cos(a) * h * std::cos(e), 1e-6f);
    EXPECT_EQ(p.u32(4), alpha << 24 | 0x808080u);
    EXPECT_EQ(p.u8(spray58::kDropAlpha), alpha);
    EXPECT_EQ(p.u8(spray58::kState), 2);
    EXPECT_EQ(p.frames(), 10);
    EXPECT_EQ(p.f32(12).to_host(), 42000.0f);
}

TEST(Spray58, TheFlashThenTheEmitterThenRelease) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t drops;
        int updates_alive;  // updates after which the spray still lives
        uint64_t drops_made;
    };
    const Case cases[] = {
        {"mode 1: released when its flash ends", 1, 2, 2, 0},
        {"mode 0 with no drops lives its emitter length", 0, 0, 2 + 4, 0},
        {"mode 0 with two drops a tick", 0, 2, 2 + 4, 8},
        {"mode 3 (no state of its own) is released on its first update", 3, 2, 0, 0},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = ds_system();
        uint32_t seed = 5;
        // A stale state byte of 1 in the slot: a spray of mode 3 keeps it.
        ps.particles[0].set_u8(spray58::kState, 1);
        ASSERT_TRUE(particle_type58_spawn(ps, seed, ds_spray(c.mode, c.drops)));
        int alive = 0;
        for (int t = 0; t < 20 && particle_slot_live(ps, 0); ++t) {
            particles_update(ps, seed);
            if (particle_slot_live(ps, 0) && ps.particles[0].u8(spray58::kState) != 2) ++alive;
        }
        EXPECT_EQ(alive, c.updates_alive) << c.name;
        EXPECT_EQ(ps.created_count - 1, c.drops_made) << c.name;
        EXPECT_TRUE(ps.hit_list.empty()) << c.name;
    }
}

TEST(Spray58, AnEmitterBesideTheHeroReportsEveryTickIncludingItsLast) {
    ParticleSystem ps = ds_system();
    ps.hero_point = {dsf(100.1f), dsf(120.2f), dsf(20.5f)};
    uint32_t seed = 5;
    ASSERT_TRUE(particle_type58_spawn(ps, seed, ds_spray(0, 0)));
    for (int t = 0; t < 10; ++t) particles_update(ps, seed);
    ASSERT_EQ(ps.hit_list.size(), 4u) << "one per emitter tick";
    const auto& r = ps.hit_list.back();
    auto word = [&](uint32_t i) {
        return uint32_t{r[4 * i]} | uint32_t{r[4 * i + 1]} << 8 | uint32_t{r[4 * i + 2]} << 16 |
               uint32_t{r[4 * i + 3]} << 24;
    };
    EXPECT_EQ(word(0), kDsAt.x.bits);
    EXPECT_EQ(word(2), kDsAt.z.bits);
    const float dx = 100.1f - 100.0f, dy = 120.2f - 120.0f, dz = 20.5f - 20.0f;
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(std::bit_cast<float>(word(4)), dx / l, 1e-5f);
    EXPECT_NEAR(std::bit_cast<float>(word(5)), dy / l, 1e-5f);
    EXPECT_EQ(std::bit_cast<float>(word(6)), 1.0f);
    EXPECT_EQ(word(7), 0u);
    EXPECT_EQ(word(8), 0xAAAAu);
    EXPECT_EQ(word(9), 0xBBBBu);
    // Above the emitter by 1.2 or more, or 0.3 away: no report.
    for (const auto& hero : {std::array<float, 3>{100.1f, 120.2f, 21.3f}, std::array<float, 3>{100.3f, 120.0f, 20.0f}}) {
        ParticleSystem far = ds_system();
        far.hero_point = {dsf(hero[0]), dsf(hero[1]), dsf(hero[2])};
        uint32_t s = 5;
        particle_type58_spawn(far, s, ds_spray(0, 0));
        for (int t = 0; t < 10; ++t) particles_update(far, s);
        EXPECT_TRUE(far.hit_list.empty());
    }
}

// ---- Type 64 -------------------------------------------------------------------

Type64Record ds_blob(int16_t delay) {
    Type64Record r;
    r.size = dsf(0.1f);
    r.height = dsf(10.0f);
    r.fade = dsf(0.01f);
    r.position = kDsAt;
    r.velocity = {dsf(0.02f), dsf(-0.01f), dsf(0.0f)};
    r.colour_a = 0x80406080u;
    r.colour_b = 0x1234u;
    r.counter = static_cast<uint16_t>(delay);
    r.flag = 1;
    return r;
}

TEST(Blob64, TheSpawnDrawsTheRotationAndWritesTheRecord) {
    ParticleSystem ps = ds_system();
    uint32_t seed = 99;
    ASSERT_TRUE(particle_type64_spawn(ps, seed, ds_blob(5)));
    uint32_t copy = 99;
    const float rotation = ps2_rand_float(copy, dsf(0.0f), dsf(255.0f)).to_host();
    EXPECT_EQ(seed, copy);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(8), static_cast<uint8_t>(static_cast<int32_t>(rotation)));
    EXPECT_EQ(p.u8(3), 72) << "68 + 4 x blend index 1";
    EXPECT_EQ(p.u8(9), 33) << "the hero is far";
    EXPECT_EQ(p.f32(12).to_host(), 0.1f * 210000.0f);
    EXPECT_EQ(p.i16(blob64::kDelay), 5);
    EXPECT_EQ(p.u32(blob64::kSplash), 0x1234u);
    ParticleSystem near = ds_system();
    near.hero_point = {dsf(103.0f), dsf(125.0f), dsf(24.0f)};
    particle_type64_spawn(near, seed, ds_blob(0));
    EXPECT_EQ(near.particles[0].u8(9), 49) << "within a squared distance of 80";
}

TEST(Blob64, AFiveTickDelayFallsWithoutGravityForFourTicks) {
    ParticleSystem ps = ds_system();
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type64_spawn(ps, seed, ds_blob(5)));
    std::vector<float> vz;
    for (int t = 0; t < 6; ++t) {
        particles_update(ps, seed);
        vz.push_back(ps.particles[0].f32(blob64::kVelocity + 8).to_host());
    }
    EXPECT_EQ(vz, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, -0.01f, -0.02f}));
}

TEST(Blob64, ALandingMakesItsSplashAndOnLevel10MayAddMore) {
    struct Case {
        const char* name;
        uint32_t level;
        float load;
    };
    const Case cases[] = {{"level 3", 3, 0.5f}, {"level 10", 10, 0.5f}, {"level 10, load above 1", 10, 1.5f}};
    for (const Case& c : cases) {
        uint64_t splashes = 0, puffs = 0, chunks = 0, landings = 0;
        for (uint32_t s0 = 0; s0 < 400; ++s0) {
            ParticleSystem ps = ds_system();
            ps.level_value = c.level;
            ps.frame_load = {dsf(c.load), dsf(c.load)};
            uint32_t seed = s0 * 7919u;
            Type64Record r = ds_blob(0);
            r.position.z = dsf(10.005f);
            ASSERT_TRUE(particle_type64_spawn(ps, seed, r));
            particles_update(ps, seed);
            ASSERT_FALSE(particle_slot_live(ps, 0)) << "released on landing";
            ++landings;
            const auto h = particle_type_histogram(ps);
            splashes += h[15];
            puffs += h[45];
            chunks += h[16];
        }
        EXPECT_EQ(splashes, landings) << c.name;
        if (c.level != 10) {
            EXPECT_EQ(puffs + chunks, 0u) << c.name;
        } else {
            EXPECT_GT(puffs, 5u) << c.name;
            EXPECT_LT(puffs, 60u) << c.name;
        }
        if (c.level == 10 && c.load <= 1.0f) {
            EXPECT_GT(chunks, 10u) << c.name;
        }
        if (c.load > 1.0f) {
            EXPECT_EQ(chunks, 0u) << c.name;
        }
    }
}

// The landing drawn again by hand, seed by seed. The first draw picks the
// splash: one time in 14 half the blob's size, else a quarter. On level 10
// the extras follow from the seed the same landing leaves on another level:
// a puff one time in 19 (those seeds are passed over here), then one time in
// 9 a chunk, its colours (from black toward the blob's, and to green), spread,
// speed and size drawn, its life from 90 to 150 frames, kept unless the
// frame load refuses it (above 0.9 one time in 3, above 0.95 when bit 16 of
// a draw is clear, above 1 always, each refusal drawn only while the chunk
// still stands).
TEST(Blob64, TheSplashSizeAndLevel10sChunkDrawnAgain) {
    uint64_t rare = 0, chunks = 0, compared = 0;
    for (const float load : {0.5f, 0.93f, 0.97f, 1.0f, 1.5f}) {
        for (uint32_t s0 = 0; s0 < 300; ++s0) {
            const auto landed = [&](uint32_t level, uint32_t& seed) {
                ParticleSystem ps = ds_system();
                ps.level_value = level;
                ps.frame_load = {dsf(load), dsf(load)};
                Type64Record r = ds_blob(0);
                r.position.z = dsf(10.005f);
                EXPECT_TRUE(particle_type64_spawn(ps, seed, r));
                uint32_t first = seed;
                const bool one_in_14 = rand_field15(rand_next(first)) % 14 == 0;
                particles_update(ps, seed);
                const float want = (one_in_14 ? 0.5f : 0.25f) * (0.1f * 210000.0f);
                EXPECT_EQ(ps.particles[1].f32(12).to_host(), want) << s0;
                rare += one_in_14 ? 1 : 0;
                return ps;
            };
            uint32_t elsewhere = s0 * 7919u, here = s0 * 7919u;
            (void)landed(3, elsewhere);
            const ParticleSystem ps = landed(10, here);
            uint32_t m = elsewhere;
            if (rand_field15(rand_next(m)) % 19 == 0) continue;
            bool chunk = rand_field15(rand_next(m)) % 9 == 0;
            int32_t life = 0;
            uint32_t colour = 0, second = 0;
            if (chunk) {
                // Its colour from black toward the blob's (0x406080), alpha 0x7F.
                colour = rgba_lerp_ps2(ps2_rand_float(m, dsf(0.25f), dsf(1.0f)), 0x7F000000u, 0x7F406080u);
                second = rgba_lerp_ps2(ps2_rand_float(m, dsf(0.5f), dsf(1.0f)), 0, 0x5F00u);
                for (int k = 0; k < 4; ++k) rand_next(m);  // spread x and y, speed, size
                life = ps2_rand_range(m, scaled_frame_count(ps, 90), scaled_frame_count(ps, 150));
                if (load > 0.9f && rand_field15(rand_next(m)) % 3 == 0) chunk = false;
                else if (load > 0.95f && !rand_bit16(rand_next(m))) chunk = false;
                else if (load > 1.0f) chunk = false;
                chunk = chunk && life != 0;
            }
            ++compared;
            ASSERT_EQ(particle_type_histogram(ps)[16], chunk ? 1u : 0u) << load << " " << s0;
            if (!chunk) continue;
            ++chunks;
            const Particle& c = ps.particles[2];
            EXPECT_EQ(c.type(), 16);
            EXPECT_EQ(c.frames(), life) << s0;
            EXPECT_EQ(c.u32(4), colour) << s0;
            EXPECT_EQ(c.u32(52), second) << "the colour it fades to (+52)";
            EXPECT_EQ(c.f32(16).to_host(), 100.0f + 0.02f) << s0;
            EXPECT_EQ(c.f32(20).to_host(), 120.0f + -0.01f) << s0;
            EXPECT_EQ(c.f32(24).to_host(), 10.0f - 1.5f) << "below the floor";
        }
    }
    EXPECT_GT(rare, 50u);
    EXPECT_GT(compared, 1300u);
    EXPECT_GT(chunks, 40u);
}

TEST(Blob64, TheLandingSplashTakesTheBlobsFields) {
    ParticleSystem ps = ds_system();
    uint32_t seed = 3;
    Type64Record r = ds_blob(0);
    r.position.z = dsf(10.005f);
    ASSERT_TRUE(particle_type64_spawn(ps, seed, r));
    particles_update(ps, seed);
    ASSERT_EQ(particle_type_histogram(ps)[15], 1u);
    const Particle& splash = ps.particles[1];
    EXPECT_EQ(splash.type(), 15);
    EXPECT_EQ(splash.f32(24).to_host(), 10.0f) << "on the floor";
    EXPECT_EQ(splash.u32(4), 0x80406080u);
    EXPECT_EQ(splash.u8(3), 72) << "the blob's blend byte";
}

// ---- Type 73 and the landing step ------------------------------------------------

std::shared_ptr<GroundHeightGrid> ds_grid(uint8_t cell) {
    auto g = std::make_shared<GroundHeightGrid>();
    g->width = 512;
    g->bytes.assign(512 * 512, cell);
    g->lowest = dsf(0.0f);
    g->highest = dsf(51.0f);
    return g;
}

TEST(RainDrop73, TheSpawnDrawsByKindAndWritesTheLook) {
    struct Case {
        int32_t kind;
        uint32_t colour;
        float size;
        int draws;
    };
    const Case cases[] = {{0, 0x20FFFFFFu, 25200.0f, 2}, {1, 0x0DFFFFFFu, 105000.0f, 2}, {2, 0x00FFFFFFu, 0.0f, 1},
                          {-1, 0x00FFFFFFu, 0.0f, 1}};
    for (const Case& c : cases) {
        ParticleSystem ps = ds_system();
        uint32_t seed = 11;
        ASSERT_TRUE(particle_type73_spawn(ps, seed, dsf(5.0f), kDsAt, c.kind, {dsf(0), dsf(0), dsf(-0.1f)}));
        EXPECT_EQ(test::steps_between(11, seed), c.draws) << c.kind;
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.u32(4), c.colour) << c.kind;
        EXPECT_EQ(p.f32(12).to_host(), c.size) << c.kind;
        EXPECT_EQ(p.u8(9), 36);
        EXPECT_EQ(p.f32(drop73::kFloor).to_host(), 5.0f);
        // Its angle byte: the last draw, a turn of 0 to 360, as a byte (mod 256).
        uint32_t copy = 11;
        for (int k = 1; k < c.draws; ++k) rand_next(copy);
        const float turn = ps2_rand_float(copy, dsf(0.0f), dsf(360.0f)).to_host();
        EXPECT_EQ(p.u8(8), static_cast<uint8_t>(static_cast<int32_t>(turn) & 0xFF)) << c.kind;
    }
}

TEST(RainDrop73, OutsideTheBoxItIsReleasedBeforeItMoves) {
    for (const float x : {512.5f, -0.5f}) {
        ParticleSystem ps = ds_system();
        uint32_t seed = 1;
        particle_type73_spawn(ps, seed, dsf(0.0f), {dsf(x), dsf(100), dsf(20), dsf(0)}, 0, {dsf(1), dsf(0), dsf(0)});
        particles_update(ps, seed);
        EXPECT_FALSE(particle_slot_live(ps, 0)) << x;
        EXPECT_EQ(ps.particles[0].f32(16).to_host(), x) << "it did not move";
    }
}

TEST(RainDrop73, ItFallsWithTheDriftAndLandsOnTheGridOrTheRainFloor) {
    struct Case {
        const char* name;
        bool grid;
        float rain_floor;
        int expected_life;  // updates until released
    };
    // The drop starts at z 20 falling 0.5 a tick and crosses a cell every
    // tick; the grid's cells lie at (1 - 128/255) x 51 = 25.4 (above it: the
    // first crossing lands it) or at the rain floor.
    const Case cases[] = {
        {"no grid, floor 0", false, 0.0f, 40},
        {"no grid, rain floor 10", false, 10.0f, 20},
        {"a grid above the drop", true, 0.0f, 1},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = ds_system();
        if (c.grid) ps.ground_marks.height_grid = ds_grid(128);
        ps.rain_floor = dsf(c.rain_floor);
        ps.rain_drift = {dsf(1.0f), dsf(0.0f), dsf(0.0f)};
        uint32_t seed = 1;
        particle_type73_spawn(ps, seed, dsf(-100.0f), {dsf(100.5f), dsf(100.5f), dsf(20.0f), dsf(0)}, 2,
                              {dsf(0), dsf(0), dsf(-0.5f)});
        int life = 0;
        while (particle_slot_live(ps, 0) && life < 100) {
            particles_update(ps, seed);
            ++life;
        }
        EXPECT_EQ(life, c.expected_life) << c.name;
    }
}

TEST(RainDrop73, TheLandingStepNeedsAGridACellBelowTheCameraAndAWorld) {
    // Without a collision world no query can hit: nothing is spawned in any
    // of these; with a grid but the cell 5 above the camera, neither.
    ParticleSystem ps = ds_system();
    particle_emit_shared(ps, kDsAt);
    ps.ground_marks.height_grid = ds_grid(0);  // cells at 51.0
    ps.view_position = {dsf(0), dsf(0), dsf(10.0f)};
    particle_emit_shared(ps, kDsAt);
    ps.view_position = {dsf(0), dsf(0), dsf(100.0f)};
    particle_emit_shared(ps, kDsAt);
    particle_emit_shared(ps, {dsf(-3.0f), dsf(5.0f), dsf(0), dsf(0)});
    EXPECT_EQ(ps.created_count, 0u);
    EXPECT_EQ(ps.pool_full_count, 0u);
}

// Over a grid whose cells stand at 20 (cell 155: (1 - 155/255) x 51) and a
// floor at 20, the step casts from one grid step (51/256) above the cell to
// one below and leaves a flash on the floor, its alpha trunc(d / 60 x 191 +
// 64) by the camera's distance d across; none when the cell is 5 or more
// above the camera.
TEST(RainDrop73, TheLandingStepLeavesAFlashFadedByTheCamerasDistance) {
    struct Case {
        std::array<float, 3> camera;
        int32_t alpha;  // -1: no flash
    };
    const Case cases[] = {
        {{130.0f, 140.0f, 30.0f}, 223},   // d = 50: 159.17 + 64
        {{100.0f, 100.0f, 30.0f}, 64},    // straight above
        {{160.0f, 100.0f, 30.0f}, 255},   // d = 60
        {{100.0f, 100.0f, 15.3f}, 64},    // the cell's top (20.2) just below 20.3
        {{100.0f, 100.0f, 15.0f}, -1},    // 20.2 is not below 20
    };
    for (const Case& c : cases) {
        ParticleSystem ps = ds_system();
        ps.ground_marks.height_grid = ds_grid(155);
        ps.collision_world = std::make_shared<const formats::LevelCollision>(
            test::LevelBuilder().floor(24, 26, 24, 26, 20.0, 0).build());
        ps.view_position = {dsf(c.camera[0]), dsf(c.camera[1]), dsf(c.camera[2])};
        particle_emit_shared(ps, {dsf(100.0f), dsf(100.0f), dsf(3.0f), dsf(0.5f)});
        if (c.alpha < 0) {
            EXPECT_EQ(ps.created_count, 0u) << c.camera[2];
            continue;
        }
        ASSERT_EQ(ps.created_count, 1u) << c.camera[0];
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.type(), 1) << c.camera[0];
        EXPECT_EQ(p.i32(32), c.alpha) << c.camera[0];
        EXPECT_EQ(p.f32(16).to_host(), 100.0f);
        EXPECT_EQ(p.f32(20).to_host(), 100.0f);
        EXPECT_NEAR(p.f32(24).to_host(), 20.1f, 1e-4f) << "on the floor, lifted by 0.1";
        EXPECT_EQ(p.f32(28).to_host(), 0.5f) << "the point's fourth word";
    }
    // A point on the row just past the grid's last (y = 512) has no cell:
    // nothing, and no index past the grid.
    ParticleSystem ps = ds_system();
    ps.ground_marks.height_grid = ds_grid(155);
    ps.collision_world =
        std::make_shared<const formats::LevelCollision>(test::LevelBuilder().floor(24, 26, 24, 26, 20.0, 0).build());
    ps.view_position = {dsf(100.0f), dsf(100.0f), dsf(30.0f)};
    particle_emit_shared(ps, {dsf(0.0f), dsf(512.0f), dsf(3.0f), dsf(0.0f)});
    EXPECT_EQ(ps.created_count, 0u);
}

// A landing drop leaves its flash where it lands: one already below its
// floor when it updates where it stands; one that crosses into a cell whose
// ground lies above it where it moved to. The camera stands at (100, 100,
// 30), the cells at 20 over a floor at 20.
TEST(RainDrop73, ALandingDropLeavesItsFlashWhereItLands) {
    struct Case {
        const char* what;
        float floor;
        std::array<float, 3> at;
        float drift;
        std::array<float, 2> flash;
        int32_t alpha;
    };
    const Case cases[] = {
        {"below its floor", 20.0f, {101.0f, 99.0f, 19.5f}, 0.0f, {101.0f, 99.0f}, 68},  // d = 1.414: 68.50
        {"into a cell above it", -100.0f, {100.5f, 100.5f, 20.0f}, 1.0f, {101.5f, 100.5f}, 69},  // d = 1.581: 69.03
    };
    for (const Case& c : cases) {
        ParticleSystem ps = ds_system();
        ps.ground_marks.height_grid = ds_grid(155);
        ps.collision_world = std::make_shared<const formats::LevelCollision>(
            test::LevelBuilder().floor(24, 26, 24, 26, 20.0, 0).build());
        ps.view_position = {dsf(100.0f), dsf(100.0f), dsf(30.0f)};
        ps.rain_drift = {dsf(c.drift), dsf(0.0f), dsf(0.0f)};
        uint32_t seed = 5;
        ASSERT_TRUE(particle_type73_spawn(ps, seed, dsf(c.floor), {dsf(c.at[0]), dsf(c.at[1]), dsf(c.at[2]), dsf(0)},
                                          0, {dsf(0), dsf(0), dsf(-0.5f)}));
        particles_update(ps, seed);
        EXPECT_FALSE(particle_slot_live(ps, 0)) << c.what;
        ASSERT_EQ(particle_type_histogram(ps)[1], 1u) << c.what;
        const Particle& flash = ps.particles[1];
        EXPECT_EQ(flash.f32(16).to_host(), c.flash[0]) << c.what;
        EXPECT_EQ(flash.f32(20).to_host(), c.flash[1]) << c.what;
        EXPECT_NEAR(flash.f32(24).to_host(), 20.1f, 1e-4f) << c.what;
        EXPECT_EQ(flash.i32(32), c.alpha) << c.what;
    }
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A drop (state 2) on its first update: it moves by its velocity, its colour
// stands at the start of its ramp, it grows and counts down.
TEST(Spray58, ADropsFirstUpdate) {
    ParticleSystem ps = ds_system();
    uint32_t seed = 77;
    ASSERT_TRUE(particle_type58_spawn(ps, seed, ds_spray(2)));
    uint32_t copy = 77;
    rand_next(copy);
    rand_next(copy);
    const float k = ps2_rand_float(copy, dsf(3.0f), dsf(9.0f)).to_host();
    const float a = ps2_rand_angle(copy).to_host();
    const float e = ps2_rand_float(copy, dsf(1.3439035f), dsf(1.7976891f)).to_host();
    const uint32_t alpha = 16 + (rand_next(copy) & 31);
    Particle& p = ps.particles[0];
    const float h = 1.0f * k * 0.016666668f;
    const float vy = std::sin(a) * h * std::cos(e);
    EXPECT_NEAR(p.f32(spray58::kVelocity + 4).to_host(), vy, 1e-6f);
    const float x0 = p.f32(16).to_host(), y0 = p.f32(20).to_host();
    const float vx = p.f32(spray58::kVelocity).to_host();
    particles_update(ps, seed);
    ASSERT_TRUE(particle_slot_live(ps, 0));
    EXPECT_EQ(p.u8(spray58::kState), 2);
    EXPECT_EQ(p.f32(16).to_host(), x0 + vx);
    EXPECT_EQ(p.f32(20).to_host(), y0 + p.f32(spray58::kVelocity + 4).to_host());
    EXPECT_EQ(p.u32(4), rgba_lerp_ps2(dsf(0.0f), alpha << 24 | 0x4060u, 0x8FAFFFu)) << "g = (10 - 10) / 10";
    EXPECT_EQ(p.f32(12).to_host(), 42000.0f + 1.0f * 0.043f * 210000.0f) << "growing while g < 0.6";
    EXPECT_EQ(p.frames(), 9);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A blob in flight keeps its fourth velocity word apart from its position,
// moves in x and y, turns its angle byte by 2; one that stands exactly on its
// floor is still in flight.
TEST(Blob64, InFlightAndExactlyOnItsFloor) {
    struct Case {
        const char* name;
        float floor;
    };
    for (const Case c : {Case{"above its floor", 10.0f}, Case{"exactly on its floor", 20.0f}}) {
        ParticleSystem ps = ds_system();
        uint32_t seed = 99;
        Type64Record r = ds_blob(0);
        r.fade = dsf(0.0f);
        r.height = dsf(c.floor);
        r.velocity_w = dsf(7.0f);
        ASSERT_TRUE(particle_type64_spawn(ps, seed, r));
        const Particle& p = ps.particles[0];
        EXPECT_EQ(p.f32(20).to_host(), 120.0f) << c.name;
        EXPECT_EQ(p.f32(44).to_host(), 7.0f) << c.name;
        const uint8_t angle = p.u8(8);
        particles_update(ps, seed);
        ASSERT_TRUE(particle_slot_live(ps, 0)) << c.name;
        EXPECT_EQ(p.f32(16).to_host(), 100.0f + 0.02f) << c.name;
        EXPECT_EQ(p.f32(20).to_host(), 120.0f + -0.01f) << c.name;
        EXPECT_EQ(p.f32(24).to_host(), 20.0f) << c.name;
        EXPECT_EQ(p.u8(8), static_cast<uint8_t>(angle + 2)) << c.name;
        EXPECT_EQ(ps.created_count, 1u) << c.name << ": no splash";
    }
}

}  // namespace
}  // namespace qz::game
