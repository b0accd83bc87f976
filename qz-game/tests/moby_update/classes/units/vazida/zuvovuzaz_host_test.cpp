// The level-16 host: the start (arrangement B, its turn and reach), the death
// height that follows the high jump only while it waits, the unit byte's
// three placements (item 31 owned skipping the dialog step), the dialog
// step 3 and the knockback that bring arrangement A, the sequence after a
// step-4 dialog ending with item 31, the hint near it, the attention held
// 120 frames after the hero last moved, the head held while an animation
// plays, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/vazida/zuvovuzaz_host.hpp"

#include <array>
#include <bit>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace zp = zuvovuzaz_host_pvar;
namespace zs = zuvovuzaz_host_state;
namespace zth = creature_host;

// Rows of the six-row arena built below. The two group rows are separate, so a test can tell which
// arrangement is out by looking at one row from each set.
constexpr uint64_t kHostRow = 2, kFirstRow = 3, kSecondRow = 4;
constexpr uint8_t kHostFirstGroup = 5, kHostSecondGroup = 6;

// The host at (110, 110, 8) facing +x on level 16 with talk slot 0, the
// first set naming group 5 (row 3) in its third word and the second set
// group 6 (row 4) in its last; every other group word is -1.
struct HostRig : test::UnitArena {
    // The context keeps a pointer to this member, so a rig has to stay where it was built; a
    // copied or moved rig would still point at the old inventory.
    InventoryCopy inventory;
    // Handed to the context before it is raised, so the first update runs as frame 0 and the third
    // as frame 2.
    uint64_t frame = 0;
    HostRig() : UnitArena(6) {
        game().current_level = 16;
        ctx.inventory = &inventory;
        // Gives indices 0 to 36, enough for item 31 to be read and granted by index.
        game().owned_items.assign(37, 0);
        MobyRecord& m = moby(kHostRow);
        m.class_id = kZuvovuzazHostClass;
        m.state = 0;
        m.pvars.assign(16, 0);
        place(kHostRow, 110, 110, 8);
        pvar_extend(ctx.table, kHostRow, zp::kBlock);
        // Fills the 24 words with -1 before the two group numbers go in; run after them, it would
        // wipe them out. Words are 4 bytes, so offset 8 is the third word and offset 28 the
        // eighth.
        for (uint64_t k = 0; k < 24; ++k) set_i(zp::kFirstGroups + 4 * k, -1);
        set_i(zp::kFirstGroups + 8, kHostFirstGroup);
        set_i(zp::kSecondGroups + 28, kHostSecondGroup);
        talker(kHostRow, zp::kInteraction);
        for (uint64_t r : {kFirstRow, kSecondRow}) {
            moby(r).class_id = 900;
            moby(r).state = 1;
        }
        group(kHostFirstGroup, {kFirstRow});
        group(kHostSecondGroup, {kSecondRow});
        // About 51 units from the host, so a test that does not move the hero gets no talk by
        // accident.
        hero_at(160, 100);
    }
    // Stores the bit pattern of the signed value, so -1 goes in as 0xFFFFFFFF.
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kHostRow, at, std::bit_cast<uint32_t>(v)); }
    void update() {
        // The frame has to be set before the routine runs, since the routine stamps it into the
        // pvars when a dialog step changes.
        ctx.frame = frame++;
        vazida_zuvovuzaz_host_update(ctx, kHostRow);
    }
    uint8_t state() { return moby(kHostRow).state; }
    float death() { return game().level_seed.death_height.to_host(); }
    float f32(uint64_t at) { return zth::pvar_f32(ctx.table, kHostRow, at); }
    // Not the opposite of hidden: a row with always_active at 1 but one of the two low flag bits
    // set is neither. Tests therefore ask for the one they mean instead of negating the other.
    bool shown(uint64_t r) { return moby(r).always_active == 1 && (moby(r).flags & 0x3) == 0; }
    bool hidden(uint64_t r) { return moby(r).always_active == 0 && (moby(r).flags & 0x3) == 0x3; }
    // Counts by kind over the whole queue. The rig does not empty the queue, so counts add up
    // through a test and a second request of a kind shows as 2.
    size_t requests(uint8_t kind) {
        size_t n = 0;
        for (const FlowRequest& q : game().flow_requests) n += q.kind == kind ? 1 : 0;
        return n;
    }
    // The hero placed this frame at (x, y).
    bool placed_at(float x, float y) {
        const HeroSnapshot s = hero_snapshot(ctx);
        // Compares the floats exactly, so the expected points must be the same float literals that
        // the host writes. The mark has to be set as well, or an old position could pass for a
        // placement.
        return s.pose_mark == 1 && s.pose_position[0].to_host() == x && s.pose_position[1].to_host() == y;
    }
};

