// The level-2 arm platform: it follows its arm's joint, waits for its group,
// sets off to a hero far above or below, carries a rider once until he
// steps off and on again, freezes the arm over a hero caught beneath it and
// rests at the end of the arm's cycle; a headless run, pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ap = vazera_arm_pvar;

// Rows in the level's moby table. The platform's carrier word holds the arm's row, so kArm is both
// an index here and the value written to the platform's block.
constexpr uint64_t kPlatform = 1, kArm = 2;
constexpr uint16_t kArmClass = 789;
constexpr uint8_t kArmGroup = 4;

// A platform on the arm at (30, 30, 10), its group not released.
struct ArmRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    LevelGroupRecords groups;
    uint64_t frame = 1;
    ArmRig() {
        groups.level = level.game.current_level;
        level.classes->data[kArmClass] = test::creature_class_data(14, 4);
        MobyRecord& arm = level.table.records[kArm];
        arm.class_id = kArmClass;
        arm.state = 1;
        arm.position = {f(30), f(30), f(10), f(1)};
        // The freeze shows in this speed: 1 while the arm runs, 0 while a hero holds it still. It
        // starts at 1 so that a drop to 0 can only come from an update.
        arm.anim.speed = f(1.0f);
        MobyRecord& p = level.table.records[kPlatform];
        p.class_id = kVazeraArmPlatformClass;
        p.state = 0;
        p.respawn_group = kArmGroup;
        p.pvars.assign(ap::kBlock, 0);
        pvar_write_u32(level.table, kPlatform, ap::kCarrier, kArm);
        // All bits set reads back as -1, the value for no sound held. A zeroed block would hold 0
        // here, which the tests count as a held voice.
        pvar_write_u32(level.table, kPlatform, ap::kVoice, 0xFFFFFFFFu);
        // About 42 from the arm in x and y, too far for the height rule, so the platform stays at
        // rest until a test moves the hero or stands him on it.
        hero_at(0, 0, 0);
    }
    MobyRecord& platform() { return level.table.records[kPlatform]; }
    MobyRecord& arm() { return level.table.records[kArm]; }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1)}; }
    // A rider is known by the kind and row of his ground hit, not by his position. This leaves his
    // position alone, so a test can set the two apart.
    void stand_on(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kPlatform : 0;
    }
    void update(bool cycle_ended = false) {
        // Written afresh before each update, so an ended cycle lasts for one update and the next
        // plain update() clears it.
        arm().anim.advance_flags = cycle_ended ? 2 : 0;
        ServicesContext ctx = level.context(frame++);
        // The context is built anew for each update, so the group records have to be attached each
        // time.
        ctx.level_groups = &groups;
        vazera_arm_platform_update(ctx, kPlatform);
    }
    // Released and resting in `state` (3 low, 5 high).
    void rest(uint8_t state) {
        // The release comes first, then two updates: the first takes state 0 to 1, the second 1 to
        // 5. Only then is the state overwritten. The arm keeps target sequence 3 from the set-up
        // even when the forced state is 3.
        groups.states[kArmGroup] = 255;
        update();
        update();
        platform().state = state;
    }
    // Needs at least one event in the list; back() on an empty one is undefined.
    const MobyEvent& last_event() { return level.game.moby_events.back(); }
};

