// Level 14's zapper: its start (required paths and link, the ground), the
// target range and the alert, hits from its own kind ignored, the stun's
// early end, a one-point path, a bad path, the body gate, the beam's sweep
// and countdown, the glows asked for only while it is out, and a headless
// run of three grouped zappers (one coming out of a linked moby) through
// their hunts and attacks in turn, a stun, a burst and a thrown-back death,
// pinned; the glow record's hooks: the ground glow's slide, the five body
// glows, short blocks and a non-finite viewpoint.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace zpp = zapper_pvar;
namespace zps = zapper_state;
using test::f32_of;
using test::i32_of;

// Rows in the moby table. Row 0 is left to the hero's moby, and the start cases below name the
// link by its number, 4.
constexpr uint64_t kZapA = 1, kZapB = 2, kZapC = 3, kZapLink = 4;
constexpr uint32_t kZapGroup = 6;
// A class other than the zapper's own, so the hit tests can also borrow it for a source that does
// hurt.
constexpr uint16_t kZapLinkClass = 500;
// The glow calls carry this number as their value, and the shared unit hooks find the zapper's
// glow hooks by it.
constexpr uint16_t kZapGlowsRecord = 362;

Ps2Float zpw(float v) { return Ps2Float::from_host(v); }

// Three zappers of one group inside a square region 100 on a side: A and B
// walk out from the start of their paths, C comes out of the linked moby at
// the start of its own; the hero stands at (50, 50, 0) on a floor at z 0.
struct ZapperRig {
    test::VoruzizLevel v;
    int32_t region = 0, path_a = 0, path_b = 0, path_c = 0;
    ZapperRig() {
        // The order of these four calls matters: the start cases refer to the results by number,
        // with the region as 0, A's path as 1 and C's path as 3. A path added ahead of them would
        // shift those cases.
        region = v.add_path({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
        path_a = v.add_path({{30, 40, 0}, {36, 42, 0}, {40, 44, 0}});
        path_b = v.add_path({{70, 40, 0}, {64, 42, 0}, {60, 44, 0}});
        path_c = v.add_path({{50, 80, 0}, {50, 72, 0}});
        // The paths and the region must exist before this, since their indices are written into
        // each zapper's block.
        place(kZapA, path_a, false);
        place(kZapB, path_b, false);
        place(kZapC, path_c, true);
        MobyRecord& l = v.moby(kZapLink);
        l.class_id = kZapLinkClass;
        l.state = 0;
        l.pvars.assign(12, 0);
        l.position = {zpw(50), zpw(80), zpw(0), zpw(1)};
        // The linked moby belongs to the group as well, so a walk over the members also meets a
        // row that is no zapper.
        v.put_group(kZapGroup, {uint16_t(kZapA), uint16_t(kZapB), uint16_t(kZapC), uint16_t(kZapLink)});
        v.put_hero(50, 50, 0);
        // The hero's position is held both in the hero record and in row 0, so a test that moves
        // the hero has to set both.
        v.moby(0).position = v.level.hero.position;
        test::LevelBuilder b;
        b.floor(0, 30, 0, 30, 0.0);
        v.level.world->level = b.build();
        const std::vector<int16_t> four{0, 16, 32, 48};
        const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, four, 0.25f};
        // Nine equal sequences give indices 0 to 8, which covers the 2, 5 and 7 that the tests set
        // by hand. As all have the same shape, the choice of sequence does not change how long an
        // animation runs.
        v.level.classes->data[kVoruzizZapperClass] = test::encoded_class({seq, seq, seq, seq, seq, seq, seq, seq, seq});
    }
    // Leaves the zapper in its start state with a zeroed block. Health and the first real state
    // come from the first update, so tests that depend on them call step once before changing
    // anything.
    void place(uint64_t r, int32_t path, bool linked) {
        MobyRecord& m = v.moby(r);
        m.class_id = kVoruzizZapperClass;
        m.state = zps::kStart;
        m.group = kZapGroup;
        m.scale = zpw(1.0f);
        m.anim.speed = zpw(1.0f);
        m.pvars.assign(kZapperBlockBytes, 0);
        test::put_i32(m, zpp::kPath, path);
        test::put_i32(m, zpp::kRegion, region);
        // A link of -1 means none. The separate byte below tells whether the zapper is a linked
        // one, which lets the start cases set the two against each other.
        test::put_i32(m, zpp::kLink, linked ? int32_t(kZapLink) : -1);
        m.pvars[zpp::kLinked] = linked ? 1 : 0;
    }
    MobyRecord& moby(uint64_t r) { return v.moby(r); }
    // One tick of one zapper: the update first, then the animation. The update therefore sees the
    // sequence and flags as the previous tick, or the test, left them. Rows whose state has
    // reached 253 get no animation advance.
    void step(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_zapper_update(ctx, r);
        if (ctx.table[r].state < 253) moby_anim_advance(ctx, r);
    }
    // Runs the zappers in row order. A state of 128 or more means the row is dead or removed, and
    // such a row is not updated again.
    void step_all() {
        for (const uint64_t r : {kZapA, kZapB, kZapC})
            if (moby(r).state < 128) step(r);
    }
    std::array<float, 3> position(uint64_t r) {
        const Ps2Vec& p = moby(r).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
};

// A hit from the source row; with a push level, a planar push of that level
// (level 2 stuns), else a plain hit (which kills a zapper).
void zapper_hit(ZapperRig& rig, uint64_t row, uint64_t source, int32_t kind, float strength, uint8_t push = 0) {
    // Every hit uses record 0, so a second hit set up before the first has been taken would
    // overwrite it.
    DamageRecord& d = rig.v.level.game.damage_table.records[0];
    d = {};
    // Kind 1 makes the source count as a moby, so its class is looked at. One test changes this to
    // 0 afterwards to show the difference.
    d.source_kind = 1;
    d.source = source;
    d.target = row;
    d.hit_kind = kind;
    d.strength = zpw(strength);
    // The push points along x, and the fourth lane is nonzero only when a push level is given.
    d.direction = {zpw(1), zpw(0), zpw(0), push != 0 ? Ps2Float::from_bits(0x45AFDF66u) : zpw(0)};
    d.byte_a = push;
    // The target finds the record through its slot number. Taking the hit sets the slot back to
    // 255.
    rig.moby(row).damage_slot = 0;
}

// ---- Start -----------------------------------------------------------------------------------

TEST(VoruzizZapperStart, NeedsItsPathsAndLinkAndStandsOnTheGround) {
    // Paths and region are indices into the rig's path table, the link is a row, and -1 stands for
    // none in all three.
    struct Case {
        const char* name;
        bool linked;
        int32_t path, region, link;
        bool kept;
        uint8_t state;
    };
    // An unlinked zapper needs only a region that is in the table; lacking a path, it goes
    // straight to hunting. A linked one needs path, region and link together, and is removed if
    // one of them is missing. The state in the removed rows is not compared.
    const Case cases[] = {
        {"walks out", false, 1, 0, -1, true, zps::kWaiting},
        {"no path: hunts at once", false, -1, 0, -1, true, zps::kHunt},
        {"no region", false, 1, -1, -1, false, 0},
        {"region past the table", false, 1, 99, -1, false, 0},
        {"linked", true, 3, 0, 4, true, zps::kInside},
        {"linked without a path", true, -1, 0, 4, false, 0},
        {"linked without a region", true, 3, -1, 4, false, 0},
        {"linked without a link", true, 3, 0, -1, false, 0},
    };
    for (const Case& c : cases) {
        ZapperRig rig;
        MobyRecord& m = rig.moby(kZapA);
        m.pvars[zpp::kLinked] = c.linked ? 1 : 0;
        test::put_i32(m, zpp::kPath, c.path);
        test::put_i32(m, zpp::kRegion, c.region);
        test::put_i32(m, zpp::kLink, c.link);
        // Starting 5 above the floor makes the later height check mean something: z has to come
        // down from 5 to 0.
        m.position = {zpw(20), zpw(20), zpw(5), zpw(1)};
        rig.step(kZapA);
        // States from 128 up count as removed, so this one comparison tells a kept zapper from a
        // rejected one.
        EXPECT_EQ(rig.moby(kZapA).state < 128, c.kept) << c.name;
        if (!c.kept) continue;
        EXPECT_EQ(rig.moby(kZapA).state, c.state) << c.name;
        EXPECT_EQ(f32_of(rig.moby(kZapA), zpp::kHealth), 2.0f) << c.name;
        if (c.linked) {
            // The mask covers three bits: 0x40 and 0x01 must be set and 0x1000 must be clear.
            EXPECT_EQ(rig.moby(kZapA).flags & 0x1041, 0x41) << c.name << ": hidden";
        } else {
            EXPECT_NEAR(rig.position(kZapA)[2], 0.0f, 1e-3f) << c.name << ": on the floor";
        }
        EXPECT_TRUE(rig.v.level.game.deferred.calls.empty()) << c.name << ": the start ends the tick";
    }
}

// ---- Target ----------------------------------------------------------------------------------

TEST(VoruzizZapperTarget, BeyondFortyUnitsIsLostAndFortySixWhileAlerted) {
    // The zapper stands at x 40 and the hero on the same y, so the distance is hero_x less 40: 5,
    // 39 and 41 against a range of 40, then 41 and 47 against the alerted 46.
    struct Case {
        float hero_x;
        bool alert;
        bool found;
    };
    for (const Case& c : {Case{45, false, true}, Case{79, false, true}, Case{81, false, false}, Case{81, true, true},
                          Case{87, true, false}}) {
        ZapperRig rig;
        MobyRecord& m = rig.moby(kZapA);
        m.state = zps::kHunt;
        m.position = {zpw(40), zpw(50), zpw(0), zpw(1)};
        test::put_f32(m, zpp::kRange, 40.0f);
        if (c.alert) test::put_i32(m, zpp::kAlertRequest, 1);
        // The hero beyond the region's edge would be left out: widen it.
        rig.v.level.game.path_table[uint64_t(rig.region)] = {
            {zpw(0), zpw(0), zpw(0), zpw(0)}, {zpw(200), zpw(0), zpw(0), zpw(0)},
            {zpw(200), zpw(100), zpw(0), zpw(0)}, {zpw(0), zpw(100), zpw(0), zpw(0)}};
        // The hero record and row 0 are moved together, as the rig keeps them equal.
        rig.v.put_hero(c.hero_x, 50, 0);
        rig.moby(0).position = rig.v.level.hero.position;
        ServicesContext ctx = rig.v.context();
        // The alert step has to come first. It turns the request into the longer range, and the
        // search then reads that range; in the other order the hero at 41 units would be missed.
        voruziz_zapper_alert_step(ctx, kZapA);
        voruziz_zapper_find_target(ctx, kZapA);
        // A status of 2 means that the target is lost.
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, kZapA, zpp::kTargetStatus) != 2, c.found) << c.hero_x << c.alert;
        EXPECT_EQ(f32_of(m, zpp::kRange), c.alert ? 46.0f : 40.0f);
        EXPECT_EQ(i32_of(m, zpp::kTargetRow), 1) << "the hero stands in";
        if (c.alert) {
            // The request is used up by the step, so one request raises one alert.
            EXPECT_EQ(pvar_read_u32(rig.v.level.table, kZapA, zpp::kAlertRequest), 0u);
            EXPECT_GE(i32_of(m, zpp::kAlert), 179);
        }
    }
}

