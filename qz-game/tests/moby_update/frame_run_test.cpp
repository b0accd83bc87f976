// The per-frame moby run: the update order (priority buckets, group marks,
// the activity test), the update step, the animation advance with its sounds,
// the talk markers, the nearest-candidate publication, the frame requests and
// the order of the run's thirteen steps.
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using formats::test::f;

// ---- Update order ------------------------------------------------------------

// Ten level mobys, all active, ungrouped, priority 0, in slots 1..10.
test::MobyRunLevel order_level() {
    // Slot 0 is part of the table too, so a plain(10, ...) level has eleven records and a full run
    // lists 0 to 10.
    test::MobyRunLevel level = test::MobyRunLevel::plain(10, 2);
    // A distance of 255 passes the activity test wherever the moby stands, so a case changes the
    // order only through the fields it edits itself.
    for (MobyRecord& m : level.table.records) m.activation_distance = 255;
    return level;
}

// Keeps just the run order of the result; the flagged list that the same call returns has its own
// test below.
std::vector<uint64_t> order_of(test::MobyRunLevel& level) {
    return moby_update_order(level.table, level.view_position, level.game.groups).order;
}

// Writes one group's member list. Entries skipped on the way stay absent, so set_group(l, 3, ...)
// on an empty list leaves groups 0 to 2 without members.
void set_group(test::MobyRunLevel& level, size_t group, std::vector<uint16_t> members) {
    auto& groups = level.game.groups.groups;
    // Only ever grows the list, so a case may set group 120 and group 8 in either order without
    // cutting off the other.
    if (groups.size() <= group) groups.resize(group + 1);
    groups[group] = std::move(members);
}

