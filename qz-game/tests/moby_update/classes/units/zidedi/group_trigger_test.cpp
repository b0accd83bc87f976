// The group-cleared trigger of level 13: counting a group's fighting
// members, when the trigger waits and when it writes its two bytes (on
// every tick its conditions hold), and a headless run over four members.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/group_trigger.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zgtp = zidedi_group_trigger_pvar;

// Each test builds a fresh rig, changes its rows or configuration, then either calls
// group_count_live directly or runs one update of this row and reads back the state and
// scene_state it left. The headless run adds a second trigger and moves members and hero by a
// fixed script. The update reads its configuration from the row's pvar block, so a case sets up
// the block, the group table and the hero before it ticks.
constexpr uint64_t kZgtTrigger = 1;
constexpr uint16_t kZgtMemberClass = 300;
// Capture kind 0 keeps its record at byte 96 of the block.
constexpr uint64_t kZgtCaptureAt = 96;

// The trigger in row 1 (state 1) over group 0, setting state 9 and
// group-control byte 4, its cuboid 0 (round (10, 10, 0), 8..12 on each
// axis) holding the hero. Group 0 lists rows 2 and 3, group 1 rows 4 and 5,
// all four members of class 300 in state 1; group 2 is not in use.
struct ZgtRig {
    // Row 6 must exist, because the headless run puts its second trigger there, while row 8 must
    // lie past the end for the skipped-row case below.
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 2);
    uint64_t frame = 1;
    ZgtRig() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // The cuboid reaches 2 to each side of its centre, so z runs from -2 to 2; the case at
        // (12, 8, 2) relies on this to stand on a face.
        shapes->cuboids = {test::cuboid_at(10.0f, 10.0f, 0.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        test::zidedi_group_trigger(level.table, kZgtTrigger, {0}, 9, 4, 0);
        for (uint64_t r = 2; r <= 5; ++r) {
            m(r).class_id = kZgtMemberClass;
            m(r).state = 1;
        }
        // Index 2 is a null entry and index 3 is past the end, so the cases can tell a group not
        // in use from one beyond the table. Both count as cleared.
        level.game.groups.groups = {std::vector<uint16_t>{2, 3}, std::vector<uint16_t>{4, 5}, std::nullopt};
        hero_at(10.5f, 9.0f, 1.0f);
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF. In the block it ends the
    // group list, means no cuboid, or leaves an output byte alone, depending on the field.
    void put(uint64_t at, int32_t v) { pvar_write_u32(level.table, kZgtTrigger, at, static_cast<uint32_t>(v)); }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    // Only the state changes: the row stays in the table and in its group's list, so a cleared
    // member can be brought back by writing a live state.
    void clear(uint64_t row) { m(row).state = moby_state::kDormant; }
    // A member caught in a capture record in the given state.
    void captured(uint64_t row, uint16_t state) {
        // The capture kind is set for the class and thus for all four members, while the candidate
        // flag and the block are set on this row alone.
        level.game.capture_kinds[kZgtMemberClass] = 0;
        m(row).hero_candidate = 1;
        // The block must be sized before the state is written into it. It is also zeroed again on
        // each call, so a second call replaces the earlier record.
        m(row).pvars.assign(kZgtCaptureAt + capture_field::kSize, 0);
        pvar_write_u16(level.table, row, kZgtCaptureAt + capture_field::kState, state);
    }
    // The values 9 and 4 are those the rig configures, so this holds only for cases that leave the
    // state and control words as they are.
    bool fired() const {
        const MobyRecord& t = level.table.records[kZgtTrigger];
        return t.state == 9 && t.scene_state == 4;
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zidedi_group_trigger_update(ctx, kZgtTrigger);
    }
};

TEST(ZidediGroupTrigger, CountsTheMembersThatStillFight) {
    struct Case {
        const char* what;
        std::vector<uint16_t> members;
        int32_t start, filter;
        std::function<void(ZgtRig&)> set;
        // The expected total includes the start value: three live members on a start of 10 give
        // 13.
        int32_t count;
    };
    const Case cases[] = {
        {"an empty list", {}, 5, -1, [](ZgtRig&) {}, 5},
        {"two live members", {2, 3}, 0, -1, [](ZgtRig&) {}, 2},
        {"added to the start count", {2, 3, 4}, 10, -1, [](ZgtRig&) {}, 13},
        {"a negative start", {2, 3}, -1, -1, [](ZgtRig&) {}, 1},
        {"states 127 and 128", {2, 3}, 0, -1,
         [](ZgtRig& r) {
             // These are the two sides of the limit: 127 is still live and 128 is not, so the
             // count is 1.
             r.m(2).state = 127;
             r.m(3).state = 128;
         },
         1},
        {"removed members", {2, 3}, 0, -1,
         [](ZgtRig& r) {
             r.m(2).state = moby_state::kRemovedStatic;
             r.m(3).state = moby_state::kRemoved;
         },
         0},
        {"bit 15 is no part of the row", {0x8002, 0x8003}, 0, -1, [](ZgtRig&) {}, 2},
        {"rows past the table are skipped", {2, 8, 40000, 0x7FFF}, 0, -1, [](ZgtRig&) {}, 1},
        {"the same row twice counts twice", {2, 2}, 0, -1, [](ZgtRig&) {}, 2},
        {"a capture record in state 3 still fights", {2}, 0, -1, [](ZgtRig& r) { r.captured(2, 3); }, 1},
        {"one in state 4 does not", {2}, 0, -1, [](ZgtRig& r) { r.captured(2, 4); }, 0},
        {"nor one in state 8", {2}, 0, -1, [](ZgtRig& r) { r.captured(2, 8); }, 0},
        {"a negative record word fights", {2}, 0, -1, [](ZgtRig& r) { r.captured(2, 0x8000); }, 1},
        {"a record state 0 fights", {2}, 0, -1, [](ZgtRig& r) { r.captured(2, 0); }, 1},
        {"the filter leaves out its state", {2, 3, 4}, 0, 7,
         [](ZgtRig& r) {
             // Row 2 matches the filter and is left out; row 3 in state 8 and row 4 in state 1
             // remain, giving 2.
             r.m(2).state = 7;
             r.m(3).state = 8;
         },
         2},
        {"a filter of 200 leaves out none of the live", {2, 3}, 0, 200, [](ZgtRig&) {}, 2},
    };
    for (const Case& c : cases) {
        ZgtRig r;
        c.set(r);
        const ServicesContext ctx = r.level.context(1);
        EXPECT_EQ(group_count_live(ctx, c.members, c.start, c.filter), c.count) << c.what;
    }
}

// Against a plainly written count over random lists, states and filters.
TEST(ZidediGroupTrigger, CountAgreesWithAPlainModel) {
    // The fixed seed gives the same cases on every run, so a failing round number can be
    // reproduced. Unsigned arithmetic wraps by definition, and each draw yields 0..32767.
    uint32_t seed = 77;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFFu;
    };
    for (int round = 0; round < 200; ++round) {
        ZgtRig r;
        for (uint64_t row = 0; row < r.level.table.size(); ++row) r.m(row).state = static_cast<uint8_t>(next() % 256);
        std::vector<uint16_t> members;
        const uint32_t n = next() % 9;
        // Entries name rows 0..11, some past the table, with bit 15 set about half the time. Row 3
        // with the bit is 0x8003 and must count like plain 3.
        for (uint32_t k = 0; k < n; ++k) members.push_back(static_cast<uint16_t>(next() % 12 | (next() % 2) << 15));
        // About a third of the rounds have no filter. A filter of 128 or more matches no live
        // state, so it changes nothing.
        const int32_t filter = next() % 3 == 0 ? -1 : static_cast<int32_t>(next() % 256);
        int32_t model = 3;
        for (const uint16_t e : members) {
            // The remainder drops bit 15, so 0x8002 becomes row 2. The range check has to come
            // after this, or flagged entries would all be skipped.
            const uint64_t row = e % 0x8000u;
            if (row >= r.level.table.size()) continue;
            const int32_t s = r.m(row).state;
            // The state alone decides here, because this test never puts a member in a capture
            // record.
            if (s < 128 && (filter == -1 || s != filter)) model += 1;
        }
        const ServicesContext ctx = r.level.context(1);
        EXPECT_EQ(group_count_live(ctx, members, 3, filter), model) << "round " << round;
    }
}

