/*
 * Checks how a path is split at the data folder's root, and how reads below that root are made and
 * reported. The first test gives path_below plain strings and touches no disk. The second builds a
 * small tree in the tests' temporary folder and reads it back through read_level_file and
 * read_data_file. Each file written holds its own byte, so a wrong lookup shows as a wrong value.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/data/data_files.hpp"

#include <gtest/gtest.h>

#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;

TEST(DataFiles, TheRootIsMatchedByWholeComponents) {
    // No third value means the path lies outside the root; an empty string means it is the root
    // itself. The two results must stay distinct.
    const std::vector<std::tuple<const char*, const char*, std::optional<const char*>>> cases = {
        {"/data", "/data/levels/07/overlay.bin", "levels/07/overlay.bin"},
        {"/data/", "/data/boot/a", "boot/a"},
        {"/data", "/data", ""},
        {"/data", "/data2/boot/a", std::nullopt},  // a longer name is another folder
        {"/data/x", "/data", std::nullopt},
        {"rel/data", "rel/data/a", "a"},
    };
    for (const auto& [root, path, want] : cases) {
        const auto below = path_below(root, path);
        ASSERT_EQ(below.has_value(), want.has_value()) << root << " " << path;
        if (want) {
            EXPECT_EQ(below->string(), *want) << root << " " << path;
        }
    }
}

TEST(DataFiles, LevelFilesAndPathsOutsideTheFolder) {
    const fs::path base = fs::path(QZ_TEST_TMP) / "data-files-below";
    // Clears what an earlier run left, since a stale file under levels/08 could let the missing
    // read succeed.
    fs::remove_all(base);
    const fs::path root = base / "data";
    put_file(root / "levels/07/overlay.bin", {7});
    put_file(root / "levels/12/overlay.bin", {12});
    // On POSIX a back slash is an ordinary character in a name, so this is one long-named file in
    // data2, not a file two folders further down.
    put_file(base / "data2/levels\\07\\overlay.bin", {2});
    EXPECT_EQ(*read_level_file(root, 7, "overlay.bin"), std::vector<uint8_t>{7});
    EXPECT_EQ(*read_level_file(root, 12, "overlay.bin"), std::vector<uint8_t>{12});
    // Back slashes after the folder read as separators and are reported so.
    EXPECT_EQ(*read_data_file(root, root.string() + "/levels\\07\\overlay.bin"), std::vector<uint8_t>{7});
    auto missing = read_data_file(root, root.string() + "/levels\\08\\overlay.bin");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().chain().front(), "reading " + (root / "levels/08/overlay.bin").string());
    // A folder whose name only begins with the root's is outside it: unchanged.
    const fs::path outside = base.string() + "/data2/levels\\07\\overlay.bin";
    EXPECT_EQ(*read_data_file(root, outside), std::vector<uint8_t>{2});
    // The level file's name is taken as it stands.
    auto raw = read_level_file(root, 7, "sub\\overlay.bin");
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(raw.error().chain().front(), "reading " + (root / "levels/07/sub\\overlay.bin").string());
}

}  // namespace
}  // namespace qz::engine
