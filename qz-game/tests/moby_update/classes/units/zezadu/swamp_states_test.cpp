// The swamp creature's own states over the pool: deep water's rest, wander,
// closing in, swallowing and the swallowed hero held; middling water's rest,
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
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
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
        {"wandering at home, the countdown running: wandering on", swamp_state::kMiddlingWander, 170, 50, 140,
         swamp_state::kMiddlingWander, 3},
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

// Deep water (surface 6 over the floor at 4): a creature facing +x at
// (136, 136, 5), the hero's guard up, the hero solid so the mouth's probe
// finds it.
struct DeepPool : OwnPool {
    DeepPool() : OwnPool(6.0f) {
        place(kSwampOwnRow, 136, 136, 5.0f);
        me().rotation.z = ch::w(0.0f);
        ctx.hero.swallow_guard = 1;
        solid(ctx.hero_slot, 0.4f);
        hero_at(170, 136, 5);  // outside the hunting region, out of reach
        EXPECT_TRUE(ctx.hero_found);
    }
    // The hero moved, its solid body with it.
    void hero_at(float x, float y, float z) {
        OwnPool::hero_at(x, y, z);
        follow(ctx.hero_slot);
    }
    uint32_t countdown() { return pvar_read_u32(ctx.table, kSwampOwnRow, swamp_pv::kCountdown); }
    // A mate of the creature's group in the given state.
    void mate_in(uint8_t state) {
        constexpr uint64_t kMate = 3;
        moby(kMate).state = state;
        me().group = 2;
        game().groups.groups.resize(3);
        game().groups.groups[2] = std::vector<uint16_t>{static_cast<uint16_t>(kSwampOwnRow), kMate};
    }
};

TEST(SwampCreatureDeepStates, RestAndWander) {
    struct Case {
        const char* what;
        uint8_t state;
        float x, hero_x;  // home cuboid x 138..142; hunting region x 120..152
        uint32_t countdown;
        uint8_t expect_state, expect_sequence;
        int countdown_draw;  // 0 none, 1 wander's 300..499, 2 rest's 60..179
    };
    const Case cases[] = {
        {"resting on", 1, 136, 170, 50, 1, 0, 0},
        {"resting, the countdown out: wandering", 1, 136, 170, 1, 2, 1, 1},
        {"resting, the countdown already out: wandering", 1, 136, 170, 0, 2, 1, 1},
        {"resting, the hero hunted: closing in", 1, 136, 145, 50, 4, 1, 0},
        {"wandering on", 2, 136, 170, 50, 2, 1, 0},
        {"wandering home with the countdown out: resting", 2, 140, 170, 1, 1, 0, 2},
        {"wandering, the hero hunted: closing in", 2, 136, 145, 50, 4, 1, 0},
    };
    for (const Case& c : cases) {
        DeepPool r;
        r.place(kSwampOwnRow, c.x, 136, 5.0f);
        r.hero_at(c.hero_x, 136, 5.0f);
        r.me().state = c.state;
        moby_play_anim(r.ctx, kSwampOwnRow, c.state == 1 ? 0 : 1, 0, 0);
        r.set_i(swamp_pv::kCountdown, static_cast<int32_t>(c.countdown));
        r.set_f(swamp_pv::kWantedHeading, 3.0f);  // not along the heading: no second rest
        const uint32_t seed = r.ctx.seed;
        r.step();
        EXPECT_EQ(r.me().state, c.expect_state) << c.what;
        EXPECT_EQ(r.me().anim.target_sequence, c.expect_sequence) << c.what;
        uint32_t m = seed;
        const uint32_t a = rand_next(m) & 0x7fffffffu;
        const uint32_t expect_countdown =
            c.countdown_draw == 1 ? a % 200u + 300u : (c.countdown_draw == 2 ? a % 120u + 60u : c.countdown - 1);
        EXPECT_EQ(r.countdown(), expect_countdown) << c.what;
        if (c.countdown_draw == 1) {
            // The wanted heading: twelve bits of the next draw as an angle.
            const uint32_t b = rand_next(m);
            const float want = static_cast<float>(static_cast<int32_t>((b >> 16) & 0xfffu) - 2048) *
                               (3.14159265f / 2048.0f);
            EXPECT_NEAR(r.pf(swamp_pv::kWantedHeading), want, 1e-5f) << c.what;
        }
    }
}

