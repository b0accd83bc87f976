// The level-16 trooper: the start (its two draws, the reward's share, the
// held item by kind, the nearest lift platform strictly within 37 units),
// the group pass and its one glow call a frame, the wake-up on the platform,
// hits (the reaction, a second hit, health exactly 0, the states that take
// none), the forced death, death and the drops back, the walks to the posts,
// the throw's velocity, the kind-1 roll and its turns at the path's ends, the
// path points, the glow list; and a headless run of a group with respawns,
// pinned.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper_grenade.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vtt_h = creature_host;
namespace vtt_p = vazida_trooper_pvar;
namespace vtt_s = vazida_trooper_state;

// The row of the trooper under test. Links between mobys are kept as row + 1, so this one appears
// as 2 where a grenade names its thrower.
constexpr uint64_t kVtt = 1;

// Gives the tests typed access to a trooper's block and runs one trooper at a time. The seed is
// fixed so that draws repeat; tests that depend on a certain draw set their own after the start,
// which draws twice.
struct TrooperRig : test::VazidaLevel {
    TrooperRig() { ctx.seed = 0x1234u; }
    int32_t i(uint64_t at, uint64_t row = kVtt) { return vtt_h::pvar_i32(ctx.table, row, at); }
    float fv(uint64_t at, uint64_t row = kVtt) { return vtt_h::pvar_f32(ctx.table, row, at); }
    void seti(uint64_t at, int32_t v, uint64_t row = kVtt) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    void setf(uint64_t at, float v, uint64_t row = kVtt) { vtt_h::set_pvar_f32(ctx.table, row, at, v); }
    // Raises the frame first, because the group pass runs once for each frame number. It does not
    // run the animation on; tests that wait for a sequence to reach a frame or to end use frame()
    // instead.
    void tick(uint64_t row = kVtt) {
        ++ctx.frame;
        vazida_trooper_update(ctx, row);
    }
    // A started trooper woken by its group's arena.
    void awake(uint64_t row = kVtt) {
        // The start has to run before the state is written, since it would otherwise run later and
        // make the trooper dormant again. It also sets flag 1 and clears always_active, which are
        // both undone here.
        tick(row);
        moby(row).state = vtt_s::kWake;
        moby(row).flags = static_cast<uint16_t>(moby(row).flags & ~1u);
        moby(row).always_active = 1;
    }
    // The link is row + 1 with 0 for none, so this must be called for a trooper that holds
    // something: without an item, 0 - 1 becomes a huge row number.
    uint64_t item(uint64_t row = kVtt) { return static_cast<uint64_t>(i(vtt_p::kItem, row) - 1); }
    // Counts the billboard calls for row 158, the one the dispatcher answers with the glow list.
    // Other deferred calls may share the list.
    size_t glow_calls() const {
        size_t n = 0;
        for (const DeferredCall& c : ctx.game.deferred.calls)
            if (c.kind == deferred_kind::kBillboards && c.value == 158) ++n;
        return n;
    }
};

float vtt_x(const MobyRecord& m) { return m.position.x.to_host(); }

TEST(VazidaTrooper, StartsHiddenWithTwoDrawsAndAShareOfTheReward) {
    struct Case {
        uint32_t seed;
        int32_t lives;
        int16_t reward, share;
    };
    // The reward is divided by the lives and cut toward zero: 101 / 2 gives 50 and -7 / 3 gives
    // -2. With lives of 0 or below it stays whole, which also avoids a division by 0.
    const Case cases[] = {{0x1234u, 0, 100, 100}, {0x1235u, 2, 101, 50}, {0x77u, 3, -7, -2}, {0x9u, -1, 40, 40},
                          {0xabcdefu, 1, 9, 9}};
    for (const Case& c : cases) {
        TrooperRig r;
        r.trooper(kVtt, 0, 106, 110, test::kVazidaPostPath, c.lives);
        r.moby(kVtt).base_reward = c.reward;
        r.ctx.seed = c.seed;
        // A w other than 0 shows that the home position is stored with all four components.
        r.moby(kVtt).position.w = vtt_h::w(2.5f);
        r.tick();
        const MobyRecord& m = r.moby(kVtt);
        // The number of draws is part of the behaviour: one draw more or less would shift every
        // later random choice made from the same seed.
        EXPECT_EQ(test::lcg_steps(c.seed, r.ctx.seed), 2u) << c.seed;
        EXPECT_EQ(m.state, vtt_s::kDormant);
        EXPECT_EQ(m.base_reward, c.share) << c.lives;
        EXPECT_EQ(m.always_active, 0);
        EXPECT_NE(m.flags & 1u, 0u);
        // Bit 16 of the first draw decides flag 0x8000; the phase comes from the second draw, so
        // the order of the two matters.
        const uint32_t first = rand_step(c.seed);
        EXPECT_EQ((m.flags & 0x8000u) != 0, (first & 0x10000u) != 0) << c.seed;
        // The phase: a step of pi / 2048 from -pi, from the second draw's twelve bits.
        const int32_t k = static_cast<int32_t>((rand_step(first) >> 16) & 0xfffu) - 2048;
        EXPECT_NEAR(r.fv(vtt_p::kPhase), static_cast<double>(k) * std::numbers::pi / 2048.0, 2e-6) << c.seed;
        EXPECT_EQ(r.fv(vtt_p::kHealth), 2.0f);
        EXPECT_EQ(m.pvars[vtt_p::kLife], 1);
        EXPECT_EQ(m.pvars[40], 1);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVtt, 36), 2);
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVtt, vtt_p::kHome), m.position) << "w too";
    }
}

TEST(VazidaTrooper, HoldsTheItemOfItsKind) {
    struct Case {
        int32_t kind;
        uint16_t item;
    };
    // Kinds 0, 1 and 2 each hold their own item. Kinds outside that range, 3 and -1 here, start
    // without one: the link stays 0 and no row is taken.
    for (const Case c : {Case{0, 863}, Case{1, 884}, Case{2, 876}, Case{3, 0}, Case{-1, 0}}) {
        TrooperRig r;
        r.trooper(kVtt, c.kind, 106, 110);
        const std::vector<bool> before = r.live();
        r.tick();
        if (c.item == 0) {
            EXPECT_EQ(r.i(vtt_p::kItem), 0) << c.kind;
            // made_since gives the table's size when no new row is live, so a row below the size
            // means something was made.
            EXPECT_EQ(r.made_since(before), r.ctx.table.size());
            continue;
        }
        const uint64_t s = r.made_since(before);
        ASSERT_LT(s, r.ctx.table.size()) << c.kind;
        EXPECT_EQ(r.i(vtt_p::kItem), static_cast<int32_t>(s) + 1);
        const MobyRecord& it = r.moby(s);
        EXPECT_EQ(it.class_id, c.item);
        EXPECT_NE(it.flags & 0x100u, 0u);
        EXPECT_EQ(it.spawn_mark, 64);
        EXPECT_EQ(it.activation_distance, 0);
        EXPECT_EQ(it.always_active, 1);
    }
}

