// The level-16 chaser: the short block, the start (removal without a region,
// one draw and its parity flag), the target search with the hero standing
// in, the leash from home, the chase, the strike at frame 14 and the return
// when the target walks off, the walking step's speed and vertical carry,
// the outline correction, the hits (the push's marker and length, kind 2,
// the bits that do not hurt it, a hit in the start state) and the throw that
// ends in an explosion; and a headless run of a hunt, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/chaser.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace vct_h = creature_host;
namespace vct_p = vazida_chaser_pvar;
namespace vct_s = vazida_chaser_state;

constexpr uint64_t kChaser = 1;
// Written as raw bits into the fourth lane of a push by hit_on. In HitsThrowIt a push that carries
// it is scaled by its own length and rise, while one without it gets the fixed launch speed and
// rise.
constexpr uint32_t kVctMarker = 0x45afdf66u;

// The chaser at (110, 110) in the unit arena's territory (path 0, the square
// x, y 96..124), facing +x, drawn, its class of 8 sequences of 30 frames.
struct ChaserRig : test::UnitArena {
    // The hero starts at (140, 140), outside the square, so a tick right after construction only
    // starts the chaser. A test that wants a chase moves the hero in afterwards.
    ChaserRig() : UnitArena(4) {
        ctx.seed = 0x77u;
        game().current_level = 16;
        animated(kVazidaChaserClass, 8, 30);
        hero_at(140, 140, 8);  // outside the territory
        chaser(kChaser, 110, 110, 0);
    }
    // May be called again on a row already set up: it puts the state back to 0 and refills the
    // block with zeros, so anything a test writes into the block has to come after this call. The
    // next update then runs the start state again.
    void chaser(uint64_t row, float x, float y, int32_t region, uint64_t block = vct_p::kBlock) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaChaserClass;
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(block, 0);
        place(row, x, y, 8);
        // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity matrix, which agrees
        // with a chaser that has not turned from +x.
        for (size_t k = 0; k < 16; ++k) m.matrix[k] = vct_h::w(k % 5 == 0 ? 1.0f : 0.0f);
        // A block shorter than kBlock gets no region, which keeps the write out of a block that
        // may be too small for it.
        if (block >= vct_p::kBlock) pvar_write_u32(ctx.table, row, vct_p::kRegion, static_cast<uint32_t>(region));
    }
    void tick(uint64_t row = kChaser) {
        // The frame counter goes up once per update, not once per round of updates: ChaserRun
        // steps two chasers a tick, so there it advances by two while both are alive.
        ++ctx.frame;
        vazida_chaser_update(ctx, row);
    }
    // The update, the animation and the matrix after the heading, as a frame.
    void frame_step(uint64_t row = kChaser) {
        tick(row);
        // States from 128 up mean the chaser was removed during this update, so its row is neither
        // animated nor refreshed in the grid.
        if (moby(row).state >= 128) return;
        moby_anim_advance(ctx, row);
        moby_refresh_grid(game(), ctx.table, ctx.classes, row);
    }
    uint32_t u(uint64_t at) { return pvar_read_u32(ctx.table, kChaser, at); }
    float fv(uint64_t at) { return vct_h::pvar_f32(ctx.table, kChaser, at); }
    std::array<float, 3> at() {
        const Ps2Vec& p = moby(kChaser).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    // Fills the damage record by hand at the head of the ring and points the chaser's slot at it,
    // so the next update finds exactly these values without going through damage_submit. The
    // record is cleared first because the ring reuses its entries.
    void hit_on(uint64_t kind, int32_t flags, const std::array<float, 4>& push, bool marked) {
        DamageRecord& r = game().damage_table.records[game().damage_table.head];
        r = {};
        r.source_kind = kind;
        r.target = kChaser;
        r.hit_kind = flags;
        r.strength = vct_h::w(1.0f);
        r.direction = vct_h::point(push[0], push[1], push[2], 0);
        // The marker must go in as a bit pattern. The point above was built with 0 in this lane,
        // so either branch replaces it.
        if (marked) r.direction.w = Ps2Float{kVctMarker};
        else r.direction.w = vct_h::w(push[3]);
        moby(kChaser).damage_slot = game().damage_table.head;
        // The head wraps at 64 entries: after slot 63 comes slot 0.
        game().damage_table.head = static_cast<uint8_t>((game().damage_table.head + 1) % 64);
    }
};

