// The swamp creature's first tick and shared steps over the arena's pool
// (floor z 4 under a surface at z 8, inside x, y 128..144): the depth class
// by the surface moby's height, the move vector's speed rule, the heading
// choice with its sweep (a sweep of 0 or not finite counts as none free),
// the pitch turn's limits, and the set-up's links, draws and box.
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/swamp_pool.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace swp = swamp_pv;
constexpr uint64_t kSwampRow = test::kSwampPoolRow, kSwampSurfaceRow = test::kSwampPoolSurfaceRow;

using test::SwampPool;

TEST(SwampCreatureDepth, TheClassBySurfaceHeight) {
    struct Case {
        const char* what;
        float x, surface;
        int32_t surface_row;
        uint8_t depth;
        float ground;
        // The last case sets this to 0, putting the creature exactly at floor height; the ground
        // must still be found at 4 there.
        float above = 1.0f;  // the creature's height over the ground
    };
    const Case cases[] = {
        {"deep", 136, 6.0f, 2, swamp_depth::kDeep, 4.0f},
        {"middling", 136, 4.6f, 2, swamp_depth::kMiddling, 4.0f},
        {"shallow", 136, 4.3f, 2, swamp_depth::kShallow, 4.0f},
        {"no surface moby: surface 0", 136, 6.0f, -1, swamp_depth::kShallow, 4.0f},
        {"a surface index past the table", 136, 6.0f, 5000, swamp_depth::kShallow, 4.0f},
        {"over the floor", 120, 9.0f, 2, swamp_depth::kDeep, 8.0f},
        {"the surface moby in row 0", 136, 6.0f, 0, swamp_depth::kDeep, 4.0f},
        {"resting on the pool floor", 136, 6.0f, 2, swamp_depth::kDeep, 4.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SwampPool r;
        r.place(kSwampRow, c.x, 136, c.ground + c.above);
        r.place(kSwampSurfaceRow, 136, 136, c.surface);
        // Row 0 stands outside the pool but carries the same surface height. Index 0 must
        // therefore count as a real link, and if -1 were read as row 0 the "no surface moby" case
        // would come out deep.
        r.place(0, 100, 100, c.surface);
        r.set_i(swp::kSurface, c.surface_row);
        EXPECT_EQ(swamp_depth_class(r.ctx, kSwampRow), c.depth) << c.what;
        EXPECT_EQ(r.pf(swp::kGround), c.ground) << c.what;
        // Rows 2 and 0 were placed above; the indices -1 and 5000 fall back to a surface of 0. The
        // wanted height then lies below the floor: 4 + 0.5 * (0 - 4) = 2.
        const float surface = c.surface_row == 2 || c.surface_row == 0 ? c.surface : 0.0f;
        EXPECT_EQ(r.pf(swp::kWantedHeight), c.ground + 0.5f * (surface - c.ground)) << c.what;
    }
}

TEST(SwampCreatureMoves, TheMoveVectorsSpeedRule) {
    struct Case {
        const char* what;
        float heading, wanted, speed;
        float expect;
        bool aligned;
    };
    // align 0.3, accel 0.01, slow angle 1.0, decel 0.02, max 0.2, min 0.05
    const Case cases[] = {
        {"aligned: faster", 0.0f, 0.1f, 0.1f, 0.11f, true},
        {"between: kept", 0.0f, 0.6f, 0.1f, 0.1f, false},
        {"past the slow angle: slower", 0.0f, 2.0f, 0.1f, 0.08f, false},
        {"at most the top", 0.0f, 0.0f, 0.195f, 0.2f, true},
        {"at least the least", 0.0f, 3.0f, 0.06f, 0.05f, false},
        {"across the seam: aligned", 3.1f, -3.1f, 0.1f, 0.11f, true},
    };
    for (const Case& c : cases) {
        SwampPool r;
        r.me().rotation.z = ch::w(c.heading);
        // The old velocity points along +y while the headings differ from that, so the call must
        // take just the flat length from it and rebuild the direction from the heading. The -0.5
        // must stay out of that length, or the speed would hit the 0.2 cap; it and the 7.0 must
        // come through unchanged.
        ch::set_pvar_vec(r.ctx.table, kSwampRow, swp::kVelocity, {0.0f, c.speed, -0.5f, 7.0f});
        EXPECT_EQ(swamp_set_move_vector(r.ctx, kSwampRow, c.wanted, 0.3f, 0.01f, 1.0f, 0.02f, 0.2f, 0.05f), c.aligned)
            << c.what;
        const ch::Vec4 v = ch::pvar_vec(r.ctx.table, kSwampRow, swp::kVelocity);
        EXPECT_NEAR(std::hypot(v[0], v[1]), c.expect, 1e-6f) << c.what;
        EXPECT_NEAR(std::atan2(v[1], v[0]), c.heading, 1e-5f) << c.what;
        EXPECT_EQ(v[2], -0.5f) << c.what;
        EXPECT_EQ(v[3], 7.0f) << c.what;
    }
}

TEST(SwampCreatureMoves, TheHeadingChoiceAndItsSweep) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A quarter turn and 20 degrees in radians; 18 such steps make a full circle, which is the
    // bound on the search loop below.
    const float up = 1.5707964f, step = 0.34906584f;
    struct Case {
        const char* what;
        uint32_t countdown;
        float y, heading, sweep;
        int32_t roam;
        char expect;  // h: toward home, k: kept, s: the first free of the sweep
    };
    // At y 142 the way up leaves the roaming region (y 146).
    const Case cases[] = {
        {"no countdown: home", 0, 136, 1.0f, step, 0, 'h'},
        {"free ahead: kept", 50, 136, 1.0f, step, 0, 'k'},
        {"blocked: swept clockwise", 50, 142, up, -step, 0, 's'},
        {"blocked: swept anticlockwise", 50, 142, up, step, 0, 's'},
        {"a sweep of 0: none free, home", 50, 142, up, 0.0f, 0, 'h'},
        {"a sweep not finite: home", 50, 142, up, nan, 0, 'h'},
        {"a sweep too small to add up: home", 50, 142, up, 1e-30f, 0, 'h'},
        {"a sweep of a thousandth of a degree: home after its probes", 50, 142, up, 1.7453292e-5f, 0, 'h'},
        {"no roaming region: home", 50, 136, 1.0f, step, 7, 'h'},
    };
    // Home is at (140, 136). From y 142 the way there is atan2(-6, 4), about -0.98; from y 136 it
    // is 0. The 1e-30 sweep leaves the float heading unchanged when added, and a thousandth of a
    // degree would need 360000 probes for a full circle, so both must end at home rather than keep
    // on searching.
    for (const Case& c : cases) {
        SwampPool r;
        // Set-up has to come first: it measures the region edges and fills in home, but it also
        // draws its own countdown and sweep, which the lines below then replace.
        swamp_setup(r.ctx, kSwampRow);
        r.place(kSwampRow, 136, c.y, 6);
        r.set_i(swp::kCountdown, static_cast<int32_t>(c.countdown));
        r.set_f(swp::kSweep, c.sweep);
        r.set_i(swp::kRoam, c.roam);
        // 99 is no possible heading, so finding it afterwards shows that the "kept" case left the
        // wanted heading unwritten.
        r.set_f(swp::kWantedHeading, 99.0f);
        r.me().rotation.z = ch::w(c.heading);
        float expect = 99.0f;
        if (c.expect == 'h') expect = std::atan2(136.0f - c.y, 140.0f - 136.0f);
        if (c.expect == 's') {
            // The swept cases rest on the way ahead being shut. The loop then repeats the sweep
            // with the same probe, giving the expected heading without a fixed number.
            ASSERT_FALSE(swamp_probe_direction(r.ctx, kSwampRow, c.heading)) << c.what;
            int steps = 1;
            while (!swamp_probe_direction(r.ctx, kSwampRow, c.heading + steps * c.sweep) && steps < 18) ++steps;
            ASSERT_LT(steps, 18) << c.what;
            // The first step must be shut as well, so that a choice which tried a single step
            // would not pass.
            EXPECT_GT(steps, 1) << c.what;
            expect = c.heading + steps * c.sweep;
        }
        swamp_choose_heading(r.ctx, kSwampRow);
        EXPECT_NEAR(r.pf(swp::kWantedHeading), expect, 1e-5f) << c.what;
    }
    // A sweep round the seam folds into [-pi, pi): near the region's west
    // edge the way west is shut, and the sweep passes pi to the south-west.
    SwampPool seam;
    swamp_setup(seam.ctx, kSwampRow);
    seam.place(kSwampRow, 127.5f, 136, 6);
    seam.set_i(swp::kCountdown, 50);
    seam.set_f(swp::kSweep, step);
    // 2.8 plus one step is about 3.149, just over pi, which has to be stored as about -3.134.
    seam.me().rotation.z = ch::w(2.8f);
    swamp_choose_heading(seam.ctx, kSwampRow);
    const float w = seam.pf(swp::kWantedHeading);
    // A result this far below zero shows the sweep crossed the seam; together with the next check
    // it shows the angle was folded.
    EXPECT_LT(w, -1.0f);
    EXPECT_GE(w, -3.14159265f);
    EXPECT_TRUE(swamp_probe_direction(seam.ctx, kSwampRow, w));
    // One step back is still shut, so the heading found is the first free one and not a later one.
    EXPECT_FALSE(swamp_probe_direction(seam.ctx, kSwampRow, w - step));
}

