/*
 * Checks the texture readers and the palette conversion by building images from known colours and
 * indices and comparing the result with intended(), which looks each index up directly. The
 * fixtures store palettes through console_palette, so a match shows that the decoder undoes the
 * stored order. The tests climb from bare pixels and palette, through PIF2 images, spaceship lists
 * and bank tables, to whole levels whose textures are split between the core data and gs_ram.
 * Error tests mostly compare the complete FormatError, so offsets and lengths in them follow from
 * the fixture layouts and change with them.
 */
#include "qz-formats/src/world/texture.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats {
namespace {

using testing::ByteBuilder;
using testing::CoreBlockField;
using testing::CoreWriter;
using testing::GsRamWriter;
using testing::Rgba;

// 256 distinct colours with alphas spread over the console's range.
std::vector<Rgba> test_colours() {
    // Red equals the index, which keeps the colours distinct. The alpha wraps at 0x90 and so falls
    // on both sides of 0x80, where rescaling starts to saturate. Colour 200, for example, is {200,
    // 55, 120, 56}.
    std::vector<Rgba> c(256);
    for (int i = 0; i < 256; ++i)
        c[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7),
                static_cast<uint8_t>(i % 0x90)};
    return c;
}

// An index pattern that uses every colour index and differs per row.
std::vector<uint8_t> test_indices(uint32_t w, uint32_t h, uint8_t seed = 0) {
    // Neighbours in a row differ by 37 and each new row adds another 11, so a wrong row length
    // shows up. The seed sets pictures of one fixture apart. With w = 4 and seed 1, pixel 5 is 5 *
    // 37 + 1 * 11 + 1 = 197; larger sums wrap to a byte.
    std::vector<uint8_t> v(size_t{w} * h);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 37 + (i / w) * 11 + seed);
    return v;
}

// Takes its own copy, so the caller's image stays whole. n is meant to be at most the size, as
// resize would otherwise append zeros.
std::vector<uint8_t> truncated(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

// Doubles the 0 to 0x80 range of the console and caps it: 0x7f gives 0xfe, while 0x80 and above
// give 255.
uint8_t console_alpha(uint8_t a) { return a >= 0x80 ? 255 : static_cast<uint8_t>(a * 2); }

// The picture the fixture means: each index's intended colour.
RgbaPicture intended(std::span<const uint8_t> indices, uint32_t w, uint32_t h, const std::vector<Rgba>& colours,
                     bool rescale_alpha) {
    // Indices go straight into colours with no exchange of palette runs, which makes this a check
    // independent of the decoder. It needs at least w * h indices and a colour for each value in
    // them.
    RgbaPicture p{{}, w, h};
    for (size_t i = 0; i < size_t{w} * h; ++i) {
        const Rgba c = colours[indices[i]];
        p.rgba.insert(p.rgba.end(), {c.r, c.g, c.b, rescale_alpha ? console_alpha(c.a) : c.a});
    }
    return p;
}

TEST(IndexedTexture, PaletteOrderExchangesTheMiddleRunsOfEveryThirtyTwo) {
    // Palette bytes numbered by their own offset show which entry a pixel takes.
    std::vector<uint8_t> palette(1024);
    // The byte numbers repeat after 256 bytes, or 64 entries, but the pixel values used here stay
    // below 32, so each first byte names one entry.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> pixels = {0x08, 0x18, 0x10, 0x00, 0x07, 0x0F, 0x17, 0x1F};
    auto r = indexed_texture_rgba(pixels, 8, 1, palette);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // First byte divided by 4 is the stored entry: pixel 0x08 reads 0x40, entry 16, and pixel 0x10
    // reads 0x20, entry 8. Pixels 0x00, 0x07, 0x18 and 0x1F lie in the outer runs and keep their
    // own entry.
    const uint8_t first_byte[] = {0x40, 0x60, 0x20, 0x00, 0x1C, 0x5C, 0x3C, 0x7C};
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (uint8_t k = 0; k < 4; ++k)
            EXPECT_EQ(r->rgba[4 * i + k], first_byte[i] + k) << "pixel value " << int(pixels[i]);
    }
}