TEST(VazidaChaser, AShortBlockLeavesItInert) {
    ChaserRig r;
    // One byte short of the full block is enough to keep the update from doing anything: the state
    // stays 0, no random number is drawn and the block is not grown.
    r.chaser(kChaser, 110, 110, 0, vct_p::kBlock - 1);
    const uint32_t seed = r.ctx.seed;
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_EQ(r.moby(kChaser).state, 0);
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.moby(kChaser).pvars.size(), vct_p::kBlock - 1);
}

TEST(VazidaChaser, StartsWithOneDrawOrIsRemovedWithoutARegion) {
    struct Case {
        int32_t region;
        uint32_t seed;
        bool removed;
    };
    // Only region -1 removes the chaser. Another negative index (-2) and one past the table (99)
    // both start normally, so the check is for that one value and not for a valid range.
    const Case cases[] = {{0, 0x77u, false}, {0, 0x78u, false}, {0, 0x1234u, false},
                          {99, 0x77u, false}, {-2, 0x78u, false}, {-1, 0x77u, true}};
    for (const Case& c : cases) {
        ChaserRig r;
        r.chaser(kChaser, 110, 112, c.region);
        r.ctx.seed = c.seed;
        // A fourth lane that is not zero lets the comparison of home with the position below show
        // that all four lanes are copied.
        r.moby(kChaser).position.w = vct_h::w(3.0f);
        r.tick();
        if (c.removed) {
            EXPECT_GE(r.moby(kChaser).state, 128) << c.region;
            // An unchanged seed shows that the removal is decided before the draw, so a removed
            // chaser does not shift the random sequence for whatever draws next.
            EXPECT_EQ(r.ctx.seed, c.seed) << "no draw";
            continue;
        }
        EXPECT_EQ(test::lcg_steps(c.seed, r.ctx.seed), 1u) << c.region;
        EXPECT_EQ((r.moby(kChaser).flags & moby_flag::kMirrorMiddleRow) != 0, (r.ctx.seed & 1u) != 0)
            << c.seed << ": the parity of the new seed";
        EXPECT_EQ(r.moby(kChaser).state, 1);
        EXPECT_EQ(r.moby(kChaser).anim.target_sequence, 2);
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, kChaser, vct_p::kHome), r.moby(kChaser).position) << "w too";
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kChaser, vct_p::kBaseCount), 1);
        EXPECT_EQ(r.fv(vct_p::kBaseScale), 1.0f);
        EXPECT_EQ(r.u(vct_p::kBaseReach), 0x5E050000u);
        EXPECT_EQ(r.moby(kChaser).pvars[vct_p::kBaseByteA], 8);
        EXPECT_EQ(r.moby(kChaser).pvars[vct_p::kBaseByteB], 3);
    }
}

TEST(VazidaChaser, WithoutATargetTheHeroStandsInAndItStaysHome) {
    ChaserRig r;
    r.tick();
    for (int i = 0; i < 20; ++i) r.frame_step();
    EXPECT_EQ(r.moby(kChaser).state, 1);
    EXPECT_EQ(r.u(vct_p::kTargetStatus), 2u);
    // The index is stored one higher than the slot, which leaves 0 free to mean no target, as the
    // end of this test checks.
    EXPECT_EQ(r.u(vct_p::kTargetIndex), r.ctx.hero_slot + 1);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kChaser, vct_p::kTarget), r.ctx.hero.position);
    EXPECT_EQ(r.at()[0], 110.0f) << "it does not leave home";
    r.ctx.hero_found = false;
    r.tick();
    EXPECT_EQ(r.u(vct_p::kTargetIndex), 0u) << "no hero: none";
}