TEST(ZidediGroupTrigger, FiresOnlyWithItsGroupsClearAndTheHeroInPlace) {
    struct Case {
        const char* what;
        std::function<void(ZgtRig&)> set;
        bool fired;
    };
    const Case cases[] = {
        {"a member of its group live", [](ZgtRig&) {}, false},
        {"its group cleared", [](ZgtRig& r) { r.clear(2), r.clear(3); }, true},
        {"one member left", [](ZgtRig& r) { r.clear(2); }, false},
        {"members past state 128 (not updated)",
         [](ZgtRig& r) {
             r.m(2).state = 200;
             r.m(3).state = 128;
         },
         true},
        {"its members caught", [](ZgtRig& r) { r.captured(2, 5), r.captured(3, 4); }, true},
        {"an empty list", [](ZgtRig& r) { r.put(zgtp::kGroups, -1); }, true},
        {"a group beyond the table", [](ZgtRig& r) { r.put(zgtp::kGroups, 3); }, true},
        {"a group not in use", [](ZgtRig& r) { r.put(zgtp::kGroups, 2); }, true},
        {"a negative group other than -1 is skipped",
         [](ZgtRig& r) {
             // Group 1 in the next place is live, so the trigger holds only if -2 is passed over.
             // Were -2 taken as the end mark, the list would be empty and the trigger would fire.
             r.put(zgtp::kGroups, -2);
             r.put(zgtp::kGroups + 4, 1);
         },
         false},
        {"the second group live", [](ZgtRig& r) { r.clear(2), r.clear(3), r.put(zgtp::kGroups + 4, 1); }, false},
        {"a live group after the end mark",
         [](ZgtRig& r) {
             // Group 0 is cleared and -1 follows it, so the live group 1 in the third place is
             // never looked at.
             r.clear(2), r.clear(3);
             r.put(zgtp::kGroups + 4, -1);
             r.put(zgtp::kGroups + 8, 1);
         },
         true},
        {"a live group in the eighth place",
         [](ZgtRig& r) {
             // Places are 4 bytes apart, so the eighth is at offset 28. The first seven name the
             // unused group, leaving the last as the only one that can hold the trigger back.
             for (uint64_t k = 0; k < 7; ++k) r.put(zgtp::kGroups + 4 * k, 2);
             r.put(zgtp::kGroups + 28, 1);
         },
         false},
        {"eight cleared places and no end mark",
         [](ZgtRig& r) {
             for (uint64_t k = 0; k < 8; ++k) r.put(zgtp::kGroups + 4 * k, 2);
         },
         true},
        {"riding the controlled moby",
         [](ZgtRig& r) {
             // The empty list and the hero inside the cuboid meet the other conditions, so riding
             // alone stops the trigger. The next two cases each drop one half of it, the hero's
             // state or the controlled flag, and fire.
             r.put(zgtp::kGroups, -1);
             r.level.game.controlled.flag = 1;
             r.level.hero.state = kZidediGroupTriggerRiding;
         },
         false},
        {"the controlled moby set, the hero in state 49",
         [](ZgtRig& r) {
             r.put(zgtp::kGroups, -1);
             r.level.game.controlled.flag = 1;
             r.level.hero.state = 49;
         },
         true},
        {"state 50 with no controlled moby",
         [](ZgtRig& r) {
             r.put(zgtp::kGroups, -1);
             r.level.hero.state = kZidediGroupTriggerRiding;
         },
         true},
        {"the hero outside its cuboid", [](ZgtRig& r) { r.put(zgtp::kGroups, -1), r.hero_at(13.0f, 10.0f, 0.0f); }, false},
        {"the hero on its cuboid's face", [](ZgtRig& r) { r.put(zgtp::kGroups, -1), r.hero_at(12.0f, 8.0f, 2.0f); }, true},
        {"no cuboid, the hero anywhere",
         [](ZgtRig& r) {
             r.put(zgtp::kGroups, -1);
             r.put(zgtp::kVolume, -1);
             r.hero_at(300.0f, -50.0f, 9.0f);
         },
         true},
        {"a cuboid the level lacks", [](ZgtRig& r) { r.put(zgtp::kGroups, -1), r.put(zgtp::kVolume, 1); }, false},
        {"a level without shapes", [](ZgtRig& r) { r.put(zgtp::kGroups, -1), r.level.game.shared_level_record = nullptr; },
         false},
        {"a block of 43 bytes", [](ZgtRig& r) { r.put(zgtp::kGroups, -1), r.m(kZgtTrigger).pvars.resize(43); }, false},
    };
    for (const Case& c : cases) {
        ZgtRig r;
        c.set(r);
        // Starting from 0 means a 4 found afterwards was written by this tick.
        r.m(kZgtTrigger).scene_state = 0;
        r.tick();
        EXPECT_EQ(r.fired(), c.fired) << c.what;
        // fired() is also false when just one byte was written, so a held trigger is checked for
        // leaving both untouched.
        if (!c.fired) {
            EXPECT_EQ(r.m(kZgtTrigger).state, 1) << c.what;
            EXPECT_EQ(r.m(kZgtTrigger).scene_state, 0) << c.what;
        }
    }
}

