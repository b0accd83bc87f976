// The swamp creature's tick frame over the pool: the hit of the tick by the
// depth class and the reaction (none in deep water), the countdown, the
// hunting test and its hero target, the depth change's pending state, the
// splash and ripple where the head meets the water with their draws, the
// swallowed hero pinned, the box; and a headless run pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/swamp_pool.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace stk = swamp_pv;
constexpr uint64_t kSwampTickRow = test::kSwampPoolRow;

// A pool whose creature has had its first tick, over water of the depth the
// surface height gives.
std::unique_ptr<test::SwampPool> swamp_set_up(float surface = 6.0f) {
    auto r = std::make_unique<test::SwampPool>();
    r->surface_at(surface);
    r->tick();
    r->states.calls.clear();
    return r;
}

TEST(SwampCreatureTick, TheFirstTickOnlySetsUp) {
    test::SwampPool r;
    r.tick();
    EXPECT_TRUE(r.states.calls.empty());
    EXPECT_EQ(r.me().state, 1);
    // Later ticks run the state's work; a short block is made 400 bytes long.
    r.me().pvars.resize(340);
    r.tick();
    ASSERT_EQ(r.states.calls.size(), 1u);
    EXPECT_EQ(r.states.calls[0].state, 1);
    EXPECT_EQ(r.me().pvars.size(), kSwampCreatureBlock);
    EXPECT_EQ(unit_routines()[525], &zezadu_swamp_update);
}

TEST(SwampCreatureTick, TheHitByDepthAndReaction) {
    struct Case {
        const char* what;
        float surface;
        uint8_t weight;
        float strength, health;
        uint8_t state;
        float health_after;
        uint8_t flash;
    };
    // Weight 1 reacts with a knock-back, 3 with a stun; a weight-0 creature
    // reacts with the health cleared, so any hit kills it.
    const Case cases[] = {
        {"deep water: ignored", 6.0f, 1, 1.0f, 3.0f, 1, 3.0f, 0},
        {"middling: knocked back", 4.6f, 1, 1.0f, 3.0f, swamp_state::kKnockedBack, 2.0f, 250},
        {"middling: stunned", 4.6f, 3, 1.0f, 3.0f, swamp_state::kStunned, 2.0f, 250},
        {"middling, weight 0: killed", 4.6f, 0, 0.5f, 3.0f, swamp_state::kDying, 0.0f, 120},
        {"shallow: the killing hit", 4.3f, 1, 5.0f, 3.0f, swamp_state::kDying, 0.0f, 120},
        {"shallow: the whole health kills", 4.3f, 1, 3.0f, 3.0f, swamp_state::kDying, 0.0f, 120},
        {"shallow: just short of it", 4.3f, 1, 2.5f, 3.0f, swamp_state::kKnockedBack, 0.5f, 250},
    };
    for (const Case& c : cases) {
        auto r = swamp_set_up(c.surface);
        r->set_f(stk::kHealth, c.health);
        r->me().flags = static_cast<uint16_t>(r->me().flags | moby_flag::kCollected);
        r->strike(c.strength, c.weight);
        r->tick();
        EXPECT_EQ(r->me().state, c.state) << c.what;
        EXPECT_EQ(r->pf(stk::kHealth), c.health_after) << c.what;
        EXPECT_EQ(ch::pvar_u8(r->ctx.table, kSwampTickRow, stk::kFlashValue), c.flash) << c.what;
        EXPECT_EQ(r->me().damage_slot, 255) << c.what;
        const bool dying = c.state == swamp_state::kDying;
        EXPECT_EQ((r->me().flags & moby_flag::kCollected) == 0, dying) << c.what;
        const bool hurt = c.flash == 250;
        EXPECT_EQ(pvar_read_u16(r->ctx.table, kSwampTickRow, stk::kAfterHit),
                  hurt ? static_cast<uint16_t>(ch::scaled_frames(r->ctx, 60)) : 0)
            << c.what;
        const uint8_t sequence = c.state == swamp_state::kStunned       ? 4
                                 : c.state == swamp_state::kKnockedBack ? 6
                                 : dying                                ? 12
                                                                        : 0;
        EXPECT_EQ(r->me().anim.target_sequence, sequence) << c.what;
        // The stun's sequence blends in over 4 ticks.
        if (c.state == swamp_state::kStunned) {
            EXPECT_EQ(ch::f(r->me().anim.step), 0.25f) << c.what;
        }
    }
    // While dying no hit is taken: the slot keeps naming its entry.
    auto r = swamp_set_up(4.6f);
    r->me().state = swamp_state::kDying;
    r->set_f(stk::kHealth, 3.0f);
    r->strike(1.0f, 1);
    const uint8_t slot = r->me().damage_slot;
    r->tick();
    EXPECT_EQ(r->me().damage_slot, slot);
    EXPECT_NE(slot, 255);
    EXPECT_EQ(r->pf(stk::kHealth), 3.0f);
    EXPECT_EQ(r->me().state, swamp_state::kDying);
}

