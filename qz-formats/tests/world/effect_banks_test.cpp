/*
 * Builds a small level core in memory and checks the textures and definitions read from it. A
 * fixture holds a header whose words locate three tables in one buffer and whose named blocks
 * locate two banks in another; parse_particle_banks follows the words to the records, and the
 * records' offsets into the matching bank. The tests then break single links in that chain: a
 * missing or overlong block, a bad count, a record outside its bank. The definitions table is also
 * read on its own with read_part_defs.
 */
#include "qz-formats/src/world/effect_banks.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using world_test::ByteWriter;
using testing::Rgba;

// A bank with one palette (index 1 blue, index 200 translucent white) and
// a 2 x 2 picture at 1024.
std::vector<uint8_t> bank() {
    std::vector<Rgba> colours(201);
    colours[1] = {0, 0, 255, 0x80};
    colours[200] = {255, 255, 255, 0x10};
    ByteWriter w;
    w.raw(testing::console_palette(colours)).raw({1, 200, 200, 1});
    return w.bytes;
}

// The header's words and blocks hold offsets into these two buffers, so a change to either layout
// has to be matched in the header.
struct Fixture {
    CoreHeader header;
    std::vector<uint8_t> tables;  // the core index side
    std::vector<uint8_t> banks;   // the core data side
};

// The order of the words depends on the table. A part record has the palette offset first, the
// pixel offset third and the side of a square picture last; an fx record has palette, pixels,
// width and height.
Record16 rec(int32_t a, int32_t b, int32_t c, int32_t d) {
    ByteWriter w;
    w.i32(a).i32(b).i32(c).i32(d);
    Record16 r;
    std::copy(w.bytes.begin(), w.bytes.end(), r.bytes.begin());
    return r;
}