TEST(IndexedTexture, DecodesEveryColourPixelForPixel) {
    const auto colours = test_colours();
    const auto palette = testing::console_palette(colours);
    const auto indices = test_indices(16, 16);
    for (bool rescale : {false, true}) {
        // The two converters differ in alpha alone: indexed_to_rgba rescales it,
        // indexed_texture_rgba passes it through.
        auto r = rescale ? indexed_to_rgba(indices, 16, 16, palette) : indexed_texture_rgba(indices, 16, 16, palette);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, intended(indices, 16, 16, colours, rescale)) << "rescale " << rescale;
    }
}

TEST(IndexedTexture, AlphaScale) {
    // The pairs close in on the cap from both sides: 0x7F still doubles, 0x80 is already opaque.
    const std::pair<uint8_t, uint8_t> cases[] = {{0x00, 0x00}, {0x01, 0x02}, {0x40, 0x80}, {0x7F, 0xFE},
                                                 {0x80, 0xFF}, {0x81, 0xFF}, {0xFF, 0xFF}};
    for (auto [in, out] : cases) {
        std::vector<Rgba> colours(1, Rgba{1, 2, 3, in});
        const std::vector<uint8_t> pixel = {0};
        auto r = indexed_to_rgba(pixel, 1, 1, testing::console_palette(colours));
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->rgba, (std::vector<uint8_t>{1, 2, 3, out})) << int(in);
    }
}

TEST(IndexedTexture, ShortInputs) {
    // Six pixels fit 2 x 3 exactly and are one short for 7 x 1. The short palette lacks a single
    // byte of 256 * 4.
    const std::vector<uint8_t> palette(1024), short_palette(1023), pixels(6);
    for (bool rescale : {false, true}) {
        // Both converters have to report the same errors, so each check runs through this switch.
        auto conv = [&](Bytes px, uint32_t w, uint32_t h, Bytes pal) {
            return rescale ? indexed_to_rgba(px, w, h, pal) : indexed_texture_rgba(px, w, h, pal);
        };
        EXPECT_EQ(conv(pixels, 7, 1, palette).error(), FormatError::msg("indexed texture data too small"));
        // The pixels are sufficient here, which leaves the palette as the only thing to complain
        // about.
        EXPECT_EQ(conv(pixels, 2, 3, short_palette).error(), FormatError::msg("palette too small"));
        // The size is computed in 64 bits: 65536 x 65536 does not wrap to 0.
        EXPECT_EQ(conv(pixels, 65536, 65536, palette).error(), FormatError::msg("indexed texture data too small"));
        EXPECT_TRUE(conv(pixels, 2, 3, palette).ok());
    }
}

TEST(Pif2, ReadsAndDecodesAtAnOffset) {
    const auto colours = test_colours();
    const auto indices = test_indices(8, 4, 3);
    // The 0x30 leading bytes show that positions inside the image count from its own start and not
    // from the buffer's.
    ByteBuilder b(0x30);
    b.add_bytes(testing::pif2_image(8, 4, testing::console_palette(colours), indices));
    auto image = read_pif2(b.bytes(), 0x30);
    ASSERT_TRUE(image.ok()) << image.error().message();
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->height, 4u);
    // Pixels follow a 32-byte header and a 1024-byte palette, hence 1056. The equal pointers show
    // that the record is a view, so the buffer must stay alive while it is used.
    EXPECT_EQ(image->pixels.data(), b.bytes().data() + 0x30 + 1056);
    auto picture = texture_record_rgba(*image);
    ASSERT_TRUE(picture.ok());
    // The last argument is false because texture_record_rgba leaves alpha on the console's scale.
    EXPECT_EQ(*picture, intended(indices, 8, 4, colours, false));
}

