// The figures of the unit registry's data: rows per level, empty lists and
// routines, the (level, console address) keys, and a table of rows checked
// field by field. A few rows are not fully known yet; they are listed here by
// index so that the figures stay exact for the rest of the table.
#include "qz-game/src/moby_update/unit_registry.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace qz::game {
namespace {

// Rows whose classes, level and console address are all still unknown.
constexpr std::array<size_t, 1> kNotGathered = {484};
// Gathered rows whose console address is still unknown (written as 0).
constexpr std::array<size_t, 4> kAddressUnknown = {295, 473, 474, 490};
// The game's table has 481 rows with an empty second list; six rows that
// have one are not known yet and are still written with an empty list.
constexpr size_t kSecondListsUnknown = 6;

constexpr std::array<size_t, 19> kRowsPerLevel = {11, 11, 28, 27, 19, 34, 46, 32, 35, 22,
                                                  38, 31, 28, 40, 48, 46, 33, 27, 51};

bool not_gathered(size_t index) {
    return std::find(kNotGathered.begin(), kNotGathered.end(), index) != kNotGathered.end();
}

std::vector<uint16_t> ids(const UnitClassList& list) { return {list.ids().begin(), list.ids().end()}; }

TEST(UnitRegistryData, NotGatheredRowsAreBare) {
    const auto rows = unit_registry();
    ASSERT_EQ(rows.size(), 607u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const UnitRow& r = rows[i];
        const bool bare = r.classes.empty() && r.second_classes.empty() && r.level == 0 && r.address == 0;
        EXPECT_EQ(bare, not_gathered(i)) << "row " << i << " \"" << r.name << "\"";
    }
}

TEST(UnitRegistryData, RowsPerLevel) {
    const auto rows = unit_registry();
    std::array<size_t, 19> counted{};
    for (size_t i = 0; i < rows.size(); ++i) {
        if (not_gathered(i)) continue;
        ASSERT_LE(rows[i].level, 18u) << "row " << i;
        ++counted[rows[i].level];
    }
    // A level may be short only by rows that are not gathered yet.
    size_t short_by = 0;
    for (size_t level = 0; level < counted.size(); ++level) {
        EXPECT_LE(counted[level], kRowsPerLevel[level]) << "level " << level;
        if (counted[level] < kRowsPerLevel[level]) short_by += kRowsPerLevel[level] - counted[level];
    }
    EXPECT_EQ(short_by, kNotGathered.size());
}

TEST(UnitRegistryData, EmptyListsAndRoutines) {
    const auto rows = unit_registry();
    size_t empty_second = 0, no_classes = 0, empty_body = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const UnitRow& r = rows[i];
        if (r.second_classes.empty()) ++empty_second;
        if (not_gathered(i)) continue;
        if (r.classes.empty()) ++no_classes;
        if (r.body == UnitBody::Empty) ++empty_body;
        // A row without classes is reached only through its hooks: it has
        // nothing to update.
        if (r.classes.empty()) {
            EXPECT_EQ(r.body, UnitBody::Empty) << "row " << i << " \"" << r.name << "\"";
        }
    }
    EXPECT_EQ(empty_second, 481 + kSecondListsUnknown);
    EXPECT_EQ(no_classes, 94u);
    // 99 rows have an empty routine; a row not gathered yet may be one of them.
    EXPECT_LE(empty_body, 99u);
    EXPECT_GE(empty_body + kNotGathered.size(), 99u);
}

TEST(UnitRegistryData, LevelAndAddressKeyOneRow) {
    const auto rows = unit_registry();
    std::map<std::pair<uint32_t, uint32_t>, size_t> seen;
    std::set<size_t> without_address;
    for (size_t i = 0; i < rows.size(); ++i) {
        const UnitRow& r = rows[i];
        if (r.address == 0) {
            without_address.insert(i);
            continue;
        }
        // Console code lies between the main program and the end of the
        // largest level overlay; routines start on a word boundary.
        EXPECT_GE(r.address, 0x200000u) << "row " << i;
        EXPECT_LT(r.address, 0x400000u) << "row " << i;
        EXPECT_EQ(r.address % 4, 0u) << "row " << i;
        const auto [it, fresh] = seen.emplace(std::pair{r.level, r.address}, i);
        EXPECT_TRUE(fresh) << fmt::format("rows {} and {} share level {} and address {:#x}", it->second, i,
                                          r.level, r.address);
    }
    std::set<size_t> want(kAddressUnknown.begin(), kAddressUnknown.end());
    want.insert(kNotGathered.begin(), kNotGathered.end());
    EXPECT_EQ(without_address, want);
}

