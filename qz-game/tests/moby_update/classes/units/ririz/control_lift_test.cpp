// The control lift of level 6: its set-up (height, first visit, the item-22
// word of the second console table, the parked body), the first entry into
// the control cuboid, the control point's four texts and its four presses
// (the body lent and taken back through the hero snapshot), the ride start
// and the call, the braked ride and its arrival, the delay run twice, the
// link switches E-H, the tint, the carried byte and the riders' record,
// and a headless ride both ways with the body lent and returned, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/comet/snapshot_apply.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/control_lift.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace clp = control_lift_pvar;
namespace cls = control_lift_state;

// Rows in the moby table. The lift's block names rows 2 to 5 directly, while kPiece is reached
// through a link word in F's block, so it shows whether a switch is passed on.
constexpr uint64_t kLift = 1, kGateE = 2, kGateF = 3, kGateG = 4, kBody = 5, kPiece = 6;
// kBodyClass is the key of the spawn template that holds H's grid byte, and also the class the
// lending override must carry.
constexpr uint16_t kLiftClass = 1061, kBodyClass = 1062;
// Cuboids: 0 the heights (bottom 2, top 8), 1 the control point around
// (5, 0, 8), 2 where the hero leaves to, 3 where he takes the point.
constexpr float kBottom = 2.0f, kTop = 8.0f;

// Builds a cuboid record with its yaw at byte 120. A rise other than 0 goes to byte 40 as the
// height above the base: the height cuboid has base 2 and rise 6, and the set-up puts the lift at
// 2 + 6 = 8.
formats::ShapeRecord lift_box(float x, float y, float z, float yaw, float rise = 0.0f) {
    formats::ShapeRecord r = test::cuboid_at(x, y, z);
    if (rise != 0.0f) test::put_shape_float(r, 40, rise);
    test::put_shape_float(r, 120, yaw);
    return r;
}

// A small level with the lift in row 1, still in its set-up state. A test changes fields before
// the first tick to steer the set-up, or after rest_at_top to start from a lift that has settled.
struct LiftRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 4);
    uint64_t frame = 1;
    LiftRig() {
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {lift_box(0, 0, kBottom, 0, kTop - kBottom), lift_box(5, 0, 8, 0), lift_box(8, 0, 8, 0.5f),
                           lift_box(3, 3, 8, -1.0f)};
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.current_level = 6;
        MobyRecord& m = lift();
        m.class_id = kLiftClass;
        m.state = cls::kSetUp;
        // The update does nothing when the block is even one byte shorter than kBlock, so the
        // block gets its full size before the link words are written into it.
        m.pvars.assign(clp::kBlock, 0);
        put(clp::kLinkE, kGateE);
        put(clp::kLinkF, kGateF);
        put(clp::kLinkG, kGateG);
        put(clp::kBodyH, kBody);
        // These words are indices into the cuboid list above, so the order of that list must stay
        // in step with them. An index past its end, such as 9 or 17, means that there is no such
        // cuboid.
        put(clp::kControlCuboid, 1);
        put(clp::kHeightCuboid, 0);
        put(clp::kLeaveCuboid, 2);
        put(clp::kTakeCuboid, 3);
        for (uint64_t g : {kGateE, kGateF, kGateG, kPiece}) {
            level.table.records[g].class_id = 1100;
            // 64 bytes are enough for a row to be switched. A link with a 32-byte block takes the
            // signal but keeps its state, as the link test shows.
            level.table.records[g].pvars.assign(64, 0);
        }
        // A link word inside a gate holds the row plus one, so row 6 is stored as 7. The lift's
        // own words for E to H hold the plain row instead.
        pvar_write_u32(level.table, kGateF, clp::kLinkFirst, uint32_t(kPiece + 1));
        level.table.records[kBody].class_id = kBodyClass;
        MobySpawnTemplate body;
        body.scale = f(1.0f);
        // 7 differs from the 0 of a parked body and from the 5 a test puts in beforehand, so a
        // grid byte of 7 can be traced to this template.
        body.kept_in_grid = 7;
        level.classes->templates[kBodyClass] = body;
        // Long enough for entry 32, which marks the level as visited. With just 32 entries it is
        // missing, and the set-up takes the visit for a first one.
        level.game.level_bytes.assign(128, 0);
        // The hero starts inside the control cuboid. The set-up tick does not look at that, but
        // the next tick does, so tests that need a waiting lift move him away first.
        hero().position = {f(5), f(0), f(8), f(1)};
    }
    MobyRecord& lift() { return level.table.records[kLift]; }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    HeroRecord& hero() { return level.hero; }
    // Keeps the low 32 bits, so -1 is stored as 0xFFFFFFFF. Without a row the word goes into the
    // lift's own block.
    void put(uint64_t at, int64_t v, uint64_t s = kLift) { pvar_write_u32(level.table, s, at, uint32_t(v)); }
    uint32_t get(uint64_t at, uint64_t s = kLift) { return pvar_read_u32(level.table, s, at); }
    float z() { return lift().position.z.to_host(); }
    // Sets what the hero's ground check reports and does not move him. A ride needs both this and
    // a fitting position from at().
    void stand(bool on) {
        hero().ground_hit_kind = on ? 1 : 0;
        hero().ground_hit_moby = on ? kLift : 0;
    }
    void at(float x, float y, float zz) { hero().position = {f(x), f(y), f(zz), f(1)}; }
    // The lift resting at the top (its set-up run), the hero away.
    void rest_at_top() {
        // With entry 32 set, the set-up goes straight to kTop instead of waiting for a first
        // entry. At x = 40 the hero is outside the control cuboid and beyond the 24 units from
        // which the lift can be called.
        level.game.level_bytes[32] = 1;
        at(40, 0, 8);
        tick();
        ASSERT_EQ(lift().state, cls::kTop);
    }
    void tick() {
        // The frame moves on after each update, so successive ticks stamp the snapshot cache with
        // different frames.
        ServicesContext ctx = level.context(frame++);
        control_lift_update(ctx, kLift);
    }
    // The snapshot of the last tick (the cache is stamped with its frame).
    const HeroSnapshot& snap() {
        EXPECT_TRUE(level.game.hero_snapshot_cache.has_value());
        return level.game.hero_snapshot_cache->second;
    }
    // Returns the first override of this kind, or null if there is none. The pointer leads into
    // the cached snapshot, so read it before the next tick.
    const HeroOverride* override_of(uint8_t kind) {
        for (const HeroOverride& o : snap().overrides)
            if (o.kind == kind) return &o;
        return nullptr;
    }
    // The hero's side of the tick: the snapshot applied, the body taken or
    // ended by the kind-5 and kind-6 overrides.
    void hero_takes_snapshot() {
        const HeroSnapshot s = snap();
        hero_snapshot_apply(s, hero());
        for (const HeroOverride& o : s.overrides) {
            // The lift asks for a change of body through the snapshot, and the number changes
            // here. Tests that call tick() alone therefore keep the active_body they set, even
            // after an accepted press.
            if (o.kind == hero_override::kEnterBody) hero().active_body = o.byte_arg;
            if (o.kind == hero_override::kEndBody) hero().active_body = 0;
        }
    }
};

