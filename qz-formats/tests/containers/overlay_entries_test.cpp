#include "qz-formats/src/containers/overlay_entries.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

// Level 0's program: its triple routines at the cross-level table's addresses.
const testing::BuiltProgram* level0_program() {
    auto layout = testing::reference_layout();
    layout.triples = 0x2D56E0;
    layout.triple_offsets = {0, 0xA0, 0xF0};
    return testing::overlay_program("level0", layout);
}

TEST(OverlayEntries, BuiltinTriples) {
    const auto* ref = testing::reference_program();
    const auto* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    ASSERT_EQ(ref->at("tri0"), 0x2F1C78u);
    ASSERT_EQ(ref->at("tri2"), 0x2F1DC8u);
    // Record 0x0101 names descriptor_a, which holds the three routines.
    EXPECT_EQ(match_builtin_triples(moved->loaded, ref->loaded), (OverlayEntryMatches{{0x0101, 0}}));
    EXPECT_EQ(match_builtin_triples(ref->loaded, ref->loaded), (OverlayEntryMatches{{0x0101, 0}}));

    const CodeMatch match = code_match_new(ref->loaded, moved->loaded);
    const RoutineTriple triple = {ref->at("tri0"), ref->at("tri1"), ref->at("tri2")};
    EXPECT_TRUE(entry_matches_triple(match, ref->loaded, moved->loaded, triple, moved->at("descriptor_a")));
    EXPECT_FALSE(entry_matches_triple(match, ref->loaded, moved->loaded, triple, moved->at("descriptor_b")));
    const RoutineTriple swapped = {ref->at("tri1"), ref->at("tri0"), ref->at("tri2")};
    EXPECT_FALSE(entry_matches_triple(match, ref->loaded, moved->loaded, swapped, moved->at("descriptor_a")));
    EXPECT_FALSE(entry_matches_triple(match, ref->loaded, moved->loaded, triple, 0x7FFFFFF0));
}

TEST(OverlayEntries, CrossLevelRowsReplaceEarlierMatches) {
    const auto* ref = testing::reference_program();
    const auto* moved = testing::moved_program();
    const auto* level0 = level0_program();
    ASSERT_TRUE(ref && moved && level0);
    std::vector<uint32_t> asked;
    auto provider = [&](uint32_t level) -> std::optional<LoadedOverlay> {
        asked.push_back(level);
        if (level == 0) return level0->loaded;
        return std::nullopt;
    };
    // The same routines sit at level 0's row: the later match number wins.
    EXPECT_EQ(match_overlay_entries(moved->loaded, ref->loaded, provider), (OverlayEntryMatches{{0x0101, 3}}));
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 18, 9, 8, 11, 2, 6, 12, 4, 17, 18}));

    auto none = [](uint32_t) -> std::optional<LoadedOverlay> { return std::nullopt; };
    EXPECT_EQ(match_overlay_entries(moved->loaded, ref->loaded, none), (OverlayEntryMatches{{0x0101, 0}}));

    // Without a section 3 there are no entries to match.
    std::vector<testing::OverlaySectionSpec> three(3, {0x100000, std::vector<uint8_t>(16), 1});
    auto small = load_level_overlay(testing::overlay_file(three));
    ASSERT_TRUE(small.ok());
    EXPECT_TRUE(match_overlay_entries(*small, ref->loaded, provider).empty());
}

}  // namespace
}  // namespace qz::formats
