// 600 game ticks of a level with a test class that lays the drifting puffs,
// colour-ramp glows, rain streaks and drops in turn (four groups, one a
// tick, each group's spawns at the class's position with drawn offsets), over
// a height grid for the rain and a water height for the puffs and drops that
// snap to it. The particles are stepped where the game steps them: the moby
// run ends with their moby step, the hero effects hook copies the frame, view
// and hero values in and runs the update pass with the game's seed. Per tick
// one digest of the pool, its counts and the seed; two runs agree, and the
// digests are pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type00.hpp"
#include "qz-game/src/particles/type19.hpp"
#include "qz-game/src/particles/type31.hpp"
#include "qz-game/src/particles/type35.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/particles/type47.hpp"
#include "qz-game/src/particles/type48.hpp"
#include "qz-game/src/particles/type52.hpp"
#include "qz-game/src/particles/type56.hpp"
#include "qz-game/src/particles/type57.hpp"
#include "qz-game/src/particles/type59.hpp"
#include "qz-game/src/particles/type60.hpp"
#include "qz-game/src/particles/type70.hpp"
#include "qz-game/src/particles/type72.hpp"
#include "qz-game/src/particles/type77.hpp"
#include "qz-game/src/particles/type79.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/particle_run.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {
namespace {

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const GoldenDigests kDriftRunGoldens[] = {
    {"DriftRun.SixHundredTicks", 600, 0xa556e865a673f0f9,
     {0xe01a13034296c51e, 0x10cf51688f4e42f9, 0x4311bac1851d7eda, 0x239e09d84e2498c4, 0x4f7be05372334f39,
      0x92695efd7d921aed, 0xae6872329a4d66c9, 0x45a90c9f21934033, 0x6eab1cc9abaa997a, 0xcb3cd3959b851ce2,
      0xd8d8aedec5fc1cdb}},
};

constexpr uint32_t kDriftKind = 41;  // the kind the test class takes over
constexpr uint64_t kDriftRow = tick_rows::kFirstPlain;

Ps2Float drift_run_f(float v) { return Ps2Float::from_host(v); }

// The test class: one group of spawns a tick, at its position (raised to
// 20 above the ground) with drawn offsets.
void drift_test_class(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec m = ctx.table[slot].position;
    const float dx = ps2_rand_float(ctx.seed, drift_run_f(-0.5f), drift_run_f(0.5f)).to_host();
    const float dy = ps2_rand_float(ctx.seed, drift_run_f(-0.5f), drift_run_f(0.5f)).to_host();
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    uint32_t& seed = ctx.seed;
    const float x = m.x.to_host() + dx, y = m.y.to_host() + dy, z = m.z.to_host() + 20.0f;
    const Ps2Vec spot{drift_run_f(x), drift_run_f(y), drift_run_f(z), m.w};
    const Ps2Vec up{drift_run_f(dy * 0.02f), drift_run_f(dx * 0.02f), drift_run_f(0.03f), ps2::kZero};
    const Ps2Vec water_point{spot.x, spot.y, drift_run_f(10.1f), ps2::kZero};
    switch (ctx.frame % 4) {
        case 0:
            particle_type45_spawn(ps, seed, drift_run_f(0.2f), drift_run_f(5250.0f), water_point,
                                  kParticleWaterMarker, kParticleRandomGrey);
            particle_type66_spawn(ps, seed, drift_run_f(0.25f), drift_run_f(3150.0f), spot, kParticleRandomGrey);
            particle_type46_spawn(ps, seed, drift_run_f(0.3f), drift_run_f(1.5f), water_point, up,
                                  kParticleWaterMarker);
            particle_type47_spawn(ps, drift_run_f(30000.0f), spot, up, 0x20, wrapping_cast<uint8_t>(ctx.frame));
            particle_type56_spawn(ps, seed, drift_run_f(40000.0f), spot, up);
            if (ctx.frame % 40 == 0) particle_type70_spawn(ps, drift_run_f(dx * 6.0f), spot, 1);
            break;
        case 1: {
            particle_type57_spawn(ps, seed, drift_run_f(1.0f), drift_run_f(0.45f), spot, up);
            particle_type48_spawn(ps, seed, drift_run_f(0.3f), spot, up, 30, 7, 0x80FF8040u);
            particle_type50_spawn(ps, seed, drift_run_f(0.2f), drift_run_f(z - 2.0f), drift_run_f(0.002f), spot, up,
                                  0x80808080u, ctx.frame % 8 == 1 ? 0 : 1);
            particle_type52_spawn(ps, seed, drift_run_f(1.0f), drift_run_f(3.0f), spot, 0x80FF2020u, 0x002020FFu, 40);
            // The rising smoke the level code writes in place.
            const auto [ok, s] = particle_alloc(ps, 51);
            if (ok) {
                Particle& p = at(ps.particles, s);
                p.set_u8(3, 72);
                p.set_u32(4, 0x5E806040u);
                p.set_u8(8, 0);
                p.set_u8(9, 68);
                p.set_frames(120);
                p.set_f32(12, drift_run_f(6300.0f));
                p.set_vec4(16, spot);
                p.set_vec4(32, up);
            }
            break;
        }
        case 2: {
            const uint32_t follow = ctx.frame % 8 == 2 ? 1u : 0u;
            particle_type59_spawn(ps, drift_run_f(1.0f), spot, 0x40808080u, {9, 53, 0, 20, follow});
            particle_type60_spawn(ps, drift_run_f(0.4f), spot, up, {0x50804040u, 60, 33, follow});
            particle_type77_spawn(ps, drift_run_f(0.3f), spot, {up.x, up.y, up.z}, 25);
            particle_type80_spawn(ps, seed, spot, static_cast<uint32_t>(ctx.frame % 3),
                                  static_cast<int32_t>(ctx.frame % 7));
            if (ctx.frame % 50 == 2) particle_type72_spawn(ps, spot, {drift_run_f(40000.0f), 5, 0, 0});
            break;
        }
        default:
            particle_type00_spawn(ps, seed, drift_run_f(0.0f), {spot.x, spot.y, spot.z},
                                  static_cast<int32_t>(ctx.frame % 12 / 4),
                                  {drift_run_f(dx * 0.1f), drift_run_f(dy * 0.1f), drift_run_f(-0.3f)});
            particle_type19_spawn(ps, seed, {spot.x, spot.y, spot.z}, up);
            particle_type31_spawn(ps, 0x80FFFFFFu, spot, static_cast<int32_t>(slot), {m.x, m.y, m.z});
            particle_type35_spawn(ps, seed, spot, up, static_cast<int32_t>(ctx.frame / 4 % 4), 60);
            break;
    }
    // The owner of the type-72 sprites shrinks them.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
        if (!particle_slot_live(ps, i) || at(ps.particles, i).type() != 72) continue;
        Particle& p = at(ps.particles, i);
        p.set_f32(12, drift_run_f(p.f32(12).to_host() - 500.0f));
    }
}

