// The travel HUD: the story-card files and their index, the bands cut from
// the backdrop, the frame's layer for each travel state, the flight's
// caption and the memory-card icon with its spinner.
#include "qz_build_paths.hpp"
#include "qz-engine/src/travel_render/travel_hud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_overlay.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::engine::travel_render {
namespace {

namespace fs = std::filesystem;
using formats::RgbaPicture;
using formats::testing::Rgba;

// A PIF2 picture of w x h whose pixel (x, y) has colour index y * w + x,
// the index's colour (index, 255 - index, 7, 128).
std::vector<uint8_t> hud_test_pif(uint32_t w, uint32_t h, uint8_t first = 0) {
    // Red repeats the colour index, so a test can tell which source pixel, and through first which
    // picture, ended up somewhere by reading a single red byte.
    std::vector<Rgba> colours;
    for (uint32_t i = 0; i < 256; ++i)
        colours.push_back({uint8_t(i), uint8_t(255 - i), 7, 128});
    const std::vector<uint8_t> palette = formats::testing::console_palette(colours);
    std::vector<uint8_t> indices;
    // The cast wraps past 255, so a picture of more than 256 pixels repeats its indices. With
    // first = 9 the top-left pixel has index 9 and so red 9.
    for (uint32_t i = 0; i < w * h; ++i) indices.push_back(uint8_t(first + i));
    return formats::testing::pif2_image(w, h, palette, indices);
}

// A story-card file of the pictures given (offsets after the table).
std::vector<uint8_t> plates_bytes(const std::vector<std::vector<uint8_t>>& pictures) {
    // The count and the offset table are reserved up front, zero filled: three pictures take 4 + 4
    // * 3 = 16 bytes, so the first picture starts at offset 16.
    std::vector<uint8_t> out(4 + 4 * pictures.size(), 0);
    // Writes v little-endian at a byte position. It goes through out by reference on each call, so
    // it stays valid after the inserts below have moved the vector's storage.
    const auto put = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (8 * k));
    };
    put(0, uint32_t(pictures.size()));
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The offset must be stored before the picture is appended, while out.size() is still the
        // place where that picture will begin.
        put(4 + 4 * i, uint32_t(out.size()));
        out.insert(out.end(), pictures[i].begin(), pictures[i].end());
    }
    return out;
}

TEST(TravelHud, ThePlatesFileOfEachLanguage) {
    // Languages 0 and 1 share file 0; from 2 on the index is the language less one, so 5 gives 4.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}};
    for (const auto& [language, index] : cases) EXPECT_EQ(space_plates_index(language), index) << language;
}

TEST(TravelHud, ReadsAPlatesFileOrNothing) {
    // Picture 0 becomes the backdrop and the others become the cards, numbered from 0. The first
    // indices 9 and 3 make the two cards distinguishable by their first red byte.
    const std::vector<uint8_t> good = plates_bytes({hud_test_pif(4, 2), hud_test_pif(2, 2, 9), hud_test_pif(1, 1, 3)});
    const auto plates = read_space_plates(good);
    ASSERT_TRUE(plates);
    EXPECT_EQ(plates->backdrop.width, 4u);
    EXPECT_EQ(plates->backdrop.height, 2u);
    ASSERT_EQ(plates->cards.size(), 2u);
    EXPECT_EQ(plates->cards[0].width, 2u);
    EXPECT_EQ(plates->cards[0].rgba[0], 9) << "card 0 is picture 1";
    EXPECT_EQ(plates->cards[1].rgba[0], 3);
    // The reader takes the packed form as well, and has to give the same pictures as from the
    // plain bytes.
    const auto packed = read_space_plates(formats::wad_pack(good));
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->cards, plates->cards);
    EXPECT_EQ(packed->backdrop, plates->backdrop);

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The bad files are copies of the good one with one thing changed, so a rejection can only
    // come from that change.
    std::vector<uint8_t> past = good;
    // Bytes 4 and 5 are the low half of the first offset. Its high half is already zero, since the
    // good offset is 16, so the two writes set the whole value to size + 1.
    past[4] = uint8_t(past.size() + 1);  // an offset past the end
    past[5] = uint8_t((past.size() + 1) >> 8);
    std::vector<uint8_t> short_table = good;
    short_table.resize(8);  // three pictures, one offset
    std::vector<uint8_t> damaged = good;
    // The offset of picture 1 sits at byte 8, after the count and the offset of picture 0. Two of
    // its bytes are enough because these small pictures keep the file far below 64 KiB.
    damaged[size_t(good[8]) | size_t(good[9]) << 8] = 'X';  // picture 1's magic
    const std::vector<Bad> bad = {
        {"empty", {}},
        {"three bytes", {1, 0, 0}},
        {"count 0", {0, 0, 0, 0}},
        {"offset past the end", past},
        {"table short", short_table},
        {"no PIF2 at an offset", damaged},
        {"a failed unpack", {'W', 'A', 'D', 0, 0xff, 0xff, 0xff, 0x7f, 1, 2, 3}},
    };
    for (const Bad& b : bad) EXPECT_FALSE(read_space_plates(b.bytes)) << b.what;
    // One picture: the backdrop and no card.
    const auto alone = read_space_plates(plates_bytes({hud_test_pif(2, 2)}));
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->cards.empty());
}

