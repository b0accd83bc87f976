// The level HUD's FX textures: one record at a time and the whole table.
#include "qz-formats/src/ui/hud_fx.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using testing::Rgba;
using world_test::ByteWriter;

// The four words are written in the order the FX table stores them, 16 bytes in all. Negative
// values are allowed, since they mark empty slots.
Record16 hud_fx_record(int32_t palette, int32_t pixels, int32_t width, int32_t height) {
    ByteWriter w;
    w.i32(palette).i32(pixels).i32(width).i32(height);
    Record16 r;
    std::copy(w.bytes.begin(), w.bytes.end(), r.bytes.begin());
    return r;
}

// A palette at 0 (index 1 blue, index 200 translucent white, in the console's
// order) and the 2 x 2 picture 1, 200, 200, 1 at 1024.
std::vector<uint8_t> hud_fx_data() {
    // 201 entries are enough because 200 is the highest index used. The palette still takes up
    // 1024 bytes, which is why the pixels start at 1024 and the whole data is 1028 bytes long.
    std::vector<Rgba> colours(201);
    colours[1] = {0, 0, 255, 0x80};
    colours[200] = {255, 255, 255, 0x10};
    ByteWriter w;
    w.raw(testing::console_palette(colours)).raw({1, 200, 200, 1});
    return w.bytes;
}

// The plain lookup: colour index i sits at palette entry i with bits 3 and 4
// swapped when they differ; the bytes, alpha too, are copied as they stand.
std::vector<uint8_t> plain_fx_rgba(const std::vector<uint8_t>& data, size_t palette, size_t pixels, size_t count) {
    // Kept apart from the reader's own decoding, so that the two can be compared. For index 200
    // bit 3 is set and bit 4 is clear, so the entry is 200 ^ 0x18 = 208 and the colour starts 832
    // bytes into the palette. Index 1 has neither bit set and stays at entry 1.
    std::vector<uint8_t> out;
    for (size_t p = 0; p < count; ++p) {
        const uint32_t i = data[pixels + p];
        const uint32_t b3 = (i >> 3) & 1, b4 = (i >> 4) & 1;
        const uint32_t entry = b3 != b4 ? (i ^ 0x18u) : i;
        for (size_t c = 0; c < 4; ++c) out.push_back(data[palette + 4 * entry + c]);
    }
    return out;
}

TEST(HudFxTexture, DecodesWithThePalettesBytesAsTheyStand) {
    const std::vector<uint8_t> data = hud_fx_data();
    auto r = hud_fx_texture(hud_fx_record(0, 1024, 2, 2), data);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->width, 2u);
    EXPECT_EQ((*r)->height, 2u);
    EXPECT_EQ((*r)->rgba, plain_fx_rgba(data, 0, 1024, 4));
    // Byte 7 is the alpha of the second pixel, which has index 200, and byte 3 that of the first,
    // with index 1. Rescaling would change both 0x10 and 0x80.
    EXPECT_EQ((*r)->rgba[7], 0x10) << "alpha is not rescaled";
    EXPECT_EQ((*r)->rgba[3], 0x80);
    // Pixels from 1025, one row of one: index 200.
    auto one = hud_fx_texture(hud_fx_record(0, 1025, 1, 1), data);
    // Both conditions matter: the read can succeed and still hold no picture, which is how an
    // empty slot is reported.
    ASSERT_TRUE(one.ok() && one->has_value());
    EXPECT_EQ((*one)->rgba, plain_fx_rgba(data, 0, 1025, 1));
}

TEST(HudFxTexture, EmptySlotsAndOffsetChecks) {
    const std::vector<uint8_t> data = hud_fx_data();
    // The data size, 1028, is the highest offset that passes the offset check, so n + 1 is the
    // first that fails it.
    const int32_t n = static_cast<int32_t>(data.size());
    struct Case {
        const char* what;
        Record16 record;
        // ok says whether the call succeeds, and texture whether it then holds a picture. An empty
        // slot is ok without a texture.
        bool ok, texture;
        const char* label;  // of the failure; null: a message failure or none
    };
    // Offset 0 is a real offset and only negative ones mean empty, so the case with both at 0
    // decodes palette bytes as pixels. The last cases pass the offset check but lack bytes: a
    // palette from 8 would end at 1032, and 3 x 2 pixels need 6 bytes where 4 are left.
    const Case cases[] = {
        {"width 0", hud_fx_record(0, 1024, 0, 2), true, false, nullptr},
        {"height 0", hud_fx_record(0, 1024, 2, 0), true, false, nullptr},
        {"negative width", hud_fx_record(0, 1024, -2, 2), true, false, nullptr},
        {"negative palette", hud_fx_record(-1, 1024, 2, 2), true, false, nullptr},
        {"negative pixels", hud_fx_record(0, -1, 2, 2), true, false, nullptr},
        {"pixels and palette at 0", hud_fx_record(0, 0, 2, 2), true, true, nullptr},
        {"pixels past the data", hud_fx_record(0, n + 1, 1, 1), false, false, "fx pixels"},
        {"both past: pixels first", hud_fx_record(n + 1, n + 1, 1, 1), false, false, "fx pixels"},
        {"palette past the data", hud_fx_record(n + 1, 1024, 1, 1), false, false, "fx palette"},
        // At the end: the offset check passes, the decode then lacks pixels.
        {"pixels at the end", hud_fx_record(0, n, 1, 1), false, false, nullptr},
        {"palette too short", hud_fx_record(8, 1024, 1, 1), false, false, nullptr},
        {"palette at the end", hud_fx_record(n, 1024, 1, 1), false, false, nullptr},
        {"picture larger than the data", hud_fx_record(0, 1024, 3, 2), false, false, nullptr},
    };
    for (const Case& c : cases) {
        auto r = hud_fx_texture(c.record, data);
        ASSERT_EQ(r.ok(), c.ok) << c.what;
        if (r.ok()) {
            EXPECT_EQ(r->has_value(), c.texture) << c.what;
        } else if (c.label != nullptr) {
            ASSERT_NE(r.error().label, nullptr) << c.what << ": " << r.error().message();
            EXPECT_EQ(std::string(r.error().label), c.label) << c.what;
            // The offset check asks for no bytes, only that the offset is not past the end, so the
            // size in the error is 0.
            EXPECT_EQ(r.error().size, 0u) << c.what;
            EXPECT_EQ(r.error().offset, uint64_t(n + 1)) << c.what;
            EXPECT_EQ(r.error().available, uint64_t(n)) << c.what;
        } else {
            EXPECT_EQ(r.error().label, nullptr) << c.what << ": " << r.error().message();
        }
    }
}