// ---- Hits ------------------------------------------------------------------------------------

TEST(VoruzizZapperHits, ItsOwnKindAndClass880NeverHurtIt) {
    // A source of kind 0 is no moby, whatever row its word names.
    struct Case {
        uint16_t source_class;
        uint64_t source_kind;
        bool hurt;
    };
    for (const Case& c : {Case{kVoruzizZapperClass, 1, false}, Case{880, 1, false}, Case{kZapLinkClass, 1, true},
                          Case{kVoruzizZapperClass, 0, true}}) {
        ZapperRig rig;
        // The start has to run first, since it sets the health of 2 and the waiting state that the
        // check below compares against.
        rig.step(kZapA);
        // The source's class is read from its row, so B is dressed as whatever class the case
        // needs.
        rig.moby(kZapB).class_id = c.source_class;
        zapper_hit(rig, kZapA, kZapB, 0x10000, 0.5f);
        // The helper writes kind 1 each time, so the case's own kind can only go in after it.
        rig.v.level.game.damage_table.records[0].source_kind = c.source_kind;
        ServicesContext ctx = rig.v.context();
        voruziz_zapper_take_hits(ctx, kZapA);
        // Being hurt may show as lost health or as a change of state, so either one counts.
        const bool hurt = f32_of(rig.moby(kZapA), zpp::kHealth) < 2.0f || rig.moby(kZapA).state != zps::kWaiting;
        EXPECT_EQ(hurt, c.hurt) << c.source_class << " " << c.source_kind;
        EXPECT_EQ(rig.moby(kZapA).damage_slot, 255) << "the slot is cleared either way";
    }
}