TEST(SwampCreatureDeepStates, AMateAttackingHoldsTheHuntBack) {
    for (const uint8_t mate : {uint8_t{4}, uint8_t{5}, uint8_t{6}, uint8_t{7}, uint8_t{moby_state::kDormant}}) {
        for (const uint8_t state : {uint8_t{1}, uint8_t{2}}) {
            DeepPool r;
            r.mate_in(mate);
            r.hero_at(145, 136, 5.0f);
            r.me().state = state;
            r.set_i(swamp_pv::kCountdown, 50);
            r.step();
            const bool held = mate >= 4 && mate <= 6;
            EXPECT_EQ(r.me().state, held ? state : swamp_state::kClosingIn) << int(mate) << " " << int(state);
        }
    }
}

TEST(SwampCreatureDeepStates, ClosingIn) {
    struct Case {
        const char* what;
        float hero_x;
        uint16_t guard;
        float heading;
        uint8_t expect_state, expect_sequence;
    };
    const Case cases[] = {
        {"the hero hunted, out of reach: on", 145, 1, 0.0f, 4, 1},
        {"the guard down: wandering", 145, 0, 0.0f, 2, 1},
        {"the hero out of the region, near: wandering", 155, 1, 0.0f, 2, 1},
        {"within reach, facing it: the lunge", 138, 1, 0.0f, 5, 2},
        {"within reach, facing away: on", 138, 1, 3.0f, 4, 1},
    };
    for (const Case& c : cases) {
        DeepPool r;
        r.hero_at(c.hero_x, 136, 5.5f);
        r.ctx.hero.swallow_guard = c.guard;
        r.me().rotation.z = ch::w(c.heading);
        r.me().state = swamp_state::kClosingIn;
        moby_play_anim(r.ctx, kSwampOwnRow, 1, 0, 0);
        r.me().kept_in_grid = 1;
        r.set_f(swamp_pv::kSwallow, 0.6f);
        r.set_i(swamp_pv::kCountdown, 50);
        const Ps2Vec before = r.me().position;
        r.step();
        EXPECT_EQ(r.me().state, c.expect_state) << c.what;
        EXPECT_EQ(r.me().anim.target_sequence, c.expect_sequence) << c.what;
        // The swim seeks a quarter below the hero's height.
        EXPECT_EQ(r.pf(swamp_pv::kWantedHeight), 5.25f) << c.what;
        // The creature turns toward the hero: x ahead, so the heading stays
        // near 0 and the pitch turns up toward the hero above.
        if (c.heading == 0.0f) {
            EXPECT_LT(ch::f(r.me().rotation.x), 0.0f) << c.what;
        }
        if (c.expect_state == swamp_state::kSwallowing) {
            EXPECT_EQ(r.me().kept_in_grid, 0) << c.what;
            EXPECT_EQ(r.pf(swamp_pv::kSwallow), 0.0f) << c.what;
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kSwampOwnRow, swamp_pv::kLunge), before) << c.what;
        } else {
            EXPECT_EQ(r.pf(swamp_pv::kSwallow), 0.6f) << c.what;
        }
    }
}

