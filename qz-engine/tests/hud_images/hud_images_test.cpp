// Pictures placed into the HUD atlas's four dynamic slots: the global
// section lookup, the decode (plain and packed), clipping, reuse within a
// frame, the four-per-frame limit and least-recently-used replacement.
#include "qz-engine/src/hud_images/hud_images.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using formats::testing::Rgba;
using test_support::fresh_dir;

void hud_images_put(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A w x h PIF2 picture whose pixel (x, y) is colour index 1 + (x + y) mod 3
// (1 red, 2 green, 3 blue, all opaque).
std::vector<uint8_t> hud_test_picture(uint32_t w, uint32_t h) {
    const std::vector<Rgba> colours = {{}, {255, 0, 0, 0x80}, {0, 255, 0, 0x80}, {0, 0, 255, 0x80}};
    std::vector<uint8_t> indices(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) indices[size_t(y) * w + x] = uint8_t(1 + (x + y) % 3);
    return formats::testing::pif2_image(w, h, formats::testing::console_palette(colours), indices);
}
// The red channel of picture pixel (x, y) as hud_test_picture makes it.
uint8_t hud_test_red(uint32_t x, uint32_t y) { return (x + y) % 3 == 0 ? 255 : 0; }

struct HudImagesRig {
    // A folder of its own for each test: the tests run side by side.
    fs::path dir = fresh_dir("hud-images-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    platform::Images assets;
    HudImages images;
    explicit HudImagesRig(uint32_t base_row = 3) {
        platform::Image atlas;
        atlas.width = kHudAtlasWidth;
        atlas.height = base_row + 1024;
        atlas.pixels.assign(size_t(atlas.width) * atlas.height * 4, 0);
        images.atlas = assets.add(std::move(atlas));
        images.base_row = base_row;
        images.data_dir = dir;
    }
    const platform::Image& atlas() const { return *assets.get(images.atlas); }
    uint8_t red_at(uint32_t x, uint32_t y) const { return atlas().pixels[(size_t(y) * kHudAtlasWidth + x) * 4]; }
    // The key of file `file` of the section at `toc` (set = toc, index = file).
    static HudImageKey key(uint32_t toc, uint64_t file) { return {int32_t(toc), file}; }
};

TEST(GlobalSections, EntryOffsetsMapToTheirSectionAndFile) {
    struct Case {
        int64_t offset;
        const char* section;  // null: none
        uint64_t file;
    };
    const Case cases[] = {
        {0, nullptr, 0},          {7, nullptr, 0},           {8, "save_game", 0},
        {15, "save_game", 0},     {16, "brannik_seqs", 0},   {24, "hud_seqs", 0},
        {24 + 8 * 27, "hud_seqs", 27}, {248, "vendor", 0},   {1280 + 8 * 80 + 7, "planets", 80},
        {1920, "planets", 80},    {1928, "unknown_0820", 0}, {6136 + 8 * 87, "help_audio", 87}, {6136 + 8 * 88, nullptr, 0},
        {-8, nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto f = global_file_at(c.offset);
        if (c.section == nullptr) {
            EXPECT_FALSE(f.has_value()) << c.offset;
            continue;
        }
        ASSERT_TRUE(f.has_value()) << c.offset;
        EXPECT_EQ(f->section->name, c.section) << c.offset;
        EXPECT_EQ(f->file, c.file) << c.offset;
    }
    // Where two ranges overlap (irx's 240 entries run past the sections
    // after it) the first section in table order holds the entry.
    const auto irx = global_file_at(4800);
    ASSERT_TRUE(irx.has_value());
    EXPECT_EQ(irx->section->name, "irx");
    EXPECT_EQ(irx->file, 120u);
    EXPECT_EQ(global_sections().size(), 48u);
    EXPECT_EQ(global_sections()[47].name, "help_audio");
}

// The 48 sections as the disc's table of contents lays them out: name, offset
// and file count of each, in order.
TEST(GlobalSections, TheTableOfContentsRows) {
    std::istringstream in("save_game 8 1 brannik_seqs 16 1 hud_seqs 24 28 vendor 248 20 vendor_audio 408 1 help_controls 416 37 help_moves 712 12 help_weapons 808 15 help_gadgets 928 15 help_ss 1048 14 options_ss 1160 7 frontbin 1216 7 mission_ss 1272 1 planets 1280 81 unknown_0820 1928 19 goodies_images 2080 38 character_sketches 2384 10 character_renders 2464 19 skill_images 2616 19 epilogue_english 2768 31 epilogue_french 3016 12 epilogue_italian 3112 12 epilogue_german 3208 12 epilogue_spanish 3304 12 sketchbook 3400 12 commercials 3496 30 item_images 3736 4 vizod_boss_audio 3768 9 irx 3840 240 spaceships 4800 1 unknown_12e8 4808 4 space_plates 4840 20 transition 5000 6 space_audio 5048 1 sound_bank 5056 36 unknown_14e8 5344 1 music 5352 1 hud_header 5360 1 hud_banks 5368 1 all_text 5376 5 unknown_1530 5416 1 post_credits_helpdesk_girl_seq 5424 28 post_credits_audio 5648 1 credits_images_ntsc 5656 18 credits_images_pal 5800 20 unknown_17e8 5960 20 mpegs 6120 2 help_audio 6136 88");
    std::string name;
    uint32_t toc = 0, count = 0;
    size_t k = 0;
    while (in >> name >> toc >> count) {
        ASSERT_LT(k, global_sections().size());
        const GlobalSection& s = global_sections()[k];
        EXPECT_EQ(s.name, name) << k;
        EXPECT_EQ(s.toc_offset, toc) << name;
        EXPECT_EQ(s.count, count) << name;
        ++k;
    }
    EXPECT_EQ(k, 48u);
}

TEST(HudImagesGet, DecodesPlacesAndClipsAPicture) {
    HudImagesRig rig;
    hud_images_put(rig.dir / "global/hud_seqs/002.bin", hud_test_picture(1024, 8));
    // Set 24 + 8 x 2: hud_seqs file 2.
    const auto slot = hud_images_get(rig.images, {24, 2}, rig.assets);
    ASSERT_EQ(slot, std::optional<size_t>(0));
    const HudImageSlot& s = rig.images.slots[0];
    EXPECT_TRUE(s.occupied);
    EXPECT_EQ(s.width, 512u) << "cut at the right";
    EXPECT_EQ(s.height, 8u);
    EXPECT_EQ(rig.images.uploads, 1u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {1u, 0u}, {2u, 0u}, {511u, 0u}, {5u, 7u}, {100u, 7u}})
        EXPECT_EQ(rig.red_at(x, 3 + y), hud_test_red(x, y)) << x << "," << y;
    EXPECT_EQ(rig.red_at(512, 3), 0) << "nothing written past the slot's width";
    EXPECT_EQ(rig.red_at(0, 2), 0) << "nothing above the dynamic area";
    EXPECT_EQ(rig.red_at(0, 3 + 8), 0) << "nothing below the picture";
    EXPECT_EQ(rig.images.decoded.size(), 1u);
    EXPECT_EQ(hud_images_get(rig.images, {24, 2}, rig.assets), std::optional<size_t>(0));
    EXPECT_EQ(rig.images.uploads, 1u) << "asked twice in a frame: uploaded once";
    EXPECT_EQ(rig.images.decoded.size(), 1u) << "decoded once";

    // A 600 x 300 picture handed in occupies its slot as 512 x 300.
    formats::RgbaPicture wide{std::vector<uint8_t>(600 * 300 * 4, 0), 600, 300};
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 600; ++x) wide.rgba[(size_t(y) * 600 + x) * 4] = uint8_t(x + 3 * y);
    const auto wide_slot = hud_images_get(rig.images, {-1, 9}, rig.assets, &wide);
    ASSERT_EQ(wide_slot, std::optional<size_t>(1));
    EXPECT_EQ(rig.images.slots[1].width, 512u);
    EXPECT_EQ(rig.images.slots[1].height, 300u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {511u, 0u}, {7u, 299u}, {300u, 150u}})
        EXPECT_EQ(rig.red_at(512 + x, 3 + y), uint8_t(x + 3 * y)) << x << "," << y;
    EXPECT_EQ(rig.red_at(0, 3 + 300), 0) << "slot 0's area below its picture untouched";
}