TEST(VoruzizZapperHits, AKillingHitThrowsItBackOrBurstsIt) {
    struct Case {
        int32_t kind;
        uint8_t state;
    };
    // Both kinds share the bit 0x10000. The second adds 0x800000, and that bit turns the same
    // killing hit from a throw into a burst.
    for (const Case& c : {Case{0x10000, zps::kThrownBack}, Case{0x810000, zps::kBurst}}) {
        ZapperRig rig;
        rig.step(kZapA);
        // A strength of 5 is well over the health of 2, so the hit kills whichever way the death
        // goes.
        zapper_hit(rig, kZapA, 0, c.kind, 5.0f);
        ServicesContext ctx = rig.v.context();
        voruziz_zapper_take_hits(ctx, kZapA);
        EXPECT_EQ(rig.moby(kZapA).state, c.state) << c.kind;
        EXPECT_EQ(rig.moby(kZapA).flags & 0x1000, 0) << "no longer drawn as alive";
        EXPECT_EQ(rig.moby(kZapA).pvars[zpp::kHitMark], 250);
    }
}

// The reaction does not rise with the push level. Levels 2, 3 and 5 give 8, 10 and 4, which lie
// within 3 to 10 and stun; levels 1 and 4 give 11 and 14, which lie above it and leave the zapper
// waiting.
TEST(VoruzizZapperHits, OnlyReactionLevels3To10Stun) {
    // Planar pushes of these levels give the reactions 11, 8, 10, 14 and 4.
    struct Case {
        uint8_t push;
        bool stuns;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{4, false}, Case{5, true}}) {
        ZapperRig rig;
        rig.step(kZapA);
        zapper_hit(rig, kZapA, 0, 0x10000, 0.1f, c.push);
        ServicesContext ctx = rig.v.context();
        voruziz_zapper_take_hits(ctx, kZapA);
        EXPECT_EQ(rig.moby(kZapA).state, c.stuns ? zps::kStunned : zps::kWaiting) << int(c.push);
        if (c.stuns) {
            // The count is read straight after the hit is taken, before an update could have
            // lowered it.
            EXPECT_EQ(pvar_read_u16(rig.v.level.table, kZapA, zpp::kStun), 60) << int(c.push);
        }
    }
}

TEST(VoruzizZapperHits, TheStunEndsOnceSequence7IsNeitherPlayingNorRequested) {
    struct Case {
        uint8_t current, requested;
        bool ends;
    };
    // Sequence 7 may still be playing while another is requested, or be requested while another
    // still plays. Both hold the stun, so only the last case, with 7 in neither place, ends it.
    for (const Case& c : {Case{7, 7, false}, Case{0, 7, false}, Case{7, 0, false}, Case{3, 0, true}}) {
        ZapperRig rig;
        rig.step(kZapA);
        MobyRecord& m = rig.moby(kZapA);
        m.state = zps::kStunned;
        m.anim.current_sequence = c.current;
        m.anim.target_sequence = c.requested;
        // The start tick has already advanced the animation once. Clearing its flags leaves the
        // outcome to the two sequence numbers.
        m.anim.advance_flags = 0;
        ServicesContext ctx = rig.v.context();
        voruziz_zapper_update(ctx, kZapA);
        EXPECT_EQ(rig.moby(kZapA).state == zps::kHunt, c.ends) << int(c.current) << " " << int(c.requested);
    }
}

// ---- Paths -----------------------------------------------------------------------------------

TEST(VoruzizZapperPath, AOnePointPathComesOutAtHeading0WithLength0) {
    ZapperRig rig;
    // The single point carries 9 in its w lane, where the start stores the path's length. Reading
    // 0 afterwards shows that the length was written and not merely left alone.
    rig.v.level.game.path_table[uint64_t(rig.path_c)] = {{zpw(50), zpw(80), zpw(0), zpw(9)}};
    // A heading of 1 beforehand gives the final check for 0 something to prove, as a lone point
    // has no direction to face along.
    rig.moby(kZapC).rotation.z = zpw(1.0f);
    rig.step(kZapC);
    ASSERT_EQ(rig.moby(kZapC).state, zps::kInside);
    EXPECT_EQ(rig.v.level.game.path_table[uint64_t(rig.path_c)][0].w.to_host(), 0.0f);
    // State 6 is the linked moby standing open, which a zapper inside waits for before it comes
    // out.
    rig.moby(kZapLink).state = 6;
    rig.step(kZapC);  // the first search has no range yet
    rig.step(kZapC);
    ASSERT_EQ(rig.moby(kZapC).state, zps::kComingOut);
    EXPECT_EQ(rig.moby(kZapC).rotation.z.to_host(), 0.0f);
}

TEST(VoruzizZapperPath, ABadPathEndsTheWalkAfterOneStepTowardTheOrigin) {
    ZapperRig rig;
    MobyRecord& m = rig.moby(kZapA);
    m.position = {zpw(30), zpw(40), zpw(0), zpw(1)};
    // Index 77 is past the rig's four paths.
    test::put_i32(m, zpp::kPath, 77);
    ServicesContext ctx = rig.v.context();
    // A true result means the walk is over. The call is made directly, without a start tick, so
    // the zapper sets off from exactly (30, 40) and both coordinates must shrink if it steps
    // toward the origin.
    EXPECT_TRUE(voruziz_zapper_follow_path(ctx, kZapA));
    const auto p = rig.position(kZapA);
    EXPECT_LT(p[0], 30.0f);
    EXPECT_LT(p[1], 40.0f);
}