struct DriftRun {
    std::unique_ptr<TickLevel> level = TickLevel::make(24);
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    DispatchTable dispatch = default_dispatch_table();
    MobyRoutines routines = default_moby_routines();

    DriftRun() {
        dispatch.kinds[kDriftKind] = drift_test_class;
        routines.dispatch = &dispatch;
        MobyRecord& m = level->play().tick.mobys.records[kDriftRow];
        m.has_update = 1;
        m.routine_address = update_code_address(kDriftKind);
        m.activation_distance = 255;
        m.matrix = {};
        m.matrix[0] = drift_run_f(1.0f);
        m.matrix[5] = drift_run_f(1.0f);
        m.matrix[10] = drift_run_f(1.0f);
        m.matrix[15] = drift_run_f(1.0f);
        m.position = {drift_run_f(100.0f), drift_run_f(90.0f), drift_run_f(4.0f), ps2::kZero};
        level->play().tick.hero.water_level = drift_run_f(10.0f);
        auto grid = std::make_shared<GroundHeightGrid>();
        grid->width = 128;
        grid->bytes.resize(128 * 128);
        for (uint32_t i = 0; i < grid->bytes.size(); ++i) grid->bytes[i] = static_cast<uint8_t>(i * 7);
        grid->lowest = drift_run_f(-5.0f);
        grid->highest = drift_run_f(15.0f);
        particles.ground_marks.height_grid = grid;
        particles.rain_drift = {drift_run_f(0.004f), drift_run_f(-0.003f), drift_run_f(0.0f)};

        run_mobys_with_particles(*level, particles, routines);
        level->hooks.hero_fx_hook = [this](Play& play, const CameraOutput& view, uint32_t& seed, uint64_t frame) {
            copy_particle_frame_inputs(particles, play.tick.hero, view, frame);
            particles_update(particles, seed);
        };
    }
};

void drift_run_digest(Digest& d, const std::unique_ptr<DriftRun>& run) {
    const ParticleSystem& ps = run->particles;
    add_particle_pool(d, ps);
    d.add(run->level->play().tick.seed);
}

TEST(DriftRun, SixHundredTicksTheSameEveryRunAndPinned) {
    constexpr uint64_t kTicks = 600;
    auto build = [] { return std::make_unique<DriftRun>(); };
    auto tick = [](std::unique_ptr<DriftRun>& run, uint64_t) { run->level->tick(); };
    const std::vector<uint64_t> first = run_headless(build, tick, drift_run_digest, kTicks);
    const std::vector<uint64_t> second = run_headless(build, tick, drift_run_digest, kTicks);
    EXPECT_TRUE(same_digests(first, second));
    EXPECT_GT(distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(matches_golden(kDriftRunGoldens, "DriftRun.SixHundredTicks", first));

    // What the run did: every type lived, nothing was refused, and every
    // type but the owner-sized sprites was released by its own update.
    DriftRun run;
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
    for (const uint32_t type : {0u, 19u, 35u, 45u, 46u, 47u, 48u, 50u, 51u, 52u, 56u, 57u, 59u, 60u, 66u, 70u, 72u,
                                77u, 80u})
        EXPECT_GT(seen[type], 0u) << type;
    EXPECT_GT(ps.killed_count, 2000u);
    // The type-51 records the class writes in place (one every fourth tick)
    // take their slots without a spawn's count.
    EXPECT_EQ(ps.created_count + kTicks / 4 - ps.killed_count, static_cast<uint64_t>(ps.live_count));
    EXPECT_LT(ps.live_count, 1500);
}

}  // namespace
}  // namespace qz::game::test
