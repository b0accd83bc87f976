// The jet bot's states: its set-up, the giant gate, waking (group, view,
// guard area), the path flight and its landing pose, the leap's arc, jump
// points and their fallbacks, the salvo of six and the rest, the strike's
// frames, the knock-back's end, its end and return, and a headless fight,
// pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace rjst_p = rarovi_jet_bot_pvar;
namespace rjst_s = rarovi_jet_bot_state;
namespace rjst_h = creature_host;

// The bot under test, a second moby that serves as the source of a hit or as the second jet bot of
// the fight, and the member of the wake group.
constexpr uint64_t kRjstBot = 1, kRjstOther = 2, kRjstMember = 3;
// The class by which the tests find the salvo's shots in the table.
constexpr uint16_t kRjstShotClass = 819;

// Unlike a bot placed straight into a fighting state, this one starts in set-up, so its first step
// fills in what the later states read. The hero is about 113 units away until a test moves him.
struct RaroviJetBotStatesRig : test::RaroviArena {
    RaroviJetBotStatesRig() : RaroviArena(5) {
        ctx.seed = 0x4911u;
        ctx.hero.active_body = 2;
        // Sequence 2, the strike, is 30 frames long; the others 4.
        level.level.classes->data[kRaroviJetBotClass] =
            test::creature_class_data(std::vector<int>{4, 4, 30, 4, 4, 4, 4, 4, 4});
        hero_at(200, 200);
        jet_bot(kRjstBot, 120, 120, 8, rjst_s::kSetup);
    }
    float f32(uint64_t at, uint64_t row = kRjstBot) { return rjst_h::pvar_f32(ctx.table, row, at); }
    int32_t i32(uint64_t at, uint64_t row = kRjstBot) { return rjst_h::pvar_i32(ctx.table, row, at); }
    // One frame of the bot: the animation advances first, so the update sees the new frame. While
    // flag 0x40 is set, as it is on a hidden bot, the animation stands still but the update still
    // runs.
    void step(uint64_t row = kRjstBot) {
        if ((moby(row).flags & 0x40) == 0) moby_anim_advance(ctx, row);
        rarovi_jet_bot_update(ctx, row);
    }
    uint8_t state(uint64_t row = kRjstBot) { return moby(row).state; }
    // Set up, then left shown in `s` (as waking leaves it).
    void ready(uint8_t s, uint64_t row = kRjstBot) {
        // The set-up has to run once before the state is forced, since it derives values such as
        // kNoLeap. Settings it reads, the jump sets among them, must therefore be written before
        // this call, and a position of the test's own after it.
        step(row);
        moby(row).state = s;
        // Clears 0x40 and 0x1 and sets 0x1000, so flags of 0x41 from the set-up become 0x1000.
        moby(row).flags = static_cast<uint16_t>((moby(row).flags & ~0x1041) | 0x1000);
    }
    // Counts the rows of a class that are still in use; a row that is gone may keep its class
    // number and must not count.
    uint64_t count_of(uint16_t c) const {
        uint64_t n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == c && !gone(s)) ++n;
        return n;
    }
};