// The leash: the target within 16 units of home in the ground plane and
// within 3 units of the chaser's own height (not home's).
TEST(VazidaChaser, TheLeashMeasuresFromHomeInTheGroundPlaneButFromItsOwnHeight) {
    struct Case {
        const char* what;
        std::array<float, 3> home;
        float hero_x;
        uint32_t status;
    };
    // The chaser stands at x 110 and the hero at 114, and only home moves. Home at x 98.0 is
    // exactly 16 from the hero and still counts as within the leash, while 97.9 gives 16.1 and
    // does not. Home at y 94.1 is 15.9 across and 4 along, so about 16.4 in the plane. Home 22
    // units higher changes nothing.
    const Case cases[] = {
        {"hero near, home here", {110, 110, 8}, 114, 0},
        {"home high above", {110, 110, 30}, 114, 0},
        {"home 15.9 away in the plane", {98.1f, 110, 8}, 114, 0},
        {"home 16 away in the plane", {98.0f, 110, 8}, 114, 0},
        {"home 16.4 away, mostly across", {110, 94.1f, 8}, 114, 2},
        {"home 16.1 away in the plane", {97.9f, 110, 8}, 114, 2},
    };
    for (const Case& c : cases) {
        ChaserRig r;
        r.tick();
        // Home is stored by the start tick, so it can only be replaced after that tick has run.
        vct_h::set_pvar_vec(r.ctx.table, kChaser, vct_p::kHome, {c.home[0], c.home[1], c.home[2], 0});
        r.hero_at(c.hero_x, 110, 8);
        r.tick();
        EXPECT_EQ(r.u(vct_p::kTargetStatus), c.status) << c.what;
        // A target within the leash starts the chase in the same tick that finds it; status 2
        // leaves the chaser in state 1.
        EXPECT_EQ(r.moby(kChaser).state, c.status == 2 ? 1 : 4) << c.what;
    }
    ChaserRig up;
    up.tick();
    up.hero_at(114, 110, 8);
    // Home keeps its height of 8, level with the hero, so only a measure from the chaser's own
    // height (8 less 4.9 is 3.1, over the limit of 3) can refuse the target here.
    up.place(kChaser, 110, 110, 4.9f);
    up.tick();
    EXPECT_EQ(up.u(vct_p::kTargetStatus), 2u) << "the target 3.1 above the chaser";
}

TEST(VazidaChaser, ChasesStrikesAtFrame14AndGoesHomeWhenTheTargetLeaves) {
    ChaserRig r;
    r.tick();
    r.hero_at(116, 110, 8);
    int ticks = 0;
    float speed = 0.0f;
    while (r.moby(kChaser).state != 5 && ticks < 300) {
        const float x = r.at()[0];
        // Taken before the step, so speeds are compared only over steps that both begin and end in
        // the chase. The step that enters the chase and the one that enters the strike are left
        // out.
        const bool chasing = r.moby(kChaser).state == 4;
        r.frame_step();
        ++ticks;
        if (chasing && r.moby(kChaser).state == 4) {
            const float s = r.fv(vct_p::kWalkSpeed);
            EXPECT_LE(s, 0.06666667f + 1e-7f);
            // The gain allowed per step is a thirtieth of the top speed, so reaching 0.0667 from
            // rest takes at least 30 steps.
            EXPECT_LE(s - speed, 0.0022222225f + 1e-7f) << "eases up";
            EXPECT_GT(r.at()[0], x) << "walks toward the hero along its facing";
            speed = s;
        }
    }
    ASSERT_EQ(r.moby(kChaser).state, 5);
    // The strike begins within 1.25 of the target; the extra 0.07 leaves room for one step at the
    // top speed of 0.0667.
    EXPECT_LT(116.0f - r.at()[0], 1.25f + 0.07f);
    EXPECT_EQ(r.moby(kChaser).anim.target_sequence, 1);
    // The strike: one sphere of 0.333 a cycle of the sequence, once the
    // blend of 20 frames is over and frame 14 is passed.
    r.neighbours.sphere_asked.clear();
    int strikes = 0, strike_tick = -1;
    for (int k = 1; k <= 45; ++k) {
        r.frame_step();
        ASSERT_EQ(r.moby(kChaser).state, 5) << k;
        // Only queries with the strike's own radius are counted, so any other sphere asked for
        // during the step does not disturb the count. The list is emptied after each step to keep
        // a strike from being counted twice.
        for (const auto& q : r.neighbours.sphere_asked)
            if (q.radius.to_host() == 0.333f) {
                ++strikes;
                strike_tick = k;
            }
        r.neighbours.sphere_asked.clear();
    }
    EXPECT_EQ(strikes, 1);
    EXPECT_GE(strike_tick, 30);
    EXPECT_LE(strike_tick, 36);
    // The hero steps back: when the sequence comes round the chase goes on.
    r.hero_at(r.at()[0] + 3.0f, 110, 8);
    // Three units is beyond the striking distance, yet the chaser does not leave state 5 at once:
    // it finishes the running sequence first, hence a loop of up to 40 steps instead of a single
    // one.
    for (int k = 0; k < 40 && r.moby(kChaser).state == 5; ++k) r.frame_step();
    EXPECT_EQ(r.moby(kChaser).state, 4);
    EXPECT_EQ(r.moby(kChaser).anim.target_sequence, 0);
    // The hero leaves the territory: home.
    r.hero_at(140, 140, 8);
    r.frame_step();
    EXPECT_EQ(r.moby(kChaser).state, 6);
    // The way back is under 5 units, about 75 steps at full speed, so 600 leaves ample room for
    // turning and easing up.
    for (int k = 0; k < 600 && r.moby(kChaser).state == 6; ++k) r.frame_step();
    EXPECT_EQ(r.moby(kChaser).state, 1);
    EXPECT_EQ(r.moby(kChaser).anim.target_sequence, 2);
    const float dx = r.at()[0] - 110.0f, dy = r.at()[1] - 110.0f;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy), 1.0f);
}

