// The swamp creature's own states over the pool: middling water's rest,
// wander and closing in, a knock-back flown out and settled by the depth, a
// stun waited out, the dying creature's burst, the shallows' fall and their
// depth changes, the rest after a bite; a headless run of hits and depth
// changes pinned.
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/swamp_pool.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kSwampOwnRow = test::kSwampPoolRow;

// A pool whose creature runs its own states.
struct OwnPool : test::SwampPool {
    explicit OwnPool(float surface) {
        surface_at(surface);
        step();
        set_f(swamp_pv::kHealth, 3.0f);
    }
    void step() {
        zezadu_swamp_tick(ctx, kSwampOwnRow, own);
        if (me().state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kSwampOwnRow);
        ++ctx.frame;
    }
    // Ticks until the state leaves `state` (at most n); the ticks taken.
    int until_not(uint8_t state, int n = 600) {
        int k = 0;
        while (me().state == state && k < n) step(), ++k;
        return k;
    }
    SwampStatesOwn own;
};

TEST(SwampCreatureStates, AKnockBackFlownOutSettlesByTheDepth) {
    OwnPool r(4.6f);  // middling water: resting in state 7
    ASSERT_EQ(r.me().state, swamp_state::kMiddlingRest);
    const float x = ch::f(r.me().position.x);
    r.strike(1.0f, 1);
    r.step();
    ASSERT_EQ(r.me().state, swamp_state::kKnockedBack);
    const int k = r.until_not(swamp_state::kKnockedBack);
    EXPECT_GT(k, 0);
    EXPECT_LT(k, 600);
    EXPECT_EQ(r.me().state, swamp_state::kMiddlingRest);
    EXPECT_GT(ch::f(r.me().position.x), x) << "knocked along the hit";
}

TEST(SwampCreatureStates, AStunIsWaitedOut) {
    OwnPool r(4.3f);  // the shallows: state 15
    ASSERT_EQ(r.me().state, swamp_state::kShallowRest);
    r.strike(1.0f, 3);
    r.step();
    ASSERT_EQ(r.me().state, swamp_state::kStunned);
    const int k = r.until_not(swamp_state::kStunned);
    EXPECT_GE(k, 5) << "the sequence's frames";
    EXPECT_EQ(r.me().state, swamp_state::kShallowRest);
}

TEST(SwampCreatureStates, TheDyingCreatureBursts) {
    OwnPool r(4.6f);
    r.strike(0.5f, 0);
    r.step();
    ASSERT_EQ(r.me().state, swamp_state::kDying);
    const uint64_t free_before = r.ctx.table.free_count;
    const int k = r.until_not(swamp_state::kDying);
    EXPECT_LT(k, 600);
    EXPECT_GE(r.me().state, moby_state::kRemovedStatic);
    EXPECT_LT(r.ctx.table.free_count, free_before + 1) << "the burst's debris took slots";
}

TEST(SwampCreatureStates, TheShallowsAndTheirDepthChanges) {
    OwnPool r(4.3f);
    r.place(kSwampOwnRow, 136, 136, 6.0f);
    for (int k = 0; k < 40; ++k) r.step();
    EXPECT_EQ(r.me().state, swamp_state::kShallowRest);
    EXPECT_LT(ch::f(r.me().position.z), 4.6f) << "fallen to the pool floor";
    EXPECT_GE(ch::f(r.me().position.z), 3.9f);
    // Deeper water: the shallows are left (17), then it rests as deep.
    r.surface_at(6.0f);
    r.step();
    EXPECT_EQ(r.me().state, swamp_state::kLeavingShallows);
    EXPECT_EQ(r.me().anim.target_sequence, 10);
    r.until_not(swamp_state::kLeavingShallows);
    EXPECT_EQ(r.me().state, 1);
    // Entering the shallows (16): it falls, and settles as shallow once its
    // sequence has ended.
    r.surface_at(4.3f);
    r.place(kSwampOwnRow, 136, 136, 5.0f);
    r.me().state = swamp_state::kEnteringShallows;
    moby_play_anim(r.ctx, kSwampOwnRow, 8, 0, 0);
    const int k = r.until_not(swamp_state::kEnteringShallows);
    EXPECT_GE(k, 5);
    EXPECT_EQ(r.me().state, swamp_state::kShallowRest);
    EXPECT_LT(ch::f(r.me().position.z), 5.0f);
}