// The parts hud_fx_textures takes: the header with its words and block list, the buffer holding
// the FX table, and the core data holding the bank.
struct HudFxCore {
    CoreHeader header;
    std::vector<uint8_t> tables, banks;
};

// Stores the word lowest byte first: 1028, or 0x404, becomes 4, 4, 0, 0.
void hud_fx_set_word(CoreHeader& h, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) h.raw[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

HudFxCore hud_fx_core(const std::vector<Record16>& records, bool with_bank = true) {
    HudFxCore c;
    ByteWriter t;
    // Moves the table to offset 16, the value written to header word 92 below. The two must change
    // together.
    t.zeros(16);
    for (const Record16& r : records) t.raw(r.bytes);
    c.tables = t.bytes;
    hud_fx_set_word(c.header, 88, static_cast<uint32_t>(records.size()));
    hud_fx_set_word(c.header, 92, 16);
    ByteWriter b;
    b.zeros(64).raw(hud_fx_data());
    c.banks = b.bytes;
    // The block starts after 64 zero bytes and spans the 1024-byte palette and 4 pixels. Without
    // it the core data is the same but the bank cannot be found by name.
    if (with_bank) c.header.blocks = {{"fx_bank", 64, 1028}};
    return c;
}

TEST(HudFxTextures, EverySlotInOrderWithoutPartDefinitions) {
    // Just the FX count and offset words are set, and no part_defs table is laid out, so the read
    // has to do without one. The middle record has width 0 and must keep its place as an empty
    // slot.
    const HudFxCore c = hud_fx_core({hud_fx_record(0, 1024, 2, 2), hud_fx_record(0, 1024, 0, 2),
                                     hud_fx_record(0, 1027, 1, 1)});
    auto r = hud_fx_textures(c.header, c.tables, c.banks);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 3u);
    ASSERT_TRUE((*r)[0].has_value());
    EXPECT_FALSE((*r)[1].has_value());
    ASSERT_TRUE((*r)[2].has_value());
    const std::vector<uint8_t> data = hud_fx_data();
    // Pixel offset 1027 is byte 64 + 1027 = 1091 of the core data. Counted from the start of the
    // data it would fall inside the palette.
    EXPECT_EQ((*r)[2]->rgba, plain_fx_rgba(data, 0, 1027, 1)) << "offsets count from the block's start";
}

TEST(HudFxTextures, BankNeededOnlyForATextureAndTheFirstFailureEnds) {
    // No table: no slots.
    HudFxCore none = hud_fx_core({});
    hud_fx_set_word(none.header, 88, 0);
    auto empty = hud_fx_textures(none.header, none.tables, none.banks);
    ASSERT_TRUE(empty.ok()) << empty.error().message();
    EXPECT_TRUE(empty->empty());
    // Only empty slots: no bank looked up.
    const HudFxCore blank = hud_fx_core({hud_fx_record(-1, 0, 2, 2), hud_fx_record(0, 0, 0, 0)}, false);
    auto r = hud_fx_textures(blank.header, blank.tables, blank.banks);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // Empty slots are kept in the result, so an index into it matches the index in the table.
    EXPECT_EQ(r->size(), 2u);
    // A texture without its bank fails.
    const HudFxCore missing = hud_fx_core({hud_fx_record(0, 1024, 2, 2)}, false);
    auto no_bank = hud_fx_textures(missing.header, missing.tables, missing.banks);
    ASSERT_FALSE(no_bank.ok());
    EXPECT_EQ(no_bank.error().message(), "level core has no fx_bank block");
    // A bad slot after good ones ends the table with its error.
    const HudFxCore bad = hud_fx_core({hud_fx_record(0, 1024, 2, 2), hud_fx_record(0, 5000, 1, 1),
                                       hud_fx_record(0, 1024, 9, 9)});
    auto second = hud_fx_textures(bad.header, bad.tables, bad.banks);
    ASSERT_FALSE(second.ok());
    ASSERT_NE(second.error().label, nullptr);
    // The third record would fail too, but in the decode and without a label. Seeing this label
    // shows that the second record's offset, 5000 in a bank of 1028 bytes, ended the read.
    EXPECT_EQ(std::string(second.error().label), "fx pixels");
    // A table that runs past the index fails under its own label.
    HudFxCore cut = hud_fx_core({hud_fx_record(0, 1024, 2, 2)});
    // The one record needs bytes 16 to 32, and only 4 of its 16 are left.
    cut.tables.resize(20);
    auto short_table = hud_fx_textures(cut.header, cut.tables, cut.banks);
    ASSERT_FALSE(short_table.ok());
    EXPECT_STREQ(short_table.error().label, "fx_textures");
}

}  // namespace
}  // namespace qz::formats
