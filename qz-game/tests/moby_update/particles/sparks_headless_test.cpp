// A headless run of the sparks and embers: the thruster pack's flame every
// tick (the hero walking, gliding and hovering in turn), a spark and an
// ember burst from the services every few ticks, and the update pass; one
// digest of the pool, its counters and the seed per tick, pinned.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/thruster_flame.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float shw(float v) { return Ps2Float::from_host(v); }

// The test looks its entry up by the name, and the 600 must agree with the tick count passed to
// run_headless. The values depend on the order of random draws as well as on the particle bytes,
// so moving a spawn call in sparks_tick changes them too.
const test::GoldenDigests kSparksGoldens[] = {
    {"SparksHeadless.FlameSparksEmbers",
     600,
     0xf041709325abec62,
     {0x8013c453d9dbb9d4, 0x7caf0cdc6905cea9, 0xb6b5f6e071f5ee7b, 0xd6b27ab647874e30, 0x738c6d3b773067e9,
      0xe8dd434d4854e542, 0xe1a4104c3692ecf3, 0x960014e8867fb744, 0x7f1b8bbb5415fb46, 0x65ee8115f166a4ca,
      0x1d9d7b93d7b8bdcc}},
};

std::unique_ptr<test::MobyRunLevel> sparks_level() {
    auto level = std::make_unique<test::MobyRunLevel>(test::MobyRunLevel::plain(2, 0));
    *level->particles = particle_system_new(std::nullopt, {});
    MobyRecord& pack = level->table.records[1];
    // Four rows of four. The pack's first axis points along +y and its second along -x, while the
    // third is the unit vector (0, 0.6, 0.8), so a mix-up of rows or axes in the flame code moves
    // the particles and shows in the digest.
    pack.matrix = {shw(0), shw(1),    shw(0),    shw(0), shw(-1), shw(0), shw(0), shw(0),
                   shw(0), shw(0.6f), shw(0.8f), shw(0), shw(0),  shw(0), shw(0), shw(1)};
    return level;
}

void sparks_tick(std::unique_ptr<test::MobyRunLevel>& level, uint64_t t) {
    test::MobyRunLevel& l = *level;
    ParticleSystem& ps = *l.particles;
    ps.frame_number = t;
    ps.view_position = {shw(4.0f), shw(2.0f), shw(1.0f)};
    // A cycle of 180 ticks: 0 to 59 in state 0, 60 to 119 gliding, 120 to 179 hovering. 600 ticks
    // make three cycles and a last stretch in state 0.
    l.hero.state = t % 180 < 60 ? 0u : t % 180 < 120 ? kThrusterGlideState : kThrusterHoverState;
    // The load cycle of 200 ticks drifts against the 180 of the states: the high load of ticks 150
    // to 199 first meets hovering, then state 0 from tick 180.
    l.game.load_factor = t % 200 < 150 ? shw(0.5f) : shw(0.95f);
    MobyRecord& pack = l.table.records[1];
    // x climbs from 0 to 4.8 over 97 ticks and z from 2.0 to 3.2 over 13. The periods share no
    // factor, so no position comes back within the run.
    pack.position = {shw(float(t % 97) * 0.05f), shw(1.0f), shw(2.0f + float(t % 13) * 0.1f), shw(1.0f)};
    ServicesContext ctx = l.context(t);
    ctx.routines = &default_moby_routines();
    thruster_pack_flame_emit(ctx, 1);
    if (t % 5 == 0)
        spawn_particle_type21(ctx, shw(40000.0f), pack.position, {shw(0.02f), shw(-0.01f), shw(0.04f), shw(0.0f)},
                              0x4F007FFFu, 0x1FFFFFFFu, int32_t(10 + t % 11), 1);
    if (t % 17 == 0)
        for (int k = 0; k < 3; ++k)
            spawn_particle_type11(
                ctx, shw(400000.0f), shw(0.15f), pack.position, {},
                {int32_t(0x80FF8020), int32_t(0x40200810), int32_t(20 + t % 25), 30, 0, int32_t(t % 3 == 0 ? 2 : 0)});
    // The update runs after the spawns, so it steps this tick's new particles too and draws from
    // the seed where they left it.
    particles_update(ps, l.seed);
}

void sparks_digest(Digest& d, const std::unique_ptr<test::MobyRunLevel>& level) {
    const ParticleSystem& ps = *level->particles;
    d.add(level->seed, ps.first_free, ps.highest_used, ps.live_count, ps.created_count, ps.pool_full_count,
          ps.killed_count, ps.in_use);
    // Slots freed below highest_used are hashed with their leftover bytes, so what a kill leaves
    // behind is pinned as well.
    for (int32_t i = 0; i <= ps.highest_used; ++i) d.add(ps.particles[uint32_t(i)].bytes);
    d.add(level->table.records[1].pvars, level->game.particle_types.failed);
}

TEST(SparksHeadless, FlameSparksEmbers) {
    const auto first = test::run_headless(sparks_level, sparks_tick, sparks_digest, 600);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(sparks_level, sparks_tick, sparks_digest, 600)));
    // Guards against a run that repeats itself: a pool that stood still would pass the comparison
    // of two runs.
    EXPECT_GT(test::distinct_digests(first), 590u);
    EXPECT_TRUE(test::matches_golden(kSparksGoldens, "SparksHeadless.FlameSparksEmbers", first));
    // What the run goes through: sparks, their children and embers alive
    // together, and embers in their later stages.
    auto level = sparks_level();
    bool later_stage = false;
    for (uint64_t t = 0; t < 300; ++t) {
        sparks_tick(level, t);
        for (int32_t i = 0; i <= level->particles->highest_used; ++i) {
            const Particle& p = level->particles->particles[uint32_t(i)];
            // Sticky over the 300 ticks, since an ember may have died by the last one. The free
            // test comes first, so that leftover bytes of a dead slot don't count.
            later_stage = later_stage || (!p.is_free() && p.type() == 11 && (p.u8(57) & 5) != 0);
        }
    }
    const auto counts = particle_type_histogram(*level->particles);
    EXPECT_GT(counts[21], 10u);
    EXPECT_GT(counts[11], 3u);
    EXPECT_TRUE(later_stage);
    // Ticks 0, 5, ... 295 make 60 direct spawns of type 21, a little above the bound.
    EXPECT_GT(level->game.particle_types.counts.at(21), 50u);
}

}  // namespace
}  // namespace qz::game