void set_word(CoreHeader& h, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) h.raw[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// part records, fx records and part_defs, each laid out in the tables buffer.
Fixture fixture(const std::vector<Record16>& part, const std::vector<Record16>& fx, uint32_t defs = 3) {
    Fixture f;
    ByteWriter t;
    // Keeps the first table away from offset 0, which would mean that there is no table.
    t.zeros(16);
    const size_t part_at = t.size();
    for (const auto& r : part) t.raw(r.bytes);
    const size_t fx_at = t.size();
    for (const auto& r : fx) t.raw(r.bytes);
    const size_t defs_at = t.size();
    // The blob's offset counts from the start of this table: a 16-byte header plus 4 bytes for
    // each definition, so 28 for three. The 6 is the blob's length and must match the bytes
    // written after the offsets.
    t.u32(defs).u32(0x44).u32(16 + 4 * defs).i32(6);
    for (uint32_t k = 0; k < defs; ++k) t.u32(100 * k);
    t.raw({9, 8, 7, 6, 5, 4});
    f.tables = t.bytes;
    set_word(f.header, 80, static_cast<uint32_t>(part.size()));
    set_word(f.header, 84, static_cast<uint32_t>(part_at));
    set_word(f.header, 88, static_cast<uint32_t>(fx.size()));
    set_word(f.header, 92, static_cast<uint32_t>(fx_at));
    set_word(f.header, 108, static_cast<uint32_t>(defs_at));
    ByteWriter b;
    // The first bank covers 32 to 1060, and the alignment puts the second at 1072. Both have the
    // same contents, so the pixel checks alone don't tell which bank was used.
    b.zeros(32).raw(bank()).align(16);
    const uint64_t fx_bank = b.size();
    b.raw(bank());
    f.banks = b.bytes;
    f.header.blocks = {{"part_bank", 32, 1028}, {"fx_bank", fx_bank, 1028}};
    return f;
}

std::array<uint8_t, 4> pixel(const RgbaPicture& p, size_t i) {
    return {p.rgba[4 * i], p.rgba[4 * i + 1], p.rgba[4 * i + 2], p.rgba[4 * i + 3]};
}

TEST(ParticleBanks, TexturesAndDefinitions) {
    // The 0x7777 in the second word of a part record has no effect on the picture. The second
    // record starts one pixel later, at index 200, with size 1.
    const Fixture f = fixture({rec(0, 0x7777, 1024, 2), rec(0, 0, 1025, 1)},
                              {rec(0, 1024, 2, 2), rec(0, 1024, 0, 2), rec(-1, 1024, 2, 2), rec(0, 1027, 1, 1)});
    auto r = parse_particle_banks(f.header, f.tables, f.banks);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->part_textures.size(), 2u);
    const RgbaPicture& p = r->part_textures[0];
    EXPECT_EQ(p.width, 2u);
    EXPECT_EQ(p.height, 2u);
    // Alpha is doubled here and capped at 255: the stored 0x80 becomes 255 and 0x10 becomes 0x20.
    const std::array<uint8_t, 4> blue = {0, 0, 255, 255}, white = {255, 255, 255, 0x20};
    EXPECT_EQ(pixel(p, 0), blue);
    EXPECT_EQ(pixel(p, 1), white);
    EXPECT_EQ(pixel(p, 3), blue);
    EXPECT_EQ(pixel(r->part_textures[1], 0), white);  // pixels from 1025, size 1

    ASSERT_EQ(r->fx_textures.size(), 4u);
    ASSERT_TRUE(r->fx_textures[0].has_value());
    EXPECT_EQ(pixel(*r->fx_textures[0], 2), white);
    EXPECT_FALSE(r->fx_textures[1].has_value());  // width 0
    EXPECT_FALSE(r->fx_textures[2].has_value());  // negative palette offset
    ASSERT_TRUE(r->fx_textures[3].has_value());
    EXPECT_EQ(pixel(*r->fx_textures[3], 0), blue);
    EXPECT_EQ(r->fx_records[1].i32(8), 0);

    EXPECT_EQ(r->part_defs.count, 3u);
    EXPECT_EQ(r->part_defs.offsets, (std::vector<uint32_t>{0, 100, 200}));
    EXPECT_EQ(r->part_defs.blob, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4}));
    EXPECT_EQ(r->part_defs.word4, 0x44u);
}

TEST(ParticleBanks, BanksAreNeededOnlyWhenUsed) {
    // Both records are empty slots, one with width 0 and one with height 0, so clearing the block
    // list does no harm.
    Fixture f = fixture({}, {rec(0, 0, 0, 4), rec(0, 0, 4, 0)});
    f.header.blocks.clear();
    auto r = parse_particle_banks(f.header, f.tables, f.banks);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_TRUE(r->part_textures.empty());
    EXPECT_EQ(r->fx_textures.size(), 2u);
    EXPECT_FALSE(r->fx_textures[0].has_value());

    // A name with one more character does not match.
    Fixture g = fixture({rec(0, 0, 1024, 2)}, {});
    g.header.blocks = {{"part_bankX", 32, 1028}};
    EXPECT_EQ(parse_particle_banks(g.header, g.tables, g.banks).error().message(), "level core has no part_bank block");
    Fixture h = fixture({}, {rec(0, 1024, 2, 2)});
    h.header.blocks = {{"part_bank", 32, 1028}};
    EXPECT_EQ(parse_particle_banks(h.header, h.tables, h.banks).error().message(), "level core has no fx_bank block");
    // The range ends at 32 + 1048576 = 0x100020, while the core data is only 2100 bytes long. The
    // message speaks of the particle bank for the fx bank too.
    h.header.blocks = {{"fx_bank", 32, 1u << 20}};
    EXPECT_EQ(parse_particle_banks(h.header, h.tables, h.banks).error().message(),
              fmt::format("the core index gives the particle bank 0x20..0x100020, past the end of the {:#x}-byte "
                          "core data",
                          h.banks.size()));
}