TEST(ZuvovuzazHost, TheStartTurnsItRoundAndSetsArrangementB) {
    HostRig r;
    r.update();
    EXPECT_EQ(r.state(), zs::kWaiting);
    EXPECT_EQ(r.moby(kHostRow).activation_distance, 255);
    EXPECT_FLOAT_EQ(r.f32(zp::kReach), 3.7f);
    // The start heading keeps the facing from before the turn, 0 here, while the rotation itself
    // goes half a turn round. The talk later uses this stored heading to face the host forward
    // again.
    EXPECT_FLOAT_EQ(r.f32(zp::kStartHeading), 0.0f);
    EXPECT_FLOAT_EQ(r.moby(kHostRow).rotation.z.to_host(), -3.1415927f) << "pi wraps to -pi";
    // Arrangement B hides the first set and shows the second; arrangement A is the reverse.
    EXPECT_TRUE(r.hidden(kFirstRow));
    EXPECT_TRUE(r.shown(kSecondRow));
    EXPECT_EQ(r.moby(kSecondRow).kept_in_grid, 0);
    EXPECT_FLOAT_EQ(r.game().host_arrangement_value.to_host(), 100.0f);
}

TEST(ZuvovuzazHost, TheDeathHeightFollowsTheHighJumpOnlyWhileWaiting) {
    struct Case {
        uint8_t state;
        uint32_t hero_state;
        float death;
    };
    // While the host waits, hero state 15 gives 100 and the other two states give 115. In the
    // moved and after-dialog states the height stays at the 50 written below, even with the hero
    // in state 15.
    const Case cases[] = {
        {zs::kWaiting, 15, 100.0f}, {zs::kWaiting, 0, 115.0f}, {zs::kWaiting, 101, 115.0f},
        {zs::kMoved, 15, 50.0f},    {zs::kAfterDialog, 15, 50.0f},
    };
    for (const Case& c : cases) {
        HostRig r;
        r.update();
        r.moby(kHostRow).state = c.state;
        r.game().flow_mode = 2;  // the dialog state waits
        r.ctx.hero.state = c.hero_state;
        // Differs from both heights the waiting host sets, so an untouched value can be told from
        // a rewritten one.
        r.game().level_seed.death_height = zth::w(50.0f);
        r.update();
        EXPECT_FLOAT_EQ(r.death(), c.death) << int(c.state) << " " << c.hero_state;
        if (c.state == zs::kWaiting) {
            const HeroSnapshot s = hero_snapshot(r.ctx);
            // The waiting host also passes the height on through the hero snapshot, with a flag,
            // so both copies must agree.
            EXPECT_EQ(s.level_value_flag, 1);
            EXPECT_FLOAT_EQ(s.level_value.to_host(), c.death);
        }
    }
}

