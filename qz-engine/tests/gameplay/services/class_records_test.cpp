/*
 * Checks the lookup of a moby record by class id over two parallel lists, where the position of
 * the id in the first picks the record in the second. An id that is not listed gives null, while a
 * listed id beyond the end of the records ends the program.
 */
#include "qz-engine/src/gameplay/services/class_records.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qz::engine::gameplay {
namespace {

using Records = std::vector<std::shared_ptr<const formats::MobyBindPose>>;

TEST(ClassRecordLookup, TheFirstListedEntryOfTheClassGivesItsRecord) {
    const auto a = std::make_shared<const formats::MobyBindPose>();
    const auto b = std::make_shared<const formats::MobyBindPose>();
    const std::vector<uint32_t> ids = {500, 0x1ab, 500, 7};
    // The second 500 has no record, so a lookup that took the last entry would return null.
    const Records records = {a, b, nullptr, nullptr};
    const ClassRecordLookup lookup(ids, records);
    struct Case {
        uint16_t class_id;
        const formats::MobyBindPose* want;
    };
    const Case cases[] = {
        {500, a.get()},    // the first of two entries
        {0x1ab, b.get()},
        {7, nullptr},      // listed without a record
        {8, nullptr},      // not listed
        {0, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup.find(c.class_id), c.want) << c.class_id;
    EXPECT_EQ(ClassRecordLookup({}, {}).find(500), nullptr);  // an empty class list
}

TEST(ClassRecordLookupDeath, AClassPastTheRecordListStopsTheProgram) {
    const std::vector<uint32_t> ids = {3, 4};
    const Records records = {std::make_shared<const formats::MobyBindPose>()};
    const ClassRecordLookup lookup(ids, records);
    EXPECT_NE(lookup.find(3), nullptr);
    // Class 4 stands at index 1, but there is one record; class 3 at index 0 still works.
    EXPECT_DEATH(lookup.find(4), "index out of bounds: the len is 1 but the index is 1");
}

}  // namespace
}  // namespace qz::engine::gameplay