TEST(Pif2, Failures) {
    const std::vector<uint8_t> palette(1024);
    // Builds an otherwise valid image of the given size, so that a case fails for the size or
    // format alone.
    auto pif = [&](uint32_t w, uint32_t h, uint32_t format = 19) {
        return testing::pif2_image(w, h, palette, std::vector<uint8_t>(size_t{w} * h, 1), format);
    };
    auto bad_magic = pif(4, 4);
    bad_magic[0] = 'X';
    // A 4 x 4 image takes 1056 + 16 = 1072 bytes; without the last one, 1071 remain and the pixel
    // range fails.
    auto cut = pif(4, 4);
    cut.pop_back();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::optional<FormatError> expected;
    };
    // nullopt marks an image that must be accepted. In the message for width 0, "0x4" means 0 by 4
    // and is not a hexadecimal number. Width 1024 passes and 2048 does not, while 48 is refused
    // although it is smaller. The truncated files stop the reader at successive stages: magic,
    // header fields, palette and pixels.
    const Case cases[] = {
        {"1x1", pif(1, 1), std::nullopt},
        {"1024x2", pif(1024, 2), std::nullopt},
        {"width 0", pif(0, 4), FormatError::msg("PIF at 0x0: 0x4")},
        {"width 2048", pif(2048, 1), FormatError::msg("PIF at 0x0: 2048x1")},
        {"width 48", pif(48, 4), FormatError::msg("PIF at 0x0: 48x4")},
        {"format", pif(4, 4, 20), FormatError::msg("PIF at 0x0: format 0x14 is not PSMT8")},
        {"magic", bad_magic, FormatError::msg("no PIF at 0x0")},
        {"short magic", {'2', 'F', 'I'}, FormatError::range("PIF magic", 0, 4, 3)},
        {"short header", truncated(pif(4, 4), 14),
         FormatError::range("u32", 12, 4, 14)},
        {"short palette", truncated(pif(4, 4), 1000),
         FormatError::range("PIF palette", 32, 1024, 1000)},
        {"short pixels", cut, FormatError::range("PIF pixels", 1056, 16, 1071)},
    };
    for (const auto& c : cases) {
        testing::expect_outcome(read_pif2_plain(c.file), c.expected, c.what);
    }
}

TEST(Pif2, TableOfImages) {
    const auto colours = test_colours();
    const auto palette = testing::console_palette(colours);
    ByteBuilder b(16);
    // Both images have four pixels but different shapes, so swapped entries or sizes would be
    // noticed.
    const auto a = test_indices(2, 2, 1), c = test_indices(4, 1, 9);
    // add_bytes returns the position where the image was placed, and that goes into the table.
    // Entry k sits at byte 4 + 4 * k.
    b.put_u32(4, b.add_bytes(testing::pif2_image(2, 2, palette, a)));
    b.put_u32(8, b.add_bytes(testing::pif2_image(4, 1, palette, c)));
    b.put_u32(12, 3);  // a third entry that points at no image
    auto two = read_pif_table(b.bytes(), 0, 2);
    ASSERT_TRUE(two.ok()) << two.error().message();
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0], intended(a, 2, 2, colours, true));
    EXPECT_EQ((*two)[1], intended(c, 4, 1, colours, true));
    // The two numbers are a first entry and an end that is not included: 1, 2 reads a single
    // image, and 0, 3 reaches the bad third entry.
    auto one = read_pif_table(b.bytes(), 1, 2);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->size(), 1u);
    // One bad entry fails the whole call; the two good pictures before it are not returned.
    EXPECT_EQ(read_pif_table(b.bytes(), 0, 3).error(), FormatError::msg("no PIF at 0x3"));
}