TEST(UnitRegistryData, ClassListsHoldEachClassOnce) {
    // Within one level a class has one console routine, so it belongs to at
    // most one row of that level; no list names a class twice.
    const auto rows = unit_registry();
    std::map<std::pair<uint32_t, uint16_t>, size_t> owner;
    for (size_t i = 0; i < rows.size(); ++i) {
        const UnitRow& r = rows[i];
        for (const UnitClassList* list : {&r.classes, &r.second_classes}) {
            const auto v = ids(*list);
            EXPECT_EQ(std::set<uint16_t>(v.begin(), v.end()).size(), v.size()) << "row " << i;
        }
        for (uint16_t id : r.classes.ids()) {
            const auto [it, fresh] = owner.emplace(std::pair{r.level, id}, i);
            EXPECT_TRUE(fresh) << fmt::format("class {} of level {} in rows {} and {}", id, r.level,
                                              it->second, i);
        }
    }
}

TEST(UnitRegistryData, Rows) {
    struct Case {
        size_t index;
        const char* name;
        std::vector<uint16_t> classes, second;
        uint32_t level, address;
        UnitBody body;
    };
    constexpr auto O = UnitBody::Own, E = UnitBody::Empty;
    const std::vector<uint16_t> eight = {1182, 1183, 1184, 1185, 1186, 1187, 1188, 1189};
    const std::vector<uint16_t> gunship = {444, 462, 463, 441, 442, 443, 445, 448, 449, 450, 451, 464, 465};
    const Case cases[] = {
        // The rows the table was built around.
        {0, "U408", {212, 1412}, {}, 13, 0x2e1638, O},
        {1, "U303", {1181}, {1181, 1172, 1184}, 9, 0x304360, O},
        {3, "U294", eight, eight, 9, 0x2c26c8, O},
        {16, "U99", {690, 789}, {}, 2, 0x2dd4d0, E},
        {198, "U154 432", {432, 1052}, {}, 4, 0x2c6858, O},
        {254, "blob shadow", {}, {}, 1, 0x21b260, E},
        {299, "Giant Zinko 0x593", {1427}, {}, 15, 0x29ead0, O},
        {519, "U254 1106 tongue", {}, {}, 7, 0x317910, E},
        {567, "U245 1123", {1123}, {}, 6, 0x3049f8, O},
        {568, "U245 1123 beams", {}, {}, 6, 0x305170, E},
        // Long lists, ranges and second lists that differ from the classes.
        {18, "U268", {344, 547, 548, 549, 550, 551, 588, 589, 590, 591, 592, 593, 594, 595, 596, 597, 598, 782,
                      783, 784, 785},
         {344, 547, 548, 549, 550, 551, 588, 589, 590, 591, 592, 593, 594, 595, 596, 597, 598, 782, 783, 784, 785},
         8, 0x2dba40, O},
        {115, "U128", {75, 115, 116, 117, 118, 119, 120, 132, 795}, {75, 115, 116, 117, 118, 119, 120, 132}, 3,
         0x29dba8, O},
        {157, "U545 541", {541}, {541, 863, 884, 876}, 16, 0x2cddb8, O},
        {219, "U113 792", {792}, {789}, 2, 0x2e2228, O},
        {294, "U123 822", {822}, {822, 1210}, 3, 0x292e98, O},
        {498, "U279 463", {463}, gunship, 8, 0x2e9b70, O},
        {576, "388 parts", {389, 390, 391, 392, 393, 394, 395, 396, 399, 400, 401}, {}, 13, 0x2ece00, O},
        {581, "U407 1274", {1274}, {1278}, 12, 0x3069d0, O},
        // Rows that share a name, one per level.
        {475, "U308 1258 (10)", {1258}, {}, 10, 0x2e6a78, O},
        {485, "U308 1258", {1258}, {}, 9, 0x307d68, O},
        {511, "U319 1629", {1629}, {}, 8, 0x3085f0, O},
        {512, "U319 1629", {1629}, {}, 14, 0x3088b0, O},
        {514, "U317 1400", {1400}, {}, 8, 0x307cf0, O},
        {515, "U433 1400", {1400}, {}, 12, 0x308be0, O},
        {516, "U433 1400", {1400}, {}, 14, 0x306390, O},
        // Names without a unit number, and hook-only rows.
        {436, "\u2014 1632", {1632}, {}, 13, 0x30c060, O},
        {439, "\u2014 1233", {1233}, {}, 13, 0x305a58, O},
        {45, "U268 252 arc", {}, {}, 8, 0x2d3878, E},
        {123, "U506 471 layer", {}, {}, 16, 0x2c9cd0, E},
        {558, "U236 glass 6", {}, {}, 6, 0x300720, E},
        // Classes with an empty routine, and the unit of one level stored
        // with another level's code.
        {490, "U302 1300", {1300}, {}, 9, 0, E},
        {95, "U171 133", {133}, {}, 5, 0x2dac80, O},
        {89, "U472 1511", {1511}, {}, 14, 0x307ad8, O},
        {606, "U538 1455", {1455}, {1455}, 16, 0x2e6808, O},
    };
    const auto rows = unit_registry();
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("row {} \"{}\"", c.index, c.name));
        const UnitRow& r = rows[c.index];
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(ids(r.classes), c.classes);
        EXPECT_EQ(ids(r.second_classes), c.second);
        EXPECT_EQ(r.level, c.level);
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.body, c.body);
    }
}

}  // namespace
}  // namespace qz::game