TEST(VoruzizZapperPath, GoingInWithABadPathStaysPutAndHidesAtTheEnd) {
    ZapperRig rig;
    // The start runs while the path is still good, because a linked zapper without one is removed
    // there. The path is spoiled only afterwards.
    rig.step(kZapC);
    MobyRecord& m = rig.moby(kZapC);
    m.state = zps::kGoingIn;
    // A y of 75 lies between the path's ends at 80 and 72, so a move either way along it would
    // show in the check below.
    m.position = {zpw(50), zpw(75), zpw(0), zpw(1)};
    test::put_i32(m, zpp::kPath, 77);
    // With sequence 2 both playing and requested, and these advance flags, a single update is
    // enough to take the zapper from going in to inside.
    m.anim.current_sequence = m.anim.target_sequence = 2;
    m.anim.advance_flags = 2;
    ServicesContext ctx = rig.v.context();
    voruziz_zapper_update(ctx, kZapC);
    EXPECT_EQ(rig.moby(kZapC).state, zps::kInside);
    EXPECT_EQ(rig.position(kZapC)[1], 75.0f);
    EXPECT_EQ(rig.moby(kZapC).flags & 0x41, 0x41) << "hidden";
}

// ---- The body gate ---------------------------------------------------------------------------

TEST(VoruzizZapperBodyGate, HeldBackItHidesAndWhileWindingUpItIsRemoved) {
    struct Case {
        uint8_t requested;
        bool removed;
    };
    // Requested sequence 5 is the winding up. With it the gate removes the zapper; with sequence 0
    // the zapper is only hidden and its state is kept.
    for (const Case& c : {Case{0, false}, Case{5, true}}) {
        ZapperRig rig;
        rig.step(kZapA);
        MobyRecord& m = rig.moby(kZapA);
        test::put_i32(m, zpp::kBodyGate, 1);
        m.anim.target_sequence = c.requested;
        const uint8_t state = m.state;
        // Emptied so that the check at the end sees only what the gated tick asks for.
        rig.v.level.game.deferred.calls.clear();
        rig.step(kZapA);
        EXPECT_EQ(rig.moby(kZapA).state >= 128, c.removed);
        if (!c.removed) {
            EXPECT_EQ(rig.moby(kZapA).state, state) << "frozen";
            EXPECT_EQ(rig.moby(kZapA).flags & 0x41, 0x41);
            EXPECT_EQ(rig.moby(kZapA).activation_distance, 255);
        }
        EXPECT_TRUE(rig.v.level.game.deferred.calls.empty()) << "no glows";
    }
}

// ---- The beam --------------------------------------------------------------------------------

TEST(VoruzizZapperBeam, SweepsFromMinus30To30DegreesOverItsCountdownThenRecovers) {
    ZapperRig rig;
    rig.step(kZapA);
    MobyRecord& m = rig.moby(kZapA);
    m.state = zps::kFire;
    m.position = {zpw(40), zpw(50), zpw(0), zpw(1)};
    m.rotation.z = zpw(0.0f);
    test::put_f32(m, zpp::kAttackHeading, 0.0f);
    // This is -30 degrees in radians. The sweep covers 60 degrees in 120 ticks, a mean of half a
    // degree or about 0.0087 a tick, so the tolerance of 0.02 used below is worth roughly two
    // ticks.
    test::put_f32(m, zpp::kTorsoYaw, -0.5235988f);
    pvar_write_u16(rig.v.level.table, kZapA, zpp::kBeam, 120);
    // Setting the firing state by hand skips the wind-up, which is where the arc is normally
    // claimed, so the test claims it itself.
    ASSERT_TRUE(voruziz_arcs_claim(rig.v.level.game, kZapA, 1, 0));
    m.anim.target_sequence = 5;
    m.anim.current_sequence = 5;
    uint64_t ticks = 0;
    float first = 0.0f;
    // The limit of 300 turns a beam that does not end into a failed count instead of an endless
    // loop.
    while (rig.moby(kZapA).state == zps::kFire && ticks < 300) {
        rig.step(kZapA);
        if (ticks == 0) first = f32_of(rig.moby(kZapA), zpp::kTorsoYaw);
        ++ticks;
    }
    // A count of 120 gives exactly 120 ticks: the state changes in the same update that uses up
    // the last of it.
    EXPECT_EQ(ticks, 120u);
    EXPECT_EQ(rig.moby(kZapA).state, zps::kRecover);
    EXPECT_NEAR(first, -0.5236f, 0.02f);
    EXPECT_NEAR(f32_of(rig.moby(kZapA), zpp::kTorsoYaw), 0.5236f, 0.02f);
    EXPECT_FALSE(voruziz_arcs_owned(rig.v.level.game, kZapA)) << "the arc is given back";
}