// Writes a count of 1 and the image offset 16, which counts from the start of the list. Placed at
// 0x20 in the test below, the list therefore has its image at 0x30.
std::vector<uint8_t> spaceship_list(uint32_t side, std::span<const uint8_t> palette, std::span<const uint8_t> idx) {
    ByteBuilder b(16);
    b.put_u32(0, 1).put_u32(4, 16);
    b.add_bytes(testing::pif2_image(side, side, palette, idx));
    return b.take();
}

TEST(SpaceshipTexture, OnePifList) {
    const auto colours = test_colours();
    const auto palette = testing::console_palette(colours);
    const auto idx = test_indices(4, 4);
    ByteBuilder b(0x20);
    b.add_bytes(spaceship_list(4, palette, idx));
    auto r = read_spaceship_texture(b.bytes(), 0x20, 4);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, intended(idx, 4, 4, colours, true));

    // The stored image is 4 x 4. Asking for side 8 is refused and the image is not rescaled; a
    // count of 2 below gets the same kind of message.
    EXPECT_EQ(read_spaceship_texture(b.bytes(), 0x20, 8).error(),
              FormatError::msg("spaceship texture at 0x20: not a one-PIF list of 8x8 PSMT8"));
    auto two = b.bytes();
    two[0x20] = 2;
    EXPECT_EQ(read_spaceship_texture(two, 0x20, 4).error(),
              FormatError::msg("spaceship texture at 0x20: not a one-PIF list of 4x4 PSMT8"));
    // The cut leaves two bytes of the four-byte magic at 0x30, so 0x32 is the length available.
    EXPECT_EQ(read_spaceship_texture(std::span(b.bytes()).first(0x20 + 18), 0x20, 4).error(),
              FormatError::range("PIF magic", 0x30, 4, 0x32));
    // Pixels start 16 + 1056 = 1072 bytes into the list; ending at 1080 leaves 8 of the 16.
    EXPECT_EQ(read_spaceship_texture(std::span(b.bytes()).first(0x20 + 1080), 0x20, 4).error(),
              FormatError::range("spaceship texture", 0x20 + 1072, 16, 0x20 + 1080));
}

TEST(BankTexture, RecordsAndTable) {
    const auto colours = test_colours();
    ByteBuilder bank;
    const auto idx = test_indices(4, 2);
    // The palette goes first and the eight pixels last, so running past the pixels also means
    // running past the bank.
    const size_t pal_at = bank.add_bytes(testing::console_palette(colours));
    const size_t px_at = bank.add_bytes(idx);

    auto raw = read_bank_texture(bank.bytes(), int32_t(pal_at), int32_t(px_at), 4, 2);
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(raw->pixels.data(), bank.bytes().data() + px_at);
    EXPECT_EQ(raw->palette.size(), 1024u);
    const FormatError negative = FormatError::msg("bank texture with negative offset or size");
    EXPECT_EQ(read_bank_texture(bank.bytes(), -1, 0, 4, 2).error(), negative);
    // A zero width gets the same message as a negative offset, although nothing here is negative.
    EXPECT_EQ(read_bank_texture(bank.bytes(), 0, 0, 0, 2).error(), negative);
    // 4 x 3 needs 12 bytes and the bank has 8 from px_at on. The next check uses px_at as the
    // palette position and meets the same end.
    EXPECT_EQ(read_bank_texture(bank.bytes(), 0, int32_t(px_at), 4, 3).error(),
              FormatError::range("bank texture pixels", px_at, 12, bank.size()));
    EXPECT_EQ(read_bank_texture(bank.bytes(), int32_t(px_at), 0, 4, 2).error(),
              FormatError::range("bank texture palette", px_at, 1024, bank.size()));

    ByteBuilder table(8);  // records start at 8
    // Appends one 16-byte record. Since C++17 the object of a chained call is evaluated before the
    // arguments, so each table.size() already includes the field written just before it.
    auto rec = [&](int32_t pal, int32_t px, int32_t w, int32_t h) {
        table.put_i32(table.size(), pal).put_i32(table.size(), px).put_i32(table.size(), w).put_i32(table.size(), h);
    };
    rec(int32_t(pal_at), int32_t(px_at), 4, 2);
    rec(-1, int32_t(px_at), 4, 2);  // absent
    rec(0, 0, 4, 0);                // absent
    rec(int32_t(pal_at), int32_t(px_at), 2, 4);
    auto t = read_bank_texture_table(table.bytes(), 8, 4, bank.bytes());
    ASSERT_TRUE(t.ok()) << t.error().message();
    ASSERT_EQ(t->size(), 4u);
    EXPECT_EQ((*t)[0], intended(idx, 4, 2, colours, true));
    // Absent records keep their place as empty optionals, so a position in the result still equals
    // the record number.
    EXPECT_FALSE((*t)[1].has_value());
    EXPECT_FALSE((*t)[2].has_value());
    EXPECT_EQ((*t)[3]->width, 2u);
    // The table holds four records, 64 bytes from offset 8, so reading a fifth fails at its first
    // field.
    EXPECT_EQ(read_bank_texture_table(table.bytes(), 8, 5, bank.bytes()).error(),
              FormatError::range("u32", 8 + 64, 4, 8 + 64));
    // Starting four bytes late leaves 4 of the 8 pixels. Unlike an absent record, one that points
    // outside the bank fails the whole table.
    rec(0, int32_t(px_at) + 4, 4, 2);  // pixels past the bank
    EXPECT_EQ(read_bank_texture_table(table.bytes(), 8, 5, bank.bytes()).error(),
              FormatError::range("bank texture pixels", px_at + 4, 8, bank.size()));
}

