/*
 * Builds in memory the files a second-game front end is read from, plus separate pieces for armour
 * and gameplay data. The smaller writers each lay out one block, part or file and return its
 * bytes. kep2_front_end_files joins them: it fills the blob's parts, packs them, places the
 * results in sector files and only then writes the header, which needs the sector positions those
 * steps return. Table offsets are computed from running sizes, so the bytes have to be appended in
 * the order in which the tables count them. No state is kept between calls.
 */
#include "qz-formats/tests/support/kep2_writers.hpp"

#include <algorithm>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::formats::testing {

using test::ByteWriter;

// The size word counts itself, so an 8-byte body is preceded by 12. Only the bodies passed in are
// written; the caller supplies all nine.
std::vector<uint8_t> kep2_hdr_from_bodies(std::span<const std::vector<uint8_t>> bodies) {
    ByteWriter w;
    for (const auto& body : bodies) w.u32(uint32_t(body.size() + 4)).raw(body);
    return w.bytes;
}

std::vector<uint8_t> kep2_movie_block_body(std::span<const std::pair<uint32_t, uint32_t>> movies) {
    ByteWriter w;
    // With the 4-byte size word that kep2_hdr_from_bodies puts in front, 12 zeros bring entry 0 to
    // block offset 16. The 8 zeros after each pair keep the entries 16 bytes apart.
    w.zeros(12);
    for (const auto& [start, size] : movies) w.u32(start).u32(size).zeros(8);
    return w.bytes;
}

std::vector<uint8_t> kep2_misc_block_body(std::span<const std::pair<uint32_t, uint32_t>> entries) {
    ByteWriter w;
    w.zeros(4);
    for (const auto& [start, count] : entries) w.u32(start).u32(count);
    return w.bytes;
}

std::vector<uint8_t> kep2_gui_block_body(uint32_t start, uint32_t count) {
    ByteWriter w;
    w.zeros(4940).u32(start).u32(count);
    return w.bytes;
}

std::vector<uint8_t> kep2_hdr_bytes(const Kep2HdrSpec& spec) {
    std::vector<std::vector<uint8_t>> bodies{kep2_movie_block_body(spec.movies), kep2_misc_block_body(spec.misc),
                                             kep2_gui_block_body(spec.gui.first, spec.gui.second)};
    while (bodies.size() < 8) bodies.emplace_back(8, 0);
    // The fill-up to eight bodies has to come first, since this one becomes block 8 by being
    // pushed last. Without entries a second zero word brings it to 8 bytes.
    ByteWriter armour;
    armour.u32(0);
    for (const auto& e : spec.armour) armour.u32(e[0]).u32(e[1]).u32(e[2]).u32(e[3]);
    if (spec.armour.empty()) armour.u32(0);
    bodies.push_back(std::move(armour.bytes));
    return kep2_hdr_from_bodies(bodies);
}

std::vector<uint8_t> kep2_moby_instances_section(std::span<const MobyInstanceFields> mobys,
                                                 std::array<uint32_t, 4> extra) {
    ByteWriter w;
    w.u32(uint32_t(mobys.size())).zeros(12);
    for (const MobyInstanceFields& m : mobys) {
        // The first-game record's own size word (bytes 0 to 3) is dropped in favour of 136, and
        // `extra` goes in at 16: 4 + 12 + 16 + 104 = 136.
        const std::vector<uint8_t> first = moby_instance_bytes(m);
        w.u32(136).raw(std::span(first).subspan(4, 12));
        for (uint32_t e : extra) w.u32(e);
        w.raw(std::span(first).subspan(16));
    }
    return w.bytes;
}

void kep2_append_gameplay_section(std::vector<uint8_t>& gameplay, size_t word, std::span<const uint8_t> section) {
    ByteWriter w{gameplay};
    w.align(16);
    // The size equals the section's start only here, after the padding and before the section is
    // appended: a 100-byte file is padded to 112, and 112 is stored. `word` counts 32-bit words,
    // hence the 4.
    w.put_u32(4 * word, uint32_t(w.size()));
    w.raw(section);
    gameplay = std::move(w.bytes);
}