TEST(SwampCreatureDeepStates, TheLungeCarriesTheMouthOntoTheHero) {
    DeepPool r;
    r.hero_at(138, 136, 5.0f);
    r.me().state = swamp_state::kSwallowing;
    pvar_write_vec4(r.ctx.table, kSwampOwnRow, swamp_pv::kLunge, ch::point(136, 136, 5, 1));
    r.me().position = ch::point(136.5f, 136, 5, 1);
    r.set_f(swamp_pv::kSwallow, 0.5f);
    r.step();
    EXPECT_EQ(r.me().state, swamp_state::kSwallowing);
    const float progress = 0.5f + 0.028f;
    EXPECT_EQ(r.pf(swamp_pv::kSwallow), progress);
    // Without joints the mouth is the creature's own point: from the lunge
    // start toward the hero by the progress.
    EXPECT_NEAR(ch::f(r.me().position.x), 136.0f + progress * 2.0f, 1e-4f);
    EXPECT_NEAR(ch::f(r.me().position.y), 136.0f, 1e-4f);
    const ch::Vec4 v = ch::pvar_vec(r.ctx.table, kSwampOwnRow, swamp_pv::kVelocity);
    EXPECT_NEAR(v[0], 136.0f + progress * 2.0f - 136.5f, 1e-4f) << "the step just made";
    EXPECT_EQ(r.pf(swamp_pv::kWantedHeading), 0.0f) << "toward the hero";
    // Given up: the hero gone from the region with the guard down.
    for (const uint16_t guard : {uint16_t{0}, uint16_t{1}}) {
        DeepPool g;
        g.hero_at(160, 136, 5.0f);
        g.ctx.hero.swallow_guard = guard;
        g.me().state = swamp_state::kSwallowing;
        pvar_write_vec4(g.ctx.table, kSwampOwnRow, swamp_pv::kLunge, g.me().position);
        g.set_f(swamp_pv::kSwallow, 0.5f);
        g.step();
        EXPECT_EQ(g.me().state, guard == 0 ? swamp_state::kDeepWander : swamp_state::kSwallowing) << guard;
        EXPECT_EQ(g.pf(swamp_pv::kSwallow), guard == 0 ? 0.0f : 0.528f) << guard;
    }
}

TEST(SwampCreatureDeepStates, TheSwallowedHeroIsMarkedAndPinned) {
    for (const int taken : {0, 2, 4}) {
        DeepPool r;
        r.hero_at(137, 136, 5.0f);
        r.me().state = swamp_state::kSwallowing;
        pvar_write_vec4(r.ctx.table, kSwampOwnRow, swamp_pv::kLunge, r.me().position);
        r.set_f(swamp_pv::kSwallow, 0.98f);
        HeroSnapshot& pre = hero_snapshot_refresh(r.ctx);
        pre.swallowed_state = 7;
        for (int k = 0; k < taken; ++k) pre.overrides[static_cast<size_t>(k)].kind = 9;
        r.step();
        ASSERT_EQ(r.me().state, swamp_state::kSwallowed) << taken;
        const HeroSnapshot& s = r.ctx.game.hero_snapshot_cache->second;
        EXPECT_EQ(s.swallowed_state, 0u) << taken;
        EXPECT_EQ(s.swallowed_bytes, (std::array<uint8_t, 2>{1, 1})) << taken;
        for (int k = 0; k < 4; ++k) {
            const HeroOverride& o = s.overrides[static_cast<size_t>(k)];
            if (k < taken) {
                EXPECT_EQ(o.kind, 9) << taken;
            } else if (k == taken) {
                EXPECT_TRUE(o.kind == 0 && o.byte_arg == 1 && o.word_arg == 61) << taken;
            } else {
                EXPECT_EQ(o.kind, hero_override::kFree) << taken;
            }
        }
        EXPECT_EQ(r.moby(r.ctx.hero_slot).rig_word, 0xffffffffu) << taken;
        // From the next tick the hero is held at the creature.
        r.hero_at(150, 140, 5.0f);
        const Ps2Float was_x = r.me().position.x;
        r.step();
        const HeroSnapshot& held = r.ctx.game.hero_snapshot_cache->second;
        EXPECT_EQ(held.posed, 1u) << taken;
        EXPECT_EQ(held.pose_position[0], was_x) << "pinned before the swim of the tick";
        EXPECT_EQ(r.me().state, swamp_state::kSwallowed) << taken;
    }
}