// The strike hits what stands at joint 0 once, on the frame-14 tick, pushed
// along the chaser's facing.
TEST(VazidaChaser, TheStrikeHitsWhatStandsAtItsJoint) {
    ChaserRig r;
    r.tick();
    constexpr uint64_t kVictim = 2;
    r.upright_wall(kVictim, 903, 110.2f, 110, 8);
    r.moby(kVictim).flags |= moby_flag::kTakesHits;
    r.hero_at(110.2f, 110, 8);
    // The strike state is entered by hand with sequence 1 and no blend, which skips the approach.
    // The hero stands at the victim's place so that the target stays within striking distance.
    r.moby(kChaser).state = 5;
    moby_play_anim(r.ctx, kChaser, 1, 0, 0);
    int hits = 0;
    // 29 steps stop short of a full cycle of 30 frames, so frame 14 is passed once and a second
    // hit would be an error.
    for (int k = 0; k < 29; ++k) {
        // Slot 255 means no hit. Resetting it before each step makes an entry found afterwards one
        // that this step submitted.
        r.moby(kVictim).damage_slot = 255;
        r.frame_step();
        ASSERT_EQ(r.moby(kChaser).state, 5) << k;
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kVictim);
        if (!e) continue;
        ++hits;
        const DamageRecord& d = r.game().damage_table.records[*e];
        EXPECT_EQ(d.source, kChaser);
        EXPECT_EQ(d.hit_kind, 1);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.byte_a, 0);
        EXPECT_EQ(d.byte_b, 1);
        EXPECT_EQ(d.direction.x.to_host(), 1.0f) << "along the facing";
        EXPECT_EQ(d.direction.y.to_host(), 0.0f);
    }
    EXPECT_EQ(hits, 1);
}

// The step's vertical carry is the height before less the height after.
TEST(VazidaChaser, TheVerticalCarryIsTheDropOfTheStep) {
    ChaserRig r;
    r.tick();
    r.place(kChaser, 110, 110, 8.4f);
    const float before = r.at()[2];
    // The walking step is called directly, without the rest of the update, so the heights before
    // and after belong to this step alone. Coming down gives a positive carry.
    vazida_chaser_walk_to(r.ctx, kChaser, vct_h::point(114, 110, 8));
    const float after = r.at()[2];
    EXPECT_LT(after, before) << "it comes down";
    EXPECT_EQ(r.fv(vct_p::kCarry), before - after);
    EXPECT_GT(r.fv(vct_p::kCarry), 0.0f);
}

