/*
 * Checks the scans that build a tick's lists from the moby table, and the view that reads the
 * finished context. Small tables are built with chosen block bytes, and block sizes sit on both
 * sides of a limit, so a bounds check that is off by one fails a case. Rows are table indices
 * throughout, and table_of gives each row its own position and priority, which lets an expected
 * value tell which row was read. The last test builds a context from such a table, fills in the
 * remaining fields by hand and queries them through TickView.
 */
#include "qz-game/src/tick/tick_context.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// A moby with flag 0x20 whose block of `size` bytes holds a target header at
// `offset`, with chosen header bytes.
MobyRecord target_moby(size_t size, int32_t offset, std::initializer_list<std::pair<size_t, uint8_t>> header = {}) {
    // The block's first four bytes hold the header's offset, low byte first, and the header
    // positions passed in count from that offset. Block size and offset are independent, so a
    // header may be cut short or lie outside the block.
    MobyRecord m;
    m.state = 1;
    m.flags = moby_flag::kTarget;
    m.pvars.assign(size, 0);
    for (size_t i = 0; i < 4 && i < size; ++i) m.pvars[i] = static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * i));
    // Header bytes beyond the block are dropped: with 39 bytes and offset 8, header byte 30 lands
    // on the block's last index, 38, and byte 31 would have no place.
    for (const auto& [at, v] : header)
        if (offset >= 0 && static_cast<size_t>(offset) + at < size) m.pvars[offset + at] = v;
    return m;
}

// Overwrites position and priority whatever the caller set: row 2 gets x = 2 and priority 12.
// Later expectations rely on these numbers.
MobyArray table_of(std::vector<MobyRecord> records) {
    MobyArray t;
    t.records = std::move(records);
    for (size_t i = 0; i < t.records.size(); ++i) {
        t.records[i].position = {f(float(i)), f(2), f(3), f(1)};
        t.records[i].priority = static_cast<uint8_t>(10 + i);
    }
    return t;
}

