// The HUD in the frame: the level step that reads the HUD's files, the HUD
// state made once from them, and the per-frame build that feeds it the
// game's values, counters and messages, steps it once per game tick (at
// most 60), routes its sounds and hands its draw list on.
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/tests/support/sound_starts_fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <tuple>

#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/play_trace.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// Makes the parent folders first, since an ofstream creates no directories. An existing file is
// overwritten from its start, which is how the tests swap a fixture's header or overlay between
// two loads.
void put(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A gameplay file whose language slots 0 and 1 hold one text block with
// the messages 101 "Hello" and 102 "Got %d", slot 2 none (offset 0).
std::vector<uint8_t> gameplay_with_texts() {
    // The table of eight language slots fills bytes 16 to 47, one offset word each. Slots 0 and 1
    // both get 48, the length of the vector here, because that is where the block is appended
    // below. The other six stay 0.
    std::vector<uint8_t> g(48, 0);
    qz::formats::test::put_u32_le(g, 16, 48);
    qz::formats::test::put_u32_le(g, 20, 48);
    // Eight bytes of head (the message count at 0, the block's size at 4) and two records of 16
    // bytes each. The texts are appended behind the records.
    std::vector<uint8_t> block(8 + 32, 0);
    qz::formats::test::put_u32_le(block, 0, 2);
    const std::string texts[] = {"Hello", "Got %d"};
    const uint32_t ids[] = {101, 102};
    for (size_t k = 0; k < 2; ++k) {
        // The text's offset is the block's size before the text goes in, so it has to be written
        // ahead of the insert: 40 for "Hello", then 40 + 5 + 1 = 46 for "Got %d".
        qz::formats::test::put_u32_le(block, 8 + 16 * k, uint32_t(block.size()));
        qz::formats::test::put_u32_le(block, 12 + 16 * k, ids[k]);
        block.insert(block.end(), texts[k].begin(), texts[k].end());
        block.push_back(0);
    }
    // The size is known only after the last text and its closing zero: 46 + 6 + 1 = 53 bytes.
    qz::formats::test::put_u32_le(block, 4, uint32_t(block.size()));
    g.insert(g.end(), block.begin(), block.end());
    return g;
}

// A level folder for the load step. The HUD header, the overlay and the banks are read from disk,
// while the gameplay file, the core and its index are handed over from the members. A test
// therefore edits either a file or a member, and the next load sees it.
struct HudFolder {
    fs::path dir;
    std::vector<uint8_t> gameplay = gameplay_with_texts();
    formats::CoreHeader header;
    std::vector<uint8_t> core_index, core;

    explicit HudFolder(const std::string& name) : dir(fresh_dir(name)) {
        // A load succeeds with just these two files: the default header names no bank, so no bank
        // file has to exist.
        put(level("hud_header.bin"), hud_level_header());
        put(level("overlay.bin"), formats::testing::overlay_file(hud_glyph_sections()));
    }
    fs::path level(const std::string& file) const { return dir / "levels/01" / file; }
    // Builds the LevelFiles anew on each call, so one folder can be loaded, changed and loaded
    // again within a test. The language is the slot number in the gameplay file's table.
    Res<HudLevelData> load(uint32_t language = 0) const {
        const LevelFiles files{dir, 1, header, core_index, core, {}, gameplay, first_game_level_file_names(1)};
        return load_level_hud_data(files, language);
    }
};

TEST(HudLevelStep, ReadsTheHeaderTheBanksTheFontsAndTheTexts) {
    HudFolder f("hud-level-step");
    auto data = f.load();
    ASSERT_TRUE(data.ok()) << data.error().alternate();
    EXPECT_EQ(data->hud.icons.size(), 10u) << "nine sequences and the end entry";
    EXPECT_EQ(data->hud.frames.size(), kHudLevelFrames);
    for (size_t t = 0; t < 3; ++t) {
        // A glyph entry is four bytes and its last one holds the advance, so the one for 'A' (65)
        // is byte 4 x 65 + 3 = 263 of each font's table.
        EXPECT_EQ(data->fonts.tables[t][4 * 'A' + 3], kHudGlyphAdvances[t]) << "font " << t;
        EXPECT_EQ(data->fonts.addresses[t], kHudGlyphTables + 0x400 * t) << "font " << t;
    }
    ASSERT_EQ(data->messages.size(), 2u);
    EXPECT_EQ(data->messages[1].id, 102u);
    EXPECT_EQ(std::string(data->messages[1].text.begin(), data->messages[1].text.end()), "Got %d");
    EXPECT_EQ(data->language, 0u);

    auto second = f.load(1);
    ASSERT_TRUE(second.ok()) << second.error().alternate();
    EXPECT_EQ(second->messages.size(), 2u) << "slot 1's block";

    // Slot 2's offset word is 0, which means no text block. That has to give an empty list and not
    // an error, unlike a block that is there but cut short.
    auto no_texts = f.load(2);
    ASSERT_TRUE(no_texts.ok()) << no_texts.error().alternate();
    EXPECT_TRUE(no_texts->messages.empty()) << "a slot without a text block gives no messages";
    EXPECT_EQ(no_texts->language, 2u);

    // A slot past the eight is an error, whatever the word after the table holds.
    HudFolder past("hud-level-step-past");
    // Sixteen zero bytes go in between the table and the block, so the word a ninth slot would
    // read is 0, just like a slot without texts. Only a check of the slot number can make load(8)
    // fail. The block now starts at 64, so slot 0 is pointed there, and load(0) shows that the
    // file still reads.
    past.gameplay.insert(past.gameplay.begin() + 48, 16, 0);
    qz::formats::test::put_u32_le(past.gameplay, 16, 64);
    auto ninth = past.load(8);
    ASSERT_FALSE(ninth.ok());
    EXPECT_NE(ninth.error().alternate().find("level text"), std::string::npos) << ninth.error().alternate();
    ASSERT_TRUE(past.load(0).ok()) << past.load(0).error().alternate();

    // A bank the header names is read from its own file; the word after the
    // five bank sizes names no sixth bank.
    std::vector<uint8_t> one_bank = hud_level_header({0, 64, 0, 0, 0});
    // The five bank sizes start at byte 84, so this word at 104 is the one behind them. Taken for
    // a sixth size it would call for a bank file that the folder does not have.
    qz::formats::test::put_u32_le(one_bank, 84 + 4 * 5, 64);
    put(f.level("hud_header.bin"), one_bank);
    put(f.level("hud_bank_1.bin"), std::vector<uint8_t>(64, 7));
    auto banked = f.load();
    ASSERT_TRUE(banked.ok()) << banked.error().alternate();
    EXPECT_EQ(banked->hud.banks[1], std::vector<uint8_t>(64, 7));
    // A bank of size 0 stays empty and needs no file: hud_bank_0.bin is not written here.
    EXPECT_TRUE(banked->hud.banks[0].empty());
}

// Every failure names the file or the step; the first one ends the step.
TEST(HudLevelStep, FailuresNameTheFileOrTheStep) {
    // One way to spoil a good folder, and the pieces of text that the error must hold.
    struct Case {
        const char* what;
        void (*edit)(HudFolder&);
        std::vector<std::string> says;
    };
    // Sizes matter in some of these cases. Cutting the gameplay file to 60 bytes leaves 12 bytes
    // of the block that starts at 48: its head still promises two messages, but the first record
    // ends after 4 of its 16 bytes.
    const std::vector<Case> cases = {
        {"no header", [](HudFolder& f) { fs::remove(f.level("hud_header.bin")); },
         {"levels/01/hud_header.bin", "No such file"}},
        {"a short header", [](HudFolder& f) { put(f.level("hud_header.bin"), std::vector<uint8_t>(179, 0)); },
         {"levels/01/hud_header.bin", "hud header"}},
        {"a named bank file missing",
         [](HudFolder& f) { put(f.level("hud_header.bin"), hud_level_header({0, 0, 32, 0, 0})); },
         {"hud bank 2", "levels/01/hud_bank_2.bin"}},
        {"a bank shorter than its size",
         [](HudFolder& f) {
             // The header says 32 bytes and the file holds 31. The file itself can be read, so the
             // fault shows only in the parse, and the error names the header file and the parsing
             // step.
             put(f.level("hud_header.bin"), hud_level_header({0, 0, 32, 0, 0}));
             put(f.level("hud_bank_2.bin"), std::vector<uint8_t>(31, 0));
         },
         {"levels/01/hud_header.bin", "parsing hud", "hud bank 2 shorter than its header size"}},
        {"no overlay", [](HudFolder& f) { fs::remove(f.level("overlay.bin")); }, {"levels/01/overlay.bin"}},
        {"an overlay without the fonts' call sites",
         [](HudFolder& f) {
             // The first section is the one with the call sites that lead to the glyph tables.
             // Without it the overlay still reads as a file, but the search in it fails.
             std::vector<formats::testing::OverlaySectionSpec> sections = hud_glyph_sections();
             sections.erase(sections.begin());
             put(f.level("overlay.bin"), formats::testing::overlay_file(sections));
         },
         {"levels/01/overlay.bin", "glyph tables", "call sites not found"}},
        {"a text block cut short", [](HudFolder& f) { f.gameplay.resize(60); },
         {"levels/01/gameplay_ntsc.bin", "level text"}},
    };
    for (const Case& c : cases) {
        // A new folder object for each case writes the good header and overlay again and starts
        // from whole gameplay bytes, so one case's damage to them does not reach the next.
        HudFolder f("hud-level-step-failure");
        c.edit(f);
        auto data = f.load();
        ASSERT_FALSE(data.ok()) << c.what;
        const std::string text = data.error().alternate();
        for (const std::string& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
    }
}

// The FX texture table of the core: slot by slot, an empty entry absent;
// a table that does not read ends the step under "fx textures" and the
// core's name; and each frame of the header decoded, or empty when its
// banks do not hold it.
TEST(HudLevelStep, FxTexturesAndFrameImages) {
    // Writes a little-endian word straight into the raw core header, from which the step takes the
    // texture table's count and place.
    const auto set_word = [](formats::CoreHeader& h, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) h.raw[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    // Appends one table entry of four little-endian words: palette offset, pixel offset, width,
    // height. The cast to unsigned turns -1 into four 0xFF bytes.
    const auto record = [](std::vector<uint8_t>& to, std::array<int32_t, 4> words) {
        for (const int32_t w : words)
            for (int k = 0; k < 4; ++k) to.push_back(static_cast<uint8_t>(uint32_t(w) >> (8 * k)));
    };
    HudFolder f("hud-level-step-fx");
    // Sixteen filler bytes come before the table, so that its offset is not 0 and a reader that
    // ignored the offset word would read the wrong entries.
    f.core_index.assign(16, 0);
    record(f.core_index, {0, 1024, 2, 2});
    // A palette offset of -1 marks the empty entry. It still takes up slot 1, so the texture after
    // it keeps index 2.
    record(f.core_index, {-1, 0, 2, 2});
    record(f.core_index, {0, 1024, 1, 2});
    // The word at 88 is the number of entries and the word at 92 the table's offset in the core
    // index, which is 16 because of the filler.
    set_word(f.header, 88, 3);
    set_word(f.header, 92, 16);
    // The bank starts at byte 64 of the core: 1024 bytes of palette (256 colours of 4 bytes), then
    // 4 bytes of pixels, one for each pixel of the 2 x 2 picture. The table's offsets count from
    // the bank's start, not from the core's.
    f.core.assign(64 + 1024 + 4, 0);
    f.core[64 + 1024] = 1;  // pixel 0: colour index 1 (palette entry 1)
    f.core[64 + 4] = 0x11;  // entry 1's red
    f.header.blocks = {{"fx_bank", 64, 1028}};
    auto data = f.load();
    ASSERT_TRUE(data.ok()) << data.error().alternate();
    ASSERT_EQ(data->fx_textures.size(), 3u);
    ASSERT_TRUE(data->fx_textures[0].has_value());
    EXPECT_FALSE(data->fx_textures[1].has_value());
    ASSERT_TRUE(data->fx_textures[2].has_value());
    // Pixel 0 holds index 1, whose colour starts at byte 4 of the palette, so the 0x11 put there
    // comes out as the first red value.
    EXPECT_EQ(data->fx_textures[0]->rgba[0], 0x11);
    EXPECT_EQ(data->fx_textures[2]->height, 2u);
    ASSERT_EQ(data->frame_images.size(), size_t{kHudLevelFrames});
    EXPECT_EQ(data->frame_images[0].width, 0u) << "the fixture's frames have no banks";

    // With bank 0 each frame is its texture's picture through the palette:
    // an outline round a fill, a frame every third on the same texture.
    put(f.level("hud_header.bin"), hud_level_header({kHudLevelBankSize, 0, 0, 0, 0}));
    put(f.level("hud_bank_0.bin"), hud_level_bank());
    auto pictured = f.load();
    ASSERT_TRUE(pictured.ok()) << pictured.error().alternate();
    ASSERT_EQ(pictured->frame_images.size(), size_t{kHudLevelFrames});
    // The sizes repeat every three frames. The last frame is tested too, so that a table cut off
    // at its end would show.
    const std::array<std::array<uint32_t, 2>, 3> sizes = {{{16, 16}, {32, 32}, {8, 64}}};
    for (const size_t frame : {size_t{0}, size_t{1}, size_t{2}, size_t{kHudLevelFrames - 1}}) {
        const formats::RgbaPicture& p = pictured->frame_images[frame];
        const auto [w, h] = sizes[frame % 3];
        ASSERT_EQ(p.width, w) << "frame " << frame;
        ASSERT_EQ(p.height, h) << "frame " << frame;
        ASSERT_EQ(p.rgba.size(), size_t{4} * w * h) << "frame " << frame;
        // Four bytes for each pixel, row after row: in the 8 x 64 picture the middle texel (4, 32)
        // starts at byte 4 x (32 x 8 + 4) = 1040.
        const auto texel = [&](uint32_t x, uint32_t y) {
            std::array<uint8_t, 4> c{};
            std::copy_n(p.rgba.begin() + 4 * (size_t{y} * w + x), 4, c.begin());
            return c;
        };
        EXPECT_EQ(texel(0, 0), kHudLevelOutline) << "frame " << frame;
        EXPECT_EQ(texel(w - 1, h - 1), kHudLevelOutline) << "frame " << frame;
        EXPECT_EQ(texel(w / 2, h / 2), kHudLevelFill) << "frame " << frame;
    }

    // The first entry covers bytes 16 to 31, so 30 bytes cut it two short while the header still
    // promises three.
    f.core_index.resize(30);
    auto cut = f.load();
    ASSERT_FALSE(cut.ok());
    const std::string text = cut.error().alternate();
    EXPECT_NE(text.find("levels/01/core_data.bin: fx textures"), std::string::npos) << text;
    EXPECT_NE(text.find("fx_textures"), std::string::npos) << text;
}

// Frames whose textures lie in bank 1 are read from bank 1's own bytes (a
// texture's offset counts from its bank's start), with the palette of
// bank 0; the banks the header names are the ones read.
TEST(HudLevelStep, FramesOfTheSecondBankReadTheirOwnBank) {
    HudFolder f("hud-level-step-two-banks");
    put(f.level("hud_header.bin"), hud_two_bank_header());
    const std::array<std::vector<uint8_t>, 2> banks = hud_two_bank_files();
    put(f.level("hud_bank_0.bin"), banks[0]);
    put(f.level("hud_bank_1.bin"), banks[1]);
    auto data = f.load();
    ASSERT_TRUE(data.ok()) << data.error().alternate();
    EXPECT_EQ(data->hud.icons.size(), 4u) << "three sequences and the end entry";
    ASSERT_EQ(data->frame_images.size(), 4u);
    struct Frame {
        uint32_t w, h;
        std::array<uint8_t, 4> colour;
    };
    // Each picture here has a single expected colour, so its size and its first and last pixel are
    // enough to tell which texture, and from which bank, it was read.
    const std::array<Frame, 4> frames = {{{16, 16, kHudLevelOutline},
                                          {8, 8, kHudLevelOutline},
                                          {32, 16, kHudLevelFill},
                                          {4, 4, kHudLevelFill}}};
    for (size_t k = 0; k < frames.size(); ++k) {
        const formats::RgbaPicture& p = data->frame_images[k];
        ASSERT_EQ(p.width, frames[k].w) << "frame " << k;
        ASSERT_EQ(p.height, frames[k].h) << "frame " << k;
        ASSERT_EQ(p.rgba.size(), size_t{4} * p.width * p.height) << "frame " << k;
        for (const size_t at : {size_t{0}, p.rgba.size() - 4})
            EXPECT_TRUE(std::equal(frames[k].colour.begin(), frames[k].colour.end(), p.rgba.begin() + at))
                << "frame " << k << " byte " << at;
    }
    // The header still names bank 1, so a lost file must fail the whole load and not just leave
    // two frames without a picture.
    fs::remove(f.level("hud_bank_1.bin"));
    auto without = f.load();
    ASSERT_FALSE(without.ok());
    EXPECT_NE(without.error().alternate().find("hud bank 1"), std::string::npos) << without.error().alternate();
}

// The HUD data of a level as the step reads it, here in code.
HudLevelData hud_level_data() {
    HudLevelData d;
    const std::vector<uint8_t> header = hud_level_header();
    // An empty bank list is enough, because the default header gives each bank the size 0. The
    // value() call counts on that parse succeeding.
    d.hud = formats::read_hud_banks(header, {}).value();
    for (size_t t = 0; t < 3; ++t)
        for (size_t c = 0; c < formats::kGlyphCount; ++c) d.fonts.tables[t][4 * c + 3] = kHudGlyphAdvances[t];
    d.messages.push_back({{'H', 'e', 'l', 'l', 'o'}, 101, 0});
    return d;
}

// round((max(w / h, 4/3) / (4/3) x 512 - 512) x 0.5), each side at least 1,
// beside the same sum in doubles.
TEST(HudSideInset, FromTheWindowsAspect) {
    struct Case {
        uint32_t width, height;
        int32_t inset;
    };
    // Worked example: 1920 x 1080 is 4/3 as wide as 4:3, so 512 becomes 682.67, the excess is
    // 170.67 and half of it rounds to 85. 1366 x 768 gives exactly 85.5 and rounds up to 86. A
    // window narrower than 4:3, such as 600 x 800, is held at 0. In 1000 x 0 the height counts as
    // 1.
    const Case cases[] = {{1024, 768, 0}, {800, 600, 0},   {600, 800, 0},     {1920, 1080, 85},
                          {2560, 1080, 199}, {1280, 720, 85}, {1, 0, 0},       {0, 0, 0},
                          {5, 1, 704},       {1000, 0, 191744}, {1366, 768, 86}, {640, 400, 51}};
    for (const Case& c : cases) {
        EXPECT_EQ(hud_side_inset(c.width, c.height), c.inset) << c.width << " x " << c.height;
        const double w = std::max<uint32_t>(c.width, 1), h = std::max<uint32_t>(c.height, 1);
        const double plain = std::round((std::max(w / h, 4.0 / 3.0) / (4.0 / 3.0) * 512.0 - 512.0) * 0.5);
        // The table above pins the exact results. This second check allows a difference of one, as
        // single and double precision may fall on different sides of a half.
        EXPECT_NEAR(hud_side_inset(c.width, c.height), plain, 1.0) << c.width << " x " << c.height;
    }
}

TEST(HudFrameInput, FromThePlayStateAndTheHeldItem) {
    using formats::Ps2Float;
    gameplay::Play play;
    game::HeroRecord& hero = play.game.tick.hero;
    hero.health = 3;
    hero.state = 0x32;
    hero.active_body = 2;
    // The second and third values are the bits of infinity and of a negative NaN on the host. The
    // PS2's floats have neither, so the input must carry them as the largest finite values,
    // +FLT_MAX and -FLT_MAX.
    hero.position = {Ps2Float::from_host(1.5f), Ps2Float::from_bits(0x7F800000), Ps2Float::from_bits(0xFFC00000), {}};
    // The counts run from -5 for item 0 to 36 x 3 - 5 = 103 for item 36, so both ends of the array
    // and a negative count are covered.
    for (size_t i = 0; i < 37; ++i) hero.item_counts[i] = int32_t(i) * 3 - 5;
    play.game.game.bolts = 1234567;
    play.game.game.language_word = 9;
    // Bit 32 is set so that the cut to 32 bits shows: only the 7 may arrive as the alert clock.
    play.game.tick.frame = 0x1'0000'0007;
    play.level = 5;

    const game::HudFrameInput none = hud_frame_input(play, nullptr);
    EXPECT_EQ(none.health, 3);
    EXPECT_EQ(none.bolts, 1234567);
    EXPECT_EQ(none.ammo[0], uint32_t(-5)) << "the count as its 32 bits";
    EXPECT_EQ(none.ammo[36], 103u);
    EXPECT_EQ(none.hero_state, 0x32);
    EXPECT_EQ(none.level, 5);
    EXPECT_EQ(none.body_mode, 2);
    EXPECT_EQ(none.alert_clock, 7u) << "the tick counter's low 32 bits";
    EXPECT_EQ(none.separator_style, 3) << "the text language mod 6";
    EXPECT_EQ(none.hero_position, (std::array<float, 3>{1.5f, FLT_MAX, -FLT_MAX}));
    EXPECT_EQ(none.held_flags, 0u);
    // The rest as hud_substate_init has it.
    EXPECT_EQ(std::make_tuple(none.select_mode, none.health_capacity, none.body_capacity, none.tank_value,
                              none.tank_owner),
              std::make_tuple(2u, 4, 4, 10000, -1));

    gameplay::HeldWeapon held;
    held.shown = 1;
    held.item = 12;
    held.value = 40;
    // Differs from value on purpose: the cap in the frame input comes from value (40), and a
    // mix-up of the two fields would give 9.
    held.ammo = 9;
    const game::HudFrameInput shown = hud_frame_input(play, &held);
    EXPECT_EQ(std::make_tuple(shown.held_flags, shown.held_item, shown.held_item_cap), std::make_tuple(1u, 12, 40));
    // Only the value 1 counts as shown. For 0 and also for 2 the item number still goes through,
    // but the flag and the cap are 0.
    for (const uint8_t flag : {uint8_t{0}, uint8_t{2}}) {
        held.shown = flag;
        const game::HudFrameInput hidden = hud_frame_input(play, &held);
        EXPECT_EQ(std::make_tuple(hidden.held_flags, hidden.held_item, hidden.held_item_cap),
                  std::make_tuple(0u, 12, 0))
            << "shown " << int(flag);
    }
}

// A HUD sound fake: each (moby row, sound).
struct RecordingSound : HudSoundOut {
    std::vector<std::pair<uint64_t, uint32_t>> played;
    void play(gameplay::Play&, uint64_t moby, uint32_t sound, platform::World&) override {
        played.emplace_back(moby, sound);
    }
};

// A world with just the resources that the HUD systems use. No plug-in or schedule runs here: the
// tests call the systems themselves through frame().
struct HudWorld {
    platform::World w;
    // Shared with the HudRender that is moved into the world, so the test can still read what was
    // played.
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();

    HudWorld() {
        HudRender hud;
        hud.sound = sound;
        w.insert_resource(std::move(hud));
        w.insert_resource(HudFrameRuntime{});
        w.insert_resource(GameTicks{});
        w.insert_resource(gameplay::HudFeed{});
        // Registered by hand, because the plug-in that would otherwise set the reader is not added
        // to this world.
        gameplay::play_trace_readers(w).hud = hud_trace_shown;
        LevelData level;
        level.hud = hud_level_data();
        w.insert_resource(std::move(level));
        gameplay::Play play;
        play.hero_moby = 3;
        // Six rows, 0 to 5. The hero is row 3, and the sound tests use 4 and 5 as bodies and 6 as
        // the first row past the table.
        play.game.tick.mobys.records.resize(6);
        w.insert_resource(std::move(play));
    }
    HudRender& hud() { return w.res_mut<HudRender>(); }
    // Valid only once a frame has run with the level's HUD data in place; before that there is no
    // state to refer to.
    game::HudState& state() { return *hud().state; }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    // One frame in which the game ran `ticks` ticks.
    HudFrameRuntime& rt() { return w.res_mut<HudFrameRuntime>(); }
    // Raises the game's tick counter and GameTicks by the same amount, then makes the state before
    // the build that needs it. With 0 ticks the build still runs and still notices changed
    // serials, but no HUD time passes.
    void frame(uint64_t ticks = 1) {
        play().game.tick.frame += ticks;
        w.res_mut<GameTicks>().value += ticks;
        hud_state_system(w);
        hud_build_system(w);
    }
};

TEST(HudBuild, TheStateIsMadeOnceFromTheLevelsData) {
    HudWorld h;
    h.w.res_mut<LevelData>().hud.reset();
    h.frame();
    EXPECT_FALSE(h.hud().state) << "no HUD without the level's HUD data";
    EXPECT_TRUE(h.hud().items.empty());

    h.w.res_mut<LevelData>().hud = hud_level_data();
    h.frame();
    ASSERT_TRUE(h.hud().state);
    EXPECT_EQ(h.state().data.sequences.size(), 10u);
    EXPECT_EQ(h.state().data.fonts[2][4 * 'A' + 3], kHudGlyphAdvances[2]);
    EXPECT_EQ(h.state().message_y, 100) << "as hud_state_new makes it";

    // Kept for the life of the program: another level's data leaves it.
    h.state().counters[5] = 9;
    h.w.res_mut<LevelData>().hud->messages.clear();
    h.frame();
    EXPECT_EQ(h.state().counters.at(5), 9);
    EXPECT_EQ(h.state().data.messages.size(), 1u);
}

TEST(HudBuild, OneStepPerGameTickAtMostSixty) {
    HudWorld h;
    h.frame(2);
    EXPECT_EQ(h.rt().ticks_stepped, 2u) << "the first frame steps the ticks from 0";
    EXPECT_EQ(h.state().frame_count, 2u);
    for (const uint64_t ticks : {0u, 1u, 2u, 60u}) {
        const uint64_t before = h.state().frame_count;
        h.frame(ticks);
        EXPECT_EQ(h.state().frame_count - before, ticks);
    }
    // The 40 ticks over the limit are dropped, not saved up: the steps add up to 2 + 63 + 60 =
    // 125, while the last tick goes on to 2 + 63 + 100 = 165.
    h.frame(100);
    EXPECT_EQ(h.state().frame_count, 125u) << "60 of the 100";
    EXPECT_EQ(h.rt().last_tick, 165u);
}

TEST(HudBuild, AFrozenHudStepsNoTickAndGoesOnFromWhereTheGameIs) {
    HudWorld h;
    h.w.insert_resource(Hud2dHook{});
    h.frame(3);
    h.w.res_mut<Hud2dHook>().freeze = 1;
    h.frame(5);
    // The last tick moves to 3 + 5 + 200 = 208 although nothing is stepped. If it stayed at 3, the
    // first frame after the freeze would run up to 60 ticks at once.
    h.frame(200);
    EXPECT_EQ(h.state().frame_count, 3u) << "held while frozen";
    EXPECT_EQ(h.rt().last_tick, 208u) << "the last HUD tick follows the game's while frozen";
    h.w.res_mut<Hud2dHook>().freeze = 0;
    h.frame(2);
    EXPECT_EQ(h.state().frame_count, 5u) << "only the ticks after the freeze";
}

TEST(HudBuild, TheMetersFollowTheGame) {
    HudWorld h;
    h.frame();
    h.play().game.tick.hero.health = 2;
    h.play().game.game.bolts = 250;
    h.frame();
    const game::HudState& s = h.state();
    EXPECT_EQ(s.slots[1].requested_key.kind, game::meter_kind::kHealth) << "a health drop opens the health meter";
    EXPECT_EQ(s.slots[2].requested_key.kind, game::meter_kind::kBolts) << "a bolt change opens the bolt meter";
    // The requests can be checked right after the change, but the shown values only later: the 40
    // ticks give the meters time to reach them.
    for (int k = 0; k < 40; ++k) h.frame();
    EXPECT_EQ(h.state().slots[1].shown, 2);
    EXPECT_EQ(h.state().slots[2].shown, 250);
    EXPECT_FALSE(h.hud().items.empty());
    // The trace shows the items and the two meters' values.
    const gameplay::PlayTraceValues v = gameplay::play_trace_values(h.w, h.play());
    ASSERT_TRUE(v.hud);
    EXPECT_EQ(std::make_tuple(v.hud->items, v.hud->health, v.hud->bolts),
              std::make_tuple(uint64_t(h.hud().items.size()), 2, 250));

    // The held item opens slot 0 with the item's tag.
    gameplay::HeldWeapon held;
    held.shown = 1;
    held.item = 4;
    held.value = 30;
    h.w.insert_resource(held);
    h.frame();
    EXPECT_EQ(h.state().slots[0].requested_key.kind, game::meter_kind::kItemAmmo);
    EXPECT_EQ(h.state().slots[0].requested_cap, 30);
    // 60004 does not fit into 16 signed bits, so the tag is the number with the same bits, 60004 -
    // 65536 = -5532.
    EXPECT_EQ(h.state().slots[0].requested_tag, int16_t(60004 - 65536));
}

TEST(HudBuild, TheCountersRestartAndResetTheMeters) {
    HudWorld h;
    h.frame();
    h.play().game.tick.hero.health = 2;
    h.frame();
    ASSERT_EQ(h.state().slots[1].requested_key.kind, game::meter_kind::kHealth);
    EXPECT_EQ(h.state().suppress, 0);

    // A death reload raises the reload serial: the meters reset, nothing
    // else; the restart serial restarts the HUD (the held-item rule off for
    // one item select).
    h.w.res_mut<gameplay::HudFeed>().reload_serial += 1;
    // No tick is stepped, so the reset must come from the changed serial alone.
    h.frame(0);
    EXPECT_EQ(h.state().suppress, 0);
    EXPECT_EQ(h.state().slots[1].requested_key.kind, game::meter_kind::kNone);
    // Only a drop of health opens its meter.
    h.play().game.tick.hero.health = 1;
    h.frame();
    ASSERT_EQ(h.state().slots[1].requested_key.kind, game::meter_kind::kHealth);
    // Counted down, not up: any change of the serial restarts the HUD, not just a higher value.
    h.w.res_mut<gameplay::HudFeed>().restart_serial -= 1;
    h.frame(0);
    EXPECT_EQ(h.state().suppress, 1);
    EXPECT_EQ(h.state().slots[1].requested_key.kind, game::meter_kind::kNone);
    h.frame(0);
    EXPECT_EQ(h.state().suppress, 1) << "once per change of the serial";

    // A level start resets the meters at the next build, and the ticks
    // count from the new level's counter.
    h.play().game.tick.hero.health = 0;
    h.frame();
    ASSERT_EQ(h.state().slots[1].requested_key.kind, game::meter_kind::kHealth);
    hud_level_start_system(h.w);
    hud_frame_level_start_system(h.w);
    h.play().game.tick.frame = 0;
    h.w.res_mut<GameTicks>().value = 0;
    // Taken after the level start, so that the difference below counts just the three ticks of the
    // new level. A last tick left over from the old level would spoil it.
    const uint32_t before = h.state().frame_count;
    h.frame(3);
    EXPECT_EQ(h.state().slots[1].requested_key.kind, game::meter_kind::kNone);
    EXPECT_EQ(h.state().frame_count - before, 3u);
    EXPECT_EQ(h.state().suppress, 1) << "a reset leaves the suppress count";
}

TEST(HudBuild, TheGamesSecondMessageWhenItsSerialChanges) {
    HudWorld h;
    game::GameState& g = h.play().game.game;
    g.message_seq = 4;
    g.message_id = 101;
    g.message_frames = 50;
    h.frame();
    EXPECT_TRUE(h.state().message_text.empty()) << "the serial the level starts with shows nothing";
    g.message_seq = 5;
    // With no tick stepped the timer keeps its full 50 frames, so the check can be exact.
    h.frame(0);
    EXPECT_EQ(std::string(h.state().message_text.begin(), h.state().message_text.end()), "Hello");
    EXPECT_EQ(h.state().message_timer, 50);
    g.message_seq = 6;
    // The level's data holds only message 101, so this number brings up the fallback text.
    g.message_id = 777;
    g.message_frames = UINT32_MAX;  // -1: the default time
    h.frame(0);
    EXPECT_EQ(std::string(h.state().message_text.begin(), h.state().message_text.end()),
              "Paradox! This message does not exist");
    EXPECT_EQ(h.state().message_timer, 180);
    // A new level's first serial is taken as it stands.
    hud_level_start_system(h.w);
    hud_frame_level_start_system(h.w);
    h.play().game.tick.frame = 0;
    h.w.res_mut<GameTicks>().value = 0;
    // Differs from the 6 seen before, yet it is the first serial after a level start and is only
    // noted. The old text and its 180 frames therefore stay.
    g.message_seq = 0;
    g.message_id = 101;
    h.frame(0);
    EXPECT_EQ(h.state().message_timer, 180);
    EXPECT_NE(std::string(h.state().message_text.begin(), h.state().message_text.end()), "Hello");
}

TEST(HudBuild, SoundsGoToTheHerosMobyOrHisBodys) {
    HudWorld h;
    h.frame();
    struct Case {
        uint8_t active_body;
        std::optional<uint64_t> body;
        uint64_t moby;
    };
    // The body's row is used only when a body is active and has a row. In the other cases the
    // sound goes to the hero's row 3, even if a body row is set while no body is active.
    const Case cases[] = {{0, std::nullopt, 3}, {0, 5, 3}, {1, std::nullopt, 3}, {1, 5, 5}, {2, 4, 4}};
    for (const Case& c : cases) {
        h.play().game.tick.hero.active_body = c.active_body;
        h.play().game.tick.hero.body_moby = c.body;
        EXPECT_EQ(hud_sound_moby(h.play()), c.moby) << int(c.active_body);
    }
    // Drops whatever the first frame may have played. The loop's last case leaves body 2 active in
    // row 4, so both sounds below must go to row 4.
    h.sound->played.clear();
    hud_play_sounds(h.hud(), h.play(), {11, 12}, h.w);
    EXPECT_EQ(h.sound->played, (std::vector<std::pair<uint64_t, uint32_t>>{{4, 11}, {4, 12}}));
}

// In the program the sounds go through the tick's sound services: sound
// `id` of the moby's class at the moby, owned by the moby, on the HUD's own
// seed; nothing without an audio state or for a row past the table.
TEST(HudTickSoundOut, PlaysTheClassSoundAtTheMoby) {
    using formats::Ps2Float;
    HudWorld h;
    // Each start takes voice 0 and one draw of the seed.
    auto starts = std::make_shared<gameplay::RecordingSoundStarts>(0, 1);
    h.hud().sound = std::make_shared<HudTickSoundOut>(starts);
    game::MobyRecord& m = h.play().game.tick.mobys.records[4];
    m.class_id = 321;
    m.position = {Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f), {}};
    h.play().game.tick.frame = 77;
    // Kept to show later that HUD sounds draw nothing from the game's seed, which would otherwise
    // change the course of the game's random numbers.
    const uint32_t game_seed = h.play().game.tick.seed;

    hud_play_sounds(h.hud(), h.play(), {11}, h.w);
    EXPECT_TRUE(starts->starts.empty()) << "no audio state";
    h.w.insert_resource(gameplay::AudioState{});
    h.play().game.tick.hero.active_body = 1;
    h.play().game.tick.hero.body_moby = 4;
    hud_play_sounds(h.hud(), h.play(), {11, 12}, h.w);
    ASSERT_EQ(starts->requests().size(), 2u);
    const gameplay::SoundRequest r = starts->requests()[1];
    EXPECT_EQ(std::make_tuple(r.owner, r.tick, r.sound, r.variant, r.class_id, r.class_again),
              std::make_tuple(uint64_t{4}, uint64_t{77}, 12, 0, uint16_t{321}, uint16_t{321}));
    EXPECT_EQ(r.position, (std::array<Ps2Float, 3>{Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f),
                                                   Ps2Float::from_host(3.0f)}));
    // Two starts with one draw each. The call made without an audio state added no draw.
    EXPECT_EQ(h.hud().sound_seed, 2u) << "the HUD's own seed";
    EXPECT_EQ(h.play().game.tick.seed, game_seed) << "the game's seed stays";
    h.play().game.tick.hero.body_moby = 6;
    hud_play_sounds(h.hud(), h.play(), {13}, h.w);
    EXPECT_EQ(starts->requests().size(), 2u) << "a row past the table";
    h.play().game.tick.hero.body_moby = 5;
    hud_play_sounds(h.hud(), h.play(), {13}, h.w);
    EXPECT_EQ(starts->requests().size(), 3u) << "the table's last row";
}

TEST(HudPlugin, AddsItsResourcesAndSystems) {
    platform::App app;
    app.add_plugin<HudPlugin>();
    EXPECT_TRUE(app.world().has_resource<HudRender>());
    EXPECT_TRUE(app.world().has_resource<gameplay::HudFeed>());
    EXPECT_TRUE(app.has_plugin("HudPlugin"));
    // The play trace reads the HUD through the plug-in's reader: none
    // before the level's HUD state, then its items and meters.
    const gameplay::PlayTraceReaders* readers = app.world().resource<gameplay::PlayTraceReaders>();
    ASSERT_NE(readers, nullptr);
    EXPECT_EQ(readers->hud, &hud_trace_shown);
    EXPECT_EQ(readers->menu, nullptr) << "the menu's reader is the menu plug-in's";
    EXPECT_FALSE(hud_trace_shown(app.world()));
    // A world without the HudRender resource must give no value instead of failing, as the trace
    // may read a world that has no HUD.
    EXPECT_FALSE(hud_trace_shown(platform::World{})) << "no HUD at all";
    HudRender& hud = app.world().res_mut<HudRender>();
    // Set by hand, so that the reader is tested apart from the systems that would fill the state.
    hud.state = game::HudState{};
    hud.state->slots[1].shown = 3;
    hud.state->slots[2].shown = 1234567;
    hud.items.resize(7);
    const auto shown = hud_trace_shown(app.world());
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::make_tuple(shown->items, shown->health, shown->bolts, shown->item_meter),
              std::make_tuple(uint64_t{7}, 3, 1234567, std::optional<int32_t>{}));
    // The item meter is reported only while slot 0 shows an item's ammo, and its value is the
    // index in the shown key. Before this the slot had no such key, and the field was empty.
    hud.state->slots[0].shown_key.kind = game::meter_kind::kItemAmmo;
    hud.state->slots[0].shown_key.index = 16;
    EXPECT_EQ(hud_trace_shown(app.world())->item_meter, 16);
}

}  // namespace
}  // namespace qz::engine
