/*
 * Fixes the edges of the checked byte readers and of the small table readers built on them, with
 * exact values and exact errors. Most read tests share one ten-byte buffer, so expected offsets
 * and the available size of 10 can be followed by hand. The block and table tests build their own
 * buffers, often sized to end exactly at the last valid read, so that one more record or a shifted
 * start must fail.
 */
#include "qz-formats/src/containers/bytes.hpp"

#include <gtest/gtest.h>

namespace qz::formats {
namespace {

// The view below points into this vector, so the vector must be defined first and keep its
// contents.
const std::vector<uint8_t> ten = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x02};
const Bytes buf(ten);

TEST(ByteReads, LittleEndianValues) {
    EXPECT_EQ(*read_u8_at(buf, 9), 0x02);
    EXPECT_EQ(*read_u16_at(buf, 0), 0x3210);
    EXPECT_EQ(*read_u32_at(buf, 4), 0xFEDCBA98u);
    EXPECT_EQ(*read_i32_at(buf, 4), static_cast<int32_t>(0xFEDCBA98u));
    EXPECT_EQ(*read_u32_at(buf, 6), 0x0201FEDCu);  // ends exactly at the end
}

// Widens any read's result so that reads of different widths share one table.
template <class T>
FResult<uint64_t> widen(FResult<T> r) {
    // The error is passed on unchanged, so the label and numbers of the original read can still be
    // compared.
    if (!r.ok()) return std::move(r).error();
    return static_cast<uint64_t>(*r);
}

TEST(ByteReads, RangeFailuresNameLabelOffsetSizeAndAvailable) {
    struct Case {
        const char* what;
        FResult<uint64_t> result;
        FormatError expected;
    };
    // The first three reads each miss by one byte: u32 at 7 needs 11 bytes of 10. For the huge
    // offset, UINT64_MAX - 1 plus 4 would wrap to 2 and look valid, so the check must not rest on
    // that sum.
    const Case cases[] = {
        {"u32 one byte past", widen(read_u32_at(buf, 7)), FormatError::range("u32", 7, 4, 10)},
        {"u16 at last byte", widen(read_u16_at(buf, 9)), FormatError::range("u16", 9, 2, 10)},
        {"u8 at length", widen(read_u8_at(buf, 10)), FormatError::range("u8", 10, 1, 10)},
        {"huge offset does not wrap", widen(read_u32_at(buf, UINT64_MAX - 1)),
         FormatError::range("u32", UINT64_MAX - 1, 4, 10)},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.what;
        EXPECT_EQ(c.result.error(), c.expected) << c.what << ": " << c.result.error().message();
    }
}

TEST(ByteReads, RangeErrorText) {
    auto r = read_u32_at(Bytes(ten), 8);
    ASSERT_FALSE(r.ok());
    // The numbers are shown in hexadecimal, the buffer size too: 0xa is the ten bytes.
    EXPECT_EQ(r.error().message(), "read out of bounds for u32 at 0x8 (+0x4) in a 0xa-byte buffer");
    EXPECT_EQ(FormatError::msg("not a WAD stream").message(), "not a WAD stream");
}

TEST(ByteReads, SubSliceEdges) {
    // An empty slice may start at the end of the buffer, offset 10, but not beyond it at 11.
    auto empty_at_end = sub_slice(buf, 10, 0, "x");
    ASSERT_TRUE(empty_at_end.ok());
    EXPECT_TRUE(empty_at_end->empty());
    auto past = sub_slice(buf, 11, 0, "tfrags block");
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), FormatError::range("tfrags block", 11, 0, 10));
    auto whole = sub_slice(buf, 2, 8, "x");
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->size(), 8u);
    EXPECT_EQ((*whole)[0], 0x54);
    // With a wrapping sum, 2 + UINT64_MAX would be 1 and pass as in range.
    EXPECT_FALSE(sub_slice(buf, 2, UINT64_MAX, "x").ok());
}

TEST(ByteReads, PodArrays) {
    struct Rec {
        uint16_t a, b;
    };
    // A count of zero still has its offset checked: 10 is accepted and 11 is not.
    auto none = read_pod_array<Rec>(buf, 10, 0, "recs");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(read_pod_array<Rec>(buf, 11, 0, "recs").ok());
    // Unaligned source offset: the copy is aligned regardless.
    auto two = read_pod_array<Rec>(buf, 1, 2, "recs");
    ASSERT_TRUE(two.ok());
    // From offset 1 the bytes are 32 54 76 98 and BA DC FE 01, so the second record holds 0xDCBA
    // and 0x01FE.
    EXPECT_EQ((*two)[0].a, 0x5432);
    EXPECT_EQ((*two)[1].a, 0xDCBA);
    EXPECT_EQ((*two)[1].b, 0x01FE);
    auto over = read_pod_array<Rec>(buf, 0, 3, "recs");
    ASSERT_FALSE(over.ok());
    // The error gives the size of the whole array, 3 x 4 = 12 bytes, not of the record that fails.
    EXPECT_EQ(over.error(), FormatError::range("recs", 0, 12, 10));
    // A count whose byte size overflows 64 bits is refused, not wrapped.
    EXPECT_FALSE(read_pod_array<Rec>(buf, 0, UINT64_MAX / 2, "recs").ok());
}