std::vector<uint8_t> kep2_armour_wad(size_t textures) {
    std::vector<Rgba> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), 0, 0, 0x80};
    const auto palette = console_palette(colours);
    std::vector<std::vector<uint8_t>> images;
    for (size_t i = 0; i < textures; ++i) {
        const uint8_t pixels[] = {uint8_t(i), uint8_t(i + 1)};
        images.push_back(pif2_image(2, 1, palette, pixels));
    }
    ByteWriter w;
    w.u32(0).u32(8);
    // Eight bytes are written so far, so 2,040 zeros follow and the textures begin exactly at
    // sector 1.
    w.zeros(2048 - w.size());
    w.raw(armour_textures_bytes(images));
    return w.bytes;
}

std::vector<uint8_t> kep2_boot_elf(std::span<const Kep2BootSegmentSpec> segments) {
    constexpr uint32_t header = 52;
    constexpr uint32_t entry = 32;
    ByteWriter w;
    w.raw({0x7F, 'E', 'L', 'F', 1, 1, 1}).pad_to(16);
    w.u16(2).u16(8).u32(1).u32(0).u32(header).u32(0).u32(0);  // type, machine, version, entry, phoff, shoff, flags
    // Header size, program header size and count, then the section header size with a count of 0.
    // With these 12 bytes the file header reaches 52, the offset given as phoff.
    w.u16(header).u16(entry).u16(uint16_t(segments.size())).u16(40).u16(0).u16(0);
    // Data starts after the whole program header table: at 84 with one segment, at 116 with two.
    // The data is later written unpadded and in the same order, which keeps these offsets right.
    uint32_t data_at = header + entry * uint32_t(segments.size());
    for (const auto& s : segments) {
        const auto size = uint32_t(s.data.size());
        w.u32(s.type).u32(data_at).u32(s.address).u32(s.address).u32(size);
        w.u32(s.mem_size ? s.mem_size : size).u32(7).u32(16);
        data_at += size;
    }
    for (const auto& s : segments) w.raw(s.data);
    return w.bytes;
}

std::vector<uint8_t> kep2_front_end_blob(std::span<const std::vector<uint8_t>> parts) {
    ByteWriter w;
    // The table has room for 13 entries however few parts come, so part 0 starts at 104. Entries
    // without a part stay zero, and parts past the thirteenth are left out.
    w.zeros(8 * 13);
    auto at = uint32_t(w.size());
    for (size_t i = 0; i < parts.size() && i < 13; ++i) {
        w.put_u32(8 * i, at);
        w.put_u32(8 * i + 4, uint32_t(parts[i].size()));
        at += uint32_t(parts[i].size());
    }
    for (size_t i = 0; i < parts.size() && i < 13; ++i) w.raw(parts[i]);
    return w.bytes;
}

std::vector<uint8_t> kep2_palette_texture_part(std::span<const Kep2PaletteTextureSpec> textures) {
    const auto count = uint32_t(textures.size());
    ByteWriter w;
    w.u32(16).u32(count).u32(16).u32(16 * count);
    // Data base: 16 + 16 × count, right after the table.
    ByteWriter data;
    for (const auto& t : textures) {
        // Each offset is the data size just before the append, counted from the data base. With a
        // 1,024-byte palette and 256 × 256 indices, texture 0 has its palette at 0 and its pixels
        // at 1,024, and texture 1's palette is at 66,560.
        w.u32(uint32_t(data.size()));
        data.raw(t.palette);
        w.u32(uint32_t(data.size())).i32(t.width).i32(t.height);
        data.raw(t.indices);
    }
    w.raw(data.bytes);
    return w.bytes;
}

std::vector<uint8_t> kep2_picture_bytes(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
    ByteWriter w;
    w.u32(width).u32(height).u32(0xAAAAAAAA).u32(0x55555555).raw(rgba);
    return w.bytes;
}

std::vector<uint8_t> kep2_string_part(std::span<const std::pair<uint32_t, std::string>> texts) {
    ByteWriter w;
    w.u32(8).zeros(4);  // language 0's table at part offset 8
    w.u32(uint32_t(texts.size())).zeros(4);
    // Text offsets count from the table, not from the part: an 8-byte head plus 16 bytes an entry.
    // With four texts the first lies at 72, which is part offset 80; "New Game" and its zero byte
    // take 9, so the next lies at 81.
    uint32_t text_at = 8 + 16 * uint32_t(texts.size());
    for (const auto& [id, text] : texts) {
        w.u32(text_at).u32(id).zeros(8);
        text_at += uint32_t(text.size() + 1);
    }
    for (const auto& [id, text] : texts) {
        w.raw(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())).u8(0);
    }
    return w.bytes;
}

