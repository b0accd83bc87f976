// Unit U27's group glows, through the effect dispatcher as the effect pass
// calls it (registry 17): one glow per active member of the caller's class
// with a block of at least 8 bytes, sized by the level, coloured by the
// member's word at byte 4.
#include "qz-game/src/moby_update/classes/units/vuduza/u27_glows.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

constexpr uint16_t kU27TestRecord = 17;
constexpr uint16_t kU27TestClass = 1060;
// A case's slot that stands for the table's length.
constexpr uint64_t kU27FirstPastSlot = ~uint64_t{0};

// Mobys 0..5: 0, 1, 3 of class 1060 in group 2 with 8-byte blocks, 2 of
// another class, 4 with a 7-byte block, 5 inactive; the group lists them all
// (moby 3 with bit 15 set) and two indexes past the table; group 0
// lists moby 1 alone.
test::MobyRunLevel u27_level(uint32_t level_number) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    level.game.current_level = level_number;
    for (size_t i = 0; i < 6; ++i) {
        MobyRecord& m = level.table.records[i];
        m.class_id = i == 2 ? 1061 : kU27TestClass;
        m.group = 2;
        m.always_active = i == 5 ? 0 : 1;
        m.pvars.assign(i == 4 ? 7 : 8, 0);
        const uint32_t colour = 0x80102030u + static_cast<uint32_t>(i);
        std::memcpy(m.pvars.data() + 4, &colour, i == 4 ? 3 : 4);
        m.position = {formats::Ps2Float::from_host(float(i)), formats::Ps2Float::from_host(2.5f),
                      formats::Ps2Float::from_host(-float(i))};
    }
    level.game.groups.groups.resize(4);
    const auto past = static_cast<uint16_t>(level.table.size());
    level.game.groups.groups[2] = std::vector<uint16_t>{0, 1, 2, 0x8003, 4, 5, past, 0xFFFF};
    level.game.groups.groups[0] = std::vector<uint16_t>{1};
    return level;
}

struct U27Case {
    const char* name;
    uint32_t level;
    uint64_t slot;
    int group;  // the caller's group byte (-1: none)
    std::vector<size_t> members;
    float size;
};

TEST(U27Glows, TheQualifyingMembersOfTheCallersGroup) {
    const U27Case cases[] = {
        {"level 0", 0, 1, 2, {0, 1, 3}, 1.0f},
        {"level 18", 18, 0, 2, {0, 1, 3}, 1.0f},
        {"level 5", 5, 3, 2, {0, 1, 3}, 1.2f},
        {"a caller of the other class", 0, 2, 2, {2}, 1.0f},
        {"group 0", 0, 1, 0, {1}, 1.0f},
        {"no group", 0, 1, -1, {}, 1.0f},
        {"a group past the table", 0, 1, 4, {}, 1.0f},
        {"a group not in use", 0, 1, 1, {}, 1.0f},
        {"a moby past the table", 0, 99, 2, {}, 1.0f},
        {"the first slot past the table", 0, kU27FirstPastSlot, 2, {}, 1.0f},
    };
    for (const U27Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MobyRunLevel level = u27_level(c.level);
        const uint64_t slot = c.slot == kU27FirstPastSlot ? level.table.size() : c.slot;
        if (slot < level.table.size()) level.table.records[slot].group = static_cast<uint8_t>(c.group);
        const FxBillboards got = unit_fx_hooks_a(level.table, level.game, kU27TestRecord, slot);
        EXPECT_EQ(got, u27_glow_items(level.table, level.game, slot));
        ASSERT_EQ(got.size(), c.members.size());
        for (size_t k = 0; k < got.size(); ++k) {
            const size_t i = c.members[k];
            EXPECT_EQ(got[k], (FxBillboard{c.size, 0.5f, {float(i), 2.5f, -float(i)}, 0x80102030u + uint32_t(i)}));
        }
    }
}

TEST(U27Glows, CollectedFromAnyListForTheCallersClass) {
    const test::MobyRunLevel level = u27_level(0);
    const MobyRecord& caller = level.table.records[0];
    const std::vector<uint16_t> list = {3, 3, 0x8000};
    const FxBillboards got = collect_group_glow_items(list, level.table, caller, 2.0f);
    ASSERT_EQ(got.size(), 3u) << "a member listed twice glows twice";
    EXPECT_EQ(got[2].position[0], 0.0f) << "0x8000 is moby 0";
    EXPECT_EQ(got[0].half_size, 2.0f);
    EXPECT_TRUE(collect_group_glow_items({}, level.table, caller, 1.0f).empty());
}

}  // namespace
}  // namespace qz::game