// ---- Set-up and first visit ---------------------------------------------------------

TEST(RirizControlLift, SetUpRisesToTheTopAndPicksItsState) {
    // An absent word is filled from ownership of item 22 and then reads 1 or 0. A word already
    // written stays as it is, even 0 with the item owned, which leaves the scene at the control
    // point still to come.
    struct Case {
        const char* what;
        bool visited;
        bool own22;
        int64_t word;  // -2: absent
        uint8_t state;
        uint32_t word_after;
    };
    const Case cases[] = {
        {"first visit, no item 22, no word", false, false, -2, cls::kInactive, 0},
        {"visited, item 22, no word", true, true, -2, cls::kTop, 1},
        {"a word of -1 counts as absent", false, true, -1, cls::kInactive, 1},
        {"a written 0 stays", true, true, 0, cls::kTop, 0},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.level.game.level_bytes[32] = c.visited ? 1 : 0;
        r.hero().owned_items[22] = c.own22 ? 1 : 0;
        // -2 leaves the table without the key. -1 is written as 0xFFFFFFFF, and the set-up treats
        // that like a missing word.
        if (c.word != -2) r.level.game.console_words_b[kControlLiftItem22Word] = uint32_t(c.word);
        // Starts at 1 so that the clearing by the set-up can be seen.
        r.put(clp::kCarried, 1);
        r.tick();
        EXPECT_EQ(r.lift().state, c.state) << c.what;
        EXPECT_EQ(r.z(), kTop) << c.what;
        EXPECT_EQ(ps2_global_read(r.level.game.console_words_b, kControlLiftItem22Word), c.word_after) << c.what;
        EXPECT_TRUE(r.level.game.console_globals.empty()) << c.what << ": the first table is not touched";
        EXPECT_EQ(r.get(clp::kCarried), 0u) << c.what;
        EXPECT_EQ(r.get(clp::kMinusOne), 0xFFFFFFFFu) << c.what;
    }
    // 32 bytes end at index 31, so entry 32 cannot be read and the lift waits in kInactive.
    LiftRig shortlevel;
    shortlevel.level.game.level_bytes.resize(32);
    shortlevel.tick();
    EXPECT_EQ(shortlevel.lift().state, cls::kInactive) << "no entry 32: a first visit";
}

TEST(RirizControlLift, SetUpParksTheBodyOrSwitchesEAndEndsFAndG) {
    // The body worn during the set-up decides: 0 parks H, 1 leaves H alone and switches E from 6
    // to 8, and 3 does neither. F and G go to 8 in the three cases.
    struct Case {
        const char* what;
        uint8_t body;
        uint16_t body_flags;
        uint8_t body_grid;
        uint8_t e_state;
    };
    const Case cases[] = {
        {"own body: H hidden and out of the update, out of the grid", 0, 0x0003, 0, 6},
        {"robot body: E switched (b), H left", 1, 0x0000, 5, 8},
        {"another body: neither", 3, 0x0000, 5, 6},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.hero().active_body = c.body;
        // Any value but 0 serves here, since parking H is what sets the byte to 0.
        r.m(kBody).kept_in_grid = 5;
        // Switch (b) acts on a gate in state 6, so the gates start there and a gate left alone
        // still reads 6.
        for (uint64_t g : {kGateE, kGateF, kGateG}) r.m(g).state = 6;
        r.tick();
        EXPECT_EQ(r.m(kBody).flags, c.body_flags) << c.what;
        EXPECT_EQ(r.m(kBody).kept_in_grid, c.body_grid) << c.what;
        EXPECT_EQ(r.m(kGateE).state, c.e_state) << c.what;
        EXPECT_EQ(r.m(kGateF).state, 8) << c.what;
        EXPECT_EQ(r.m(kGateG).state, 8) << c.what;
        EXPECT_EQ(r.m(kPiece).state, 9) << c.what << ": F's link follows";
    }
    LiftRig nocuboid;
    // The list has four cuboids, so index 9 finds none and the lift keeps the z of 3 it was given.
    nocuboid.put(clp::kHeightCuboid, 9);
    nocuboid.lift().position.z = f(3.0f);
    nocuboid.tick();
    EXPECT_EQ(nocuboid.z(), 3.0f) << "no height cuboid: no height";
}