TEST(ZuvovuzazHost, TheUnitByteMovesTheHeroAndTheItemSkipsTheDialogStep) {
    struct Case {
        uint8_t unit_byte;
        bool owned;
        uint8_t state;
        float x;  // where the hero is put
        uint16_t step;
        uint8_t flag;
    };
    // Byte 3 puts the hero at the lower point and leaves the host moved; bytes 2 and 1 put the
    // hero at the upper point and bring back waiting. Byte 1 also sets dialog step 4 and its flag,
    // unless the item is owned.
    const Case cases[] = {
        {3, false, zs::kMoved, 142.0f, 0, 0},
        {2, false, zs::kWaiting, 120.45f, 0, 0},
        {1, false, zs::kWaiting, 120.45f, 4, 1},
        {1, true, zs::kWaiting, 120.45f, 0, 0},
    };
    for (const Case& c : cases) {
        HostRig r;
        r.update();
        // Starting from moved makes the return to waiting visible as the work of bytes 1 and 2.
        r.moby(kHostRow).state = zs::kMoved;
        // An idle hero would bring the host back to waiting without the byte, and state 22 would
        // knock it back, so either would blur the result.
        r.ctx.hero.state = 5;  // neither idle nor hurt
        // Ownership is set in the hero's own list here, not in the game state's list where the
        // later tests look for the granted item.
        r.ctx.hero.owned_items[kZuvovuzazItem] = c.owned ? 1 : 0;
        r.moby(kHostRow).scene_state = c.unit_byte;
        r.update();
        EXPECT_EQ(r.state(), c.state) << int(c.unit_byte);
        // The byte is used up in the same update, so one setting moves the hero once.
        EXPECT_EQ(r.moby(kHostRow).scene_state, 0);
        EXPECT_TRUE(r.placed_at(c.x, c.x == 142.0f ? 90.35f : 286.95f)) << int(c.unit_byte);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kHostRow, zp::kCurrentStep), c.step) << int(c.unit_byte) << c.owned;
        EXPECT_EQ(r.ctx.table[kHostRow].pvars[zp::kDialogFlag], c.flag);
        const HeroSnapshot s = hero_snapshot(r.ctx);
        EXPECT_EQ(s.flag_word, c.unit_byte == 3 ? 1u : 0u) << "the way back only from the lower point";
        if (c.unit_byte == 3) {
            // The extra bytes hold two floats, low byte first: bytes 0 to 3 are x and 4 to 7 are
            // y. Together they name the upper point, while the hero has just been put at the lower
            // one.
            uint32_t x = 0, y = 0;
            for (size_t k = 0; k < 4; ++k) {
                x |= uint32_t{s.flag_extra[k]} << (8 * k);
                y |= uint32_t{s.flag_extra[4 + k]} << (8 * k);
            }
            EXPECT_EQ(std::bit_cast<float>(x), 120.45f);
            EXPECT_EQ(std::bit_cast<float>(y), 286.95f);
            EXPECT_EQ(s.copied_vector, zth::point(119.5f, 0.0f, 0.0f, -3.14f)) << "z, then the rotations";
        }
        if (c.unit_byte != 3) {
            EXPECT_TRUE(r.shown(kSecondRow));
        }
    }
}

TEST(ZuvovuzazHost, DialogStepThreeAndTheKnockbackBringArrangementA) {
    for (const bool step3 : {true, false}) {
        HostRig r;
        r.update();
        r.update();  // the interaction block set up
        // Byte 2 alone would send the hero to the upper point and leave the host waiting. With it
        // set, the test shows that both step 3 and the knockback take precedence over it.
        r.moby(kHostRow).scene_state = 2;
        if (step3)
            pvar_write_u16(r.ctx.table, kHostRow, zp::kCurrentStep, 3);
        else
            r.ctx.hero.state = 22;
        r.update();
        // The knockback leaves the byte as it was, so it is still 2 after that pass.
        EXPECT_EQ(r.moby(kHostRow).scene_state, step3 ? 0 : 2) << "dialog step 3 clears the unit byte";
        EXPECT_EQ(r.state(), zs::kMoved) << step3;
        EXPECT_TRUE(r.shown(kFirstRow));
        EXPECT_TRUE(r.hidden(kSecondRow));
        EXPECT_FLOAT_EQ(r.death(), 74.0f);
        EXPECT_FLOAT_EQ(r.game().host_arrangement_value.to_host(), 76.0f);
        // Both ways bring the moved state and arrangement A, but the knockback does not place the
        // hero.
        EXPECT_EQ(r.placed_at(142.0f, 90.35f), step3);
        if (step3) {
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kHostRow, zp::kCurrentStep), 2);
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kHostRow, zp::kPreviousStep), 3);
            // This is the third update of the rig, which runs as frame 2.
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kHostRow, zp::kStepFrame), 2u);
        }
        // The idle hero brings arrangement B back.
        r.ctx.hero.state = 0;
        r.update();
        EXPECT_EQ(r.state(), zs::kWaiting);
        EXPECT_TRUE(r.hidden(kFirstRow));
    }
}