TEST(SwampCreatureStates, AfterABiteItRests) {
    OwnPool r(4.6f);
    r.me().state = swamp_state::kAfterBite;
    const int k = r.until_not(swamp_state::kAfterBite);
    EXPECT_GT(k, 0);
    EXPECT_EQ(r.me().state, swamp_state::kMiddlingRest);
}

TEST(SwampCreatureStates, MiddlingWaterRestWanderAndCloseIn) {
    struct Case {
        const char* what;
        uint8_t state;
        float hero_x;    // the hunting region ends at x 152
        uint32_t countdown;
        float x;         // the home cuboid spans x 138..142
        uint8_t expect_state, expect_sequence;
    };
    const Case cases[] = {
        {"resting, the hero hunted: closing in", swamp_state::kMiddlingRest, 140, 50, 136,
         swamp_state::kMiddlingClose, 4},
        {"resting, the countdown out: wandering", swamp_state::kMiddlingRest, 170, 1, 136,
         swamp_state::kMiddlingWander, 4},
        {"resting on", swamp_state::kMiddlingRest, 170, 50, 136, swamp_state::kMiddlingRest, 3},
        {"wandering home with the countdown out: resting", swamp_state::kMiddlingWander, 170, 1, 140,
         swamp_state::kMiddlingRest, 3},
        {"wandering on", swamp_state::kMiddlingWander, 170, 50, 136, swamp_state::kMiddlingWander, 3},
        {"wandering, the hero hunted", swamp_state::kMiddlingWander, 145, 50, 136, swamp_state::kMiddlingClose, 4},
        {"closing in, the hero gone: wandering", swamp_state::kMiddlingClose, 170, 50, 136,
         swamp_state::kMiddlingWander, 4},
    };
    for (const Case& c : cases) {
        OwnPool r(4.6f);
        r.place(kSwampOwnRow, c.x, 136, 4.0f);
        r.hero_at(c.hero_x, 136, 4.0f);
        r.me().state = c.state;
        r.set_i(swamp_pv::kCountdown, static_cast<int32_t>(c.countdown));
        const uint32_t seed = r.ctx.seed;
        r.step();
        EXPECT_EQ(r.me().state, c.expect_state) << c.what;
        EXPECT_EQ(r.me().anim.target_sequence, c.expect_sequence) << c.what;
        if (c.expect_state == swamp_state::kMiddlingWander && c.state == swamp_state::kMiddlingRest) {
            uint32_t m = seed;
            const uint32_t a = rand_next(m);
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kSwampOwnRow, swamp_pv::kCountdown), (a & 0x7fffffffu) % 200u + 300u)
                << c.what;
        }
        // The attack's bytes: set by the work of closing in only.
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kSwampOwnRow, 88), c.state == swamp_state::kMiddlingClose ? 8 : 0)
            << c.what;
    }
    // Closing in near the hero, facing it: the bite starts (10) and the
    // attack's bytes are set.
    OwnPool r(4.6f);
    r.place(kSwampOwnRow, 136, 136, 4.0f);
    r.hero_at(137.5f, 136, 4.0f);
    r.me().rotation.z = ch::w(0.0f);
    r.me().state = swamp_state::kMiddlingClose;
    ch::set_pvar_vec(r.ctx.table, kSwampOwnRow, swamp_pv::kVelocity, {0.02f, 0.0f, 0.0f, 0.0f});
    r.step();
    EXPECT_EQ(r.me().state, swamp_state::kBiting);
    EXPECT_EQ(r.me().anim.target_sequence, 5);
    EXPECT_EQ(ch::pvar_u8(r.ctx.table, kSwampOwnRow, 88), 8);
    EXPECT_EQ(ch::pvar_u8(r.ctx.table, kSwampOwnRow, 90), 9);
    // Deeper water while resting: the change to deep water's rest.
    OwnPool d(4.6f);
    d.surface_at(6.0f);
    d.step();
    EXPECT_EQ(d.me().state, 1);
    EXPECT_EQ(d.me().anim.target_sequence, 0);
}