TEST(RirizControlLift, FirstEntryIntoTheControlCuboidMarksTheLevel) {
    LiftRig r;
    r.at(40, 0, 8);
    // The first tick runs the set-up and the second is the first one spent waiting in kInactive.
    r.tick();
    r.tick();
    EXPECT_EQ(r.lift().state, cls::kInactive) << "away: waits";
    r.at(5, 0, 8);
    // 7 cannot be stepped down to 0 in one tick, so a 0 afterwards shows that waking the lift
    // clears the delay.
    r.put(clp::kDelay, 7);
    r.tick();
    EXPECT_EQ(r.lift().state, cls::kTop);
    EXPECT_EQ(r.get(clp::kDelay), 0u);
    EXPECT_EQ(r.level.game.level_bytes[32], 1);
    // The visited mark is written through the progress log as well as into the level byte, with
    // one entry for the change.
    ASSERT_EQ(r.level.game.change_log.size(), 1u);
    EXPECT_EQ(r.level.game.change_log[0].index, 32u);
    EXPECT_EQ(r.level.game.change_log[0].small, 1);
    EXPECT_EQ(r.level.game.change_log[0].kind, ProgressKind::Flag) << "kind 1";
    // The robot body worn with setup word 87 also wakes it, on the side.
    struct Case {
        uint16_t setup;
        uint8_t state;
    };
    // The hero stands at x = 40, outside the cuboid, so body 1 with setup word 87 must do the
    // waking. The side then becomes 1 and no progress entry is logged; with 86 the lift goes on
    // waiting.
    for (const Case c : {Case{87, cls::kTop}, Case{86, cls::kInactive}}) {
        LiftRig b;
        b.at(40, 0, 8);
        b.tick();
        b.hero().active_body = 1;
        b.hero().body_setup = c.setup;
        b.tick();
        EXPECT_EQ(b.lift().state, c.state) << c.setup;
        EXPECT_EQ(b.get(clp::kSide), c.state == cls::kTop ? 1u : 0u) << c.setup;
        EXPECT_TRUE(b.level.game.change_log.empty()) << c.setup;
    }
}

// ---- Ride check and delay ----------------------------------------------------------

// A hero standing on the lift has the delay stepped by both checks: the
// control point steps it before its cuboid test, wherever he stands.
TEST(RirizControlLift, DelayRunsTwiceWhenBothChecksStepIt) {
    // Starting from 10, two steps leave 8 and one leaves 9. The second row stands 0.2 off centre
    // and 1 above the lift, close enough for a ride, and it is the running delay that keeps the
    // lift at the top.
    struct Case {
        const char* what;
        bool on_lift;
        float x;
        uint32_t after;
    };
    const Case cases[] = {
        {"on the lift in the control cuboid: twice", true, 4.0f, 8},
        {"on the lift outside it: twice too", true, 0.2f, 8},
        {"in the cuboid, not on the lift: once", false, 4.0f, 9},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.rest_at_top();
        r.at(c.x, 0, 9);
        r.stand(c.on_lift);
        r.put(clp::kDelay, 10);
        r.tick();
        EXPECT_EQ(r.get(clp::kDelay), c.after) << c.what;
        EXPECT_EQ(r.lift().state, cls::kTop) << c.what;
    }
    LiftRig two;
    two.rest_at_top();
    two.at(4.0f, 0, 9);
    two.stand(true);
    // With 2 left, both steps fall in the last tick. The delay must end at 0 and not wrap below
    // it, or the lift would be blocked for a very long time.
    two.put(clp::kDelay, 2);
    two.tick();
    EXPECT_EQ(two.get(clp::kDelay), 0u) << "2 -> 1 -> expired: the ride check sets 0";
}

TEST(RirizControlLift, RideStartsWithTheHeroAboveItNearTheMiddleAndSettled) {
    // A ride needs a height of more than 0.3, a distance from the middle under 1 and a ground_hold
    // of 0. In floats 8 + 0.3 comes to about 8.3000002, so the first row lies just over the limit,
    // while 0.29 stays under it.
    struct Case {
        const char* what;
        float rise, x;
        uint16_t placed;
        bool starts;
    };
    const Case cases[] = {
        {"0.3 above, centred", 0.3f, 0.0f, 0, true},
        {"0.29 above: not more", 0.29f, 0.0f, 0, false},
        {"0.99 off centre", 0.5f, 0.99f, 0, true},
        {"1.0 off centre", 0.5f, 1.0f, 0, false},
        {"just placed", 0.5f, 0.0f, 1, false},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.rest_at_top();
        // Set after the set-up, which has already switched F once. From 6 a start takes it to 8,
        // and a refusal leaves it at 6.
        r.m(kGateF).state = 6;
        r.at(c.x, 0, kTop + c.rise);
        r.stand(true);
        r.hero().ground_hold = c.placed;
        // The set-up may already have raised events, so the test counts from here. A start adds
        // two.
        const size_t events = r.level.game.moby_events.size();
        r.tick();
        EXPECT_EQ(r.lift().state, c.starts ? cls::kGoingDown : cls::kTop) << c.what;
        EXPECT_EQ(r.level.game.moby_events.size() - events, c.starts ? 2u : 0u) << c.what << ": start sound, F's";
        EXPECT_EQ(r.m(kGateF).state, c.starts ? 8 : 6) << c.what;
        EXPECT_EQ(r.get(clp::kDelay), c.starts ? 120u : 0u) << c.what;
    }
}

