// 1,200 ticks of the hero under a scripted pad: from the land he walks onto
// a burning floor and bounces off it burning into a pool, treads, dives,
// swims up and strokes round in circles, while two placed emitters (one
// with the collision flag) throw their bursts and the level throws flames
// over the fire, sprays at him and ramp sprites at its fountain. The
// particles are stepped as the game steps them: the hero's frame update,
// the emitters, then his queued effect requests (hero_fx_drain) and the
// update pass, all on the one seed. Per tick one digest of the pool and its
// counts, the flame segments, the hits on the hero, the colour ramps and
// the seed; two runs agree, and the digests are pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/hero_fx_drain.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/particles/emitters.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type40.hpp"
#include "qz-game/src/particles/type58.hpp"
#include "qz-game/src/particles/type74.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const GoldenDigests kWaterFireRunGoldens[] = {
    {"HeroWaterFireRun.TwelveHundredTicks", 1200, 0x4bbd5a20933ba401,
     {0x882f06f9232d7914, 0x61559fe1d06481bd, 0x4889771664fbc2fc, 0x2dc3bd5a1b2065bf, 0x146569556536a4f5,
      0xddd41e62acb0a987, 0x4a0cf0c5e333ad22, 0xce2a5d5224073399, 0xfe8ea466d6722482, 0xc06055ea028f5e7a,
      0x08fbddb02bcb3229, 0x124e3028cf3cc071, 0x4d838715c95598d8, 0xb62ee48c1c01ba33, 0x197d022bfbade7ff,
      0xd7bbb794933a333a, 0x2551ea821bc58c4b, 0x5677eab9368927e1, 0x5686ad986556c42a, 0xce8d73c341fa7d0e,
      0xadc2f85ec9c94610}},
};

constexpr double kWaterFireLand = 16.0;
constexpr double kWaterFireWater = 15.5;
constexpr double kWaterFirePoolFloor = 8.0;

// Land at 16 over x 88..104 and 108..112 (y 96..108), the burning floor
// (surface 1) between them at x 104..108, and east of it the pool: its
// floor 8 units down, its water surface (surface 0) half a unit below the
// land over x 112..160.
formats::LevelCollision water_fire_level() {
    LevelBuilder b;
    b.floor(22, 25, 24, 26, kWaterFireLand, room::kPlain);
    b.floor(26, 26, 24, 26, kWaterFireLand, 1);
    b.floor(27, 27, 24, 26, kWaterFireLand, room::kPlain);
    b.floor(28, 39, 22, 28, kWaterFirePoolFloor, room::kPlain);
    b.floor(28, 39, 22, 28, kWaterFireWater, 0);
    for (int16_t y = 22; y <= 28; ++y)
        for (int16_t x = 28; x <= 39; ++x) {
            const double ax = 4.0 * x, ay = 4.0 * y;
            room_face(b,
                      {WorldPoint{ax, ay, kWaterFireWater}, {ax + 4, ay, kWaterFireWater},
                       {ax + 4, ay + 4, kWaterFireWater}, {ax, ay + 4, kWaterFireWater}},
                      0);
        }
    return b.build();
}

// A still start, the walk east over the fire into the water, a tread, a
// dive with the square and a stroke, the cross up to the surface, then
// strokes round in the water until the end.
PadFrame water_fire_script(uint64_t t) {
    if (t < 20) return PadFrame{};
    if (t < 300) return pad_stick(0.0f, -1.0f);
    if (t < 400) return PadFrame{};
    if (t < 404) return pad_stick(0.0f, 0.0f, pad::kSquare);
    if (t < 450) return pad_stick(0.0f, -1.0f, pad::kSquare);
    if (t < 560) return pad_stick(0.0f, -1.0f, pad::kCross);
    if (t < 640) return PadFrame{};
    // The stick turns round once in some 200 ticks: he swims in a circle.
    const float a = 3.1415927f + 0.03f * static_cast<float>(t - 640);
    return pad_stick(0.6f * host::sin_f32(a), -0.6f * host::cos_f32(a));
}