TEST(TravelHud, ImageKeys) {
    // The low part of the key is the band's top times 600: 0.25 gives 150 and 1.5 gives 900. Tops
    // above 1 are not wrapped before the key is made.
    EXPECT_EQ(travel_band_key(0.0f), 0x7a000000u);
    EXPECT_EQ(travel_band_key(0.25f), 0x7a000000u | 150u);
    EXPECT_EQ(travel_band_key(1.5f), 0x7a000000u | 900u);
    EXPECT_EQ(travel_band_key(-0.5f), 0x7a000000u) << "negative saturates to 0";
    // The language goes in the low byte and the transition in the next one, so (3, 7) gives 0x0703
    // and 18, which is 0x12, gives 0x1200.
    EXPECT_EQ(flight_caption_key(3, 7), 0x7c000703u);
    EXPECT_EQ(flight_caption_key(0, 18), 0x7c001200u);
}

// The band pixel (c, r) is backdrop pixel (column, row): the red byte holds
// the colour index row * w + column.
uint8_t band_red(const RgbaPicture& band, uint32_t c, uint32_t r) { return band.rgba[(size_t(r) * 512 + c) * 4]; }

TEST(TravelHud, TheBandsRowsAndColumns) {
    formats::RgbaPicture backdrop;
    backdrop.width = 4;
    backdrop.height = 4;
    // Red is the pixel's index in the 4 x 4 picture, so a red of 8 in a band means row 2, column
    // 0. The alpha of 128 shows later that the fourth byte is carried over too.
    for (uint32_t i = 0; i < 16; ++i) backdrop.rgba.insert(backdrop.rgba.end(), {uint8_t(i), 1, 2, 128});
    struct Case {
        float top, bottom;
        uint32_t r, c;
        uint8_t source;  // row * 4 + column
    };
    // The expected rows follow from (top + (bottom - top) * r / 64) * 4, rounded down and wrapped
    // to 0..3. For 0.25..0.75, r = 31 gives 1.97, so row 1, and r = 32 gives exactly 2. For
    // -0.5..0, r = 63 gives about -0.03, which must round down to -1 and wrap to row 3; cutting it
    // towards zero would give row 0. Columns repeat after 128 band pixels, 32 for each of the four
    // source columns.
    const std::vector<Case> cases = {
        {0.25f, 0.75f, 0, 0, 4},     // the middle half: rows 1 and 2
        {0.25f, 0.75f, 31, 0, 4},    {0.25f, 0.75f, 32, 0, 8},  {0.25f, 0.75f, 63, 0, 8},
        {0.0f, 1.0f, 0, 31, 0},      {0.0f, 1.0f, 0, 32, 1},    {0.0f, 1.0f, 0, 127, 3},
        {0.0f, 1.0f, 0, 128, 0},  // the backdrop again: four times across
        {0.0f, 1.0f, 0, 511, 3},     {0.0f, 1.0f, 63, 0, 12},
        {-0.5f, 0.0f, 0, 0, 8},   // half a picture up, wrapped
        {-0.5f, 0.0f, 63, 0, 12},    {1.25f, 1.25f, 10, 5, 4},  {2.0f, 2.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const RgbaPicture band = travel_band(backdrop, c.top, c.bottom);
        ASSERT_EQ(band.width, 512u);
        ASSERT_EQ(band.height, 64u);
        EXPECT_EQ(band_red(band, c.c, c.r), c.source) << c.top << ".." << c.bottom << " at " << c.c << "," << c.r;
        EXPECT_EQ(band.rgba[(size_t(c.r) * 512 + c.c) * 4 + 3], 128);
    }
    // A backdrop shorter than its size: the missing pixels stay black.
    formats::RgbaPicture cut = backdrop;
    // Six pixels remain: all of row 0 and the first two of row 1, while width and height still
    // claim 4 x 4. The band code therefore has to check the byte count and not the size alone.
    cut.rgba.resize(4 * 6);
    const RgbaPicture band = travel_band(cut, 0.0f, 1.0f);
    // Band row 16 is 16 / 64 * 4 = backdrop row 1, and band column 64 is 64 / 32 = backdrop column
    // 2, the first pixel that was cut off.
    EXPECT_EQ(band.rgba[(size_t(16) * 512 + 0) * 4 + 0], 4) << "row 1 column 0 is there";
    EXPECT_EQ(band.rgba[(size_t(16) * 512 + 64) * 4 + 3], 0) << "row 1 column 2 is not";
    // A picture of size 0 is taken as one pixel.
    formats::RgbaPicture none;
    // Width and height stay 0 here. Taken as 1 x 1, the picture avoids a wrap by zero, and
    // whatever band position is read lands on its one pixel.
    none.rgba = {9, 9, 9, 9};
    EXPECT_EQ(travel_band(none, 0.3f, 0.9f).rgba[(size_t(40) * 512 + 300) * 4], 9);
}

TEST(TravelHud, RoundsHalfAwayFromZero) {
    // 0.49999997f is the largest float below one half; adding 0.5f to it rounds to 1.0f, so a
    // plain add and truncate would fail this row. The last row of cases is outside int32_t or not
    // a number, where a bare cast has no defined result: large values saturate and NaN gives 0.
    const std::vector<std::pair<float, int32_t>> cases = {
        {0.0f, 0},         {0.49999997f, 0},   {0.5f, 1},       {1.5f, 2},      {2.5f, 3},
        {84.5f, 85},       {-0.49999997f, 0},  {-0.5f, -1},     {-2.5f, -3},    {-1.25f, -1},
        {3.0e9f, INT32_MAX}, {-3.0e9f, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(hud_round_half_away(x), want) << x;
}

TEST(TravelHud, TheSpinnerTurnsOnceEvery55Frames) {
    // Corners run top left, top right, bottom left, bottom right. The square is 17 wide around
    // (76, 352), the middle of the card icon: 76 - 8.5 = 67.5 and 76 + 8.5 = 84.5.
    const HudCorners start = {{{68, 344}, {85, 344}, {68, 361}, {85, 361}}};  // 67.5 and 84.5 away from zero
    for (uint64_t frame : {uint64_t{0}, uint64_t{55}, uint64_t{110}}) EXPECT_EQ(flight_spinner_corners(frame), start);
    EXPECT_NE(flight_spinner_corners(1), start);
    // A quarter turn back (t = 55/4 is not whole: 14 frames is just past it).
    const HudCorners quarter = flight_spinner_corners(14);
    EXPECT_NEAR(quarter[0][0], 68, 2);
    EXPECT_NEAR(quarter[0][1], 361, 2) << "the top-left corner has turned to the bottom left";
    // Exact equality after a thousand more turns: a large frame count must not cost the angle any
    // precision.
    EXPECT_EQ(flight_spinner_corners(27), flight_spinner_corners(27 + 55 * 1000));
}

// Colours as the HUD takes them: RGBA bytes, alpha in the top byte.
constexpr uint32_t hud_colour(uint32_t alpha) { return 0x808080u | (alpha << 24); }

// Everything a frame reads or keeps lives here: the cache, the image slots and the flight persist
// from one frame() to the next. That lets a test change one field and see what is reused, read
// again or dropped.
struct HudRig {
    // The test's name and the rig's address go into the folder name, so rigs alive at the same
    // time in one test do not read each other's plates files.
    fs::path dir = test_support::fresh_dir("travel_hud_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + std::to_string(reinterpret_cast<uintptr_t>(this)));
    platform::Images assets;
    HudImages images;
    FlightRender flight;
    gameplay::TravelState travel;
    TravelHudCache cache;
    std::vector<uint8_t> lump;
    bool with_images = true;
    bool card_busy = false;
    uint32_t language = 0;
    // A blank atlas is registered and the plates folder created, but no plates file is written; a
    // test that wants story cards has to call plates() first.
    HudRig() {
        platform::Image atlas;
        atlas.width = kHudAtlasWidth;
        atlas.height = 1024;
        atlas.pixels.assign(size_t(atlas.width) * atlas.height * 4, 0);
        images.atlas = assets.add(std::move(atlas));
        images.data_dir = dir;
        fs::create_directories(dir / "global" / "space_plates");
    }
    void plates(uint32_t index, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the next frame() reads it. An existing file of that index is replaced.
        std::ofstream(dir / "global" / "space_plates" / fmt::format("{:03}.bin", index), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    TravelHudFrame frame() {
        // The stamp moves on before the inputs are built, so successive calls count as different
        // frames to the image slots.
        images.stamp += 1;
        TravelHudInputs in;
        in.travel = &travel;
        in.images = with_images ? &images : nullptr;
        in.assets = &assets;
        in.flight = &flight;
        // An empty lump is passed as null, which is how a test asks for a flight without its
        // transition data.
        in.lump = lump.empty() ? nullptr : &lump;
        in.language = language;
        in.card_busy = card_busy;
        return travel_hud_frame(cache, in);
    }
};

// True for an untextured rectangle over the whole 512 x 416 screen with the given alpha. The
// corners are exclusive edges while the scissor holds the last pixel, hence 512 against 511 and
// 416 against 415.
bool is_black_screen(const HudPrim& p, uint32_t alpha) {
    return p.kind == 0 && p.corners == HudCorners{{{0, 0}, {512, 0}, {0, 416}, {512, 416}}} &&
           p.colour == (alpha << 24) && p.uvs == HudCorners{} && p.scissor == std::array<int32_t, 4>{0, 511, 0, 415};
}

TEST(TravelHud, WhatEachTravelStateDraws) {
    // Across the rows, the frame claims the HUD when hud_claimed is set, strips are present or the
    // overlay is 1. The black screen then appears with strips, or with a non-zero overlay that has
    // no scene. So overlay 2 does nothing alone, yet brings the black screen once the HUD is
    // claimed.
    struct Case {
        const char* what;
        bool claimed, strips, scene;
        uint8_t overlay;
        bool with_images;
        bool claims;
        size_t prims;
        bool black;
    };
    // Strips here are empty lists: no band, no card (the plates file is there).
    const std::vector<Case> cases = {
        {"nothing", false, false, false, 0, true, false, 0, false},
        {"claimed only", true, false, false, 0, true, true, 0, false},
        {"overlay 2 is no overlay", false, false, false, 2, true, false, 0, false},
        {"claimed with overlay 2", true, false, false, 2, true, true, 1, true},
        {"flight only with its scene", false, false, true, 1, true, true, 0, false},
        {"flight without a scene", false, false, false, 1, true, true, 1, true},
        {"strips", false, true, false, 0, true, true, 1, true},
        {"strips and the flight", false, true, true, 1, true, true, 1, true},
        {"strips without HUD images", false, true, false, 0, false, true, 1, true},
    };
    for (const Case& c : cases) {
        HudRig rig;
        rig.plates(0, plates_bytes({hud_test_pif(2, 2)}));
        rig.travel.hud_claimed = c.claimed;
        // An engaged but empty list is not the same as no list: it already turns the story screen
        // on.
        if (c.strips) rig.travel.story_strips.emplace();
        if (c.scene) rig.travel.scene = game::SharedScene{};
        rig.travel.flight_overlay = c.overlay;
        rig.with_images = c.with_images;
        const TravelHudFrame f = rig.frame();
        EXPECT_EQ(f.claims, c.claims) << c.what;
        // An assertion rather than an expectation, because the check below reads prims[0] and must
        // not run on an empty list.
        ASSERT_EQ(f.prims.size(), c.prims) << c.what;
        if (c.black) {
            EXPECT_TRUE(is_black_screen(f.prims[0], 128)) << c.what;
        }
    }
}

TEST(TravelHud, StoryStripsBandsCardsAndFade) {
    HudRig rig;
    rig.language = 4;  // plates file 003
    rig.plates(3, plates_bytes({hud_test_pif(4, 4), hud_test_pif(2, 2, 40), hud_test_pif(2, 2, 50)}));
    // The values are the card, the band's top and bottom in the backdrop, the strip's y on the
    // screen and the band's alpha. The first strip thus covers y 100 to 164 with band alpha 77;
    // its card is drawn over it in the same rectangle at alpha 128, whatever the band's alpha.
    rig.travel.story_strips = std::vector<game::TravelPictureLayer>{{1, 0.25f, 0.75f, 100, 77}, {2, 0.5f, 0.5f, 200, 128}};
    rig.travel.fade = 1.0f;
    const TravelHudFrame f = rig.frame();
    // The list is in drawing order, back to front, so the fade has to come last to darken the
    // bands and cards.
    ASSERT_EQ(f.prims.size(), 5u) << "black, band, card, band (card 2 is past the two cards), fade";
    EXPECT_TRUE(is_black_screen(f.prims[0], 128));
    const HudCorners strip0 = {{{0, 100}, {512, 100}, {0, 164}, {512, 164}}};
    const HudCorners texels = {{{0, 0}, {512, 0}, {0, 64}, {512, 64}}};
    EXPECT_EQ(f.prims[1].kind, 3u);
    EXPECT_EQ(f.prims[1].corners, strip0);
    EXPECT_EQ(f.prims[1].uvs, texels);
    EXPECT_EQ(f.prims[1].colour, hud_colour(77));
    EXPECT_EQ(f.prims[2].kind, 3u);
    EXPECT_EQ(f.prims[2].corners, strip0);
    EXPECT_EQ(f.prims[2].colour, hud_colour(128));
    EXPECT_NE(f.prims[2].index, f.prims[1].index) << "the card has a slot of its own";
    EXPECT_EQ(f.prims[3].corners[0], (std::array<int32_t, 2>{0, 200}));
    EXPECT_EQ(f.prims[3].colour, hud_colour(128));
    EXPECT_TRUE(is_black_screen(f.prims[4], 128)) << "fade 1.0: opaque black over the bands";
    // The slots hold the band and the card under their keys.
    std::vector<uint64_t> keys;
    // Unoccupied slots are skipped, as their keys say nothing about what was loaded. The expected
    // band keys are 0.25 * 600 = 150 and 0.5 * 600 = 300.
    for (const HudImageSlot& s : rig.images.slots)
        if (s.occupied) keys.push_back(s.key.index);
    EXPECT_NE(std::find(keys.begin(), keys.end(), uint64_t{0x7a000000u | 150u}), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), uint64_t{0x7b000001u}), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), uint64_t{0x7a000000u | 300u}), keys.end());

    // Fade table: the alpha byte of the fade rectangle, none at 0.
    const std::vector<std::pair<float, std::optional<uint32_t>>> fades = {
        {0.0f, std::nullopt}, {-0.5f, std::nullopt}, {0.5f, 64u}, {0.999f, 127u}, {3.0f, 255u}};
    // Alpha is the fade times 128, cut to a whole number and held at 255: 0.999 gives 127.87, so
    // 127, and 3.0 gives 384, so 255. The rectangle is left out altogether for zero and below.
    for (const auto& [fade, alpha] : fades) {
        rig.travel.fade = fade;
        const TravelHudFrame g = rig.frame();
        if (alpha) {
            ASSERT_EQ(g.prims.size(), 5u) << fade;
            EXPECT_TRUE(is_black_screen(g.prims[4], *alpha)) << fade;
        } else {
            EXPECT_EQ(g.prims.size(), 4u) << fade;
        }
    }
}

TEST(TravelHud, AMissingPlatesFileIsReportedOnEveryFrame) {
    HudRig rig;
    rig.language = 1;
    rig.travel.story_strips = std::vector<game::TravelPictureLayer>{{0, 0.0f, 1.0f, 0, 128}};
    rig.travel.fade = 0.25f;
    // Two frames, because a failed read must not be remembered as an answer: the second frame
    // tries again and reports again. The fade of 0.25 gives alpha 32.
    for (int frame = 0; frame < 2; ++frame) {
        testing::internal::CaptureStderr();
        const TravelHudFrame f = rig.frame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "travel: space_plates 0 not read: no story cards\n");
        ASSERT_EQ(f.prims.size(), 2u) << "the black screen and the fade";
        EXPECT_TRUE(is_black_screen(f.prims[1], 32));
    }
    // A count of 0 is no plates either; once the file reads, the message stops.
    rig.plates(0, {0, 0, 0, 0});
    testing::internal::CaptureStderr();
    rig.frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "travel: space_plates 0 not read: no story cards\n");
    rig.plates(0, plates_bytes({hud_test_pif(2, 2), hud_test_pif(2, 2)}));
    testing::internal::CaptureStderr();
    // Black screen, band, card 0 and fade. The file written a moment ago is picked up with no
    // reset of the cache, since the earlier failures left nothing in it.
    EXPECT_EQ(rig.frame().prims.size(), 4u);
    rig.frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Another language reads its own file.
    rig.language = 3;
    testing::internal::CaptureStderr();
    rig.frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "travel: space_plates 2 not read: no story cards\n");
}