// Each row edits a fresh level and states the full order. Grouped mobys drop out of the slot walk,
// and the lists of marked groups are appended after it, so a slot may appear more than once.
TEST(UpdateOrder, TableOfCases) {
    struct Case {
        const char* name;
        std::function<void(test::MobyRunLevel&)> edit;
        std::vector<uint64_t> order;
    };
    const std::vector<uint64_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Case cases[] = {
        {"slot order within one bucket", [](test::MobyRunLevel&) {}, all},
        {"priority 230 runs in bucket 6, after the priority-6 mobys met earlier",
         [](test::MobyRunLevel& l) {
             // Slots 1, 2 and 3 share bucket 6, where slot order decides, giving 1, 2, 3. Sorting
             // by the raw number would put slot 2 last, since 230 is above the 200 of the others.
             l.table.records[1].priority = 6;
             l.table.records[2].priority = 230;
             l.table.records[3].priority = 6;
             // Slot 0 is moved to priority 200 as well. The expected order therefore starts with
             // 1, which shows that the bucket outranks the slot number.
             for (uint64_t s : {0, 4, 5, 6, 7, 8, 9, 10}) l.table.records[s].priority = 200;
         },
         {1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10}},
        {"dormant and no-update slots are left out",
         [](test::MobyRunLevel& l) {
             // Three separate reasons to be left out: states 128 and 252 are both dormant, while
             // slot 4 has an ordinary state and is stopped by its flag alone.
             l.table.records[2].state = 128;
             l.table.records[3].state = 252;
             l.table.records[4].flags = moby_flag::kNoUpdate;
         },
         {0, 1, 5, 6, 7, 8, 9, 10}},
        {"a slot after the first free slot never runs, whatever its state",
         [](test::MobyRunLevel& l) {
             // The free slot ends the walk. Slots 7 to 10 are otherwise ready to run, and slot 6
             // has its state set to 0, yet the order stops at 4.
             l.table.records[5].state = moby_state::kFree;
             l.table.records[6].state = 0;
         },
         {0, 1, 2, 3, 4}},
        {"a grouped moby marks its group instead of running; the members run after the walk",
         [](test::MobyRunLevel& l) {
             // Slot 2 loses its place in the walk and comes back through the list, which runs as
             // written: 9, then 2. Slot 9 has no group of its own, so it runs once in the walk and
             // once more as a member.
             l.table.records[2].group = 3;
             set_group(l, 3, {9, 2});
         },
         {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 9, 2}},
        {"group 120 marks group 8; group 120's own list is never walked",
         [](test::MobyRunLevel& l) {
             // Slot 4 has a group, so the walk does not run it, and the only list naming it is
             // group 120's. Its absence from the expected order shows that this list is not read;
             // slot 10 comes last through list 8.
             l.table.records[1].group = 120;
             set_group(l, 8, {10});
             set_group(l, 120, {4});
             l.table.records[4].group = 77;  // in a group that is not marked
             l.table.records[10].group = 8;
         },
         {0, 2, 3, 5, 6, 7, 8, 9, 10}},
        {"members skip no activity and no flag test, only dormant states and slots past the table",
         [](test::MobyRunLevel& l) {
             // Slot 1 is the active moby that marks group 4. Slot 6 could not mark it, being both
             // out of range and flagged kNoUpdate, yet it still runs as a listed member.
             l.table.records[1].group = 4;
             MobyRecord& far = l.table.records[6];
             far.group = 4;
             far.activation_distance = 1;
             far.position = {f(500.0f), f(500.0f), ps2::kZero, ps2::kOne};
             far.flags = moby_flag::kNoUpdate;
             l.table.records[7].group = 4;
             l.table.records[7].state = 200;
             // Traced through the list: 1 and 6 run, 7 is dormant, 40 lies past the eleven slots,
             // and 0x8003 runs slot 3, so the high bit is not part of the slot number. Slot 3 has
             // run in the walk already and now runs again.
             set_group(l, 4, {1, 6, 7, 40, 0x8003});
         },
         {0, 2, 3, 4, 5, 8, 9, 10, 1, 6, 3}},
        {"a moby in two active groups runs twice",
         [](test::MobyRunLevel& l) {
             // Slot 5 has no group itself, so besides its two list entries it also runs in the
             // walk, three times in all. Nothing removes duplicates, and list 1 runs in full
             // before list 2.
             l.table.records[1].group = 1;
             l.table.records[2].group = 2;
             set_group(l, 1, {1, 5});
             set_group(l, 2, {2, 5});
         },
         {0, 3, 4, 5, 6, 7, 8, 9, 10, 1, 5, 2, 5}},
        {"an absent group entry or a mark past the table runs nobody",
         [](test::MobyRunLevel& l) {
             // Two different ways to find no list: group 2 has an entry that is empty, and group
             // 30 lies beyond the four entries that set_group created. Slots 1 and 2 still leave
             // the walk, so they do not run at all.
             l.table.records[1].group = 2;
             l.table.records[2].group = 30;
             set_group(l, 3, {4});
             l.game.groups.groups[2].reset();
         },
         {0, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        // The edits change the level in place, so each case needs its own.
        test::MobyRunLevel level = order_level();
        c.edit(level);
        EXPECT_EQ(order_of(level), c.order) << c.name;
    }
}

// The flagged list follows the slot walk, not the run order. Slots 3, 5 and 7 have priorities 9, 0
// and 1 and would run as 5, 7, 3, but they are collected as 3, 5, 7. The group's members are added
// when its list is walked.
TEST(UpdateOrder, CollectsFlaggedMobysInTheOrderMet) {
    test::MobyRunLevel level = order_level();
    level.table.records[7].flags = moby_flag::kCollected;
    level.table.records[7].priority = 1;
    level.table.records[3].flags = moby_flag::kCollected;
    level.table.records[3].priority = 9;
    // Group 0 is a real group that a moby can mark, so "no group" must be a different value.
    level.table.records[2].group = 0;
    level.table.records[5].flags = moby_flag::kCollected;
    // Listing slot 5 twice adds it twice to the flagged list, after its first entry from the walk.
    set_group(level, 0, {5, 5});
    const UpdateOrder order = moby_update_order(level.table, level.view_position, level.game.groups);
    EXPECT_EQ(order.flagged, (std::vector<uint64_t>{3, 5, 7, 5, 5}));
}

// The test takes the squared distance, subtracts the squares of the three differences and looks at
// the sign. For x = 10 and distance 9 that is 81 - 100 = -19, inactive; for (-3, 0, 4) and
// distance 5 it is 25 - 9 - 16 = 0, active.
TEST(MobyIsActive, ConsoleDistanceTest) {
    struct Case {
        float x, y, z;
        uint8_t distance;
        uint8_t always;
        bool active;
    };
    const Case cases[] = {
        {10, 0, 0, 10, 0, true},    // exactly at the distance: zero counts as active
        {10, 0, 0, 9, 0, false},
        {6, 8, 0, 10, 0, true},     // 100 - 36 - 64 = 0
        {6, 8, 0.5f, 10, 0, false},
        {-3, 0, 4, 5, 0, true},
        {900, 900, 900, 255, 0, true},  // 255: always
        {900, 900, 900, 0, 1, true},    // always active
        {0, 0, 0, 0, 0, true},          // 0 - 0: +0 has a clear sign bit
        {0.001f, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        MobyRecord m;
        m.position = {f(c.x), f(c.y), f(c.z), ps2::kOne};
        m.activation_distance = c.distance;
        m.always_active = c.always;
        EXPECT_EQ(moby_is_active(m, Ps2Vec{}), c.active) << c.x << " " << c.y << " " << c.z << " d " << int(c.distance);
        // Only the difference to the view counts: both moved, the same answer.
        m.position = {f(c.x + 100), f(c.y + 200), f(c.z + 300), ps2::kOne};
        // The shift does not blur the smallest case: near 100 a float step is below 0.00001, so
        // 100.001 - 100 is still above zero. The other sums are exact in a float.
        EXPECT_EQ(moby_is_active(m, Ps2Vec{f(100), f(200), f(300), ps2::kZero}), c.active)
            << c.x << " " << c.y << " " << c.z << " d " << int(c.distance) << ", moved";
    }
}

// ---- Update step ---------------------------------------------------------------

test::CallLog* g_log = nullptr;
// The dispatch table holds plain function pointers, which cannot carry a log of their own, so the
// routine writes through g_log. A test must set g_log before the step runs, or this line follows a
// null pointer.
void logged_update(ServicesContext& ctx, uint64_t slot) {
    g_log->add("class_update", slot, ctx.table[slot].class_id);
}
// Changes the record in the middle of its own step, which lets a test see which values the step
// had read beforehand.
void class_changing_update(ServicesContext& ctx, uint64_t slot) {
    ctx.table[slot].class_id = 102;
    ctx.table[slot].state = 5;
}
// State 140 is dormant, so the moby is asleep by the time its routine returns and the rest of the
// step begins.
void sleeping_update(ServicesContext& ctx, uint64_t slot) { ctx.table[slot].state = 140; }

struct StepFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    void SetUp() override { g_log = &level.rig->log; }
    // g_log points into this fixture's level, so it is cleared before the level is destroyed.
    void TearDown() override { g_log = nullptr; }
    MobyRecord& moby(uint64_t s) { return level.table.records[s]; }
};

TEST_F(StepFixture, RoutesTheUpdateCodeOrTheUnportedHook) {
    // Entry 0 of the dispatch table is the routine that update_code_address(0) leads to.
    level.rig->dispatch.kinds[0] = &logged_update;
    moby(1).has_update = 1;
    moby(1).routine_address = update_code_address(0);
    moby(2).has_update = 1;
    moby(2).routine_address = 0x123450;  // no code: the hook runs it
    moby(3).has_update = 2;              // only exactly 1 counts
    moby(3).routine_address = update_code_address(0);
    ServicesContext ctx = level.context(9);
    for (uint64_t s : {1, 2, 3}) moby_update_step(ctx, s);
    // 1193040 is 0x123450 in decimal; slot 2 and frame 9 follow it. Slot 3 leaves no entry
    // although its address is valid, because has_update is 2.
    EXPECT_THAT(level.rig->log.calls(), ElementsAre("class_update(1, 0)", "unported.run(1193040, 2, 9, true)"));

    level.rig->log.clear();
    // Without a hook, a routine address that has no code is passed over quietly and the step still
    // finishes.
    ctx.unported = nullptr;
    moby_update_step(ctx, 2);
    EXPECT_TRUE(level.rig->log.calls().empty());
}

TEST_F(StepFixture, BoundsUseTheClassReadBeforeTheRoutine) {
    level.rig->dispatch.kinds[0] = &class_changing_update;
    moby(1).class_id = 100;
    moby(1).has_update = 1;
    moby(1).routine_address = update_code_address(0);
    moby(1).scale = ps2::kOne;
    ServicesContext ctx = level.context(1);
    // The class must be read before the routine runs. Afterwards the record says 102, so a later
    // read would take the sphere of the wrong class for this frame's bounds.
    moby_update_step(ctx, 1);
    // Class 100's sequence 0 sphere, not class 102's.
    EXPECT_EQ(moby(1).matrix[15], f(2048.0f));
    EXPECT_EQ(moby(1).bounds.w, f(2048.0f));
    EXPECT_EQ(moby(1).class_id, 102);
}

// A refresh needs four things at once: the moby is kept in the grid, automatic refresh is not
// switched off, its bounds lie inside the grid, and it is still awake after its routine. Each
// failing row breaks just one of them.
TEST_F(StepFixture, GridUpkeepTableOfCases) {
    struct Case {
        const char* name;
        uint8_t kept;
        uint16_t flags;
        float x;
        void (*update)(ServicesContext&, uint64_t);
        // kNoGridCells is also the value before the step, so in the rows that do not move it means
        // the rectangle was left alone.
        uint32_t rect;  // stored afterwards
        bool moved;
    };
    // With radius 1 at 100 the sphere spans 99 to 101 on both axes. That lies within column 6 and
    // row 6, so all four bytes of the rectangle are 6.
    const uint32_t cell6 = 6u | 6u << 8 | 6u << 16 | 6u << 24;
    const Case cases[] = {
        {"kept in the grid: moved to its new cells", 1, 0, 100.0f, nullptr, cell6, true},
        {"not kept", 0, 0, 100.0f, nullptr, kNoGridCells, false},
        {"no automatic refresh", 1, moby_flag::kNoRefresh, 100.0f, nullptr, kNoGridCells, false},
        {"reaching below 0: outside the grid, the old cells stay", 1, 0, 0.5f, nullptr, kNoGridCells, false},
        {"put to sleep by its routine", 1, 0, 100.0f, &sleeping_update, kNoGridCells, false},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel l = test::MobyRunLevel::plain(2, 0);
        MobyRecord& m = l.table.records[1];
        m.class_id = 101;  // sphere radius 1024 at scale 1: one world unit
        m.scale = ps2::kOne;
        m.kept_in_grid = c.kept;
        m.flags = c.flags;
        // In the row with x = 0.5 the sphere reaches down to 0.5 - 1 = -0.5, which puts it outside
        // the grid although its centre is inside.
        m.position = {f(c.x), f(100.0f), ps2::kZero, ps2::kOne};
        if (c.update) {
            l.rig->dispatch.kinds[0] = c.update;
            m.has_update = 1;
            m.routine_address = update_code_address(0);
        }
        // This second handle must be taken before the step. While it is held, the step has to
        // write into a copy of the grid, and the cells seen through this handle must stay empty.
        const SharedSpatialGrid renderer = l.game.spatial_grid;
        ServicesContext ctx = l.context(3);
        moby_update_step(ctx, 1);
        EXPECT_EQ(l.table.records[1].grid_rect, c.rect) << c.name;
        // Looked up again after the step, because the game's handle may now point to a new grid.
        // Rows are 64 cells long, so row 6, column 6 is index 390.
        const auto& cell = l.game.spatial_grid->cells[6 * 64 + 6];
        EXPECT_EQ(cell.size(), c.moved ? 1u : 0u) << c.name;
        EXPECT_TRUE(renderer->cells[6 * 64 + 6].empty()) << c.name << ": the renderer's copy is untouched";
    }
}

// ---- Animation advance and sounds ---------------------------------------------

struct AnimFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    MobyRecord& moby() { return level.table.records[1]; }
    // Time counts in sixteenths of a frame, so frame 1 starts at 16 and the trigger at 20 lies a
    // quarter into it. A step of 0.25 covers 4 sixteenths per advance.
    void SetUp() override {
        MobyRecord& m = moby();
        m.class_id = 100;  // sequence 0: frames of 16 sixteenths, trigger at 20 with sound 9, looping sound 21
        m.anim.speed = ps2::kOne;
        m.anim.step = f(0.25f);
        m.anim.next_frame = 1;
        m.looping_sound = 21;
        m.anim.trigger_count = 1;
    }
};

// The advance goes from 16 + 2 = 18 to 22 and passes the trigger at 20. The sound is both queued
// as an event of kind 0 and sent to the provider.
TEST_F(AnimFixture, ATriggerCrossedPlaysItsSoundAndNothingElse) {
    moby().anim.current_frame = 1;
    moby().anim.next_frame = 2;
    moby().anim.phase = f(0.125f);  // time 18; the step to 0.375 reaches 22
    ServicesContext ctx = level.context(4);
    moby_anim_advance(ctx, 1);
    ASSERT_EQ(level.game.moby_events.size(), 1u);
    const MobyEvent& e = level.game.moby_events[0];
    EXPECT_EQ(e.sound, 9);
    EXPECT_EQ(e.kind, 0u);
    EXPECT_EQ(e.slot, 1u);
    EXPECT_EQ(e.frame, 4u);
    EXPECT_EQ(e.class_id_again, 100);
    EXPECT_THAT(level.rig->log.calls(), ElementsAre("sound.play_event(1, 9, 0)"));
    EXPECT_EQ(moby().looping_voice, 255) << "the looping sound waits for a frame without trigger";
}

// The stored 0xfffe is 65534 unsigned and must come out as -2. Just one event is expected, so the
// trigger at 8, already behind, does not fire again.
TEST_F(AnimFixture, ATriggerSoundIsASigned16BitValue) {
    moby().class_id = 103;  // triggers at 8 (sound 3) and 40 (sound 0xfffe)
    moby().anim.trigger_count = 2;
    moby().anim.current_frame = 2;
    moby().anim.next_frame = 3;
    moby().anim.phase = f(0.25f);
    ServicesContext ctx = level.context(4);
    // Events are queued with or without a sound provider, so the value can be checked without one.
    ctx.sound = nullptr;
    moby_anim_advance(ctx, 1);
    ASSERT_EQ(level.game.moby_events.size(), 1u);
    EXPECT_EQ(level.game.moby_events[0].sound, -2);
}

// The slot takes part in the frame test, which spreads the starts of different mobys over the four
// frames. For slot 1, frame 4 gives 4 XOR 1 = 5 with low bits 01, no start; frame 5 gives 4 with
// low bits 00, a start.
TEST_F(AnimFixture, TheLoopingSoundStartsOnOneFrameInFour) {
    // Without triggers no trigger sound can get in the way, so each event seen here belongs to the
    // looping sound.
    moby().anim.trigger_count = 0;
    // Slot 1: frames whose (frame XOR 1) has its two low bits clear are 1, 5, 9, ...
    for (uint64_t frame : {0, 2, 3, 4}) {
        ServicesContext ctx = level.context(frame);
        moby_anim_advance(ctx, 1);
        EXPECT_EQ(moby().looping_voice, 255) << frame;
    }
    EXPECT_TRUE(level.game.moby_events.empty());
    ServicesContext ctx = level.context(5);
    moby_anim_advance(ctx, 1);
    // 255 means no voice; 0 is a valid voice number, so the field must not be tested as true or
    // false.
    EXPECT_EQ(moby().looping_voice, 0);
    ASSERT_EQ(level.game.moby_events.size(), 1u);
    EXPECT_EQ(level.game.moby_events[0].kind, 4u);
    EXPECT_EQ(level.game.moby_events[0].sound, 21);
}

// Frames 6 and 7 are not start frames for slot 1, yet the voice is queried on both. The
// one-in-four rule limits starting a sound, not watching over it.
TEST_F(AnimFixture, APlayingVoiceIsCheckedEveryFrameAndLetGoWhenLost) {
    ServicesContext ctx = level.context(5);
    moby_loop_sound(ctx, 1);
    ASSERT_EQ(moby().looping_voice, 0);
    level.rig->log.clear();
    ServicesContext kept = level.context(6);
    moby_anim_advance(kept, 1);
    EXPECT_EQ(moby().looping_voice, 0);
    EXPECT_THAT(level.rig->log.calls(), ElementsAre("sound.query(0)"));

    // The moby expects sound 21 on this voice. Finding 30 there means the voice has gone to
    // another sound, so the moby gives up its claim and stores 255. Frame 7 is no start frame, so
    // nothing restarts within this advance.
    level.rig->sound.voices[0].sound = 30;  // the voice now plays another sound
    level.rig->log.clear();
    ServicesContext lost = level.context(7);
    moby_anim_advance(lost, 1);
    EXPECT_EQ(moby().looping_voice, 255);
    EXPECT_THAT(level.rig->log.calls(), ElementsAre("sound.query(0)", "sound.release(0, 1)"));
}

TEST_F(AnimFixture, WithoutAProviderTheEventIsQueuedAndNoVoiceStarts) {
    ServicesContext ctx = level.context(5);
    ctx.sound = nullptr;
    moby_loop_sound(ctx, 1);
    EXPECT_EQ(moby().looping_voice, 255);
    EXPECT_EQ(level.game.moby_events.size(), 1u);
    // A stored voice cannot be checked without a provider, so the number is dropped instead of
    // being kept as if it still played.
    moby().looping_voice = 3;  // a voice left from a run with sound
    moby_loop_sound(ctx, 1);
    EXPECT_EQ(moby().looping_voice, 255);
}

TEST_F(AnimFixture, TheEndOfABlendIsSilent) {
    moby().anim.current_sequence = 1;
    moby().anim.target_sequence = 0;
    moby().anim.step = f(1.0f);  // the blend ends in this advance
    // Frame 5 would be a start frame for slot 1, so the silence comes from the blend ending and
    // not from the frame number.
    ServicesContext ctx = level.context(5);
    moby_anim_advance(ctx, 1);
    EXPECT_EQ(moby().anim.current_sequence, 0);
    EXPECT_TRUE(level.game.moby_events.empty());
    EXPECT_EQ(moby().looping_voice, 255);
}

// Class 7 has no data in this level. The whole animation state must stay equal, and the looping
// sound must not start either, although frame 5 would allow it.
TEST_F(AnimFixture, NoClassDataNoAdvance) {
    moby().class_id = 7;
    const formats::MobyAnimState before = moby().anim;
    ServicesContext ctx = level.context(5);
    moby_anim_advance(ctx, 1);
    EXPECT_EQ(moby().anim, before);
    EXPECT_TRUE(level.game.moby_events.empty());
}

// ---- Talk markers ------------------------------------------------------------

TEST(TalkMarkers, RolesTimesAndDraws) {
    struct Case {
        const char* name;
        // Modes 0 and 2 fix the listener, A or C, and let B talk. Mode 1 makes B the listener and
        // chooses between A and C with one random draw.
        uint8_t mode;
        int16_t n;
        std::array<uint32_t, 3> present;  // tags of A (slot 1), B (2), C (3)
        uint32_t seed;
        uint32_t draws;
        // A marked listener has scene state 1 and a talker 5; 0 means the moby was not touched.
        std::array<uint8_t, 3> scene;      // scene states of slots 1, 2, 3 afterwards
        // A single speaker gets 80. With two or three speakers B gets 45, and with exactly two, C
        // also talks and gets 110.
        std::array<int32_t, 3> talk_time;  // the words at 456
    };
    // From seed 3 the next value is 0xC5531B80 (bit 16 set); from 0 it is
    // 12345 (bit 16 clear).
    const Case cases[] = {
        {"mode 0: A listens, B talks", 0, 1, {1, 1, 1}, 7, 0, {1, 5, 0}, {0, 80, 0}},
        {"mode 2: C listens, B talks", 2, 1, {1, 1, 1}, 7, 0, {0, 5, 1}, {0, 80, 0}},
        {"three speakers talk 45 frames", 0, 3, {1, 1, 1}, 7, 0, {1, 5, 0}, {0, 45, 0}},
        {"two speakers: B 45 frames, then C 110", 0, 2, {1, 1, 1}, 7, 0, {1, 5, 5}, {0, 45, 110}},
        {"two speakers, C absent", 0, 2, {1, 1, 0}, 7, 0, {1, 5, 0}, {0, 45, 0}},
        {"no speaker: only the listener", 0, 0, {1, 1, 1}, 7, 0, {1, 0, 0}, {0, 0, 0}},
        {"mode 1, bit 16 set: A talks", 1, 1, {1, 1, 1}, 3, 1, {5, 1, 0}, {80, 0, 0}},
        {"mode 1, bit 16 clear: C talks", 1, 1, {1, 1, 1}, 0, 1, {0, 1, 5}, {0, 0, 80}},
        {"mode 1 without speakers draws nothing", 1, 0, {1, 1, 1}, 0, 0, {0, 1, 0}, {0, 0, 0}},
        {"absent talker", 0, 1, {1, 0, 1}, 7, 0, {1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
        // The talk time is a four-byte word at 456, so it fills bytes 456 to 459 and 460 is the
        // smallest size that holds it.
        for (uint64_t s = 1; s <= 3; ++s) level.table.records[s].pvars.resize(460);
        level.game.frame_time_factor = ps2::kOne;
        level.seed = c.seed;
        FrameRequest r;
        r.talk_tag = 1;
        r.talk_mode = c.mode;
        r.speaker_count = c.n;
        for (uint64_t i = 0; i < 3; ++i) r.talk_slots[i] = {c.present[i], i + 1};
        ServicesContext ctx = level.context(1);
        talk_markers_apply(ctx, r);
        // Counts the generator steps from the starting seed to the final one. A draw too many or
        // too few would shift the later random choices of a run, so the number is checked as well
        // as the outcome.
        EXPECT_EQ(test::lcg_steps(c.seed, level.seed), c.draws) << c.name;
        for (uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(level.table.records[i + 1].scene_state, c.scene[i]) << c.name << " slot " << i + 1;
            EXPECT_EQ(int32_t(pvar_read_u32(level.table, i + 1, 456)), c.talk_time[i]) << c.name << " slot " << i + 1;
        }
    }
}

// The table has slots 0 and 1 only. All three roles are tagged as present, so the range check
// alone keeps the call from reaching past the records.
TEST(TalkMarkers, SlotsPastTheTableAreSkipped) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    FrameRequest r;
    r.talk_slots = {TalkSlot{1, 50}, TalkSlot{1, 60}, TalkSlot{1, 70}};
    r.speaker_count = 2;
    ServicesContext ctx = level.context(1);
    talk_markers_apply(ctx, r);
    for (const MobyRecord& m : level.table.records) EXPECT_EQ(m.scene_state, 0);
}

// ---- Nearest candidate -----------------------------------------------------------

TEST(NearestCandidate, PublicationTable) {
    struct Case {
        const char* name;
        uint8_t switch_byte;
        uint64_t pending;
        float distance;
        uint8_t near;
        uint64_t published;
        float distance_after;
        uint64_t near_count;
        size_t events;
    };
    const Case cases[] = {
        {"switch off: only the near byte is cleared", 0, 1, 5.0f, 0, 77, 5.0f, 0, 0},
        {"nothing pending", 1, 0, 5.0f, 0, 0, 100000.0f, 0, 0},
        {"pending and near", 1, 1, 19.5f, 1, 1, 100000.0f, 1, 1},
        {"pending at 20: not near", 1, 1, 20.0f, 0, 1, 100000.0f, 0, 0},
    };
    // The starting values are picked so that a change shows: near starts at 1, and published
    // starts at 77, which publishing does not produce. The limit is strict: 19.5 is near, 20.0 is
    // not.
    for (const Case& c : cases) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
        level.hero.candidate_switch = c.switch_byte;
        GameState& g = level.game;
        g.nearest_pending = c.pending;
        g.nearest_value = 42;
        g.nearest_distance = f(c.distance);
        g.nearest_near = 1;
        g.nearest_published = 77;
        ServicesContext ctx = level.context(1);
        nearest_candidate_publish(ctx);
        EXPECT_EQ(g.nearest_near, c.near) << c.name;
        EXPECT_EQ(g.nearest_published, c.published) << c.name;
        // With the switch on, the distance goes back to 100000 even when nothing was pending; with
        // it off, the old 5.0 stays.
        EXPECT_EQ(g.nearest_distance, f(c.distance_after)) << c.name;
        EXPECT_EQ(g.nearest_near_count, c.near_count) << c.name;
        ASSERT_EQ(g.event_log.entries.size(), c.events) << c.name;
        // The published copy keeps the candidate's own distance, while the working distance is
        // reset and the pending mark cleared for the next search.
        if (c.published == 1) {
            EXPECT_EQ(g.nearest_published_value, 42u);
            EXPECT_EQ(g.nearest_published_distance, f(c.distance));
            EXPECT_EQ(g.nearest_pending, 0u);
        }
        if (c.events == 1) {
            const EventLogEntry& e = g.event_log.entries[0];
            EXPECT_EQ(e.kind, 0u);
            EXPECT_EQ(e.payload, (std::array<uint32_t, 5>{8, 0, 0, 1, 0x7753a}));
        }
    }
}

// ---- Frame requests ------------------------------------------------------------

TEST(FrameRequests, APoseFillsTheSnapshotAndItsFirstFreeOverride) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    FrameRequest r;
    // 3 has bit 0 set along with bit 1, so the extra bit must not stop the pose.
    r.pose_flag = 3;
    r.pose_position = {f(1.0f), f(2.0f), f(3.0f)};
    r.pose_heading = f(0.5f);
    r.pose_value = 99;
    level.game.frame_requests = {r};
    ServicesContext ctx = level.context(11);
    // An override written earlier in the frame stays in slot 1.
    HeroSnapshot& early = hero_snapshot_refresh(ctx);
    early.overrides[0].kind = 5;
    // The pose has to clear this vector again, while the override written beside it must survive.
    early.copied_vectors[0].x = f(9.0f);
    frame_requests_drain(ctx);
    EXPECT_TRUE(level.game.frame_requests.empty());
    ASSERT_TRUE(level.game.hero_snapshot_cache);
    // The cache stores the frame number with the snapshot, here the 11 of the context.
    EXPECT_EQ(level.game.hero_snapshot_cache->first, 11u);
    const HeroSnapshot& s = level.game.hero_snapshot_cache->second;
    EXPECT_EQ(s.posed, 1u);
    EXPECT_EQ(s.pose_mark, 1u);
    EXPECT_EQ(s.pose_position, r.pose_position);
    EXPECT_EQ(s.pose_heading, (std::array<Ps2Float, 2>{r.pose_heading, r.pose_heading}));
    EXPECT_EQ(s.copied_vectors[0], Ps2Vec{});
    EXPECT_EQ(s.overrides[0].kind, 5);
    // Index 0 is already taken by kind 5, so the pose goes to index 1, the first free entry, and
    // carries its value 99 in word_arg.
    EXPECT_EQ(s.overrides[1].kind, 1);
    EXPECT_EQ(s.overrides[1].word_arg, 99u);
    EXPECT_EQ(level.game.hero_pose, (HeroPose{11, 1}));
    EXPECT_THAT(level.rig->log.calls(),
                ElementsAre("sound.apply_sound_point(1.0(0x3f800000), 2.0(0x40000000), 3.0(0x40400000))"));
    // Only bit 0 of the flag asks for the pose.
    for (const uint8_t flag : {uint8_t{1}, uint8_t{2}}) {
        test::MobyRunLevel other = test::MobyRunLevel::plain(2, 0);
        FrameRequest q = r;
        q.pose_flag = flag;
        other.game.frame_requests = {q};
        ServicesContext c = other.context(11);
        frame_requests_drain(c);
        EXPECT_EQ(other.game.hero_pose, flag == 1 ? (HeroPose{11, 1}) : HeroPose{}) << int(flag);
        // A request without bit 0 must not even create a snapshot, so the cache stays empty for
        // flag 2.
        EXPECT_EQ(other.game.hero_snapshot_cache.has_value(), flag == 1) << int(flag);
    }
}

