/*
 * Runs load_boot_pictures against a folder built for each test and checks the returned BootScreen
 * together with the text collected in BootPictureLines. What a test writes under root decides
 * which pictures the screen can hold, and a lump that is absent shows up as a line in err rather
 * than as a failed load. The memory card slot is shared by the whole process, so the fixture
 * empties it before a test and puts the old card back after. The card tests fill the slot before
 * the load, because the load itself runs the card check whose answer picks the starting phase.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/menu_render/boot_pictures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/level/title_world.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine::menu_render {
namespace {

namespace fs = std::filesystem;

// A boot picture whose every pixel's blue byte is the tag.
std::vector<uint8_t> boot_test_picture(uint8_t tag) {
    // A pixel is four bytes, so bytes 2, 6, 10 and so on hold the tag and the rest 0x80. Two
    // pictures differ only by their tags, which lets a whole-buffer comparison tell which lump
    // entry was used.
    std::vector<uint8_t> b(formats::kBootPictureSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = i % 4 == 2 ? tag : uint8_t(0x80);
    return b;
}

void boot_test_write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // An ofstream does not make missing directories, so the parents must exist first. The
    // temporary stream closes at the end of its statement, so the bytes are on the disk before a
    // loader opens the file.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

struct BootPicturesTest : ::testing::Test {
    // The folder carries the running test's name, so tests do not find each other's lumps.
    fs::path root = test_support::fresh_dir(std::string("boot-pictures-") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::optional<game::memcard::MemcardState> card;
    // The exchange leaves the slot truly empty; a plain move would leave an engaged optional
    // holding a moved-from card.
    void SetUp() override { card = std::exchange(saves::memcard_slot().state, std::nullopt); }  // no card
    void TearDown() override { saves::memcard_slot().state = std::move(card); }
};

TEST_F(BootPicturesTest, AnEmptyFolderGivesAScreenWithoutPictures) {
    BootPictureLines lines;
    const game::BootScreen s = load_boot_pictures(root, 0, kBootAttractStart, lines);
    EXPECT_EQ(lines.out, "saves: front end: card check 0, first attract movie 2\n");
    EXPECT_NE(lines.err.find("saves: the title world lump not read ("), std::string::npos) << lines.err;
    EXPECT_NE(lines.err.find("): no logo / PRESS START\n"), std::string::npos) << lines.err;
    EXPECT_NE(lines.err.find("saves: the boot pictures not read ("), std::string::npos) << lines.err;
    EXPECT_EQ(s.phase, 1);
    EXPECT_EQ(s.attract_index, 2);
    EXPECT_EQ(s.fade, 1.0f);
    EXPECT_FALSE(s.logo || s.prompt || s.first_picture || s.second_picture);
    EXPECT_TRUE(s.prompt_pictures.empty());
}

TEST_F(BootPicturesTest, TheIrxLumpGivesBothBootPictures) {
    // Every entry starts with tag 0 and only entries 1 and 5 get another one. A first picture of
    // tag 0 therefore rules out entry 1, and a second picture of tag 23 can only come from entry
    // 5.
    std::array<std::vector<uint8_t>, 14> packed;
    packed.fill(formats::wad_pack(boot_test_picture(0)));
    packed[1] = formats::wad_pack(boot_test_picture(1));       // the first kind with its flag set
    packed[2 + 3] = formats::wad_pack(boot_test_picture(23));  // the second kind, index 3
    boot_test_write(root / "global" / "irx.bin", formats::testing::irx_lump_bytes(packed));
    BootPictureLines lines;
    const game::BootScreen s = load_boot_pictures(root, 3, 7, lines);
    EXPECT_EQ(lines.out, "saves: front end: card check 0, first attract movie 3\n");
    // No title lump is written here, so only the boot picture message is ruled out and not the
    // whole of err.
    EXPECT_EQ(lines.err.find("boot pictures"), std::string::npos) << lines.err;
    ASSERT_TRUE(s.first_picture && s.second_picture);
    EXPECT_EQ(s.first_picture->rgba, boot_test_picture(0)) << "the first kind with its flag off";
    EXPECT_EQ(s.second_picture->rgba, boot_test_picture(23));
    EXPECT_FALSE(s.logo || s.prompt);
}

// The title world lump's logo, and as the prompt its effect texture
// index + 3 (texture 4 for index 0): effect k is k + 1 pixels wide here,
// effect 5 unreadable (its pixels past the lump), effects 0 to 6 in the list.
TEST_F(BootPicturesTest, TheTitleLumpGivesTheLogoAndTheLanguagesPrompt) {
    formats::testing::TitleWorldSpec spec;
    spec.fx_data.assign(1024 + 8, 0);
    for (int32_t k = 0; k < 7; ++k) spec.fx_entries.push_back({0, k == 5 ? 5000000 : 1024, k + 1, 1});
    spec.logo.assign(formats::kTitleLogoSize, 0x40);
    boot_test_write(root / "global" / "unknown_14e8.bin", formats::testing::title_world_lump_bytes(spec));
    struct Case {
        uint32_t index;
        std::optional<uint32_t> prompt_width;
    };
    // Index 0 gives texture 4, 5 pixels wide, and index 1 gives the same 4. Index 2 gives 5, the
    // unreadable one, index 3 gives 6 with 7 pixels, and index 4 gives 7, past the end of the
    // list.
    const Case cases[] = {{0, 5}, {1, 5}, {2, std::nullopt}, {3, 7}, {4, std::nullopt}};
    for (const Case& c : cases) {
        BootPictureLines lines;
        const game::BootScreen s = load_boot_pictures(root, c.index, kBootAttractStart, lines);
        EXPECT_EQ(lines.err.find("title world"), std::string::npos) << lines.err;
        ASSERT_TRUE(s.logo);
        EXPECT_EQ(s.logo->width, formats::kTitleLogoWidth);
        EXPECT_EQ(s.logo->rgba, std::vector<uint8_t>(formats::kTitleLogoSize, 0x40));
        EXPECT_EQ(s.prompt ? std::optional<uint32_t>(s.prompt->width) : std::nullopt, c.prompt_width) << c.index;
    }
}

// A card whose host folder cannot be made: the check answers 1 and the
// screen starts in phase 0.
TEST_F(BootPicturesTest, AnUnusableCardFolderStartsInPhaseZero) {
    // A plain file stands where a parent directory is needed, so making the card folder below it
    // must fail.
    boot_test_write(root / "blocker", {1});
    game::memcard::MemcardState state = game::memcard::memcard_state_new();
    state.card.root = root / "blocker" / "card";
    saves::memcard_slot().state = std::move(state);
    BootPictureLines lines;
    const game::BootScreen s = load_boot_pictures(root, 0, kBootAttractStart, lines);
    EXPECT_EQ(lines.out, "saves: front end: card check 1, first attract movie 2\n");
    EXPECT_EQ(s.phase, 0);
}

// The card check makes a usable card's host folder with its parents and
// answers 0; a card set up without a host folder answers 1, as a folder
// that cannot be made does.
TEST_F(BootPicturesTest, TheCardCheckMakesTheHostFolderOfAUsableCard) {
    struct Case {
        const char* what;
        std::optional<fs::path> folder;
        int32_t check;
        int32_t phase;
    };
    const Case cases[] = {
        {"a folder two levels down", root / "home" / "card", 0, 1},
        {"a folder that is there", root, 0, 1},
        {"no host folder", std::nullopt, 1, 0},
    };
    for (const Case& c : cases) {
        game::memcard::MemcardState state = game::memcard::memcard_state_new();
        state.card.root = c.folder;
        saves::memcard_slot().state = std::move(state);
        BootPictureLines lines;
        const game::BootScreen s = load_boot_pictures(root, 0, kBootAttractStart, lines);
        EXPECT_EQ(lines.out, "saves: front end: card check " + std::to_string(c.check) + ", first attract movie 2\n")
            << c.what;
        EXPECT_EQ(s.phase, c.phase) << c.what;
        // Without a host folder there is no path to look for on the disk.
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(*c.folder)) << c.what;
        }
    }
}

}  // namespace
}  // namespace qz::engine::menu_render
