/*
 * Exports a fixture level's textures as indexed PNG files with JSON sidecars and checks them
 * against two independent decoders: libpng reads the files back, and the formats library decodes
 * the same level data. Smaller tests cover the parts underneath: palette order and alpha, sidecar
 * keys, file names, raw pixel and palette lookup, and the comparison that has to pass before
 * anything is written. The edge cases alter a copy of the fixture level first, then export it and
 * load the texture table from the same data.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qz-extract/src/export/textures.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_textures.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// libpng's own RGBA of a PNG file: palette and tRNS applied by the reader.
std::vector<uint8_t> textures_test_libpng_rgba(const fs::path& p, uint32_t& width, uint32_t& height) {
    // On failure the result is empty and width and height keep what the caller put there, so
    // callers start them at 0 and a failed read shows up as a mismatch.
    const std::string bytes = read_file(p);
    png_image image{};
    // libpng refuses the structure unless its version is set and the rest is zero, which the
    // braces above take care of.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    // The format is chosen after the header is read, because that step fills in the file's own
    // format. It must come before the buffer is sized, since PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which is how the loader's pictures are
    // compared. No background is needed because the alpha channel is kept.
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return out;
}

// Paths use forward slashes and are sorted, so the result can be compared directly with a fixed
// list. A root that was not created counts as empty.
std::vector<std::string> textures_test_files(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the compact form without spaces or line breaks, which the expected strings below rely on;
// the sidecar files themselves are indented.
std::string textures_test_json(const JsonValue& v) {
    std::string out;
    json_write(v, out, false, 0, 0);
    return out;
}

// Kept in sorted order, because it is compared with a sorted listing and also sets the order of
// the pinned digest. The plain PNG is the full-size image, and mip numbers start at 1.
const std::vector<std::string> kTexturesTestFixtureFiles = {
    "textures/levels/03/billboard/0012_4x4.json",     "textures/levels/03/billboard/0012_4x4.mip1.png",
    "textures/levels/03/billboard/0012_4x4.png",      "textures/levels/03/moby/000_4x2_t2.json",
    "textures/levels/03/moby/000_4x2_t2.png",         "textures/levels/03/sky/01_4x2.json",
    "textures/levels/03/sky/01_4x2.png",              "textures/levels/03/tfrag/000_8x8_t4.json",
    "textures/levels/03/tfrag/000_8x8_t4.mip1.png",   "textures/levels/03/tfrag/000_8x8_t4.mip2.png",
    "textures/levels/03/tfrag/000_8x8_t4.mip3.png",   "textures/levels/03/tfrag/000_8x8_t4.png",
};

TEST(TextureExport, PaletteUndoesTheStoredOrderAndScalesAlpha) {
    // Stored entry j holds red j; alphas chosen per entry.
    std::vector<uint8_t> clut(1024, 0);
    // With red equal to the stored position, the red of an output colour tells which stored entry
    // it came from.
    for (uint32_t j = 0; j < 256; ++j) clut[4 * j] = static_cast<uint8_t>(j);
    struct AlphaCase {
        uint32_t stored_entry;
        uint8_t alpha;
        uint32_t want;
    };
    // Entries 0 to 5 lie outside the swapped ranges, so their linear and stored positions are the
    // same. Alpha is doubled below 0x80 and capped at 255 from there on: 0x7F gives 254, 0x80
    // gives 255.
    const AlphaCase alphas[] = {{0, 0x7F, 254}, {1, 0x80, 255}, {2, 0, 0}, {3, 0xFF, 255}, {4, 0x01, 2}, {5, 0x40, 128}};
    for (const AlphaCase& c : alphas) clut[4 * c.stored_entry + 3] = c.alpha;
    const std::array<uint32_t, 256> p = clut_linear_palette(clut);
    for (const AlphaCase& c : alphas) EXPECT_EQ(p[c.stored_entry] >> 24, c.want) << c.stored_entry;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t in_run = i % 32;
        // In each run of 32 entries, 8 to 15 and 16 to 23 change places. Linear entry 40 is the
        // 8th of its run and so comes from stored entry 48, and linear entry 48 comes from 40.
        uint32_t stored = i;
        if (in_run >= 8 && in_run < 16) stored = i + 8;
        if (in_run >= 16 && in_run < 24) stored = i - 8;
        EXPECT_EQ(p[i] & 0xFF, stored) << i;
    }
    // Packed as the PNG writer takes it: red low, then green, blue, alpha.
    std::vector<uint8_t> one(1024, 0);
    one[0] = 1, one[1] = 2, one[2] = 3, one[3] = 0x80;
    EXPECT_EQ(clut_linear_palette(one)[0], 0xFF030201u);
}

TEST(TextureExport, SidecarKeysAndSizes) {
    std::vector<uint8_t> clut(1024, 0);
    // Marks the first and last palette bytes, so the hex string proves that the palette is written
    // whole and in stored order.
    clut[0] = 0xAB, clut[1023] = 0x05;
    const std::vector<uint8_t> pixels(100 * 64, 0);
    struct Case {
        uint32_t w, h;
        const char* gs;
    };
    // tw and th are base-2 logarithms rounded down: 100 gives 6 and 3 gives 1. A size of 0 has no
    // logarithm and is written as 0.
    const Case cases[] = {
        {1, 64, R"("tw":0,"th":6})"},
        {64, 1, R"("tw":6,"th":0})"},
        {100, 3, R"("tw":6,"th":1})"},
        {0, 0, R"("tw":0,"th":0})"},
    };
    for (const Case& c : cases) {
        // The raw texture refers to pixels and clut without copying them, so both have to outlive
        // it.
        const formats::RawTexture raw{pixels, clut, c.w, c.h};
        const std::string j = textures_test_json(texture_sidecar_json(raw, "levels/03/core_data.bin"));
        EXPECT_TRUE(j.ends_with(std::string(R"("gs":{"psm":"PSMT8","cpsm":"PSMCT32","csm":"CSM1","tcc":1,)"
                                             R"("tfx":"MODULATE",)") +
                                c.gs + "}"))
            << j;
        EXPECT_TRUE(j.starts_with(R"({"source":"levels/03/core_data.bin","width":)" + std::to_string(c.w) +
                                  R"(,"height":)" + std::to_string(c.h) + R"(,"png":"8-bit indexed;)"))
            << j;
        // 1024 bytes are 2048 hex digits: ab, 2044 zeros and 05.
        const std::string hex = "\"clut_csm1\":\"ab" + std::string(2044, '0') + "05\"";
        EXPECT_NE(j.find(R"(,"alpha":{"ps2_opaque":128,"png_from_ps2":"a < 0x80 ? 2a : 255","note":)"),
                  std::string::npos);
        EXPECT_NE(j.find(hex + ",\"gs\":"), std::string::npos) << c.w;
    }
}

TEST(TextureExport, NamesOfTheFiles) {
    formats::LevelTexture t;
    t.list = 2;
    t.index = 7;
    // Little-endian fields: a 32-bit offset, then 16-bit width 64, height 32 and type 0xFFFF. The
    // type is signed, so the name ends in t-1.
    t.record.bytes = {0, 0, 0, 0, 64, 0, 32, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(texture_file_stem(t), "tie/007_64x32_t-1");
    // Indices are padded to three digits but not cut, so 1234 keeps all four.
    t.index = 1234;
    t.list = 3;
    EXPECT_EQ(texture_file_stem(t), "shrub/1234_64x32_t-1");
    t.kind = formats::LevelTextureKind::Billboard;
    t.list = formats::kBillboardList;
    t.class_id = 5;
    // A billboard record starts directly with width and height, and its name uses the class id,
    // padded to four digits, in place of the index.
    t.record.bytes = {16, 0, 8, 0};
    EXPECT_EQ(texture_file_stem(t), "billboard/0005_16x8");
    EXPECT_EQ(sky_texture_stem(3, 32, 16), "sky/03_32x16");
    EXPECT_EQ(sky_texture_stem(123, 1, 2), "sky/123_1x2");
    EXPECT_EQ(replace_png_suffix("a/b.png", ".mip2.png"), "a/b.mip2.png");
    // A .png inside a folder name is replaced as well, so the folders in these paths must not
    // contain it.
    EXPECT_EQ(replace_png_suffix("a.png/b.png", ".json"), "a.json/b.json");
    EXPECT_EQ(replace_png_suffix("a/b.pn", ".json"), "a/b.pn");
}

TEST(TextureExport, FixtureLevelWritesEveryTextureAsTheLoaderSeesIt) {
    const fs::path dir = testing::fresh_dir("texture-export-fixture");
    const fs::path data = testing::write_export_textures_folder(dir / "data");
    ExportContext ctx(dir / "out");
    const auto r = export_level_textures(data, ctx, 3);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(textures_test_files(dir / "out"), kTexturesTestFixtureFiles);
    // A sky texture that cannot be decoded is noted and skipped, and sky texture 1 is still
    // written.
    EXPECT_EQ(ctx.skipped(), (std::vector<std::string>{"level 03 sky texture 0: sky texture with no pixels"}));

    // Every image, mip levels included, reads back through libpng as the loader decodes it.
    auto core = read_level_core(data, 3);
    ASSERT_TRUE(core.ok());
    auto decoded = formats::read_level_textures(core->header, core->core, core->gs_ram);
    ASSERT_TRUE(decoded.ok());
    std::vector<std::pair<std::string, formats::RgbaPicture>> want;
    for (const auto& t : *decoded) {
        const std::string png = "textures/levels/03/" + texture_file_stem(t) + ".png";
        want.push_back({png, t.image});
        // List 0 has its mip levels described in the level's own blocks, while billboards keep
        // theirs in GS memory.
        auto mips = t.list == 0 ? formats::read_mip_textures(core->header.blocks, core->core, core->gs_ram, t.record)
                                : formats::read_billboard_mip_pictures(core->gs_ram, t.record);
        // List 1 has no mip levels, and what the billboard reader made of its record means
        // nothing. The skip therefore has to come before the result is asserted.
        if (t.list == 1) continue;
        ASSERT_TRUE(mips.ok());
        // Level 0 is the full-size image that is already in the list.
        for (size_t n = 1; n < mips->size(); ++n)
            want.push_back({replace_png_suffix(png, ".mip" + std::to_string(n) + ".png"), (*mips)[n]});
    }
    // Four tfrag images, one moby and two billboard images. The written sky PNG is not among them,
    // since this reader does not return sky textures.
    EXPECT_EQ(want.size(), 7u);
    for (const auto& [rel, picture] : want) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(textures_test_libpng_rgba(dir / "out" / rel, w, h), picture.rgba) << rel;
        EXPECT_EQ(w, picture.width) << rel;
        EXPECT_EQ(h, picture.height) << rel;
    }

    const std::string tfrag = read_file(dir / "out/textures/levels/03/tfrag/000_8x8_t4.json");
    // The mips key comes last and lists bare file names, which resolve next to the sidecar.
    EXPECT_TRUE(tfrag.ends_with("\"gs_ram_blocks\": \"palette, mipmap and pad are 0x100-byte blocks of "
                                "levels/03/gs_ram.bin\",\n  \"mips\": [\"000_8x8_t4.mip1.png\", "
                                "\"000_8x8_t4.mip2.png\", \"000_8x8_t4.mip3.png\"]\n}\n"))
        << tfrag;
    EXPECT_NE(tfrag.find("\"table\": \"tfrag\",\n  \"index\": 0,\n  \"entry\": {\n    \"data_offset\": 0,\n"
                         "    \"width\": 8,\n    \"height\": 8,\n    \"ty\": 4,\n    \"palette\": 0,\n"
                         "    \"mipmap\": 8,\n    \"pad\": 9\n  },"),
              std::string::npos)
        << tfrag;
    const std::string moby = read_file(dir / "out/textures/levels/03/moby/000_4x2_t2.json");
    // A texture without mip levels leaves the key out instead of writing an empty list.
    EXPECT_EQ(moby.find("\"mips\""), std::string::npos);
    EXPECT_NE(moby.find("\"data_offset\": 80,"), std::string::npos) << moby;
    const std::string billboard = read_file(dir / "out/textures/levels/03/billboard/0012_4x4.json");
    EXPECT_NE(billboard.find("\"source\": \"levels/03/gs_ram.bin\""), std::string::npos);
    // max_mip is 2, but mip2 and mip3 hold the negative offset -32768, so a single mip file is
    // listed. The offsets are the stored numbers, not byte positions.
    EXPECT_TRUE(billboard.ends_with(
        "\"table\": \"billboard\",\n  \"shrub_class_index\": 0,\n  \"o_class\": 12,\n  \"billboard\": {\n"
        "    \"width\": 4,\n    \"height\": 4,\n    \"max_mip\": 2,\n    \"palette_offset\": 4,\n"
        "    \"texture_offset\": 10,\n    \"mip1\": 11,\n    \"mip2\": -32768,\n    \"mip3\": -32768\n  },\n"
        "  \"mips\": [\"0012_4x4.mip1.png\"]\n}\n"))
        << billboard;
    const std::string sky = read_file(dir / "out/textures/levels/03/sky/01_4x2.json");
    EXPECT_NE(sky.find("\"table\": \"sky\",\n  \"index\": 1,\n  \"def\": {\n    \"palette_offset\": "),
              std::string::npos)
        << sky;
    for (const std::string& rel : kTexturesTestFixtureFiles) {
        if (!rel.ends_with(".json")) continue;
        const std::string command = "python3 -m json.tool '" + (dir / "out" / rel).string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << rel;
    }

    // The table names exactly the written images; the sky part is empty
    // because one sky texture cannot be decoded.
    auto table = load_level_texture_table(*core);
    ASSERT_TRUE(table.ok()) << table.error();
    using K = TextureKind;
    // Keys are the kind and the index within its table. The billboard is found under 0, although
    // its file is named after class 12.
    EXPECT_EQ(table->textures, (std::map<std::pair<K, uint32_t>, TextureRef>{
                                   {{K::Tfrag, 0}, {"textures/levels/03/tfrag/000_8x8_t4.png", true}},
                                   {{K::Moby, 0}, {"textures/levels/03/moby/000_4x2_t2.png", true}},
                                   {{K::Billboard, 0}, {"textures/levels/03/billboard/0012_4x4.png", false}},
                               }));
    EXPECT_TRUE(table->sky.empty());

    // The export tree, pinned.
    std::string tree;
    // One digest covers names and contents together. When it differs, the printed tree shows which
    // file's own digest changed.
    for (const std::string& rel : kTexturesTestFixtureFiles) tree += rel + " " + testing::sha1sum_of(dir / "out" / rel) + "\n";
    EXPECT_EQ(hex_lower(sha1_digest(tree)), "fec168319c4c90327cc6fb2cc6cc06023fbf2f3c")
        << tree;
}

// The level variants: what is written, noted or returned.
TEST(TextureExport, LevelEdgeCases) {
    // The advice that ends the message of the damaged-level error below; it is part of the text
    // that is compared.
    const std::string verify = "; run `quelm-extract verify` and re-extract";
    // change edits the fixture level before it is written. When error is set, the export has to
    // fail with exactly that error and leave no files; otherwise the other fields are compared.
    // sky_table is the number of sky entries the loaded table should hold.
    struct Case {
        const char* name;
        std::function<void(testing::ExportTexturesLevel&)> change;
        std::vector<std::string> sky_files;  // below textures/levels/03/sky/
        std::vector<std::string> notes;
        std::optional<ExtractError> error;
        size_t sky_table = 0;
    };
    // A missing textures block ends the export, while a missing or unreadable sky only costs the
    // sky images. In the first case one sky PNG is written, yet the table holds no sky entries,
    // because one undecodable sky texture empties that part.
    const std::vector<Case> cases = {
        {"the fixture", {}, {"01_4x2.json", "01_4x2.png"},
         {"level 03 sky texture 0: sky texture with no pixels"}, std::nullopt},
        {"no textures block", [](auto& l) { l.core.set_word(96, 0); }, {}, {},
         xerr("levels/03/core_data.bin: level core has no textures block" + verify, kDamaged)},
        {"no sky block", [](auto& l) { l.core.set_word(16, 0); }, {}, {}, std::nullopt},
        {"every sky texture with pixels",
         [](auto& l) {
             formats::world_test::SkySpec sky;
             const auto palette = formats::testing::console_palette(testing::export_textures_colours());
             sky.textures.push_back({2, 2, {0, 1, 2, 3}, palette});
             sky.textures.push_back({1, 1, {1}, palette});
             l.core.set_block(formats::testing::CoreBlockField::Sky, formats::world_test::build_sky(sky));
         },
         {"00_2x2.json", "00_2x2.png", "01_1x1.json", "01_1x1.png"}, {}, std::nullopt, 2},
        {"a sky the reader refuses",
         [](auto& l) { l.core.set_block(formats::testing::CoreBlockField::Sky, std::vector<uint8_t>(8, 0)); }, {},
         {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const fs::path dir = testing::fresh_dir(std::string("texture-export-edges-") + c.name);
        testing::ExportTexturesLevel level = testing::export_textures_level();
        // The fixture case has no change, and calling an empty std::function would throw.
        if (c.change) c.change(level);
        testing::write_export_textures_level(dir / "data", level);
        ExportContext ctx(dir / "out");
        const auto r = export_level_textures(dir / "data", ctx, 3);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error(), *c.error) << c.name;
            EXPECT_TRUE(textures_test_files(dir / "out").empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
        EXPECT_EQ(textures_test_files(dir / "out/textures/levels/03/sky"), c.sky_files) << c.name;
        auto core = read_level_core(dir / "data", 3);
        ASSERT_TRUE(core.ok());
        auto table = load_level_texture_table(*core);
        ASSERT_TRUE(table.ok());
        EXPECT_EQ(table->sky.size(), c.sky_table) << c.name;
        // The reader's own wording is left open here: one note with the right prefix is enough, so
        // this case's empty notes list is not compared. The std::string makes this a comparison of
        // text and not of pointers.
        if (c.name == std::string("a sky the reader refuses")) {
            ASSERT_EQ(ctx.skipped().size(), 1u);
            EXPECT_TRUE(ctx.skipped()[0].starts_with("level 03 sky: ")) << ctx.skipped()[0];
        } else {
            EXPECT_EQ(ctx.skipped(), c.notes) << c.name;
        }
    }
}

// The writer compares its indexed image, expanded to RGBA, with the decode it is handed, and
// refuses on any difference in content or length.
TEST(TextureExport, AnImageThatDiffersFromTheLoaderIsNotWritten) {
    const fs::path dir = testing::fresh_dir("texture-export-loader-check");
    ExportContext ctx(dir / "out");
    const auto palette = formats::testing::console_palette(testing::export_textures_colours());
    const std::vector<uint8_t> pixels = {0, 1, 2, 9};
    const formats::RawTexture raw{pixels, palette, 2, 2};
    auto rgba = decode_raw_texture(raw);
    ASSERT_TRUE(rgba.ok());
    const JsonValue sidecar = texture_sidecar_json(raw, "x");
    const std::string error = "textures/a.png: indexed export differs from the loader's decode";
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // Flipping a bit changes the byte whatever its value was. The two resized cases leave the
    // remaining bytes equal, so the lengths have to be compared too.
    const Case cases[] = {
        {"one alpha byte", [](auto& b) { b[3] ^= 1; }},
        {"the last byte", [](auto& b) { b.back() ^= 0x80; }},
        {"one pixel short", [](auto& b) { b.resize(b.size() - 4); }},
        {"one byte long", [](auto& b) { b.push_back(0); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = rgba->rgba;
        c.change(bad);
        EXPECT_EQ(write_texture_png(ctx, "textures/a.png", raw, bad, sidecar).error(), xerr(error, kInternal)) << c.name;
        // The comparison has to come before any output, so not even the folder may exist after a
        // refusal.
        EXPECT_FALSE(fs::exists(dir / "out")) << c.name;
    }
    // The same context is used again, so earlier refusals must not keep a matching image from
    // being written. The sidecar is written next to the PNG under the same stem.
    ASSERT_TRUE(write_texture_png(ctx, "textures/a.png", raw, rgba->rgba, sidecar).ok());
    EXPECT_EQ(textures_test_files(dir / "out"), (std::vector<std::string>{"textures/a.json", "textures/a.png"}));
}

struct TexturesTestEntryCase {
    const char* name;
    formats::Record16 entry;
};

TEST(TextureExport, RawReadersAndTheirErrors) {
    // Eight blocks of 256 bytes. A palette takes 1024 bytes, so block 4 is the last one where it
    // can start.
    const std::vector<uint8_t> gs(8 * 256, 1);
    const std::vector<uint8_t> core(64, 2);
    // The textures block covers bytes 16 to 47 of a 64-byte core, which leaves room behind it to
    // tell the block's end from the core's.
    const std::vector<formats::CoreBlock> blocks = {{"textures", 16, 32}};
    const auto entry = [](int32_t off, int16_t w, int16_t h, int16_t pal) {
        return formats::testing::texture_entry(off, w, h, 1, pal);
    };
    // Both ranges end exactly at their limit: 4 by 6 pixels from 16 + 8 = 24 up to 48, and the
    // palette from 4 * 256 = 1024 up to 2048.
    auto ok = read_level_texture_raw(blocks, core, gs, entry(8, 4, 6, 4));
    ASSERT_TRUE(ok.ok());
    // Comparing addresses shows that the result points into the caller's buffers, so those have to
    // stay alive as long as it is used.
    EXPECT_EQ(ok->pixels.data(), core.data() + 24);
    EXPECT_EQ(ok->pixels.size(), 24u);
    EXPECT_EQ(ok->palette.data(), gs.data() + 1024);
    EXPECT_EQ(ok->palette.size(), 1024u);
    // Offset 9 ends one byte past the textures block but still inside the core, so the block's own
    // size has to be the limit.
    EXPECT_EQ(read_level_texture_raw(blocks, core, gs, entry(9, 4, 6, 4)).error().label, std::string("texture pixels"));
    EXPECT_EQ(read_level_texture_raw(blocks, core, gs, entry(0, 4, 6, 5)).error().label, std::string("texture palette"));
    EXPECT_EQ(read_level_texture_raw({}, core, gs, entry(0, 4, 6, 4)).error().message(),
              "level core has no textures block");
    // These entries are refused before any range is worked out, so all four give the same message
    // and not a range label.
    for (const TexturesTestEntryCase& c : std::initializer_list<TexturesTestEntryCase>{
             {"no width", entry(0, 0, 6, 4)}, {"no height", entry(0, 4, 0, 4)}, {"negative offset", entry(-1, 4, 6, 4)},
             {"negative palette", entry(0, 4, 6, -1)}})
        EXPECT_EQ(read_level_texture_raw(blocks, core, gs, c.entry).error().message(), "texture entry has no pixels")
            << c.name;
    EXPECT_EQ(read_billboard_raw(gs, formats::testing::billboard_entry(0, 2, 1, 0, {0, 0, 0, 0})).error().message(),
              "billboard has no texture");

    // The pixel offset is passed unsigned so that 0x8000 can be written directly; the reader takes
    // the stored 16 bits as signed, which makes it negative.
    const auto bb = [](int16_t pal, uint16_t pix) { return formats::testing::billboard_entry(4, 2, 1, pal, {pix, 0, 0, 0}); };
    auto b = read_billboard_raw(gs, bb(0, 7));
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b->pixels.data(), gs.data() + 7 * 256);
    EXPECT_EQ(b->pixels.size(), 8u);
    EXPECT_EQ(b->width, 4u);
    EXPECT_EQ(b->height, 2u);
    EXPECT_EQ(read_billboard_raw(gs, bb(-1, 0)).error().message(), "negative billboard gs_ram offset");
    EXPECT_EQ(read_billboard_raw(gs, bb(0, 0x8000)).error().message(), "negative billboard gs_ram offset");
    // Block 8 starts at 2048, exactly the end of the memory, so not one of the 8 pixels fits. A
    // palette at block 5 would need bytes up to 2304.
    EXPECT_EQ(read_billboard_raw(gs, bb(0, 8)).error().label, std::string("billboard pixels"));
    EXPECT_EQ(read_billboard_raw(gs, bb(5, 0)).error().label, std::string("billboard palette"));
}

}  // namespace
}  // namespace qz::extract