TEST(VazidaTrooper, TakesTheNearestPlatformStrictlyWithin37Units) {
    struct Case {
        const char* name;
        std::array<float, 3> xs;  // platform x (trooper at x 100), 0: none
        uint16_t second_class;
        int32_t want;  // row + 1
    };
    // Platforms stand in rows 2 and up, so a wanted 3 is row 2 and 4 is row 3. At 120 and 80 both
    // are 20 units away and the first one found stays, so a later one must be strictly nearer.
    // Class 651 at 10 units is passed over for the platform at 30.
    const Case cases[] = {
        {"one at 36.9", {136.9f, 0, 0}, 650, 3},
        {"one at exactly 37", {137.0f, 0, 0}, 650, 0},
        {"the nearer of two", {130.0f, 120.0f, 0}, 650, 4},
        {"the first of two at one distance", {120.0f, 80.0f, 0}, 650, 3},
        {"another class nearer", {130.0f, 110.0f, 0}, 651, 3},
    };
    for (const Case& c : cases) {
        TrooperRig r;
        r.trooper(kVtt, 0, 100, 110, test::kVazidaPostPath, 0, 5);
        std::vector<uint64_t> rows;
        for (size_t k = 0; k < 3; ++k) {
            if (c.xs[k] == 0) continue;
            r.pad(2 + k, c.xs[k], 110);
            rows.push_back(2 + k);
        }
        if (rows.size() > 1) r.moby(rows[1]).class_id = c.second_class;
        if (rows.size() == 1) r.group(5, {rows[0]});
        else r.group(5, {rows[0], rows[1]});
        // The platforms are looked up through the group number given to the trooper as its last
        // argument, 5 here, and not through the moby's own group field. With 255 in that field the
        // platform is still found.
        r.moby(kVtt).group = 255;
        r.tick();
        EXPECT_EQ(r.i(vtt_p::kPad), c.want) << c.name;
    }
    TrooperRig r;
    // Group 40 lies past the group table, so the lookup must end without a platform rather than
    // read there.
    r.trooper(kVtt, 0, 100, 110, test::kVazidaPostPath, 0, 40);
    r.tick();
    EXPECT_EQ(r.i(vtt_p::kPad), 0) << "a group past the table";
}

TEST(VazidaTrooper, TheFirstOfAGroupMovesEveryPhaseAndQueuesOneGlow) {
    TrooperRig r;
    r.trooper(1, 0, 100, 110);
    r.trooper(2, 1, 104, 110);
    r.stand(3, 120, 120, 8);  // another class in the group
    r.trooper(4, 2, 108, 110);
    r.group(3, {1, 2, 3, 4});
    r.awake(1);
    r.awake(2);
    r.awake(4);
    // One step is 0.104719765, pi / 30, so a full turn takes 60 frames. The three values cover no
    // wrap, a wrap down (3.1 becomes about -3.078) and a wrap up (-3.5 becomes about 2.888).
    r.setf(vtt_p::kPhase, 0.5f, 1);
    r.setf(vtt_p::kPhase, 3.1f, 2);
    r.setf(vtt_p::kPhase, -3.5f, 4);  // written from outside
    // Waking the three has run updates that may have queued glow calls of their own.
    r.game().deferred.calls.clear();
    ++r.ctx.frame;
    // Row 4 is not updated in this frame, yet its phase is checked below: the first trooper's pass
    // moves the whole group. The second trooper finds the frame already handled, so it neither
    // moves the phases again nor queues a second call.
    vazida_trooper_update(r.ctx, 1);
    vazida_trooper_update(r.ctx, 2);
    EXPECT_EQ(r.glow_calls(), 1u);
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    EXPECT_EQ(r.game().deferred.calls[0].argument, 1u) << "queued by the first";
    EXPECT_FLOAT_EQ(r.fv(vtt_p::kPhase, 1), 0.5f + 0.104719765f);
    EXPECT_FLOAT_EQ(r.fv(vtt_p::kPhase, 2), (3.1f + 0.104719765f) - 2.0f * 3.1415927f) << "wrapped";
    EXPECT_FLOAT_EQ(r.fv(vtt_p::kPhase, 4), (-3.5f + 0.104719765f) + 2.0f * 3.1415927f) << "wrapped up";
    EXPECT_EQ(static_cast<uint32_t>(r.i(vtt_p::kStamp, 2)), static_cast<uint32_t>(r.ctx.frame));
    // The next frame once more; a full call list takes nothing.
    r.game().deferred.calls.assign(64, DeferredCall{});
    ++r.ctx.frame;
    vazida_trooper_update(r.ctx, 1);
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_FLOAT_EQ(r.fv(vtt_p::kPhase, 1), 0.5f + 2.0f * 0.104719765f);
}

TEST(VazidaTrooper, WithoutAGroupItNeverGlows) {
    TrooperRig r;
    r.trooper(kVtt, 0, 100, 110);
    r.tick();
    r.awake();
    r.game().deferred.calls.clear();
    // The phase is moved by the group pass alone, so without a group it keeps the value drawn at
    // the start.
    const float phase = r.fv(vtt_p::kPhase);
    for (int k = 0; k < 3; ++k) r.tick();
    EXPECT_EQ(r.glow_calls(), 0u);
    EXPECT_EQ(r.fv(vtt_p::kPhase), phase);
}