// A transition lump with 19 planet pictures, two caption sets (the second
// marked by its first colour index) and the FX textures given.
std::vector<uint8_t> hud_test_lump(size_t fx_count, std::optional<size_t> empty_entry = std::nullopt) {
    formats::testing::TransitionSpec spec;
    // Picture i starts with colour index i: 0 to 18 are the planets, 19 to 37 the first caption
    // set and 38 to 56 the second. A caption's first red byte therefore tells both its set and its
    // level.
    for (uint32_t i = 0; i < 19 * 3; ++i) spec.pictures.push_back(hud_test_pif(2, 2, uint8_t(i)));
    for (size_t k = 0; k < fx_count; ++k)
        spec.fx_entries.push_back({0, 1024, k == empty_entry ? 0 : 2, 2});
    spec.fx_data.assign(1024 + 4, 5);
    return formats::testing::transition_lump_bytes(spec);
}

TEST(TravelHud, TheFlightCaptionAndTheCardIcon) {
    HudRig rig;
    rig.lump = hud_test_lump(4);
    rig.flight.active = 1;
    rig.flight.mode = 0;
    rig.flight.transition = 5;
    rig.flight.caption_alpha = 96;
    rig.language = 2;  // the second caption set
    rig.travel.flight_overlay = 1;
    // With the scene present the flight draws no black screen, so the caption is the first
    // primitive.
    rig.travel.scene = game::SharedScene{};
    TravelHudFrame f = rig.frame();
    ASSERT_EQ(f.prims.size(), 1u);
    EXPECT_EQ(f.prims[0].kind, 3u);
    EXPECT_EQ(f.prims[0].corners, (HudCorners{{{32, 328}, {288, 328}, {32, 360}, {288, 360}}}));
    EXPECT_EQ(f.prims[0].uvs, (HudCorners{{{0, 0}, {256, 0}, {0, 32}, {256, 32}}}));
    EXPECT_EQ(f.prims[0].colour, hud_colour(96));
    // The count starts at 0 and goes up once for a frame in which the flight is drawn.
    EXPECT_EQ(rig.flight.frame_counter, 1u);
    ASSERT_TRUE(rig.flight.caption_cache.picture);
    // 19 * 2 + 5 = 43: past the planets and the first caption set, then level 5.
    EXPECT_EQ(rig.flight.caption_cache.picture->rgba[0], 19 * 2 + 5) << "set 1's caption of level 5";
    EXPECT_EQ(rig.images.slots[f.prims[0].index].key.index, 0x7c000502u);

    rig.card_busy = true;
    f = rig.frame();
    ASSERT_EQ(f.prims.size(), 3u);
    EXPECT_EQ(f.prims[1].corners, (HudCorners{{{44, 320}, {108, 320}, {44, 384}, {108, 384}}}));
    EXPECT_EQ(f.prims[1].uvs, (HudCorners{{{0, 0}, {64, 0}, {0, 64}, {64, 64}}}));
    // The spinner uses the count after this frame's increment: this is the second drawn frame, so
    // it stands at turn step 2, not 1.
    EXPECT_EQ(f.prims[2].corners, flight_spinner_corners(2));
    EXPECT_EQ(f.prims[2].uvs, (HudCorners{{{0, 0}, {64, 0}, {0, 64}, {64, 64}}}));
    EXPECT_EQ(f.prims[2].colour, hud_colour(128));
    EXPECT_EQ(rig.images.slots[f.prims[1].index].key.index, 0x7d000002u);
    EXPECT_EQ(rig.images.slots[f.prims[2].index].key.index, 0x7d000003u);

    // Not active, or mode 2: nothing, and the count stands.
    rig.flight.mode = 2;
    EXPECT_TRUE(rig.frame().prims.empty());
    rig.flight.mode = 0;
    rig.flight.active = 0;
    EXPECT_TRUE(rig.frame().prims.empty());
    EXPECT_EQ(rig.flight.frame_counter, 2u);
    // No caption alpha: the icons alone.
    rig.flight.active = 1;
    rig.flight.caption_alpha = 0;
    EXPECT_EQ(rig.frame().prims.size(), 2u);
}

