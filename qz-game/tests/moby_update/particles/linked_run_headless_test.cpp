// 600 game ticks of a level with a test class that circles the floor and
// lays the moby-linked particles in turn (four groups, one a tick): joint
// flares, fading and following glows, trails, streaks, riding glows, pinned
// glows through the services, spinning sparks, homing motes, moby-frame
// sprites and swelling blobs, most of them on the class's own moby. The
// particles are stepped where the game steps them: the moby run ends with
// their moby step (which publishes the snapshots, poses and joint points the
// linked types read), the hero effects hook copies the frame, view and hero
// values in and runs the update pass with the game's seed. Per tick one
// digest of the pool, its counts, its ramp list and the seed; two runs
// agree, and the digests are pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type61.hpp"
#include "qz-game/src/particles/type62.hpp"
#include "qz-game/src/particles/type67.hpp"
#include "qz-game/src/particles/type68.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/particles/type71.hpp"
#include "qz-game/src/particles/type74.hpp"
#include "qz-game/src/particles/type78.hpp"
#include "qz-game/src/particles/type79.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/particle_run.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {
namespace {

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const GoldenDigests kLinkedRunGoldens[] = {
    {"LinkedRun.SixHundredTicks", 600, 0x1776f929a5c37908,
     {0x3ccc758aef9fe40a, 0x1ec1607afa4d68b1, 0x4c96fa0801b087d3, 0xaa9571070c08d8b6, 0xab9754fcc95ce17f,
      0x4a0afd2d913615d6, 0xefe9dee29ddccd34, 0xbba9bda5f1ab70bd, 0x94385ca3e17a679f, 0x6dd608eca366e315,
      0xfc07c9e91b24ecfa}},
};

constexpr uint32_t kLinkedKind = 41;  // the kind the test class takes over
constexpr uint64_t kLinkedRow = tick_rows::kFirstPlain;

Ps2Float lrf(float v) { return Ps2Float::from_host(v); }

void linked_test_class(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // Round a circle of radius 6 about (100, 90), one turn in 360 ticks.
    const float a = static_cast<float>(ctx.frame % 360) * 0.017453292f;
    m.position = {lrf(100.0f + 6.0f * host::cos_f32(a)), lrf(90.0f + 6.0f * host::sin_f32(a)), lrf(24.0f), ps2::kZero};
    const float dx = ps2_rand_float(ctx.seed, lrf(-0.5f), lrf(0.5f)).to_host();
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    uint32_t& seed = ctx.seed;
    const float x = m.position.x.to_host(), y = m.position.y.to_host(), z = m.position.z.to_host();
    const Ps2Vec spot{lrf(x + dx), lrf(y - dx), lrf(z + 1.0f), ps2::kZero};
    const auto row = static_cast<uint32_t>(slot);
    ps.moby_positions[slot] = {m.position.x, m.position.y, m.position.z};
    switch (ctx.frame % 4) {
        case 0: {
            if (ctx.frame % 8 == 0)
                particle_type61_spawn(ps, seed, 120000.0f + dx * 100000.0f, 3.0f, slot, 0, {x, y, z + 1.0f});
            particle_type62_spawn(ps, seed, spot, 20, 0);
            const auto [ok, g] = particle_type62_spawn(ps, seed, spot, 30, 2);
            if (ok) {
                Particle& p = at(ps.particles, g);
                p.set_u32(glow62::kReference, row + 1);
                for (uint32_t k = 0; k < 3; ++k) p.set_f32(glow62::kOffset + 4 * k, lrf(dx * static_cast<float>(k)));
            }
            particle_type79_spawn(ps, seed, {true, row, {x, y, z}}, spot, {0.01f, dx * 0.02f, 0.0f});
            particle_type79_spawn(ps, seed, {}, spot, {dx * 0.05f, 0.01f, 0.02f});
            break;
        }
        case 1: {
            if (ctx.frame % 40 == 1)
                particle_type67_spawn(ps, seed, Type67Params{true, row, false, {}, spot, dx, 0.0f, 60, 1, 0});
            if (ctx.frame % 40 == 21) {
                const auto [ok, e] =
                    particle_type67_spawn(ps, seed, Type67Params{true, row, true, {0.5f, 0.0f, 1.0f}, spot, 0, 0, 50, 2, 0});
                if (ok) at(ps.particles, e).set_i16(trail67::kMultiplier, 2);
            }
            Type68Params s;
            s.start = {x, y, z};
            s.moby = row;
            s.head_width = 3000.0f;
            s.tail_width = 800.0f;
            s.length = 1.5f;
            s.head_colour = 0x80FFFFFFu;
            s.tail_colour = 0x00FF8000u;
            s.draw_word = 0x1E0;
            s.class_id = m.class_id;
            s.spread = 25;
            if (ctx.frame % 12 == 1) particle_type68_spawn(ps, s);
            spawn_particle_type26(ctx, 40000.0f, slot, 0x60808080u, 30);
            spawn_particle_type26_at(ctx, 20000.0f, slot, 0x40FF8040u, 15, 0);
            break;
        }
        case 2: {
            const auto [ok, sp] =
                particle_type69_spawn(ps, seed, spot, {lrf(dx * 0.05f), lrf(0.02f), lrf(0.01f), ps2::kZero}, 127, row + 1);
            if (ok && ctx.frame % 8 == 2) at(ps.particles, sp).set_u16(spark69::kMode, 4);
            Type71Params mote;
            mote.position = spot;
            mote.velocity1 = {dx * 0.02f, 0.01f, 0.0f};
            mote.size = 0.3f;
            mote.velocity2 = {0.0f, 0.0f, 0.015f};
            mote.colour_a = 0x80406080u;
            mote.colour_b = 0x20FFFFFFu;
            mote.reference = row + 1;
            mote.length1 = 10;
            mote.length2 = 12;
            mote.length3 = 8;
            particle_type71_spawn(ps, seed, mote);
            break;
        }
        default: {
            Type74Frame frame;
            frame.position = {x, y, z};
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 3; ++c) at(at(frame.rows, r), c) = at(m.matrix, 4 * r + c).to_host();
            const Type74Ramp ramp{0x80FF8040u, 0x00402010u, 24, 30, static_cast<int16_t>(ctx.frame % 3 * 10)};
            particle_type74_spawn(ps, seed, slot, frame, spot, {0.0f, 0.02f, 0.03f}, ramp, 1);
            Type78Params b;
            b.linked = ctx.frame % 8 == 3;
            b.moby = row;
            b.position = {lrf(x + 1.5f), lrf(y + 1.0f), lrf(z), ps2::kZero};
            b.size_a = 0.4f;
            b.size_b = 0.2f;
            b.colour = 0x70FFC080u;
            b.rotation_kind = static_cast<uint32_t>(ctx.frame % 3);
            b.velocity = {-0.02f, -0.01f, 0.005f};
            b.frames = 30;
            b.rotation_step = 5;
            particle_type78_spawn(ps, seed, b);
            break;
        }
    }
}