TEST(VazidaTrooper, WakesOnItsPlatformAndSetsOffByKind) {
    struct Case {
        int32_t kind;
        uint8_t state;
    };
    // Kind 0 goes to state 3, kind 1 to 5 and kind 2 to 7. Kind 5 stands for the kinds without a
    // case of their own, which set off like kind 2.
    for (const Case c : {Case{0, 3}, Case{1, 5}, Case{2, 7}, Case{5, 7}}) {
        TrooperRig r;
        r.trooper(kVtt, c.kind, 100, 109, c.kind == 1 ? test::kVazidaRollPath : test::kVazidaPostPath, 0, 5);
        r.pad(2, 100, 109.5f);
        r.group(5, {2});
        r.moby(kVtt).group = 255;
        r.awake();
        // The tick runs as frame 101, and that number is stored as the frame of the last sound.
        // Frames 102 to 104 are too soon for another; 105 is 4 later and plays it.
        r.ctx.frame = 100;
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.i(8, 2), 5) << "the platform kept up";
        ASSERT_EQ(r.game().moby_events.size(), events + 1) << "its sound";
        EXPECT_EQ(r.game().moby_events.back().sound, 0);
        EXPECT_EQ(r.game().moby_events.back().slot, 2u) << "the platform's";
        EXPECT_EQ(r.game().console_globals[kVazidaLiftSoundWord], 101u);
        for (int k = 0; k < 3; ++k) {
            // The platform's own update does not run in this test, so its value at offset 8 stays
            // at the 5 the trooper wrote. It is put back to 0 by hand to stand for a lowered
            // platform, the condition for the sound.
            pvar_write_u32(r.ctx.table, 2, 8, 0);
            r.tick();
        }
        EXPECT_EQ(r.game().moby_events.size(), events + 1) << "not again within 3 frames";
        pvar_write_u32(r.ctx.table, 2, 8, 0);
        r.tick();
        EXPECT_EQ(r.game().moby_events.size(), events + 2) << "4 frames later";
        pvar_write_u32(r.ctx.table, 2, 8, 3);  // raised: no sound
        // Ten frames rule out the wait between sounds as the cause, leaving the value 3 as the
        // reason for the silence. The trooper still writes 5 over it.
        r.ctx.frame += 10;
        r.tick();
        EXPECT_EQ(r.game().moby_events.size(), events + 2);
        EXPECT_EQ(r.i(8, 2), 5);
        int n = 0;
        while (r.moby(kVtt).state == vtt_s::kWake && n < 400) r.tick(), ++n;
        EXPECT_EQ(r.moby(kVtt).state, c.state) << c.kind;
        EXPECT_LT(n, 400);
        EXPECT_EQ(r.i(vtt_p::kCountdown), 30);
        // Point 1 comes first because the paths begin where the trooper stands, at point 0.
        EXPECT_EQ(r.i(vtt_p::kPoint), 1);
        EXPECT_EQ(r.i(vtt_p::kDirection), 1);
    }
}

TEST(VazidaTrooper, ArrivesCloseAndSlow) {
    struct Case {
        float gap, speed;
        bool arrived;
    };
        // The speed is the one after the step's braking (by 0.0033333339 at the point).
    const Case cases[] = {{0.0f, 0.0f, true},     {0.049f, 0.0f, true},  {0.05f, 0.0f, false},
                          {0.0f, 0.0083f, true}, {0.0f, 0.0085f, false}, {2.0f, 0.0f, false}};
    for (const Case& c : cases) {
        TrooperRig r;
        r.trooper(kVtt, 0, 100, 110);
        r.setf(vtt_p::kSpeed, c.speed);
        // The w of 7 shows that the step takes w from the target point, whether or not it has
        // arrived.
        const Ps2Vec to = vtt_h::point(100.0f + c.gap, 110, 8, 7.0f);
        EXPECT_EQ(vazida_trooper_step_toward(r.ctx, kVtt, 0.0f, to), c.arrived) << c.gap << " " << c.speed;
        EXPECT_EQ(r.moby(kVtt).position.w.to_host(), 7.0f);
    }
}

TEST(VazidaTrooper, PathPointsFallBackToItsOwnPosition) {
    struct Case {
        int32_t path, n;
        float x;  // 0: its own position
    };
    // The post path has points at x 100 and 112. An index below 0 is raised to the first point,
    // but one past the end is not lowered to the last: index 2 gives the trooper's own position,
    // as do the empty path and the path numbers -1 and 99.
    const Case cases[] = {{test::kVazidaPostPath, 0, 100},  {test::kVazidaPostPath, 1, 112},
                          {test::kVazidaPostPath, -3, 100}, {test::kVazidaPostPath, 2, 0},
                          {test::kVazidaEmptyPath, 0, 0},   {-1, 0, 0},
                          {99, 0, 0}};
    for (const Case& c : cases) {
        TrooperRig r;
        r.trooper(kVtt, 0, 106, 111, c.path);
        const Ps2Vec p = vazida_trooper_path_point(r.ctx, kVtt, c.n);
        EXPECT_EQ(p.x.to_host(), c.x == 0 ? 106.0f : c.x) << c.path << " " << c.n;
    }
}

TEST(VazidaTrooper, ALinkPastTheTableNamesNothing) {
    TrooperRig r;
    r.trooper(kVtt, 0, 100, 110);
    r.tick();
    r.awake();
    // The two sides of the bound: as links are row + 1, size() + 1 names the first row past the
    // table and size() its last row.
    for (const int32_t link : {static_cast<int32_t>(r.ctx.table.size()) + 1, static_cast<int32_t>(r.ctx.table.size())}) {
        r.seti(vtt_p::kItem, link);
        r.seti(vtt_p::kPad, link);
        // Set again for each link, because the wake state is the one that uses both the held item
        // and the platform.
        r.moby(kVtt).state = vtt_s::kWake;
        r.tick();  // neither carried nor raised, and no stop
        // States from 128 up mark a row that is no longer run, so this shows the trooper is still
        // there.
        EXPECT_EQ(r.moby(kVtt).state < 128, true);
    }
}

// A throw under the ledge (its top at z 12 over x 176..200) finds no ground
// when probing from 0.5 above the aim point at z 11.2.
TEST(VazidaTrooper, TheThrowProbesTheGroundFromHalfAUnitAboveTheAim) {
    TrooperRig r;
    r.trooper(kVtt, 0, 172, 110);
    r.tick();
    r.moby(kVtt).state = vtt_s::kThrow;
    // 0 means the search found a target, so the throw aims at the position written below and not
    // at the post's cuboid.
    r.seti(vtt_p::kTargetResult, 0);
    pvar_write_vec4(r.ctx.table, kVtt, vtt_p::kTarget, vtt_h::point(180, 110, 11.2f, 0));
    // The throw happens at frame 15 of sequence 21. Setting frame 14 and advancing once reaches it
    // without playing the blend.
    moby_set_anim_frame(r.ctx, kVtt, 21, 14);
    moby_anim_advance(r.ctx, kVtt);
    const std::vector<bool> before = r.live();
    r.tick();
    const uint64_t g = r.made_since(before);
    ASSERT_LT(g, r.ctx.table.size());
    // The grenade was made in this tick and has not been updated itself, so its position is still
    // the start of the throw.
    const vtt_h::Vec4 start = vtt_h::vec(r.moby(g).position);
    const float h = std::hypot(180.0f - start[0], 110.0f - start[1]);
    const float t = h / 0.10000001f;
    // The speed that brings the grenade to height 0 after t frames: start + vz * t - gravity * t *
    // t / 2 = 0, solved for vz. The probe starts at 11.7, under the ledge's top at 12, so the
    // ledge must not count. Had it been found, the 0.0 here would be 12 and vz higher.
    const float vz = -((-0.002777778f * t * t * 0.5f) + (start[2] - 0.0f)) / t;
    EXPECT_FLOAT_EQ(vtt_h::pvar_vec(r.ctx.table, g, 16)[2], vz) << "ground 0";
}

