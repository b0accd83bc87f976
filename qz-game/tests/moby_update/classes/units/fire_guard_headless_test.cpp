// A headless run of two fire-breathing guards at their post: one asleep in
// smoke, woken by range, one woken by its wake cuboid; the hero walks up
// (the first drops onto the post, turns and breathes fire), away (it
// strolls) and back, hits it at tick 300 and kills it at tick 450 (the
// flight, the blast and the debris) while the second breathes fire. One
// digest a tick; two runs agree and are pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_fire_guard.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

struct GuardPost : test::UnitArena {
    static constexpr uint64_t kA = 1, kB = 2;
    ParticleSystem particles;
    GuardPost() : UnitArena(3) {
        run.install(ctx, &particles);
        guard(kA, 100, 146, 10, 2);
        guard(kB, 104, 150, 8, 1);  // on the ground: it walks to the post when woken
        pvar_write_u32(ctx.table, kB, 396, static_cast<uint32_t>(test::kUnitWakeCuboid));
        ctx.seed = 0x6127u;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // Up to the post, away at 200 (out of reach), back at 260 into the
        // second guard's wake cuboid, in reach at 380; the hit at 300, the
        // lethal one at 450.
        if (t < 60) hero_at(100, 120);
        else if (t < 200) hero_at(100 + 0.02f * static_cast<float>(t - 60), 141);
        else if (t < 260) hero_at(120, 100);
        else if (t < 380) hero_at(108, 146);  // in the wake cuboid, out of reach
        else hero_at(104, 143);
        if (t == 300) hit(kA, 1.0f, true, 0.5f, 1.0f);
        if (t == 450) hit(kA, 5.0f, true, 0.5f, 1.0f);
        for (uint64_t r : {kA, kB}) {
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            fire_guard_update(ctx, r);
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            moby_anim_advance(ctx, r);
            follow(r);
        }
    }
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kGuardGoldens[] = {
    {"FireGuards", 600, 0xdab6d6ba7f5d412c,
     {0xb0f3a1d2e97db4ad, 0x79def06e24b3f69a, 0x1d2c6c6d8e1f368a, 0x309409ef3a83a85f, 0x08231b462ae9751e,
      0x1174021a4b60a33a, 0x3ee528a599d0ac27, 0x66500bcf10b2c138, 0x50df9067b97e3c64, 0xd92a8c1d404a4471,
      0x6d2c8f39ead07de4}},
};

auto guard_build = [] { return std::make_unique<GuardPost>(); };
auto guard_tick = [](std::unique_ptr<GuardPost>& f, uint64_t t) { f->tick(t); };
auto guard_digest = [](Digest& d, const std::unique_ptr<GuardPost>& f) {
    for (uint64_t r : {GuardPost::kA, GuardPost::kB}) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.anim.speed,
              m.damage_slot);
    }
    d.add(f->ctx.seed, f->game().particle_types.failed, f->particles.live_count);
    for (const auto& [type, n] : f->game().particle_types.counts) d.add(type, n);
};

TEST(FireGuardHeadless, TwoGuardsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(guard_build, guard_tick, guard_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(guard_build, guard_tick, guard_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGuardGoldens, "FireGuards", digests));
}

TEST(FireGuardHeadless, TheGuardsGoThroughTheirStates) {
    GuardPost f;
    std::array<uint32_t, 18> seen{};
    for (uint64_t t = 0; t < 600; ++t) {
        f.tick(t);
        for (uint64_t r : {GuardPost::kA, GuardPost::kB})
            if (f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += std::to_string(s) + ":" + std::to_string(seen[s]) + " ";
    for (uint8_t s : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 16, 17}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_GE(f.moby(GuardPost::kA).state, moby_state::kRemovedStatic) << "the killed guard burst";
}

}  // namespace
}  // namespace qz::game
