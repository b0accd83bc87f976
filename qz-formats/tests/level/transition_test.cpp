/*
 * Builds transition and IRX lumps in memory, reads them back and compares pixels, bytes and exact
 * errors. Most cases start from one sample lump whose pictures and blocks each carry recognisable
 * contents, so a read from the wrong place shows up as a wrong value. Failures are provoked by
 * overwriting a single header word or by cutting the lump just inside the field a reader needs
 * next. The offsets patched here are those of the header that the support writer lays out, so a
 * layout change there has to be followed in these tests.
 */
#include "qz-formats/src/level/transition.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// Four different channel formulas make a swapped channel or a wrong index visible: colour 7 is (7,
// 3, 248, 7).
std::vector<Rgba> ramp() {
    std::vector<Rgba> c(256);
    for (int i = 0; i < 256; ++i) c[i] = {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), uint8_t(i)};
    return c;
}

// 57 one-pixel pictures, picture i showing colour index i: the planets, then
// two caption sets.
TransitionSpec sample_transition() {
    TransitionSpec s;
    const auto palette = console_palette(ramp());
    // Pictures 0 to 18 are the planets, 19 to 37 the first caption set and 38 to 56 the second.
    for (uint8_t i = 0; i < 57; ++i) {
        const uint8_t index[] = {i};
        s.pictures.push_back(pif2_image(1, 1, palette, index));
    }
    s.flight_sky = bytes_of_text("sky!");
    // Variant i is i + 1 copies of one letter, "a", "bb" up to "eeeee", so both a wrong start and
    // a wrong length are noticed.
    for (int i = 0; i < 5; ++i) s.variants[i] = bytes_of_text(std::string(size_t(i + 1), char('a' + i)));
    s.sound_bank = bytes_of_text("bank bytes");
    // FX data: a palette at 0 and a 2 x 2 texture at 1024.
    ByteWriter fx;
    fx.raw(console_palette(ramp())).raw(std::vector<uint8_t>{0, 0x40, 0x7F, 0xC8});
    s.fx_data = fx.bytes;
    // Each entry gives palette offset, texture offset, width and height. The valid third entry
    // follows an absent one to show that an absent texture does not end the list.
    s.fx_entries = {{0, 1024, 2, 2}, {0, 1024, 0, 2}, {0, 1024, 1, 1}, {-1, 1024, 1, 1}};
    return s;
}

// 0xEE stands for a failed read; it cannot be mistaken for a sample picture, whose indices stop at
// 56.
uint8_t picture_index(const FResult<Pif2Image>& p) { return p.ok() ? p->pixels[0] : 0xEE; }

TEST(TransitionLump, PicturesAndCaptions) {
    const auto lump = transition_lump_bytes(sample_transition());
    EXPECT_EQ(picture_index(transition_picture(lump, 0)), 0);
    EXPECT_EQ(picture_index(transition_picture(lump, 18)), 18);
    expect_outcome(transition_picture(lump, 19), FormatError::msg("transition lump: no picture for level 19"), "19");
    struct Case {
        uint32_t language, level;
        uint8_t picture;
    };
    // Languages 0 and 1 share the first caption set. From language 1 on, a set starts at 19 times
    // the language: language 2, level 18 gives 38 + 18 = 56.
    const Case cases[] = {{0, 0, 19}, {1, 0, 19}, {1, 18, 37}, {2, 0, 38}, {2, 18, 56}, {5, 3, 0xEE}};
    for (const auto& c : cases)
        EXPECT_EQ(picture_index(transition_caption(lump, c.language, c.level)), c.picture) << c.language << c.level;
    // Language 3 would start at picture 3 * 19 = 57, one past the last.
    expect_outcome(transition_caption(lump, 3, 0), FormatError::msg("transition lump: picture 57 of 57"), "set 2");
    // The level needs its own limit: level 19 of the first set would otherwise be 19 + 19 = 38, a
    // picture that exists but belongs to the second set.
    expect_outcome(transition_caption(lump, 0, 19), FormatError::msg("transition lump: no caption for level 19"),
                   "level 19");
    // Alpha stays 7 here, whereas the FX textures below come back with alpha doubled.
    auto pic = texture_record_rgba(*transition_picture(lump, 7));
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic->rgba, (std::vector<uint8_t>{7, 3, 248, 7}));
    expect_outcome(transition_picture_at(Bytes(lump).first(79), 0), FormatError::range("u32", 76, 4, 79), "short");
}

