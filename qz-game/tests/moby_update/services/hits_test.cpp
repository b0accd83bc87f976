// Hits: the event window of three frames, the angle and tumble draws in
// their order, the spin quaternion, and the destroyed test.
#include "qz-game/src/moby_update/services/hits.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Three mobys in state 1 on the x axis, at 2, 4 and 6, so that the direction between two of them
// has no y or z part.
struct Hit {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    Hit() {
        for (uint64_t s = 1; s <= 3; ++s) {
            level.table.records[s].state = 1;
            level.table.records[s].position = {f(float(s) * 2), f(0), f(0), f(0)};
        }
        // Far enough before frame 10 that the first hit of a test falls outside the event window.
        level.game.last_hit_frame = -100;
    }
};

TEST(MobyApplyHit, WindowAndDraws) {
    Hit h;
    ServicesContext ctx = h.level.context(10);
    struct Step {
        const char* what;
        uint64_t target;
        float b, c;
        uint8_t state;
        bool applied;
        uint32_t steps;
        size_t events;
    };
    // The rows run in order on one level and one context. The first hit sets last_hit_frame to 10,
    // which puts the next two inside the window, so reordering them changes the results. Three
    // steps in the second row are two angles plus the spin.
    const Step steps[] = {
        {"the first hit: its event, its own angles, the spin", 1, 0, 0, 1, true, 1, 1},
        {"in the window: zero angles drawn, no event", 2, 0, 0, 1, true, 3, 1},
        {"in the window with angles: the spin only", 3, 0.5f, 0.25f, 1, true, 1, 1},
        {"already tumbling: nothing", 1, 0, 0, 4, false, 0, 1},
    };
    for (const Step& s : steps) {
        h.level.table.records[s.target].state = s.state;
        // The seed is kept before the call so that the number of generator steps can be counted. A
        // draw too many or too few would shift all later random values, even where the stored
        // result looks right.
        const uint32_t before = ctx.seed;
        EXPECT_EQ(moby_apply_hit(ctx, s.target, f(s.b), f(s.c), 1, 3), s.applied) << s.what;
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), s.steps) << s.what;
        EXPECT_EQ(h.level.game.moby_events.size(), s.events) << s.what;
        if (s.applied) {
            EXPECT_EQ(h.level.table.records[s.target].state, 4) << s.what;
        }
    }
    EXPECT_EQ(h.level.game.last_hit_frame, 10);
    EXPECT_EQ(pvar_read_word(h.level.table, 1, 76), f(0)) << "the first branch keeps its zero angles";
    EXPECT_NE(pvar_read_word(h.level.table, 2, 76), f(0));
    EXPECT_EQ(pvar_read_word(h.level.table, 3, 76), f(0.5f));
    EXPECT_EQ(pvar_read_word(h.level.table, 3, 72), f(0.25f));
    // The last arguments 1 and 3 leave 4 in this word; the later hit with 0 and 0 leaves 0.
    EXPECT_EQ(pvar_read_u32(h.level.table, 1, 96), 4u);
    // Past the window: an event again.
    ServicesContext later = h.level.context(14);
    // The earlier hit left record 2 in state 4, in which a hit is refused, so the state is put
    // back first. Frame 14 is four frames after the last event, one more than the window covers.
    h.level.table.records[2].state = 1;
    moby_apply_hit(later, 2, f(0), f(0), 0, 0);
    EXPECT_EQ(h.level.game.moby_events.size(), 2u);
    EXPECT_EQ(pvar_read_u32(h.level.table, 2, 96), 0u) << "a hit from the hero";
}

TEST(MobyApplyHit, ATumblingTargetDrawsItsSpeedFirst) {
    Hit h;
    // State 3 still accepts a hit but costs one extra step, the speed, drawn before the spin.
    // Frame 10 lies outside the window, so no angles are drawn and the total is two.
    h.level.table.records[1].state = 3;
    ServicesContext ctx = h.level.context(10);
    const uint32_t before = ctx.seed;
    ASSERT_TRUE(moby_apply_hit(ctx, 1, f(0), f(0), 1, 2));
    EXPECT_EQ(test::lcg_steps(before, ctx.seed), 2u);
    // No tumble rotation: the third row of the identity, (0, 0, 1), at 3..7 per 60 ticks.
    const Ps2Vec v = pvar_read_vec4(h.level.table, 1, 32);
    EXPECT_EQ(v.x, f(0));
    // The speed lies between 0.05 and about 0.1167 per tick. The lower bound gets a small
    // allowance for single precision rounding, while the upper one is strict.
    EXPECT_GE(v.z.to_host(), 3.0f / 60 - 1e-6f);
    EXPECT_LT(v.z.to_host(), 7.0f / 60);
    // The spin is a unit quaternion about the axis across source and velocity.
    const Ps2Vec q = pvar_read_vec4(h.level.table, 1, 48);
    const float n = q.x.to_host() * q.x.to_host() + q.y.to_host() * q.y.to_host() + q.z.to_host() * q.z.to_host() +
                    q.w.to_host() * q.w.to_host();
    EXPECT_NEAR(n, 1.0f, 1e-4f);
    // The mobys lie along x and the velocity along z, so an axis across both has no x part.
    EXPECT_EQ(q.x, f(0)) << "the axis lies along y";
}

TEST(MobySpawnDestroyed, PendingFirstThenTheLevelsSet) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    l.table.records[1].spawn_id = 12;
    l.game.current_level = 3;
    EXPECT_FALSE(moby_spawn_destroyed(l.table, l.game, 1));
    // An entry that exists but holds 0 must act like no entry at all, so the answer still depends
    // on the set of level and spawn id pairs.
    l.game.pending_respawn_ids[12] = 0;  // code 0: falls back to the level's set
    EXPECT_FALSE(moby_spawn_destroyed(l.table, l.game, 1));
    l.game.destroyed_ids.insert({4, 12});
    EXPECT_FALSE(moby_spawn_destroyed(l.table, l.game, 1)) << "another level";
    l.game.destroyed_ids.insert({3, 12});
    EXPECT_TRUE(moby_spawn_destroyed(l.table, l.game, 1));
    // With the set emptied, only the pending code 1 can give the true that follows.
    l.game.destroyed_ids.clear();
    l.game.pending_respawn_ids[12] = 1;
    EXPECT_TRUE(moby_spawn_destroyed(l.table, l.game, 1));
}

}  // namespace
}  // namespace qz::game