TEST(ParticleBanks, TableLimitsAndTextureErrors) {
    // 4096 records are the most allowed, and the one added below goes over the limit. Each is a
    // single pixel, which keeps the test small.
    std::vector<Record16> many(4096, rec(0, 0, 1024, 1));
    auto ok = parse_particle_banks(fixture(many, {}).header, fixture(many, {}).tables, fixture(many, {}).banks);
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_EQ(ok->part_textures.size(), 4096u);
    many.push_back(rec(0, 0, 1024, 1));
    const Fixture too_many = fixture(many, {});
    EXPECT_EQ(parse_particle_banks(too_many.header, too_many.tables, too_many.banks).error().message(),
              "implausible count for part_textures");

    // Every part record is decoded: a size of 0 is an error, not an absent texture.
    const Fixture empty = fixture({rec(0, 0, 1024, 0)}, {});
    EXPECT_EQ(parse_particle_banks(empty.header, empty.tables, empty.banks).error().message(),
              "bank texture with negative offset or size");
    // A side of 3 needs 9 pixels from 1024, and the bank has 4.
    const Fixture outside = fixture({rec(0, 0, 1024, 3)}, {});
    EXPECT_STREQ(parse_particle_banks(outside.header, outside.tables, outside.banks).error().label,
                 "bank texture pixels");

    Fixture cut = fixture({}, {rec(0, 1024, 2, 2)});
    // 400 records need 6400 bytes, far more than the tables hold. The count stays at 400 for the
    // last check, where offset 0 alone makes the table absent.
    set_word(cut.header, 88, 400);
    EXPECT_STREQ(parse_particle_banks(cut.header, cut.tables, cut.banks).error().label, "fx_textures");
    // A count or offset below 1 means no table.
    set_word(cut.header, 92, 0);
    EXPECT_TRUE(parse_particle_banks(cut.header, cut.tables, cut.banks).ok());
}

TEST(PartDefs, Failures) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t blob_offset;
        int32_t blob_length;
        // Each case sets either message or label, and the one that is not null is compared.
        const char* message;
        const char* label;
    };
    // A count of 256 passes the limit and fails later, because its offsets need 1024 bytes. In the
    // last case the blob would end at 20 + 100 = 120, with 24 bytes left from the table's start.
    const Case cases[] = {
        {"257 definitions", 257, 16, 0, "implausible part_defs count", nullptr},
        {"blob offset bit 31", 1, 0x80000000u, 0, "negative part_defs blob range", nullptr},
        {"negative blob length", 1, 20, -1, "negative part_defs blob range", nullptr},
        {"offsets outside", 256, 16, 0, nullptr, "part_defs offsets"},
        {"blob outside", 1, 20, 100, nullptr, "part_defs blob"},
    };
    for (const Case& c : cases) {
        ByteWriter w;
        w.zeros(8).u32(c.count).u32(0).u32(c.blob_offset).i32(c.blob_length).u32(0).u32(0);
        auto r = read_part_defs(w.bytes, 8);
        ASSERT_FALSE(r.ok()) << c.name;
        if (c.message) {
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        } else {
            EXPECT_STREQ(r.error().label, c.label) << c.name;
        }
    }
    // Offset 0 means that the level has no table. The 64 zero bytes could otherwise be read as a
    // table with no definitions.
    EXPECT_EQ(read_part_defs(std::vector<uint8_t>(64), 0).error().message(), "level has no part_defs");
    EXPECT_EQ(read_part_defs(std::vector<uint8_t>(20), 8).error(), FormatError::range("part_defs header", 8, 16, 20));
    // No definitions: only the blob is read.
    ByteWriter none;
    // The table starts at 4 and the blob 16 bytes after that, directly behind the header, since
    // there are no offsets between them.
    none.zeros(4).u32(0).u32(0).u32(16).i32(3).raw({1, 2, 3});
    auto r = read_part_defs(none.bytes, 4);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_TRUE(r->offsets.empty());
    EXPECT_EQ(r->blob, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace qz::formats