TEST(TransitionLump, FlightDataAndSoundBank) {
    const auto lump = transition_lump_bytes(sample_transition());
    EXPECT_EQ(std::vector<uint8_t>(transition_flight_sky(lump)->begin(), transition_flight_sky(lump)->end()),
              bytes_of_text("sky!"));
    for (uint32_t i = 0; i < 5; ++i) {
        auto v = transition_flight_variant(lump, i);
        ASSERT_TRUE(v.ok()) << i;
        EXPECT_EQ(std::vector<uint8_t>(v->begin(), v->end()), sample_transition().variants[i]);
    }
    expect_outcome(transition_flight_variant(lump, 5), FormatError::msg("transition lump: no flight variant 5"), "5");
    auto bank = transition_sound_bank(lump);
    ASSERT_TRUE(bank.ok());
    EXPECT_EQ(std::vector<uint8_t>(bank->begin(), bank->end()), bytes_of_text("bank bytes"));

    ByteWriter reversed{lump};
    // Variant i runs from the offset in word 80 + 4i to the one in word 84 + 4i. An end before the
    // start yields an empty variant, not an error or a wrapped length.
    reversed.put_u32(88, *read_u32_at(lump, 92) + 1);  // variant 2 starts after its end
    EXPECT_TRUE(transition_flight_variant(reversed.bytes, 2)->empty());
    // The stored offsets count from the data base, 1104 in this lump, while the errors report
    // positions from the start of the lump. The word at 100 starts the sound bank, and the word at
    // 84 ends variant 0.
    ByteWriter outside{lump};
    outside.put_u32(100, 0x10000);
    outside.put_u32(84, 0x10000);
    expect_outcome(transition_sound_bank(outside.bytes),
                   FormatError::range("flight sound bank", 1104 + 0x10000, 0, lump.size()), "bank");
    expect_outcome(transition_flight_variant(outside.bytes, 0),
                   FormatError::range("flight variant", 1104 + *read_u32_at(lump, 80),
                                      0x10000 - *read_u32_at(lump, 80), lump.size()),
                   "variant");
    expect_outcome(transition_sound_bank(Bytes(lump).first(103)), FormatError::range("u32", 100, 4, 103), "short");
}

TEST(TransitionLump, FxTexturesPixelForPixel) {
    const auto lump = transition_lump_bytes(sample_transition());
    auto fx = read_transition_fx_textures(lump);
    ASSERT_TRUE(fx.ok()) << fx.error().message();
    ASSERT_EQ(fx->size(), 4u);
    ASSERT_TRUE((*fx)[0].has_value());
    // Colour i of the ramp with its alpha on the console's scale: 0x40 -> 0x80, 0x7F -> 0xFE, 0xC8 -> 255.
    EXPECT_EQ((*fx)[0]->rgba, (std::vector<uint8_t>{0, 0, 255, 0, 0x40, 0x20, 0xBF, 0x80, 0x7F, 0x3F, 0x80, 0xFE,
                                                    0xC8, 0x64, 0x37, 0xFF}));
    EXPECT_FALSE((*fx)[1].has_value());  // width 0
    EXPECT_TRUE((*fx)[2].has_value());   // read after the absent one
    EXPECT_FALSE((*fx)[3].has_value());  // negative offset

    auto spec = sample_transition();
    spec.fx_entries.assign(64, {0, 1024, 1, 1});
    const auto full = transition_lump_bytes(spec);
    EXPECT_EQ(read_transition_fx_textures(full)->size(), 64u);
    // The word at 40 is the texture count. 64 is accepted and 65 refused by the count itself,
    // before the missing entry matters.
    ByteWriter over{full};
    over.put_u32(40, 65);
    expect_outcome(read_transition_fx_textures(over.bytes), FormatError::msg("transition lump: 65 FX textures"), "65");
    expect_outcome(read_transition_fx_textures(Bytes(lump).first(47)), FormatError::range("u32", 44, 4, 47), "47");
    // The FX data run from their start to the end of the lump.
    spec.fx_entries = {{0, 100000, 2, 2}};
    // The error is relative to the FX data: four index bytes for 2 x 2 pixels at 100000, measured
    // against the lump's size less the 1104 bytes before that data.
    const auto far = transition_lump_bytes(spec);
    expect_outcome(read_transition_fx_textures(far),
                   FormatError::range("bank texture pixels", 100000, 4, far.size() - 1104), "pixels past");
}