// With false the call must leave the state and the seed alone, since a stray draw would shift
// every later random number. With true it takes exactly two draws, countdown first and heading
// second.
TEST(SwampCreatureMoves, TheWanderStartsOnlyOnceTheCountdownRanOut) {
    for (const uint32_t seed : {0x3u, 0x40u, 0xbeefu, 0x7fffffffu}) {
        SwampPool r;
        r.me().state = 1;
        r.ctx.seed = seed;
        swamp_start_wander(r.ctx, kSwampRow, false);
        EXPECT_EQ(r.ctx.seed, seed);
        EXPECT_EQ(r.me().state, 1);
        swamp_start_wander(r.ctx, kSwampRow, true);
        uint32_t model = seed;
        const uint32_t a = rand_next(model);
        // The field is centred on 2048 and scaled to a half turn: 0 gives -pi, 2048 gives 0 and
        // 3072 gives a quarter turn.
        const float angle = (static_cast<float>(rand_field12(rand_next(model))) - 2048.0f) * (3.14159265f / 2048.0f);
        EXPECT_EQ(r.ctx.seed, model) << seed;
        // The countdown runs from 300 to 499; masking the top bit keeps the remainder from
        // depending on the draw's sign.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kSwampRow, swp::kCountdown), (a & 0x7fffffffu) % 200u + 300u) << seed;
        EXPECT_NEAR(r.pf(swp::kWantedHeading), angle, 1e-6f) << seed;
        EXPECT_EQ(r.me().state, 2);
        EXPECT_EQ(r.me().anim.target_sequence, 1);
        EXPECT_EQ(r.me().anim.next_frame, 0) << "from its first frame";
        EXPECT_NEAR(ch::f(r.me().anim.step), 0.1f, 1e-6f);  // blended in over 10 ticks
    }
}