TEST(ZuvovuzazHost, AStepFourDialogEndsWithTheSequenceAndItem31) {
    HostRig r;
    r.update();
    // Two units from the host, inside the 3.7 reach, and with the rig's own talk tables no press
    // is needed.
    r.hero_at(112, 110);
    r.update();
    ASSERT_EQ(r.state(), zs::kAfterDialog);
    EXPECT_EQ(r.game().front_point.set, 1u);
    EXPECT_FLOAT_EQ(r.game().front_point.position[0], 113.5f) << "3.5 ahead along the start heading";
    EXPECT_FLOAT_EQ(r.moby(kHostRow).rotation.z.to_host(), 0.0f);
    // Moved away again so that the hero's nearness cannot start another talk while the test
    // follows the sequence.
    r.hero_at(160, 100);
    r.game().flow_mode = 2;
    r.update();
    EXPECT_EQ(r.state(), zs::kAfterDialog) << "waits while the dialog plays";
    r.game().flow_mode = 0;
    // Written by hand to stand for a dialog that ended on step 4; that previous step is what makes
    // the host ask for the sequence once the flow mode is back at 0.
    pvar_write_u16(r.ctx.table, kHostRow, zp::kPreviousStep, 4);
    r.update();
    EXPECT_EQ(r.state(), zs::kAfterSequence);
    EXPECT_EQ(r.requests(10), 1u);
    // Any wait for the sequence must hold back the item too: it is granted only after the mode
    // returns to 0, together with the request of kind 5.
    r.game().flow_mode = 3;
    r.update();
    EXPECT_EQ(r.game().owned_items[kZuvovuzazItem], 0);
    r.game().flow_mode = 0;
    r.update();
    EXPECT_EQ(r.state(), zs::kWaiting);
    EXPECT_EQ(r.game().owned_items[kZuvovuzazItem], 1);
    EXPECT_EQ(r.requests(5), 1u);
}

// A script whose entries wait for the press: entry 0 leads to 4, which
// stays. The hero stands 2 units east, facing the host. The first talk
// comes to entry 4; the second grants item 31 after its sequence. After
// that the host waits: no talk and no second sequence however long the
// hero stands there without a press, until the next press.
TEST(ZuvovuzazHost, AfterTheGrantOnlyAPressStartsTheNextTalk) {
    HostRig r;
    // Edits a copy and then swaps the pointer, so the tables the rig was given, which may be
    // shared, stay unchanged.
    auto tables = std::make_shared<TalkTables>(*r.game().level_tables);
    const auto line = [](uint16_t next) { return InteractionEntry{0, -1, next, 0, 0, 0, 0, 0}; };
    tables->node_lists = {{line(4), line(2), line(3), line(4), line(4)}};
    r.game().level_tables = tables;
    r.update();
    r.hero_at(112, 110);
    r.ctx.hero.rotation.z = Ps2Float::from_host(3.1415927f);
    const auto tick = [&r](bool press) {
        // Sets the pad on every tick, so a press lasts exactly one tick and is released by the
        // next.
        r.game().pad_bits = press ? kInteractButton : 0;
        r.update();
        return r.state();
    };
    ASSERT_EQ(tick(false), zs::kWaiting) << "no talk without the press";
    ASSERT_EQ(tick(true), zs::kAfterDialog);
    // With the flow mode at 0 the dialog counts as over on the next tick, so each talk lasts one
    // tick here.
    ASSERT_EQ(tick(false), zs::kWaiting);
    EXPECT_EQ(r.requests(10), 0u) << "entry 0 asks for no sequence";
    ASSERT_EQ(tick(true), zs::kAfterDialog);
    ASSERT_EQ(tick(false), zs::kAfterSequence);
    ASSERT_EQ(tick(false), zs::kWaiting);
    ASSERT_EQ(r.game().owned_items[kZuvovuzazItem], 1);
    for (int k = 0; k < 600; ++k) ASSERT_EQ(tick(false), zs::kWaiting) << "tick " << k << " after the grant";
    EXPECT_EQ(r.requests(10), 1u);
    EXPECT_EQ(r.requests(5), 1u);
    EXPECT_EQ(tick(true), zs::kAfterDialog) << "a press talks again";
    // Owning the item does not stop the sequence from being asked for; the talk is still at entry
    // 4, and that alone brings a second request.
    EXPECT_EQ(tick(false), zs::kAfterSequence) << "still at entry 4, it asks for its sequence again";
    EXPECT_EQ(r.requests(10), 2u);
}