// A level with tfrag and moby textures in the core and billboards in gs_ram.
struct TextureLevel {
    std::vector<Rgba> colours = test_colours();
    CoreWriter core;
    GsRamWriter gs;
    std::vector<uint8_t> tex_a = test_indices(4, 4, 1), tex_b = test_indices(8, 2, 2), bill = test_indices(2, 4, 3);

    // Block numbers count units of 256 bytes: the palette at block 2 starts at byte 512, and block
    // 9 with its 8 bytes ends gs_ram at 9 * 256 + 8. The textures block has 16 leading bytes, then
    // tex_a at 16 and tex_b at 32, 48 in total. The Failures test relies on both lengths.
    TextureLevel() {
        gs.put_block(2, testing::console_palette(colours));
        ByteBuilder textures(16);
        const auto a = static_cast<int32_t>(textures.add_bytes(tex_a));
        const auto b = static_cast<int32_t>(textures.add_bytes(tex_b));
        core.set_block(CoreBlockField::Textures, textures.bytes());
        core.add_texture(testing::TextureList::Tfrag, testing::texture_entry(a, 0, 4, 1, 2));  // skipped
        core.add_texture(testing::TextureList::Tfrag, testing::texture_entry(a, 4, 4, 1, 2));
        core.add_texture(testing::TextureList::Moby, testing::texture_entry(b, 8, 2, 1, 2));
        core.add_texture(testing::TextureList::Tie, testing::texture_entry(b, 8, 2, 1, -1));  // skipped
        gs.put_block(9, bill);
        core.add_shrub_class(41, {}, testing::billboard_entry(0, 4, 1, 2, {9, 0, 0, 0}));  // skipped
        core.add_shrub_class(42, {}, testing::billboard_entry(2, 4, 1, 2, {9, 0, 0, 0}));
    }
};