TEST(HudImagesGet, PackedPicturesAndFailuresOnce) {
    HudImagesRig rig;
    hud_images_put(rig.dir / "global/vendor/001.bin", formats::wad_pack(hud_test_picture(8, 4)));
    hud_images_put(rig.dir / "global/vendor/002.bin", std::vector<uint8_t>(16, 9));
    std::vector<uint8_t> cut = formats::wad_pack(hud_test_picture(8, 4));
    cut.resize(20);
    hud_images_put(rig.dir / "global/vendor/003.bin", cut);
    struct Case {
        const char* what;
        HudImageKey key;
        bool placed;
        const char* says;  // the line on standard error; empty: none
    };
    const Case cases[] = {
        {"a packed picture", HudImagesRig::key(248, 1), true, ""},
        {"outside every section", {0, 0}, false, ""},
        {"an index far past the table", {248, uint64_t{1} << 62}, false, ""},
        {"a missing file", HudImagesRig::key(248, 5), false, "hud images: vendor 5: "},
        {"not a picture", HudImagesRig::key(248, 2), false, "hud images: vendor 2: no PIF at 0x0"},
        {"a damaged packed stream", HudImagesRig::key(248, 3), false, ""},
        {"a handed-in key without a picture", {-1, 7}, false, ""},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const auto slot = hud_images_get(rig.images, c.key, rig.assets);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(slot.has_value(), c.placed) << c.what;
        if (std::string(c.says).empty()) {
            EXPECT_EQ(err, "") << c.what;
        } else {
            EXPECT_EQ(err.rfind(c.says, 0), 0u) << c.what << ": " << err;
        }
        // Asked again: silent, and the same answer.
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(hud_images_get(rig.images, c.key, rig.assets).has_value(), c.placed) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
    }
    EXPECT_EQ(rig.images.uploads, 1u);
    EXPECT_EQ(rig.red_at(0, 3), 255);
    EXPECT_EQ(rig.red_at(1, 3), 0);
}

