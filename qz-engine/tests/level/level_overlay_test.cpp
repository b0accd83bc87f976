// The overlays of any level: read and loaded once, owned or shared, and the
// cache of one load step, which reads each level's file at most once.
#include <fstream>

#include <gtest/gtest.h>

#include "qz-engine/src/level/level_overlay.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using formats::testing::OverlaySectionSpec;

void put_level_overlay_fixture(const fs::path& root, uint32_t level, const std::vector<uint8_t>& bytes) {
    const fs::path dir = root / "levels" / fmt::format("{:02}", level);
    fs::create_directories(dir);
    std::ofstream(dir / "overlay.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               std::streamsize(bytes.size()));
}

// Two sections: words 1, 2 at 0x100000 and 0xAB at 0x200000.
std::vector<uint8_t> two_section_overlay(uint32_t first_word = 1) {
    const std::vector<uint32_t> a = {first_word, 2}, b = {0xAB};
    const std::vector<OverlaySectionSpec> s = {{0x100000, formats::testing::word_bytes(a), 1},
                                               {0x200000, formats::testing::word_bytes(b), 1}};
    return formats::testing::overlay_file(s);
}

struct LevelOverlayFolder : ::testing::Test {
    fs::path root = test_support::fresh_dir(std::string("level-overlay-") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(LevelOverlayFolder, OwnedAndSharedFormsOfOneFile) {
    put_level_overlay_fixture(root, 3, two_section_overlay());
    auto owned = load_overlay_bin(root, 3);
    ASSERT_TRUE(owned.has_value());
    ASSERT_EQ(owned->overlay.sections.size(), 2u);
    EXPECT_EQ(owned->overlay.sections[1].address, 0x200000u);
    EXPECT_EQ(formats::overlay_u32_at(owned->overlay.sections, 0x100004), 2u);
    const SharedLevelOverlay shared = load_level_overlay_file(root, 3);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->overlay.sections, owned->overlay.sections);
    EXPECT_EQ(shared.use_count(), 1);
}

TEST_F(LevelOverlayFolder, AMissingOrDamagedFileIsAbsent) {
    put_level_overlay_fixture(root, 4, {1, 2, 3});  // shorter than a section header
    auto truncated = two_section_overlay();
    truncated.resize(truncated.size() - 2);  // the last section's data cut short
    put_level_overlay_fixture(root, 5, truncated);
    fs::create_directories(root / "levels" / "06" / "overlay.bin");  // not a regular file
    for (uint32_t level : {2u, 4u, 5u, 6u}) {
        EXPECT_FALSE(load_overlay_bin(root, level).has_value()) << level;
        EXPECT_EQ(load_level_overlay_file(root, level), nullptr) << level;
    }
}

TEST_F(LevelOverlayFolder, TheCacheReadsEachLevelOnce) {
    LevelOverlayCache cache(root);
    // Missing: absent, and still absent once the file appears.
    EXPECT_EQ(level_overlay_cached(cache, 7), nullptr);
    put_level_overlay_fixture(root, 7, two_section_overlay());
    EXPECT_EQ(level_overlay_cached(cache, 7), nullptr);
    EXPECT_EQ(cache.levels_read(), 1u);
    // Present: one shared overlay for every request, kept when the file changes.
    put_level_overlay_fixture(root, 1, two_section_overlay(11));
    const SharedLevelOverlay first = level_overlay_cached(cache, 1);
    ASSERT_TRUE(first);
    put_level_overlay_fixture(root, 1, two_section_overlay(22));
    const SharedLevelOverlay again = level_overlay_cached(cache, 1);
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(formats::overlay_u32_at(again->overlay.sections, 0x100000), 11u);
    EXPECT_EQ(first.use_count(), 3);  // the cache's and the two answers
    EXPECT_EQ(cache.levels_read(), 2u);
    // A fresh cache reads the folder as it is now.
    LevelOverlayCache fresh(root);
    EXPECT_EQ(formats::overlay_u32_at(level_overlay_cached(fresh, 1)->overlay.sections, 0x100000), 22u);
    EXPECT_TRUE(level_overlay_cached(fresh, 7));
}

}  // namespace
}  // namespace qz::engine