namespace {

constexpr uint32_t kFixtureSector = 2048;
constexpr uint32_t kFixtureW = 512;
constexpr uint32_t kFixtureH = 416;

// A 512 × 416 picture: a frame of `edge` around a field of `fill` with a
// diagonal band, so that a capture tells it from black.
std::vector<uint8_t> fixture_picture(std::array<uint8_t, 4> fill, std::array<uint8_t, 4> edge) {
    std::vector<uint8_t> rgba(size_t{kFixtureW} * kFixtureH * 4);
    for (uint32_t y = 0; y < kFixtureH; ++y) {
        for (uint32_t x = 0; x < kFixtureW; ++x) {
            const bool border = x < 16 || y < 16 || x >= kFixtureW - 16 || y >= kFixtureH - 16;
            // The band follows x - y, so it runs diagonally and repeats every 128 pixels: in row
            // 100, x from 100 to 123 is in it. Adding 512, a multiple of 128, does not move it.
            const bool band = (x + kFixtureW - y) % 128 < 24;
            const auto& c = border || band ? edge : fill;
            std::copy(c.begin(), c.end(), rgba.begin() + 4 * (size_t{y} * kFixtureW + x));
        }
    }
    return kep2_picture_bytes(kFixtureW, kFixtureH, rgba);
}

// 16 × 16 cells by character code, each printable character a block.
Kep2PaletteTextureSpec fixture_glyph_sheet(std::array<uint8_t, 4> ink) {
    Kep2PaletteTextureSpec t;
    t.palette.assign(1024, 0);
    // Bytes 4 to 7 are palette entry 1, which the blocks use. Entry 0 stays zero, alpha included,
    // and covers the rest of the sheet.
    std::copy(ink.begin(), ink.end(), t.palette.begin() + 4);
    t.width = 256;
    t.height = 256;
    t.indices.assign(256 * 256, 0);
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            // 'A' (0x41) is row 4, column 1, so its block covers x 18 to 27 and y 66 to 77. The
            // space gets no block.
            const uint32_t ch = (y / 16) * 16 + x / 16;
            const bool printable = ch > 0x20 && ch < 0x7F;
            const uint32_t cx = x % 16, cy = y % 16;
            if (printable && cx >= 2 && cx < 12 && cy >= 2 && cy < 14) t.indices[y * 256 + x] = 1;
        }
    }
    return t;
}

// Four bytes a code, starting with the corner of its cell in fixture_glyph_sheet: 'A' gives 16,
// 64, 0, 12. Unlike in the sheet, the space counts as printable here.
std::vector<uint8_t> fixture_font_metrics() {
    ByteWriter w;
    for (uint32_t c = 0; c < 256; ++c) {
        const bool printable = c >= 0x20 && c < 0x7F;
        w.u8(uint8_t((c % 16) * 16)).u8(uint8_t((c / 16) * 16)).u8(0).u8(printable ? 12 : 0);
    }
    return w.bytes;
}

// A flat bar 240 wide and 40 high, above its anchor (y grows upward in the sprite).
GuiSpriteSpec fixture_bar_sprite(uint32_t key, uint32_t colour) {
    GuiSpriteSpec s;
    s.key = key;
    // The colour is stored as two halves, low one first: 0x80604020 gives 0x4020 and 0x8060.
    const uint16_t lo = uint16_t(colour), hi = uint16_t(colour >> 16);
    const int16_t xs[] = {0, 240, 0, 240};
    const int16_t ys[] = {20, 20, -20, -20};
    for (int i = 0; i < 4; ++i) s.vertices.push_back({uint16_t(xs[i]), uint16_t(ys[i]), 0, 0, 0, 0, lo, hi});
    s.quads = {0x03020100u};  // vertices 0, 1, 2, 3
    // k × 412.90323 / 16 = 1: one sprite unit a layer pixel across.
    s.scale = 16.0f / 412.90323f / 0.0032116016f;
    return s;
}

