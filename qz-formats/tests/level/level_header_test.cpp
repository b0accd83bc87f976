/*
 * Builds headers of chosen length and checks that parse_level_header yields the 60 bytes from 328,
 * that read_full_level_header copies the first 9268, and that both refuse short or wrongly signed
 * input with the same error.
 */
#include "qz-formats/src/level/level_header.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_builder.hpp"

namespace qz::formats {
namespace {

std::vector<uint8_t> level_header(size_t length, uint32_t signature = 0x2434) {
    testing::ByteBuilder b(length);
    b.put_u32(0, 0x01020304).put_u32(4, signature);
    // These bytes run from 328 to 387 with values 0xA0 to 0xDB; the 0xEE at 327 and 388 makes a
    // read that is one byte off show up.
    for (size_t i = 0; i < 60; ++i) b.put_u8(328 + i, static_cast<uint8_t>(0xA0 + i));
    b.put_u8(327, 0xEE).put_u8(388, 0xEE).put_u8(9267, 0x77);
    if (length > 9268) b.put_u8(9268, 0x55);
    // The writes above go up to byte 9267 even when length is 3, so the exact size is set last.
    b.resize(length);
    return b.take();
}

TEST(LevelHeader, SoundDescriptorAndFullCopy) {
    const auto file = level_header(10000);
    auto sound = parse_level_header(file);
    ASSERT_TRUE(sound.ok()) << sound.error().message();
    for (size_t i = 0; i < 60; ++i) EXPECT_EQ((*sound)[i], 0xA0 + i);
    auto full = read_full_level_header(file);
    ASSERT_TRUE(full.ok());
    EXPECT_TRUE(std::equal((*full)->begin(), (*full)->end(), file.begin()));
    EXPECT_EQ((**full)[9267], 0x77);
}

TEST(LevelHeader, Failures) {
    struct Case {
        std::vector<uint8_t> file;
        FormatError expected;
    };
    const Case cases[] = {
        {level_header(9267), FormatError::range("level header", 0, 9268, 9267)},
        {level_header(3), FormatError::range("level header", 0, 9268, 3)},
        {level_header(9268, 0x2433), FormatError::msg("level header lacks the 0x2434 signature")},
        {level_header(20000, 0x2433), FormatError::msg("level header lacks the 0x2434 signature")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_level_header(c.file).error(), c.expected);
        EXPECT_EQ(read_full_level_header(c.file).error(), c.expected);
    }
}

}  // namespace
}  // namespace qz::formats