TEST(HudImagesGet, FourPerFrameThenLeastRecentlyUsed) {
    HudImagesRig rig(1);
    std::vector<formats::RgbaPicture> pictures;
    for (uint8_t k = 0; k < 6; ++k) pictures.push_back({std::vector<uint8_t>(4 * 4, uint8_t(10 + k)), 2, 2});
    const auto get = [&](uint64_t id) { return hud_images_get(rig.images, {-1, id}, rig.assets, &pictures[id]); };
    rig.images.stamp = 5;
    for (uint64_t id = 0; id < 4; ++id) EXPECT_EQ(get(id), std::optional<size_t>(id));
    EXPECT_EQ(get(4), std::nullopt) << "a fifth picture in the same frame";
    EXPECT_EQ(rig.images.uploads, 4u);
    // Next frame: slots 0 and 2 used again, then picture 4 replaces slot 1
    // (the least recently used, lowest first among 1 and 3), picture 5 slot 3.
    rig.images.stamp = 6;
    EXPECT_EQ(get(2), std::optional<size_t>(2));
    EXPECT_EQ(get(0), std::optional<size_t>(0));
    EXPECT_EQ(get(4), std::optional<size_t>(1));
    EXPECT_EQ(get(5), std::optional<size_t>(3));
    EXPECT_EQ(get(1), std::nullopt) << "all four used in this frame";
    EXPECT_EQ(rig.images.slots[1].key, (HudImageKey{-1, 4}));
    EXPECT_EQ(rig.images.slots[1].last_used, 6u);
    // Slot origins: 1 top right, 2 bottom left, 3 bottom right.
    EXPECT_EQ(rig.red_at(512, 1), 14) << "picture 4 in slot 1";
    EXPECT_EQ(rig.red_at(0, 1 + 512), 12) << "picture 2 in slot 2";
    EXPECT_EQ(rig.red_at(513, 1 + 513), 15) << "picture 5 in slot 3";
    EXPECT_EQ(rig.images.decoded.size(), 0u) << "handed-in pictures are not kept";
}

TEST(HudImagesGet, AnAtlasWithoutPixelsOrAShortPicture) {
    HudImagesRig rig;
    const formats::RgbaPicture picture{std::vector<uint8_t>(4 * 4, 7), 2, 2};
    // An atlas with no main-world pixels: marked changed, nothing placed.
    platform::Image empty;
    empty.width = kHudAtlasWidth;
    empty.height = 1025;
    rig.images.atlas = rig.assets.add(std::move(empty));
    const uint64_t before = *rig.assets.version(rig.images.atlas);
    EXPECT_EQ(hud_images_get(rig.images, {-1, 1}, rig.assets, &picture), std::nullopt);
    EXPECT_NE(*rig.assets.version(rig.images.atlas), before) << "marked changed";
    EXPECT_FALSE(rig.images.slots[0].occupied);
    // No atlas at all.
    rig.images.atlas = {};
    EXPECT_EQ(hud_images_get(rig.images, {-1, 1}, rig.assets, &picture), std::nullopt);

    // A picture holding fewer bytes than its size: only its whole rows are copied.
    HudImagesRig rig2(0);
    const formats::RgbaPicture short_one{std::vector<uint8_t>(4 * 3 * 1 + 5, 9), 3, 4};
    ASSERT_EQ(hud_images_get(rig2.images, {-1, 2}, rig2.assets, &short_one), std::optional<size_t>(0));
    EXPECT_EQ(rig2.red_at(2, 0), 9);
    EXPECT_EQ(rig2.red_at(0, 1), 0) << "the cut row is not read";
}

}  // namespace
}  // namespace qz::engine
