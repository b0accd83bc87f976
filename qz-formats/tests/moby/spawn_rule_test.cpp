/*
 * Checks the rule that decides from an instance's flags and the saved progress whether a moby
 * spawns, which two values it gets and which group slot it holds. Records are built from named
 * fields and passed to spawn_rule, which reads the progress and may also write group slots into
 * it. The order of calls therefore matters, as the tests on a shared SpawnProgress show.
 */
#include "qz-formats/src/moby/spawn_rule.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

MobyInstanceRecord record(const MobyInstanceFields& f) {
    MobyInstanceRecord r;
    const auto b = moby_instance_bytes(f);
    std::copy(b.begin(), b.end(), r.bytes.begin());
    return r;
}

// Bits count from the lowest in each byte: id 10 is bit 2 of byte 1, and id 2047 is bit 7 of byte
// 255.
void set_id_bit(SpawnProgress& p, int n) { p.id_bits[n / 8] |= uint8_t(1 << (n % 8)); }

TEST(SpawnRule, Decisions) {
    SpawnProgress progress;
    progress.key_table.fill(0);
    progress.key_table[2] = 0xFF;
    set_id_bit(progress, 10);
    set_id_bit(progress, 2047);
    progress.id_set = {10, 11};
    progress.id_flags = {{12, 1}, {13, 0}};
    const uint16_t minus1 = 0xFFFF;
    struct Case {
        const char* what;
        MobyInstanceFields m;
        SpawnEntry want;
    };
    // An entry holds the value to use, the full value, the slot and whether to spawn. A reduced
    // value is (v + 1) / 2 rounded toward zero: 7 gives 4, -3 gives -1 and -4 gives -1. Both
    // values keep their low 16 bits, so INT32_MAX becomes 0 and 0xFFFF. In the case with 5 and 9,
    // the result 5 fits (9 + 1) / 2. Flag 0x1 needs a key that is not empty, and 0x2 alone needs
    // an empty one.
    const Case cases[] = {
        {"no flags", {.rule_flags = 0, .instance_id = 12, .first_value = 5}, {5, 5, kNoRuleFlags, 1}},
        {"id flag set", {.rule_flags = 0x8, .instance_id = 12, .first_value = 5}, {5, 5, kNoGroupSlot, 0}},
        {"id flag zero", {.rule_flags = 0x4, .instance_id = 13, .first_value = 5}, {5, 5, kNoGroupSlot, 1}},
        {"empty key, no bit 2", {.slot_key = 2, .rule_flags = 0x1, .instance_id = 1, .first_value = 5},
         {5, 5, kNoGroupSlot, 0}},
        {"empty key, bit 2, id in set", {.slot_key = 2, .rule_flags = 0x2, .instance_id = 11, .first_value = 5,
                                         .second_value = 9},
         {5, 9, kNoGroupSlot, 1}},
        {"empty key, bit 2, id not in set", {.slot_key = 2, .rule_flags = 0x2, .instance_id = 3, .first_value = 5,
                                             .second_value = 9},
         {9, 9, kNoGroupSlot, 1}},
        {"empty key, bit 2, negative halves toward zero", {.slot_key = 2, .rule_flags = 0x2, .instance_id = 10,
                                                          .second_value = -4},
         {minus1, uint16_t(-4), kNoGroupSlot, 1}},
        {"key 16 is never empty", {.slot_key = 16, .rule_flags = 0x1, .instance_id = 10, .first_value = 7},
         {4, 7, kNoGroupSlot, 1}},
        {"bit 1, id bit set, 7", {.rule_flags = 0x1, .instance_id = 10, .first_value = 7}, {4, 7, kNoGroupSlot, 1}},
        {"bit 1, id bit set, -3", {.rule_flags = 0x1, .instance_id = 10, .first_value = -3},
         {minus1, uint16_t(-3), kNoGroupSlot, 1}},
        {"bit 1, id bit clear", {.rule_flags = 0x1, .instance_id = 9, .first_value = 7}, {7, 7, kNoGroupSlot, 1}},
        {"bit 1, negative id", {.rule_flags = 0x1, .instance_id = -1, .first_value = 7}, {7, 7, kNoGroupSlot, 1}},
        {"bit 2 alone, key present", {.rule_flags = 0x2, .instance_id = 10, .first_value = 7},
         {7, 7, kNoGroupSlot, 0}},
        {"bit 8, id in set", {.rule_flags = 0x8, .instance_id = 11}, {0, 0, kNoGroupSlot, 0}},
        {"bit 8, id not in set", {.rule_flags = 0x8, .instance_id = 3}, {0, 0, kNoGroupSlot, 1}},
        {"bit 4, id bit set", {.rule_flags = 0x4, .instance_id = 2047}, {0, 0, kNoGroupSlot, 0}},
        {"bit 4, id 2048 always spawns", {.rule_flags = 0x4, .instance_id = 2048}, {0, 0, kNoGroupSlot, 1}},
        {"largest first value", {.rule_flags = 0x1, .instance_id = 10, .first_value = INT32_MAX},
         {0x0000, 0xFFFF, kNoGroupSlot, 1}},
    };
    for (const auto& c : cases) {
        // spawn_rule may change the progress, so each case works on its own copy.
        SpawnProgress p = progress;
        EXPECT_EQ(spawn_rule(record(c.m), p), c.want) << c.what;
        EXPECT_EQ(p.group_slots, progress.group_slots) << c.what;  // no bit 0x10: no slot taken
    }
}

