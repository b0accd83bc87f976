/*
 * Checks how records already read from the level become swing targets, a track and grind paths.
 * The first two tests call the converters directly on hand-filled records and compare whole
 * results, so a value taken from a wrong offset shows up as a mismatch. The last test runs
 * level_lists_gather on a TickContext, where those conversions meet the state services: special
 * records give the swing targets, the held moby gives the track, and the services are asked for
 * the paths one by one.
 */
#include "qz-game/src/tick/level_lists.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/held_moby.hpp"
#include "qz-game/src/tick/tick_context.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Stores the float's bit pattern low byte first, so 2.5f (0x40200000) becomes 00 00 20 40. The
// position counts from the start of the given array, not of the moby's block, and at + 4 must not
// pass N.
template <size_t N>
void level_lists_put_float(std::array<uint8_t, N>& bytes, size_t at, float v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(f(v).bits >> (8 * i));
}

TEST(LevelLists, ASwingTargetTakesItsRopeFromThePrivateBlock) {
    struct Case {
        const char* name;
        uint8_t disabled;
        uint32_t turn_word;
        uint32_t kind;
        uint8_t turns;
    };
    // The turn word counts as a whole: 0x100 has a zero low byte and must still give turns 1. Flag
    // bit 0 selects the kind, 1 when clear and 2 when set.
    const Case cases[] = {
        {"available, turning", 0, 1, 1, 1},
        {"available, any turn word", 0, 0x100, 1, 1},
        {"dormant (flags bit 0)", 1, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpecialClassRecord r;
        r.row = 41;
        r.class_id = 803;
        r.position = {f(1.0f), f(2.0f), f(3.0f)};
        r.heading = f(-0.5f);
        r.flag_bit0 = c.disabled;
        level_lists_put_float(r.block_0, 4, 9.0f);  // the item's own parameter: not a rope value
        level_lists_put_float(r.block_0, 12, 2.5f);
        r.block_16 = f(0.3f).bits;
        // The subtraction turns a block offset into an array index: block_28 starts at block byte
        // 28, so offset 36 is index 8.
        level_lists_put_float(r.block_28, 36 - 28, 0.05f);
        level_lists_put_float(r.block_28, 40 - 28, 0.4f);
        level_lists_put_float(r.block_44, 0, 0.2f);
        level_lists_put_float(r.block_44, 48 - 44, 7.0f);  // the target's group word: not a rope value
        r.block_52 = c.turn_word;
        const SwingTarget t = swing_target_of(r);
        EXPECT_EQ(t, (SwingTarget{41, c.kind, {f(1.0f), f(2.0f), f(3.0f)}, f(-0.5f), f(2.5f), f(0.3f), f(0.05f),
                                  f(0.4f), f(0.2f), c.turns}));
    }
    // One target a record, in the records' order.
    std::vector<SpecialClassRecord> records(3);
    // Rows run 10, 9, 8, so a list sorted by row would put 8 first and fail the handle checks
    // below.
    for (size_t i = 0; i < records.size(); ++i) records[i].row = 10 - i;
    const std::vector<SwingTarget> list = swing_targets_of(records);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].handle, 10u);
    EXPECT_EQ(list[2].handle, 8u);
}

TEST(LevelLists, TheTrackIsTheHeldMobysPathsAndGroups) {
    HeldMobyRecord held;
    held.path_a = {Ps2Vec{f(1), f(0), f(0), f(1)}, Ps2Vec{f(2), f(0), f(0), f(1)}, Ps2Vec{f(3), f(0), f(0), f(1)}};
    held.path_b = {Ps2Vec{f(5), f(5), f(0), f(0.5f)}};
    GroupMemberSummary gate;
    gate.position = {f(4), f(5), f(6), f(1)};
    // The fourth components (9 here, 1 in the position) must not reach the track moby, which keeps
    // three values per vector.
    gate.rows = {Ps2Vec{f(1), f(0), f(0), f(9)}, Ps2Vec{f(0), f(1), f(0), f(9)}, Ps2Vec{f(0), f(0), f(1), f(9)}};
    gate.slot = 77;
    gate.first_word = 0xFFFFFF9Cu;  // -100 points
    gate.class_id = 1139;
    gate.scene_state = 3;
    // The three groups cover two members, no group and a group without members; the last two must
    // stay distinguishable in the track.
    held.groups = {std::vector<GroupMemberSummary>{gate, gate}, std::nullopt, std::vector<GroupMemberSummary>{}};
    held.words[0] = 4;
    held.words[1] = 0x101;  // the flags are the words' low bytes
    // The low byte of -1 is 0xFF, so scoring comes out as 0xFF, while word 0 keeps its sign and
    // can give -1 as the number.
    held.words[2] = -1;
    held.words[3] = 1;

    const TrackRecord t = track_record_of(held);
    EXPECT_EQ(t.points, held.path_a);
    EXPECT_EQ(t.respawn_points, held.path_b);
    EXPECT_EQ(t.number, 4);
    EXPECT_EQ(t.race_start, 1);
    EXPECT_EQ(t.scoring, 0xFF);
    ASSERT_TRUE(t.mobys[0].has_value());
    ASSERT_EQ(t.mobys[0]->size(), 2u);
    EXPECT_EQ(t.mobys[0]->front(), (TrackMoby{{f(4), f(5), f(6)},
                                              {{{f(1), f(0), f(0)}, {f(0), f(1), f(0)}, {f(0), f(0), f(1)}}},
                                              77,
                                              -100,
                                              1139,
                                              3}));
    EXPECT_FALSE(t.mobys[1].has_value()) << "an absent group stays absent";
    ASSERT_TRUE(t.mobys[2].has_value()) << "an empty group is an empty list";
    EXPECT_TRUE(t.mobys[2]->empty());

    held.words[0] = -1;  // no track number
    EXPECT_EQ(track_record_of(held).number, -1);
}

TEST(LevelLists, TheGatheringFillsTheContextFromItsOwnRecordsAndTheServices) {
    CallLog log;
    GameState game;
    // The empty path in the middle shows that a path without points does not end the reading.
    game.path_table = {{Ps2Vec{f(1), f(1), f(1), f(0)}},
                       {},
                       {Ps2Vec{f(2), f(2), f(2), f(0)}, Ps2Vec{f(3), f(2), f(2), f(0)}}};
    RecordingStateServices services(log, game);

    TickContext context;
    context.special.resize(2);
    context.special[1].row = 9;
    level_lists_gather(context, &services);
    EXPECT_EQ(context.grind_paths, game.path_table) << "every path, the empty one too, in order";
    // Three paths take four calls: the reading goes on until an index has no path, here 3.
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"state.path(0)", "state.path(1)", "state.path(2)",
                                                     "state.path(3)"}));
    ASSERT_EQ(context.swing_targets.size(), 2u);
    EXPECT_EQ(context.swing_targets[1].handle, 9u);
    EXPECT_FALSE(context.track.has_value()) << "no held moby, no track";

    // A held moby gives the track; without services there are no paths, and
    // a gathering again replaces what the context held.
    context.held = HeldMobyRecord{};
    context.held->path_a = {Ps2Vec{f(7), f(7), f(7), f(0)}};
    // The context still holds two swing targets from the first gathering, so the empty list
    // expected below proves replacement rather than appending.
    context.special.clear();
    level_lists_gather(context, nullptr);
    EXPECT_TRUE(context.grind_paths.empty());
    EXPECT_TRUE(context.swing_targets.empty());
    ASSERT_TRUE(context.track.has_value());
    EXPECT_EQ(context.track->points, context.held->path_a);
}

}  // namespace
}  // namespace qz::game::test