// The first update does the set-up and ends in state 1 even when the group is already released;
// the release shows at the second, as state 5. Only 255 in the group table counts as released, 254
// does not, and a flow request of kind 2 for the group does the same as 255.
TEST(VazeraArmPlatform, FollowsItsArmAndWaitsForItsGroup) {
    struct Case {
        const char* what;
        uint8_t table;
        bool request;
        bool released;
    };
    for (const Case& c : {Case{"waiting", 0, false, false}, Case{"released earlier", 255, false, true},
                          Case{"released now", 0, true, true}, Case{"state 254", 254, false, false}}) {
        ArmRig rig;
        rig.groups.states[kArmGroup] = c.table;
        if (c.request) rig.level.game.flow_requests.push_back({2, kArmGroup, 0});
        rig.update();
        EXPECT_EQ(rig.platform().state, 1) << c.what;
        EXPECT_EQ(rig.arm().anim.target_sequence, 3) << "the arm rests high";
        EXPECT_EQ(rig.platform().position, rig.arm().position) << "on the arm's joint";
        // Moved by (1, 0, 2) between two updates. The ride record must hold that step, 31 - 30 = 1
        // and 12 - 10 = 2, and not the new place.
        rig.arm().position = {f(31), f(30), f(12), f(1)};
        rig.update();
        EXPECT_EQ(rig.platform().state, c.released ? 5 : 1) << c.what;
        EXPECT_EQ(rig.platform().position, rig.arm().position);
        EXPECT_EQ(pvar_read_word(rig.level.table, kPlatform, ap::kRide + 16), f(1.0f)) << "the ride record's x";
        EXPECT_EQ(pvar_read_word(rig.level.table, kPlatform, ap::kRide + 24), f(2.0f)) << "the ride record's z";
    }
    // Neither value names a usable arm row. The update must leave before it writes anything, so
    // the state stays 0 and the position all zero.
    for (uint32_t carrier : {3u, 0xFFFFFFFFu}) {
        ArmRig bad;
        pvar_write_u32(bad.level.table, kPlatform, ap::kCarrier, carrier);
        bad.update();
        EXPECT_EQ(bad.platform().state, 0) << "no carrier: nothing";
        EXPECT_EQ(bad.platform().position, Ps2Vec{});
    }
    ArmRig short_block;
    short_block.platform().pvars.resize(ap::kBlock - 1);
    short_block.update();
    EXPECT_EQ(short_block.platform().state, 0) << "a block of 167 bytes: nothing";
}

// Each row gives the rest state, the hero's offset from the platform and what must follow. A low
// platform (3) only goes up and a high one (5) only down, so 6 below the low rest or 6 above the
// high one does nothing. The rows put the limits between 4.5 and 5.5 above, 4.9 and 5.5 below, and
// 10 and 15.2 aside. A sound of -1 means no event.
TEST(VazeraArmPlatform, ARestingPlatformSetsOffToAHeroFarAboveOrBelow) {
    struct Case {
        uint8_t rest;
        float dx, dz;
        uint8_t state;
        uint8_t sequence;
        int32_t sound;
    };
    const Case cases[] = {
        {3, 0, 5.5f, 4, 2, 0},   {3, 10, 5.5f, 4, 2, 0},  {3, 0, 4.5f, 3, 3, -1}, {3, 0, -6.0f, 3, 3, -1},
        {3, 15.2f, 5.5f, 3, 3, -1}, {5, 0, -5.5f, 2, 0, 2},  {5, 0, 6.0f, 5, 3, -1}, {5, 0, -4.9f, 5, 3, -1},
    };
    for (const Case& c : cases) {
        ArmRig rig;
        rig.rest(c.rest);
        // Counted after rest(), so events from the set-up do not enter the comparison.
        const size_t events = rig.level.game.moby_events.size();
        rig.hero_at(30.0f + c.dx, 30.0f, 10.0f + c.dz);
        rig.update();
        EXPECT_EQ(rig.platform().state, c.state) << int(c.rest) << " " << c.dx << " " << c.dz;
        if (c.sound < 0) {
            EXPECT_EQ(rig.arm().anim.target_sequence, 3) << "still the rest it was given";
            EXPECT_EQ(rig.level.game.moby_events.size(), events);
        } else {
            // Setting off changes the current sequence at once, while a rest only names a target
            // sequence; hence the different field in each branch.
            EXPECT_EQ(rig.arm().anim.current_sequence, c.sequence) << "set to its frame 0";
            ASSERT_EQ(rig.level.game.moby_events.size(), events + 1);
            EXPECT_EQ(rig.last_event().sound, 4);
            EXPECT_EQ(rig.last_event().kind, uint32_t(c.sound));
            EXPECT_EQ(rig.last_event().slot, kArm) << "the arm sounds";
            // The voice is kept so that the sound can be released when the arm stops or freezes.
            EXPECT_NE(static_cast<int32_t>(pvar_read_u32(rig.level.table, kPlatform, ap::kVoice)), -1);
        }
    }
}