TEST(RirizControlLift, ComesToTheHeroMoreThanFiveAwayWithin24) {
    // The call needs a height difference of more than 5 and a hero nearer than 24. From the bottom
    // at 2, a hero at 7.5 is 5.5 above and calls the lift, while one at exactly 7 does not.
    struct Case {
        const char* what;
        bool at_top;
        float hero_z, x;
        uint8_t state;
    };
    const Case cases[] = {
        {"bottom, hero 5.5 above", false, kBottom + 5.5f, 10.0f, cls::kGoingUp},
        {"bottom, hero 5 above: not more", false, kBottom + 5.0f, 10.0f, cls::kBottom},
        {"bottom, hero 24 away", false, kBottom + 6.0f, 24.0f, cls::kBottom},
        {"top, hero 5.5 below", true, kTop - 5.5f, 10.0f, cls::kGoingDown},
        {"top, hero above", true, kTop + 6.0f, 10.0f, cls::kTop},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.rest_at_top();
        if (!c.at_top) {
            // rest_at_top leaves the lift at the top, so state and height are both moved here to
            // make a lift that rests at the bottom.
            r.lift().state = cls::kBottom;
            r.lift().position.z = f(kBottom);
        }
        for (uint64_t g : {kGateE, kGateF, kGateG}) r.m(g).state = 6;
        r.at(c.x, 0, c.hero_z);
        r.tick();
        EXPECT_EQ(r.lift().state, c.state) << c.what;
        // A lift that has left its resting state was called. Going up switches G; going down
        // switches F and E and sets the carried word, since the hero is then below without having
        // used the control point.
        const bool called = c.state != cls::kTop && c.state != cls::kBottom;
        EXPECT_EQ(r.m(kGateG).state, called && !c.at_top ? 8 : 6) << c.what;
        EXPECT_EQ(r.m(kGateF).state, called && c.at_top ? 8 : 6) << c.what;
        EXPECT_EQ(r.m(kGateE).state, called && c.at_top ? 8 : 6) << c.what;
        EXPECT_EQ(r.get(clp::kCarried), called && c.at_top ? 1u : 0u) << c.what;
        EXPECT_EQ(r.get(clp::kDelay), called ? 120u : 0u) << c.what;
    }
}

TEST(RirizControlLift, RideBrakesIntoTheBottomSwitchesGAndWaitsForTheHeroToStepOff) {
    LiftRig r;
    r.rest_at_top();
    // Entering the moving state by hand skips the ride start, so the delay remains 0 and F is not
    // switched.
    r.lift().state = cls::kGoingDown;
    // Switch (a) takes a gate from 2 to 4, so G must be in 2 for the arrival to show.
    r.m(kGateG).state = 2;
    r.at(0, 0, kTop + 0.5f);
    std::vector<float> zs;
    // The bound makes a lift that never arrives fail at the state check below instead of looping
    // forever.
    for (int i = 0; i < 400 && r.lift().state == cls::kGoingDown; ++i) {
        r.tick();
        zs.push_back(r.z());
        // Nothing in this rig carries the hero, so he is put back 0.5 above the lift after each
        // tick and is still on it when it arrives.
        r.at(0, 0, r.z() + 0.5f);
        const float speed = pvar_read_word(r.level.table, kLift, clp::kSpeed).to_host();
        // The limit is 1/30 unit a tick with a little room for rounding. The 6 units from 8 to 2
        // then take at least 6 x 30 = 180 ticks, and braking adds more.
        EXPECT_LE(std::fabs(speed), 0.033333335f + 1e-7f) << i;
        EXPECT_EQ(r.lift().colour, (std::array<uint8_t, 4>{0x20, 0x80, 0x20, 0x80})) << "moving: green";
    }
    ASSERT_EQ(r.lift().state, cls::kArrivedBottom);
    EXPECT_LT(std::fabs(r.z() - kBottom), 0.01f);
    // The height may stand still but not rise, so an overshoot with a way back would fail here.
    for (size_t i = 1; i < zs.size(); ++i) EXPECT_LE(zs[i], zs[i - 1]) << i;
    EXPECT_GT(zs.size(), 180u) << "6 units at most 1/30 a tick";
    EXPECT_EQ(r.m(kGateG).state, 4) << "G switched (a)";
    r.tick();
    EXPECT_EQ(r.lift().state, cls::kArrivedBottom) << "the hero still on it";
    // 0.6 and 0.8 give a flat distance of 1, since 0.36 + 0.64 = 1. That is just far enough to
    // count as off the lift, the same limit at which a ride start is refused.
    r.at(0.6f, 0.8f, kBottom + 0.5f);
    r.tick();
    EXPECT_EQ(r.lift().state, cls::kBottom) << "1 unit away";
    // Without the height cuboid the lift stays in its moving state.
    LiftRig lost;
    lost.rest_at_top();
    lost.lift().state = cls::kGoingUp;
    // Index 17 finds no cuboid, so there is no target height: the lift neither moves nor arrives.
    lost.put(clp::kHeightCuboid, 17);
    for (int i = 0; i < 5; ++i) lost.tick();
    EXPECT_EQ(lost.lift().state, cls::kGoingUp);
    EXPECT_EQ(lost.z(), kTop);
}

// ---- The control point ------------------------------------------------------------

