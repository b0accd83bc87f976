// The private-variable block reader of the gameplay file.
#include "qz-formats/src/level/gameplay.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_writer.hpp"

namespace qz::formats {
namespace {

// A gameplay file with a pvar table at 96 (three entries) and data at 128.
std::vector<uint8_t> gameplay() {
    // A table entry is two words, an offset into the data area and a size, so entry i starts at 96
    // + 8 * i.
    std::vector<uint8_t> b(128 + 16, 0);
    test::put_u32_le(b, 84, 96);
    test::put_u32_le(b, 88, 128);
    test::put_u32_le(b, 96, 0), test::put_u32_le(b, 100, 4);      // pvar 0: bytes 0..4
    test::put_u32_le(b, 104, 4), test::put_u32_le(b, 108, 0);     // pvar 1: empty
    test::put_u32_le(b, 112, 8), test::put_u32_le(b, 116, 0xFFFFFFFF);  // pvar 2: negative size
    test::put_u32_le(b, 120, 12), test::put_u32_le(b, 124, 8);    // pvar 3: past the end
    for (int i = 0; i < 16; ++i) b[128 + i] = uint8_t(0xA0 + i);
    return b;
}

TEST(PvarBlock, EntriesAndFailures) {
    const auto g = gameplay();
    using Block = std::optional<std::vector<uint8_t>>;
    EXPECT_EQ(read_pvar_block(g, 0).value(), (Block{{0xA0, 0xA1, 0xA2, 0xA3}}));
    // A size of 0 gives a block that holds no bytes, while index -1 gives no block at all; the
    // optional keeps the two apart.
    EXPECT_EQ(read_pvar_block(g, 1).value(), (Block{std::vector<uint8_t>{}}));
    EXPECT_EQ(read_pvar_block(g, -1).value(), Block{});
    EXPECT_EQ(read_pvar_block(g, 2).error().message(), "pvar 2: negative table entry");
    // The block would run from 128 + 12 = 140 to 148, past the 144 bytes of the file.
    EXPECT_EQ(read_pvar_block(g, 3).error(), FormatError::range("pvar block", 140, 8, g.size()));
    EXPECT_EQ(read_pvar_block(g, 6).error(), FormatError::range("u32", 144, 4, g.size()));
    // 8 * INT32_MAX needs more than 32 bits. Wrapped, it would be -8 and point at 88, inside the
    // file, so the entry's position must be computed wider to get this error.
    EXPECT_EQ(read_pvar_block(g, INT32_MAX).error().label, std::string("u32"));

    auto no_table = g;
    test::put_u32_le(no_table, 84, 0);
    EXPECT_EQ(read_pvar_block(no_table, 0).value(), Block{});
    auto no_data = g;
    test::put_u32_le(no_data, 88, 0);
    EXPECT_EQ(read_pvar_block(no_data, 0).value(), Block{});
}

TEST(PvarBlock, ShortHeaders) {
    // Both header words are read before either is tested for 0: with 88 zero bytes the table
    // offset is 0, yet the missing word at 88 is still an error.
    for (const auto& [size, at] : std::vector<std::pair<size_t, uint64_t>>{{0, 84}, {87, 84}, {88, 88}, {91, 88}}) {
        std::vector<uint8_t> b(size, 0);
        const auto r = read_pvar_block(b, 0);
        ASSERT_FALSE(r.ok()) << size;
        EXPECT_EQ(r.error(), FormatError::range("u32", at, 4, size)) << size;
    }
}

}  // namespace
}  // namespace qz::formats