TEST(FrameRequests, EachPartInItsOrder) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    FrameRequest actor;
    actor.actor_tag = 1;
    actor.actor_word = 14;
    FrameRequest snapshot;
    // 5 has bit 0 set, so the snapshot part runs, and the flag is stored whole as 5, not cut down
    // to that bit.
    snapshot.snapshot_flag = 5;
    snapshot.snapshot_extra = {1, 2, 3, 4, 5, 6, 7, 8};
    FrameRequest talk;
    // A talk tag of 0 still asks for the markers: slot 2 must end up as the listener with scene
    // state 1.
    talk.talk_tag = 0;
    talk.talk_slots[0] = {1, 2};
    FrameRequest even;  // bit 0 clear: no snapshot
    even.snapshot_flag = 2;
    // The request with flag 2 comes last on purpose: if it were accepted, flag_word would read 2
    // at the end instead of 5.
    level.game.frame_requests = {actor, snapshot, talk, even};
    ServicesContext ctx = level.context(3);
    frame_requests_drain(ctx);
    EXPECT_THAT(level.rig->log.calls(), ElementsAre("rail_bot_actor_request(14)"));
    ASSERT_TRUE(level.game.hero_snapshot_cache);
    EXPECT_EQ(level.game.hero_snapshot_cache->second.flag_word, 5u);
    EXPECT_EQ(level.game.hero_snapshot_cache->second.flag_extra, snapshot.snapshot_extra);
    EXPECT_EQ(level.table.records[2].scene_state, 1);
    EXPECT_EQ(level.game.hero_pose, HeroPose{});
}