// A rider is carried once: at the end of the arm's cycle the platform rests
// with its ride-done byte set and will not carry him back until he has
// stepped off and on again.
TEST(VazeraArmPlatform, CarriesARiderOnceUntilHeStepsOffAndOn) {
    ArmRig rig;
    rig.rest(5);
    // Level with the platform, so the height rule cannot start it and only standing on it can.
    rig.hero_at(30, 30, 10);
    rig.stand_on(true);
    rig.update();
    EXPECT_EQ(rig.platform().state, 2) << "down with its rider";
    rig.update();
    EXPECT_EQ(rig.platform().state, 2);
    const size_t releases = rig.level.rig->log.count("sound.release");
    rig.update(true);
    EXPECT_EQ(rig.platform().state, 3) << "the arm's cycle ended";
    EXPECT_EQ(rig.platform().scene_state, 1) << "ride done";
    EXPECT_EQ(rig.arm().anim.target_sequence, 1) << "the arm rests low";
    EXPECT_EQ(rig.last_event().sound, 3);
    EXPECT_EQ(rig.last_event().kind, 0u);
    EXPECT_EQ(rig.level.rig->log.count("sound.release"), releases + 1);
    EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(rig.level.table, kPlatform, ap::kVoice)), -1);
    for (int i = 0; i < 5; ++i) rig.update();
    EXPECT_EQ(rig.platform().state, 3) << "not carried back while he stays on";
    rig.stand_on(false);
    rig.update();
    EXPECT_EQ(rig.platform().scene_state, 0) << "he stepped off";
    EXPECT_EQ(rig.platform().state, 3);
    rig.stand_on(true);
    rig.update();
    EXPECT_EQ(rig.platform().state, 4) << "and on again: up";
    EXPECT_EQ(rig.arm().anim.current_sequence, 2);
    rig.update(true);
    EXPECT_EQ(rig.platform().state, 5);
    EXPECT_EQ(rig.last_event().sound, 1);
    // Standing on another moby counts as off; a held ride does not carry.
    ArmRig held;
    held.rest(5);
    held.stand_on(true);
    // The hero is still at the origin, so only the ground hit could set this platform off. The
    // hold blocks it first; then the hold is lifted and the kind alone is wrong, the row still
    // naming the platform.
    held.level.hero.ground_hold = 1;
    held.update();
    EXPECT_EQ(held.platform().state, 5);
    held.level.hero.ground_hold = 0;
    held.level.hero.ground_hit_kind = 2;
    held.update();
    EXPECT_EQ(held.platform().state, 5) << "a ground kind other than 1";
}

// A hero more than 1.5 under a moving platform and within 1.5 of it (in x
// and y) freezes the arm; it moves on once he is above platform - 1.25 or
// more than 2.0 away.
TEST(VazeraArmPlatform, AHeroBeneathFreezesTheArm) {
    struct Case {
        const char* what;
        float dx, dz;
        bool freezes;
    };
    for (const Case& c : {Case{"1.6 under", 0, -1.6f, true}, Case{"1.4 under", 0, -1.4f, false},
                          Case{"1.6 under, 1.6 aside", 1.6f, -1.6f, false}}) {
        ArmRig rig;
        rig.rest(5);
        // 8 below the high rest, which sends the platform down into state 2, as the freeze needs a
        // moving one.
        rig.hero_at(30, 30, 2);
        rig.update();
        ASSERT_EQ(rig.platform().state, 2);
        rig.hero_at(30.0f + c.dx, 30, 10.0f + c.dz);
        const size_t releases = rig.level.rig->log.count("sound.release");
        rig.update();
        EXPECT_EQ(rig.arm().anim.speed.to_host(), c.freezes ? 0.0f : 1.0f) << c.what;
        EXPECT_EQ(rig.level.rig->log.count("sound.release"), releases + (c.freezes ? 1 : 0)) << c.what;
        if (!c.freezes) continue;
        rig.update();
        EXPECT_EQ(rig.arm().anim.speed.to_host(), 0.0f) << "still frozen";
        struct Leave {
            float dx, dz;
            bool moves;
        };
        // Both limits are strict: exactly 1.25 under or 2.0 away still holds the arm. At 1.9 aside
        // he is too far out to start a freeze but not far enough to end one.
        for (const Leave& l : {Leave{0, -1.3f, false}, Leave{0, -1.25f, false}, Leave{0, -1.2f, true},
                               Leave{1.9f, -1.6f, false}, Leave{2.0f, -1.6f, false}, Leave{2.1f, -1.6f, true}}) {
            // Frozen again by hand, since an earlier row may have set the arm moving.
            rig.arm().anim.speed = f(0.0f);
            rig.hero_at(30.0f + l.dx, 30, 10.0f + l.dz);
            const size_t events = rig.level.game.moby_events.size();
            rig.update();
            const bool beneath = l.dz < -1.5f && l.dx < 1.5f;
            EXPECT_EQ(rig.arm().anim.speed.to_host(), l.moves && !beneath ? 1.0f : 0.0f) << l.dx << " " << l.dz;
            EXPECT_EQ(rig.level.game.moby_events.size(), events + (l.moves ? 1 : 0));
            if (l.moves) {
                EXPECT_EQ(rig.last_event().kind, 2u) << "the downward sound again";
            }
        }
    }
}