TEST(SwampCreatureDeepStates, HoldingTheHeroItSwimsHome) {
    DeepPool r;
    r.me().state = swamp_state::kSwallowed;
    r.set_f(swamp_pv::kSwallow, 1.0f);
    r.set_i(swamp_pv::kCountdown, 0);  // no sweep: straight toward home (140, 136)
    r.me().rotation.z = ch::w(0.5f);
    for (int k = 0; k < 120; ++k) r.step();
    EXPECT_EQ(r.me().state, swamp_state::kSwallowed);
    EXPECT_LT(ch::f(r.me().rotation.z), 0.5f) << "turned toward home";
    EXPECT_GT(ch::f(r.me().position.x), 136.0f);
    // A depth change sends it on with the hero (the table's middling rest).
    r.surface_at(4.6f);
    r.step();
    EXPECT_EQ(r.me().state, swamp_state::kMiddlingRest);
}

TEST(SwampCreatureDeepStates, TheMouthOnTheHeroLungesFromWhereItIs) {
    // From rest or wander the lunge starts where the creature is, from no
    // progress, whatever an earlier lunge left behind.
    for (const uint8_t state : {uint8_t{1}, uint8_t{2}}) {
        DeepPool r;
        r.hero_at(137, 136, 5.0f);
        r.me().state = state;
        r.set_i(swamp_pv::kCountdown, 50);
        r.set_f(swamp_pv::kSwallow, 3.0f);
        r.me().kept_in_grid = 1;
        const Ps2Vec at = r.me().position;
        r.step();
        ASSERT_EQ(r.me().state, swamp_state::kSwallowing) << int(state);
        EXPECT_EQ(r.me().anim.target_sequence, 2);
        EXPECT_EQ(r.pf(swamp_pv::kSwallow), 0.0f);
        EXPECT_EQ(r.me().kept_in_grid, 0);
        const Ps2Vec lunge = pvar_read_vec4(r.ctx.table, kSwampOwnRow, swamp_pv::kLunge);
        EXPECT_EQ(lunge.x, at.x);
        EXPECT_EQ(lunge.y, at.y);
        r.step();
        EXPECT_NEAR(ch::f(r.me().position.x), 136.0f, 0.2f) << "not thrown toward the origin";
        EXPECT_LT(r.me().state, moby_state::kRemovedStatic);
    }
    // The hero not at the mouth: no lunge.
    DeepPool far;
    far.hero_at(141, 136, 5.0f);
    far.me().state = 2;
    far.set_i(swamp_pv::kCountdown, 50);
    far.mate_in(6);
    far.step();
    EXPECT_EQ(far.me().state, 2);
}

TEST(SwampCreatureDeepStates, ADepthChangeWhileSwallowingIsDropped) {
    DeepPool r;
    r.hero_at(138, 136, 5.0f);
    r.me().state = swamp_state::kSwallowing;
    pvar_write_vec4(r.ctx.table, kSwampOwnRow, swamp_pv::kLunge, r.me().position);
    r.surface_at(4.6f);
    r.step();
    EXPECT_EQ(r.me().state, swamp_state::kSwallowing);
    EXPECT_EQ(r.me().scene_state, swamp_depth::kMiddling);
    r.step();
    EXPECT_EQ(r.me().state, swamp_state::kSwallowing) << "the change is not carried over";
}