struct LinkedRun {
    std::unique_ptr<TickLevel> level = TickLevel::make(24);
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    DispatchTable dispatch = default_dispatch_table();
    MobyRoutines routines = default_moby_routines();

    LinkedRun() {
        dispatch.kinds[kLinkedKind] = linked_test_class;
        routines.dispatch = &dispatch;
        MobyRecord& m = level->play().tick.mobys.records[kLinkedRow];
        m.has_update = 1;
        m.routine_address = update_code_address(kLinkedKind);
        m.activation_distance = 255;
        m.matrix = {};
        m.matrix[1] = lrf(1.0f);
        m.matrix[4] = lrf(-1.0f);
        m.matrix[10] = lrf(1.0f);
        m.matrix[15] = lrf(1.0f);
        m.position = {lrf(106.0f), lrf(90.0f), lrf(24.0f), ps2::kZero};
        level->play().tick.hero.position = {lrf(102.0f), lrf(92.0f), lrf(25.0f), ps2::kOne};

        run_mobys_with_particles(*level, particles, routines);
        level->hooks.hero_fx_hook = [this](Play& play, const CameraOutput& view, uint32_t& seed, uint64_t frame) {
            const HeroRecord& hero = play.tick.hero;
            particles.frame_number = frame;
            particles.view_position = view.eye;
            particles.hero_point = {hero.position.x, hero.position.y, hero.position.z};
            // The hero stands by the circle: the motes near him home.
            particles.hero_vec2 = {hero.position.x, hero.position.y, hero.position.z, ps2::kZero};
            particles.hero_vec4 = {ps2::kZero, ps2::kZero, formats::ps2::kOne, ps2::kZero};
            particles_update(particles, seed);
        };
    }
};

void linked_run_digest(Digest& d, const std::unique_ptr<LinkedRun>& run) {
    const ParticleSystem& ps = run->particles;
    add_particle_pool(d, ps);
    for (const auto& r : ps.ramp_list) d.add(r);
    d.add(run->level->play().tick.seed);
}

TEST(LinkedRun, SixHundredTicksTheSameEveryRunAndPinned) {
    constexpr uint64_t kTicks = 600;
    auto build = [] { return std::make_unique<LinkedRun>(); };
    auto tick = [](std::unique_ptr<LinkedRun>& run, uint64_t) { run->level->tick(); };
    const std::vector<uint64_t> first = run_headless(build, tick, linked_run_digest, kTicks);
    const std::vector<uint64_t> second = run_headless(build, tick, linked_run_digest, kTicks);
    EXPECT_TRUE(same_digests(first, second));
    EXPECT_GT(distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(matches_golden(kLinkedRunGoldens, "LinkedRun.SixHundredTicks", first));

    // What the run did: every type lived, nothing was refused or unported,
    // the ramps were shared, and the linked types found their moby.
    LinkedRun run;
    std::array<uint32_t, kParticleTypeCount> seen{};
    for (uint64_t t = 0; t < kTicks; ++t) {
        run.level->tick();
        const auto h = particle_type_histogram(run.particles);
        for (uint32_t k = 0; k < kParticleTypeCount; ++k) seen[k] = std::max(seen[k], h[k]);
    }
    const ParticleSystem& ps = run.particles;
    EXPECT_EQ(ps.pool_full_count, 0u);
    uint64_t unported = 0;
    for (uint64_t k : ps.unported_killed) unported += k;
    EXPECT_EQ(unported, 0u);
    for (const uint32_t type : {26u, 61u, 62u, 67u, 68u, 69u, 71u, 74u, 78u, 79u}) EXPECT_GT(seen[type], 0u) << type;
    EXPECT_GT(seen[26], 4u) << "the pinned glows live out their frames on the moby";
    EXPECT_GT(seen[68], 1u) << "the streaks keep their moby";
    EXPECT_EQ(ps.ramp_list.size(), 3u) << "three ramps, shared by every sprite";
    EXPECT_GT(ps.killed_count, 1000u);
    EXPECT_LT(ps.live_count, 1500);
}

}  // namespace
}  // namespace qz::game::test