TEST(RirizControlLift, ControlPointShowsItsTextAndThePressMovesTheHero) {
    // A worn body picks giving back; otherwise item 6 decides between lending and carrying over.
    // Taking the point puts the hero at x = 3, in the take cuboid, and leaves the side at 1; going
    // back puts him at x = 8 and leaves it at 0.
    struct Case {
        const char* what;
        bool own6;
        uint32_t side;
        uint8_t body;
        int32_t text;
        uint32_t side_after, carried_after;
        float placed_x;  // the cuboid he is put at
        uint8_t f_state, g_state, e_state;
    };
    // Gates start in state 6: b takes them to 8, reset to 2, a leaves them.
    const Case cases[] = {
        {"no item 6: the body is lent", false, 0, 0, 6014, 1, 0, 3.0f, 6, 8, 2},
        {"item 6, his side: carried over", true, 0, 0, 6025, 1, 1, 3.0f, 6, 8, 2},
        {"item 6, the far side: back", true, 1, 0, 6021, 0, 0, 8.0f, 2, 8, 6},
        {"the body worn: given back", true, 1, 1, 6017, 0, 0, 8.0f, 2, 2, 6},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.rest_at_top();
        r.at(5, 0, 8);
        r.hero().owned_items[6] = c.own6 ? 1 : 0;
        r.hero().active_body = c.body;
        r.put(clp::kSide, c.side);
        r.m(kBody).flags = 0x0003;
        // Must follow rest_at_top, because the set-up has already run switch (b) on F and G.
        for (uint64_t g : {kGateE, kGateF, kGateG}) r.m(g).state = 6;
        // No button is down in this tick, so it shows the text alone and proves that showing it
        // changes nothing. A press in the same tick as the text is accepted too, as the scene test
        // does.
        r.tick();
        EXPECT_EQ(r.level.game.message_box_text_id, c.text) << c.what;
        EXPECT_EQ(r.level.game.message_box_owner, 9u) << c.what;
        EXPECT_EQ(r.get(clp::kSide), c.side) << c.what << ": no press yet";
        r.hero().input.pad.pressed = 0x10;
        r.tick();
        EXPECT_EQ(r.get(clp::kSide), c.side_after) << c.what;
        EXPECT_EQ(r.get(clp::kCarried), c.carried_after) << c.what;
        // The delay is set in the press tick and not stepped again in it, so the full 120 can be
        // read.
        EXPECT_EQ(r.get(clp::kDelay), 120u) << c.what;
        EXPECT_EQ(r.snap().state_lock, 60u) << c.what;
        EXPECT_EQ(r.snap().posed, 1u) << c.what;
        EXPECT_EQ(r.snap().pose_position[0].to_host(), c.placed_x) << c.what;
        ASSERT_FALSE(r.level.game.flow_requests.empty()) << c.what;
        EXPECT_EQ(r.level.game.flow_requests[0].kind, 3u) << c.what;
        EXPECT_EQ(r.level.game.flow_requests[0].value, 16) << c.what;
        EXPECT_EQ(r.m(kGateF).state, c.f_state) << c.what;
        EXPECT_EQ(r.m(kGateG).state, c.g_state) << c.what;
        EXPECT_EQ(r.m(kGateE).state, c.e_state) << c.what;
        // Both pointers lead into the snapshot of the press tick and stay good here because no
        // further tick follows.
        const HeroOverride* lent = r.override_of(hero_override::kEnterBody);
        const HeroOverride* back = r.override_of(hero_override::kEndBody);
        // Lending asks for kEnterBody and giving back for kEndBody. The two rows with item 6 and
        // no worn body move the hero without either one.
        EXPECT_EQ(lent != nullptr, c.text == 6014) << c.what;
        EXPECT_EQ(back != nullptr, c.body == 1) << c.what;
        if (lent != nullptr) {
            EXPECT_EQ(lent->byte_arg, 1) << c.what;
            EXPECT_EQ(lent->short_arg, kBodyClass) << c.what;
            EXPECT_EQ(lent->word_arg, 67u) << c.what;
            // The override names H's row, so the body the hero enters is the very moby that was
            // parked.
            EXPECT_EQ(lent->reference, kBody) << c.what;
            EXPECT_EQ(r.m(kBody).flags & 0x0001, 0) << c.what << ": H shown";
            EXPECT_EQ(r.m(kBody).kept_in_grid, 7) << c.what << ": the template's grid byte";
            EXPECT_EQ(r.level.rig->sound.values_set.back(), (std::pair<uint32_t, uint32_t>{2, 7})) << c.what;
        }
        if (back != nullptr) {
            EXPECT_EQ(r.m(kBody).flags & 0x0003, 0x0003) << c.what << ": H parked";
            EXPECT_EQ(r.m(kBody).kept_in_grid, 0) << c.what;
            EXPECT_EQ(r.level.rig->sound.values_set.back(), (std::pair<uint32_t, uint32_t>{0, 10})) << c.what;
        }
    }
}

TEST(RirizControlLift, PressIsRefusedInState100AndWithoutTheBoxOrButton) {
    // An accepted press leaves three traces: the side, the delay and a flow request. In state 100
    // or with another button none appears, though the text still shows; a box held by owner 4
    // blocks the press as well.
    struct Case {
        const char* what;
        uint32_t state, pressed, other_owner;
    };
    const Case cases[] = {
        {"state 100", 100, 0x10, 0},
        {"another button", 0, 0x20, 0},
        {"the box held by another", 0, 0x10, 4},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.rest_at_top();
        r.at(5, 0, 8);
        if (c.other_owner != 0) {
            r.level.game.message_box_state = 1;
            r.level.game.message_box_owner = c.other_owner;
        }
        r.hero().state = c.state;
        r.hero().input.pad.pressed = c.pressed;
        r.tick();
        EXPECT_EQ(r.get(clp::kSide), 0u) << c.what;
        EXPECT_EQ(r.get(clp::kDelay), 0u) << c.what;
        EXPECT_TRUE(r.level.game.flow_requests.empty()) << c.what;
        if (c.other_owner == 0) {
            EXPECT_EQ(r.level.game.message_box_text_id, 6014) << c.what << ": still shown";
        }
    }
}

