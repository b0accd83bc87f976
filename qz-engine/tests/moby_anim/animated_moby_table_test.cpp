/*
 * Checks the lookup of a moby's animation entry by key: which entry is chosen, what state the
 * returned copy carries and what it shares with the table. The tests fill a table from
 * started_entry, look keys up through find_moby_anim_entry and compare the result with an expected
 * entry. An entry that is not yet started comes back in its initial state, while the table keeps
 * it as it was.
 */
#include "qz-engine/src/moby_anim/animated_moby_table.hpp"

#include <gtest/gtest.h>

namespace qz::engine::animated_moby_table_tests {
namespace {

// The marker goes into the draw bytes and the low bits of the transform words, so entries with the
// same key still compare unequal: marker 4 fills the transform with 0x3F800004. The default
// sequence, 12, differs from the 7 and 8 in the state, which makes a reset to it visible.
AnimatedMobyEntry started_entry(uint64_t key, uint8_t marker) {
    AnimatedMobyEntry e;
    e.presence = 1;
    e.key = key;
    e.state = AnimatedMobyState{0.25f, 0.5f, 0.125f, 7, 8, 3, 0x41};
    e.start_mode = 0;
    e.default_sequence = 12;
    e.transform.fill(0x3F800000u + marker);
    e.draw.fill(marker);
    return e;
}

TEST(FindMobyAnimEntry, TheFirstEntryInUseWithTheKey) {
    AnimatedMobyTable table;
    AnimatedMobyEntry unused = started_entry(5, 1);
    unused.presence = 0;
    AnimatedMobyEntry tag_two = started_entry(5, 2);
    tag_two.presence = 2;
    table.entries = {unused, tag_two, started_entry(4, 3), started_entry(5, 4), started_entry(5, 5),
                     started_entry(0, 6)};
    struct Case {
        uint64_t key;
        std::optional<uint8_t> marker;  // the draw byte of the entry found
    };
    // Four entries have key 5. Marker 1 has presence 0 and marker 2 has presence 2, so both are
    // passed over, and marker 4 comes before marker 5. Key 0 is an ordinary key, not a sign of an
    // empty entry.
    const Case cases[] = {{5, 4}, {4, 3}, {0, 6}, {6, std::nullopt}, {~uint64_t{0}, std::nullopt}};
    for (const Case& c : cases) {
        const std::optional<AnimatedMobyEntry> found = find_moby_anim_entry(&table, c.key);
        ASSERT_EQ(found.has_value(), c.marker.has_value()) << c.key;
        if (!found) continue;
        EXPECT_EQ(found->key, c.key);
        EXPECT_EQ(found->draw[0], *c.marker) << c.key;
        EXPECT_EQ(*found, started_entry(c.key, *c.marker)) << "a started entry is copied whole";
    }
    EXPECT_FALSE(find_moby_anim_entry(nullptr, 5));
}

TEST(FindMobyAnimEntry, AnEntryNotYetStartedGivesItsInitialState) {
    AnimatedMobyTable table;
    // The mode also serves as key and marker, so each lookup reaches the one entry with that mode.
    for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{255}}) {
        AnimatedMobyEntry e = started_entry(mode, mode);
        e.start_mode = mode;
        table.entries.push_back(e);
    }
    for (const AnimatedMobyEntry& e : table.entries) {
        const AnimatedMobyEntry found = find_moby_anim_entry(&table, e.key).value();
        if (e.start_mode != kAnimEntryNotStarted) {
            EXPECT_EQ(found, e) << int{e.start_mode};
            continue;
        }
        AnimatedMobyEntry want = e;
        // The default sequence 12 replaces both 7 and 8, while the last value, 0x41, is carried
        // over from the entry.
        want.state = {0.0f, 1.0f, 1.0f, 12, 12, 0, 0x41};
        want.start_mode = 1;
        want.transform = {};
        EXPECT_EQ(found, want);
        EXPECT_EQ(found.draw, e.draw) << "the draw bytes stay";
        EXPECT_EQ(table.entries[2].start_mode, 2) << "the table itself is not started";
    }
}

TEST(FindMobyAnimEntry, TheCopySharesTheEntrysData) {
    AnimatedMobyTable table;
    AnimatedMobyEntry e = started_entry(9, 1);
    e.class_anim = std::make_shared<const MobyClassAnim>();
    e.pose = std::make_shared<const formats::MobyFrame>();
    table.entries.push_back(e);
    // Clearing the local entry leaves the table as sole owner, so a count of 2 below means the
    // table and the found copy.
    e = {};
    for (uint8_t mode : {uint8_t{0}, kAnimEntryNotStarted}) {
        table.entries[0].start_mode = mode;
        const std::optional<AnimatedMobyEntry> found = find_moby_anim_entry(&table, 9);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->class_anim, table.entries[0].class_anim);
        EXPECT_EQ(found->pose, table.entries[0].pose);
        EXPECT_EQ(table.entries[0].class_anim.use_count(), 2);
        EXPECT_EQ(table.entries[0].pose.use_count(), 2);
    }
    // The found copy ended with its loop pass and gave its reference back.
    EXPECT_EQ(table.entries[0].class_anim.use_count(), 1);
}

}  // namespace
}  // namespace qz::engine::animated_moby_table_tests