TEST(SwampCreatureTick, TheCountdownRunsOut) {
    auto r = swamp_set_up();
    r->set_i(stk::kCountdown, 2);
    for (const auto& [left, expired] : {std::pair{1u, false}, {0u, true}, {0u, true}}) {
        r->tick();
        EXPECT_EQ(pvar_read_u32(r->ctx.table, kSwampTickRow, stk::kCountdown), left);
        EXPECT_EQ(r->states.calls.back().sense.expired, expired) << left;
    }
}

TEST(SwampCreatureTick, ADepthChangeAsksForAState) {
    struct Case {
        const char* what;
        float from, to;
        uint8_t sequence, state;
    };
    const Case cases[] = {
        {"deep to middling", 6.0f, 4.6f, 3, 7},    {"deep to shallow", 6.0f, 4.3f, 8, 16},
        {"middling to deep", 4.6f, 6.0f, 0, 1},    {"shallow to middling", 4.3f, 4.6f, 10, 17},
        {"no change: none", 6.0f, 5.0f, 255, 255},
    };
    for (const Case& c : cases) {
        auto r = swamp_set_up(c.from);
        const uint8_t state = r->me().state;
        r->surface_at(c.to);
        r->tick();
        const SwampSense& s = r->states.calls.back().sense;
        EXPECT_EQ(s.pending_sequence, c.sequence) << c.what;
        EXPECT_EQ(s.pending_state, c.state) << c.what;
        // The frame only asks: the state stays the states' business.
        EXPECT_EQ(r->me().state, state) << c.what;
        // Asked once: the next tick at the same depth asks for nothing.
        r->tick();
        EXPECT_EQ(r->states.calls.back().sense.pending_state, 255) << c.what;
    }
}

TEST(SwampCreatureTick, TheHuntingTestAndItsTarget) {
    struct Case {
        const char* what;
        float hero_x;
        int32_t roam;
        uint8_t state;
        bool hunting, found, hero;
    };
    // The creature at x 136; the hunting region ends at x 152.
    const Case cases[] = {
        {"near, in the region", 140, 0, 1, true, true, true},
        {"near, outside the region", 156, 0, 1, false, true, true},
        {"30 or more away: no target", 166.5f, 0, 1, false, false, false},
        {"roaming region 0 hunts so in any state", 166.5f, 0, 9, false, false, false},
        {"roaming region 0 from state 7: near, in the region", 140, 0, 9, true, true, true},
        {"another roaming region below state 7", 166.5f, 1, 1, false, false, false},
        {"another region from state 7: the target kept", 166.5f, 1, 7, false, true, true},
        {"another region from state 7: in the region", 140, 1, 7, true, true, true},
    };
    for (const Case& c : cases) {
        auto r = swamp_set_up();
        r->hero_at(c.hero_x, 136, 5);
        r->set_i(stk::kRoam, c.roam);
        r->me().state = c.state;
        r->tick();
        const SwampSense& s = r->states.calls.back().sense;
        EXPECT_EQ(s.hunting, c.hunting) << c.what;
        EXPECT_EQ(s.target.found != 0, c.found) << c.what;
        EXPECT_EQ(s.hero_target, c.hero) << c.what;
        if (c.found) {
            EXPECT_EQ(ch::f(s.target.position.x), c.hero_x) << c.what;
            EXPECT_EQ(s.target.aim_point, r->ctx.hero.head_point) << c.what;
        } else {
            EXPECT_EQ(s.target.mode, target_mode::kNone) << c.what;
        }
    }
    // A head point not finite reaches the states as the largest value.
    auto r = swamp_set_up();
    r->hero_at(140, 136, 5);
    r->ctx.hero.head_point.z = ch::w(INFINITY);
    r->tick();
    EXPECT_EQ(ch::f(r->states.calls.back().sense.target.aim_point.z), std::numeric_limits<float>::max());
}