// Deep water for 2,000 ticks: the hero wades in and out of the hunting
// region, is swallowed and held, and let go again; the surface drops now
// and then, the guard is let down now and then.
struct DeepRun : DeepPool {
    DeepRun() {
        ctx.seed = 0x1357u;
        set_i(swamp_pv::kCountdown, 0);
    }
    void tick_at(uint64_t t) {
        if (me().state >= moby_state::kRemovedStatic) return;
        const uint64_t phase = t % 500;
        // The hero stays away for a while, then stands in the pool (over its
        // floor, x and y 128..144) drifting about.
        const float drift = 0.02f * static_cast<float>(t % 97);
        if (phase < 150) hero_at(165.0f, 136.0f, 5.2f);
        else hero_at(141.0f - drift, 134.0f + drift, 5.2f);
        ctx.hero.swallow_guard = (t / 300) % 4 == 3 ? 0 : 1;
        surface_at((t / 400) % 5 == 3 ? 4.6f : 6.0f);
        if (t % 500 == 499) set_f(swamp_pv::kSwallow, 0.0f);  // the hero let go, so the hunt begins again
        step();
    }
    uint64_t full_digest() {
        Digest d;
        d.add(digest(), moby(ctx.hero_slot).rig_word, ctx.hero.position);
        if (ctx.game.hero_snapshot_cache) {
            const HeroSnapshot& s = ctx.game.hero_snapshot_cache->second;
            d.add(s.swallowed_state, s.swallowed_bytes, s.overrides[0].kind, s.overrides[0].word_arg);
        }
        return d.finish();
    }
};

const test::GoldenDigests kSwampDeepGoldens[] = {
    {"SwampCreatureDeepStates", 2000, 0x5aea6e0f2daf36c1,
     {0x8e199ae152e84cd4, 0x6c5c206ca1a390b4, 0x4610d42426669154, 0x3fedf5d302c275d4, 0xb62a9dca50f457e1,
      0x5d850a0a216bd91d, 0x7ee8e47d71c0e6ff, 0xa6e47d177c096b31, 0x39ad75f1bcf8f6e3, 0xc1d1916961e086e1,
      0x6357d87f7093d2e4, 0xa9cedbe89e91a97e, 0x9f6d8a1a67d733b8, 0xfe7347a79db6a90f, 0x15437c8bd0752f27,
      0x3e44193c41f92766, 0x6534c9d5f55f25c9, 0x6f9ff2ea0bf729b5, 0x23cbb94dd28c9289, 0x710e07773f2b6dc7,
      0xe91503ed6411857f, 0x70f49cebd65d6e65, 0x991731a3682c8afc, 0x7e49a7e7d0ea49f8, 0x70d52f29629a1cfb,
      0xcd67fdbf5ff703fa, 0x08cd8074b66d9b3e, 0x6e690bb0c2b4dc72, 0x4c7fc5492a23c387, 0x601c937ca1c030e7,
      0xe6c3852a4968fae3, 0x5f814bb2f4551d98, 0xa0ac59aba80dcfaf, 0x9f03300fee0ce00c, 0xeec38d3aa97805be}},
};

TEST(SwampCreatureStatesHeadless, DeepWaterRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<DeepRun>(); };
    auto tick = [](std::unique_ptr<DeepRun>& f, uint64_t t) { f->tick_at(t); };
    auto digest = [](Digest& d, const std::unique_ptr<DeepRun>& f) { d.add(f->full_digest()); };
    const auto digests = test::run_headless(build, tick, digest, 2000);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 2000)));
    EXPECT_TRUE(test::matches_golden(kSwampDeepGoldens, "SwampCreatureDeepStates", digests));
    DeepRun run;
    std::array<int, 18> seen{};
    for (uint64_t t = 0; t < 2000; ++t) {
        run.tick_at(t);
        if (run.me().state < seen.size()) ++seen[run.me().state];
    }
    for (const uint8_t s : {swamp_state::kDeepWander, swamp_state::kClosingIn, swamp_state::kSwallowing,
                            swamp_state::kSwallowed})
        EXPECT_GT(seen[s], 0) << int(s);
    EXPECT_LT(run.me().state, moby_state::kRemovedStatic);
}

