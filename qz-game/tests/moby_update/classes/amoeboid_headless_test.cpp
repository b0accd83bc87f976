// The split chain: a hidden class-572 amoeboid appears as the hero steps
// into its cuboid, chases him into its region and strikes; the hero's hits
// split it into two 865s from the pool, one of them into two 866s, and the
// last hits burst the small ones. One digest a tick; two runs agree and
// both are pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/amoeboid.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/amoeboid_pool.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

// Rows are fixed by class: 1 large, 2 and 3 middle, 4 to 7 small. The hit lists, the digest and
// the tests all name amoeboids by these numbers, so a new row order must be carried through each
// of them.
struct AmoebChainRun : test::AmoeboidPool {
    static constexpr uint64_t kRows = 7;
    // Ticks that left a damage entry on the hero, so two strikes in one tick count once.
    uint64_t blows = 0;
    AmoebChainRun() : AmoeboidPool(9) {
        amoeboid(1, kAmoeboidLargeClass, 110, 110, test::kAmoebAppearCuboid);
        // Where pool members start has no bearing on a split, which puts the child at its parent's
        // position.
        for (uint64_t r : {2, 3}) amoeboid(r, kAmoeboidMiddleClass, 104, 104);
        for (uint64_t r : {4, 5, 6, 7}) amoeboid(r, kAmoeboidSmallClass, 104, 104);
        group(1, {1, 2, 3, 4, 5, 6, 7});
        ctx.seed = 0xA30EB0u;
        hero_at(150, 150);
    }
    // The hero waits out of reach, jumps to the cuboid at t = 30, then walks from t = 60. At t =
    // 150, s is 0.5 and he stands at (98, 97), inside the square territory (96 to 124). The walk
    // ends at t = 240 exactly where he then stays, so there is no second jump.
    void hero_path(uint64_t t) {
        const auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
        if (t < 30) {
            hero_at(150, 150);
        } else if (t < 60) {
            hero_at(90, 90);
        } else if (t < 240) {
            const float s = static_cast<float>(t - 60) / 180.0f;
            hero_at(lerp(90, 106, s), lerp(90, 104, s));
        } else {
            hero_at(106, 104);
        }
    }
    // Hits at most one row, the first in list order that can take it. State 12 is still waiting in
    // the pool and state 8 is in flight, where hits are ignored. If no row qualifies, the tick
    // goes on without a hit.
    void hit_first_alive(std::initializer_list<uint64_t> rows) {
        for (uint64_t r : rows) {
            if (!gone(r) && moby(r).state != 12 && moby(r).state != 8) {
                hit(r, 1.0f, true, 0.0f, 1.0f);
                return;
            }
        }
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        hero_path(t);
        // Each hit costs one health point and children inherit the rest: 3 for the large one, 2
        // for the middle ones, 1 for the small ones, whose next hit is the last.
        if (t == 400) hit_first_alive({1});
        if (t == 700) hit_first_alive({2, 3});
        if (t == 900) hit_first_alive({2, 3});
        if (t == 1000 || t == 1050 || t == 1100) hit_first_alive({4, 5, 6, 7, 2, 3});
        // 255 means no entry. Clearing it before the updates lets the check after the loop see
        // this tick's strikes only.
        moby(ctx.hero_slot).damage_slot = 255;
        // Ascending order matters: children thrown by row 1 lie further on and get their first
        // update in the same tick.
        for (uint64_t r = 1; r <= kRows; ++r) {
            if (gone(r)) continue;
            amoeboid_update(ctx, r);
            // The update itself can remove the row by a split or burst, so it is checked again
            // before animating.
            if (gone(r)) continue;
            if ((moby(r).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, r);
        }
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++blows;
    }
};

void amoeb_chain_digest(Digest& d, const std::unique_ptr<AmoebChainRun>& f) {
    // Gone and hidden rows are digested too, so a stray write to them also changes the result.
    for (uint64_t r = 1; r <= AmoebChainRun::kRows; ++r) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.colour_override,
              m.kept_in_grid, m.damage_slot, m.always_active, m.shadow_byte);
    }
    d.add(f->ctx.seed, f->blows, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head);
    for (const auto& [level, id] : f->game().destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kAmoebChainGoldens[] = {
    {"AmoeboidSplitChain", 1200, 0xc88df4945e69adf0,
     {0x176533664bc36635, 0x571a808ad9c259e9, 0x22b1e95bb140d8bf, 0x1709496cc96a3082, 0xa4464eb0a4b664f7,
      0x51e16fd1c01d7ced, 0x069060abb1841a86, 0x66d88bf9b120ff8e, 0x2ef0d31670d19f68, 0x7664d2e555a96a9d,
      0x2007fd0c3928a0de, 0xf95aa34033088882, 0x74260ce1157b681c, 0x9405b9e49df15a37, 0xed5561bf851730d9,
      0x964e1f07d1334f8d, 0x7ed006984658b1bb, 0x5504a36594a97129, 0x8d83a7f5cc845ee6, 0x3cdc64c275673904,
      0x6e8249259ca75620}},
};

auto amoeb_chain_build = [] { return std::make_unique<AmoebChainRun>(); };
auto amoeb_chain_tick = [](std::unique_ptr<AmoebChainRun>& f, uint64_t t) { f->tick(t); };

TEST(AmoeboidHeadless, TheSplitChainRunsRepeatablyAndAsPinned) {
    // Each run builds a fresh chain, so a mismatch here means the outcome depends on something
    // outside it.
    const auto digests = test::run_headless(amoeb_chain_build, amoeb_chain_tick, amoeb_chain_digest, 1200);
    EXPECT_TRUE(test::same_digests(
        digests, test::run_headless(amoeb_chain_build, amoeb_chain_tick, amoeb_chain_digest, 1200)));
    // A change in behaviour that is still repeatable passes the check above and fails here.
    EXPECT_TRUE(test::matches_golden(kAmoebChainGoldens, "AmoeboidSplitChain", digests));
}

TEST(AmoeboidHeadless, TheChainGoesFromLargeToSmallAndStrikes) {
    AmoebChainRun f;
    std::array<uint32_t, 20> seen{};
    // Indexed by row, so slot 0 stays unused.
    std::array<bool, 8> thrown{};
    for (uint64_t t = 0; t < 1200; ++t) {
        f.tick(t);
        for (uint64_t r = 1; r <= AmoebChainRun::kRows; ++r) {
            if (f.gone(r)) continue;
            if (f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
            // Kept as a flag because a thrown row changes state or is gone by the end. Sampling
            // follows the tick, so a state entered and left within one tick goes unseen.
            if (f.moby(r).state == 8) thrown[r] = true;
        }
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {1, 2, 4, 6, 8, 9, 12, 13}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_TRUE(f.gone(1));
    EXPECT_TRUE(thrown[2] && thrown[3]) << "the large one split into both middle ones";
    EXPECT_TRUE(thrown[4] && thrown[5]) << "a middle one split into two small ones";
    EXPECT_GT(f.blows, 0u) << "the hero was struck";
}

}  // namespace
}  // namespace qz::game