TEST(TravelHud, UnreadableCaptionsAndIconsAreTriedAgain) {
    HudRig rig;
    rig.lump = hud_test_lump(2);  // too few FX textures for the icon
    rig.flight.active = 1;
    // Captions exist for transitions 0 to 18, so 19 is the first value past the end.
    rig.flight.transition = 19;  // no such caption
    rig.flight.caption_alpha = 128;
    rig.card_busy = true;
    rig.travel.flight_overlay = 1;
    rig.travel.scene = game::SharedScene{};
    for (int frame = 0; frame < 2; ++frame) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(rig.frame().prims.empty());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("flight: caption 19: ")) << err;
    }
    // Entry 2 or 3 of four empty: no icon either.
    for (const size_t empty : {size_t{2}, size_t{3}}) {
        // A fresh rig for each case, so that no icon cached by the other one can hide the empty
        // entry.
        HudRig one;
        one.lump = hud_test_lump(4, empty);
        one.flight.active = 1;
        one.card_busy = true;
        one.travel.flight_overlay = 1;
        one.travel.scene = game::SharedScene{};
        EXPECT_TRUE(one.frame().prims.empty()) << empty;
        // The first cache entry stays unset even when only entry 3 is empty: the icon and its
        // spinner are kept as a pair or not at all.
        EXPECT_FALSE(one.flight.icon_cache[0]) << empty;
    }
    // The caption of another level reads at once.
    rig.flight.transition = 3;
    testing::internal::CaptureStderr();
    // Only the caption is drawn: the lump still has two FX textures, so the busy card adds no
    // icon, and that lack gives no message.
    EXPECT_EQ(rig.frame().prims.size(), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Without a lump: no caption, no icon and no message.
    HudRig bare;
    bare.flight.active = 1;
    bare.flight.caption_alpha = 128;
    bare.card_busy = true;
    bare.travel.flight_overlay = 1;
    testing::internal::CaptureStderr();
    const TravelHudFrame f = bare.frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(f.prims.size(), 1u) << "the black screen of a flight without its scene";
}