// An emitter definition (224 bytes of little-endian words).
struct WaterFireEmitter {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(224, 0);
    WaterFireEmitter& u(uint32_t k, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) bytes[4 * k + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    WaterFireEmitter& fl(uint32_t k, float v) { return u(k, std::bit_cast<uint32_t>(v)); }
    WaterFireEmitter& b(uint32_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
};

EmitterRecord water_fire_emitter(const WaterFireEmitter& d, std::array<float, 3> at) {
    EmitterRecord e;
    e.definition = d.bytes;
    e.position = {f(at[0]), f(at[1]), f(at[2])};
    e.fourth = std::bit_cast<uint32_t>(1.0f);
    e.radius = 255;
    return e;
}

// Sparks rising over the fire with the collision flag, and a cycling
// fountain by the pool thrown along angles round its turned rotation.
std::vector<EmitterRecord> water_fire_emitters() {
    WaterFireEmitter sparks;
    sparks.u(28, 0x1 | 0x4 | 0x8).fl(2, -0.004f).fl(4, 0.0f).fl(5, 0.0f).fl(6, 16.0f).fl(8, 300.0f)
        .fl(9, 300.0f).fl(10, 40.0f).fl(14, -0.02f).fl(16, 0.3f).fl(17, 0.0f).fl(18, 1.0f).fl(30, 1.0e9f)
        .fl(32, -0.02f).fl(33, -0.02f).fl(34, 0.05f).fl(36, 0.02f).fl(37, 0.02f).fl(38, 0.12f).fl(42, 20000.0f)
        .fl(43, 40000.0f).fl(44, 1.0f).fl(45, 0.5f).fl(46, 0.1f).fl(47, 1.0f).u(48, 40).b(196, 2).b(197, 3)
        .b(198, 0xE1).fl(51, 1.5f).fl(52, 1.5f).fl(53, 0.0f);
    WaterFireEmitter fountain;
    fountain.u(28, 0x1000 | 0x4000 | 0x2 | 0x110 | 0x4 | 0x880 | 0x8).fl(2, -0.006f).fl(4, 0.0f).fl(5, 0.0f)
        .fl(6, 8.0f).fl(8, 300.0f).fl(9, 300.0f).fl(10, 40.0f).fl(12, 100.0f).fl(13, 0.02f).fl(14, 0.03f)
        .fl(16, 0.4f).fl(17, 0.1f).fl(18, 0.9f).fl(19, 0.01f).fl(20, 0.02f).fl(21, 0.015f).fl(22, 0.2f)
        .fl(23, 0.2f).fl(24, 0.2f).fl(25, 0.9f).fl(26, 0.9f).fl(27, 0.9f).fl(29, 10000.0f).fl(30, 60000.0f)
        .fl(34, 0.2f).fl(36, 20.0f).fl(37, 20.0f).fl(38, 5.0f).fl(42, 30000.0f).fl(43, 30000.0f).fl(44, 0.3f)
        .fl(45, 0.5f).fl(46, 1.0f).fl(47, 0.5f).u(48, 80).b(196, 3).b(197, 5).b(198, 0x40).b(199, 1)
        .fl(51, 0.5f).fl(52, 0.5f).fl(53, 0.5f);
    std::vector<EmitterRecord> out = {water_fire_emitter(sparks, {106.0f, 102.0f, 16.0f}),
                                      water_fire_emitter(fountain, {124.0f, 106.0f, 15.5f})};
    out[1].rotation = {f(0.3f), f(0.0f), f(1.2f)};
    return out;
}

// What the level itself throws: a flame rising from the burning floor every
// 8 ticks, a spray at the hero every 30 ticks once he is in the water (its
// drops report their hits on him), and two colour ramps in turn at the
// fountain every 40 ticks.
void water_fire_spawns(ParticleSystem& ps, uint32_t& seed, const HeroRecord& h, uint64_t t) {
    if (t % 8 == 0) {
        const float x = 104.5f + static_cast<float>(t % 24) / 8.0f;
        particle_type40_spawn(ps, seed, {f(x), f(102.0f), f(16.1f), f(1.0f)},
                              {f(0.0f), f(0.01f), f(0.06f), f(0.0f)}, 64, 7);
    }
    if (t % 30 == 0 && h.position.x.to_host() > 112.0f) {
        Type58Params spray;
        spray.position = {h.position.x, h.position.y, f(h.position.z.to_host() + 0.5f), f(1.0f)};
        spray.word_a = static_cast<uint32_t>(t);
        spray.speed = f(0.08f);
        spray.word_b = 0x5EA;
        spray.mode = static_cast<uint8_t>(t / 30 % 3);
        spray.flash = 2;
        spray.emitter = 6;
        spray.drops = 3;
        spray.drop_life = 20;
        particle_type58_spawn(ps, seed, spray);
    }
    if (t % 40 == 0) {
        const Type74Ramp ramp = t % 80 == 0 ? Type74Ramp{0x80FF8040u, 0x002040FFu, 30, 2000, 100}
                                            : Type74Ramp{0x8040FF40u, 0x00FF2020u, 45, 3000, -40};
        const Type74Frame frame{{124.0f, 106.0f, 15.5f}, {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}}};
        particle_type74_spawn(ps, seed, 1, frame, {f(124.0f), f(106.0f), f(16.0f), f(1.0f)}, {0.0f, 0.0f, 0.03f},
                              ramp, static_cast<uint32_t>(t / 40 % 2));
    }
}

struct WaterFireRun {
    std::unique_ptr<HeroRig> rig;
    ParticleSystem particles = particle_system_new(std::nullopt, water_fire_emitters());
    uint64_t requests = 0;
    std::vector<uint32_t> states;