// The hero's reach of 30 is the flat distance from the creature: with the
// creature off the diagonal at (136, 132), the hero 28 east of it is a
// target and 34 east of it is none.
TEST(SwampCreatureTick, TheReachIsTheFlatDistanceFromTheCreature) {
    struct Case {
        float hero_x;
        bool found;
    };
    for (const Case c : {Case{164.0f, true}, Case{170.0f, false}}) {
        auto r = swamp_set_up();
        r->place(kSwampTickRow, 136, 132, 5.0f);
        r->hero_at(c.hero_x, 132, 5);
        r->tick();
        EXPECT_EQ(r->states.calls.back().sense.target.found != 0, c.found) << c.hero_x;
    }
}

// The sum of every height of every body's three grids.
double swamp_water_sum(const test::SwampPool& r) {
    double sum = 0.0;
    for (const WaterBody& b : r.ctx.game.water_state.water_bodies->bodies)
        for (uint64_t k = 0; k < 3; ++k)
            for (uint32_t h : b.heights(k)) sum += std::bit_cast<float>(h);
    return sum;
}

TEST(SwampCreatureTick, TheSplashAndRippleDraws) {
    struct Case {
        const char* what;
        float z;
        uint64_t frame;
        int16_t spawn_id;
        bool probe_hits, ripple;
    };
    // The head at z 7.6 is within 0.8 of the sheet of water at z 8.2; at
    // z 5 it touches nothing.
    const Case cases[] = {
        {"under the surface: no draws", 5.0f, 90, 0, false, false},
        {"at the surface: the period draw", 7.6f, 91, 0, true, false},
        {"its ripple tick: the ripple draw first", 7.6f, 91, 1, true, true},
        {"a negative spawn id never ripples", 7.6f, 91, -44, true, false},
    };
    for (const Case& c : cases) {
        for (const uint32_t seed : {0x11u, 0x2345u, 0x7777u, 0x13579u}) {
            auto r = swamp_set_up(8.2f);
            r->water_sheet();
            r->head_raised();
            r->place(kSwampTickRow, 136, 136, c.z);
            r->me().spawn_id = c.spawn_id;
            r->ctx.frame = c.frame;
            r->ctx.seed = seed;
            const double before = swamp_water_sum(*r);
            r->tick();
            uint32_t model = seed;
            bool rippled = false;
            uint64_t puffs = 0;
            if (c.probe_hits) {
                if (c.ripple) rippled = (rand_next(model) & 0x10000u) == 0;
                const uint32_t period = (rand_next(model) & 7u) + 20u;
                if (c.frame % period == 0) model = rand_steps(model, 3), puffs = 1;
            }
            EXPECT_EQ(r->ctx.seed, model) << c.what << " " << seed;
            EXPECT_EQ(swamp_water_sum(*r) != before, rippled) << c.what << " " << seed;
            const auto& counts = r->ctx.game.particle_types.counts;
            EXPECT_EQ(counts.contains(45) ? counts.at(45) : 0u, puffs) << c.what << " " << seed;
        }
    }
}

TEST(SwampCreatureTick, TheRippleStrength) {
    // One seed whose ripple draw has bit 16 clear; the ripple's push is
    // doubled while knocked back or dying and turned down while sinking.
    uint32_t seed = 1;
    for (uint32_t probe = seed; (rand_next(probe) & 0x10000u) != 0; probe = ++seed) {
    }
    auto ripple = [seed](uint8_t state, float vz) {
        auto r = swamp_set_up(8.2f);
        r->water_sheet();
        r->head_raised();
        r->place(kSwampTickRow, 136, 136, 7.6f);
        r->me().spawn_id = 1;
        r->me().state = state;
        r->ctx.frame = 91;
        r->ctx.seed = seed;
        ch::set_pvar_vec(r->ctx.table, kSwampTickRow, stk::kVelocity, {0, 0, vz, 0});
        const double before = swamp_water_sum(*r);
        r->tick();
        return swamp_water_sum(*r) - before;
    };
    const double calm = ripple(1, 0.0f);
    EXPECT_GT(calm, 0.0);
    EXPECT_NEAR(ripple(swamp_state::kKnockedBack, 0.0f), 2.0 * calm, 1e-4 * calm);
    EXPECT_NEAR(ripple(swamp_state::kDying, 0.0f), 2.0 * calm, 1e-4 * calm);
    EXPECT_NEAR(ripple(1, -0.1f), -calm, 1e-4 * calm);
    EXPECT_NEAR(ripple(swamp_state::kStunned, 0.1f), calm, 1e-4 * calm);
}