TEST(TravelHud, TheCardIsBusyWhileItsTaskRunsOrARequestWaits) {
    // The slot is shared by the whole process, so its state is moved out first and put back at the
    // end. The checks between are expectations, which do not leave the test early, so the restore
    // is reached even when one fails.
    saves::MemcardSlot& slot = saves::memcard_slot();
    std::optional<game::memcard::MemcardState> kept;
    {
        // The lock is held for the exchange alone. Keeping it while memcard_busy() is called would
        // hang the test if that call takes the same mutex.
        const std::lock_guard lock(slot.mutex);
        kept = std::exchange(slot.state, std::nullopt);
    }
    EXPECT_FALSE(memcard_busy()) << "no state stored";
    struct Case {
        int32_t task_state, request;
        bool busy;
    };
    // Task state 2 is idle and 3 is busy. A request of -1 means none, while 0 is a real request,
    // so {0, 0} is busy although the task itself is not running.
    const std::vector<Case> cases = {{0, -1, false}, {2, -1, false}, {3, -1, true}, {0, 0, true}, {1, 5, true}};
    for (const Case& c : cases) {
        {
            const std::lock_guard lock(slot.mutex);
            slot.state.emplace();
            slot.state->task_state = c.task_state;
            slot.state->task_request = c.request;
        }
        EXPECT_EQ(memcard_busy(), c.busy) << c.task_state << " " << c.request;
    }
    const std::lock_guard lock(slot.mutex);
    slot.state = std::move(kept);
}

