// The second game's hero armour step and the placed mobys of a second-game
// level load.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = formats::testing;
using test_support::put_file;

// Writes a second-game folder holding just the header file and the armour file. Each caller's name
// gives a folder of its own, and it is emptied first so files from an earlier run cannot help a
// test pass.
fs::path kep2_armour_folder(const char* name, std::vector<std::array<uint32_t, 4>> table, size_t textures) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "Kep2Armour" / name;
    fs::remove_all(root);
    put_file(root / "QZ2.HDR", ft::kep2_hdr_bytes({.misc = {{0, 0}}, .armour = std::move(table)}));
    put_file(root / "G/ARMOR.WAD", ft::kep2_armour_wad(textures));
    return root;
}

// Classes 7 and 0 (the hero, with three packets of its own).
MobyLevelData kep2_armour_classes() {
    // The hero sits in slot 1, not 0, so a load that took the slot for the class id would dress
    // the wrong class.
    MobyLevelData mobys;
    mobys.classes.resize(2);
    mobys.classes[0].class_id = 7;
    mobys.classes[1].class_id = 0;
    // Packets and a non-zero header byte are put in so that their clearing can be seen.
    mobys.classes[1].cls.packets0.resize(3);
    mobys.classes[1].cls.header[4] = 9;
    // Filling from byte 16 on with 255 makes every texture index the load writes stand out from
    // the bytes it leaves alone.
    for (auto& c : mobys.classes) std::fill(c.entry.bytes.begin() + 16, c.entry.bytes.end(), 255);
    return mobys;
}

// List 1 marks a moby texture; only those count towards the next free index.
formats::LevelTexture kep2_listed_texture(uint8_t list, uint32_t index) {
    formats::LevelTexture t;
    t.list = list;
    t.index = index;
    return t;
}

// The armour's textures are numbered from one past the highest moby texture listed. Here that is
// 4, so the three pictures become 5, 6 and 7, and the start of 2 passed by the caller is not used.
TEST(Kep2Armour, ArmourZeroBecomesTheHerosMeshAndTextures) {
    // Entry 0 used; a second entry pointing nowhere is never read.
    const fs::path root = kep2_armour_folder("attached", {{0, 1, 1, 2}, {99, 1, 99, 1}}, 3);
    MobyLevelData mobys = kep2_armour_classes();
    // Moby textures 0 and 4 (a tfrag texture of index 9 does not count).
    std::vector<formats::LevelTexture> textures = {kep2_listed_texture(1, 0), kep2_listed_texture(0, 9),
                                                   kep2_listed_texture(1, 4)};
    auto r = load_kep2_armour(root, 2, mobys, textures);
    ASSERT_TRUE(r.ok()) << r.error().debug();
    const formats::LevelMobyClass& hero = mobys.classes[1];
    // The hero's own packets go, and the header byte that was 9 is cleared with them.
    EXPECT_TRUE(hero.cls.packets0.empty());
    EXPECT_EQ(hero.cls.header[4], 0);
    ASSERT_EQ(textures.size(), 6u);
    for (uint32_t k = 0; k < 3; ++k) {
        // The indices 5, 6 and 7 land in bytes 16, 17 and 18 of the class entry, and the same
        // numbers are on the appended textures, which is how the two are matched.
        EXPECT_EQ(hero.entry.bytes[16 + k], 5 + k) << k;
        const formats::LevelTexture& t = textures[3 + k];
        EXPECT_EQ(t.list, 1);
        EXPECT_EQ(t.index, 5 + k);
        ASSERT_EQ(t.image.width, 2u);
        EXPECT_EQ(t.image.rgba[0], k) << "picture " << k << " in order";
    }
    // Three pictures fill three bytes; the next one keeps its 255.
    EXPECT_EQ(hero.entry.bytes[16 + 3], 255);
    EXPECT_EQ(mobys.classes[0].entry.bytes[16], 255) << "only class 0 is dressed";

    // With no moby texture listed the caller's start stands.
    MobyLevelData bare = kep2_armour_classes();
    std::vector<formats::LevelTexture> none;
    ASSERT_TRUE(load_kep2_armour(root, 7, bare, none).ok());
    // The list is empty, so there is no highest index to follow and numbering starts at the 7
    // passed in.
    EXPECT_EQ(bare.classes[1].entry.bytes[16], 7);
}