// ---- The run ---------------------------------------------------------------------

TEST(MobyFrameRun, StepsInTheirOrder) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 1);
    g_log = &level.rig->log;
    level.rig->dispatch.kinds[0] = &logged_update;
    for (uint64_t s = 1; s <= 3; ++s) {
        level.table.records[s].has_update = 1;
        level.table.records[s].routine_address = update_code_address(0);
        level.table.records[s].activation_distance = 255;
        // Slots 1, 2 and 3 get priorities 9, 8 and 7, so the expected run order is the reverse of
        // the slot order.
        level.table.records[s].priority = uint8_t(10 - s);
    }
    level.table.records[2].flags = moby_flag::kCollected;
    DeferredCall hook{deferred_kind::kFrameHook, 0, 547, 0, 3};
    level.game.deferred.calls = {hook};
    // The list named third is run before calls: the log expects the fire field's entry ahead of
    // the frame hook's.
    level.game.deferred.third = {DeferredCall{deferred_kind::kFireField, 0, 0, 0, 1}};
    level.game.frame_requests = {FrameRequest{}};
    level.game.frame_requests[0].actor_tag = 1;
    // Emptied so that the run has to size it again, one entry for each slot of the table.
    level.game.class_anim_slots.clear();
    ServicesContext ctx = level.context(20);
    const uint64_t n = moby_frame_run(level.holder, ctx);
    EXPECT_EQ(n, 3u);
    // Frame requests come first, then the deferred calls, the scene actors, the commands, the
    // mobys by priority, and the particles last. The scene actor step sees 21, the run's own
    // frame, while the particles get the context's 20.
    EXPECT_THAT(level.rig->log.calls(),
                ElementsAre("rail_bot_actor_request(0)", "fire_field_deferred(1)", "ririz_u238_1068_wave_frame_hook(3)",
                            "scene_actor_step(21)", "moby_commands_drain(0)", "class_update(3, 0)",
                            "class_update(2, 0)", "class_update(1, 0)", "particles_moby_step(20)"));
    EXPECT_EQ(level.game.run_frame, 21u);
    EXPECT_EQ(level.holder.order, (std::vector<uint64_t>{3, 2, 1}));
    EXPECT_EQ(level.holder.flagged, (std::vector<uint64_t>{2}));
    EXPECT_EQ(level.game.flagged_mobys, (std::vector<uint64_t>{2}));
    EXPECT_EQ(level.game.class_anim_slots.size(), level.table.size());
    // This test has no fixture to clear the pointer, and the log it points to goes away with the
    // level.
    g_log = nullptr;
}

