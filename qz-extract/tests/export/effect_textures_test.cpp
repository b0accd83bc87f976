/*
 * Checks the export of particle, fx and HUD textures to PNG images with JSON files beside them.
 * Small builders make palettes, pictures and tables, EffectTestFolder gathers them, and the write
 * functions turn it into a level folder or the global HUD layout. The tests then run an exporter
 * and compare the sorted file list, the notes collected in ExportContext and the error code. Two
 * outcomes are told apart throughout: content that cannot be used is noted and the rest is still
 * exported, while an absent HUD header or a damaged packed bank ends the export with an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qz-extract/src/export/effect_textures.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_textures.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;
namespace ft = formats::testing;
using testing::read_file;

// The meaning of the four fields depends on the table the record goes into. In part_textures they
// are palette, unk4, texture and side; in fx_textures they are palette, texture, width and height.
formats::Record16 effect_test_record(int32_t a, int32_t b, int32_t c, int32_t d) {
    formats::world_test::ByteWriter w;
    w.i32(a).i32(b).i32(c).i32(d);
    return ft::record_of<16>(std::span<const uint8_t>(w.bytes));
}

// A palette (1024 bytes) then a 2 x 2 picture at 1024 and a 1 x 1 at 1028.
std::vector<uint8_t> effect_test_bank() {
    // Offsets in the records count from the start of the bank, so 1024 is the first byte after the
    // palette. The picture bytes 8..12 are all different, which makes a read from the wrong place
    // show up in the image.
    std::vector<uint8_t> b = ft::console_palette(testing::export_textures_colours());
    for (const uint8_t i : {8, 9, 10, 11, 12}) b.push_back(i);
    return b;
}

// part_defs with three entries over a six-byte blob at 28: offset 0 (the
// blob's start), 32 (the blob's byte 4) and 8 (before the blob).
std::vector<uint8_t> effect_test_part_defs(std::vector<uint32_t> offsets) {
    formats::world_test::ByteWriter w;
    // The header is 16 bytes and each offset takes 4, so three entries put the blob at 16 + 12 =
    // 28. The offsets count from the start of the whole table, not of the blob; adding an entry
    // moves the blob and changes what the existing values point at.
    const uint32_t blob_at = 16 + 4 * static_cast<uint32_t>(offsets.size());
    w.u32(static_cast<uint32_t>(offsets.size())).u32(0x44).u32(blob_at).i32(6);
    for (const uint32_t o : offsets) w.u32(o);
    w.raw({9, 8, 7, 6, 5, 4});
    return w.bytes;
}

// The HUD: icon 5 (two frames from 0), frames (0, 0), (negative, 0), (1, 1);
// palette and texture 0 in bank 0, 1 in bank 1 (stored WAD-packed).
ft::HudSpec effect_test_hud() {
    ft::HudSpec h;
    // An icon is its id, its frame count and its first frame. The 0xFFFF id ends the list, and a
    // table without it is refused, as one of the edge cases shows.
    h.icons = {{5, 2, 0}, {0xFFFF, 0, 0}};
    // A frame is a palette index and a texture index. 0x8000 is negative as a signed 16-bit
    // number, so frame 1 is skipped with a note in each export that gets as far as the frames.
    h.frames = {{0, 0}, {0x8000, 0}, {1, 1}};
    h.palettes = {0, 0};
    // The last two numbers are the width and height as powers of two: 1, 1 gives 2 x 2 and 2, 0
    // gives 4 x 1. Both pictures have four pixels, which fits the bank size of 1028.
    h.textures = {{1024, 1, 1}, {1024, 2, 0}};
    // These are running totals, not counts per bank: bank 0 holds the indices below 1, bank 1
    // holds index 1, and the repeated 2s leave the other banks empty.
    h.palette_ends = {1, 2, 2, 2, 2};
    h.texture_ends = {1, 2, 2, 2, 2};
    h.bank_sizes = {1028, 1028, 0, 0, 0};
    return h;
}

// Holds the content of a test folder before it is written, so that a case can alter one part and
// leave the rest usable. The HUD fields have working defaults of their own; the particle and fx
// tables are filled in by effect_test_folder.
struct EffectTestFolder {
    testing::ExportTexturesLevel level = testing::export_textures_level();
    ft::HudSpec hud = effect_test_hud();
    std::optional<std::vector<uint8_t>> header;  // in place of the HUD spec's bytes
    std::optional<std::vector<uint8_t>> bank1;   // in place of the packed bank 1
    bool with_header = true;
};

EffectTestFolder effect_test_folder() {
    EffectTestFolder f;
    // Sides 2 and 1 give the 2 x 2 picture at 1024 and the 1 x 1 at 1028. The second field, 0x55,
    // is there to be found again as unk4 in the JSON.
    f.level.core.part_textures = {effect_test_record(0, 0x55, 1024, 2), effect_test_record(0, 0, 1028, 1)};
    // A whole picture, one with every field negative, one without a width.
    f.level.core.fx_textures = {effect_test_record(0, 1024, 2, 2), effect_test_record(-1, -1, -1, -1),
                                effect_test_record(0, 1024, 0, 2)};
    f.level.core.part_defs = effect_test_part_defs({0, 32, 8});
    f.level.core.set_block(ft::CoreBlockField::PartBank, effect_test_bank());
    f.level.core.set_block(ft::CoreBlockField::FxBank, effect_test_bank());
    return f;
}

// An output stream does not create directories, and the global HUD test writes into folders that
// do not exist yet.
void effect_test_put(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// The three paths are parameters because the same HUD content is stored under different names for
// a level and for the global set. Of f, only the HUD fields are read.
void write_effect_test_hud(const fs::path& header, const fs::path& bank0, const fs::path& bank1,
                           const EffectTestFolder& f) {
    // The argument of value_or is evaluated even when an override is present, so f.hud must remain
    // something hud_header_bytes can write.
    if (f.with_header) effect_test_put(header, f.header.value_or(ft::hud_header_bytes(f.hud)));
    std::vector<uint8_t> second = effect_test_bank();
    // Leaves the palette alone and turns the pixels into 12, 11, 10, 9, 8. Bank 1 then differs
    // from bank 0, and taking pixels from the wrong bank changes the exported image.
    std::reverse(second.begin() + 1024, second.end());
    effect_test_put(bank0, effect_test_bank());
    effect_test_put(bank1, f.bank1.value_or(formats::wad_pack(second)));
}

void write_effect_test_folder(const fs::path& data, const EffectTestFolder& f) {
    testing::write_export_textures_level(data, f.level);
    write_effect_test_hud(data / "levels/03/hud_header.bin", data / "levels/03/hud_bank_0.bin",
                          data / "levels/03/hud_bank_1.bin", f);
}

// Directory iteration has no fixed order, so the list is sorted before it is compared. A root that
// does not exist gives an empty list, where the iterator would throw.
std::vector<std::string> effect_test_files(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// One line per file with its path and digest, so hashing the listing covers both the names and the
// contents of the tree.
std::string effect_test_listing(const fs::path& root) {
    std::string out;
    for (const std::string& f : effect_test_files(root))
        out += f + " " + hex_lower(sha1_digest(read_file(root / f))) + "\n";
    return out;
}

TEST(EffectTextureExport, PartDefBytesCutTheBlobAtTheNextEntry) {
    formats::PartDefs d;
    d.blob = {1, 2, 3, 4, 5, 6};
    d.blob_offset = 40;
    d.blob_length = 6;
    struct Case {
        std::vector<uint32_t> offsets;
        size_t entry;
        std::vector<uint8_t> bytes;
        uint32_t base = 40;
    };
    // An entry starts at its offset minus the blob position. With base 40, offset 42 starts at
    // index 2 and, if 44 is also listed, stops before index 4, giving {3, 4}. In the last case the
    // base is -2, so offset 3 ends entry 0 at index 5. Treating the stored 0 as a position would
    // put it at index 2 and cut the result to {1, 2}.
    const std::vector<Case> cases = {
        {{0, 42}, 0, {1, 2}},                // offset 0: the blob's first byte
        {{0, 42}, 1, {3, 4, 5, 6}},          // the last entry runs to the blob end
        {{44, 42, 0}, 0, {5, 6}},            // the next start is the nearest after, not the next in order
        {{44, 42, 0}, 1, {3, 4}},
        {{30, 42}, 0, {}},                   // before the blob
        {{46, 42}, 0, {}},                   // at the blob's end
        {{45, 45}, 0, {6}},                  // an equal start does not end it
        {{0x80000000u, 42}, 0, {}},          // the difference overflows
        {{41, 0x7FFFFFFFu, 0x80000000u}, 0, {2, 3, 4, 5, 6}},  // starts past the blob are ignored
        {{0, 42}, 2, {}},                    // no such entry
        // A blob position read as negative: an empty entry's 0 still ends no other.
        {{0, 3}, 0, {1, 2, 3, 4, 5}, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        // The blob and its length stay the same for all cases; only the offsets and the base are
        // replaced.
        d.offsets = c.offsets;
        d.blob_offset = c.base;
        EXPECT_EQ(part_def_bytes(d, c.entry), c.bytes) << c.offsets.at(0) << " entry " << c.entry;
    }
}

TEST(EffectTextureExport, HudBanksByRunningTotals) {
    formats::HudBanks hud;
    // The palette totals mean bank 0 holds 0..1, bank 2 holds 2..4 and bank 4 holds 5..6, with
    // banks 1 and 3 empty. The texture totals leave bank 0 empty and put 0..2 in bank 1.
    const std::array<uint32_t, 5> palettes{2, 2, 5, 5, 7}, textures{0, 3, 3, 3, 3};
    for (size_t b = 0; b < 5; ++b)
        for (size_t k = 0; k < 4; ++k) {
            // Stores each total as a little-endian 32-bit word, the palette totals from byte 20
            // and the texture totals from byte 52.
            hud.header[20 + 4 * b + k] = static_cast<uint8_t>(palettes[b] >> (8 * k));
            hud.header[52 + 4 * b + k] = static_cast<uint8_t>(textures[b] >> (8 * k));
        }
    // The bank is the first whose total is greater than the index. Index 2 is not below the totals
    // 2 and 2 but is below 5, hence bank 2. An index equal to the last total, or beyond it,
    // belongs to no bank.
    const std::vector<std::pair<uint32_t, std::optional<uint32_t>>> palette_cases = {
        {0, 0}, {1, 0}, {2, 2}, {4, 2}, {5, 4}, {6, 4}, {7, std::nullopt}, {0xFFFFFFFFu, std::nullopt}};
    for (const auto& [x, bank] : palette_cases) EXPECT_EQ(hud_palette_bank(hud, x), bank) << x;
    const std::vector<std::pair<uint32_t, std::optional<uint32_t>>> texture_cases = {
        {0, 1}, {2, 1}, {3, std::nullopt}};
    for (const auto& [x, bank] : texture_cases) EXPECT_EQ(hud_texture_bank(hud, x), bank) << x;
}

TEST(EffectTextureExport, FixtureLevelWritesEveryImageAndTable) {
    const fs::path dir = testing::fresh_dir("effect-texture-export-fixture");
    write_effect_test_folder(dir / "data", effect_test_folder());
    ExportContext ctx(dir / "out");
    const auto r = export_level_effect_textures(dir / "data", ctx, 3);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(ctx.skipped(),
              (std::vector<std::string>{"levels/03/hud_header.bin frame 1: hud frame with negative palette or texture"}));
    const fs::path out = dir / "out/textures/levels/03";
    // File names keep the table index, so the frame after the skipped one is still 0002. The size
    // in the name is that of the picture.
    EXPECT_EQ(effect_test_files(out),
              (std::vector<std::string>{"fx/000_2x2.json", "fx/000_2x2.png", "hud/frame_0000_2x2.json",
                                        "hud/frame_0000_2x2.png", "hud/frame_0002_4x1.json", "hud/frame_0002_4x1.png",
                                        "hud/icons.json", "particle/000_2x2.json", "particle/000_2x2.png",
                                        "particle/001_1x1.json", "particle/001_1x1.png", "particle/part_defs.json"}));
    // The blob is at 28, so offset 0 runs from its start up to 32 - 28 = 4, offset 32 takes the
    // remaining two bytes, and offset 8 lies before the blob and gives an empty list.
    EXPECT_EQ(read_file(out / "particle/part_defs.json"),
              "{\n  \"header\": [3, 68, 28, 6],\n  \"offsets\": [0, 32, 8],\n  \"blob\": [9, 8, 7, 6, 5, 4],\n"
              "  \"frames_by_type\": [\n    [9, 8, 7, 6],\n    [5, 4],\n    []\n  ]\n}\n");
    // The 0xFFFF entry only marks the end and is not written as an icon.
    EXPECT_EQ(read_file(out / "hud/icons.json"),
              "{\n  \"source\": \"levels/03/hud_header.bin\",\n  \"icons\": [\n    {\n      \"id\": 5,\n"
              "      \"first_frame\": 0,\n      \"frame_count\": 2\n    }\n  ]\n}\n");
    const std::string particle = read_file(out / "particle/000_2x2.json");
    EXPECT_NE(particle.find("\"source\": \"levels/03/core_data.bin\""), std::string::npos) << particle;
    EXPECT_NE(particle.find("\"table\": \"part_textures\",\n  \"index\": 0,\n  \"entry\": {\n    \"palette\": 0,\n"
                            "    \"unk4\": 85,\n    \"texture\": 1024,\n    \"side\": 2\n  }\n}"),
              std::string::npos)
        << particle;
    const std::string fx = read_file(out / "fx/000_2x2.json");
    EXPECT_NE(fx.find("\"table\": \"fx_textures\",\n  \"index\": 0,\n  \"entry\": {\n    \"palette\": 0,\n"
                      "    \"texture\": 1024,\n    \"width\": 2,\n    \"height\": 2\n  }\n}"),
              std::string::npos)
        << fx;
    // Frame 2 takes its palette and pixels from bank 1, unpacked.
    const std::string frame = read_file(out / "hud/frame_0002_4x1.json");
    EXPECT_NE(frame.find("\"source\": \"levels/03/hud_header.bin\""), std::string::npos) << frame;
    EXPECT_NE(frame.find("\"table\": \"hud_frames\",\n  \"index\": 2,\n  \"palette\": 1,\n  \"texture\": 1,\n"
                         "  \"palette_bank\": 1,\n  \"texture_bank\": 1\n}"),
              std::string::npos)
        << frame;
    EXPECT_NE(read_file(out / "hud/frame_0000_2x2.json").find("\"palette_bank\": 0,\n  \"texture_bank\": 0\n}"),
              std::string::npos);
    // The exported tree of the fixture: a change to a writer or a rule shows here.
    const std::string listing = effect_test_listing(dir / "out");
    // The listing starts at the output root, so a file written outside the level's texture folder
    // changes the digest too. It is printed on failure to show which file differs.
    EXPECT_EQ(hex_lower(sha1_digest(listing)), "54c340b2ba205860aab296c01dd6f4a90a0a749b") << listing;
}

TEST(EffectTextureExport, LevelEdgeCases) {
    const std::string frame_note = "levels/03/hud_header.bin frame 1: hud frame with negative palette or texture";
    const std::vector<std::string> hud_files = {"hud/frame_0000_2x2.json", "hud/frame_0000_2x2.png",
                                                "hud/frame_0002_4x1.json", "hud/frame_0002_4x1.png",
                                                "hud/icons.json"};
    // Adds the five HUD files that the unchanged HUD gives, then sorts, because effect_test_files
    // returns a sorted list.
    const auto with_hud = [&](std::vector<std::string> files) {
        files.insert(files.end(), hud_files.begin(), hud_files.end());
        std::sort(files.begin(), files.end());
        return files;
    };
    // When error_code is set, files and notes are not compared. Otherwise notes must match in
    // number and order.
    struct Case {
        const char* name;
        std::function<void(EffectTestFolder&)> change;
        std::vector<std::string> files;  // below textures/levels/03/
        std::vector<std::string> notes;
        std::optional<uint8_t> error_code;
    };
    // The particle, fx and part_defs files stand or fall together: a bad particle texture removes
    // all of them but leaves the HUD output. The reverse holds for a HUD header that does not
    // parse. The 179-byte header is one byte short of the 0xb4 = 180 that are read.
    const std::vector<Case> cases = {
        {"no particle textures", [](auto& f) { f.level.core.part_textures.clear(); },
         with_hud({"fx/000_2x2.json", "fx/000_2x2.png", "particle/part_defs.json"}), {frame_note}, std::nullopt},
        // The loader refuses the whole bank set over one texture, so the set is noted once.
        {"no part_bank block", [](auto& f) { f.level.core.set_word(100, 0); }, with_hud({}),
         {"level 03 particle textures: level core has no part_bank block", frame_note}, std::nullopt},
        {"a particle texture with a negative offset",
         [](auto& f) { f.level.core.part_textures[1] = effect_test_record(0, 0, -4, 1); }, with_hud({}),
         {"level 03 particle textures: bank texture with negative offset or size", frame_note}, std::nullopt},
        {"every fx texture with a negative field",
         [](auto& f) {
             // Each record has a negative field and is passed over, so the cleared fx_bank word is
             // expected to cause no note.
             f.level.core.fx_textures = {effect_test_record(-1, 1024, 2, 2), effect_test_record(0, -1, 2, 2)};
             f.level.core.set_word(104, 0);  // and no fx_bank block to look up
         },
         with_hud({"particle/000_2x2.json", "particle/000_2x2.png", "particle/001_1x1.json", "particle/001_1x1.png",
                   "particle/part_defs.json"}),
         {frame_note}, std::nullopt},
        {"an icon list that starts with its end",
         [](auto& f) { f.hud.icons = {{0xFFFF, 3, 1}, {7, 1, 0}, {0xFFFF, 0, 0}}; }, {}, {frame_note}, std::nullopt},
        {"a HUD header of 179 bytes", [](auto& f) { f.header = std::vector<uint8_t>(179, 0); },
         {"fx/000_2x2.json", "fx/000_2x2.png", "particle/000_2x2.json", "particle/000_2x2.png",
          "particle/001_1x1.json", "particle/001_1x1.png", "particle/part_defs.json"},
         {"levels/03/hud_header.bin: read out of bounds for hud header at 0x0 (+0xb4) in a 0xb3-byte buffer"},
         std::nullopt},
        {"a HUD that does not parse", [](auto& f) { f.hud.icons = {{5, 2, 0}}; },
         {"fx/000_2x2.json", "fx/000_2x2.png", "particle/000_2x2.json", "particle/000_2x2.png",
          "particle/001_1x1.json", "particle/001_1x1.png", "particle/part_defs.json"},
         {"levels/03/hud_header.bin: hud icon table has no 0xffff terminator"}, std::nullopt},
        {"no HUD header file", [](auto& f) { f.with_header = false; }, {}, {}, kRead},
        {"a damaged WAD bank",
         [](auto& f) {
             // The buffer begins with the WAD letters but holds no valid packed data, so it must
             // be reported as damaged. The next case has a bank without those letters, which is
             // used as it stands.
             std::vector<uint8_t> bad(32, 0);
             bad[0] = 'W', bad[1] = 'A', bad[2] = 'D', bad[3] = 0xFF;
             f.bank1 = bad;
         },
         {}, {}, kDamaged},
        {"a plain bank as the game reads it", [](auto& f) { f.bank1 = effect_test_bank(); },
         with_hud({"fx/000_2x2.json", "fx/000_2x2.png", "particle/000_2x2.json", "particle/000_2x2.png",
                   "particle/001_1x1.json", "particle/001_1x1.png", "particle/part_defs.json"}),
         {frame_note}, std::nullopt},
    };
    for (const Case& c : cases) {
        const fs::path dir = testing::fresh_dir(std::string("effect-texture-export-edges-") + c.name);
        // Built anew for each case, so a change made by one cannot leak into the next.
        EffectTestFolder f = effect_test_folder();
        c.change(f);
        write_effect_test_folder(dir / "data", f);
        ExportContext ctx(dir / "out");
        const auto r = export_level_effect_textures(dir / "data", ctx, 3);
        if (c.error_code) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().code, *c.error_code) << c.name << ": " << r.error().message;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
        EXPECT_EQ(ctx.skipped(), c.notes) << c.name;
        // The file list of this case is left empty because only icons.json matters: the first id
        // is already 0xFFFF, so the icon with id 7 behind it must not be listed.
        if (c.name == std::string("an icon list that starts with its end")) {
            EXPECT_NE(read_file(dir / "out/textures/levels/03/hud/icons.json").find("\"icons\": []"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(effect_test_files(dir / "out/textures/levels/03"), c.files) << c.name;
    }
}

TEST(EffectTextureExport, GlobalHudUsesTheGlobalBankFiles) {
    const fs::path dir = testing::fresh_dir("effect-texture-export-global");
    const fs::path data = dir / "data";
    // A default EffectTestFolder is enough here, since no level core is written and the HUD
    // defaults are complete.
    write_effect_test_hud(data / "global/hud_header.bin", data / "global/hud_banks/000.bin",
                          data / "global/hud_banks/001.bin", EffectTestFolder{});
    ExportContext ctx(dir / "out");
    const auto r = export_hud_textures(data, ctx);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(ctx.skipped(),
              (std::vector<std::string>{"global/hud_header.bin frame 1: hud frame with negative palette or texture"}));
    // The same five HUD files as for a level, but directly under textures/global/hud.
    EXPECT_EQ(effect_test_files(dir / "out"),
              (std::vector<std::string>{"textures/global/hud/frame_0000_2x2.json",
                                        "textures/global/hud/frame_0000_2x2.png",
                                        "textures/global/hud/frame_0002_4x1.json",
                                        "textures/global/hud/frame_0002_4x1.png", "textures/global/hud/icons.json"}));
    // The source names the global header, which shows that the path is passed through and not
    // fixed to a level.
    EXPECT_TRUE(read_file(dir / "out/textures/global/hud/icons.json")
                    .starts_with("{\n  \"source\": \"global/hud_header.bin\",\n"));
    EXPECT_NE(read_file(dir / "out/textures/global/hud/frame_0002_4x1.json")
                  .find("\"source\": \"global/hud_header.bin\""),
              std::string::npos);
    // The global set has no level bank files: a missing 001.bin ends the item.
    fs::remove(data / "global/hud_banks/001.bin");
    ExportContext again(dir / "again");
    const auto missing = export_hud_set(data, again, "global/hud_header.bin", "textures/global/hud",
                                        [](size_t n) { return "global/hud_banks/" + std::to_string(n) + ".bin"; });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, kRead);
}

}  // namespace
}  // namespace qz::extract
