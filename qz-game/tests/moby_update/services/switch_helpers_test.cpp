// Floor switches and ridden platforms: the press with its bookkeeping, sound
// and path timing (and a second press that does nothing), the ride timer
// under each standing condition, and the private copy of the shared level
// record.
#include "qz-game/src/moby_update/services/switch_helpers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using formats::test::f;

// Runs the floor switch press, the ridden timer and the level record copy on a small level, then
// compares the records, the event list and the logged calls. The fixture prepares slot 1 as a
// switch that can be pressed: state 1, spawn id 33, respawn group 255 and a block holding the word
// 3 at byte 0 and 1.5 at byte 4. Tests then change the conditions they are about. The context
// points to the fixture's own group records, so the fixture must outlive it.
struct Switches {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    LevelGroupRecords groups;
    Switches() {
        level.game.current_level = 4;
        groups.level = 4;
        MobyRecord& m = level.table.records[1];
        m.state = 1;
        m.spawn_id = 33;
        m.respawn_group = 255;
        m.class_id = 830;
        m.pvars.assign(16, 0);
        pvar_write_u32(level.table, 1, 0, 3);
        pvar_write_f32(level.table, 1, 4, f(1.5f));
    }
    MobyRecord& sw() { return level.table.records[1]; }
    ServicesContext context() {
        ServicesContext ctx = level.context(12);
        ctx.level_groups = &groups;
        return ctx;
    }
};

TEST(FloorSwitchPress, PressedOnceWithItsSoundAndPathTiming) {
    Switches s;
    ServicesContext ctx = s.context();
    floor_switch_press(ctx, 1);
    EXPECT_EQ(s.sw().state, 2);
    EXPECT_EQ(s.sw().scene_state, 1);
    EXPECT_EQ(s.sw().colour_override, 0x80208020u);
    ASSERT_EQ(s.level.game.moby_events.size(), 1u);
    EXPECT_EQ(s.level.game.moby_events[0].sound, 0);
    EXPECT_EQ(s.level.game.moby_events[0].kind, 0u);
    EXPECT_EQ(s.level.game.moby_events[0].class_id_again, 830);
    // The log also fixes the order, sound before path timing, and shows both block values being
    // passed on.
    EXPECT_THAT(s.level.rig->log.calls(),
                ElementsAre("sound.play_event(1, 0, 0)", "floor_switch_path_time(3, 1.5(0x3fc00000))"));
    EXPECT_EQ(s.level.game.respawn_ids, (std::map<int16_t, uint8_t>{{33, 1}}));
    EXPECT_EQ(s.level.game.pending_respawn_ids, (std::map<int16_t, uint8_t>{{33, 1}}));
    EXPECT_TRUE(s.level.game.destroyed_ids.empty()) << "a switch is not destroyed";
    EXPECT_TRUE(s.level.game.active_ids.empty());

    s.level.rig->log.clear();
    // Cleared so that a second press setting the colour again would show.
    s.sw().colour_override = 0;
    floor_switch_press(ctx, 1);
    EXPECT_THAT(s.level.rig->log.calls(), IsEmpty()) << "a pressed switch stays as it is";
    EXPECT_EQ(s.level.game.moby_events.size(), 1u);
    EXPECT_EQ(s.sw().colour_override, 0u);
}

TEST(FloorSwitchPress, SwitchesThatCannotBePressed) {
    struct Case {
        const char* what;
        uint8_t state;
        size_t block;
        bool pressed;
    };
    // The press uses a four-byte word at 0 and a four-byte float at 4, so it needs 4 + 4 = 8
    // bytes; with 7 it does nothing and the state stays 1.
    for (const Case& c : {Case{"waiting", 0, 16, false}, Case{"pressed", 2, 16, false}, Case{"a short block", 1, 7, false},
                          Case{"a block of 8 is just long enough", 1, 8, true}}) {
        Switches s;
        s.sw().state = c.state;
        s.sw().pvars.resize(c.block);
        ServicesContext ctx = s.context();
        floor_switch_press(ctx, 1);
        EXPECT_EQ(s.sw().state, c.pressed ? 2 : c.state) << c.what;
        EXPECT_EQ(s.level.rig->log.calls().empty(), !c.pressed) << c.what;
        EXPECT_EQ(s.level.game.respawn_ids.empty(), !c.pressed) << c.what;
    }
}