// The heading offset turns the bearing past the half turn: wrapped, the
// chaser turns the short way (clockwise here).
TEST(VazidaChaser, TheHeadingOffsetIsWrappedIntoTheHalfTurn) {
    ChaserRig r;
    r.tick();
    // The bearing to (114, 110) is 0, so the wanted heading is 3.5, past the half turn of about
    // 3.1416. Taking off a full turn gives about -2.78, and the first step must therefore turn
    // toward negative angles.
    vct_h::set_pvar_f32(r.ctx.table, kChaser, vct_p::kHeadingOffset, 3.5f);
    vazida_chaser_walk_to(r.ctx, kChaser, vct_h::point(114, 110, 8));
    EXPECT_LT(r.moby(kChaser).rotation.z.to_host(), 0.0f) << "toward 3.5 - 2 pi";
}

// A target at no distance one can measure (not a number) is neither near
// enough to strike nor far: the chase goes on.
TEST(VazidaChaser, ATargetAtNoMeasurableDistanceIsNotStruck) {
    ChaserRig r;
    r.tick();
    r.moby(kChaser).state = 4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every ordered comparison with a value that is not a number is false, so a distance made from
    // this x passes neither a less-than nor a greater-than test.
    r.hero_at(nan, 110, 8);
    r.tick();
    EXPECT_EQ(r.moby(kChaser).state, 4);
}

// Home is reached within 1.0, not at it.
TEST(VazidaChaser, HomeIsReachedWithinOneUnit) {
    // With home moved to x 110, the first start is 0.99 away and arrives, while the second is
    // exactly 1.0 away and stays in state 6.
    for (float x : {110.99f, 111.0f}) {
        ChaserRig r;
        r.chaser(kChaser, x, 110, 0);
        r.tick();
        vct_h::set_pvar_vec(r.ctx.table, kChaser, vct_p::kHome, {110, 110, 8, 0});
        r.moby(kChaser).state = 6;
        r.tick();
        EXPECT_EQ(r.moby(kChaser).state, x < 111.0f ? 1 : 6) << x;
    }
}

// Walking for home out of its territory, the outline holds it 0.333 inside;
// an index past the table switches the correction off.
TEST(VazidaChaser, TheOutlineHoldsItInItsRegion) {
    for (int32_t region : {0, 99}) {
        ChaserRig r;
        r.chaser(kChaser, 98, 110, region);
        r.tick();
        // Home lies at x 90, beyond the territory's edge at 96, so walking home pulls the chaser
        // across the outline. With the correction it stops at 96 plus 0.333; without it, it gets
        // within 1.0 of home, below 91.
        vct_h::set_pvar_vec(r.ctx.table, kChaser, vct_p::kHome, {90, 110, 8, 0});
        r.moby(kChaser).rotation.z = vct_h::w(3.1415927f);
        r.moby(kChaser).state = 6;
        float least = 1000.0f;
        for (int k = 0; k < 200; ++k) {
            r.frame_step();
            // The lowest x of the whole run is kept, so even a brief crossing of the outline
            // shows.
            least = std::fmin(least, r.at()[0]);
        }
        if (region == 0) {
            EXPECT_GE(least, 96.333f - 1e-3f) << "held inside";
        } else {
            EXPECT_LT(least, 91.0f) << "no correction";
        }
    }
}

