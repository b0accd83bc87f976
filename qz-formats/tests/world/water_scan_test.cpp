#include <gtest/gtest.h>

#include "qz-formats/src/world/water.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"

namespace qz::formats {
namespace {

using testing::BuiltProgram;

// The descriptors name each address by its role; a swapped field would make
// the water readers read one table as another, so each role is checked
// against the linker's own symbol for it.
TEST(WaterScan, RippleDescriptorFieldsFollowTheirTables) {
    const BuiltProgram* ref = testing::reference_program();
    const BuiltProgram* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    CodeMatch match = code_match_new(ref->loaded, moved->loaded);
    const auto d = find_ripple_descriptor(match);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->params, moved->at("ripple_a"));
    EXPECT_EQ(d->pairs, moved->at("ripple_b"));
    EXPECT_EQ(d->words, moved->at("ripple_c"));
    EXPECT_EQ(d->colour_order, moved->at("ripple_d"));
    EXPECT_EQ(d->env_uv_order, moved->at("ripple_e"));
    EXPECT_EQ(d->position_order, moved->at("ripple_f"));
    // The manager group's guard routine is not in the moved program.
    EXPECT_FALSE(find_water_manager_descriptor(match).has_value());
}

TEST(WaterScan, ManagerDescriptorOnIdenticalImages) {
    const BuiltProgram* ref = testing::reference_program();
    ASSERT_TRUE(ref);
    auto again = load_level_overlay(ref->program.overlay);
    ASSERT_TRUE(again.ok());
    CodeMatch same = code_match_new(ref->loaded, *again);
    const auto m = find_water_manager_descriptor(same);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->body_count, 21u);
    EXPECT_EQ(m->manager_count, 7u);
    EXPECT_EQ(m->bodies, 0x1E34C0u);
    EXPECT_EQ(m->manager_a, 0x1FA5E8u);
    EXPECT_EQ(m->manager_b, 0x1FA608u);
    EXPECT_EQ(m->manager_c, 0x1FA628u);
    EXPECT_EQ(m->body_tags, 0x1FA590u);
    EXPECT_EQ(m->quads, 0x1FA650u);
    EXPECT_EQ(m->block, 0x1FA6A0u);
}

TEST(WaterScan, StripListsFromTheSetupCalls) {
    const BuiltProgram* ref = testing::reference_program();
    const BuiltProgram* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    const auto lists = find_water_strip_lists(code_match_new(ref->loaded, moved->loaded));
    ASSERT_EQ(lists.size(), 6u);
    EXPECT_EQ(lists[0].count, 7u);
    EXPECT_EQ(lists[0].first, moved->at("item_table0"));
    EXPECT_EQ(lists[0].class_id, 0x11);
    EXPECT_EQ(lists[0].kind, 0);
    EXPECT_EQ(lists[5].count, 4u);
    EXPECT_EQ(lists[5].first, moved->at("item_table3b"));
    EXPECT_EQ(lists[5].class_id, 0x41);
    EXPECT_EQ(lists[5].kind, 2);
    // Without the setup routine in the loaded program there are no lists.
    EXPECT_TRUE(find_water_strip_lists(code_match_new(moved->loaded, ref->loaded)).empty());
}

}  // namespace
}  // namespace qz::formats