TEST(TickContextLists, HeaderChecks) {
    struct Case {
        const char* name;
        MobyRecord moby;
        bool trigger_row;
        uint16_t word;
        bool target;
        bool camera_target;
    };
    // Its bytes would satisfy the scans, so clearing the flags is the only reason for it to be
    // left out.
    MobyRecord no_flag = target_moby(64, 8, {{30, 1}, {13, 1}});
    no_flag.flags = 0;
    // At offset 8, the trigger row, target word and camera target need 32 header bytes (8 + 32 =
    // 40), while a target record needs only 20 (8 + 20 = 28). The word is byte 30 plus byte 31
    // shifted up by 8, so 3 and 1 give 0x0103, and an odd byte 30 makes a trigger row. A header at
    // offset 0 gives no target record, yet the other three lists still accept it.
    const Case cases[] = {
        {"3-byte block", target_moby(3, 0), false, 0, false, false},
        {"header at 0", target_moby(64, 0, {{30, 3}, {31, 1}, {13, 1}}), true, 0x0103, false, true},
        {"header at 8", target_moby(40, 8, {{30, 1}}), true, 1, true, false},
        {"header at 8, 39 bytes", target_moby(39, 8, {{30, 1}, {13, 1}}), false, 0, true, false},
        {"even byte 30: a target word, no trigger row", target_moby(40, 8, {{30, 2}}), false, 2, true, false},
        {"negative offset", target_moby(64, -4), false, 0, false, false},
        {"header byte 13", target_moby(40, 8, {{13, 9}}), false, 0, true, true},
        {"without flag 0x20", no_flag, false, 0, false, false},
        {"target header of 20 bytes", target_moby(28, 8), false, 0, true, false},
        {"target header of 19 bytes", target_moby(27, 8), false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The moby under test sits at row 1 behind a default record, so a hit must report index 1
        // and row 0 must add nothing.
        const MobyArray t = table_of({MobyRecord{}, c.moby});
        EXPECT_EQ(trigger_rows(t), c.trigger_row ? std::vector<uint64_t>{1} : std::vector<uint64_t>{});
        using Words = std::vector<std::pair<uint64_t, uint16_t>>;
        // A zero word is not listed at all, hence the empty expectation instead of a pair with 0.
        const Words expected = c.word ? Words{{1, c.word}} : Words{};
        EXPECT_EQ(target_words(t), expected);
        EXPECT_EQ(target_record(t, 1).has_value(), c.target);
        EXPECT_EQ(camera_target_rows(t, 0), c.camera_target ? std::vector<uint64_t>{1} : std::vector<uint64_t>{});
        EXPECT_EQ(camera_target_rows(t, 1), std::vector<uint64_t>{});  // the hero's own row never
    }
}

TEST(TickContextLists, TargetRecordFields) {
    struct Case {
        uint16_t class_id;
        uint8_t range;
    };
    // Classes 500 to 540 set the range value, both ends included; 499 and 541 are the nearest
    // classes outside.
    for (const Case c : {Case{499, 0}, Case{500, 1}, Case{540, 1}, Case{541, 0}}) {
        MobyRecord m = target_moby(80, 4, {{0, 0x78}, {1, 0x56}, {56, 2}, {57, 1}, {58, 7}});
        m.class_id = c.class_id;
        // The flag is added with |= because target_record gives nothing for a moby that has lost
        // flag 0x20.
        m.flags |= moby_flag::kCollected;
        const MobyArray t = table_of({MobyRecord{}, MobyRecord{}, m});
        const auto r = target_record(t, 2);
        ASSERT_TRUE(r.has_value());
        // Pairs of header bytes combine low byte first: 0x78, 0x56 read as 0x5678, and bytes 56
        // and 57 (2, 1) as 0x0102.
        EXPECT_EQ(*r, (TargetRecord{2, {f(2), f(2), f(3)}, 0x5678, 0x0102, 7, 1, c.range}));
    }
    // Bytes 56 to 58 past the block read 0.
    const MobyArray t = table_of({target_moby(62, 4, {{56, 2}, {57, 1}})});
    // With offset 4, header byte 57 is at index 61, the last of 62 bytes, so the pair is whole and
    // byte 58 falls just outside.
    EXPECT_EQ(target_record(t, 0)->pair, 0x0102);
    EXPECT_EQ(target_record(t, 0)->byte58, 0);
    // The bounds are applied per byte: in 61 bytes, byte 56 still counts and only byte 57 reads 0,
    // which leaves 2.
    EXPECT_EQ(target_record(table_of({target_moby(61, 4, {{56, 2}})}), 0)->pair, 2);  // byte 57 past the block
    EXPECT_EQ(target_record(table_of({target_moby(60, 4)}), 0)->pair, 0);
    EXPECT_FALSE(target_record(t, 1).has_value());  // past the table
}

TEST(TickContextLists, LiveRowsAndTargets) {
    MobyArray t = table_of(std::vector<MobyRecord>(5));
    for (auto& m : t.records) m.state = 1;
    EXPECT_EQ(live_rows_prefix(t), (std::vector<uint64_t>{0, 1, 2, 3, 4}));
    // The live rows stop at the first free one, so row 4 is left out although its own state is
    // live.
    t.records[3].state = moby_state::kFree;
    EXPECT_EQ(live_rows_prefix(t), (std::vector<uint64_t>{0, 1, 2}));
    t.records[0].state = moby_state::kFree;
    EXPECT_EQ(live_rows_prefix(t), std::vector<uint64_t>{});

    Play play;
    play.tick.mobys = table_of(std::vector<MobyRecord>(5));
    for (auto& m : play.tick.mobys.records) m.state = 1;
    play.tick.mobys.records[1].flags = moby_flag::kCollected;
    play.tick.mobys.records[4].flags = moby_flag::kCollected;
    play.tick.camera.view.eye = {f(1), f(2), f(3)};
    play.tick.camera.view.second = {f(4), f(5), f(6)};
    EXPECT_EQ(tick_targets(play, nullptr), (std::vector<uint64_t>{1, 4}));
    CallLog log;
    RecordingStateServices services(log, play.game);
    // The services' order is kept. Row 9 is past the table and row 0 lacks the collected flag, so
    // 4, 9, 0, 1 shrinks to 4, 1.
    services.near = std::vector<uint64_t>{4, 9, 0, 1};
    EXPECT_EQ(tick_targets(play, &services), (std::vector<uint64_t>{4, 1}));
    EXPECT_EQ(log.calls().back(), "state.near()");
    EXPECT_EQ(services.near_position, (Ps2Vec{f(1), f(2), f(3), f(4)})) << "the eye, then the view's first value";
    // With no near list from the services, the result falls back to the table scan in row order,
    // as with null services.
    services.near.reset();
    EXPECT_EQ(tick_targets(play, &services), (std::vector<uint64_t>{1, 4}));
}

TEST(TickContextLists, SpecialClassRecords) {
    auto special = [](uint16_t class_id, uint8_t state, size_t block) {
        MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.pvars.assign(block, 0);
        // Each byte holds its own index, so an expected value names the offset it was read from:
        // the word at 16 is 0x13121110, and block_28[15] is 28 + 15 = 43.
        for (size_t i = 0; i < block; ++i) m.pvars[i] = static_cast<uint8_t>(i);
        // Bytes 28 to 31 are the entry index, low byte first, and must be set after the fill
        // above, which would otherwise ask for entry 0x1f1e1d1c.
        if (block >= 32) m.pvars[28] = 1, m.pvars[29] = m.pvars[30] = m.pvars[31] = 0;  // entry 1
        m.rotation.z = f(0.25f);
        m.always_active = 3;
        m.flags = 0x0021;
        return m;
    };
    SharedLevelRecord level;
    level.entries.resize(2);
    level.entries[1][0] = 0xab;
    struct Case {
        const char* name;
        MobyRecord moby;
        bool present;
    };
    // States up to 127 pass and 128 does not. The block needs 64 bytes because the last word read
    // covers bytes 60 to 63.
    const Case cases[] = {
        {"class 758", special(758, 127, 64), true},
        {"class 803", special(803, 0, 64), true},
        {"class 758 in state 128", special(758, 128, 64), false},
        {"63-byte block", special(803, 0, 63), false},
        {"another class", special(757, 0, 64), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MobyArray t = table_of({c.moby});
        EXPECT_EQ(special_class_record(t, 0, &level).has_value(), c.present);
    }
    const MobyArray t = table_of({special(758, 0, 64)});
    const auto r = special_class_record(t, 0, &level);
    EXPECT_EQ(r->entry_found, 1);
    EXPECT_EQ(r->entry[0], 0xab);
    EXPECT_EQ(r->heading, f(0.25f));
    EXPECT_EQ(r->block_0[15], 15);
    EXPECT_EQ(r->block_16, 0x13121110u);
    EXPECT_EQ(r->block_28[0], 1);
    EXPECT_EQ(r->block_28[15], 43);
    EXPECT_EQ(r->block_44[7], 51);
    EXPECT_EQ(r->block_52, 0x37363534u);
    EXPECT_EQ(r->block_60, 0x3f3e3d3cu);
    // The moby stores 3, so this shows the value being reduced to 0 or 1 instead of copied.
    EXPECT_EQ(r->always_active, 1);
    EXPECT_EQ(r->flag_bit0, 1);
    // The entry is found only with a record that has it; entry 0 is one.
    EXPECT_EQ(special_class_record(t, 0, nullptr)->entry_found, 0);
    MobyRecord first = special(758, 0, 64);
    first.pvars[28] = 0;
    level.entries[0][0] = 0xcd;
    const auto r0 = special_class_record(table_of({first}), 0, &level);
    EXPECT_EQ(r0->entry_found, 1);
    EXPECT_EQ(r0->entry[0], 0xcd);
    // The moby in t still asks for entry 1, now one past the end. The record is given all the
    // same, with its entry bytes zero.
    level.entries.resize(1);
    EXPECT_EQ(special_class_record(t, 0, &level)->entry, (std::array<uint8_t, 128>{}));
}

TEST(TickContextLists, GroupPositionsAndCameraRows) {
    const MobyArray t = table_of(std::vector<MobyRecord>(3));
    // Row 7 is past the table and is skipped; the others keep the order asked for, so the second
    // position is that of row 0, whose x is 0.
    const std::vector<uint64_t> rows = {2, 7, 0};
    const auto g = group_positions(t, rows);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].row, 2u);
    EXPECT_EQ(g[1].position[0], f(0));

    auto camera = [](uint32_t kind, int32_t row, size_t length) {
        RawLevelCamera raw;
        raw.words[0] = kind;
        raw.pvar = std::vector<uint8_t>(length, 0);
        // The row is stored low byte first at bytes 40 to 43, so the length passed in must be at
        // least 44.
        for (size_t i = 0; i < 4; ++i) (*raw.pvar)[40 + i] = static_cast<uint8_t>(static_cast<uint32_t>(row) >> (8 * i));
        return level_camera_of(raw);
    };
    // Only the first and fourth cameras give a row: the second has row -1, the third is of kind 3,
    // and the last is one byte shorter than the 80 that kind 19 passes with.
    const std::vector<LevelCamera> cameras = {camera(19, 5, 80), camera(20, -1, 88), camera(3, 4, 80),
                                              camera(20, 0, 88), camera(19, 6, 79)};
    EXPECT_EQ(level_camera_rows(cameras), (std::vector<uint64_t>{5, 0}));
}