TEST(ByteReads, BytesGroups) {
    auto g = read_bytes_at<4>(buf, 6, "group");
    ASSERT_TRUE(g.ok());
    EXPECT_EQ((*g)[3], 0x02);
    EXPECT_EQ(read_bytes_at<16>(buf, 0, "group").error(), FormatError::range("group", 0, 16, 10));
}

TEST(CoreBlocks, LookupTakesFirstAndReportsMissingBlocks) {
    // The two marks tell the blocks named tfrags apart: 7 lies at the first one's offset and 9 at
    // the second's.
    std::vector<uint8_t> core(64, 0);
    core[8] = 7;
    core[16] = 9;
    const std::vector<CoreBlock> blocks = {
        {"tfrags", 8, 4}, {"tfrags", 16, 4}, {"textures", 60, 8}, {"tfragsx", 0, 1}, {"part_bank", 64, 0},
        {"fx_bank", 0x7ff00000, 0xffffffff80000040}};
    auto t = find_core_block(blocks, core, "tfrags");
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t->has_value());
    EXPECT_EQ((**t)[0], 7);

    // The block starts inside the 64 bytes but ends at 60 + 8 = 68, or 0x44, so checking the start
    // alone would miss it.
    auto bad = find_core_block(blocks, core, "textures");
    ASSERT_FALSE(bad.ok());
    // A place outside the core data is the index's: the message says so and
    // shows no wrapped size.
    EXPECT_EQ(bad.error().message(),
              "the core index gives the textures block 0x3c..0x44, past the end of the 0x40-byte core data");
    EXPECT_EQ(find_core_block(blocks, core, "fx_bank").error().message(),
              "the core index places the particle bank at 0x7ff00000, past the end of the 0x40-byte core data");
    // An empty block right at the end is still a block.
    auto at_end = find_core_block(blocks, core, "part_bank");
    ASSERT_TRUE(at_end.ok()) << at_end.error().message();
    ASSERT_TRUE(at_end->has_value());
    EXPECT_TRUE((*at_end)->empty());

    // A missing sky block is a success without a value, while collision, occlusion and tfrags are
    // required and give an error. Callers must therefore test both the result and the optional.
    auto sky = find_core_block(blocks, core, "sky");
    ASSERT_TRUE(sky.ok());
    EXPECT_FALSE(sky->has_value());

    const std::pair<const char*, const char*> missing[] = {
        {"collision", "level has no collision block"},
        {"occlusion", "level has no occlusion block"},
    };
    for (auto [name, text] : missing) EXPECT_EQ(find_core_block(blocks, core, name).error().message(), text);
    EXPECT_EQ(find_core_block({}, core, "tfrags").error().message(), "level core has no tfrags block");
}

TEST(RecordTables, StopAtFirstFailedRead) {
    // The table starts at byte 8 and has four words per entry, so two entries end at byte 40.
    std::vector<uint8_t> b(8 + 16 * 2, 0);
    b[8] = 1;       // first word of entry 0
    b[8 + 28] = 3;  // last word of entry 1
    auto t = read_sector_table(b, 2);
    ASSERT_TRUE(t.ok());
    // Stored words count sectors of 2048 bytes and are returned as bytes: 1 gives 2048 and 3 gives
    // 6144.
    EXPECT_EQ((*t)[0][0], 2048u);
    EXPECT_EQ((*t)[1][3], 3u * 2048);
    // The third entry's first word would be at 40, the end of the buffer; the error names that
    // word, not the table.
    EXPECT_EQ(read_sector_table(b, 3).error(), FormatError::range("u32", 40, 4, 40));

    std::vector<uint8_t> w(24, 0);
    // Each entry takes 12 bytes, so two fill the 24 exactly, and starting at 4 leaves too few.
    EXPECT_EQ(read_float_two_words_table(w, 0, 2)->size(), 2u);
    EXPECT_FALSE(read_float_two_words_table(w, 4, 2).ok());

    // These 276 bytes have room for two records of 128 with 20 to spare, but not for a third.
    std::vector<uint8_t> shapes(148 + 128, 0);
    EXPECT_TRUE(check_128_byte_records(shapes, 0, 2).ok());
    EXPECT_FALSE(check_128_byte_records(shapes, 0, 3).ok());
}

TEST(RecordTables, OptionalBlock80) {
    // The buffer is a 28-byte header followed by one 80-byte block. The word at header byte 20
    // gives the block's place.
    std::vector<uint8_t> b(28 + 80, 0);
    EXPECT_FALSE(read_optional_block80(b, 0, 5).has_value());  // offset 0
    b[20] = 28;
    b[28] = 0xAB;
    // The index is handed through to the result unchanged. A block that cannot be read gives an
    // empty optional, so callers get no reason for its absence.
    auto blk = read_optional_block80(b, 0, 5);
    ASSERT_TRUE(blk.has_value());
    EXPECT_EQ(blk->index, 5u);
    EXPECT_EQ(blk->bytes[0], 0xAB);
    b[20] = 29;  // only 79 bytes follow
    EXPECT_FALSE(read_optional_block80(b, 0, 5).has_value());
    EXPECT_FALSE(read_optional_block80(b, 90, 5).has_value());  // header does not fit
}

}  // namespace
}  // namespace qz::formats