TEST(SwampCreatureMoves, TheBrakeSlowsEveryLane) {
    SwampPool r;
    ch::set_pvar_vec(r.ctx.table, kSwampRow, swp::kVelocity, {1.0f, -2.0f, 0.5f, 10.0f});
    swamp_brake(r.ctx, kSwampRow);
    // Each lane is multiplied by 0.9, the fourth included: 10 becomes 9.
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kSwampRow, swp::kVelocity), (ch::Vec4{0.9f, -1.8f, 0.45f, 9.0f}));
}

// A marked hit scales the jump: launch by the hit's flat length and rise by its z. For (3, 4, 2)
// that is 0.15 * 5 = 0.75 and 0.116666675 * 2, about 0.233. With a fourth lane of 0 the plain
// values stand. The strong flag picks the sequence and the value at 144, whatever the mark.
TEST(SwampCreatureHits, TheKnockBackAlongTheHit) {
    struct Case {
        const char* what;
        std::array<float, 4> hit;
        bool strong;
        float launch, rise;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"strong, unmarked", {0.0f, 1.0f, 0.5f, 0.0f}, true, 0.15f, 0.116666675f, 6},
        {"strong, marked", {3.0f, 4.0f, 2.0f, 5627.925f}, true, 0.15f * 5.0f, 0.116666675f * 2.0f, 6},
        {"weak, marked", {-3.0f, 0.0f, 0.5f, 5627.925f}, false, 0.15f * 3.0f, 0.116666675f * 0.5f, 12},
        {"no hit", {0.0f, 0.0f, 0.0f, 0.0f}, false, 0.15f, 0.116666675f, 12},
    };
    for (const Case& c : cases) {
        SwampPool r;
        // The creature faces roughly +x, so the hit along -x shows that the push follows the hit
        // and not the facing.
        r.me().rotation.z = ch::w(0.3f);
        swamp_knockback_setup(r.ctx, kSwampRow, c.hit, c.strong);
        EXPECT_FLOAT_EQ(r.pf(136), c.launch) << c.what;
        EXPECT_FLOAT_EQ(r.pf(140), c.rise) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kSwampRow, 144), c.strong ? 1433u : 1024u) << c.what;
        EXPECT_EQ(r.me().anim.target_sequence, c.sequence) << c.what;
        // Knocked along the hit: the jump's velocity points with it.
        const ch::Vec4 v = ch::pvar_vec(r.ctx.table, kSwampRow, 112);
        // Without a flat direction the dot product would be 0 and could not pass, so the "no hit"
        // case is left out.
        if (c.hit[0] != 0.0f || c.hit[1] != 0.0f) {
            EXPECT_GT(v[0] * c.hit[0] + v[1] * c.hit[1], 0.0f) << c.what;
        }
    }
}