// Each refusal is told by its message and by how many textures had been appended when it came.
TEST(Kep2Armour, Refusals) {
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 4>> table;
        bool hero = true;
        uint32_t highest = 0;  // the highest moby texture index listed
        std::string error;
        // Textures appended before a refusal stay in the caller's list; they are not taken back.
        size_t appended = 0;  // textures appended before the refusal
    };
    // An index has to fit one byte. With 253 listed the armour takes 254 and 255 and fails at 256,
    // after two textures; with 255 listed it fails at once. In the last case the third word, 40,
    // is counted in units of 2048 bytes, which puts the textures past the end of the file.
    const Case cases[] = {
        {"no-entry", {}, true, 0, "no armour 0"},
        {"no-hero", {{0, 1, 1, 2}}, false, 0, "no class 0 in the level"},
        {"base-256", {{0, 1, 1, 2}}, true, 255, "moby texture index past 255"},
        {"base-301", {{0, 1, 1, 2}}, true, 300, "moby texture index past 255"},
        // Base 254: two armour textures fit, the third does not.
        {"third-past-255", {{0, 1, 1, 2}}, true, 253, "moby texture index past 255", 2},
        {"textures-past-the-file", {{0, 1, 40, 1}}, true, 0,
         formats::FormatError::range("armour textures", 40 * 2048, 0, ft::kep2_armour_wad(3).size()).message()},
    };
    for (const Case& c : cases) {
        const fs::path root = kep2_armour_folder(c.name, c.table, 3);
        MobyLevelData mobys = kep2_armour_classes();
        // Class 0 is the last one in the list, so this removes the hero and leaves class 7.
        if (!c.hero) mobys.classes.pop_back();
        std::vector<formats::LevelTexture> textures = {kep2_listed_texture(1, c.highest)};
        auto r = load_kep2_armour(root, 0, mobys, textures);
        ASSERT_FALSE(r.ok()) << c.name;
        // The last link of the chain is the cause itself, so the check does not depend on the
        // context put in front of it.
        EXPECT_EQ(r.error().chain().back(), c.error) << c.name;
        EXPECT_EQ(textures.size(), 1 + c.appended) << c.name;
    }
    const fs::path empty = fs::path(QZ_TEST_TMP) / "Kep2Armour" / "no-files";
    fs::remove_all(empty);
    fs::create_directories(empty);
    MobyLevelData mobys = kep2_armour_classes();
    std::vector<formats::LevelTexture> textures;
    auto r = load_kep2_armour(empty, 0, mobys, textures);
    ASSERT_FALSE(r.ok());
    // Here the first link is checked, as it names the file that could not be read.
    EXPECT_EQ(r.error().chain().front(), "reading " + (empty / "QZ2.HDR").string());
}

TEST(Kep2Armour, SecondGameLevelReadsItsPlacedMobysAndDressesTheHero) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "Kep2Armour" / "placed";
    test_support::SyntheticLevelSpec spec;
    test_support::SyntheticMoby hero, other;
    hero.spawn_id = 41;
    hero.position = {3.0f, 4.0f, 5.0f};
    hero.scale = 1.0f;
    other.class_id = 300;
    other.spawn_id = 42;
    other.scale = 1.0f;
    // The hero is placed second, so the checks below also show that the load keeps the order of
    // placement.
    spec.placed_mobys = {other, hero};
    test_support::write_second_game_folder(root, 0, spec);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto r = load_start_level(root, 0, LevelEntry{});
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().debug();
    const LevelData& data = r->data;
    ASSERT_EQ(data.moby_instances.size(), 2u);
    EXPECT_EQ(data.moby_instances[0].instance_id(), 42);
    EXPECT_EQ(data.moby_instances[1].instance_id(), 41);
    EXPECT_EQ(data.moby_instances[1].u32(0), 120u);
    // The level data carries the placed mobys twice, and both lists must hold the same bytes.
    EXPECT_EQ(data.moby_instances[0].bytes, data.mobys.instances.at(0).bytes);
    ASSERT_EQ(data.spawn_records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(data.spawn_records[i].has_value()) << i;
        // class_slot is a position in the class list, not a class id, so the id has to be read
        // through it.
        EXPECT_EQ(data.mobys.classes.at(data.spawn_records[i]->class_slot).class_id, i == 0 ? 300 : 0) << i;
    }
    EXPECT_EQ(err.find("armour not attached"), std::string::npos) << err;
    // The hero class names the armour's two pictures, the first moby textures of the level.
    const auto hero_class = std::find_if(data.mobys.classes.begin(), data.mobys.classes.end(),
                                         [](const formats::LevelMobyClass& c) { return c.class_id == 0; });
    ASSERT_NE(hero_class, data.mobys.classes.end());
    // The level has no moby textures of its own, so the armour's numbering starts at 0 and the two
    // pictures are 0 and 1.
    EXPECT_EQ(hero_class->entry.bytes[16], 0);
    EXPECT_EQ(hero_class->entry.bytes[17], 1);
    size_t moby_textures = 0;
    // The comparison adds 1 for a moby texture and 0 for any other.
    for (const formats::LevelTexture& t : data.textures) moby_textures += t.list == 1;
    EXPECT_EQ(moby_textures, 2u);

    // Without a class 0 the level loads and says so.
    test_support::write_second_game_folder(root, 0, {});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto bare = load_start_level(root, 0, LevelEntry{});
    ::testing::internal::GetCapturedStdout();
    const std::string bare_err = ::testing::internal::GetCapturedStderr();
    // A hero that cannot be dressed is reported on stderr but does not fail the level load.
    ASSERT_TRUE(bare.ok()) << bare.error().debug();
    EXPECT_TRUE(bare->data.moby_instances.empty());
    EXPECT_NE(bare_err.find("kep2: Brannik's armour not attached (no class 0 in the level); he has no mesh\n"),
              std::string::npos)
        << bare_err;
}

}  // namespace
}  // namespace qz::engine