// The search for a target on entering an attack: one draw; an even one
// leaves no target, an odd one the search's record (the hero, or a decoy
// strictly within 12 units in the ground plane).
TEST(VazidaTrooper, AnAttackBeginsWithOneDrawAndMaybeASearch) {
    struct Case {
        uint32_t seed;
        float decoy_gap;  // 0: no decoy
    };
    const Case cases[] = {{0x1234u, 0}, {0x1235u, 0}, {0x77u, 0}, {0x78u, 0}, {0x9u, 10.0f}, {0x9u, 11.9f},
                          {0x9u, 12.5f}, {0xau, 10.0f}, {0xbu, 10.0f}, {0xcu, 15.0f}};
    for (const Case& c : cases) {
        TrooperRig r;
        r.trooper(kVtt, 0, 100, 110);
        r.tick();
        r.hero_at(104, 118, 8);
        r.moby(r.ctx.hero_slot).rotation = vtt_h::point(0.1f, 0.2f, 0.3f, 0);
        if (c.decoy_gap > 0) {
            r.stand(2, 100.0f + c.decoy_gap, 110, 8);
            // Class 203 in state 3 is what the search accepts as a decoy.
            r.moby(2).class_id = 203;
            r.moby(2).state = 3;
            r.moby(2).rotation = vtt_h::point(0.4f, 0.5f, 0.6f, 0);
        }
        // A value that is no search result, so the checks below cannot pass on something left
        // over.
        r.seti(vtt_p::kTargetResult, 7);
        // Set after the start, whose two draws would otherwise move it on.
        r.ctx.seed = c.seed;
        vazida_trooper_begin_attack(r.ctx, kVtt, vtt_s::kThrow, 21);
        EXPECT_EQ(test::lcg_steps(c.seed, r.ctx.seed), 1u);
        EXPECT_EQ(r.moby(kVtt).state, vtt_s::kThrow);
        EXPECT_EQ(r.i(vtt_p::kCountdown), 30);
        // 2 stands for no target, 0 for the hero and 1 for a decoy. On an even draw the search
        // does not run, so the rest of the record has no meaning and is not checked.
        if (!rand_bit16(rand_step(c.seed))) {
            EXPECT_EQ(r.i(vtt_p::kTargetResult), 2) << c.seed;
            continue;
        }
        // A decoy in range is taken in place of the hero. 11.9 is inside and 12.5 outside, where
        // the hero is found instead.
        const bool decoy = c.decoy_gap > 0 && c.decoy_gap < 12.0f;
        EXPECT_EQ(r.i(vtt_p::kTargetResult), decoy ? 1 : 0) << c.seed << " " << c.decoy_gap;
        // Row + 1 again: the decoy stands in row 2, the hero in row 0.
        EXPECT_EQ(r.i(vtt_p::kTargetIndex), decoy ? 3 : 1) << "the found moby + 1";
        const vtt_h::Vec4 at = vtt_h::pvar_vec(r.ctx.table, kVtt, vtt_p::kTarget);
        EXPECT_EQ(at[0], decoy ? 100.0f + c.decoy_gap : 104.0f);
        // The record holds vectors 16 bytes apart: the position, the rotation at 16 and, for the
        // hero, the head point at 32 and the look point at 48.
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVtt, vtt_p::kTarget + 16), r.moby(decoy ? 2 : r.ctx.hero_slot).rotation);
        if (!decoy) {
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVtt, vtt_p::kTarget + 32), r.ctx.hero.head_point);
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVtt, vtt_p::kTarget + 48), r.ctx.hero.look_point);
        }
    }
}