TEST(MobyFrameRun, ParticleDamageRequestsAreHeroAttacks) {
    struct Case {
        const char* name;
        bool hero;
        size_t records;
    };
    for (const Case& c : {Case{"with a hero moby", true, 1}, Case{"without one the damage requests vanish", false, 0}}) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
        // Slot 0 is the hero's moby here. Clearing its mark leaves the run with no source for the
        // damage.
        if (!c.hero) level.table.records[0].hero_candidate = 0;
        ParticleSystem& ps = *level.particles;
        // Targets are stored as slot plus one, with 0 for none. The 3 therefore hits slot 2, as
        // the record below shows, and 99 points past the four slots.
        ps.damage_requests = {{Ps2Vec{f(1.0f), f(2.0f), f(3.0f), ps2::kZero}, Ps2Vec{f(0.0f), f(0.0f), f(1.0f)},
                               f(4.0f), 3},
                              {Ps2Vec{}, Ps2Vec{}, f(1.0f), 0},    // no target
                              {Ps2Vec{}, Ps2Vec{}, f(1.0f), 99}};  // past the table
        ps.collision_requests = {{Ps2Vec{f(1.0f), f(1.0f), f(5.0f)}, Ps2Vec{f(1.0f), f(1.0f), f(0.01f)}, {}, 1}};
        ServicesContext ctx = level.context(2);
        moby_frame_run(level.holder, ctx);
        EXPECT_TRUE(ps.damage_requests.empty()) << c.name;
        EXPECT_TRUE(ps.collision_requests.empty()) << c.name << ": the collision requests are taken either way";
        const DamageTable& d = level.game.damage_table;
        // Of the three requests only the first has a usable target, so at most one record is
        // written; all three are taken from the list.
        EXPECT_EQ(d.head, c.records) << c.name;
        if (c.records == 1) {
            const DamageRecord& r = d.records[0];
            EXPECT_EQ(r.source_kind, 1u);
            EXPECT_EQ(r.source, 0u);  // the hero's moby
            EXPECT_EQ(r.target, 2u);
            EXPECT_EQ(r.hit_kind, 1);
            EXPECT_EQ(r.strength, f(4.0f));
            EXPECT_EQ(r.hit_point, (Ps2Vec{f(1.0f), f(2.0f), f(3.0f), ps2::kZero}));
            EXPECT_EQ(r.direction_present, 1u);
            // The target stores the index of its damage record, and 0 is the first record, not an
            // empty mark.
            EXPECT_EQ(level.table.records[2].damage_slot, 0);
        }
    }
}

