#include "qz-game/src/moby_update/visit/visit_entries.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {
namespace {

VisitEntryBytes visit(uint8_t kind, uint16_t target_spawn, uint16_t target_class, uint16_t offset,
                      uint16_t source_spawn, uint16_t source_class, std::array<uint8_t, 4> value, uint8_t length) {
    VisitEntryBytes e{};
    auto u16 = [&e](size_t at, uint16_t v) {
        e[at] = static_cast<uint8_t>(v);
        e[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    e[0] = kind;
    e[1] = 0xee;
    u16(2, target_spawn);
    u16(4, target_class);
    u16(6, offset);
    u16(8, source_spawn);
    u16(10, source_class);
    e[12] = e[13] = 0xee;
    std::copy(value.begin(), value.end(), e.begin() + 14);
    e[18] = length;
    e[19] = 0xee;
    return e;
}

// Slots: 0 source (class 10, spawn 1), 1 target (20, 2), 2 a removed copy of
// the target in state 255, 3 a second source (10, 1), 4 target (20, 3).
MobyArray table() {
    MobyArray t;
    t.records.resize(5);
    const std::array<std::pair<uint16_t, int16_t>, 5> ids = {{{10, 1}, {20, 2}, {20, 2}, {10, 1}, {20, 3}}};
    for (size_t i = 0; i < 5; ++i) {
        t.records[i].class_id = ids[i].first;
        t.records[i].spawn_id = ids[i].second;
        t.records[i].state = 1;
        t.records[i].pvars.assign(128, 0);
    }
    t.records[2].state = moby_state::kFree;
    std::swap(t.records[1], t.records[2]);  // the free copy comes first
    return t;
}

TEST(VisitEntries, Cases) {
    struct Case {
        const char* name;
        std::vector<VisitEntryBytes> entries;
        std::function<void(const MobyArray&)> check;
    };
    const std::vector<Case> cases = {
        {"state write", {visit(0, 2, 20, 32, 1, 10, {3, 9, 9, 9}, 1)},
         [](const MobyArray& t) {
             EXPECT_EQ(t.records[2].state, 3);
             EXPECT_EQ(t.records[1].state, moby_state::kFree);  // never matched
         }},
        {"a target in slot 0 is the first match", {visit(0, 1, 10, 32, 3, 20, {6, 0, 0, 0}, 1)},
         [](const MobyArray& t) {
             EXPECT_EQ(t.records[0].state, 6);
             EXPECT_EQ(t.records[3].state, 1);
         }},
        {"scene state write", {visit(0, 3, 20, 188, 1, 10, {7, 0, 0, 0}, 0)},
         [](const MobyArray& t) { EXPECT_EQ(t.records[4].scene_state, 7); }},
        {"other record offset writes nothing", {visit(0, 3, 20, 40, 1, 10, {7, 0, 0, 0}, 1)},
         [](const MobyArray& t) { EXPECT_EQ(t.records[4], table().records[4]); }},
        {"private bytes past the block", {visit(1, 3, 20, 300, 1, 10, {5, 6, 7, 8}, 2)},
         [](const MobyArray& t) {
             ASSERT_EQ(t.records[4].pvars.size(), 302u);
             EXPECT_EQ(t.records[4].pvars[300], 5);
             EXPECT_EQ(t.records[4].pvars[301], 6);
             EXPECT_EQ(t.records[4].pvars[299], 0);
         }},
        {"private bytes inside", {visit(2, 3, 20, 4, 1, 10, {1, 2, 3, 4}, 4)},
         [](const MobyArray& t) {
             EXPECT_EQ(t.records[4].pvars.size(), 128u);
             EXPECT_EQ(t.records[4].pvars[7], 4);
         }},
        {"later entry wins",
         {visit(1, 3, 20, 8, 1, 10, {1, 0, 0, 0}, 1), visit(1, 3, 20, 8, 1, 10, {2, 0, 0, 0}, 1)},
         [](const MobyArray& t) { EXPECT_EQ(t.records[4].pvars[8], 2); }},
        {"missing source", {visit(0, 3, 20, 32, 9, 10, {3, 0, 0, 0}, 1)},
         [](const MobyArray& t) { EXPECT_EQ(t.records[4].state, 1); }},
        {"missing target", {visit(0, 4, 20, 32, 1, 10, {3, 0, 0, 0}, 1)},
         [](const MobyArray& t) { EXPECT_EQ(t, table()); }},
        {"source present twice", {visit(0, 3, 20, 32, 1, 10, {6, 0, 0, 0}, 1)},
         [](const MobyArray& t) { EXPECT_EQ(t.records[4].state, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MobyArray t = table();
        visit_apply(t, c.entries, c.entries.size());
        c.check(t);
    }
}

TEST(VisitEntries, CountAndLimits) {
    MobyArray t = table();
    const std::vector<VisitEntryBytes> two = {visit(0, 3, 20, 32, 1, 10, {6, 0, 0, 0}, 1),
                                              visit(0, 3, 20, 32, 1, 10, {9, 0, 0, 0}, 1)};
    visit_apply(t, two, 1);  // only the first
    EXPECT_EQ(t.records[4].state, 6);
    MobyArray empty;
    visit_apply(empty, two, 2);
    EXPECT_EQ(empty.size(), 0u);
    const std::vector<VisitEntryBytes> long_write = {visit(1, 3, 20, 0, 1, 10, {1, 2, 3, 4}, 5)};
    EXPECT_DEATH(visit_apply(t, long_write, 1), "range end index 5 out of range for slice of length 4");
}

}  // namespace
}  // namespace qz::game