TEST(VazidaChaser, HitsThrowIt) {
    struct Case {
        const char* what;
        uint64_t kind;
        int32_t flags;
        std::array<float, 4> push;
        bool marked;
        bool thrown;
        float speed, rise;
    };
    // The marked push is 5 long in the plane (3 and 4), giving 5 times 0.25 = 1.25, and its height
    // of 2 gives 2 times 0.1333 = 0.2667. The unmarked push is 2 long and still launches at 0.25,
    // the same as no push at all. The last two cases must leave the chaser unthrown.
    const Case cases[] = {
        {"unmarked push", 1, 0x010000, {0, 2, 1, 0}, false, true, 0.25f, 0.13333334f},
        {"marked push of length 5", 1, 0x200000, {3, 4, 2, 0}, true, true, 1.25f, 0.26666668f},
        {"no push at all", 0, 0x020000, {0, 0, 0, 0}, false, true, 0.25f, 0.13333334f},
        {"kind 2", 2, 0x010000, {1, 0, 0, 0}, false, false, 0, 0},
        {"bits that do not hurt it", 1, 0x040000, {1, 0, 0, 0}, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        ChaserRig r;
        r.tick();
        // These values are set to something other than zero beforehand, so the checks below prove
        // that the throw clears them and that they were not merely zero from the start.
        r.moby(kChaser).flags |= moby_flag::kCollected;
        r.moby(kChaser).kept_in_grid = 1;
        r.moby(kChaser).pvars[vct_p::kLaunch + 61] = 7;
        r.hit_on(c.kind, c.flags, c.push, c.marked);
        r.tick();
        // The slot is released in the same tick for every case, including the hits that do not
        // hurt.
        EXPECT_EQ(r.moby(kChaser).damage_slot, 255) << c.what;
        ASSERT_EQ(r.moby(kChaser).state == 8, c.thrown) << c.what;
        if (!c.thrown) continue;
        const uint64_t b = vct_p::kLaunch;
        EXPECT_EQ(r.fv(b + 24), c.speed) << c.what;
        EXPECT_EQ(r.fv(b + 28), c.rise) << c.what;
        EXPECT_EQ(r.fv(b + 16), 0.005555556f) << c.what;
        EXPECT_EQ(r.u(b + 36), 41u) << c.what;
        EXPECT_EQ(r.u(b + 32), 512u) << c.what;
        EXPECT_EQ(r.moby(kChaser).pvars[b + 61], 0) << c.what;
        EXPECT_EQ(r.fv(368), 8.0f) << c.what;
        EXPECT_EQ(r.fv(372), 16.0f) << c.what;
        EXPECT_EQ(r.moby(kChaser).kept_in_grid, 0) << c.what;
        EXPECT_EQ(r.moby(kChaser).flags & moby_flag::kCollected, 0) << c.what;
        EXPECT_EQ(r.moby(kChaser).pvars[vct_p::kFlashColour], 120) << c.what;
        EXPECT_EQ(r.moby(kChaser).anim.target_sequence, 5) << c.what;
        // Thrown along the push (along +x without one), it comes down and explodes.
        const std::array<float, 3> from = r.at();
        // Counted before the flight, so the last event checked below is known to have been added
        // during it.
        const size_t events = r.game().moby_events.size();
        int ticks = 0;
        while (r.moby(kChaser).state < 128 && ticks < 400) {
            r.frame_step();
            ++ticks;
        }
        ASSERT_GE(r.moby(kChaser).state, 128) << c.what << ": gone";
        const float dx = r.at()[0] - from[0], dy = r.at()[1] - from[1];
        // With no push both arguments are 0 and atan2 returns 0, which is +x, the way the chaser
        // faces. The check below projects the distance travelled onto this direction.
        const float along = std::atan2(c.push[1], c.push[0]);
        EXPECT_GT(dx * std::cos(along) + dy * std::sin(along), 0.5f) << c.what;
        ASSERT_GT(r.game().moby_events.size(), events) << c.what << ": the blast's sound";
        EXPECT_EQ(r.game().moby_events.back().sound, 6) << c.what;
    }
}

TEST(VazidaChaser, AHitInTheStartStateIsNotSeenButClearedTheNextTick) {
    ChaserRig r;
    r.hit_on(1, 0x010000, {1, 0, 0, 0}, false);
    const uint8_t slot = r.moby(kChaser).damage_slot;
    r.tick();
    EXPECT_EQ(r.moby(kChaser).state, 1);
    EXPECT_EQ(r.moby(kChaser).damage_slot, slot) << "not looked at in the start state";
    // The record is changed in place while the slot still points to it. Left as 0x010000 the hit
    // would throw the chaser on the next tick; with these bits the tick only releases the slot.
    r.game().damage_table.records[slot].hit_kind = 0x040000;  // no longer one that hurts
    r.tick();
    EXPECT_EQ(r.moby(kChaser).damage_slot, 255);
    EXPECT_EQ(r.moby(kChaser).state, 1);
}

TEST(VazidaChaser, TheRegistryRowRunsIt) {
    // Ties the registry to the function that the other tests call directly.
    EXPECT_EQ(test::only_row_routine("U521 1445"), &vazida_chaser_update);
}

// ---- Headless ------------------------------------------------------------------------------

// Two chasers in the territory, 600 ticks of frames: the hero walks in at
// tick 60, strolls about inside, leaves at tick 300 and comes back at 400;
// at tick 500 the second chaser is hit.
struct ChaserRun {
    ChaserRig rig;
    static constexpr uint64_t kSecond = 2;
    ChaserRun() {
        rig.chaser(kSecond, 104, 118, 0);
        // Has to follow the call that sets up the second chaser, since that call zeroes the block.
        vct_h::set_pvar_f32(rig.ctx.table, kSecond, vct_p::kHeadingOffset, 0.3f);
    }
    void tick(uint64_t t) {
        if (t == 60) rig.hero_at(118, 112, 8);
        if (t > 60 && t < 300) {
            // The angle runs from 0.61 to 2.99 radians on a circle of radius 6 around (112, 110),
            // so the hero stays well inside the square of 96 to 124.
            const float a = 0.01f * static_cast<float>(t);
            rig.hero_at(112.0f + 6.0f * std::cos(a), 110.0f + 6.0f * std::sin(a), 8);
        }
        if (t == 300) rig.hero_at(140, 140, 8);
        if (t == 400) rig.hero_at(106, 104, 8);
        if (t == 500) {
            HitTemplate h;
            h.source_kind = 1;
            h.hit_kind = 0x10000;
            h.strength = vct_h::w(1.0f);
            h.direction_present = 1;
            h.direction = vct_h::point(0.5f, -1.0f, 1.0f, 0);
            // This hit goes through damage_submit, unlike those made by hit_on, so the run also
            // covers how a submitted hit reaches the chaser.
            damage_submit(rig.ctx.table, rig.game().damage_table, kSecond, h);
        }
        // The two share one context and its random seed, so the order in which they are stepped is
        // part of the pinned result. A removed chaser is skipped from then on.
        for (uint64_t s : {kChaser, kSecond})
            if (rig.moby(s).state < 128) rig.frame_step(s);
    }
};

// Covers both chasers, the seed, the number of events and the number of spheres asked for. The run
// does not empty the sphere list, so an additional query shows even when it moves nothing.
void vct_digest(Digest& d, const std::unique_ptr<ChaserRun>& r) {
    for (uint64_t s : {kChaser, ChaserRun::kSecond}) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.position, m.rotation, m.flags, m.anim.current_sequence, m.pvars);
    }
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()),
          static_cast<uint64_t>(r->rig.neighbours.sphere_asked.size()));
}

// These values depend on the fields vct_digest adds and their order, and on the script in
// ChaserRun::tick, as well as on the chaser. A change to any of them calls for new values.
const test::GoldenDigests kChaserGoldens[] = {
    {"VazidaChasers", 600, 0x3a047ec222e10b35,
     {0x21b1b06285200cfd, 0x3e3948b19f378b0b, 0xee602129b93c8256, 0x81fad830052f3428, 0x4c6bae5de3d648bc,
      0xc5ca26d2ed149f84, 0xc2bb0829732366e4, 0x6c54b0665055c384, 0xaea0c68016c89ebb, 0xb6d85b2bd5d14a0d,
      0x9d763e714a273ea0}},
};

TEST(VazidaChaserHeadless, AHuntRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ChaserRun>(); };
    const auto tick = [](std::unique_ptr<ChaserRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vct_digest, 600);
    // The second run is built afresh, so a difference here points to state that outlives a run or
    // to a value that was never set.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vct_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kChaserGoldens, "VazidaChasers", digests));
    // A run in which the chasers stand still could repeat perfectly, so more than 400 different
    // digests are required as a sign that the hunt takes place.
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
