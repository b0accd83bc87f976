/*
 * Builds a front-end blob of 13 parts and checks the readers for its textures, pictures and
 * strings. parse_front_end_blob reads the table of offsets and sizes first; the other readers then
 * work on the parsed blob, apart from read_front_end_picture, which takes bare bytes.
 * fe_test_parts supplies a sound set of parts, and the damage tests replace or cut parts of it.
 * Many of the error cases use sizes that would wrap in 32 bits or end one byte past a limit.
 */
#include "qz-formats/src/kep2/front_end.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::formats::kep2 {
namespace {

using testing::expect_outcome;

// Palette entry i is (i, 255 - i, 0x40, 0x80 | (i & 0x7F)).
std::vector<uint8_t> fe_test_palette() {
    // Red equals the entry number, so a colour in the output names the palette entry it came from.
    std::vector<uint8_t> p(1024);
    for (size_t i = 0; i < 256; ++i) {
        p[4 * i] = uint8_t(i);
        p[4 * i + 1] = uint8_t(255 - i);
        p[4 * i + 2] = 0x40;
        p[4 * i + 3] = uint8_t(0x80 | (i & 0x7F));
    }
    return p;
}

std::vector<uint8_t> fe_test_rgba(size_t pixels, uint8_t seed) {
    std::vector<uint8_t> v(pixels * 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(seed + 3 * i);
    return v;
}

std::vector<std::vector<uint8_t>> fe_test_parts() {
    // Parts not filled below stay empty. Part 0 holds the textures, 2 a raw picture, 9 the strings
    // and 10 to 12 the packed pictures.
    std::vector<std::vector<uint8_t>> parts(13);
    // The indices cover bits 3 and 4, which trade places between a stored index and its palette
    // entry: 0x2F (00101111) becomes 0x37 (00110111), while 0x18 and 0x07, with both bits alike,
    // stay.
    const testing::Kep2PaletteTextureSpec textures[] = {
        {fe_test_palette(), 4, 1, {0x08, 0x10, 0x18, 0x07}},
        {fe_test_palette(), 1, 2, {0x2F, 0xE8}},
        {fe_test_palette(), 2, 2, {0x00, 0xFF, 0x0C, 0x14}},
    };
    parts[0] = testing::kep2_palette_texture_part(textures);
    parts[1] = {1, 2, 3};
    parts[2] = testing::kep2_picture_bytes(3, 2, fe_test_rgba(6, 1));
    const std::pair<uint32_t, std::string> texts[] = {{5, "New Game"}, {9, "Options"}, {5, "Load Game"}};
    parts[9] = testing::kep2_string_part(texts);
    for (uint32_t n = 0; n < 3; ++n) {
        const auto pic = testing::kep2_picture_bytes(2 + n, 3, fe_test_rgba(6 + 3 * n, uint8_t(0x20 * n)));
        parts[10 + n] = wad_pack(pic);
    }
    return parts;
}

TEST(Kep2FrontEnd, BlobParts) {
    const auto parts = fe_test_parts();
    const auto blob = testing::kep2_front_end_blob(parts);
    const auto r = parse_front_end_blob(blob);
    ASSERT_TRUE(r.ok()) << r.error().message();
    for (uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(std::vector<uint8_t>(r->part(i).begin(), r->part(i).end()), parts[i]) << i;
    }
    auto past = blob;
    // A part has 8 bytes in the table, its offset and then its size. The new size is the room up
    // to the blob's end plus 1.
    test::put_u32_le(past, 8 * 5 + 4, uint32_t(blob.size()) - r->parts[5].offset + 1);
    auto at_end = blob;
    // An offset equal to the blob's size is accepted as long as the part is empty.
    test::put_u32_le(at_end, 8 * 5, uint32_t(blob.size()));
    test::put_u32_le(at_end, 8 * 5 + 4, 0);
    auto wraps = blob;  // offset + size wraps in 32 bits
    // The wrapped sum is 0x10, which would look like a part well inside the blob.
    test::put_u32_le(wraps, 8 * 7, 0xFFFFFFF0);
    test::put_u32_le(wraps, 8 * 7 + 4, 0x20);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<FormatError> error;
    };
    // In the two cut tables the entries before the cut are zeros, which are empty parts at 0. The
    // first has 102 bytes, leaving two of the four bytes of part 12's size at 100; the second has
    // 25, leaving one byte of part 3's offset at 24.
    const Case cases[] = {
        {"part 5 one byte past", past,
         FormatError::msg(fmt::format("front end: part 5 ({:#x}+{:#x}) past the blob ({:#x})", r->parts[5].offset,
                                      blob.size() - r->parts[5].offset + 1, blob.size()))},
        {"empty part at the end", at_end, std::nullopt},
        {"wrapping part", wraps,
         FormatError::msg(fmt::format("front end: part 7 (0xfffffff0+0x20) past the blob ({:#x})", blob.size()))},
        {"table cut at a size", std::vector<uint8_t>(8 * 12 + 6, 0),
         FormatError::range("u32", 8 * 12 + 4, 4, 8 * 12 + 6)},
        {"table cut at an offset", std::vector<uint8_t>(8 * 3 + 1, 0),
         FormatError::range("u32", 8 * 3, 4, 8 * 3 + 1)},
    };
    for (const auto& c : cases) expect_outcome(parse_front_end_blob(c.bytes), c.error, c.what);
}

TEST(Kep2FrontEnd, PaletteTextures) {
    const auto blob_bytes = testing::kep2_front_end_blob(fe_test_parts());
    const auto blob = parse_front_end_blob(blob_bytes);
    ASSERT_TRUE(blob.ok());
    const auto textures = read_front_end_textures(*blob);
    ASSERT_TRUE(textures.ok()) << textures.error().message();
    ASSERT_EQ(textures->size(), 3u);
    const auto palette = fe_test_palette();
    // For example, index 0x08 must show entry 0x10, the colour (0x10, 0xEF, 0x40, 0x90). Alpha is
    // expected as stored.
    auto entry = [&](uint32_t e) { return std::vector<uint8_t>(palette.begin() + 4 * e, palette.begin() + 4 * e + 4); };
    // Index -> palette entry: 0x08 and 0x10 trade places, 0x18 keeps its own.
    const std::vector<std::pair<size_t, std::vector<uint32_t>>> want = {
        {0, {0x10, 0x08, 0x18, 0x07}}, {1, {0x37, 0xF0}}, {2, {0x00, 0xFF, 0x14, 0x0C}}};
    const std::pair<uint32_t, uint32_t> sizes[] = {{4, 1}, {1, 2}, {2, 2}};
    for (const auto& [t, entries] : want) {
        const auto& tex = (*textures)[t];
        EXPECT_EQ(tex.width, sizes[t].first);
        EXPECT_EQ(tex.height, sizes[t].second);
        std::vector<uint8_t> rgba;
        for (uint32_t e : entries) {
            const auto c = entry(e);
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
        EXPECT_EQ(tex.rgba, rgba) << t;
    }
}

TEST(Kep2FrontEnd, DamagedPaletteTextures) {
    struct Case {
        const char* what;
        int32_t width, height;
        size_t indices;
        size_t palette;
        std::string error;  // the message, with {} for the data base offsets where they matter
    };
    // The words pixels and palette are marks that choose a range error worked out in the loop;
    // other texts are the whole message.
    const Case cases[] = {
        {"zero width", 0, 4, 0, 1024, "front end: texture 1 is 0\u00d74 (4-bit textures are not read)"},
        {"negative height", 3, -2, 0, 1024, "front end: texture 1 is 3\u00d7-2 (4-bit textures are not read)"},
        {"short pixels", 2, 2, 3, 1024, "pixels"},
        {"short palette", 2, 2, 0, 1000, "palette"},
        // 0x10000 × 0x10000 wraps to 0 in 32 bits; the read must still want all of it.
        {"wrapping size", 0x10000, 0x10000, 0, 1024, "pixels"},
    };
    for (const auto& c : cases) {
        // Texture 0 is sound and has a single pixel, so the error has to come from texture 1, at
        // offsets that can be worked out.
        std::vector<testing::Kep2PaletteTextureSpec> specs{
            {fe_test_palette(), 1, 1, {0}},
            {std::vector<uint8_t>(c.palette, 0), c.width, c.height, std::vector<uint8_t>(c.indices, 1)}};
        auto parts = fe_test_parts();
        parts[0] = testing::kep2_palette_texture_part(specs);
        parts.resize(1);  // the damaged texture's bytes run to the end of the blob
        const auto bytes = testing::kep2_front_end_blob(parts);
        const auto blob = parse_front_end_blob(bytes);
        ASSERT_TRUE(blob.ok());
        const auto r = read_front_end_textures(*blob);
        ASSERT_FALSE(r.ok()) << c.what;
        const uint64_t data = blob->parts[0].offset + 16 + 32;  // after the header and two table entries
        if (c.error == "pixels") {
            // From data on lie palette 0 (1024 bytes), its one index, palette 1 and then the
            // pixels of texture 1. In the short pixels case 4 bytes are wanted and 3 remain.
            const uint64_t at = data + 1024 + 1 + c.palette;
            EXPECT_EQ(r.error(), FormatError::range("front-end pixels", at, uint64_t(uint32_t(c.width)) * uint32_t(c.height),
                                                   bytes.size()))
                << c.what << ": " << r.error().message();
        } else if (c.error == "palette") {
            EXPECT_EQ(r.error(), FormatError::range("front-end palette", data + 1025, 1024, bytes.size()))
                << c.what << ": " << r.error().message();
        } else {
            EXPECT_EQ(r.error(), FormatError::msg(c.error)) << c.what;
        }
    }
}

TEST(Kep2FrontEnd, Pictures) {
    const auto parts = fe_test_parts();
    const auto bytes = testing::kep2_front_end_blob(parts);
    const auto blob = parse_front_end_blob(bytes);
    ASSERT_TRUE(blob.ok());
    const auto raw = read_raw_picture(*blob);
    ASSERT_TRUE(raw.ok()) << raw.error().message();
    EXPECT_EQ(raw->width, 3u);
    EXPECT_EQ(raw->height, 2u);
    EXPECT_EQ(raw->rgba, fe_test_rgba(6, 1));
    for (uint32_t n = 0; n < 3; ++n) {
        const auto p = read_packed_picture(*blob, n);
        ASSERT_TRUE(p.ok()) << p.error().message();
        EXPECT_EQ(p->width, 2 + n);
        EXPECT_EQ(p->rgba, fe_test_rgba(6 + 3 * n, uint8_t(0x20 * n)));
        const auto forced = force_picture_alpha(*p);
        for (size_t i = 0; i < forced.rgba.size(); ++i) {
            // Alpha is the fourth byte of a pixel, so only bytes 3, 7, 11 and so on become 128.
            EXPECT_EQ(forced.rgba[i], i % 4 == 3 ? 128 : p->rgba[i]) << i;
        }
    }

    // Width, height and 8 zero bytes make the 16-byte header; extra counts the pixel bytes behind
    // it.
    auto header = [](uint32_t w, uint32_t h, size_t extra) {
        test::ByteWriter b;
        b.u32(w).u32(h).zeros(8 + extra);
        return b.bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<FormatError> error;
    };
    // A 2 by 2 picture needs 16 pixel bytes, so 31 bytes in all are one too few. An empty picture
    // still needs its whole header: reading 0 bytes at 16 fails in a 12-byte buffer. 0xFFFFFFFF
    // squared times 4 does not fit in 64 bits, and the size is held at UINT64_MAX instead of
    // wrapping.
    const Case cases[] = {
        {"no width", {1, 2, 3}, FormatError::range("u32", 0, 4, 3)},
        {"no height", {1, 0, 0, 0, 1, 0, 0}, FormatError::range("u32", 4, 4, 7)},
        {"one byte short", header(2, 2, 15), FormatError::range("front-end picture", 16, 16, 31)},
        {"exact", header(2, 2, 16), std::nullopt},
        {"empty picture, short header", std::vector<uint8_t>(12, 0), FormatError::range("front-end picture", 16, 0, 12)},
        // 0x40000000 × 1 × 4 is 0 in 32 bits: the size stays 2^32.
        {"wrapping size", header(0x40000000, 1, 64), FormatError::range("front-end picture", 16, 0x100000000, 80)},
        {"size past 64 bits", header(0xFFFFFFFF, 0xFFFFFFFF, 0),
         FormatError::range("front-end picture", 16, UINT64_MAX, 16)},
    };
    for (const auto& c : cases) expect_outcome(read_front_end_picture(c.bytes), c.error, c.what);

    // A packed part that is not a WAD stream gives the unpacker's error.
    auto bad = parts;
    // Packed picture n is part 10 + n, so this damages the one read with n = 1 below.
    bad[11] = {1, 2, 3, 4};
    const auto bad_bytes = testing::kep2_front_end_blob(bad);
    const auto bad_blob = parse_front_end_blob(bad_bytes);
    ASSERT_TRUE(bad_blob.ok());
    const auto r = read_packed_picture(*bad_blob, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "not a WAD stream");
}

TEST(Kep2FrontEnd, Strings) {
    auto parts = fe_test_parts();
    const auto bytes = testing::kep2_front_end_blob(parts);
    const auto blob = parse_front_end_blob(bytes);
    ASSERT_TRUE(blob.ok());
    const auto strings = read_front_end_strings(*blob, 0);
    ASSERT_TRUE(strings.ok()) << strings.error().message();
    EXPECT_EQ(strings->size(), 2u);  // id 5 once: the later text wins
    EXPECT_EQ(front_end_text(*strings, 5), "Load Game");
    EXPECT_EQ(front_end_text(*strings, 9), "Options");
    // An id without a text gives an empty string, not an error.
    EXPECT_EQ(front_end_text(*strings, 6), "");

    // Texts measured against the blob's end: the string part is the last part here.
    const uint32_t s_at = blob->parts[9].offset;
    auto strings_last = [&](uint32_t text_offset, std::vector<uint8_t> tail) {
        test::ByteWriter w;
        // The first word puts the table of language 0 at 8. The table has a count, 4 zero bytes
        // and one 16-byte entry with the text offset and id 77. Text offsets count from the table,
        // so 24 means 8 + 24 = 32, where tail begins.
        w.u32(8).zeros(4).u32(1).zeros(4).u32(text_offset).u32(77).zeros(8).raw(tail);
        auto p = fe_test_parts();
        p[9] = w.bytes;
        // Drops the packed pictures behind part 9, so the end of tail is the end of the blob.
        p.resize(10);
        return testing::kep2_front_end_blob(p);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<std::string> text;  // absent: "string past the blob"
    };
    // With a tail of two bytes, offset 24 is the first of them, 26 is the blob's end and gives an
    // empty text, and 27 is past it. The bytes C3 28 are not valid UTF-8 and must come through
    // unchanged.
    const Case cases[] = {
        {"runs to the blob's end", strings_last(24, {'a', 'b'}), "ab"},
        {"starts at the blob's end", strings_last(26, {'a', 'b'}), ""},
        {"one past the end", strings_last(27, {'a', 'b'}), std::nullopt},
        {"stops at the zero", strings_last(24, {'x', 0, 'y'}), "x"},
        {"bytes kept", strings_last(24, {0xC3, 0x28, 0}), std::string("\xC3\x28")},
    };
    for (const auto& c : cases) {
        const auto b = parse_front_end_blob(c.bytes);
        ASSERT_TRUE(b.ok()) << c.what;
        EXPECT_EQ(b->parts[9].offset, s_at) << c.what;
        const auto r = read_front_end_strings(*b, 0);
        if (!c.text) {
            expect_outcome(r, FormatError::msg("front end: string past the blob"), c.what);
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        EXPECT_EQ(front_end_text(*r, 77), *c.text) << c.what;
    }
    // Two languages: each has its own table word at S + 4 × language.
    test::ByteWriter two;
    // The table of language 1 starts at 0x30, and its text offset of 24 counts from there, to
    // 0x48. Counted from the first table it would find the text of language 0.
    two.u32(8).u32(0x30);
    two.u32(1).zeros(4).u32(24).u32(1).zeros(8).raw({'z', 'e', 'r', 'o', 0}).pad_to(0x30);
    two.u32(1).zeros(4).u32(24).u32(1).zeros(8).raw({'o', 'n', 'e', 0});
    auto p = fe_test_parts();
    p[9] = two.bytes;
    const auto two_bytes = testing::kep2_front_end_blob(p);
    const auto tb = parse_front_end_blob(two_bytes);
    ASSERT_TRUE(tb.ok());
    // Both tables use id 1, so only the language decides which text comes back.
    for (const auto& [language, text] : {std::pair{0u, "zero"}, std::pair{1u, "one"}}) {
        const auto r = read_front_end_strings(*tb, language);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(front_end_text(*r, 1), text);
    }
}

}  // namespace
}  // namespace qz::formats::kep2