TEST(FloorSwitchPress, TheCommitRuleOfTheRespawnGroup) {
    struct Case {
        const char* what;
        uint8_t byte, state;
        bool committed;
    };
    // Byte 1 with state 255 commits. The missing group has state 255 as well, so there the byte
    // alone holds the commit back.
    for (const Case& c : {Case{"a complete group", 1, 255, true}, Case{"an open group", 1, 0, false},
                          Case{"a missing group", 255, 255, false}}) {
        Switches s;
        s.sw().respawn_group = 5;
        s.groups.bytes[5] = c.byte;
        s.groups.states[5] = c.state;
        ServicesContext ctx = s.context();
        floor_switch_press(ctx, 1);
        // The id is recorded in all three cases; the pending entry alone depends on the group. The
        // value fits group + 2 kept in a byte: 5 gives 7, and 255 wraps to the 1 seen in the first
        // test.
        EXPECT_EQ(s.level.game.respawn_ids, (std::map<int16_t, uint8_t>{{33, 7}})) << c.what;
        EXPECT_EQ(s.level.game.pending_respawn_ids.contains(33), c.committed) << c.what;
    }
}

TEST(MobyRiddenTimer, KeptUpWhileTheHeroStandsOnIt) {
    struct Case {
        const char* what;
        uint64_t ground_kind, ground_moby;
        uint16_t hold;
        int32_t timer, frames;
        int32_t result;
        bool sound;
    };
    // The hero rides slot 2 when the kind is 1, the moby is 2 and the hold is 0. The timer then
    // becomes the larger of itself and frames: 10 and 30 give 30, 50 and 30 give 50. The sound
    // needs a timer of exactly 0, so it plays even with 0 frames but not from 1 or -4. When one of
    // the three conditions fails, the timer keeps its 0.
    const Case cases[] = {
        {"landing at 0: the sound", 1, 2, 0, 0, 30, 30, true},
        {"standing: raised", 1, 2, 0, 10, 30, 30, false},
        {"standing at 1: no sound", 1, 2, 0, 1, 30, 30, false},
        {"standing: kept above", 1, 2, 0, 50, 30, 50, false},
        {"landing at 0 with no frames", 1, 2, 0, 0, 0, 0, true},
        {"a negative timer is raised without a sound", 1, 2, 0, -4, 30, 30, false},
        {"on the level", 0, 2, 0, 0, 30, 0, false},
        {"on another moby", 1, 1, 0, 0, 30, 0, false},
        {"held off", 1, 2, 1, 0, 30, 0, false},
    };
    for (const Case& c : cases) {
        Switches s;
        s.level.table.records[2].pvars.assign(32, 0);
        // The signed timer is stored as an unsigned word, -4 as 0xfffffffc, and the check below
        // casts it back.
        pvar_write_u32(s.level.table, 2, 20, uint32_t(c.timer));
        s.level.hero.ground_hit_kind = c.ground_kind;
        s.level.hero.ground_hit_moby = c.ground_moby;
        s.level.hero.ground_hold = c.hold;
        ServicesContext ctx = s.context();
        EXPECT_EQ(moby_ridden_timer(ctx, 2, 20, c.frames), c.result) << c.what;
        EXPECT_EQ(int32_t(pvar_read_u32(s.level.table, 2, 20)), c.result) << c.what;
        ASSERT_EQ(s.level.game.moby_events.size(), c.sound ? 1u : 0u) << c.what;
        if (c.sound) {
            EXPECT_EQ(s.level.game.moby_events[0].sound, 0) << c.what;
            EXPECT_EQ(s.level.game.moby_events[0].kind, 0u) << c.what;
        }
    }
}

TEST(SharedLevelRecordClone, APrivateCopyOfEveryList) {
    auto shared = std::make_shared<SharedLevelRecord>();
    // The empty path in the middle shows that the copy keeps empty lists in their places.
    shared->paths = {{Ps2Vec{f(1), f(2), f(3), f(1)}}, {}, {Ps2Vec{f(4), f(5), f(6), f(2)}, Ps2Vec{}}};
    shared->entries.assign(3, {});
    shared->entries[2][127] = 9;
    std::shared_ptr<const SharedLevelRecord> held = shared;  // a second owner
    const std::shared_ptr<SharedLevelRecord> copy = shared_level_record_clone(*held);
    EXPECT_EQ(copy.use_count(), 1);
    EXPECT_EQ(*copy, *held);
    // This point was left at zero above, so the original must still read 0 once the copy holds 7.
    copy->paths[2][1].x = f(7);
    copy->entries[2][127] = 1;
    EXPECT_EQ(held->paths[2][1].x, f(0)) << "the paths are copied, not shared";
    EXPECT_EQ(held->entries[2][127], 9);
}

}  // namespace
}  // namespace qz::game