// The new speed is the rate of 0.1 toward the target plus half the previous speed, then held to
// the limit: a previous 0.04 gives 0.1 + 0.5 * 0.04 = 0.12. In the near case the carried half of
// 0.2 alone would overshoot, so the speed is cut to the 0.01 that remains.
TEST(SwampCreatureMoves, ThePitchTurnIsLimited) {
    struct Case {
        const char* what;
        float pitch, target, prev, limit;
        float expect_speed;
    };
    const Case cases[] = {
        {"far: the rate, then the limit", 0.0f, 1.0f, 0.0f, 0.05f, 0.05f},
        {"far: below the limit", 0.0f, 1.0f, 0.0f, 0.5f, 0.1f},
        {"near: never past the target", 0.0f, 0.01f, 0.2f, 0.5f, 0.01f},
        {"downward", 0.0f, -1.0f, 0.0f, 0.05f, -0.05f},
        {"just past the ramp, downward", 0.0f, -0.2356f, 0.0f, 0.5f, -0.1f},
        {"the speed carried, damped", 0.0f, 1.0f, 0.04f, 0.5f, 0.12f},
    };
    for (const Case& c : cases) {
        SwampPool r;
        r.me().rotation.x = ch::w(c.pitch);
        r.set_f(swp::kTiltSpeed, c.prev);
        swamp_tilt_toward(r.ctx, kSwampRow, c.target, 0.1f, 0.5f, c.limit);
        EXPECT_NEAR(r.pf(swp::kTiltSpeed), c.expect_speed, 1e-6f) << c.what;
        // The pitch moves by the new speed within the same call, not one tick later.
        EXPECT_NEAR(ch::f(r.me().rotation.x), c.pitch + c.expect_speed, 1e-6f) << c.what;
    }
}