TEST(SwampCreatureTick, ASwallowedHeroIsPinned) {
    for (const float progress : {0.99f, 1.0f, 1.5f}) {
        auto r = swamp_set_up();
        r->place(kSwampTickRow, 137, 135, 5.5f);
        r->set_f(stk::kSwallow, progress);
        r->ctx.hero.rotation.z = ch::w(NAN);
        r->tick();
        const auto& cache = r->ctx.game.hero_snapshot_cache;
        const bool pinned = progress >= 1.0f;
        ASSERT_EQ(cache.has_value() && cache->second.posed == 1, pinned) << progress;
        if (!pinned) continue;
        EXPECT_EQ(cache->first, r->ctx.frame);
        EXPECT_EQ(cache->second.pose_position, (std::array{ch::w(137), ch::w(135), ch::w(5.5f)}));
        EXPECT_EQ(ch::f(cache->second.pose_heading[0]), std::numeric_limits<float>::max());
    }
}

TEST(SwampCreatureTick, LeavingTheBoxRemovesItAfterTheStates) {
    auto r = swamp_set_up();
    r->states.act = [&r](ServicesContext&, uint64_t moby, const SwampSense&) {
        r->place(moby, 1021.5f, 136, 5);
    };
    r->tick();
    EXPECT_EQ(r->states.calls.size(), 1u);
    EXPECT_GE(r->me().state, moby_state::kRemovedStatic);
    // States that remove the creature end the tick there.
    auto gone = swamp_set_up();
    gone->states.act = [](ServicesContext& ctx, uint64_t moby, const SwampSense&) { despawn_moby(ctx, moby); };
    gone->tick();
    EXPECT_GE(gone->me().state, moby_state::kRemovedStatic);
}

// A headless run: the hero walks through the hunting region and back; the
// water rises and falls over the creature (deep, middling, shallow); hits
// of weight 1 and 3 come every 30 ticks (ignored in deep water) until it
// dies; the hero is swallowed from tick 500; the creature's ripple tick is 7.
struct SwampRun : test::SwampPool {
    SwampRun() {
        ctx.seed = 0x5a3du;
        water_sheet();
        tick();
        head_raised();
        place(kSwampTickRow, 136, 136, 7.6f);
        me().spawn_id = 7;
        set_f(swamp_pv::kHealth, 6.0f);
    }
    void step(uint64_t t) {
        ctx.frame = t;
        hero_at(110.0f + static_cast<float>(t % 200) * 0.3f, 136, 8);
        const float levels[] = {8.2f, 4.5f, 4.2f, 8.0f};
        surface_at(levels[(t / 150) % 4]);
        if (t % 30 == 15 && me().state != swamp_state::kDying) strike(1.0f, (t / 30) % 2 == 0 ? 1 : 3);
        if (t == 500) set_f(swamp_pv::kSwallow, 1.0f);
        tick();
    }
};

const test::GoldenDigests kSwampGoldens[] = {
    {"SwampCreature", 600, 0x379159e052a27686,
     {0x63f7bd6adc2789fb, 0x66f5bbffbf38caba, 0xc96d87e0c0e0d31b, 0x50d155e37a24bfbc, 0x2fa2a99bcd6590f5,
      0xa8c7726ee963a7a8, 0xf925a541db87a3a3, 0x866de430d424a473, 0x461bde562ce4ce47, 0x62f3001348c78919,
      0x941f5fc838de4227}},
};

TEST(SwampCreatureHeadless, ARunRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<SwampRun>(); };
    auto tick = [](std::unique_ptr<SwampRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<SwampRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_GT(test::distinct_digests(digests), 500u);
    EXPECT_TRUE(test::matches_golden(kSwampGoldens, "SwampCreature", digests));
}

TEST(SwampCreatureHeadless, TheRunMeetsItsCases) {
    SwampRun run;
    std::array<int, 16> seen{};
    const double calm = swamp_water_sum(run);
    bool rippled = false, pinned = false;
    for (uint64_t t = 0; t < 600; ++t) {
        run.step(t);
        if (run.me().state < seen.size()) ++seen[run.me().state];
        rippled = rippled || swamp_water_sum(run) != calm;
        const auto& cache = run.ctx.game.hero_snapshot_cache;
        if (t >= 500) pinned = cache && cache->first == t && cache->second.posed == 1;
    }
    EXPECT_GT(seen[swamp_state::kKnockedBack], 0);
    EXPECT_GT(seen[swamp_state::kDying], 0);
    EXPECT_TRUE(rippled);
    EXPECT_GT(run.ctx.game.particle_types.counts[45], 5u);
    EXPECT_TRUE(pinned);
}

}  // namespace
}  // namespace qz::game
