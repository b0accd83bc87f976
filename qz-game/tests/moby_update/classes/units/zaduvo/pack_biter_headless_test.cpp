// A pack of four biters on the level-9 ground while the hero walks in among
// them, stands (they watch, roam, bite), strikes two of them (a knock-back
// and a kill whose flight ends in the burst), pulls one into the run with
// the pack, walks off beyond 40.0 (they freeze) and back, and one biter put
// on the deadly patch blows up. One digest a tick; two runs agree and both
// are pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/pack_field.hpp"

namespace qz::game {
namespace {

// The script is a pure function of the tick number and the fixed seed, so a new PackRun ticked
// from 0 upward repeats the same run.
struct PackRun : test::PackField {
    // Table rows as well as names: the state test sizes and indexes its arrays on the rows being 1
    // to 4.
    static constexpr uint64_t kA = 1, kB = 2, kC = 3, kD = 4;
    // Ticks that end with damage pending on the hero; two bites landing in one tick add 1.
    uint64_t bites = 0;
    PackRun() : PackField(6) {
        biter(kA, 100, 100);
        biter(kB, 104, 98);
        biter(kC, 98, 104);
        biter(kD, 106, 106);
        for (uint64_t r : {kA, kB}) pvar_write_u32(ctx.table, r, 540, uint32_t(test::kUnitEntryPath));
        // The leader is stored as row + 1, so 0 can mean no leader: kA is written as 2. Without
        // it, state 13 would turn to state 5 at the leash test.
        pvar_write_u32(ctx.table, kD, 536, uint32_t(kA + 1));
        group(1, {kA, kB, kC, kD});
        ctx.seed = 0xB17E5u;
    }
    // Places the hero from t alone. At t = 150, s is 0.5 and the hero stands at (119, 100.5); at t
    // = 800 he is at (121.5, 98). The jumps at 1000 and 1100 are not interpolated.
    void hero_path(uint64_t t) {
        const auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
        if (t < 300) {
            const float s = static_cast<float>(t) / 300.0f;
            hero_at(lerp(135, 103, s), lerp(100, 101, s));
        } else if (t < 700) {
            hero_at(103, 101);
        } else if (t < 900) {
            const float s = static_cast<float>(t - 700) / 200.0f;
            hero_at(lerp(103, 140, s), lerp(101, 95, s));
        } else if (t < 1000) {
            hero_at(140, 95);
        } else if (t < 1100) {
            hero_at(198, 150);  // beyond 40.0 of every biter
        } else {
            hero_at(110, 104);
        }
    }
    // The hero and the scripted events come before the updates, so the biters react to them in the
    // same tick.
    void tick(uint64_t t) {
        ctx.frame = t;
        hero_path(t);
        // A biter starts with health 1.0, so 0.5 leaves kB alive to be knocked back, while the 1.0
        // on kC kills.
        if (t == 450) hit(kB, 0.5f, true);
        if (t == 520) hit(kC, 1.0f, true);
        if (t == 650) moby(kD).state = 13;
        // The hero is at (140, 95), about 10.8 from this spot, so kA is not frozen and its ground
        // test runs.
        if (t == 950 && moby(kA).state < moby_state::kRemovedStatic) place(kA, 146, 86, 8);
        // 255 means no damage pending. Without this reset a bite from an earlier tick would be
        // counted again below.
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t r : {kA, kB, kC, kD}) {
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            pack_biter_update(ctx, r);
            // The update itself can remove the biter, so the state is tested again before its
            // animation advances.
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            if ((moby(r).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, r);
        }
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++bites;
    }
};

// Removed rows are hashed too. Adding or reordering fields changes the digests and so needs new
// pinned rows.
void pack_digest(Digest& d, const std::unique_ptr<PackRun>& f) {
    for (uint64_t r : {PackRun::kA, PackRun::kB, PackRun::kC, PackRun::kD}) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.scene_state,
              m.kept_in_grid, m.damage_slot, m.colour);
    }
    // The seed shows an extra or missing random draw even on a tick where no biter looks
    // different.
    d.add(f->ctx.seed, f->bites, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head);
    for (const auto& [level, id] : f->game().destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kPackGoldens[] = {
    {"PackBiters", 1200, 0x1c927837a3b443d7,
     {0x7c34b42aa14b8ba4, 0x32e4ab9f0b19e769, 0x7756ac66800f17ee, 0x63590d5b708b57ff, 0x5c5432fb08fa95c6,
      0x694dbf744507fbc2, 0x3e6a04e50f25b6d0, 0xa1d69fc6ebf91124, 0x3b44a6512cd45f09, 0xe5f199b94175504d,
      0x4979381b7a507030, 0x071e4fef92e8973c, 0x93cf84a72119a9eb, 0xf9188daefc9fdf44, 0xec87374224a97d29,
      0xbe5543177e5e6435, 0x05c107e4e85022f2, 0x2e5739dae02afb28, 0x2e5739dae02afb28, 0x1055b7cbb1409922,
      0x6b84cce1acb0e4ae}},
};

auto pack_build = [] { return std::make_unique<PackRun>(); };
auto pack_tick = [](std::unique_ptr<PackRun>& f, uint64_t t) { f->tick(t); };

TEST(PackBiterHeadless, APackRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(pack_build, pack_tick, pack_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(pack_build, pack_tick, pack_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kPackGoldens, "PackBiters", digests));
    // The frozen stretch (hero away) repeats its digest.
    EXPECT_GT(test::distinct_digests(digests), 900u);
}

TEST(PackBiterHeadless, APackGoesThroughItsStates) {
    PackRun f;
    std::array<uint32_t, 100> seen{};
    // Indexed by row, so slot 0 stays unused.
    std::array<bool, 5> removed_at_950{};
    uint64_t frozen_changes = 0;
    for (uint64_t t = 0; t < 1200; ++t) {
        std::vector<Ps2Vec> before;
        for (uint64_t r : {PackRun::kA, PackRun::kB, PackRun::kC, PackRun::kD}) before.push_back(f.moby(r).position);
        f.tick(t);
        for (uint64_t r : {PackRun::kA, PackRun::kB, PackRun::kC, PackRun::kD}) {
            if (f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
            // Dying and removed biters are left out by the state test, and before holds row r at r
            // - 1.
            if (t >= 1001 && t < 1100 && f.moby(r).state < 99 && f.moby(r).position != before[r - 1]) ++frozen_changes;
            // Read right after the tick that moved kA onto the patch, so a burst even one tick
            // later fails the test.
            if (t == 950) removed_at_950[r] = f.moby(r).state >= moby_state::kRemovedStatic;
        }
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {1, 2, 3, 4, 5, 6, 9, 13, 99}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_GT(f.bites, 0u) << "the hero was bitten";
    EXPECT_GE(f.moby(PackRun::kC).state, moby_state::kRemovedStatic) << "the killed biter burst";
    EXPECT_TRUE(removed_at_950[PackRun::kA]) << "the biter on the deadly patch burst at once";
    EXPECT_EQ(frozen_changes, 0u) << "nobody moves while the hero is away";
}

}  // namespace
}  // namespace qz::game