TEST(ZuvovuzazHost, TheHintComesNearItWithoutItem30UnlessShownLately) {
    struct Case {
        float hero_x;
        bool owns_30;
        uint16_t stamp;  // slot 135's
        bool queued;
        uint32_t clock = 6000;
    };
    // A stamp counts steps of 600 on the clock. Stamp 8 is 4800, so at 5880 it is 1080 old and
    // holds the hint back, while at 5890 it is 1090 old and lets it through. Stamp 9 at 6000 is
    // only 600 old. At x 114 the hero is 4 units off, past the reach.
    const Case cases[] = {
        {112.0f, false, 0, true},         {112.0f, true, 0, false},        {114.0f, false, 0, false},
        {112.0f, false, 9, false},        {112.0f, false, 8, true},
        {112.0f, false, 8, false, 5880},  // 1,080 frames since: still lately
        {112.0f, false, 8, true, 5890},
    };
    for (const Case& c : cases) {
        HostRig r;
        r.update();
        r.ctx.hero.state = 5;
        r.inventory.bytes[kZuvovuzazHintItem] = c.owns_30 ? 1 : 0;
        r.game().help_state.progress.play_time = c.clock;
        HintSlot s = help_record_slot(r.game(), 135);
        s.stamp = c.stamp;
        // The slot was read out by value, so the changed stamp has no effect until it is stored
        // back.
        help_record_store(r.game(), 135, s);
        r.hero_at(c.hero_x, 110);
        r.ctx.hero.rotation.z = zth::w(3.1415927f);  // turned away: no talk
        r.update();
        EXPECT_EQ(r.game().help_state.reset_word == 16003, c.queued) << c.hero_x << c.owns_30 << c.stamp << " " << c.clock;
        if (c.stamp == 9) {
            // A hint held back as too recent still has its stamp moved on: 6000 / 600 gives 10.
            EXPECT_EQ(help_record_slot(r.game(), 135).stamp, 10) << "raised to the clock's minute";
        }
    }
}

TEST(ZuvovuzazHost, AHeroStandingStillInFrontKeepsItsAttentionFor120Frames) {
    HostRig r;
    r.update();
    r.update();
    // The start left the host facing -pi, with its back to where the hero is about to stand;
    // heading 0 puts the hero in front.
    r.moby(kHostRow).rotation.z = zth::w(0.0f);
    // Five units ahead and two to the left, about 5.4 away and so past the 3.7 reach. The angle to
    // the hero is about 0.38 radians, which is why a yaw above 0.2 shows a real turn.
    r.hero_at(115, 112);
    r.ctx.hero.frame_displacement = zth::point(0.05f, 0, 0);
    r.update();
    EXPECT_EQ(zth::pvar_i32(r.ctx.table, kHostRow, zp::kWatch), 120);
    r.ctx.hero.frame_displacement = zth::point(0, 0, 0);
    // The watch starts at 120 and drops by one per update once the hero is still, so 119 updates
    // leave 1 and the next one ends it.
    for (int k = 0; k < 119; ++k) r.update();
    EXPECT_EQ(zth::pvar_i32(r.ctx.table, kHostRow, zp::kWatch), 1);
    // The head's yaw (its current angle) turned toward the hero on its left.
    EXPECT_GT(r.f32(zp::kHead + 72), 0.2f);
    r.update();
    EXPECT_EQ(zth::pvar_i32(r.ctx.table, kHostRow, zp::kWatch), 0);
}