TEST(TickContext, NewContextAndTheView) {
    MobyRecord platform = target_moby(160, 4, {{30, 1}, {31, 2}});
    // The header starts at 4, so block bytes 8 to 11 are header bytes 4 to 7, which hold the
    // trigger record's offset. From 96, a record whose last word is at +60 ends exactly at the
    // block's 160 bytes.
    for (size_t i = 0; i < 4; ++i) platform.pvars[8 + i] = i == 0 ? 96 : 0;  // trigger record at 96
    platform.pvars[96 + 60] = 5;
    // The trigger's rows keep three of each four matrix values, so index 5 (second row, second
    // column) is read back below as 1 * 3 + 1 = 4.
    platform.matrix[5] = f(7);
    MobyRecord plain;
    plain.state = 1;
    MobyArray t = table_of({plain, platform, target_moby(40, 8, {{30, 4}})});
    TickContext c = tick_context_new(t, 2);
    EXPECT_EQ(c.controlled_priority, 12u);
    // Row 3 is past the three-row table, and the priority then falls back to 0.
    EXPECT_EQ(tick_context_new(t, 3).controlled_priority, 0u);
    EXPECT_EQ(c.trigger_rows, std::vector<uint64_t>{1});
    EXPECT_EQ(c.target_words, (std::vector<std::pair<uint64_t, uint16_t>>{{1, 0x0201}, {2, 4}}));
    ASSERT_EQ(c.triggers.size(), 1u);
    EXPECT_FALSE(c.reference.tag);
    EXPECT_FALSE(c.held.has_value());
    EXPECT_FALSE(c.path.has_value());
    ASSERT_TRUE(c.shared_records);
    EXPECT_TRUE(c.shared_records->empty());

    // The second value is the reference's row: the view answers for row 2 alone, even though row 1
    // holds a moby too.
    c.reference = {1, 2, {f(1), f(2), f(3)}, 44, 0x3f000000};
    c.path_index = 3;
    c.path = std::vector<Ps2Vec>{Ps2Vec{f(1), f(1), f(1), f(1)}};
    c.camera_eye = {f(9), f(8), f(7)};
    c.camera_values = {f(6), f(5)};
    c.targets.push_back({2});
    c.shared_records->push_back({});
    HeldMobyRecord held;
    held.slot = 2;
    c.held = held;
    const TickView view(c);
    const auto trigger = view.trigger_of(1);
    ASSERT_TRUE(trigger.has_value());
    EXPECT_EQ(trigger->trigger.word, 5u);
    EXPECT_EQ(trigger->rows[4], f(7));
    EXPECT_EQ(trigger->priority, 11u);
    EXPECT_FALSE(view.trigger_of(2).has_value());
    EXPECT_EQ(view.controlled_priority(), 12u);
    EXPECT_TRUE(view.is_trigger_row(1));
    // Row 2 does have a target word, 4, but its lowest bit is clear, so it is no trigger row.
    EXPECT_FALSE(view.is_trigger_row(2));
    EXPECT_EQ(view.shared_records().size(), 1u);
    EXPECT_EQ(view.camera_eye(), (CameraEyeView{{f(9), f(8), f(7)}, {f(6), f(5)}}));
    EXPECT_EQ(view.special_records().camera, view.camera_eye());
    EXPECT_EQ(view.targets().size(), 1u);
    EXPECT_EQ(view.reference_moby(2), (ReferenceView{{f(1), f(2), f(3)}, 44, 0x3f000000}));
    EXPECT_FALSE(view.reference_moby(1).has_value());  // a row with a moby, but not the reference
    EXPECT_EQ(view.target_word(2), 4);
    // Row 0 has no entry in the word list, and a lookup that finds none gives 0.
    EXPECT_EQ(view.target_word(0), 0);
    ASSERT_NE(view.held_record(), nullptr);
    EXPECT_EQ(view.held_record()->slot, 2u);
    ASSERT_TRUE(view.path_points(3).has_value());
    EXPECT_EQ(view.path_points(3)->size(), 1u);
    // The context holds the points of a single path, so an index other than the stored 3 gives
    // nothing.
    EXPECT_FALSE(view.path_points(2).has_value());
}

}  // namespace
}  // namespace qz::game::test