TEST(RirizControlLift, GivingTheBodyBackWithItem22FirstTimeWaitsForTheScene) {
    // The scene needs the worn body, item 22 and a word of 0 together. The word then becomes 1, so
    // giving the body back later does not start it again.
    struct Case {
        const char* what;
        bool own22;
        uint32_t word;
        bool waits;
    };
    const Case cases[] = {
        {"item 22, word 0", true, 0, true},
        {"item 22, word 1", true, 1, false},
        {"no item 22", false, 0, false},
    };
    for (const Case& c : cases) {
        LiftRig r;
        r.rest_at_top();
        // Written after the set-up, which would fill a missing word itself. Had the hero owned
        // item 22 at that time, the word would already be 1 and the scene would not come.
        r.level.game.console_words_b[kControlLiftItem22Word] = c.word;
        r.at(5, 0, 8);
        // The side is still 0 here, so the worn body alone is enough to make the press a giving
        // back.
        r.hero().active_body = 1;
        r.hero().owned_items[22] = c.own22 ? 1 : 0;
        r.hero().input.pad.pressed = 0x10;
        r.tick();
        EXPECT_EQ(r.lift().state, c.waits ? cls::kSceneWait : cls::kTop) << c.what;
        EXPECT_EQ(r.level.game.console_words_b[kControlLiftItem22Word], c.waits ? 1u : c.word) << c.what;
        // The first request belongs to moving the hero, as with other accepted presses. The
        // second, of kind 0, is the one for the scene.
        EXPECT_EQ(r.level.game.flow_requests.size(), c.waits ? 2u : 1u) << c.what;
        if (c.waits) {
            EXPECT_EQ(r.level.game.flow_requests[1].kind, 0u) << c.what;
        }
    }
    LiftRig w;
    w.rest_at_top();
    w.lift().state = cls::kSceneWait;
    // Mode 2 holds the lift in its wait, and the first tick that finds mode 0 lets it go back to
    // kTop.
    w.level.game.flow_mode = 2;
    w.tick();
    EXPECT_EQ(w.lift().state, cls::kSceneWait) << "a scene plays";
    w.level.game.flow_mode = 0;
    w.tick();
    EXPECT_EQ(w.lift().state, cls::kTop);
}

// ---- Links -------------------------------------------------------------------------

TEST(RirizControlLift, LinksSwitchLikeTheBossReactionsWithoutTheBlockTest) {
    // The piece linked to F ends one state above the gate's target: 5 beside 4, 9 beside 8 and 3
    // beside 2. A gate in the wrong state still takes the signal; a disabled call leaves gate and
    // piece untouched.
    struct Case {
        const char* what;
        int which;  // 0 a, 1 b, 2 reset
        uint8_t state;
        bool enabled;
        size_t block;
        uint8_t state_after, piece_after, signal;
    };
    const Case cases[] = {
        {"a from 2", 0, 2, true, 64, 4, 5, 1},
        {"a from 6: signal only", 0, 6, true, 64, 6, 0, 1},
        {"b from 6", 1, 6, true, 64, 8, 9, 1},
        {"disabled", 1, 6, false, 64, 6, 0, 0},
        {"b, 32-byte block: signal, not switched", 1, 6, true, 32, 6, 0, 1},
        {"reset from 6", 2, 6, true, 64, 2, 3, 1},
        {"reset from 4: only the links", 2, 4, true, 64, 4, 3, 1},
    };
    for (const Case& c : cases) {
        LiftRig r;
        MobyRecord& g = r.m(kGateF);
        g.state = c.state;
        // Starts with the flag set, so that the reset from state 6 can be seen to clear it.
        g.flags = 0x0001;
        g.pvars.resize(c.block);
        // These two words are written only when the block has its full 64 bytes; the 32-byte row
        // goes without them.
        if (c.block >= 64) {
            pvar_write_f32(r.level.table, kGateF, clp::kLinkRestX, f(4.0f));
            pvar_write_u32(r.level.table, kGateF, clp::kLinkClearA, 5);
        }
        pvar_write_f32(r.level.table, kPiece, clp::kLinkRestX, f(-4.0f));
        ServicesContext ctx = r.level.context(1);
        // The switches are called directly rather than through the lift's update, so that the
        // enabled argument can be false.
        if (c.which == 0) control_lift_link_a(ctx, c.enabled, kGateF);
        if (c.which == 1) control_lift_link_b(ctx, c.enabled, kGateF);
        if (c.which == 2) control_lift_link_reset(ctx, c.enabled, kGateF);
        EXPECT_EQ(g.state, c.state_after) << c.what;
        EXPECT_EQ(r.m(kPiece).state, c.piece_after) << c.what;
        EXPECT_EQ(g.scene_state, c.signal) << c.what;
        if (c.which == 2) {
            // The rest angle is brought into the range from -pi to pi: -4 + 6.2832 = 2.2832 for
            // the piece and, below, 4 - 6.2832 = -2.2832 for the gate. Angles already inside the
            // range would not show this.
            EXPECT_NEAR(r.m(kPiece).rotation.x.to_host(), -4.0f + 2.0f * std::numbers::pi_v<float>, 1e-5f) << c.what;
            EXPECT_EQ(r.m(kPiece).always_active, 1) << c.what;
        }
        if (c.which == 2 && c.state == 6) {
            EXPECT_NEAR(g.rotation.x.to_host(), 4.0f - 2.0f * std::numbers::pi_v<float>, 1e-5f) << c.what;
            EXPECT_EQ(g.flags & 0x0001, 0) << c.what;
            EXPECT_EQ(pvar_read_u32(r.level.table, kGateF, clp::kLinkClearA), 0u) << c.what;
        }
    }
    // The boss's own reaction keeps its block test: a 32-byte block gets nothing.
    LiftRig boss;
    boss.m(kGateF).state = 6;
    boss.m(kGateF).pvars.resize(32);
    ServicesContext ctx = boss.level.context(1);
    ririz_u233_hit_b(ctx, kGateF);
    EXPECT_EQ(boss.m(kGateF).scene_state, 0);
}

TEST(RirizControlLift, InvalidRowsOfEFGHAreSkipped) {
    // -1 is stored as 0xFFFFFFFF. The rows are changed before the first tick, so the set-up, the
    // entry and the press each meet them.
    for (int64_t bad : {int64_t{-1}, int64_t{40}, int64_t{1000}}) {
        LiftRig r;
        for (uint64_t at : {clp::kLinkE, clp::kLinkF, clp::kLinkG, clp::kBodyH}) r.put(at, bad);
        // Three ticks follow one another: the set-up, which ends in kInactive, the entry that
        // wakes the lift, and the press.
        r.tick();
        r.at(5, 0, 8);
        r.tick();
        r.hero().input.pad.pressed = 0x10;
        r.tick();
        // The press still counts without its links: the side changes and the hero is put at the
        // take cuboid, but no body is lent.
        EXPECT_EQ(r.get(clp::kSide), 1u) << bad;
        EXPECT_EQ(r.override_of(hero_override::kEnterBody), nullptr) << bad << ": no body to lend";
        EXPECT_EQ(r.snap().pose_position[0].to_host(), 3.0f) << bad;
        // scene_state is the signal a switch leaves behind, so 0 shows that none reached these
        // rows.
        for (uint64_t g : {kGateE, kGateF, kGateG, kBody}) EXPECT_EQ(r.m(g).scene_state, 0) << bad;
    }
}