TEST(ZuvovuzazHost, WhileAnAnimationPlaysTheHeadKeepsItsAnglesAndDrawsNothing) {
    HostRig r;
    r.update();
    r.update();
    r.moby(kHostRow).rotation.z = zth::w(0.0f);
    r.hero_at(115, 112);
    r.ctx.hero.frame_displacement = zth::point(0.05f, 0, 0);
    // The displacement stays set, so each of these updates renews the watch while the head has
    // time to turn.
    for (int k = 0; k < 30; ++k) r.update();
    const float turned = r.f32(zp::kHead + 72);
    ASSERT_GT(turned, 0.2f);
    r.moby(kHostRow).anim.target_sequence = 2;
    r.ctx.hero.frame_displacement = zth::point(0, 0, 0);
    // Holds the timer at 0 so that it does not have to run down first; the seed then shows whether
    // a new point was drawn, since a draw changes it.
    pvar_write_u32(r.ctx.table, kHostRow, zp::kGlanceTimer, 0);
    const uint32_t seed = r.ctx.seed;
    r.update();
    EXPECT_EQ(r.ctx.seed, seed) << "no look point drawn";
    // Without the animation the standing hero would have brought it down to 119.
    EXPECT_EQ(zth::pvar_i32(r.ctx.table, kHostRow, zp::kWatch), 120) << "the watch left alone";
    EXPECT_EQ(zth::pvar_i32(r.ctx.table, kHostRow, zp::kGlanceTimer), 0);
    const float eased = r.f32(zp::kHead + 72);
    EXPECT_LT(eased, turned) << "it eases back with nothing to aim at";
    EXPECT_GT(eased, 0.9f * turned) << "slowly, at the rate 0.02";
}

TEST(ZuvovuzazHost, ANewLookPointTakesTheHostsFourthWord) {
    HostRig r;
    r.update();
    r.moby(kHostRow).position.w = zth::w(1.5f);
    // The timer runs out in the next update, which draws a new point and sets a new wait of at
    // least 180.
    pvar_write_u32(r.ctx.table, kHostRow, zp::kGlanceTimer, 1);
    const uint32_t seed = r.ctx.seed;
    r.update();
    EXPECT_NE(r.ctx.seed, seed);
    EXPECT_GE(zth::pvar_i32(r.ctx.table, kHostRow, zp::kGlanceTimer), 180);
    EXPECT_EQ(r.f32(zp::kGlance + 12), 1.5f);
}

TEST(ZuvovuzazHost, ItTakesItsShadowOnlyInViewWithin28UnitsOfTheView) {
    struct Case {
        uint8_t in_view;
        float dz;  // the view straight above it
        uint8_t shadow;
    };
    const Case cases[] = {{1, 27.9f, 22}, {1, 28.1f, 0}, {1, 33.0f, 0}, {0, 5.0f, 0}};
    for (const Case& c : cases) {
        HostRig r;
        // Set before the first update, because the shadow is already decided in that one.
        r.moby(kHostRow).always_active = c.in_view;
        r.ctx.view_position = zth::point(110, 110, 8 + c.dz, 1);
        r.update();
        EXPECT_EQ(r.moby(kHostRow).shadow_byte, c.shadow) << int(c.in_view) << " " << c.dz;
    }
}

TEST(ZuvovuzazHost, ATallyPast4499RaisesFlag26AndIsKeptOnceAsTheBest) {
    struct Case {
        int32_t tally, best_before, best_after;
        bool raised;
    };
    // The best is replaced only while it is still below 4500: 6000 over 4499 is kept, but 6000
    // over 4500 is not. The flag goes up in both cases, as it depends on the tally alone.
    const Case cases[] = {{4499, 0, 0, false}, {4500, 0, 4500, true}, {6000, 4499, 6000, true}, {6000, 4500, 4500, true}};
    for (const Case& c : cases) {
        HostRig r;
        r.update();
        r.moby(kHostRow).state = zs::kMoved;
        r.ctx.hero.state = 5;
        r.ctx.hero.host_tally = c.tally;
        r.game().host_best = c.best_before;
        r.update();
        EXPECT_EQ(r.game().host_best, c.best_after) << c.tally << " " << c.best_before;
        // The flag list may be shorter than 27 entries, so its size is checked before indexing,
        // and a short list counts as not raised.
        const bool raised = r.game().story_flags.size() > 26 && r.game().story_flags[26] != 0;
        EXPECT_EQ(raised, c.raised) << c.tally;
    }
}

TEST(ZuvovuzazHost, TheRowLeavesTheStandIn) {
    // Compares function addresses, so the registry row must lead to the same routine the rig calls
    // directly.
    EXPECT_EQ(test::only_row_routine("U538 1455"), &vazida_zuvovuzaz_host_update);
}