TEST(ZidediGroupTrigger, WritesTheLowBytesOfWhatIsConfigured) {
    struct Case {
        // A word of -1 keeps the byte already there, here state 1 and control 6. Any other value
        // is cut to its low byte: 0x105 gives 5, 0x2FF gives 255, -2 gives 254 and -256 gives 0.
        int32_t state, control;
        uint8_t new_state, new_control;
    };
    const Case cases[] = {
        {9, 4, 9, 4},
        {-1, 4, 1, 4},
        {9, -1, 9, 6},
        {-1, -1, 1, 6},
        {0x105, 0x2FF, 5, 255},
        {128, 0, 128, 0},
        {-2, -256, 254, 0},
    };
    for (const Case& c : cases) {
        ZgtRig r;
        r.put(zgtp::kGroups, -1);
        r.put(zgtp::kState, c.state);
        r.put(zgtp::kControl, c.control);
        // The starting 6 differs from the configured controls, so a kept byte can be told from a
        // written one.
        r.m(kZgtTrigger).scene_state = 6;
        r.tick();
        EXPECT_EQ(r.m(kZgtTrigger).state, c.new_state) << c.state << " " << c.control;
        EXPECT_EQ(r.m(kZgtTrigger).scene_state, c.new_control) << c.state << " " << c.control;
    }
}

