/*
 * Checks a keyed table that iterates in ascending key order, with pair keys compared by first
 * half, then by second. One test mixes appends, inserts into the middle and lookups, then reads
 * the order back by iterating. The death test shows that looking up an absent key with at(), or
 * appending a key not above the last one, ends the process; an equal key counts as out of order
 * too.
 */
#include "qz-game/src/particles/moby_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qz::game {
namespace {

using KeyedTestTable = MobyKeyedTable<std::pair<uint64_t, uint16_t>, int>;

std::vector<std::pair<uint64_t, uint16_t>> keyed_test_keys(const KeyedTestTable& t) {
    std::vector<std::pair<uint64_t, uint16_t>> keys;
    for (const auto& [k, v] : t) keys.push_back(k);
    return keys;
}

TEST(MobyKeyedTable, KeyOrderLookupsAndAbsentKeys) {
    KeyedTestTable t;
    t.append({1, 2}, 10);
    t.append({1, 5}, 11);
    t.append({4, 0}, 12);
    // Absent keys below, between and above the held ones.
    for (const auto& key : {std::pair<uint64_t, uint16_t>{0, 0}, {1, 3}, {2, 0}, {9, 9}})
        EXPECT_FALSE(t.contains(key)) << key.first << "," << key.second;
    EXPECT_TRUE(t.contains({1, 5}));
    EXPECT_EQ(t.at({1, 5}), 11);
    EXPECT_EQ(t.at({4, 0}), 12);
    t[{1, 3}] = 20;  // made in its place
    t.insert_or_assign({1, 2}, 21);
    t.insert_or_assign({0, 7}, 22);
    EXPECT_EQ(keyed_test_keys(t), (std::vector<std::pair<uint64_t, uint16_t>>{{0, 7}, {1, 2}, {1, 3}, {1, 5}, {4, 0}}));
    EXPECT_EQ(t.at({1, 2}), 21);
    EXPECT_EQ(t.at({1, 3}), 20);
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ((t[{9, 9}]), 0) << "operator[] makes a default entry";
    EXPECT_EQ(t.size(), 6u);
    // Append accepts this copy because iteration yields strictly rising keys. Equality looks at
    // values as well as keys: changing {4, 0} from 12 to 99 is enough to break it.
    KeyedTestTable same;
    for (const auto& [k, v] : t) same.append(k, v);
    EXPECT_TRUE(same == t);
    same.insert_or_assign({4, 0}, 99);
    EXPECT_FALSE(same == t);
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_FALSE(t.contains({1, 2}));
}

TEST(MobyKeyedTableDeathTest, MissingKeysAndKeysOutOfOrderStop) {
    KeyedTestTable t;
    t.append({3, 0}, 1);
    EXPECT_DEATH(static_cast<void>(t.at({2, 0})), "no entry for the key");
    EXPECT_DEATH(t.append({3, 0}, 2), "key out of order");
    EXPECT_DEATH(t.append({1, 0}, 2), "key out of order");
}

}  // namespace
}  // namespace qz::game