std::vector<uint8_t> fixture_sector_file(std::span<const uint8_t> payload, uint32_t& start, uint32_t& count) {
    ByteWriter w;
    w.zeros(kFixtureSector);  // sector 0 holds nothing of the front end
    start = 1;
    w.raw(payload).align(kFixtureSector);
    // Sector 0 is not counted: a payload of 3,000 bytes gives a file of 6,144, three sectors, so
    // the count is 2.
    count = uint32_t(w.size() / kFixtureSector) - 1;
    return w.bytes;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> kep2_front_end_files(
    uint32_t palette_textures, const std::vector<std::pair<uint32_t, uint32_t>>& movies) {
    // The blob of MISC.WAD.
    std::vector<std::vector<uint8_t>> parts(13);
    std::vector<Kep2PaletteTextureSpec> textures;
    for (uint32_t i = 0; i < palette_textures; ++i) {
        const auto c = uint8_t(i == 0 ? 128 : i == 1 ? 240 : 255);
        textures.push_back(fixture_glyph_sheet({c, c, c, 128}));
    }
    parts[0] = kep2_palette_texture_part(textures);
    parts[2] = fixture_picture({20, 40, 90, 128}, {60, 110, 200, 128});
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (uint32_t i = 0; i < 3; ++i) texts.emplace_back(100 + i, kKep2FixtureRows[i]);
    texts.emplace_back(11702, kKep2FixturePrompt);
    parts[9] = kep2_string_part(texts);
    // Parts 10 to 12 are packed on their own and once more with the blob, so they take two
    // unpackings; parts 0, 2 and 9 take one.
    parts[10] = wad_pack(fixture_picture({200, 60, 30, 255}, {250, 220, 90, 255}));
    parts[11] = wad_pack(fixture_picture({30, 160, 80, 255}, {200, 250, 200, 255}));
    const std::vector<uint8_t> small(16 * 4, 0x40);
    parts[12] = wad_pack(kep2_picture_bytes(4, 4, small));
    const auto misc_packed = wad_pack(kep2_front_end_blob(parts));
    uint32_t misc_start = 0, misc_count = 0;
    auto misc = fixture_sector_file(misc_packed, misc_start, misc_count);

    const GuiSpriteSpec sprites[] = {fixture_bar_sprite(115, 0x80604020u), fixture_bar_sprite(116, 0x80808080u)};
    uint32_t gui_start = 0, gui_count = 0;
    auto hud = fixture_sector_file(gui_block_bytes(sprites), gui_start, gui_count);

    // The boot executable: the menu rows at 0x261520, the two fonts at 0x263B10 and 0x263EB0.
    constexpr uint32_t rows_at = 0x261520, font_a_at = 0x263B10, font_b_at = 0x263EB0;
    ByteWriter image;
    const float scales[] = {1.0f, 1.0f, 0.8f};
    const uint32_t kinds[] = {4, 2, 3};
    // A row is 20 bytes, and its second word is the id of its text in part 9, so 100 + i has to
    // match the ids given there.
    for (uint32_t i = 0; i < 3; ++i) image.f32(scales[i]).u32(100 + i).u32(kinds[i]).u32(i).u32(0);
    image.zeros(20);  // a zero scale ends the list
    // Font B begins 928 bytes into font A's 1,024: A's last entries are B's first.
    image.pad_to(font_a_at - rows_at).raw(fixture_font_metrics());
    // B goes in after A, over A's last 96 bytes: A's codes 232 to 255 become B's 0 to 23. Their
    // fourth byte is 0 either way, so no printable code of A changes.
    image.put_raw(font_b_at - rows_at, fixture_font_metrics());
    const Kep2BootSegmentSpec segments[] = {{1, rows_at, image.bytes, uint32_t(image.size() + 0x1000)}};

    Kep2HdrSpec hdr;
    hdr.movies = movies;
    // The blob is entry 4, at block offset 8 + 8 × 4 = 40; the four before it are empty.
    hdr.misc = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {misc_start, misc_count}};
    hdr.gui = {gui_start, gui_count};
    hdr.armour = {{0, 1, 1, 2}};  // kep2_armour_wad's entry
    return {{"QZ2.HDR", kep2_hdr_bytes(hdr)},
            {"G/MISC.WAD", std::move(misc)},
            {"G/HUD.WAD", std::move(hud)},
            {"SCUS_020.02", kep2_boot_elf(segments)}};
}

}  // namespace qz::formats::testing