TEST(SwampCreatureStates, TheBiteOfTheHeroAndTheRecoil) {
    for (const bool hero_there : {true, false}) {
        OwnPool r(4.6f);
        r.animated(kSwampCreatureClass, 14, 25);
        r.place(kSwampOwnRow, 136, 136, 4.0f);
        r.hero_at(hero_there ? 136.5f : 139.0f, 136, 4.0f);
        r.solid(r.ctx.hero_slot, 0.4f);
        r.me().rotation.z = ch::w(0.0f);
        r.me().state = swamp_state::kBiting;
        moby_play_anim(r.ctx, kSwampOwnRow, 5, 18, 0);
        r.me().anim.current_sequence = 5;
        r.me().anim.current_frame = 18;
        ch::set_pvar_vec(r.ctx.table, kSwampOwnRow, swamp_pv::kVelocity, {0.02f, 0.01f, 0.0f, 0.0f});
        r.step();
        EXPECT_EQ(r.me().state, hero_there ? swamp_state::kAfterBite : swamp_state::kBiting) << hero_there;
        if (!hero_there) continue;
        EXPECT_EQ(r.me().anim.target_sequence, 4);
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kSwampOwnRow, swamp_pv::kVelocity)[2], -0.05f);
        EXPECT_LT(ch::pvar_vec(r.ctx.table, kSwampOwnRow, swamp_pv::kVelocity)[0], 0.0f) << "recoiling";
        // The hero took the bite's hit, along the creature's way.
        const auto entry = damage_current_entry(r.ctx.table, r.game().damage_table, r.ctx.hero_slot);
        ASSERT_TRUE(entry.has_value());
        const DamageRecord& d = r.game().damage_table.records[*entry];
        EXPECT_EQ(d.source, kSwampOwnRow);
        EXPECT_EQ(d.hit_kind, 1);
        EXPECT_EQ(ch::f(d.strength), 1.0f);
        // Along the creature's way (heading 0, sinking): the x and y of the
        // velocity's direction in three lanes, 1 above.
        EXPECT_GT(ch::f(d.direction.x), 0.0f);
        EXPECT_LT(ch::f(d.direction.x), 1.0f);
        EXPECT_EQ(ch::f(d.direction.y), 0.0f);
        EXPECT_EQ(ch::f(d.direction.z), 1.0f);
    }
}

// Hits of weight 1 and 3 every 50 ticks from either side while the water
// changes depth every 120; the creature dies of the hits in the end.
struct OwnRun : OwnPool {
    OwnRun() : OwnPool(4.6f) {
        ctx.seed = 0x2468u;
        set_f(swamp_pv::kHealth, 5.0f);
    }
    void tick_at(uint64_t t) {
        if (me().state >= moby_state::kRemovedStatic) return;
        const float levels[] = {4.6f, 4.3f, 6.0f, 4.6f, 4.3f};
        surface_at(levels[(t / 120) % 5]);
        // Knocked east and west in turn, so that it stays in the pool.
        if (t % 50 == 25 && me().state != swamp_state::kDying)
            strike(1.0f, (t / 50) % 3 == 0 ? 3 : 1, (t / 50) % 2 == 0 ? 1.0f : -1.0f);
        step();
    }
};

const test::GoldenDigests kSwampOwnGoldens[] = {
    {"SwampCreatureOwnStates", 600, 0x2f94000f15224600,
     {0x049b3df69607d4c0, 0x247149ce0dd87c52, 0xe33a14be065b1e00, 0xb19ffcbf0fa5fa00, 0x59c1a406b1d5903d,
      0x665241029d51a3d3, 0x665241029d51a3d3, 0x665241029d51a3d3, 0x665241029d51a3d3, 0x665241029d51a3d3,
      0x665241029d51a3d3}},
};

TEST(SwampCreatureStatesHeadless, ARunRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<OwnRun>(); };
    auto tick = [](std::unique_ptr<OwnRun>& f, uint64_t t) { f->tick_at(t); };
    auto digest = [](Digest& d, const std::unique_ptr<OwnRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSwampOwnGoldens, "SwampCreatureOwnStates", digests));
    OwnRun run;
    std::array<int, 18> seen{};
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick_at(t);
        if (run.me().state < seen.size()) ++seen[run.me().state];
    }
    for (const uint8_t s : {swamp_state::kMiddlingRest, swamp_state::kKnockedBack, swamp_state::kStunned,
                            swamp_state::kDying, swamp_state::kShallowRest})
        EXPECT_GT(seen[s], 0) << int(s);
    EXPECT_GE(run.me().state, moby_state::kRemovedStatic) << "burst in the end";
}

}  // namespace
}  // namespace qz::game