TEST(VoruzizZapperAttack, AStartHoldsTheWholeGroupBack45FramesAndAThirdWaits) {
    struct Case {
        const char* name;
        uint16_t hold_off;
        uint8_t b_state, c_state;
        bool attacks;
    };
    // At most two zappers of a group attack at once, and winding up counts the same as firing, so
    // two busy neighbours keep A out while one does not. The hold-off is lowered before it is
    // tested: 1 becomes 0 and lets the attack through, while 2 becomes 1 and still blocks it.
    const Case cases[] = {
        {"ready", 0, zps::kHunt, zps::kHunt, true},
        {"one other firing", 0, zps::kFire, zps::kHunt, true},
        {"two others attacking", 0, zps::kWindUp, zps::kFire, false},
        {"held back", 2, zps::kHunt, zps::kHunt, false},
        {"held back for its last frame", 1, zps::kHunt, zps::kHunt, true},
    };
    for (const Case& c : cases) {
        ZapperRig rig;
        rig.step(kZapA);
        MobyRecord& m = rig.moby(kZapA);
        m.state = zps::kHunt;
        m.position = {zpw(40), zpw(50), zpw(0), zpw(1)};
        m.rotation.z = zpw(0.0f);
        test::put_f32(m, zpp::kRange, 40.0f);
        pvar_write_u16(rig.v.level.table, kZapA, zpp::kHoldOff, c.hold_off);
        // B and C have not run their own start; here they serve only as group members whose states
        // are counted and whose hold-off is written.
        rig.moby(kZapB).state = c.b_state;
        rig.moby(kZapC).state = c.c_state;
        // A seed whose next draw has bits 16 and 17 clear.
        uint32_t seed = 1;
        while ((rand_step(seed) & 0x30000u) != 0) ++seed;
        // The attack also depends on a random draw, which passes when both bits are clear, one in
        // four of their combinations. Choosing the seed means that a refusal can come only from
        // the hold-off or from the other two zappers.
        rig.v.level.seed = seed;
        ServicesContext ctx = rig.v.context();
        voruziz_zapper_update(ctx, kZapA);
        EXPECT_EQ(rig.moby(kZapA).state == zps::kWindUp, c.attacks) << c.name;
        if (!c.attacks) continue;
        // The attacker gets the hold-off too, not only its neighbours.
        for (const uint64_t r : {kZapA, kZapB, kZapC})
            EXPECT_EQ(pvar_read_u16(rig.v.level.table, r, zpp::kHoldOff), 45) << c.name << " " << r;
        // The beam's count and its arc are both taken at the start of the wind-up, before there is
        // a beam to see.
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, kZapA, zpp::kBeam), 120) << c.name;
        EXPECT_TRUE(voruziz_arcs_owned(rig.v.level.game, kZapA)) << c.name;
    }
}

TEST(VoruzizZapperBeam, TheRayStartsAQuarterAheadOfJoint0AndReaches25) {
    // The beam along y from (40, 50, 1): a wall across it at the case's y is
    // hit (the arc ends there) unless it stands before the ray's start.
    struct Case {
        double wall_y;
        float end_y;
        std::array<float, 2> dir = {0.0f, 1.0f};
        float end_x = 40.0f;
    };
    // The ray starts at y 50.25, so the wall at 50.125 is behind it and is passed over. The reach
    // of 25 is measured from the joint and not from that start: it ends at 75, short of the wall
    // at 76. Along (0.6, 0.8) it ends at 40 + 15 = 55 and 50 + 20 = 70.
    for (const Case& c : {Case{60.0, 60.0f}, Case{50.125, 75.0f}, Case{76.0, 75.0f},
                          Case{90.0, 70.0f, {0.6f, 0.8f}, 55.0f}}) {
        ZapperRig rig;
        rig.step(kZapA);
        test::LevelBuilder b;
        b.floor(0, 30, 0, 30, 0.0);
        const double y = c.wall_y;
        // The collision grid's cells are 4 units wide, so a wall must be filed under the right
        // one: y 60 falls in cell 15, and x 39 to 41 is filed under cell 10.
        const int16_t cy = static_cast<int16_t>(std::floor(y / 4.0));
        b.quad({10, cy, 0}, {39, y, 2}, {41, y, 2}, {41, y, 0}, {39, y, 0});
        // This replaces the rig's level as a whole, which is why the floor is built again beside
        // the wall.
        rig.v.level.world->level = b.build();
        MobyRecord& m = rig.moby(kZapA);
        m.state = zps::kFire;
        // A height of 1 sends the level beam through the middle of the wall, which stands from 0
        // to 2.
        m.position = {zpw(40), zpw(50), zpw(1), zpw(1)};
        m.matrix = {};
        // Elements 4 and 5 hold the beam's direction, and elements 0 and 1 the axis at right
        // angles to it. For (0.6, 0.8) that axis is (0.8, -0.6); for (0, 1) the matrix is the
        // identity.
        m.matrix[0] = zpw(c.dir[1]);
        m.matrix[1] = zpw(-c.dir[0]);
        m.matrix[4] = zpw(c.dir[0]);
        m.matrix[5] = zpw(c.dir[1]);
        m.matrix[10] = zpw(1);
        pvar_write_u16(rig.v.level.table, kZapA, zpp::kBeam, 100);
        ASSERT_TRUE(voruziz_arcs_claim(rig.v.level.game, kZapA, 1, 0));
        ServicesContext ctx = rig.v.context();
        voruziz_zapper_update(ctx, kZapA);
        const std::optional<uint64_t> slot = voruziz_arcs_owned(rig.v.level.game, kZapA);
        ASSERT_TRUE(slot);
        const ArcSlot& arc = rig.v.level.game.arc_records.slots[*slot];
        EXPECT_NEAR(arc.target[1], c.end_y, 1e-3f) << c.wall_y;
        EXPECT_NEAR(arc.target[0], c.end_x, 1e-3f) << c.wall_y;
        EXPECT_EQ(arc.arc_state, 2u) << "first supply";
    }
}

TEST(VoruzizZapperBeam, PitchesDownOnlyWhenAllowedAndAboveItsTarget) {
    struct Case {
        bool allowed;
        float z;
        bool pitches;
    };
    // The hero is at height 0. A zapper at 3 is clearly above its target, while one at 0.05 is too
    // little above it to tilt the beam.
    for (const Case& c : {Case{true, 3.0f, true}, Case{true, 0.05f, false}, Case{false, 3.0f, false}}) {
        ZapperRig rig;
        rig.step(kZapA);
        MobyRecord& m = rig.moby(kZapA);
        m.state = zps::kFire;
        m.position = {zpw(40), zpw(50), zpw(c.z), zpw(1)};
        m.pvars[zpp::kPitchDown] = c.allowed ? 1 : 0;
        pvar_write_u16(rig.v.level.table, kZapA, zpp::kBeam, 120);
        // Twenty ticks give the pitch time to leave zero and are far fewer than the count of 120,
        // so the beam is still out at the check.
        for (int k = 0; k < 20; ++k) rig.step(kZapA);
        EXPECT_EQ(f32_of(rig.moby(kZapA), zpp::kPitch) != 0.0f, c.pitches) << c.allowed << " " << c.z;
    }
}

// ---- Glows -----------------------------------------------------------------------------------