// The host waits, is knocked back (arrangement A at tick 40, idle again at
// 60), sends the hero up and down by its unit byte (ticks 120 and 180), has
// a step-4 talk at 240 that ends at 300, the sequence over at 360 with the
// item, while the hero walks about in front of it and away.
struct HostRun : HostRig {
    void tick(uint64_t t) {
        const bool near = (t >= 200 && t < 260) || (t >= 400 && t < 430);
        // Near the host, x runs from 112 to 112.98 and starts over every 50 ticks, staying inside
        // the reach.
        hero_at(near ? 112.0f + 0.02f * float(t % 50) : 160.0f, near ? 110.0f : 100.0f);
        // Every seventh near tick reports no movement, so the watch is both renewed and counted
        // down during the run.
        ctx.hero.frame_displacement = zth::point(near && t % 7 != 0 ? 0.05f : 0.0f, 0, 0);
        // State 22 holds from tick 40 to 59, then 5 from 60 to 69, which lets the moved state last
        // until the idle hero returns at 70. Ticks 100 to 109 are the high jump.
        ctx.hero.state = (t >= 40 && t < 60) ? 22 : ((t >= 100 && t < 110) ? 15 : (t < 60 || t >= 70 ? 0 : 5));
        if (t == 120) moby(kHostRow).scene_state = 1;
        if (t == 180) moby(kHostRow).scene_state = 3;
        if (t == 300) {
            game().interaction_lock = 1;
            game().flow_mode = 2;
        }
        if (t == 301) {
            game().flow_mode = 0;
            pvar_write_u16(ctx.table, kHostRow, zp::kPreviousStep, 4);
        }
        if (t == 310) game().flow_mode = 1;
        if (t == 360) game().flow_mode = 0;
        moby(kHostRow).anim.target_sequence = (t >= 500 && t < 530) ? 3 : 0;
        // Comes last so that the host sees this tick's inputs and not those of the tick before.
        update();
    }
};

// These values depend on the script in HostRun::tick and on the fields the digest adds, including
// their order; a change to any of these calls for new values even if the host behaves the same.
const test::GoldenDigests kHostGoldens[] = {
    {"HostRun", 600, 0x60e0d7c0dd96ede7,
     {0x1da5c53984160387, 0xa61fb16841e5e758, 0xbfbec777586e6f38, 0xeb08c0842bbffa98, 0xb5a569b645938bdf,
      0x036dc2c427119ef4, 0x1a6a70103f5e2b2f, 0xd4fca1249c834f54, 0xe3e5b9af14493a22, 0xd00042db80a2c985,
      0x84a1daf6c65af6ac}},
};

TEST(ZuvovuzazHostHeadless, KnockbackPlacementsTalkAndItemRunRepeatablyAndAsPinned) {
    HostRun probe;
    std::array<bool, 5> visited{};
    for (uint64_t t = 0; t < 600; ++t) {
        probe.tick(t);
        // The state is read after the update, so state 0, left during the first update, is not
        // seen. The size check keeps an unexpected state from writing past the array.
        if (probe.state() < visited.size()) visited[probe.state()] = true;
    }
    EXPECT_EQ(visited, (std::array<bool, 5>{false, true, true, true, true})) << "the start lasts its first tick";
    EXPECT_EQ(probe.game().owned_items[kZuvovuzazItem], 1);
    // Each run gets a fresh rig on the heap, so nothing carries over and the context's inventory
    // pointer stays valid.
    auto build = [] { return std::make_unique<HostRun>(); };
    auto tick = [](std::unique_ptr<HostRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<HostRun>& v) {
        for (uint64_t s : {kHostRow, kFirstRow, kSecondRow}) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.always_active, m.scene_state,
                  m.manipulators);
        }
        const GameState& g = v->game();
        d.add(g.level_seed.death_height, g.host_arrangement_value, g.host_best, uint64_t{g.flow_requests.size()},
              g.front_point.set, g.message_seq, g.help_state.reset_word, uint64_t{g.owned_items[kZuvovuzazItem]},
              v->ctx.seed);
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    // Repeating the run separates two kinds of failure: a difference here means the run depends on
    // something outside the rig, while a mismatch with the pinned values alone means the behaviour
    // changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kHostGoldens, "HostRun", digests));
    // A run in which almost nothing happened would also repeat perfectly, so the digests must show
    // enough different states.
    EXPECT_GT(test::distinct_digests(digests), 100u) << test::distinct_digests(digests);
}

}  // namespace
}  // namespace qz::game