TEST(LevelTextures, DecodesTablesThenBillboards) {
    TextureLevel lv;
    const auto data = lv.core.data();
    auto header = read_core_header(lv.core.index(), data.size());
    ASSERT_TRUE(header.ok());
    // Three of the six entries are usable. Pixels of table textures come from the core data, while
    // palettes and billboards come from gs_ram.
    auto r = read_level_textures(*header, data, lv.gs.bytes());
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 3u);
    const auto& t = *r;
    EXPECT_EQ(t[0].list, 0);
    EXPECT_EQ(t[0].index, 1u);  // the skipped entry counts
    EXPECT_EQ(t[0].kind, LevelTextureKind::Texture);
    EXPECT_EQ(t[0].image, intended(lv.tex_a, 4, 4, lv.colours, true));
    EXPECT_EQ(t[1].list, 1);
    EXPECT_EQ(t[1].index, 0u);
    EXPECT_EQ(t[1].image, intended(lv.tex_b, 8, 2, lv.colours, true));
    EXPECT_EQ(t[1].record, header->moby_textures[0]);
    EXPECT_EQ(t[2].kind, LevelTextureKind::Billboard);
    EXPECT_EQ(t[2].list, kBillboardList);
    // The skipped class 41 still counts, so the billboard of class 42 has index 1.
    EXPECT_EQ(t[2].index, 1u);
    EXPECT_EQ(t[2].class_id, 42);
    EXPECT_EQ(t[2].image, intended(lv.bill, 2, 4, lv.colours, true));
}

TEST(LevelTextures, Failures) {
    struct Case {
        const char* what;
        std::function<void(TextureLevel&)> change;
        FormatError expected;
    };
    // A billboard with a negative palette is an error, while TextureLevel's tie entry with palette
    // -1 is merely skipped. The location 0x8000 is negative as a signed 16-bit number; 100 is
    // valid but means byte 100 * 256 = 25600, far past the end. The shrub case has its one pixel
    // in range, so the palette is what fails.
    const Case cases[] = {
        {"billboard with a negative location",
         [](TextureLevel& lv) { lv.core.add_shrub_class(43, {}, testing::billboard_entry(2, 2, 1, 2, {0x8000})); },
         FormatError::msg("negative billboard gs_ram offset")},
        {"billboard with a negative palette",
         [](TextureLevel& lv) { lv.core.add_shrub_class(43, {}, testing::billboard_entry(2, 2, 1, -2, {9})); },
         FormatError::msg("negative billboard gs_ram offset")},
        {"billboard past gs_ram",
         [](TextureLevel& lv) { lv.core.add_shrub_class(43, {}, testing::billboard_entry(2, 2, 1, 2, {100})); },
         FormatError::range("billboard pixels", 25600, 4, 9 * 256 + 8)},
        {"palette past gs_ram",
         [](TextureLevel& lv) { lv.core.add_texture(testing::TextureList::Shrub, testing::texture_entry(16, 1, 1, 1, 9)); },
         FormatError::range("texture palette", 9 * 256, 1024, 9 * 256 + 8)},
        {"pixels past the textures block",
         [](TextureLevel& lv) { lv.core.add_texture(testing::TextureList::Tie, testing::texture_entry(40, 4, 4, 1, 2)); },
         FormatError::range("texture pixels", 40, 16, 48)},
    };
    for (const auto& c : cases) {
        // Each change adds to the level, so a shared one would carry the first error into later
        // cases.
        TextureLevel lv;
        c.change(lv);
        const auto data = lv.core.data();
        auto header = read_core_header(lv.core.index(), data.size());
        ASSERT_TRUE(header.ok());
        auto r = read_level_textures(*header, data, lv.gs.bytes());
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what << ": " << r.error().message();
    }
    CoreHeader none;
    EXPECT_EQ(read_level_textures(none, {}, {}).error(), FormatError::msg("level core has no textures block"));
}