TEST(SwampCreatureSetUp, TheFirstTick) {
    for (const uint32_t seed : {0x1u, 0x2u, 0x1234u, 0x5555u}) {
        SwampPool r;
        r.ctx.seed = seed;
        swamp_setup(r.ctx, kSwampRow);
        uint32_t model = seed;
        // The order matters: the first draw gives a countdown of 0 to 119, and the low bit of the
        // second picks the sweep's sign.
        const uint32_t a = rand_next(model), b = rand_next(model);
        EXPECT_EQ(r.ctx.seed, model);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kSwampRow, swp::kCountdown), (a & 0x7fffffffu) % 120u);
        EXPECT_EQ(r.pf(swp::kSweep), (b & 1u) != 0 ? 0.34906584f : -0.34906584f);
        EXPECT_EQ(r.me().scene_state, swamp_depth::kDeep);
        EXPECT_EQ(r.me().state, 1);
        EXPECT_EQ(r.me().anim.target_sequence, 0);
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kSwampRow, swp::kHome), (ch::Vec4{140, 136, 5, 1}));
        // Start keeps the place where the creature was set down, four units west of home, so the
        // two must not be mixed up.
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kSwampRow, swp::kStart), (ch::Vec4{136, 136, 5, 0}));
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kSwampRow, 41), 1);
        // Both regions measured round: the last edge back to the first point.
        EXPECT_EQ(ch::f(r.game().path_table[0][3].w), 20.0f);
        EXPECT_EQ(ch::f(r.game().path_table[1][3].w), 32.0f);
    }
    // Every edge in three dimensions: a 3-4-5 triangle climbing 12 on its
    // last edge back.
    SwampPool tri;
    tri.game().path_table[0] = {ch::point(130, 130, 4), ch::point(133, 130, 4), ch::point(133, 134, 4),
                                ch::point(130, 130, 16)};
    swamp_region_edge_lengths(tri.game(), 0);
    const PathPoints& p = tri.game().path_table[0];
    EXPECT_EQ(ch::f(p[0].w), 3.0f);
    EXPECT_EQ(ch::f(p[1].w), 4.0f);
    // This edge runs 3, 4 and 12 along the axes: the root of 9 + 16 + 144 is 13, where a flat
    // measure would give 5.
    EXPECT_EQ(ch::f(p[2].w), 13.0f);
    // The closing edge is purely vertical, so a flat measure would give 0.
    EXPECT_EQ(ch::f(p[3].w), 12.0f);
    // In middling water it wades, in the shallows it crawls.
    SwampPool mid;
    mid.place(kSwampSurfaceRow, 136, 136, 4.6f);
    swamp_setup(mid.ctx, kSwampRow);
    // A depth of 0.6 leads to state 7 with sequence 3, and 0.2 below leads to state 15 with
    // sequence 9; the deep pool above gave state 1 with sequence 0.
    EXPECT_EQ(mid.me().state, 7);
    EXPECT_EQ(mid.me().anim.target_sequence, 3);
    SwampPool low;
    low.place(kSwampSurfaceRow, 136, 136, 4.2f);
    swamp_setup(low.ctx, kSwampRow);
    EXPECT_EQ(low.me().state, 15);
    EXPECT_EQ(low.me().anim.target_sequence, 9);
}

TEST(SwampCreatureSetUp, AMissingLinkOrAPlaceOutsideTheBoxRemovesIt) {
    struct Case {
        const char* what;
        uint64_t at;
        int32_t value;
        float x;
    };
    // Each case breaks one thing. In the last, roaming region 0 is a good link, so the removal can
    // come just from x at 1021.5.
    const Case cases[] = {
        {"no roaming region", swp::kRoam, 9, 136},     {"no hunting region", swp::kHunt, -1, 136},
        {"no surface moby", swp::kSurface, -1, 136},   {"no home cuboid", swp::kHomeCuboid, -1, 136},
        {"outside the box", swp::kRoam, 0, 1021.5f},
    };
    for (const Case& c : cases) {
        SwampPool r;
        r.set_i(c.at, c.value);
        r.place(kSwampRow, c.x, 136, 5);
        swamp_setup(r.ctx, kSwampRow);
        EXPECT_GE(r.me().state, moby_state::kRemovedStatic) << c.what;
    }
    // A home cuboid index naming no cuboid is a link: home is the origin.
    SwampPool r;
    // Index 4 is not negative, so it passes the link check that -1 fails, and the creature stays
    // in play with home at the origin. The home test must then answer false instead of reading a
    // cuboid that is not there.
    r.set_i(swp::kHomeCuboid, 4);
    swamp_setup(r.ctx, kSwampRow);
    EXPECT_LT(r.me().state, moby_state::kDormant);
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kSwampRow, swp::kHome), (ch::Vec4{0, 0, 0, 1}));
    EXPECT_FALSE(swamp_in_home_cuboid(r.ctx, kSwampRow));
}

// The y and z match home's centre, so x alone decides. The face at 142.0 counts as inside and
// 142.1 does not; 136, the usual starting place, is outside, so the creature begins away from
// home.
TEST(SwampCreatureSetUp, TheHomeCuboid) {
    for (const auto& [x, inside] :
         {std::pair{140.0f, true}, {141.9f, true}, {142.0f, true}, {142.1f, false}, {136.0f, false}}) {
        SwampPool r;
        r.place(kSwampRow, x, 136, 5);
        EXPECT_EQ(swamp_in_home_cuboid(r.ctx, kSwampRow), inside) << x;
    }
}

}  // namespace
}  // namespace qz::game
