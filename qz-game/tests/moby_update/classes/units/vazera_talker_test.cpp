// The talker's meters: the counts its nests keep, sent as meter entries of
// the event ring (values, record fields, key words, order, sequence numbers),
// hidden with the same records, and the ring trimmed to 1,024 entries.
#include "qz-game/src/moby_update/classes/units/vazera_talker.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/units/vazera_sand_nest.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

// A rig holds one sand nest linked to a talker row, plus an empty event ring; the tests call the
// talker's functions on it and read the ring back entry by entry. Showing pushes two entries per
// meter, first the value as kind 5, then a record as kind 0, and hiding pushes the same records
// again as kind 2. Positions and sequence numbers are compared exactly, so the order of calls in a
// test matters.
constexpr uint64_t kTalkerNest = 1, kTalkerRow = 3;

struct TalkerRig : test::UnitArena {
    EventRing ring;
    TalkerRig() : UnitArena(4) {
        nest(kTalkerNest, 120, 120);
        moby(kTalkerNest).state = 0;
        pvar_write_u32(ctx.table, kTalkerNest, 212, 100);
        pvar_write_u32(ctx.table, kTalkerNest, 224, kTalkerRow);
        counter(kTalkerRow);
        moby(kTalkerRow).spawn_id = 7;
    }
};

TEST(VazeraTalker, TheMetersShowTheCountsTheNestsKeep) {
    TalkerRig r;
    // A nest starting counts itself among the living nests; a launch
    // counts a shark.
    sand_nest_update(r.ctx, kTalkerNest);
    // Word 332 is written by hand in place of launches; the 1 expected from word 336 comes from
    // the nest update above.
    pvar_write_u32(r.ctx.table, kTalkerRow, 332, 4);
    vazera_talker_show_meters(r.ring, r.ctx.table, kTalkerRow);
    // The spawn id 7 fills the high half and the word's offset the low half: 7 * 65536 + 332 =
    // 459084.
    const int32_t k332 = 7 << 16 | 332, k336 = 7 << 16 | 336;
    const std::vector<EventRingEntry> want = {
        {0, 5, {k332, 4, 0, 0, 0, 0}},
        {1, 0, {11, k332, 16, 100, 2000, 5}},
        {2, 5, {k336, 1, 0, 0, 0, 0}},
        {3, 0, {11, k336, 16, 7, 2001, 7}},
    };
    EXPECT_EQ(std::vector<EventRingEntry>(r.ring.entries.begin(), r.ring.entries.end()), want);
    vazera_talker_hide_meters(r.ring, r.ctx.table, kTalkerRow);
    ASSERT_EQ(r.ring.entries.size(), 6u);
    EXPECT_EQ(r.ring.entries[4], (EventRingEntry{4, 2, {11, k332, 16, 100, 2000, 5}}));
    EXPECT_EQ(r.ring.entries[5], (EventRingEntry{5, 2, {11, k336, 16, 7, 2001, 7}}));
    EXPECT_EQ(r.ring.next_sequence, 6u);
}

TEST(VazeraTalker, TheKeyIsTheSpawnIdOrTheRowMarked) {
    struct Case {
        int16_t spawn_id;
        int32_t key;
        int32_t word_332;
    };
    const Case cases[] = {
        {0, 0, 332},
        {7, 7, 7 << 16 | 332},
        {32767, 32767, int32_t(0x7FFF014Cu)},
        // A negative spawn id: the row with bit 15, whose word is negative.
        {-1, 0x8003, int32_t(0x8003014Cu)},
    };
    for (const Case& c : cases) {
        TalkerRig r;
        r.moby(kTalkerRow).spawn_id = c.spawn_id;
        EXPECT_EQ(vazera_talker_meter_key(r.ctx.table, kTalkerRow), c.key) << c.spawn_id;
        vazera_talker_show_meters(r.ring, r.ctx.table, kTalkerRow);
        EXPECT_EQ(r.ring.entries[0].payload[0], c.word_332) << c.spawn_id;
        EXPECT_EQ(r.ring.entries[1].payload[1], c.word_332) << c.spawn_id;
    }
}

TEST(VazeraTalker, PushElevenSplitsTheTypeAndTrimsTheRing) {
    EventRing ring;
    // The type 0x1235 is split into 0x1230 and its low digit 5, which goes last in the record.
    const EventReply rec = event_ring_push11(ring, -5, 0x1235, 42, -9, 3);
    EXPECT_EQ(rec, (EventReply{11, -5, 0x1230, 3, 42, 5}));
    EXPECT_EQ(ring.entries[0], (EventRingEntry{0, 5, {-5, -9, 0, 0, 0, 0}}));
    EXPECT_EQ(ring.entries[1], (EventRingEntry{1, 0, rec}));
    // With the push above this makes 600 pushes of two entries, 1,200 in all; the oldest 176 are
    // dropped, while the numbering runs on.
    for (int i = 1; i < 600; ++i) event_ring_push11(ring, i, 16, 0, i, 0);
    EXPECT_EQ(ring.entries.size(), 1024u);
    EXPECT_EQ(ring.next_sequence, 1200u);
    EXPECT_EQ(ring.entries.front().sequence, 176u);
    EXPECT_EQ(ring.entries.back().sequence, 1199u);
}

TEST(VazeraTalker, AShortBlockStops) {
    TalkerRig r;
    // 336 bytes still hold the word at 332 but not the one at 336, so it is the second count that
    // does not fit.
    r.moby(kTalkerRow).pvars.assign(336, 0);
    EXPECT_DEATH(vazera_talker_show_meters(r.ring, r.ctx.table, kTalkerRow), "");
}

}  // namespace
}  // namespace qz::game