TEST(BillboardMips, LevelsAndFailures) {
    GsRamWriter gs;
    const auto colours = test_colours();
    // A palette takes four blocks of 256 bytes, here 1 to 4, so the pixels from block 10 on don't
    // overlap it.
    gs.put_block(1, testing::console_palette(colours));
    const auto l0 = test_indices(8, 8, 0), l1 = test_indices(4, 4, 1), l2 = test_indices(2, 2, 2),
               l3 = test_indices(1, 1, 3);
    gs.put_block(10, l0);
    gs.put_block(11, l1);
    gs.put_block(12, l2);
    // This single byte ends gs_ram at 13 * 256 + 1, the length the range errors below expect.
    gs.put_block(13, l3);
    // Each level halves both sides, from 8 x 8 to 1 x 1, and has its own block number; the palette
    // is shared.
    auto four = read_billboard_mip_pictures(gs.bytes(), testing::billboard_entry(8, 8, 4, 1, {10, 11, 12, 13}));
    ASSERT_TRUE(four.ok()) << four.error().message();
    ASSERT_EQ(four->size(), 4u);
    EXPECT_EQ((*four)[0], intended(l0, 8, 8, colours, true));
    EXPECT_EQ((*four)[1], intended(l1, 4, 4, colours, true));
    EXPECT_EQ((*four)[2], intended(l2, 2, 2, colours, true));
    EXPECT_EQ((*four)[3], intended(l3, 1, 1, colours, true));

    struct Case {
        Record16 billboard;
        FormatError expected;
    };
    // 8 x 2 halves to 4 x 1 and then to 2 x 0, so it can't have four levels. A level count of 0 or
    // 5 falls just outside the accepted range. The last two cases start inside gs_ram, at its
    // final byte, but need 1024 and 64 bytes.
    const Case cases[] = {
        {testing::billboard_entry(8, 2, 4, 1, {10, 11, 12, 13}), FormatError::msg("mip level smaller than one texel")},
        {testing::billboard_entry(0, 2, 1, 1, {10}), FormatError::msg("billboard has no texture")},
        {testing::billboard_entry(8, 8, 1, -1, {10}), FormatError::msg("billboard has no texture")},
        {testing::billboard_entry(8, 8, 0, 1, {10}), FormatError::msg("billboard level count outside 1..=4")},
        {testing::billboard_entry(8, 8, 5, 1, {10}), FormatError::msg("billboard level count outside 1..=4")},
        {testing::billboard_entry(8, 8, 2, 1, {10, 0x8001}),
         FormatError::msg("billboard mip level without a gs_ram block")},
        {testing::billboard_entry(8, 8, 1, 13, {10}), FormatError::range("billboard palette", 13 * 256, 1024, 13 * 256 + 1)},
        {testing::billboard_entry(8, 8, 1, 1, {13}), FormatError::range("billboard mip pixels", 13 * 256, 64, 13 * 256 + 1)},
    };
    for (const auto& c : cases) {
        auto r = read_billboard_mips(gs.bytes(), c.billboard);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected) << r.error().message();
    }
}

// A tfrag texture of 64 x 32 with four levels: 0 and 1 in the core, 2 and 3 in gs_ram.
struct MipLevel {
    std::vector<Rgba> colours = test_colours();
    CoreWriter core;
    GsRamWriter gs;
    std::vector<std::vector<uint8_t>> levels = {test_indices(64, 32, 0), test_indices(32, 16, 1),
                                                test_indices(16, 8, 2), test_indices(8, 4, 3)};
    CoreHeader header;
    std::vector<uint8_t> data;

    // Levels 0 and 1 lie back to back after 32 leading bytes, making a block of 32 + 2048 + 512 =
    // 2592 bytes. The palette fills blocks 0 to 3, so level 2 goes into block 4 and level 3 into
    // block 5, whose 32 bytes end gs_ram. The header is read last, once the core data has its
    // final size.
    MipLevel() {
        ByteBuilder textures(32);
        textures.add_bytes(levels[0]);
        textures.add_bytes(levels[1]);
        core.set_block(CoreBlockField::Textures, textures.bytes());
        gs.put_block(0, testing::console_palette(colours));
        gs.put_block(4, levels[2]);
        gs.put_block(5, levels[3]);
        data = core.data();
        header = *read_core_header(core.index(), data.size());
    }
    auto read(const Record16& e) { return read_mip_textures(header.blocks, data, gs.bytes(), e); }
};