// The member could not run by itself: it is flagged kNoUpdate and stands far outside its distance
// of 1. Group 2's list alone brings it into the run.
TEST(MobyFrameRun, AMobyWithoutRoutineReachedThroughItsGroupStillAnimatesAndRefreshes) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    MobyRecord& leader = level.table.records[1];
    leader.activation_distance = 255;
    leader.group = 2;
    MobyRecord& member = level.table.records[3];
    member.class_id = 101;
    member.anim.speed = ps2::kOne;
    member.anim.step = f(0.125f);
    member.flags = moby_flag::kNoUpdate;
    member.activation_distance = 1;
    member.position = {f(300.0f), f(300.0f), ps2::kZero, ps2::kOne};
    // Three entries are needed for index 2 to exist; the first two stay absent.
    level.game.groups.groups.resize(3);
    level.game.groups.groups[2] = std::vector<uint16_t>{1, 3};
    ServicesContext ctx = level.context(2);
    moby_frame_run(level.holder, ctx);
    EXPECT_EQ(level.holder.order, (std::vector<uint64_t>{1, 3}));
    // One advance from phase 0 at speed 1 adds the step of 0.125 once, so the member has run
    // exactly once.
    EXPECT_EQ(member.anim.phase, f(0.125f));
    EXPECT_EQ(member.change_counter, 1);
}

}  // namespace
}  // namespace qz::game