TEST(SpawnRule, GroupSlots) {
    SpawnProgress p;
    // A slot stores the id plus one, which leaves 0 to mean free. The search runs down from 63 and
    // stops at the first slot that is free or already holds the id.
    p.group_slots[5] = 8;  // instance 7 holds slot 5
    // Slot 63 is free, so it is taken even though slot 5 already holds the id.
    EXPECT_EQ(spawn_rule(record({.rule_flags = 0x10, .instance_id = 7}), p).group_slot, 63);
    EXPECT_EQ(p.group_slots[63], 8);
    // The same id again finds slot 63 holding it.
    EXPECT_EQ(spawn_rule(record({.rule_flags = 0x10, .instance_id = 7}), p).group_slot, 63);
    // A negative id takes no slot.
    EXPECT_EQ(spawn_rule(record({.rule_flags = 0x10, .instance_id = -1}), p).group_slot, kNoGroupSlot);

    // The slot is taken before the id flag stops the spawn.
    SpawnProgress q;
    q.id_flags[3] = 1;
    // 0x18 combines the group bit 0x10 with 0x8, which checks the id flag. The moby does not
    // spawn, yet slot 63 now holds 3 + 1 = 4.
    const auto stopped = spawn_rule(record({.rule_flags = 0x18, .instance_id = 3, .first_value = 2}), q);
    EXPECT_EQ(stopped, (SpawnEntry{2, 2, 63, 0}));
    EXPECT_EQ(q.group_slots[63], 4);

    // All 64 slots held by other ids: no slot, decided as usual.
    SpawnProgress full;
    // The stored values 100 to 163 stand for ids 99 to 162, so id 1 finds neither itself nor a
    // free slot.
    for (int s = 0; s < 64; ++s) full.group_slots[s] = uint16_t(100 + s);
    const auto before = full.group_slots;
    EXPECT_EQ(spawn_rule(record({.rule_flags = 0x18, .instance_id = 1}), full), (SpawnEntry{0, 0, kNoGroupSlot, 1}));
    EXPECT_EQ(full.group_slots, before);
}

TEST(SpawnRule, EntriesTakeSlotsInOrder) {
    SpawnProgress p;
    // The middle record has no rule flags and uses up no slot, so the third one gets 62, right
    // after 63. Entries come back in the order of the records.
    const MobyInstanceRecord mobys[] = {record({.rule_flags = 0x10, .instance_id = 1}),
                                        record({.rule_flags = 0, .instance_id = 2}),
                                        record({.rule_flags = 0x10, .instance_id = 3})};
    const auto entries = spawn_rule_entries(mobys, p);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].group_slot, 63);
    EXPECT_EQ(entries[1].group_slot, kNoRuleFlags);
    EXPECT_EQ(entries[2].group_slot, 62);
}

}  // namespace
}  // namespace qz::formats
