// The hero page's model script on tables built in code: reading both tables
// (own and translated addresses, unreadable words), selecting a record, and
// the queue's tracks starting at once, on a tick or after their countdown,
// dropped when their item is not held, with the assignment ranges they undo
// and apply.
#include <gtest/gtest.h>

#include <cstring>

#include "qz-game/src/menus/pause/model_anim.hpp"

namespace qz::game {
namespace {

// Record i's word k is 1000 i + k; assignment j is (class 600 + j, slot j),
// its high bits set so that only the low ones are kept.
formats::OverlayImage model_anim_overlay(uint32_t records_at, uint32_t pairs_at, size_t pair_bytes = 17 * 8) {
    formats::OverlayImage image;
    std::vector<uint8_t> a(36 * 48), b(pair_bytes);
    for (uint32_t i = 0; i < 36; ++i)
        for (uint32_t k = 0; k < 12; ++k) {
            const uint32_t v = 1000 * i + k;
            std::memcpy(a.data() + 48 * i + 4 * k, &v, 4);
        }
    for (uint32_t j = 0; j < 17 && 8 * j + 8 <= pair_bytes; ++j) {
        const uint32_t c = 0xABCD0000u | (600 + j), s = 0x1200u | j;
        std::memcpy(b.data() + 8 * j, &c, 4);
        std::memcpy(b.data() + 8 * j + 4, &s, 4);
    }
    image.overlay.sections = {formats::OverlaySection{a, records_at, 1, 0}, formats::OverlaySection{b, pairs_at, 1, 0}};
    return image;
}

TEST(MenuModelAnim, BothTablesAreReadAtTheirOwnOrTheirMappedAddresses) {
    const auto own = read_menu_model_anim(model_anim_overlay(kMenuModelAnimTable, kMenuSeqAssignTable));
    ASSERT_TRUE(own);
    ASSERT_EQ(own->records.size(), 36u);
    ASSERT_EQ(own->assignments.size(), 17u);
    EXPECT_EQ(own->records[35].w[11], 35011u);
    EXPECT_EQ(own->records[1].w[0], 1000u);
    EXPECT_EQ(own->assignments[16], (MenuSeqAssignment{616, 16}));

    formats::OverlayImage moved = model_anim_overlay(0x2A0000, 0x2B0000);
    moved.address_map = {{kMenuModelAnimTable, 0x2A0000}, {kMenuSeqAssignTable, 0x2B0000}};
    const auto mapped = read_menu_model_anim(moved);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(*mapped, *own);
    moved.address_map.erase(kMenuSeqAssignTable);
    EXPECT_FALSE(read_menu_model_anim(moved)) << "a map without the second table";
    EXPECT_FALSE(read_menu_model_anim(model_anim_overlay(0x2A0000, kMenuSeqAssignTable))) << "not at their own";
    EXPECT_FALSE(read_menu_model_anim(model_anim_overlay(kMenuModelAnimTable, kMenuSeqAssignTable, 17 * 8 - 4)))
        << "the last slot word unreadable";
}

// Record n: its range (start, length), hero sequence, countdown, held
// sequence, second hero sequence and three extra models.
MenuModelAnimTables model_anim_tables(std::vector<std::pair<int32_t, MenuModelAnim>> records) {
    MenuModelAnimTables t;
    t.records.resize(36);
    for (auto& [n, r] : records) t.records[size_t(n)] = r;
    for (uint16_t j = 0; j < 17; ++j) t.assignments.push_back({uint16_t(600 + j), uint8_t(j)});
    return t;
}
constexpr uint32_t kModelAnimNone = 0xFFFFFFFFu;

TEST(MenuModelAnim, SelectingARecordQueuesItsTracks) {
    const MenuModelAnim two{{2, 3, 5, 3, 7, 9, 601, 1, kModelAnimNone, 0, 602, 4}};
    const MenuModelAnim one{{0, 0, 0x30, 0, 8, 0, kModelAnimNone, 0, kModelAnimNone, 0, kModelAnimNone, 0}};
    PreviewSlot slot = preview_slot_new(model_anim_tables({{4, two}, {5, one}}));
    for (const int32_t n : {0, 36, -1}) {
        preview_select_anim(slot, n, 10);
        EXPECT_EQ(slot.current, -1) << n;
        EXPECT_TRUE(slot.tracks.empty()) << n;
    }
    preview_select_anim(slot, 4, 10);
    ASSERT_EQ(slot.tracks.size(), 2u);
    EXPECT_EQ(slot.tracks[0].t, (std::array<uint32_t, 13>{601, 1, kModelAnimNone, 0, 602, 4, 2, 3, 15, 0, 3, 4, 7}));
    EXPECT_EQ(slot.tracks[1].t, (std::array<uint32_t, 13>{kModelAnimNone, 0, kModelAnimNone, 0, kModelAnimNone, 0, 0, 0, 19, 2, 0, 4, 1}));
    slot.countdown = 9;
    slot.tracks.pop_front();
    preview_select_anim(slot, 4, 10);
    EXPECT_EQ(slot.tracks.size(), 1u) << "the current record is not restarted";
    EXPECT_EQ(slot.countdown, 9u);
    // One track without a countdown; the sequence sum wraps.
    preview_select_anim(slot, 5, 0xFFFFFFF0u);
    ASSERT_EQ(slot.tracks.size(), 1u);
    EXPECT_EQ(slot.tracks[0].t[8], 0x20u);
    EXPECT_EQ(slot.countdown, 0u);
    EXPECT_EQ(slot.current, 5);
    // A record past a short table: selected, with no tracks.
    for (const size_t records : {size_t{0}, size_t{3}}) {
        MenuModelAnimTables short_tables;
        short_tables.records.resize(records);
        PreviewSlot short_slot = preview_slot_new(short_tables);
        preview_select_anim(short_slot, 3, 0);
        EXPECT_EQ(short_slot.current, 3) << records;
        EXPECT_TRUE(short_slot.tracks.empty()) << records;
    }
}

PreviewTrack model_anim_track(uint32_t kind, uint32_t countdown, uint32_t condition, int32_t start = 0,
                              int32_t length = 0, uint32_t hero = 0x105, uint32_t held = 0x206) {
    return {{kModelAnimNone, 0, 610, 3, kModelAnimNone, 0, uint32_t(start), uint32_t(length), hero, kind, countdown, condition, held}};
}

// A track of kind 2 loaded with countdown 3 by the one before it starts on
// the third tick; kind 1 waits for a tick; a track whose item is not held is
// dropped and the next call looks at the following one; kind 3 is dropped.
TEST(MenuModelAnim, TracksStartByTheirKindAndTheCountdown) {
    PreviewSlot slot = preview_slot_new(model_anim_tables({}));
    slot.tracks = {model_anim_track(0, 3, 0), model_anim_track(2, 0, 0), model_anim_track(1, 0, 0),
                   model_anim_track(0, 0, 77), model_anim_track(3, 0, 0), model_anim_track(0, 5, 0)};
    const std::array<uint32_t, 3> held{5, 6, 7};
    struct Step {
        bool tick;
        bool started;
        uint32_t countdown_after;
        size_t left;
    };
    const Step steps[] = {
        {false, true, 3, 5},   // kind 0 at once, loads 3
        {false, false, 3, 5},  // kind 2 waits: no tick, the countdown stays
        {true, false, 2, 5},   {true, false, 1, 5},
        {true, true, 0, 4},    // 1 -> 0: expired, started (loads 0)
        {false, false, 0, 4},  // kind 1 without a tick
        {true, true, 0, 3},    // kind 1 on a tick
        {true, false, 0, 2},   // item 77 not held: dropped
        {false, false, 0, 1},  // kind 3: dropped
        {false, true, 5, 0},   // kind 0
        {true, false, 5, 0},   // an empty queue: nothing runs, the countdown stays
    };
    for (size_t k = 0; k < std::size(steps); ++k) {
        const Step& s = steps[k];
        const auto started = preview_next_track(slot, s.tick, held, nullptr);
        EXPECT_EQ(started.has_value(), s.started) << "step " << k;
        EXPECT_EQ(slot.countdown, s.countdown_after) << "step " << k;
        EXPECT_EQ(slot.tracks.size(), s.left) << "step " << k;
    }
    slot.tracks = {model_anim_track(9, 0, 0)};
    EXPECT_FALSE(preview_next_track(slot, true, held, nullptr));
    EXPECT_EQ(slot.tracks.size(), 1u) << "an unknown kind stays";
}

// A started track undoes the previous range and applies its own (negative
// starts from 0, past the table skipped), names its extra models, and tells
// whether the hero's item table marks its item with 2.
TEST(MenuModelAnim, AStartedTrackUndoesTheOldRangeAndAppliesItsOwn) {
    PreviewSlot slot = preview_slot_new(model_anim_tables({}));
    const std::vector<std::array<uint32_t, 4>> items = {{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    const std::array<uint32_t, 3> held{1, 2, 9};
    slot.tracks = {model_anim_track(0, 0, 1, 2, 3), model_anim_track(0, 0, 2, -2, 4), model_anim_track(0, 0, 9, 15, 5),
                   model_anim_track(0, 0, 0, 0, 0)};
    const auto a = preview_next_track(slot, false, held, &items);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->undo.empty());
    EXPECT_EQ(a->apply, (std::vector<PreviewAssignment>{{2, {602, 2}}, {3, {603, 3}}, {4, {604, 4}}}));
    EXPECT_EQ(a->extras[0], std::nullopt);
    EXPECT_EQ(a->extras[1], (PreviewExtraModel{610, 3}));
    EXPECT_EQ(a->extras[2], std::nullopt);
    EXPECT_TRUE(a->condition_owned);
    EXPECT_EQ(a->hero_sequence, 0x05);
    EXPECT_EQ(a->held_sequence, 0x06);
    const auto b = preview_next_track(slot, false, held, &items);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->undo, a->apply);
    EXPECT_EQ(b->apply, (std::vector<PreviewAssignment>{{0, {600, 0}}, {1, {601, 1}}, {2, {602, 2}}, {3, {603, 3}}}))
        << "a negative start counts from 0";
    EXPECT_FALSE(b->condition_owned) << "item 2's word is 3";
    const auto c = preview_next_track(slot, false, held, &items);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->apply, (std::vector<PreviewAssignment>{{15, {615, 15}}, {16, {616, 16}}})) << "past the table";
    EXPECT_FALSE(c->condition_owned) << "item 9 lies past the item table";
    const auto d = preview_next_track(slot, false, held, &items);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->undo.size(), 2u);
    EXPECT_TRUE(d->apply.empty());
    EXPECT_FALSE(d->condition_owned) << "no condition";
    EXPECT_EQ(slot.range_start, 0);
    EXPECT_EQ(slot.range_length, 0);
    slot.tracks = {model_anim_track(0, 0, 1)};
    EXPECT_FALSE(preview_next_track(slot, false, held, nullptr)->condition_owned) << "no item table";
}

}  // namespace
}  // namespace qz::game