TEST(VoruzizZapperGlows, AskedForOnlyWhileItIsOut) {
    ZapperRig rig;
    rig.step(kZapC);
    ASSERT_EQ(rig.moby(kZapC).state, zps::kInside);
    // The start tick is kept apart from the hidden one, so the next check is about a zapper that
    // is already inside.
    rig.v.level.game.deferred.calls.clear();
    rig.step(kZapC);
    EXPECT_TRUE(rig.v.level.game.deferred.calls.empty()) << "hidden in the linked moby";
    rig.step(kZapA);
    rig.v.level.game.deferred.calls.clear();
    // The white glow: joint 1 (here the zapper's place) pulled 0.5 toward
    // the viewpoint, its w lane twice the joint's less the viewpoint's.
    rig.v.level.view_position = {zpw(40), zpw(44), zpw(8), zpw(0.5f)};
    rig.moby(kZapA).position = {zpw(43), zpw(40), zpw(5), zpw(1)};
    // Freeing every particle first makes sure that the sparks counted below come from this one
    // step.
    for (Particle& p : rig.v.level.particles->particles) p.set_flags(kParticleFreeFlag);
    rig.step(kZapA);
    const MobyRecord& m = rig.moby(kZapA);
    // The place is read after the step, so the expected values follow any move that the step
    // itself made.
    const float px = rig.position(kZapA)[0], py = rig.position(kZapA)[1], pz = rig.position(kZapA)[2];
    const float dx = 40 - px, dy = 44 - py, dz = 8 - pz;
    const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(f32_of(m, zpp::kGlowWhite), px + 0.5f * dx / n, 1e-4f);
    EXPECT_NEAR(f32_of(m, zpp::kGlowWhite + 4), py + 0.5f * dy / n, 1e-4f);
    EXPECT_NEAR(f32_of(m, zpp::kGlowWhite + 8), pz + 0.5f * dz / n, 1e-4f);
    // Twice the joint's w of 1 less the viewpoint's 0.5 gives 1.5.
    EXPECT_EQ(f32_of(m, zpp::kGlowWhite + 12), 1.5f);
    uint64_t sparks = 0;
    for (const Particle& p : rig.v.level.particles->particles) {
        if (p.is_free() || p.type() != 69) continue;
        ++sparks;
        const Ps2Vec q = p.vec4_at(16);
        // The comparison is exact because the sparks start on the joint itself, with no scatter.
        EXPECT_EQ(q.x.to_host(), px);
        EXPECT_EQ(q.y.to_host(), py);
        EXPECT_EQ(q.z.to_host(), pz);
    }
    EXPECT_EQ(sparks, 4u) << "four sparks at joint 1";
    const auto& calls = rig.v.level.game.deferred.calls;
    // The order of the two calls matters: the frame hook stores the viewpoint in the zapper's
    // block, and the drawing call afterwards reads it from there.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, deferred_kind::kFrameHook);
    EXPECT_EQ(calls[1].kind, deferred_kind::kBatches);
    EXPECT_EQ(calls[0].value, kZapGlowsRecord);
    EXPECT_EQ(calls[1].argument, kZapA);
}

// The centre of a drawn quad.
std::array<float, 3> zapper_quad_centre(const FxPrim& q) {
    // The mean of the corners is the centre however the quad is turned, so the same helper serves
    // the flat ground glow and the glows that face the viewpoint.
    std::array<float, 3> c{};
    for (const auto& v : q.corners)
        for (int k = 0; k < 3; ++k) c[k] += v[k] / 4.0f;
    return c;
}

TEST(VoruzizZapperGlows, TheGroundGlowSlidesTowardTheViewpointByAtMost04) {
    // The viewpoint straight along x from the ground glow's centre
    // (40, 50, 0.01), at the distance of the case.
    struct Case {
        float distance;
        float slide;
    };
    // The slide is the distance less 2, held between 0 and 0.4. A distance of 2.2 gives 0.2, 2.4
    // just reaches the limit, and 30 stays at it.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f, 0.0f}, Case{2.0f, 0.0f}, Case{2.2f, 0.2f}, Case{2.4f, 0.4f},
                          Case{30.0f, 0.4f}}) {
        ZapperRig rig;
        MobyRecord& m = rig.moby(kZapA);
        m.position = {zpw(40), zpw(50), zpw(0), zpw(1)};
        ServicesContext ctx = rig.v.context();
        // The viewpoint is put at the glow's own height of 0.01, so the whole slide falls on x.
        ctx.view_position = {zpw(40 + c.distance), zpw(50), zpw(0.01f), zpw(1)};
        // Going through the shared hooks by record number also checks that the number leads to the
        // zapper's own hooks, which the other glow tests call directly.
        unit_frame_hooks_with(default_unit_hooks(), ctx, kZapGlowsRecord, kZapA);
        EXPECT_EQ(f32_of(m, zpp::kViewPoint + 12), 1.0f);
        const std::vector<FxPrimBatch> lists =
            unit_fx_hooks_b_with(default_unit_hooks(), rig.v.level.table, rig.v.level.game, kZapGlowsRecord, kZapA);
        // The first list holds the ground glow alone, and the second the glows on the body.
        ASSERT_EQ(lists.size(), 2u);
        ASSERT_EQ(lists[0].prims.size(), 1u);
        const FxPrim& g = lists[0].prims[0];
        const std::array<float, 3> centre = zapper_quad_centre(g);
        EXPECT_NEAR(centre[0], 40.0f + c.slide, 1e-4f) << c.distance;
        EXPECT_NEAR(centre[1], 50.0f, 1e-4f) << c.distance;
        for (const auto& v : g.corners) {
            EXPECT_NEAR(std::abs(v[0] - centre[0]), 2.0f, 1e-4f) << "a flat 4 x 4 square";
            EXPECT_NEAR(v[2], 0.01f, 1e-6f);
        }
        for (const uint32_t colour : g.colours) EXPECT_EQ(colour, 0x207F6060u);
        for (const FxPrimBatch& b : lists) {
            EXPECT_EQ(b.texture, 11);
            EXPECT_EQ(b.flag_a, 1);
            EXPECT_EQ(b.flag_b, 0);
        }
    }
}