TEST(VazidaTrooper, TheHeldItemTakesTheJointsRowsNormalised) {
    TrooperRig r;
    r.trooper(kVtt, 2, 100, 110);
    r.tick();
    r.awake();
    MobyRecord& m = r.moby(kVtt);
    // Each row has length 2, so an item that took the rows unchanged would be drawn twice as
    // large. Divided by their lengths they become the unit rows wanted below, a quarter turn about
    // z.
    const float rows[3][4] = {{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}};
    for (size_t k = 0; k < 3; ++k)
        for (size_t c = 0; c < 4; ++c) m.matrix[4 * k + c] = vtt_h::w(rows[k][c]);
    m.scale = vtt_h::w(1.0f);
    r.tick();
    const MobyRecord& it = r.moby(r.item());
    const float want[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (size_t k = 0; k < 3; ++k)
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(it.matrix[4 * k + c].to_host(), want[k][c], 1e-5f) << k << c;
}

// ---- Hits ----------------------------------------------------------------------------------

struct HitRig : TrooperRig {
    HitRig() {
        trooper(kVtt, 0, 100, 110, test::kVazidaPostPath, 1);
        hero_at(100, 120, 8);
        awake();
        moby(kVtt).state = vtt_s::kWalkThrow;
        moby_play_anim(ctx, kVtt, 23, 0, 0);
        // Sequence 23 must be the one playing before the hit comes, since the reaction saves the
        // sequence it interrupts.
        moby_anim_advance(ctx, kVtt);
        pvar_write_u16(ctx.table, kVtt, vtt_p::kFlash + 12, 6);
        pvar_write_u16(ctx.table, kVtt, vtt_p::kFlash + 14, 6);
    }
};

TEST(VazidaTrooper, AHitTurnsItTowardTheHeroAndFlashesTwiceATick) {
    HitRig r;
    r.hit(kVtt, 1.0f, false);
    r.tick();
    // The loss is measured rather than written as a number, so the test does not depend on how a
    // strength of 1 turns into lost health. The last part uses it again to reach exactly 0.
    const float lost = 2.0f - r.fv(vtt_p::kHealth);
    EXPECT_GT(lost, 0.0f);
    EXPECT_EQ(r.moby(kVtt).state, vtt_s::kHit);
    EXPECT_EQ(r.i(vtt_p::kSavedState), vtt_s::kWalkThrow);
    EXPECT_EQ(r.i(vtt_p::kSavedSequence), 23);
    // The hero is 10 units away along +y and 0 along x, which gives the angle pi / 2.
    EXPECT_FLOAT_EQ(r.fv(vtt_p::kHitAngle), std::numbers::pi_v<float> / 2.0f) << "the hero stands at +y";
    EXPECT_EQ(r.moby(kVtt).anim.target_sequence, 8);
    // 255 is the empty damage slot: the hit has been used up and cannot count again in the next
    // tick.
    EXPECT_EQ(r.moby(kVtt).damage_slot, 255);
    EXPECT_EQ(r.moby(kVtt).pvars[vtt_p::kFlashRed], 120);
    const uint16_t flash = pvar_read_u16(r.ctx.table, kVtt, vtt_p::kFlash);
    r.tick();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kVtt, vtt_p::kFlash), flash - 2) << "two steps a tick";
    // A second hit in the reaction keeps the first saved state and sequence.
    // (once the reaction's cooldown lets it through; the reaction's sequence
    // does not run on without frames).
    const float health = r.fv(vtt_p::kHealth);
    // A new hit each tick until one lowers the health. The limit of 200 ends the loop if none gets
    // through, and the check after it then fails.
    for (int k = 0; k < 200 && r.fv(vtt_p::kHealth) == health; ++k) {
        r.hit(kVtt, 0.1f, false);
        r.tick();
    }
    EXPECT_LT(r.fv(vtt_p::kHealth), health) << "it counted";
    EXPECT_EQ(r.moby(kVtt).state, vtt_s::kHit);
    EXPECT_EQ(r.i(vtt_p::kSavedState), vtt_s::kWalkThrow);
    EXPECT_EQ(r.i(vtt_p::kSavedSequence), 23);
    // The reaction ends with its sequence: back to the saved state.
    int n = 0;
    while (r.moby(kVtt).state == vtt_s::kHit && n < 100) r.frame(kVtt), ++n;
    EXPECT_EQ(r.moby(kVtt).state, vtt_s::kWalkThrow);
    EXPECT_EQ(r.moby(kVtt).anim.target_sequence, 23);

    // A hit that leaves exactly 0 kills.
    HitRig k;
    // Health equal to the loss leaves exactly 0, so a test for below 0 would let the trooper live.
    // The death is carried through in the same tick: one life is used, the health is back at 2 and
    // the state is the drop.
    k.setf(vtt_p::kHealth, lost);
    k.hit(kVtt, 1.0f, false);
    const size_t events = k.game().moby_events.size();
    k.tick();
    EXPECT_EQ(k.moby(kVtt).state, vtt_s::kDrop) << "died and drops back";
    EXPECT_EQ(k.i(vtt_p::kLives), 0);
    EXPECT_EQ(k.fv(vtt_p::kHealth), 2.0f);
    ASSERT_GT(k.game().moby_events.size(), events);
    bool seven = false;
    // The tick may add other events too, so all the new ones are searched instead of just the
    // first.
    for (size_t e = events; e < k.game().moby_events.size(); ++e)
        seven |= k.game().moby_events[e].sound == 7 && k.game().moby_events[e].kind == 0;
    EXPECT_TRUE(seven) << "its death event";
}

TEST(VazidaTrooper, StatesThatTakeNoHit) {
    struct Case {
        uint8_t state;
        bool cleared;
    };
    // A dormant trooper leaves the hit in its slot untouched, while a dropping one clears the slot
    // without losing health.
    for (const Case c : {Case{vtt_s::kDormant, false}, Case{vtt_s::kDrop, true}}) {
        HitRig r;
        r.moby(kVtt).state = c.state;
        // The drop ends when its countdown does; 30 keeps it going through the tick under test.
        r.seti(vtt_p::kCountdown, 30);
        r.hit(kVtt, 1.0f, false);
        const uint8_t slot = r.moby(kVtt).damage_slot;
        r.tick();
        EXPECT_EQ(r.fv(vtt_p::kHealth), 2.0f) << int{c.state};
        EXPECT_EQ(r.moby(kVtt).state, c.state);
        EXPECT_EQ(r.moby(kVtt).damage_slot, c.cleared ? 255 : slot);
    }
}

TEST(VazidaTrooper, DiesIntoDropsWhileItHasLives) {
    TrooperRig r;
    r.trooper(kVtt, 0, 100, 110, test::kVazidaPostPath, 2);
    r.tick();
    // Read while the trooper is alive, as its row is gone by the time the item is checked.
    const uint64_t held = r.item();
    r.awake();
    const Ps2Vec home = pvar_read_vec4(r.ctx.table, kVtt, vtt_p::kHome);
    for (int death = 0; death < 3; ++death) {
        // Moved away from x 100, so that standing there again proves the return to its home.
        r.moby(kVtt).position.x = vtt_h::w(105.0f);
        r.moby(kVtt).state = vtt_s::kDying;
        r.tick();
        // With 2 lives the first two deaths leave 1 and 0 and drop it back; the third leaves -1
        // and removes it. A trooper with n lives therefore dies n + 1 times.
        if (death == 2) {
            EXPECT_TRUE(r.gone(kVtt));
            EXPECT_TRUE(r.gone(held)) << "its item with it";
            EXPECT_EQ(r.i(vtt_p::kLives), -1);
            break;
        }
        EXPECT_EQ(r.moby(kVtt).state, vtt_s::kDrop) << death;
        EXPECT_EQ(r.i(vtt_p::kLives), 1 - death);
        EXPECT_EQ(vtt_x(r.moby(kVtt)), 100.0f) << "at home";
        // The dying tick only sets the countdown, so the first step down comes a tick later. The
        // height is home plus countdown times 0.05: 59 gives 2.95 above 8.
        EXPECT_EQ(r.i(vtt_p::kCountdown), 60);
        r.tick();
        EXPECT_EQ(r.i(vtt_p::kCountdown), 59);
        EXPECT_FLOAT_EQ(r.moby(kVtt).position.z.to_host(), 8.0f + 59.0f * 0.050000004f) << "3 units up, coming down";
        // Starts at 1 for the drop tick already run above; the whole drop takes 60.
        int n = 1;
        while (r.moby(kVtt).state == vtt_s::kDrop) r.tick(), ++n;
        EXPECT_EQ(n, 60);
        EXPECT_EQ(r.moby(kVtt).state, vtt_s::kWake);
        EXPECT_EQ(r.moby(kVtt).position.z, home.z);
        // Flag 0x1000 is set again on landing, when the trooper is back in its wake state.
        EXPECT_NE(r.moby(kVtt).flags & 0x1000u, 0u);
        EXPECT_EQ(r.moby(kVtt).anim.target_sequence, 9);
    }
}