// Deep water for 2,000 ticks with the hero kept out of the hunting region
// for the first 1,200 ticks (the creature rests, wanders off, swims home and
// rests again, over and over), then standing in the pool drifting about (it
// closes in on him) and away again from tick 1,600 (it goes back to
// wandering and resting).
struct DeepRestRun : DeepRun {
    DeepRestRun() { ctx.seed = 0x2468u; }
    void tick_at(uint64_t t) {
        if (me().state >= moby_state::kRemovedStatic) return;
        const float drift = 0.02f * static_cast<float>(t % 97);
        if (t >= 1200 && t < 1600) hero_at(141.0f - drift, 134.0f + drift, 5.2f);
        else hero_at(170.0f, 136.0f, 5.2f);
        step();
    }
};

const test::GoldenDigests kSwampDeepRestGoldens[] = {
    {"SwampCreatureDeepRest", 2000, 0xea2ff7a275e6729e,
     {0x36e5fcb59d171735, 0xd9c7529434f914aa, 0x164ae3f78f84d627, 0x66a59e06ac2433ea, 0x3a9b3be87e106b19,
      0x1ce0632652a41488, 0xd85ee8425be0d2cf, 0xd1c5c4296fbddb7a, 0xa9d953ffabb0ecaf, 0x56c8703778ff6a46,
      0x28060a1cc751db17, 0x3b694b75242a20c1, 0x4c5b29c5134d0c31, 0xbf03894bb5ce9dd3, 0x368853f47968075a,
      0xac48415708a8728c, 0x6e9608ed9199b6a8, 0xc068ebe64b187bd7, 0x3889a4d82b66b798, 0x919e7227a7536fe8,
      0xb93e58d37e41cece, 0x5381da8850f7f6fd, 0x53fa5b801f6fda90, 0x93ef814e4410caf7, 0xb4e0601d7d000f8a,
      0x0d6a53fa1bba5a3b, 0x4f8ab852bcf37900, 0x2bf146599f8770a2, 0xa74af859d8a673e1, 0x97461c8a6ac8699b,
      0xbfe981bdb70b4b76, 0x87cd6b5d92a1df4e, 0xfe6704bba2841b29, 0xa556c281c7b526b4, 0x727e3991291e8a93}},
};

TEST(SwampCreatureStatesHeadless, DeepWaterRestsBetweenItsWandersAndIsPinned) {
    auto build = [] { return std::make_unique<DeepRestRun>(); };
    auto tick = [](std::unique_ptr<DeepRestRun>& f, uint64_t t) { f->tick_at(t); };
    auto digest = [](Digest& d, const std::unique_ptr<DeepRestRun>& f) { d.add(f->full_digest()); };
    const auto digests = test::run_headless(build, tick, digest, 2000);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 2000)));
    EXPECT_TRUE(test::matches_golden(kSwampDeepRestGoldens, "SwampCreatureDeepRest", digests));
    DeepRestRun run;
    // The rests entered from a wander before the hero comes, and the states
    // seen while he stands in the pool and after.
    int rests = 0, wanders = 0;
    std::array<int, 18> in_pool{}, after{};
    uint8_t last = run.me().state;
    for (uint64_t t = 0; t < 2000; ++t) {
        run.tick_at(t);
        const uint8_t s = run.me().state;
        if (t < 1200 && last == swamp_state::kDeepWander && s == swamp_state::kDeepRest) ++rests;
        if (t < 1200 && last == swamp_state::kDeepRest && s == swamp_state::kDeepWander) ++wanders;
        if (t < 1200) {
            EXPECT_TRUE(s == swamp_state::kDeepRest || s == swamp_state::kDeepWander) << t << " " << int(s);
        }
        if (s < in_pool.size()) ++(t >= 1200 && t < 1600 ? in_pool : after)[s];
        last = s;
    }
    EXPECT_GE(rests, 2) << "it rests again after wandering";
    EXPECT_GE(wanders, 2);
    EXPECT_GT(in_pool[swamp_state::kClosingIn], 0);
    EXPECT_GT(after[swamp_state::kDeepRest], 0) << "back to rest once the hero is gone";
    EXPECT_LT(run.me().state, moby_state::kRemovedStatic);
}

}  // namespace
}  // namespace qz::game