// ---- Headless ----------------------------------------------------------------

// Released at tick 30; the hero rides it down (its arm's cycle lasting 90
// ticks), steps off, walks under it on its way up at tick 250 and away at
// 300; at 400 he stands far above the resting platform.
struct ArmRun {
    ArmRig rig;
    uint64_t since = 0;
    void tick(uint64_t t) {
        if (t == 30) rig.groups.states[kArmGroup] = 255;
        if (t == 60) rig.stand_on(true);
        if (t == 200) rig.stand_on(false);
        if (t == 220) rig.stand_on(true);
        if (t == 250) {
            rig.stand_on(false);
            rig.hero_at(30, 30, rig.platform().position.z.to_host() - 1.6f);
        }
        if (t == 300) rig.hero_at(0, 0, 0);
        if (t == 400) rig.hero_at(33, 30, 20);
        // Read before the update, so the arm is placed by the state the last tick left.
        const uint8_t state = rig.platform().state;
        const bool moving = state == 2 || state == 4;
        // Counts the moving ticks of one ride; a rest or a frozen arm sets it back to 0.
        since = moving && rig.arm().anim.speed.to_host() != 0.0f ? since + 1 : 0;
        const float z = 10.0f + (state == 2 ? -0.05f : state == 4 ? 0.05f : 0.0f) * float(since);
        rig.arm().position.z = f(z);
        rig.update(since >= 90);
        if (since >= 90) since = 0;
    }
};

void arm_digest(Digest& d, const std::unique_ptr<ArmRun>& r) {
    const MobyRecord& m = r->rig.level.table.records[kPlatform];
    const MobyRecord& a = r->rig.level.table.records[kArm];
    // The whole variable block goes in, so the ride record and the voice are pinned too. Of the
    // events only their number is.
    d.add(m.position, m.rotation, m.state, m.scene_state, m.pvars, a.anim.speed, a.anim.current_sequence,
          a.anim.target_sequence, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

// Tied to the script in ArmRun::tick and to the values and their order in arm_digest as much as to
// the platform's update; a change to one of these can change the digests.
const test::GoldenDigests kArmGoldens[] = {
    {"VazeraArmPlatform", 600, 0x7e137ad278f5b44c,
     {0x5d9d71aa0cef3a04, 0xc3d5cb9deb8a9c9e, 0xa1670d5efb028e8e, 0xdb0015c09a93114c, 0xff0341bfec71cce2,
      0x1404a6192c9c6dd9, 0x9c40bdd84cd586fb, 0x5796ca0435bc897a, 0x5796ca0435bc897a, 0x5796ca0435bc897a,
      0x5796ca0435bc897a}},
};

// Two separate runs must agree before the pinned values mean anything. The count of distinct
// digests then rules out a run in which the platform hardly moves.
TEST(VazeraArmPlatformHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ArmRun>(); };
    const auto tick = [](std::unique_ptr<ArmRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, arm_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, arm_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kArmGoldens, "VazeraArmPlatform", digests));
    EXPECT_GT(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