TEST(ZidediGroupTrigger, RewritesItsBytesOnEveryTickItsConditionsHold) {
    ZgtRig r;
    r.clear(2), r.clear(3);
    r.tick();
    ASSERT_TRUE(r.fired());
    // Both bytes are put back by hand to show that the trigger keeps no memory of having fired.
    r.m(kZgtTrigger).state = 1;
    r.m(kZgtTrigger).scene_state = 0;
    r.tick();
    EXPECT_TRUE(r.fired());
    // A member back in play holds the bytes as they are.
    r.m(3).state = 2;
    r.m(kZgtTrigger).state = 1;
    r.m(kZgtTrigger).scene_state = 0;
    r.tick();
    EXPECT_EQ(r.m(kZgtTrigger).state, 1);
    EXPECT_EQ(r.m(kZgtTrigger).scene_state, 0);
}

TEST(ZidediGroupTrigger, TheRegistryRowRunsTheTrigger) {
    EXPECT_EQ(test::only_row_routine("U426 1271"), &zidedi_group_trigger_update);
}

// ---- Headless ----------------------------------------------------------------------

// Two triggers: row 1 over groups 0 and 1 (rows 2..5) in cuboid 0, row 6
// over group 1 alone with no cuboid, setting state 7 and group-control
// byte 3. One member falls every 40 ticks from tick 30 (row 2, 4, 3, 5); the
// last one is caught over ticks 80..100; the hero walks to and fro along
// y = 10 between x 0 and 20 (120 ticks a round) and rides the controlled
// moby over ticks 200..230; each tick the triggers' bytes are set back to 1
// and 0, so that only a tick that fires leaves them written. 300 ticks.
struct ZgtRun {
    ZgtRig rig;
    ZgtRun() {
        test::zidedi_group_trigger(rig.level.table, 6, {1}, 7, 3, -1);
        // Group 1 goes in the second place of row 1's list, so that trigger waits for all four
        // members while row 6 waits for two.
        pvar_write_u32(rig.level.table, kZgtTrigger, zgtp::kGroups + 4, 1);
    }
    void tick(uint64_t t) {
        static constexpr uint64_t kFalls[] = {2, 4, 3, 5};
        for (uint64_t k = 0; k < 4; ++k)
            if (t == 30 + 40 * k) rig.clear(kFalls[k]);
        // Row 4 fell at tick 70, so catching row 5 clears group 1 at tick 80. Record state 0 at
        // tick 100 makes row 5 fight again until it falls at 150.
        if (t == 80) rig.captured(5, 4);
        if (t == 100) rig.captured(5, 0);
        // The phase runs from 0 up to 2 in each round, and the second half is mirrored: tick 30
        // gives x = 10, tick 60 gives 20 and tick 90 gives 10 again.
        const float phase = static_cast<float>(t % 120) / 60.0f;
        rig.hero_at(20.0f * (phase < 1.0f ? phase : 2.0f - phase), 10.0f, 0.5f);
        const bool riding = t >= 200 && t < 230;
        rig.level.game.controlled.flag = riding ? 1 : 0;
        rig.level.hero.state = riding ? kZidediGroupTriggerRiding : 0;
        // The reset must come before the updates, or bytes written on an earlier tick would look
        // like a new firing. The braces around 6 give both list elements the same type, which the
        // loop's deduction needs.
        for (const uint64_t row : {kZgtTrigger, uint64_t{6}}) {
            rig.m(row).state = 1;
            rig.m(row).scene_state = 0;
        }
        // Both triggers share one context, so they see the same frame number and hero position.
        ServicesContext ctx = rig.level.context(rig.frame++);
        zidedi_group_trigger_update(ctx, kZgtTrigger);
        zidedi_group_trigger_update(ctx, 6);
    }
};