// The system over the HUD's overlay: its flags raised, the layer appended
// after the cut-scene's primitives, and not appended twice when no one
// rebuilt the overlay.
TEST(TravelHud, TheSystemAppendsToTheOverlayOnce) {
    platform::World w;
    gameplay::TravelState travel;
    // Empty strips give exactly one primitive, the black screen, without any image or flight
    // resource in the world.
    travel.story_strips.emplace();
    w.insert_resource(std::move(travel));
    w.insert_resource(TravelHudCache{});
    SceneHudOverlay scene;
    scene.prims.push_back(HudPrim{.index = 77});
    // The overlay is inserted as a copy; scene itself stays untouched and serves below both as the
    // rebuilt overlay and as the state to return to.
    w.insert_resource(scene);
    travel_hud_system(w);
    const SceneHudOverlay* o = w.resource<SceneHudOverlay>();
    ASSERT_EQ(o->prims.size(), 2u);
    EXPECT_EQ(o->prims[0].index, 77u);
    EXPECT_TRUE(is_black_screen(o->prims[1], 128));
    EXPECT_EQ(o->cover_hud, 1);
    EXPECT_EQ(o->clock_jump, 1);
    // The overlay still holds the layer of the first run. The system has to recognise its own
    // work, or the list would grow by a black screen on each run.
    travel_hud_system(w);
    EXPECT_EQ(w.resource<SceneHudOverlay>()->prims.size(), 2u) << "the overlay was not rebuilt";
    // The cut-scene overlay rebuilt: appended again once.
    w.insert_resource(scene);
    travel_hud_system(w);
    EXPECT_EQ(w.resource<SceneHudOverlay>()->prims.size(), 2u);
    // The travel screen gone: the overlay as the cut-scene left it.
    w.res_mut<gameplay::TravelState>().story_strips.reset();
    travel_hud_system(w);
    // The whole overlay is compared, so the appended primitive must be gone and both flags back at
    // the cut-scene's values.
    EXPECT_EQ(*w.resource<SceneHudOverlay>(), scene);
    // A claim without primitives raises the flags alone, and lowers them after.
    w.res_mut<gameplay::TravelState>().hud_claimed = true;
    travel_hud_system(w);
    // The second run meets flags that the first one raised. It must not take them for the
    // cut-scene's own, or they would stay up after the claim ends.
    travel_hud_system(w);
    EXPECT_EQ(w.resource<SceneHudOverlay>()->cover_hud, 1);
    EXPECT_EQ(w.resource<SceneHudOverlay>()->prims.size(), 1u);
    w.res_mut<gameplay::TravelState>().hud_claimed = false;
    travel_hud_system(w);
    EXPECT_EQ(*w.resource<SceneHudOverlay>(), scene);
}

}  // namespace
}  // namespace qz::engine::travel_render