TEST(VazidaTrooper, AForcedDeathDropsItBackOrRemovesIt) {
    for (const int32_t lives : {0, 1}) {
        TrooperRig r;
        r.trooper(kVtt, 2, 100, 110, test::kVazidaPostPath, lives);
        r.tick();
        const uint64_t held = r.item();
        r.awake();
        // A forced death is asked for from outside by flag 0x1000 together with a life byte of 2.
        // The trooper answers by putting the byte back to 1, so the request is handled once.
        r.moby(kVtt).flags |= 0x1000u;
        r.moby(kVtt).pvars[vtt_p::kLife] = 2;
        r.tick();
        EXPECT_EQ(r.moby(kVtt).pvars[vtt_p::kLife], 1);
        if (lives == 0) {
            EXPECT_TRUE(r.gone(kVtt));
            EXPECT_TRUE(r.gone(held));
            continue;
        }
        EXPECT_EQ(r.moby(kVtt).state, vtt_s::kDrop);
        // The request is handled before the state runs, so the drop begins in the same tick. A
        // death through the dying state leaves the full 60 instead.
        EXPECT_EQ(r.i(vtt_p::kCountdown), 59) << "the drop's first tick ran";
        EXPECT_EQ(r.moby(kVtt).flags & 0x1000u, 0u);
    }
}

// ---- Patrols -------------------------------------------------------------------------------

TEST(VazidaTrooper, AThrowAimsByTheFlightTime) {
    struct Case {
        float dx;  // aim this far along x from the start, at the start's height
        float speed, vz;
    };
    // t = dx / 0.10000001; vz = 0.002777778 t / 2 for a level throw.
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {12.0f, 0.10000001f, 0.16666667f}, {6.0f, 0.10000001f, 0.083333336f}};
    for (const Case& c : cases) {
        TrooperRig r;
        r.trooper(kVtt, 0, 100, 110);
        const uint32_t seed = r.ctx.seed;
        const Ps2Vec start = vtt_h::point(100, 110, 9, 1.0f);
        const float t = c.dx / 0.10000001f;
        const float vz = c.dx == 0.0f ? 0.0f : 0.002777778f * t * 0.5f;
        const std::vector<bool> before = r.live();
        ASSERT_TRUE(vazida_trooper_throw_grenade(r.ctx, 0.002777778f, kVtt, start,
                                                 vtt_h::point(c.speed, 0, vz, 0.25f), 300));
        // The single draw is the grenade's random rotation about x, checked below to lie from -pi
        // up to but not including pi.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u);
        const uint64_t g = r.made_since(before);
        ASSERT_LT(g, r.ctx.table.size());
        const MobyRecord& m = r.moby(g);
        EXPECT_EQ(m.class_id, kVazidaGrenadeClass);
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.position, start);
        // The thrower as row + 1, which lets the grenade leave it out of its collisions.
        EXPECT_EQ(vtt_h::pvar_i32(r.ctx.table, g, 32), 2);
        EXPECT_EQ(vtt_h::pvar_i32(r.ctx.table, g, 40), 300);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, g, 12), 5);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, g, 14), 15);
        // The turn about z is the throw's direction plus a quarter turn: +x is angle 0 and gives
        // pi / 2. A throw without horizontal speed gets the same value.
        EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 1.5707964f) << "along +x, or without a direction";
        const float rx = m.rotation.x.to_host();
        EXPECT_GE(rx, -3.1415927f);
        EXPECT_LT(rx, 3.1415927f);
    }
}

TEST(VazidaTrooper, AKindZeroWalksToItsPostAndThrowsAtFrame15) {
    TrooperRig r;
    r.trooper(kVtt, 0, 100, 110);
    r.tick();
    r.awake();
    int n = 0;
    while (r.moby(kVtt).state != vtt_s::kThrow && n < 600) r.frame(kVtt), ++n;
    ASSERT_EQ(r.moby(kVtt).state, vtt_s::kThrow);
    EXPECT_NEAR(vtt_x(r.moby(kVtt)), 112.0f, 0.06f) << "at post 1";
    EXPECT_EQ(r.moby(kVtt).anim.target_sequence, 21);
    EXPECT_EQ(r.i(vtt_p::kCountdown), 30);
    const std::vector<bool> before = r.live();
    // The throw sequence blends in over 30 frames, then reaches its frame 15.
    int thrown_at = -1;
    // The loop ends with the throw state or after 120 frames, and the first frame in which a new
    // row is live is kept.
    for (int k = 0; k < 120 && r.moby(kVtt).state == vtt_s::kThrow; ++k) {
        r.frame(kVtt);
        if (thrown_at < 0 && r.made_since(before) < r.ctx.table.size()) thrown_at = k;
    }
    // 30 frames of blending and 15 of the sequence make about 45, so the window is 40 to 48.
    EXPECT_GE(thrown_at, 40);
    EXPECT_LE(thrown_at, 48);
    const uint64_t g = r.made_since(before);
    ASSERT_LT(g, r.ctx.table.size());
    // Without a target it aims at post 1's cuboid (1, around (90, 90)),
    // with one at the target's position.
    const bool none = r.i(vtt_p::kTargetResult) == 2;
    const vtt_h::Vec4 target = vtt_h::pvar_vec(r.ctx.table, kVtt, vtt_p::kTarget);
    const float ax = none ? 90.0f : target[0], ay = none ? 90.0f : target[1];
    const vtt_h::Vec4 v = vtt_h::pvar_vec(r.ctx.table, g, 16);
    const vtt_h::Vec4 from = vtt_h::vec(r.moby(g).position);
    // The horizontal speed is the same for every distance; only the flight time and the upward
    // speed change with it.
    EXPECT_NEAR(std::hypot(v[0], v[1]), 0.10000001f, 1e-6f);
    EXPECT_NEAR(std::atan2(v[1], v[0]), std::atan2(ay - from[1], ax - from[0]), 1e-3);
    EXPECT_GT(v[2], 0.0f) << "thrown upward";
    while (r.moby(kVtt).state == vtt_s::kThrow) r.frame(kVtt);
    EXPECT_EQ(r.moby(kVtt).state, vtt_s::kWalkThrow);
    EXPECT_EQ(r.i(vtt_p::kPoint), 0) << "the other post";
}

