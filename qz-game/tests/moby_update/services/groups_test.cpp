// Moby groups: member lists, filters, counts, the setters, the group number
// checks of each query, level group states and the count near the hero.
#include "qz-game/src/moby_update/services/groups.hpp"

#include <gtest/gtest.h>

#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Slots 1..6 with states 0, 3, 4, 128, 200, 0 (128 is the first dead state);
// group 0 lists 1..5, 0x8001, 40 and 7 (one past the table); group 2 is
// absent; group 3 lists 6 twice.
struct GroupsFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    void SetUp() override {
        const uint8_t states[] = {0, 0, 3, 4, 128, 200, 0};
        for (uint64_t s = 0; s < 7; ++s) level.table.records[s].state = states[s];
        auto& g = level.game.groups.groups;
        // Resizing leaves group 2 with no list at all, while group 1 is given an empty one. Both
        // must read as having no members.
        g.resize(4);
        g[0] = std::vector<uint16_t>{1, 2, 3, 4, 5, 0x8001, 40, 7};
        g[1] = std::vector<uint16_t>{};
        g[3] = std::vector<uint16_t>{6, 6};
    }
    ServicesContext ctx() { return level.context(1); }
};

// The plain member list takes the group number's low byte, but the filtered one rejects numbers
// outside 0 to 127. So 256 means group 0 in the first and nothing in the second.
TEST_F(GroupsFixture, MembersAndFilters) {
    ServicesContext c = ctx();
    EXPECT_EQ(group_members(c, 0), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(group_members(c, 256), group_members(c, 0)) << "only the low byte counts";
    EXPECT_TRUE(group_members(c, 2).empty());
    EXPECT_TRUE(group_members(c, 9).empty());
    EXPECT_TRUE(group_members(c, 128).empty());
    // States below 128 are alive, so slots 1 to 3 pass with 0, 3 and 4, while 128 and 200 count as
    // dead.
    EXPECT_EQ(group_members_filtered(c, 0, group_filter::kAlive), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(group_members_filtered(c, 0, group_filter::kPresent), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(group_members_filtered(c, 0, group_filter::kDead), (std::vector<uint64_t>{4, 5}));
    EXPECT_TRUE(group_members_filtered(c, 0, 3).empty());
    EXPECT_TRUE(group_members_filtered(c, 256, group_filter::kPresent).empty()) << "0..127 only";
    EXPECT_TRUE(group_members_filtered(c, -1, group_filter::kPresent).empty());
    // A slot listed twice is returned twice; duplicates are not merged.
    EXPECT_EQ(group_members_filtered(c, 3, group_filter::kAlive), (std::vector<uint64_t>{6, 6}));
}

TEST_F(GroupsFixture, Counts) {
    ServicesContext c = ctx();
    struct Case {
        int32_t group, state;
        uint32_t count;
    };
    // The state argument leaves members out: with 3, slot 2 is skipped and 2 of the 3 living
    // remain. With -1 none is skipped, and 128 changes nothing because dead members are not
    // counted anyway.
    for (const Case k : {Case{0, -1, 3}, Case{0, 3, 2}, Case{0, 0, 2}, Case{0, 128, 3}, Case{3, -1, 2}, Case{1, -1, 0},
                         Case{2, -1, 0}, Case{130, -1, 0}, Case{-1, -1, 0}, Case{256, -1, 0}})
        EXPECT_EQ(group_count_alive(c, k.group, k.state), k.count) << k.group << " " << k.state;
}

// Returns a found flag with the first matching slot in list order. The slot has meaning only when
// the flag is true.
TEST_F(GroupsFixture, FindFirst) {
    ServicesContext c = ctx();
    EXPECT_EQ(group_find_first(c, 0, group_filter::kDead), (std::pair<bool, uint64_t>{true, 4}));
    EXPECT_EQ(group_find_first(c, 0, group_filter::kAlive), (std::pair<bool, uint64_t>{true, 1}));
    EXPECT_FALSE(group_find_first(c, 3, group_filter::kDead).first) << "no dead member";
    EXPECT_FALSE(group_find_first(c, 0, 7).first);
    EXPECT_FALSE(group_find_first(c, 200, group_filter::kPresent).first);
}

TEST_F(GroupsFixture, Setters) {
    ServicesContext c = ctx();
    // The number is cut to its low byte. Dead members keep their states, as does slot 6, which is
    // not in the group.
    group_set_state(c, 256, 9);  // group 0
    const uint8_t after[] = {0, 9, 9, 9, 128, 200, 0};
    for (uint64_t s = 0; s < 7; ++s) EXPECT_EQ(level.table.records[s].state, after[s]) << s;
    group_set_state(c, 128, 1);
    EXPECT_EQ(level.table.records[1].state, 9);
    group_set_scene_state(c, 0, 4);
    // Unlike the state, the scene state is also written to the dead slots 4 and 5.
    for (uint64_t s = 1; s <= 5; ++s) EXPECT_EQ(level.table.records[s].scene_state, 4) << s;
    EXPECT_EQ(level.table.records[6].scene_state, 0);
}

TEST_F(GroupsFixture, LevelGroupStates) {
    LevelGroupRecords table;
    table.level = 3;
    table.states[4] = 17;
    ServicesContext c = ctx();
    // The context holds a pointer to the local table, so the table has to outlive its use here.
    c.level_groups = &table;
    level.game.current_level = 3;
    EXPECT_EQ(group_state_lookup(c, 3, 4), 17);
    EXPECT_EQ(group_state_lookup(c, 2, 4), 0) << "another level";
    level.game.flow_requests = {FlowRequest{2, 4, 0}};
    // A pending request for group 4 overrides the stored 17 with 255. Group 5 has no request and
    // still reads its stored 0.
    EXPECT_EQ(group_state_lookup(c, 3, 4), 255);
    EXPECT_EQ(group_state_lookup(c, 3, 5), 0);
    level.game.current_level = 2;
    EXPECT_EQ(group_state_lookup(c, 3, 4), 17) << "the request counts only on the current level";
    c.level_groups = &neutral_level_group_table();
    EXPECT_EQ(group_state_lookup(c, 3, 1), 255);
}

TEST_F(GroupsFixture, CountNearTheHero) {
    MobySpawnTemplate near_kind;
    near_kind.kind_word = 5;
    level.classes->templates[50] = near_kind;
    level.classes->templates[51] = MobySpawnTemplate{};
    level.hero.position = {f(10.0f), f(10.0f), f(0.0f), ps2::kOne};
    // Entry 0 is filler so that the index equals the slot number.
    const float xs[] = {0, 17.9f, 18.0f, 10.0f, 12.0f, 10.0f, 10.0f};
    for (uint64_t s = 1; s <= 6; ++s) {
        level.table.records[s].class_id = s == 5 ? 51 : 50;
        level.table.records[s].position = {f(xs[s]), f(10.0f), f(0.0f), ps2::kOne};
    }
    level.table.records[6].class_id = 52;  // no template
    ServicesContext c = ctx();
    // Slot 1 is 7.9 away, slot 2 exactly 8 (not below), slots 3 and 4 near;
    // slot 5 has the kind word 0 and slot 6 no template.
    EXPECT_EQ(count_near_hero({1, 2, 3, 4, 5, 6}, 10, c), 13u);
    // An index outside the seven records aborts the process, whereas the group lists skip such
    // entries.
    EXPECT_DEATH(count_near_hero({99}, 0, c), "index out of bounds: the len is 7 but the index is 99");
}

}  // namespace
}  // namespace qz::game