    WaterFireRun() {
        rig = std::make_unique<HeroRig>(water_fire_level(), Ps2Vec{f(96.0f), f(102.0f), f(16.0f), {}}, 4321);
        rig->water.height = f(static_cast<float>(kWaterFireWater));
        // Level 0, whose floors burn (surface 1).
        rig->hero.level = 0;
        // The fountain's moby (1), which its ramps follow.
        ParticleMobySnapshot fountain;
        fountain.position = {f(124.0f), f(106.0f), f(15.5f)};
        for (uint32_t k = 0; k < 3; ++k) at(at(fountain.rows, k), k) = ps2::kOne;
        particles.moby_snapshots.insert_or_assign(1, fountain);
    }

    void tick(uint64_t t) {
        HeroRecord& h = rig->hero;
        rig->step(water_fire_script(t));
        for (uint64_t e = 0; e < particles.emitters.size(); ++e) emitter_step(particles, rig->seed, e, nullptr, 0);
        water_fire_spawns(particles, rig->seed, h, t);
        particles.frame_number = t;
        particles.water_height = h.water_level;
        requests += hero_fx_drain(h, particles);
        particles_update(particles, rig->seed);
        states.push_back(h.state);
    }
};

void water_fire_digest(Digest& d, const std::unique_ptr<WaterFireRun>& run) {
    const ParticleSystem& ps = run->particles;
    for (const Particle& p : ps.particles) d.add(p.bytes);
    d.add(ps.in_use, ps.first_free, ps.highest_used, ps.live_count, ps.created_count, ps.pool_full_count,
          ps.killed_count, ps.unported_killed, ps.collision_skip_count);
    d.add(ps.flame_segments, ps.hit_list, ps.ramp_list);
    d.add(run->rig->seed);
}

TEST(HeroWaterFireRun, TwelveHundredTicksTheSameEveryRunAndPinned) {
    constexpr uint64_t kTicks = 1200;
    auto build = [] { return std::make_unique<WaterFireRun>(); };
    auto tick = [](std::unique_ptr<WaterFireRun>& run, uint64_t t) { run->tick(t); };
    const std::vector<uint64_t> first = run_headless(build, tick, water_fire_digest, kTicks);
    const std::vector<uint64_t> second = run_headless(build, tick, water_fire_digest, kTicks);
    EXPECT_TRUE(same_digests(first, second));
    EXPECT_GT(distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(matches_golden(kWaterFireRunGoldens, "HeroWaterFireRun.TwelveHundredTicks", first));

    // He burns, then treads and dives in the pool; every type the run makes
    // has its update, the emitters' and the fire's sparks count their
    // skipped collision tests, and the three lists hold records.
    WaterFireRun run;
    std::array<uint32_t, kParticleTypeCount> seen{};
    for (uint64_t t = 0; t < kTicks; ++t) {
        run.tick(t);
        const auto hist = particle_type_histogram(run.particles);
        for (uint32_t k = 0; k < kParticleTypeCount; ++k) seen[k] = std::max(seen[k], hist[k]);
    }
    const auto first_of = [&run](uint32_t state) {
        return std::find(run.states.begin(), run.states.end(), state) - run.states.begin();
    };
    EXPECT_LT(first_of(60), first_of(55)) << "the burn bounce before the tread";
    EXPECT_LT(first_of(55), first_of(51)) << "the tread before the dive";
    EXPECT_LT(first_of(51), static_cast<std::ptrdiff_t>(kTicks));
    const ParticleSystem& ps = run.particles;
    EXPECT_GT(run.requests, 200u);
    EXPECT_EQ(ps.pool_full_count, 0u);
    uint64_t unported = 0;
    for (uint64_t k : ps.unported_killed) unported += k;
    EXPECT_EQ(unported, 0u);
    EXPECT_GT(ps.collision_skip_count, 1000u);
    EXPECT_FALSE(ps.flame_segments.empty());
    EXPECT_FALSE(ps.hit_list.empty());
    EXPECT_EQ(ps.ramp_list.size(), 2u) << "two ramps, each kept once";
    // The burn's smoke and drips, the pool's glows, bubbles, wake drops,
    // rings and waves, the emitters' sparks, the fire's flames, the sprays
    // and the ramp sprites.
    for (const uint32_t type : {4u, 25u, 28u, 34u, 35u, 45u, 46u, 6u, 40u, 58u, 74u})
        EXPECT_GT(seen[type], 0u) << type;
}

}  // namespace
}  // namespace qz::game::test