void zgt_digest(Digest& d, const std::unique_ptr<ZgtRun>& r) {
    const GameState& g = r->rig.level.game;
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.class_id, m.state, m.scene_state, m.pvars);
    // Queue sizes and the seed are included so that a side effect beyond the two bytes also
    // changes the digest.
    d.add(g.flow_requests.size(), g.scene_requests.size(), g.moby_events.size(), g.controlled.flag, r->rig.level.seed,
          r->rig.level.hero.position, r->rig.level.hero.state);
}

// The pinned values depend on the script, the digested fields and their order, and the 300 ticks;
// changing one of these calls for new values.
const test::GoldenDigests kZgtGoldens[] = {
    {"ZidediGroupTrigger", 300, 0xa9f5f89b950f9f38,
     {0x19613e74cc1a30f4, 0x11b158d17912f976, 0x5f9b4f1f87a4d1fc, 0xc08ef7089900b86a, 0x66076bba2e7605f2,
      0xbae6f4ce8ca23080}},
};

TEST(ZidediGroupTriggerHeadless, FallingMembersRunAsPinned) {
    const auto build = [] { return std::make_unique<ZgtRun>(); };
    const auto tick = [](std::unique_ptr<ZgtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zgt_digest, 300);
    // The second run starts from a newly built rig, so a difference here means the result depends
    // on something outside the script.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zgt_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kZgtGoldens, "ZidediGroupTrigger", digests));
    // The trigger over group 1 fires while its last member is caught
    // (80..99) and from that member's fall (tick 150) on, except while the
    // hero rides (200..229); the one in the cuboid fires only after every
    // member fell (tick 150), with the hero in it and not riding.
    ZgtRun run;
    std::vector<uint64_t> fired;
    uint64_t in_cuboid = 0, first_in_cuboid = 0, riding_fired = 0;
    for (uint64_t t = 0; t < 300; ++t) {
        run.tick(t);
        // Each tick resets the states to 1, so finding 9 or 7 here means that trigger fired on
        // this very tick.
        const bool a = run.rig.m(kZgtTrigger).state == 9, b = run.rig.m(6).state == 7;
        if (b) fired.push_back(t);
        // The increment is reached only when row 1 fired, so in_cuboid counts its firings and the
        // first one records its tick.
        if (a && in_cuboid++ == 0) first_in_cuboid = t;
        if (a && t >= 200 && t < 230) ++riding_fired;
    }
    // The total is 20 ticks for 80..99, 50 for 150..199 and 70 for 230..299. The indexes below
    // check the edges: entry 19 ends the first span, and entries 20 and 70 start the other two.
    ASSERT_EQ(fired.size(), 140u);
    EXPECT_EQ(fired.front(), 80u);
    EXPECT_EQ(fired.at(19), 99u);
    EXPECT_EQ(fired.at(20), 150u);
    EXPECT_EQ(fired.at(70), 230u);
    // The variable stays 0 if the trigger never fires, so this check fails in that case too.
    EXPECT_GE(first_in_cuboid, 150u);
    EXPECT_GT(in_cuboid, 0u);
    EXPECT_EQ(riding_fired, 0u);
}

}  // namespace
}  // namespace qz::game