TEST(VazidaTrooper, AKindOneRollsBackAndForthAlongItsPath) {
    TrooperRig r;
    r.trooper(kVtt, 1, 100, 100, test::kVazidaRollPath);
    r.tick();
    r.awake();
    // Both values are read after the arrival has been handled, so the direction is the one for the
    // next leg.
    std::vector<std::pair<int32_t, int32_t>> arrivals;  // point, direction
    std::vector<int> pauses;
    int pause = 0;
    for (int k = 0; k < 2400 && arrivals.size() < 6; ++k) {
        const uint8_t before = r.moby(kVtt).state;
        r.frame(kVtt);
        const uint8_t after = r.moby(kVtt).state;
        if (after == vtt_s::kPause) ++pause;
        if (before == vtt_s::kRoll && after == vtt_s::kPause)
            arrivals.push_back({r.i(vtt_p::kPoint), r.i(vtt_p::kDirection)});
        if (before == vtt_s::kPause && after == vtt_s::kRoll) pauses.push_back(pause), pause = 0;
    }
    // The path has points 0 to 3. At point 3 the direction is already -1 and at point 0 it is 1
    // again, so it turns on arrival at an end and does not leave the path.
    const std::vector<std::pair<int32_t, int32_t>> want = {{1, 1}, {2, 1}, {3, -1}, {2, -1}, {1, -1}, {0, 1}};
    EXPECT_EQ(arrivals, want);
    for (int p : pauses) EXPECT_EQ(p, 60);
}

TEST(VazidaTrooper, ARollStepIsAThirdOfAUnit) {
    TrooperRig r;
    r.trooper(kVtt, 1, 100, 100, test::kVazidaRollPath);
    r.tick();
    r.moby(kVtt).state = vtt_s::kRoll;
    r.seti(vtt_p::kPoint, 1);
    moby_play_anim(r.ctx, kVtt, 11, 0, 0);
    // The sequence is set by hand as well, because writing the state skips the code that would
    // start it. From x 100 toward point 1 one step ends at 100.33333.
    r.tick();
    EXPECT_FLOAT_EQ(vtt_x(r.moby(kVtt)), 100.33333f);
    EXPECT_EQ(r.moby(kVtt).state, vtt_s::kRoll);
}

TEST(VazidaTrooper, ARollRamsWhatStandsAtItsJoint) {
    struct Case {
        bool rows;  // the facing from the matrix's first row, (0, 1)
        float px, py;
    };
    // Without the flag the blow points along the roll, +x. With flag 0x100 set the direction comes
    // from the first row of the matrix, here made to point along +y while the trooper still moves
    // along x.
    for (const Case c : {Case{false, 1.0f, 0.0f}, Case{true, 0.0f, 1.0f}}) {
        TrooperRig r;
        r.trooper(kVtt, 1, 100, 100, test::kVazidaRollPath);
        r.tick();
        // 0.6 units ahead, close enough to be struck in the first step.
        r.stand(2, 100.6f, 100, 8);
        r.moby(kVtt).state = vtt_s::kRoll;
        r.seti(vtt_p::kPoint, 1);
        moby_play_anim(r.ctx, kVtt, 11, 0, 0);
        if (c.rows) {
            r.moby(kVtt).flags |= 0x100u;
            r.moby(kVtt).matrix[0] = vtt_h::w(0.0f);
            r.moby(kVtt).matrix[1] = vtt_h::w(1.0f);
        }
        r.tick();
        const uint8_t slot = r.moby(2).damage_slot;
        ASSERT_NE(slot, 255) << c.rows;
        const DamageRecord& d = r.game().damage_table.records[slot];
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.source, kVtt);
        // The upward part is 1 in both cases, whatever the facing. w is built from its bit pattern
        // so that it is compared exactly.
        EXPECT_EQ(d.direction, vtt_h::point(c.px, c.py, 1.0f, Ps2Float{0x45afdf66u}.to_host()));
        EXPECT_EQ(d.hit_kind, 1);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.direction_present, 1u);
        EXPECT_EQ(d.hit_value, 541);
        EXPECT_EQ(d.byte_a, 0);
        EXPECT_EQ(d.byte_b, 1);
    }
}

TEST(VazidaTrooper, AKindTwoWalksAndFlamesAtItsPosts) {
    TrooperRig r;
    r.trooper(kVtt, 2, 100, 110);
    r.tick();
    r.awake();
    // The post is noted when walking turns into flaming, so the point is still the one just
    // reached. The two posts take turns: 1, 0, 1.
    std::vector<int32_t> posts;
    for (int k = 0; k < 2000 && posts.size() < 3; ++k) {
        const uint8_t before = r.moby(kVtt).state;
        r.frame(kVtt);
        if (before == vtt_s::kWalkFlame && r.moby(kVtt).state == vtt_s::kFlame) {
            posts.push_back(r.i(vtt_p::kPoint));
            EXPECT_EQ(r.moby(kVtt).anim.target_sequence, 1);
        }
        if (before == vtt_s::kFlame && r.moby(kVtt).state == vtt_s::kWalkFlame) {
            EXPECT_EQ(r.moby(kVtt).anim.target_sequence, 3);
        }
    }
    EXPECT_EQ(posts, (std::vector<int32_t>{1, 0, 1}));
}

// ---- Glow ----------------------------------------------------------------------------------

TEST(VazidaTrooper, TheGlowListSkipsWhatIsNoTrooper) {
    TrooperRig r;
    r.trooper(1, 0, 100, 110);
    r.trooper(2, 0, 104, 111);
    r.trooper(3, 0, 108, 112);
    r.trooper(4, 0, 112, 113);
    r.trooper(5, 0, 116, 114);
    r.setf(vtt_p::kPhase, -std::numbers::pi_v<float> / 2.0f, 1);
    r.setf(vtt_p::kPhase, std::numbers::pi_v<float> / 2.0f, 2);
    r.moby(3).class_id = 542;
    r.moby(4).pvars.resize(351);
    r.moby(5).state = 253;
    // Row 3 is another class, row 4 has a block of 351 bytes, which is too short, and row 5 has a
    // state past 127. Each is left out without ending the list, as row 2 after them still appears.
    // 0xFFFF names no row and adds nothing.
    const std::vector<uint16_t> members = {1, 3, 4, 5, static_cast<uint16_t>(0x8000 | 2), 0xFFFF};
    const std::vector<FxBillboard> items = vazida_trooper_glow_items(members, r.ctx.table);
    ASSERT_EQ(items.size(), 2u);
    // 0.2 above the trooper's own position, which is at z 8.
    EXPECT_EQ(items[0].position, (std::array<float, 3>{100, 110, 8.2f}));
    EXPECT_EQ(items[0].half_size, 0.2f);
    EXPECT_EQ(items[0].camera_offset, 0.0f);
    EXPECT_EQ(items[0].colour, 0x80804040u) << "at the phase's low point";
    EXPECT_EQ(items[1].position[0], 104.0f) << "the index's top bit masked off";
    // From the low point to the high one the first, third and fourth bytes halve, 0x80 to 0x40 and
    // 0x40 to 0x20, while the second stays at 0x80.
    EXPECT_EQ(items[1].colour, 0x40802020u) << "at its high point";
    // The dispatcher answers the glow row with the queued moby's group.
    r.group(6, {1, 2});
    LevelUnitHooks hooks;
    // Both troopers come back although just row 1 is passed, as the call stands for its whole
    // group. This is why one queued call a frame is enough.
    EXPECT_EQ(unit_fx_hooks_a_with(hooks, r.ctx.table, r.game(), 158, 1).size(), 2u);
}