// A leap needs both jump sets, so set A alone still marks the bot as unable to leap. With an
// approach path the bot is moved from its own x of 120 to the path's first point at 90; without
// one it stays.
TEST(RaroviJetBotSetup, TheFirstTickHidesItOnItsPathAndMarksTheMissingJumpSets) {
    struct Case {
        const char* name;
        int32_t approach, set_a, set_b;
        float x;
        int32_t no_leap;
    };
    const Case cases[] = {
        {"no path, no sets", -1, -1, -1, 120, 1},
        {"the approach path's first point", test::kRaroviJetApproach, -1, -1, 90, 1},
        {"set B missing", -1, test::kRaroviJetSetA, -1, 120, 1},
        {"both sets", -1, test::kRaroviJetSetA, test::kRaroviJetSetB, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        r.set_i32(kRjstBot, rjst_p::kApproach, c.approach);
        r.set_i32(kRjstBot, rjst_p::kJumpSetA, c.set_a);
        r.set_i32(kRjstBot, rjst_p::kJumpSetB, c.set_b);
        r.step();
        EXPECT_EQ(r.state(), rjst_s::kHidden);
        // 0x41 set and 0x1000 clear is the hidden form, just the reverse of what waking leaves.
        EXPECT_EQ(r.moby(kRjstBot).flags & 0x1041, 0x41);
        EXPECT_EQ(r.moby(kRjstBot).kept_in_grid, 0);
        EXPECT_FLOAT_EQ(rjst_h::f(r.moby(kRjstBot).position.x), c.x);
        EXPECT_EQ(r.i32(rjst_p::kNoLeap), c.no_leap);
        // None from the start, so the first tick with jets does not take a leftover number for a
        // playing voice.
        EXPECT_EQ(r.i32(rjst_p::kJetVoice), -1);
        EXPECT_FLOAT_EQ(r.f32(rjst_p::kHiddenSight), 90.0f);
        EXPECT_EQ(r.moby(kRjstBot).activation_distance, 255);
    }
}

// The bot acts only while the hero's active body is 2. In another body a fighting bot is hidden,
// while a gone one goes back to set-up and so can fight again later. Set-up itself is not held
// back.
TEST(RaroviJetBotGate, OutsideTheGiantBodyItHidesAndComesBackAsNew) {
    struct Case {
        const char* name;
        uint8_t from, after;
    };
    const Case cases[] = {
        {"fighting: hidden", rjst_s::kSalvo, rjst_s::kHidden},
        {"set-up runs in any body", rjst_s::kSetup, rjst_s::kHidden},
        {"gone: set up anew", rjst_s::kGone, rjst_s::kSetup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        r.ready(c.from);
        r.moby(kRjstBot).flags = static_cast<uint16_t>(r.moby(kRjstBot).flags | 0x1000);
        r.ctx.hero.active_body = 0;
        r.step();
        EXPECT_EQ(r.state(), c.after);
        EXPECT_EQ(r.moby(kRjstBot).flags & 0x1000, 0);
    }
}

// -1 stands for no group, no view or no area. A bot with neither a group nor a view stays hidden
// for good, and the guard area can only hold back a bot that one of the other two would wake.
TEST(RaroviJetBotWake, TheGroupTheViewAndTheGuardArea) {
    struct Case {
        const char* name;
        int32_t group, view, area;
        uint8_t member_state;
        float hero_x, hero_y;
        bool shown;
        uint8_t after;
    };
    // The wake view: cuboid 0 around (140, 140, 8), half-size 2.
    const Case cases[] = {
        {"no group, no view: never", -1, -1, -1, 0, 140, 140, false, rjst_s::kHidden},
        {"the hero in the wake view: it takes off", -1, test::kUnitCuboidA, -1, 0, 140, 140, true, rjst_s::kPathFlight},
        {"the hero outside the wake view", -1, test::kUnitCuboidA, -1, 0, 130, 130, false, rjst_s::kHidden},
        {"a live member holds it", 0, -1, -1, 3, 140, 140, false, rjst_s::kHidden},
        {"the member gone: it takes off", 0, -1, -1, 64, 140, 140, true, rjst_s::kPathFlight},
        {"the hero outside the guard area: hidden again", 0, -1, test::kRaroviArea, 64, 150, 150, false,
         rjst_s::kHidden},
        {"the hero inside guard area 0 (x, y 96..124)", 0, -1, test::kUnitTerritory, 64, 110, 110, true,
         rjst_s::kPathFlight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        r.set_i32(kRjstBot, rjst_p::kApproach, test::kRaroviJetApproach);
        r.set_i32(kRjstBot, rjst_p::kWakeGroup, c.group);
        r.set_i32(kRjstBot, rjst_p::kWakeView, c.view);
        r.set_i32(kRjstBot, rjst_p::kGuardArea, c.area);
        if (c.group >= 0) {
            r.place(kRjstMember, 90, 90, 8);
            // State 3 counts as a living member and holds the bot back, state 64 as a gone one.
            r.moby(kRjstMember).state = c.member_state;
            r.group(0, {kRjstMember});
        }
        // This step only does the set-up, with the hero still far away. He is moved afterwards, so
        // the second step alone decides about waking.
        r.step();
        r.hero_at(c.hero_x, c.hero_y);
        r.step();
        EXPECT_EQ(r.state(), c.after);
        EXPECT_EQ((r.moby(kRjstBot).flags & 0x1041) == 0x1000, c.shown);
        if (c.after == rjst_s::kPathFlight) {
            EXPECT_EQ(r.moby(kRjstBot).kept_in_grid, 9) << "the template's grid byte";
            const PathPoints& path = r.game().path_table[test::kRaroviJetApproach];
            // Waking writes the length of each segment but the last into the w of its first point,
            // here sqrt(10) = 3.162 each. Written as k + 2 < size, the bound does not wrap around
            // for a path of fewer than two points, as size - 2 would.
            for (size_t k = 0; k + 2 < path.size(); ++k) {
                EXPECT_FLOAT_EQ(rjst_h::f(path[k].w), std::sqrt(10.0f)) << k;
            }
            EXPECT_FLOAT_EQ(rjst_h::f(path[path.size() - 2].w), 0.0f) << "the last two points are left";
        }
    }
}

// The first step is the set-up, the second wakes the bot, and only from the third on does it fly,
// so the start point is read after two steps.
TEST(RaroviJetBotPath, ItFliesTheLookAheadAtAFifthOfAUnitAndLandsAtTheEnd) {
    RaroviJetBotStatesRig r;
    r.hero_at(140, 140);
    r.set_i32(kRjstBot, rjst_p::kApproach, test::kRaroviJetApproach);
    r.set_i32(kRjstBot, rjst_p::kWakeView, test::kUnitCuboidA);
    r.step();
    r.step();
    ASSERT_EQ(r.state(), rjst_s::kPathFlight);
    const float x0 = rjst_h::f(r.moby(kRjstBot).position.x), z0 = rjst_h::f(r.moby(kRjstBot).position.z);
    r.step();
    const float dx = rjst_h::f(r.moby(kRjstBot).position.x) - x0, dz = rjst_h::f(r.moby(kRjstBot).position.z) - z0;
    // Only x and z are measured, and they already give the full step of 0.2; the path does not
    // lead sideways here.
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 0.20000002f, 1e-5f);
    EXPECT_GT(dx, 0.0f);
    int ticks = 0;
    // From x 90 to 114 at most 0.2 a tick takes at least 120 ticks, so the limit of 400 leaves
    // room and still ends a flight that does not land.
    while (r.state() == rjst_s::kPathFlight && ticks < 400) {
        r.step();
        ++ticks;
    }
    EXPECT_EQ(r.state(), rjst_s::kLanded);
    // The landing comes once the look-ahead passes the path's end, so the bot stops somewhat short
    // of the last point.
    EXPECT_GT(rjst_h::f(r.moby(kRjstBot).position.x), 114.0f) << "within the look-ahead of the end";
    EXPECT_EQ(r.i32(rjst_p::kCountdown), 15);
}

TEST(RaroviJetBotPath, TheLandingPoseStartsOnlyWithinAFifthOverTwentySix) {
    // Two points 10 apart, the look-ahead measured by a first length of 100
    // (so it stays on the segment); the pose starts under 0.2 / 26 from the
    // last point.
    struct Case {
        const char* name;
        float x;
        bool pose;
    };
    // The bound is 0.2 / 26 = 0.00769, and the two places lie close on either side of it.
    const Case cases[] = {
        {"0.0085 short of the end", 109.9915f, false},
        {"0.007 short of the end", 109.993f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        r.game().path_table.push_back({rjst_h::point(100, 150, 12, 100), rjst_h::point(110, 150, 12, 0)});
        r.ready(rjst_s::kPathFlight);
        // The new path is the last in the table, so its number is the size minus one. It is given
        // after the set-up, which would have put the bot on its first point.
        r.set_i32(kRjstBot, rjst_p::kApproach, static_cast<int32_t>(r.game().path_table.size() - 1));
        r.place(kRjstBot, c.x, 150, 12);
        // The update alone, without advancing the animation, so a changed target sequence can only
        // come from the flight.
        rarovi_jet_bot_update(r.ctx, kRjstBot);
        EXPECT_EQ(r.state(), rjst_s::kPathFlight);
        EXPECT_EQ(r.moby(kRjstBot).anim.target_sequence == 5, c.pose);
    }
}

// The flight divides its look-ahead of 2 by the first segment's length, so this length decides how
// far along the path the goal lies. Neither zero nor a negative length may lead to a read outside
// the path.
TEST(RaroviJetBotPath, TheFirstSegmentsLengthOfZeroOrBelow) {
    struct Case {
        const char* name;
        float first_length;
        uint8_t after;
        float x;
    };
    // The path (100, 150, 12) -> (110, 150, 12) -> (120, 150, 12), the bot
    // on its first point.
    const Case cases[] = {
        {"length 0: the look-ahead saturates past the end, it lands", 0.0f, rjst_s::kLanded, 100.0f},
        // 2 / -1 names point -2: held at the first segment, whose goal lies
        // behind its first point.
        {"a negative length: held on the first segment", -1.0f, rjst_s::kPathFlight, 100.0f - 0.20000002f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        // The test writes the length itself, because the forced state skips the waking that would
        // fill it in.
        r.game().path_table.push_back({rjst_h::point(100, 150, 12, c.first_length), rjst_h::point(110, 150, 12, 0),
                                       rjst_h::point(120, 150, 12, 0)});
        r.ready(rjst_s::kPathFlight);
        r.set_i32(kRjstBot, rjst_p::kApproach, static_cast<int32_t>(r.game().path_table.size() - 1));
        r.place(kRjstBot, 100, 150, 12);
        // For the length -1 the single update moves the bot a step of 0.2 backward, from 100 to
        // 99.8; for 0 it lands without moving at all.
        rarovi_jet_bot_update(r.ctx, kRjstBot);
        EXPECT_EQ(r.state(), c.after);
        EXPECT_NEAR(rjst_h::f(r.moby(kRjstBot).position.x), c.x, 1e-5f);
    }
}

TEST(RaroviJetBotLeap, TheArcLandsOnThePoint) {
    struct Case {
        const char* name;
        std::array<float, 3> to;
    };
    const Case cases[] = {
        {"level, 10 away", {130, 120, 8}},
        {"4 down, 6 away", {120, 126, 4.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        r.ready(rjst_s::kLanded);
        // The start height is 12 in both cases. To (130, 120, 8) the way is 10 across and 4 down:
        // 50 ticks and a launch speed of -(-3.472 + 4) / 50 = -0.0106, slightly downward. To (120,
        // 126, 4) it is 6 across and 8 down: 30 ticks and -(-1.25 + 8) / 30 = -0.225.
        r.place(kRjstBot, 120, 120, 12);
        rarovi_jet_bot_leap(r.ctx, kRjstBot, c.to);
        EXPECT_EQ(r.state(), rjst_s::kLeap);
        // n ticks at 0.2 across; rising by the launch speed, falling by
        // 1/360 a tick: after n ticks the height is the point's.
        const float dx = c.to[0] - 120, dy = c.to[1] - 120, h = std::sqrt(dx * dx + dy * dy);
        const float n = h / 0.20000002f;
        const float vz = -((-0.002777778f * n * n * 0.5f) + (12.0f - c.to[2])) / n;
        EXPECT_NEAR(r.f32(rjst_p::kLeapVelocity + 8), vz, 1e-6f);
        EXPECT_NEAR(r.f32(rjst_p::kLeapVelocity), dx / h * 0.20000002f, 1e-6f);
        float z = 12.0f, v = vz;
        // Rounded and not cut off, because 10 / 0.20000002 is just under 50 and a plain cast would
        // drop the last tick.
        for (int k = 0; k < static_cast<int>(std::lround(n)); ++k) {
            // The height moves before the speed changes, so the sum lags half a tick of gravity a
            // tick behind the formula: after 50 ticks 0.5 * 0.00278 * 50 = 0.069 above the point,
            // which the check below allows for.
            z += v;
            v -= 0.002777778f;
        }
        // z0 + n vz - g n (n - 1) / 2 = the point's height + g n / 2.
        EXPECT_NEAR(z, c.to[2] + 0.5f * 0.002777778f * n, 1e-3f);
    }
}

// Set 0 or below means A and 1 means B, and an index below 0 reads point 0. Where there is no such
// point, or no such path, the bot's own position comes back, so a caller gets a usable place
// without asking first.
TEST(RaroviJetBotLeap, JumpPointsAndTheirFallbacks) {
    struct Case {
        const char* name;
        int32_t set, index;
        std::array<float, 3> at;
    };
    const Case cases[] = {
        {"set A, point 1", 0, 1, {130, 110, 8}},
        {"a negative set is A", -3, 2, {130, 130, 8}},
        {"set B, point 2", 1, 2, {140, 120, 8}},
        {"a negative index is 0", 1, -4, {110, 130, 8}},
        {"past the set: its own position", 0, 3, {120, 120, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        r.set_i32(kRjstBot, rjst_p::kJumpSetA, test::kRaroviJetSetA);
        r.set_i32(kRjstBot, rjst_p::kJumpSetB, test::kRaroviJetSetB);
        const std::array<float, 3> p = rarovi_jet_bot_jump_point(r.ctx, kRjstBot, c.set, c.index);
        EXPECT_EQ(p, c.at);
    }
    RaroviJetBotStatesRig r;
    // The level has no path 2000. The number must not reach the path table as an index.
    r.set_i32(kRjstBot, rjst_p::kJumpSetB, 2000);
    EXPECT_EQ(rarovi_jet_bot_jump_point(r.ctx, kRjstBot, 1, 0), (std::array<float, 3>{120, 120, 8}))
        << "a set the level lacks";
}

TEST(RaroviJetBotLeap, WithoutJumpSetsTheKnockBackEndsLanded) {
    struct Case {
        const char* name;
        bool sets;
        uint8_t after;
    };
    const Case cases[] = {
        {"no jump sets: landed", false, rjst_s::kLanded},
        {"both sets: a leap to the other set", true, rjst_s::kLeap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        if (c.sets) {
            // Written before ready, because the set-up in there decides from both sets whether the
            // bot can leap at all.
            r.set_i32(kRjstBot, rjst_p::kJumpSetA, test::kRaroviJetSetA);
            r.set_i32(kRjstBot, rjst_p::kJumpSetB, test::kRaroviJetSetB);
        }
        r.hero_at(125, 120);
        r.ready(rjst_s::kLanded);
        r.moby(kRjstBot).flags = static_cast<uint16_t>(r.moby(kRjstBot).flags | 0x1000);
        DamageRecord& d = r.game().damage_table.records[0];
        d.target = kRjstBot;
        d.hit_kind = 0x20000;
        d.source_kind = 1;
        d.source = kRjstOther;
        d.strength = rjst_h::w(1.0f);
        // A marked push with reaction class 2 knocks the heavy bot back. Its strength of 1 is
        // small enough to leave it alive, so the test reaches the end of the knock-back.
        d.direction = rjst_h::point(1, 0, 1, Ps2Float::from_bits(kPlanarPushMarker).to_host());
        d.byte_a = 2;
        r.step();
        ASSERT_EQ(r.state(), rjst_s::kKnockedBack);
        int ticks = 0;
        // The bot leaves the knock-back by itself after it has flown; the limit only ends a run in
        // which it does not.
        while (r.state() == rjst_s::kKnockedBack && ticks < 400) {
            r.step();
            ++ticks;
        }
        EXPECT_EQ(r.state(), c.after);
        if (c.sets) {
            // It started on set 0, so the leap goes to the other one, and the number of the new
            // set is kept for the next leap.
            EXPECT_EQ(r.i32(rjst_p::kJumpSet), 1);
            // Toward point 0 of set B, (110, 130), at 0.2 across the ground.
            const float dx = 110.0f - rjst_h::f(r.moby(kRjstBot).position.x);
            const float dy = 130.0f - rjst_h::f(r.moby(kRjstBot).position.y);
            const float h = std::sqrt(dx * dx + dy * dy);
            EXPECT_NEAR(r.f32(rjst_p::kLeapVelocity), dx / h * 0.20000002f, 1e-5f);
            EXPECT_NEAR(r.f32(rjst_p::kLeapVelocity + 4), dy / h * 0.20000002f, 1e-5f);
        }
    }
}

// The rest is the seconds times 60, cut to whole frames: 2.0 gives 120, while 0.01 gives 0.6 and
// thus 0.
TEST(RaroviJetBotSalvo, SixShotsThenTheRestOfTheLevelsSeconds) {
    struct Case {
        const char* name;
        float seconds;
        uint32_t countdown;
    };
    const Case cases[] = {
        {"two seconds", 2.0f, 120},
        {"a hundredth of a second: under one frame", 0.01f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotStatesRig r;
        r.hero_at(150, 120);
        pvar_write_u32(r.ctx.table, kRjstBot, rjst_p::kStandStill, 1);
        rjst_h::set_pvar_f32(r.ctx.table, kRjstBot, rjst_p::kRestSeconds, c.seconds);
        MobySpawnTemplate shot;
        shot.scale = rjst_h::w(0.5f);
        // The class needs a template before the first shot, since a shot's scale is three times
        // the template's, here 3 * 0.5 = 1.5.
        r.level.level.classes->templates[kRjstShotClass] = shot;
        r.ready(rjst_s::kLanded);
        rarovi_jet_bot_to_attack(r.ctx, kRjstBot);
        int ticks = 0;
        // Ends on the tick that leaves the salvo, so the countdown checked below is still the full
        // one that the rest begins with.
        while (r.state() == rjst_s::kSalvo && ticks < 400) {
            r.step();
            ++ticks;
        }
        EXPECT_EQ(r.state(), rjst_s::kRest);
        // Only the bot is stepped here, so no shot moves, hits or ends, and all six are still in
        // the table to be counted.
        EXPECT_EQ(r.count_of(kRjstShotClass), 6u);
        for (uint64_t k = 0; k < r.ctx.table.size(); ++k) {
            if (r.moby(k).class_id != kRjstShotClass || r.gone(k)) continue;
            EXPECT_FLOAT_EQ(rjst_h::f(r.moby(k).scale), 1.5f) << "3 times its class's 0.5";
        }
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRjstBot, rjst_p::kShots), 6u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRjstBot, rjst_p::kCountdown), c.countdown);
    }
}

// The strike has no record of its own to look at, so the test watches which sphere queries each
// update makes and notes the animation frame it was made in.
TEST(RaroviJetBotStrike, ItHitsOnlyInFramesSeventeenToTwentyFour) {
    RaroviJetBotStatesRig r;
    r.hero_at(160, 160);
    r.ready(rjst_s::kStrike);
    moby_play_anim(r.ctx, kRjstBot, 2, 0, 0);
    std::set<int> hit_frames;
    for (int t = 0; t < 40 && r.state() == rjst_s::kStrike; ++t) {
        // Read before the update, and the animation advances after it, the reverse of step(). The
        // number noted is thus the frame that the update itself saw.
        const int frame = r.moby(kRjstBot).anim.current_frame;
        // The list of queries keeps growing, so only those added since this mark belong to the
        // current update. Others among them differ in mask or radius and are passed over.
        const size_t asked = r.neighbours.sphere_asked.size();
        rarovi_jet_bot_update(r.ctx, kRjstBot);
        for (size_t k = asked; k < r.neighbours.sphere_asked.size(); ++k) {
            const auto& q = r.neighbours.sphere_asked[k];
            // The strike's sphere: 2.5 around joint 1, mask 9.
            if (q.flags == 9 && rjst_h::f(q.radius) == 2.5f) hit_frames.insert(frame);
        }
        moby_anim_advance(r.ctx, kRjstBot);
    }
    EXPECT_EQ(hit_frames, (std::set<int>{17, 18, 19, 20, 21, 22, 23, 24}));
}

// One step breaks the bot up and already leaves it gone. It then stays so, hidden like a bot that
// sleeps, until the hero's body changes.
TEST(RaroviJetBotEnd, ItBreaksUpAndIsGoneUntilTheHeroLeavesTheGiant) {
    RaroviJetBotStatesRig r;
    r.ready(rjst_s::kDestroyed);
    r.moby(kRjstBot).spawn_id = 9;
    // The wreck pieces take rows from the same table, so fewer free rows afterwards show that they
    // were made.
    const uint64_t free_before = r.ctx.table.free_count;
    r.step();
    EXPECT_EQ(r.state(), rjst_s::kGone);
    EXPECT_LT(r.ctx.table.free_count, free_before) << "its wreck pieces";
    for (int t = 0; t < 5; ++t) r.step();
    EXPECT_EQ(r.state(), rjst_s::kGone);
    EXPECT_EQ(r.moby(kRjstBot).flags & 0x1041, 0x41);
    // The spawn id is not put down for a respawn: the way back leads through the change of body
    // below and not through the respawn list.
    EXPECT_EQ(r.game().respawn_ids.count(9), 0u);
    r.ctx.hero.active_body = 0;
    r.step();
    EXPECT_EQ(r.state(), rjst_s::kSetup);
}

// ---- Headless -------------------------------------------------------------------

struct RaroviJetBotFightRun : RaroviJetBotStatesRig {
    // Two bots with their jump sets swapped, so that each one's first set is the other's second.
    // Both wait for the same wake group, and their rests differ, 1.5 seconds being 90 frames and
    // 1.0 being 60, which keeps them from acting in step.
    RaroviJetBotFightRun() {
        set_i32(kRjstBot, rjst_p::kApproach, test::kRaroviJetApproach);
        // Woken at once: their wake group's only member is gone.
        place(kRjstMember, 90, 90, 8);
        moby(kRjstMember).state = 64;
        group(0, {kRjstMember});
        set_i32(kRjstBot, rjst_p::kWakeGroup, 0);
        set_i32(kRjstBot, rjst_p::kJumpSetA, test::kRaroviJetSetA);
        set_i32(kRjstBot, rjst_p::kJumpSetB, test::kRaroviJetSetB);
        rjst_h::set_pvar_f32(ctx.table, kRjstBot, rjst_p::kRestSeconds, 1.5f);
        jet_bot(kRjstOther, 130, 130, 8, rjst_s::kSetup);
        set_i32(kRjstOther, rjst_p::kWakeGroup, 0);
        set_i32(kRjstOther, rjst_p::kJumpSetA, test::kRaroviJetSetB);
        set_i32(kRjstOther, rjst_p::kJumpSetB, test::kRaroviJetSetA);
        rjst_h::set_pvar_f32(ctx.table, kRjstOther, rjst_p::kRestSeconds, 1.0f);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.011f * static_cast<float>(t);
        hero_at(120 + 26 * std::cos(a), 120 + 26 * std::sin(a));
        // For 40 ticks the hero is out of the giant body. That hides both bots and sends a gone
        // one back to set-up, so the last part of the run also covers their return.
        ctx.hero.active_body = (t >= 1000 && t < 1040) ? 0 : 2;
        for (const uint64_t b : {kRjstBot, kRjstOther}) {
            // The first bot is hit at ticks 400 and 550, the second at 500 and 600. All are marked
            // pushes of strength 1, except the one of 20 at tick 550, which is meant to finish the
            // first bot.
            if (t == 300 + 100 * b || t == 500 + 50 * b) {
                DamageRecord& d = game().damage_table.records[(t / 7) % 64];
                d = DamageRecord{};
                d.target = b;
                d.hit_kind = 0x20000;
                d.source_kind = 1;
                // Not the hero, whose 0x20000 hits a jet bot throws away.
                d.source = kRjstMember;
                d.strength = rjst_h::w(t == 550 ? 20.0f : 1.0f);
                d.direction = rjst_h::point(0, 1, 1, Ps2Float::from_bits(kPlanarPushMarker).to_host());
                d.byte_a = 2;
            }
            step(b);
            // Noted after the step, so a state that is entered and left within one step does not
            // appear.
            states.insert(moby(b).state);
        }
        // Nothing updates the shots in this run. Every 45th tick they are put in state 254, so
        // that the salvos of 1200 ticks do not pile up in the table.
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (moby(s).class_id == kRjstShotClass && !gone(s) && (t % 45) == 0) moby(s).state = 254;
    }
    std::set<uint8_t> states;
};

// Pinned for this seed, these two bots and this timetable of hits. An intended change of
// behaviour, of the draws or of the digest's fields needs new values.
const test::GoldenDigests kRaroviJetBotFightGoldens[] = {
    {"RaroviJetBotFight", 1200, 0x2443e22ed1ccd167,
     {0x9dc1abed52f9d677, 0xe21503951cb835eb, 0xc10549b996b69faf, 0x2ff1f8a2bc78f065, 0x52174caa07040bf1,
      0xc84a12c95a715f88, 0x4c78ce30126d2011, 0x6bdb539b17f33cb1, 0x657e0dda2f5c34e0, 0x6830a862190989a9,
      0xb004998fc504794f, 0x0c1de825a94aafcf, 0x4cc56344dc608f2b, 0xe959b7a433ff4206, 0x5c85ddd656c45105,
      0x2294adfb0144e61c, 0xc20751aac58d609c, 0xa73f14586bfc3e55, 0x2074c18151452173, 0xb2d1cc30785e31ce,
      0xa4d6e02b89e738d6}},
};

// Compared with the bots' fields alone, this also takes in the grid byte and the target sequence,
// which waking and the state changes write.
void rarovi_jet_bot_fight_digest(Digest& d, const std::unique_ptr<RaroviJetBotFightRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scale, m.kept_in_grid, m.anim.target_sequence);
    }
    d.add(v->ctx.seed);
    // The paths belong to the digest because the bot writes to them: waking fills segment lengths
    // into their points, and a wrong length would otherwise show only later, in the flight.
    for (const int32_t p : {test::kRaroviJetApproach, test::kRaroviJetSetA, test::kRaroviJetSetB})
        for (const Ps2Vec& q : v->game().path_table[static_cast<size_t>(p)]) d.add(q);
}

// Two runs from separate rigs must agree with each other before the pinned values say anything; a
// difference between them points to state that outlives a run.
TEST(RaroviJetBotHeadless, TwoJetBotsFightRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RaroviJetBotFightRun>(); };
    auto tick = [](std::unique_ptr<RaroviJetBotFightRun>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rarovi_jet_bot_fight_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rarovi_jet_bot_fight_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kRaroviJetBotFightGoldens, "RaroviJetBotFight", digests));
}

// The same 1200 ticks as the pinned run, checked for what they cover. If a change of timing made
// the bots skip a state, new pinned values would hide it, but this test would not.
TEST(RaroviJetBotHeadless, TheFightPassesThroughItsStates) {
    RaroviJetBotFightRun r;
    for (uint64_t t = 0; t < 1200; ++t) r.tick(t);
    std::string seen;
    for (uint8_t s : r.states) seen += std::to_string(s) + " ";
    // A failure prints the states that were met, which shows at once how far the fight got.
    for (uint8_t st : {1, 2, 3, 4, 5, 6, 7, 8, 9, 64}) EXPECT_EQ(r.states.count(st), 1u) << int{st} << " of " << seen;
}

}  // namespace
}  // namespace qz::game