// ---- Tail ----------------------------------------------------------------------------

TEST(RirizControlLift, RestingPulsesGreyTellsTheHeroAndRecordsItsMove) {
    LiftRig r;
    r.rest_at_top();
    std::vector<int> greys;
    // 36 ticks of 5 degrees make half a turn, so the grey goes through its whole rise and fall
    // once.
    for (int i = 0; i < 36; ++i) {
        r.tick();
        greys.push_back(r.lift().colour[0]);
        EXPECT_EQ(r.lift().colour[3], 128);
        EXPECT_EQ(r.lift().colour[1], r.lift().colour[0]);
    }
    // The plain model: 5 degrees a tick (the set-up tick pulsed too).
    for (int i = 0; i < 36; ++i) {
        // The set-up tick used the first 5 degrees, so i = 0 stands at 10. Grey stays 32 until the
        // sine passes 0.75, near 49 degrees: at 60 degrees k is 0.464 and the grey about 76.6, and
        // at 90 it reaches 128. The tolerance covers rounding to a whole byte.
        const double s = std::sin((i + 2) * 5.0 * std::numbers::pi / 180.0);
        const double k = std::clamp(4.0 * s - 3.0, 0.0, 1.0);
        EXPECT_NEAR(greys[size_t(i)], 32.0 * (1.0 - k) + 128.0 * k, 1.01) << i;
    }
    EXPECT_EQ(*std::max_element(greys.begin(), greys.end()), 128);
    EXPECT_EQ(*std::min_element(greys.begin(), greys.end()), 32);
    // The flag says that a byte is being sent, which keeps a sent 0 apart from no request.
    EXPECT_EQ(r.snap().byte_request_flag, 1);
    EXPECT_EQ(r.snap().byte_request, 0);
    r.put(clp::kCarried, 1);
    r.tick();
    EXPECT_EQ(r.snap().byte_request, 1);
    HeroRecord applied;
    hero_snapshot_apply(r.snap(), applied);
    EXPECT_EQ(applied.byte_request, 1) << "the hero takes the carried byte";
    // The riders' record: the tick's move down.
    r.lift().state = cls::kGoingDown;
    r.put(clp::kSpeed, 0);
    pvar_write_f32(r.level.table, kLift, clp::kSpeed, f(-0.02f));
    const float before = r.z();
    r.tick();
    // A copy, so that the flag and the offset written below do not reach the lift itself.
    MobyRecord probe = r.lift();
    probe.flags |= moby_flag::kTarget;
    // Writes the offset of the ride record into bytes 8 to 11, lowest byte first, which is where
    // the trigger record lookup finds it. An offset of 0x0120, for example, would become 20 01 00
    // 00.
    for (uint32_t i = 0; i < 4; ++i) probe.pvars[8 + i] = static_cast<uint8_t>(uint32_t(clp::kRide) >> (8 * i));
    const MobyTriggerRecord ride = moby_trigger_record(probe).value();
    // Compared exactly: the record must hold the very step the lift made, so that a rider moved by
    // it keeps his height above the lift.
    EXPECT_EQ(ride.displacement[2].to_host(), r.z() - before);
    EXPECT_LT(ride.displacement[2].to_host(), 0.0f);
    EXPECT_EQ(ride.displacement[0].to_host(), 0.0f);
    EXPECT_EQ(pvar_read_word(r.level.table, kLift, clp::kPhase).to_host(), 0.0f) << "moving: the phase is 0";
}

TEST(RirizControlLift, ShortBlockDoesNothingAndScaleFollowsTheTemplate) {
    LiftRig s;
    // One byte short is enough to stop the update before it touches the state or creates a
    // snapshot.
    s.lift().pvars.resize(clp::kBlock - 1);
    s.tick();
    EXPECT_EQ(s.lift().state, cls::kSetUp);
    EXPECT_FALSE(s.level.game.hero_snapshot_cache.has_value());
    LiftRig none;
    none.tick();
    // Without a template for the class the base scale counts as 1, which gives 1.1. A template
    // scale of 2 gives 2 x 1.1 = 2.2.
    EXPECT_FLOAT_EQ(none.lift().scale.to_host(), 1.1f);
    LiftRig scaled;
    MobySpawnTemplate t;
    t.scale = f(2.0f);
    scaled.level.classes->templates[kLiftClass] = t;
    scaled.tick();
    EXPECT_FLOAT_EQ(scaled.lift().scale.to_host(), 2.2f);
}

TEST(RirizControlLift, TheRegistryRowRunsTheLift) {
    // Ties the registry to the routine the rig calls directly, so the results above hold for the
    // lift as the registry runs it.
    EXPECT_EQ(test::only_row_routine("U220 1061"), &control_lift_update);
}

// ---- Headless ----------------------------------------------------------------------