TEST(TransitionLump, LoadingChecksTheBase) {
    const auto lump = transition_lump_bytes(sample_transition());
    // Packed and plain lumps go through the same call and must give the same bytes.
    auto packed = read_transition_lump(wad_pack(lump));
    ASSERT_TRUE(packed.ok()) << packed.error().message();
    EXPECT_EQ(*packed, lump);
    EXPECT_EQ(*read_transition_lump(lump), lump);
    // The word at 4 is the data base; zero and a position beyond the end are both refused at load,
    // before any offset is added to it.
    ByteWriter zero{lump};
    zero.put_u32(4, 0);
    expect_outcome(read_transition_lump(zero.bytes), FormatError::msg("transition lump: data base 0x0"), "0");
    ByteWriter past{lump};
    past.put_u32(4, uint32_t(lump.size() + 1));
    expect_outcome(read_transition_lump(past.bytes),
                   FormatError::msg(fmt::format("transition lump: data base {:#x}", lump.size() + 1)), "past");
    expect_outcome(read_transition_lump(Bytes(lump).first(7)), FormatError::range("u32", 4, 4, 7), "7 bytes");
}

// A boot picture whose pixel p is (p, p >> 8, tag, 0x80).
std::vector<uint8_t> boot_picture(uint8_t tag, size_t size = kBootPictureSize) {
    // The default size is 512 * 416 * 4 = 851968 bytes. The pixel number is kept to 16 bits, so
    // the pattern repeats after 65536 pixels.
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) {
        const size_t p = i / 4;
        const uint8_t v[4] = {uint8_t(p), uint8_t(p >> 8), tag, 0x80};
        b[i] = v[i % 4];
    }
    return b;
}

TEST(BootPictures, ReadEveryKind) {
    const auto plain = wad_pack(boot_picture(0));
    // The 14 slots are two First, six Second from slot 2 and six Third from slot 8. Slot s has its
    // offset and length at byte 8s, so index 0x20000000 of Third is looked up at 8 * 0x20000008 =
    // 0x100000040. In 32 bits that would wrap to 0x40, which is slot 8 again.
    std::array<std::vector<uint8_t>, 14> packed;
    packed.fill(plain);
    packed[1] = wad_pack(boot_picture(1));
    packed[2 + 3] = wad_pack(boot_picture(2));
    // A picture with bytes to spare is accepted and cut to size, while the one in slot 8, a single
    // byte short, is refused.
    packed[8 + 5] = wad_pack(boot_picture(3, kBootPictureSize + 100));
    packed[8] = wad_pack(boot_picture(4, kBootPictureSize - 1));
    auto irx = read_irx_lump(irx_lump_bytes(packed));
    ASSERT_TRUE(irx.ok()) << irx.error().message();
    struct Case {
        BootPictureSelector selector;
        uint8_t tag;
    };
    // Index 7 of First lands on slot 1, so that kind never reaches into the Second slots here.
    const Case cases[] = {{{BootPictureKind::First, 0}, 0},
                          {{BootPictureKind::First, 1}, 1},
                          {{BootPictureKind::First, 7}, 1},
                          {{BootPictureKind::Second, 3}, 2},
                          {{BootPictureKind::Third, 5}, 3}};
    for (const auto& c : cases) {
        auto pic = read_boot_picture(*irx, c.selector);
        ASSERT_TRUE(pic.ok()) << pic.error().message();
        EXPECT_EQ(pic->width, 512u);
        EXPECT_EQ(pic->height, 416u);
        EXPECT_EQ(pic->rgba, boot_picture(c.tag)) << int(c.tag);  // the first 0xD0000 bytes
    }
    expect_outcome(read_boot_picture(*irx, {BootPictureKind::Third, 0}), FormatError::msg("boot picture: 851967 bytes"),
                   "short picture");
    // The index is not checked against the header: a pair past the lump's end fails the read.
    expect_outcome(read_boot_picture(*irx, {BootPictureKind::Third, 0x20000000}),
                   FormatError::range("u32", 0x100000040, 4, irx->size()), "pair past the lump");
    ByteWriter outside{std::vector<uint8_t>(irx->begin(), irx->end())};
    // The word at 4 is the length in pair 0. With the data starting at 112, a length equal to the
    // whole lump runs 112 bytes too far.
    outside.put_u32(4, uint32_t(irx->size()));
    expect_outcome(read_boot_picture(outside.bytes, {BootPictureKind::First, 0}),
                   FormatError::range("boot picture", 112, irx->size(), irx->size()), "range past the lump");
    expect_outcome(read_irx_lump(std::vector<uint8_t>(111)), FormatError::range("IRX lump header", 0, 112, 111), "111");
    // Loading undoes the outer packing; the pictures inside remain packed until each is read.
    auto packed_irx = read_irx_lump(wad_pack(irx_lump_bytes(packed)));
    ASSERT_TRUE(packed_irx.ok());
    EXPECT_EQ(*packed_irx, *irx);
}

}  // namespace
}  // namespace qz::formats