TEST(MipTextures, FourLevels) {
    MipLevel lv;
    auto raw = read_mip_levels(lv.header.blocks, lv.data, lv.gs.bytes(), testing::texture_entry(32, 64, 32, 4, 0, 4, 5));
    ASSERT_TRUE(raw.ok()) << raw.error().message();
    ASSERT_EQ(raw->size(), 4u);
    // The entry stores one core offset, that of level 0. Level 1 is found directly behind it, 64 *
    // 32 = 2048 bytes on, while levels 2 and 3 are reached through their block numbers 4 and 5.
    EXPECT_EQ((*raw)[1].pixels.data() - (*raw)[0].pixels.data(), 2048);
    auto r = lv.read(testing::texture_entry(32, 64, 32, 4, 0, 4, 5));
    ASSERT_TRUE(r.ok());
    const std::pair<uint32_t, uint32_t> sizes[] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((*r)[i], intended(lv.levels[i], sizes[i].first, sizes[i].second, lv.colours, true)) << i;
}

TEST(MipTextures, Failures) {
    // One level serves every case, because the cases differ only in the entry passed to read.
    MipLevel lv;
    struct Case {
        const char* what;
        Record16 entry;
        std::optional<FormatError> expected;
    };
    // Block numbers are checked only for levels that are in use: 0x8000 is accepted for levels 2
    // and 3 when the count is 1, and for level 3 when it is 3. At offset 64, level 0 still fits
    // but level 1 needs bytes 2112 to 2624 of a block of 2592. 4 x 2 halves to 2 x 1 and then 1 x
    // 0, too small for three levels.
    const Case cases[] = {
        {"4x2 with 3 levels", testing::texture_entry(32, 4, 2, 3, 0, 4, 5),
         FormatError::msg("mip level smaller than one texel")},
        {"level count 5", testing::texture_entry(32, 64, 32, 5, 0, 4, 5),
         FormatError::msg("tfrag texture level count outside 1..=4")},
        {"level count 0", testing::texture_entry(32, 64, 32, 0, 0, 4, 5),
         FormatError::msg("tfrag texture level count outside 1..=4")},
        {"one level needs no gs_ram blocks", testing::texture_entry(32, 64, 32, 1, 0, 0x8000, 0x8000), std::nullopt},
        {"level 2 without a block", testing::texture_entry(32, 64, 32, 3, 0, 0x8000, 5),
         FormatError::msg("mip level without a gs_ram block")},
        {"level 3 block unused with 3 levels", testing::texture_entry(32, 64, 32, 3, 0, 4, 0x8000), std::nullopt},
        {"no pixels", testing::texture_entry(-1, 64, 32, 1, 0), FormatError::msg("texture entry has no pixels")},
        {"negative palette", testing::texture_entry(32, 64, 32, 1, -1), FormatError::msg("texture entry has no pixels")},
        {"level 1 past the block", testing::texture_entry(64, 64, 32, 2, 0),
         FormatError::range("mip 1 pixels", 64 + 2048, 512, 32 + 2048 + 512)},
        {"level 0 past the block", testing::texture_entry(2048, 64, 32, 1, 0),
         FormatError::range("mip 0 pixels", 2048, 2048, 32 + 2048 + 512)},
        {"level 3 past gs_ram", testing::texture_entry(32, 64, 32, 4, 0, 4, 6),
         FormatError::range("mip 3 pixels", 6 * 256, 32, 5 * 256 + 32)},
        {"palette past gs_ram", testing::texture_entry(32, 64, 32, 1, 5),
         FormatError::range("texture palette", 5 * 256, 1024, 5 * 256 + 32)},
    };
    for (const auto& c : cases) {
        testing::expect_outcome(lv.read(c.entry), c.expected, c.what);
    }
}

}  // namespace
}  // namespace qz::formats