// The hero takes the control point (no items: the robot body is lent), rides
// the lift down and back up, then gives the body back at the control point
// with item 22 newly owned: the lift waits for the scene, which ends at
// tick 1000. 1020 ticks.
struct LiftRun {
    LiftRig rig;
    // 0 until the lift first arrives at the bottom, 1 while the hero stands beside it, 2 once he
    // is back on it for the way up.
    int phase = 0;
    LiftRun() { rig.at(5, 0, 8); }
    void tick(uint64_t t) {
        HeroRecord& hero = rig.hero();
        // Cleared at the start of each tick, so a press lasts for one tick.
        hero.input.pad.pressed = 0;
        // The state before this tick's update, so the script answers an arrival one tick after it
        // happened.
        const uint8_t s = rig.lift().state;
        if (t == 12 || t == 960) hero.input.pad.pressed = 0x10;
        // Granted long after the set-up has filled the word with 0, so the press at 960 finds a
        // newly owned item and starts the scene.
        if (t == 950) hero.owned_items[22] = 1;
        if (t == 1000) rig.level.game.flow_mode = 0;  // the scene ends
        // The delay of 120 from the press at tick 12 is still running here: 48 ticks at two steps
        // each take off at most 96. The ride starts once it has run out.
        if (t == 60) {
            rig.at(0.1f, 0.1f, kTop + 0.5f);
            rig.stand(true);
        }
        // Keeps the hero 0.5 above the lift and about 0.14 off centre, inside the limits for a
        // ride start. He is skipped while he is off the lift.
        if (t > 60 && t < 780 && hero.ground_hit_kind != 0) rig.at(0.1f, 0.1f, rig.z() + 0.5f);
        if (s == cls::kArrivedBottom && phase == 0) {
            rig.stand(false);
            // 3 units from the middle is more than the 1 that lets the lift leave its arrived
            // state, and the height difference of 0.5 is too small to call it.
            rig.at(3, 0, kBottom + 0.5f);
            phase = 1;
        }
        // Waiting for the next multiple of 50 gives the lift some ticks of rest at the bottom
        // before the hero steps on again.
        if (phase == 1 && s == cls::kBottom && t % 50 == 0) {
            rig.at(0.1f, 0.1f, kBottom + 0.5f);
            rig.stand(true);
            phase = 2;
        }
        if (t == 780) {
            rig.stand(false);
            rig.at(5, 0, 8);
        }
        // The lift updates first and the hero then takes the snapshot of that same tick, so the
        // lift sees a changed body or position from the next tick on.
        rig.tick();
        rig.hero_takes_snapshot();
    }
};

void lift_digest(Digest& d, const std::unique_ptr<LiftRun>& r) {
    const GameState& g = r->rig.level.game;
    // Takes in the rows of the whole table with their blocks, so a stray write to a neighbour
    // shows up too. The fields and their order are part of the pinned values: adding or moving one
    // changes the digests.
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.position, m.rotation, m.scale, m.colour, m.flags, m.kept_in_grid, m.always_active,
              m.scene_state, m.pvars);
    for (const auto& [k, v] : g.console_words_b) d.add(k, v);
    for (const auto& [k, v] : g.console_globals) d.add(k, v);
    if (g.hero_snapshot_cache) {
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        // The frame stamp goes in with the snapshot, so a snapshot made in another frame gives
        // another digest.
        d.add(g.hero_snapshot_cache->first, s.posed, s.pose_position, s.byte_request_flag, s.byte_request, s.state_lock);
        for (const HeroOverride& o : s.overrides) d.add(o.kind, o.byte_arg, o.short_arg, o.word_arg, o.reference);
    }
    d.add(r->rig.hero().active_body, r->rig.hero().position, static_cast<uint64_t>(g.moby_events.size()),
          static_cast<uint64_t>(g.flow_requests.size()), g.message_box_text_id);
}

// The tick count here must agree with the 1020 used in the test. A change in the lift's behaviour
// or in what lift_digest takes in needs new values.
const test::GoldenDigests kLiftGoldens[] = {
    {"RirizControlLift", 1020, 0x2d902af53ac27ac1,
     {0x7abc7e6bc7091283, 0x6e05952d65f20551, 0x4557256b898fc4ca, 0x9f50fa99d0a50ed1, 0x64ce4ff60b4d8eb5,
      0x00bcbddcc2008a3f, 0xd36234b48046976e, 0x943f208e8b9e9242, 0x4636e1dce974df06, 0xda3ac8f08abea5ac,
      0xfd8674dfb6e917d2, 0x4a639be8e6078a92, 0xe7fd99cf127a047b, 0x62339f0ce5c84dd9, 0x9e54e06ebe1c880f,
      0xc99915fcb56516ee, 0x30bc299f95325f5c, 0xd13d84c2cbf8ff71}},
};

TEST(RirizControlLiftHeadless, RideBothWaysLendsAndReturnsTheBodyRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LiftRun>(); };
    const auto tick = [](std::unique_ptr<LiftRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, lift_digest, 1020);
    // A second run from a fresh rig must give the same digests, which catches state carried over
    // between runs or read uninitialised.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, lift_digest, 1020)));
    EXPECT_TRUE(test::matches_golden(kLiftGoldens, "RirizControlLift", digests));
    // A lift that got stuck could still repeat itself perfectly; the many ticks of movement must
    // give more than 600 different digests.
    EXPECT_GT(test::distinct_digests(digests), 600u);
    // The story of the run.
    auto run = build();
    std::vector<uint8_t> states;
    std::vector<uint8_t> bodies;
    for (uint64_t t = 1; t <= 1020; ++t) {
        run->tick(t);
        // Stores a state only when it differs from the last one, so the list gives the order of
        // states and not how long they lasted.
        if (states.empty() || states.back() != run->rig.lift().state) states.push_back(run->rig.lift().state);
        if (bodies.empty() || bodies.back() != run->rig.hero().active_body) bodies.push_back(run->rig.hero().active_body);
    }
    // In order: waiting, top, going down, arrived, bottom, going up, arrived, top, the scene wait
    // and top again. The digests only say that something changed; this list shows which step went
    // missing.
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 3, 5, 8, 4, 6, 7, 3, 2, 3}));
    // Own body, robot body from the first press, and own body again after the second.
    EXPECT_EQ(bodies, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(run->rig.level.game.console_words_b.at(kControlLiftItem22Word), 1u);
}

}  // namespace
}  // namespace qz::game