TEST(VoruzizZapperGlows, FiveBodyGlowsFaceTheViewpointAndTheEyesDifferOnlyInPlace) {
    ZapperRig rig;
    MobyRecord& m = rig.moby(kZapA);
    m.position = {zpw(40), zpw(50), zpw(0), zpw(1)};
    // No update runs in this test, so the places that it would have stored are written by hand.
    test::put_vec(m, zpp::kGlowWhite, {40, 50, 2, 1});
    test::put_vec(m, zpp::kGlowRed, {40, 50.5f, 1.5f, 1});
    test::put_vec(m, zpp::kGlowGreen, {40, 49.5f, 1.5f, 1});
    test::put_vec(m, zpp::kEyeA, {40.4f, 50.1f, 2.5f, 1});
    test::put_vec(m, zpp::kEyeB, {40.4f, 49.9f, 2.5f, 1});
    ServicesContext ctx = rig.v.context();
    ctx.view_position = {zpw(60), zpw(50), zpw(2), zpw(1)};
    // This has to run before the drawing call, which takes no context and knows the viewpoint only
    // from the block.
    voruziz_zapper_glows_frame_hook(ctx, kZapA);
    const std::vector<FxPrimBatch> lists = voruziz_zapper_glows_fx(rig.v.level.table, kZapA);
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[1].prims.size(), 5u);
    struct Want {
        std::array<float, 3> centre;
        float half;
        uint32_t colour;
    };
    // The green glow and the eyes are drawn 0.3 nearer the viewpoint (60, 50, 2).
    const auto nearer = [](std::array<float, 3> p) {
        // For the green glow the offset is (20, 0.5, 0.5) with a length of about 20.01, so its
        // centre moves from x 40 to about 40.3.
        const float dx = 60 - p[0], dy = 50 - p[1], dz = 2 - p[2];
        const float n = std::sqrt(dx * dx + dy * dy + dz * dz);
        return std::array<float, 3>{p[0] + 0.3f * dx / n, p[1] + 0.3f * dy / n, p[2] + 0.3f * dz / n};
    };
    // The quads come in a fixed order: white, red, green, then the two eyes. White and red are
    // drawn exactly where they are stored, so they have no shift here.
    const Want want[] = {
        {{40, 50, 2}, 0.4f, 0x80FFFFFFu},
        {{40, 50.5f, 1.5f}, 0.2f, 0x202020FFu},
        {nearer({40, 49.5f, 1.5f}), 0.2f, 0x4020FF20u},
        {nearer({40.4f, 50.1f, 2.5f}), 0.15f, 0x40FF2020u},
        {nearer({40.4f, 49.9f, 2.5f}), 0.15f, 0x40FF2020u},
    };
    for (size_t k = 0; k < 5; ++k) {
        const FxPrim& q = lists[1].prims[k];
        const std::array<float, 3> c = zapper_quad_centre(q);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], want[k].centre[i], 1e-4f) << k << " " << i;
        float span = 0.0f;
        // The viewpoint lies almost straight along x, so a quad facing it spreads over y, and its
        // largest offset there is its half width. The looser tolerance of 1e-3 takes up the slight
        // turn of the glows that are off the axis.
        for (const auto& v : q.corners) span = std::max(span, std::abs(v[1] - c[1]));
        EXPECT_NEAR(span, want[k].half, 1e-3f) << k;
        for (const uint32_t colour : q.colours) EXPECT_EQ(colour, want[k].colour) << k;
    }
}

TEST(VoruzizZapperGlows, AShortBlockOrARowPastTheArrayDrawsAndWritesNothing) {
    ZapperRig rig;
    MobyRecord& m = rig.moby(kZapA);
    // One byte short is the narrowest miss, so it catches a size test that is off by one.
    m.pvars.assign(kZapperBlockBytes - 1, 0);
    ServicesContext ctx = rig.v.context();
    ctx.view_position = {zpw(60), zpw(50), zpw(2), zpw(1)};
    voruziz_zapper_glows_frame_hook(ctx, kZapA);
    EXPECT_EQ(m.pvars.size(), kZapperBlockBytes - 1);
    // The block was filled with zeros, so as many zeros as bytes means that not one byte was
    // changed.
    EXPECT_EQ(std::count(m.pvars.begin(), m.pvars.end(), 0), long(m.pvars.size())) << "nothing written";
    EXPECT_TRUE(voruziz_zapper_glows_fx(rig.v.level.table, kZapA).empty());
    // The table's size is the first row number past its end.
    voruziz_zapper_glows_frame_hook(ctx, rig.v.level.table.size());
    EXPECT_TRUE(voruziz_zapper_glows_fx(rig.v.level.table, rig.v.level.table.size()).empty());
}

TEST(VoruzizZapperGlows, TheViewpointIsMadeFinite) {
    ZapperRig rig;
    ServicesContext ctx = rig.v.context();
    // Infinities become the largest finite float of the same sign, 0x7F7FFFFF or 0xFF7FFFFF. The
    // third lane is a NaN with its sign bit set, and it ends as the negative limit.
    ctx.view_position = {zpw(INFINITY), zpw(-INFINITY), Ps2Float::from_bits(0xFFC00000u), zpw(1)};
    voruziz_zapper_glows_frame_hook(ctx, kZapA);
    EXPECT_EQ(pvar_read_u32(rig.v.level.table, kZapA, zpp::kViewPoint), 0x7F7FFFFFu);
    EXPECT_EQ(pvar_read_u32(rig.v.level.table, kZapA, zpp::kViewPoint + 4), 0xFF7FFFFFu);
    EXPECT_EQ(pvar_read_u32(rig.v.level.table, kZapA, zpp::kViewPoint + 8), 0xFF7FFFFFu);
}

// ---- Headless --------------------------------------------------------------------------------