TEST(VazidaTrooper, TheRegistryRowsRunItAndItsGrenade) {
    // The rows are found by name, so their order may change. The count makes the test fail if a
    // name is no longer there, when the loop alone would check nothing.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U545 541") {
            EXPECT_EQ(unit_routines()[k], &vazida_trooper_update);
            ++found;
        }
        if (kUnitRows[k].name == "U545 281 grenade") {
            EXPECT_EQ(unit_routines()[k], &vazida_grenade_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless ------------------------------------------------------------------------------

// A group of three (one of each kind, lives 2, 3 and 1) with a platform,
// 1,800 frames: woken at tick 30, the hero walks by; hits at ticks 400, 900
// and 1,400 kill them all (the first drops back twice and is removed, the
// second drops back three times, the third once); the grenades run too.
struct TrooperRun {
    TrooperRig rig;
    int grenades = 0;  // grenade ticks run
    int drops = 0;     // trooper ticks spent dropping back
    TrooperRun() {
        rig.trooper(1, 0, 100, 109, test::kVazidaPostPath, 2, 6);
        rig.trooper(2, 1, 100, 100, test::kVazidaRollPath, 3, 6);
        rig.trooper(3, 2, 112, 111, test::kVazidaPostPath, 1, 6);
        rig.pad(4, 100, 109.5f);
        rig.group(6, {4});
        rig.group(7, {1, 2, 3});
        rig.hero_at(106, 118, 8);
    }
    void tick(uint64_t t) {
        // The start has run by now and left them dormant, and no arena is simulated here, so the
        // wake-up is written by hand.
        if (t == 30) {
            for (uint64_t s : {1, 2, 3}) {
                rig.moby(s).state = vtt_s::kWake;
                rig.moby(s).flags = static_cast<uint16_t>(rig.moby(s).flags & ~1u);
            }
        }
        // The hero swings between x 102 and 110, so the aim of the throws keeps changing.
        rig.hero_at(106.0f + 4.0f * std::sin(0.01f * static_cast<float>(t)), 118, 8);
        if (t == 400 || t == 900 || t == 1400) {
            for (uint64_t s : {1, 2, 3})
                if (!rig.gone(s)) rig.hit(s, 5.0f, false);
        }
        // The size is read again on each pass, as updates can add rows while the loop runs.
        for (uint64_t s = 1; s < rig.ctx.table.size(); ++s) {
            const MobyRecord& m = rig.moby(s);
            // Rows that are no longer run have a state of 128 or more.
            if (m.state >= 128) continue;
            if (m.class_id == kVazidaGrenadeClass) ++grenades;
            if (m.class_id == kVazidaTrooperClass && m.state == vtt_s::kDrop) ++drops;
            if (m.class_id == kVazidaTrooperClass || m.class_id == kVazidaGrenadeClass) {
                // frame() raises the frame by itself, so it is taken back first and each moby runs
                // with the same number. With a number for each, the group pass would run several
                // times a tick and the phases would move too fast.
                --rig.ctx.frame;  // one frame for all
                rig.frame(s);
            }
        }
        ++rig.ctx.frame;
        // Nothing here runs the deferred calls. Left in place, they would fill the list after 64
        // frames.
        rig.game().deferred.calls.clear();
    }
};

void vtt_digest(Digest& d, const std::unique_ptr<TrooperRun>& r) {
    for (uint64_t s = 1; s < r->rig.ctx.table.size(); ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        // Removed troopers and grenades are still included as long as their row keeps the class,
        // so the state a removal leaves is pinned too.
        if (m.class_id != kVazidaTrooperClass && m.class_id != kVazidaGrenadeClass) continue;
        d.add(m.state, m.position, m.rotation, m.flags, m.anim.current_sequence, m.pvars);
    }
    // The seed shows an extra or missing draw at once, even if no position has changed yet, and
    // the event count does the same for sounds and other events.
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

// These values belong to the exact script in TrooperRun and to the fields and their order in
// vtt_digest. A change to either alters them even when the trooper behaves as before.
const test::GoldenDigests kTrooperGoldens[] = {
    {"VazidaTroopers", 1800, 0x6aff07db301da927,
     {0x26392bf4a59a2bab, 0x661340e817e592b4, 0x6877b9953de89a36, 0x7b5f65b4c6ce439b, 0xb148067132727f4d,
      0xbf9e71f12f4e376c, 0xd23667b9254fac4e, 0x036d9a1b4f282131, 0x911d5cb21feb5cc8, 0x639d5c2832bda839,
      0x8dcd193422c83df3, 0xeaa379c4d4f32ffc, 0x90a520b137537c2a, 0xbd9f50feaaad6f8b, 0x2561a337c5856e6c,
      0x854c02d1b0898ee5, 0xc8d25ea9713ed4ae, 0x58edb2a375480815, 0xd7fad47a569bf8f8, 0xae65fa5d106475a8,
      0x5bd21049c33f33a2, 0xf7d17c3a22cd221d, 0x4815e7a2f500da85, 0x0b744073b2fc3aad, 0xa072ff275c502360,
      0x751462286e2a5f53, 0x739e617faa3f9234, 0xc00a30e0e594ff83, 0x94bfb62e501aa502, 0x74d0da42143d7e62,
      0x767d5fff07bf7562}},
};

TEST(VazidaTrooperHeadless, AGroupWithRespawnsRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TrooperRun>(); };
    const auto tick = [](std::unique_ptr<TrooperRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vtt_digest, 1800);
    // Two fresh runs are compared first, so that a result that differs from run to run can be told
    // apart from a change in behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vtt_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kTrooperGoldens, "VazidaTroopers", digests));
    // A run in which the group stood still would also be repeatable; over 1,000 different digests
    // show that it kept moving.
    EXPECT_GT(test::distinct_digests(digests), 1000u);
    TrooperRun run;
    for (uint64_t t = 0; t < 1800; ++t) run.tick(t);
    EXPECT_GT(run.grenades, 0) << "grenades thrown and flown";
    // 2 + 3 + 1 drops of 60 ticks each, 360 in all. The second trooper uses its last life at tick
    // 1400 and is still there at the end.
    EXPECT_EQ(run.drops, 6 * 60) << "six drops back";
    EXPECT_TRUE(run.rig.gone(1));
    EXPECT_FALSE(run.rig.gone(2));
    EXPECT_TRUE(run.rig.gone(3));
}

}  // namespace
}  // namespace qz::game