// The link opens 10 ticks after C wakes it; A is stunned at tick 500, B is
// burst at 700 and A killed at 800.
struct ZapperRun {
    ZapperRig rig;
    // Zero means that the link has not been woken yet.
    uint64_t link_woken = 0;
    // One entry a tick with the states of A, B and C, in that order, taken after everything has
    // been updated.
    std::vector<std::array<uint8_t, 3>> states;
    uint64_t most_attacking = 0;
    uint64_t pieces = 0, sparks = 0;
    void tick(uint64_t t) {
        // Emptying both lists each tick means that the digest counts the calls of the latest tick
        // and not a running total.
        rig.v.level.game.deferred.calls.clear();
        rig.v.level.game.moby_events.clear();
        MobyRecord& l = rig.moby(kZapLink);
        // C puts the link in state 5 to wake it, and the run itself plays the link's part from
        // there: woken at tick 40, for example, it would open with state 6 at tick 50.
        if (l.state == 5 && link_woken == 0) link_woken = t;
        if (l.state == 5 && t >= link_woken + 10) l.state = 6;
        // The hits are laid down before the zappers step, so each is taken in the tick that it is
        // given.
        if (t == 500) zapper_hit(rig, kZapA, 0, 0x10000, 0.3f, 2);
        if (t == 700) zapper_hit(rig, kZapB, 0, 0x810000, 5.0f);
        if (t == 800) zapper_hit(rig, kZapA, 0, 0x10000, 5.0f);
        rig.step_all();
        uint64_t attacking = 0;
        for (const uint64_t r : {kZapA, kZapB, kZapC})
            attacking += rig.moby(r).state == zps::kWindUp || rig.moby(r).state == zps::kFire;
        most_attacking = std::max(most_attacking, attacking);
        MobyArray& tb = rig.v.level.table;
        // The rig has no scheduler, so the pieces and sparks that the deaths leave in the dynamic
        // rows are updated here by hand.
        for (uint64_t r = tb.first_dynamic; r < tb.size(); ++r) {
            if (rig.moby(r).state >= 128) continue;
            ServicesContext ctx = rig.v.context();
            if (rig.moby(r).class_id == kVoruzizDebrisClass && rig.moby(r).pvars.size() >= kDebrisBlockBytes) {
                // The life is read before the update. A new piece still shows its full 200 and is
                // counted then, which relies on the update moving the life off 200 so that the
                // piece is not counted twice.
                pieces += i32_of(rig.moby(r), debris_pvar::kLife) == 200;
                voruziz_debris_update(ctx, r);
            } else if (rig.moby(r).class_id == kVoruzizSparkClass) {
                sparks += i32_of(rig.moby(r), spark_pvar::kLife) == 200;
                voruziz_spark_update(ctx, r);
            }
        }
        states.push_back({rig.moby(kZapA).state, rig.moby(kZapB).state, rig.moby(kZapC).state});
    }
};

// The last hit comes at tick 800, which leaves 400 ticks for A's thrown-back death to play out
// before the final states are checked.
constexpr uint64_t kZapperRunTicks = 1200;

void zapper_digest(Digest& d, const std::unique_ptr<ZapperRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    // Arc ownership and the number of deferred calls are added to the common level fields, so a
    // beam that keeps its arc too long or a missing glow call changes the digest.
    for (const ArcSlot& s : r->rig.v.level.game.arc_records.slots) d.add(s.owner, s.arc_state);
    d.add(r->rig.v.level.game.deferred.calls.size());
}

// These values pin what the run does, not whether it is right. A deliberate change to the zapper's
// moves, to the order of its random draws or to the rig above shifts them as much as a mistake
// would.
const test::GoldenDigests kZapperGoldens[] = {
    {"VoruzizZapper", kZapperRunTicks, 0x431e38e41dbf1a37,
     {0xed64c53ac843d5cc, 0xb09539f45bc3fdb2, 0x13789205ff8eba1f, 0xff289d8bb7dcd8d9, 0x42d618b70d7d5555,
      0x91246dc41b8952b5, 0xeddbd2c997d49569, 0xdd5c33eb46d6fbbe, 0x05ab8f2fe1bc2cf4, 0x9646c53984805e32,
      0xf4e034935781512a, 0x36e153aa0c5af88f, 0x521e77e92fa285ed, 0x8c8167b3ffd9f62e, 0x099bf7f2224900b9,
      0x0543de9ded9caf3a, 0xddc56253be484c61, 0x64e33d231a4d10a2, 0xc4da32ae7655f47e, 0xc39073a76e677a41,
      0x3ce3fc5821dfb88a}},
};

TEST(VoruzizZapperHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ZapperRun>(); };
    const auto tick = [](std::unique_ptr<ZapperRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zapper_digest, kZapperRunTicks);
    // The second run starts from a newly built rig. Comparing the two first tells a run that does
    // not repeat itself from one that repeats but has drifted from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zapper_digest, kZapperRunTicks)));
    EXPECT_TRUE(test::matches_golden(kZapperGoldens, "VoruzizZapper", digests));
}

TEST(VoruzizZapperHeadless, TheRunPassesItsStatesAndNoMoreThanTwoAttackAtOnce) {
    const auto run = std::make_unique<ZapperRun>();
    for (uint64_t t = 0; t < kZapperRunTicks; ++t) run->tick(t);
    // The first argument is a place in the tick's entry and not a row: 0 for A, 1 for B and 2 for
    // C.
    const auto seen = [&](uint64_t who, uint8_t s) {
        return std::any_of(run->states.begin(), run->states.end(), [&](const auto& e) { return e[who] == s; });
    };
    for (const uint8_t s : {zps::kWaiting, zps::kForward, zps::kHunt, zps::kWindUp, zps::kFire, zps::kRecover,
                            zps::kStunned})
        EXPECT_TRUE(seen(0, s)) << "A " << int(s);
    // C is the linked one, so only its list has the inside and coming-out states.
    for (const uint8_t s : {zps::kInside, zps::kComingOut, zps::kForward, zps::kHunt})
        EXPECT_TRUE(seen(2, s)) << "C " << int(s);
    EXPECT_EQ(run->pieces, 2u) << "one piece from each death";
    EXPECT_EQ(run->sparks, 1u) << "a flying spark from the burst";
    EXPECT_GE(run->states.back()[0], 128) << "A exploded";
    EXPECT_GE(run->states.back()[1], 128) << "B burst";
    EXPECT_LE(run->most_attacking, 2u);
    // Without this lower bound the limit of two would also hold for a run in which nobody
    // attacked.
    EXPECT_GE(run->most_attacking, 1u);
}

}  // namespace
}  // namespace qz::game
