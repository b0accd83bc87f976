/*
 * Checks the reading of directional light records, the light words that pick and blend them, the
 * colour arithmetic and the table of normals. The readers get small byte images built in memory,
 * and the tests compare either the decoded fields or the exact error. Floats are compared through
 * their bit patterns, so a negative zero, or a pattern the host takes for a NaN, can't pass as
 * something else. The tests stand alone and can run in any order.
 */
#include "qz-formats/src/world/lights.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using world_test::ByteWriter;
using world_test::fbits;
using world_test::gameplay_file;

// A "directional_lights" section with `n` as its count and `stored` records
// whose first word is the record number + 1.
std::vector<uint8_t> light_section(int32_t n, int stored) {
    ByteWriter w;
    // The count takes 4 bytes and the padding 12, so records begin 16 bytes into the section;
    // Failures counts on this when it expects an error at s + 16.
    w.i32(n).zeros(12);
    for (int r = 0; r < stored; ++r) {
        w.f32(float(r + 1));
        // Words 1 to 15 hold half their index, so the last word of a record, rows[3].w, reads 7.5
        // whatever the record number.
        for (int i = 1; i < 16; ++i) w.f32(0.5f * float(i));
    }
    return w.bytes;
}

TEST(DirectionalLights, CountsAndRecords) {
    struct Case {
        int32_t n;
        int stored;
        uint64_t count;
    };
    // The last case announces 20 lights with 12 stored: the reader must cap the count at 12 rather
    // than fail or look for the other eight.
    for (const Case c : {Case{0, 0, 0}, Case{3, 3, 3}, Case{12, 12, 12}, Case{20, 12, 12}}) {
        const auto file = gameplay_file({{4, light_section(c.n, c.stored)}});
        auto r = read_directional_lights(file);
        ASSERT_TRUE(r.ok()) << c.n << ": " << r.error().message();
        EXPECT_EQ(r->count, c.count);
        // The loop goes on past the count to entry 15, since entries that were not filled must
        // equal a default record.
        for (uint64_t i = 0; i < 16; ++i) {
            const LightRecord& rec = r->records[i];
            if (i < c.count) {
                EXPECT_EQ(rec.rows[0].x.bits, fbits(float(i + 1)));
                EXPECT_EQ(rec.rows[3].w.bits, fbits(7.5f));
            } else {
                EXPECT_EQ(rec, LightRecord{}) << "record " << i << " must be zero";
            }
        }
    }
}

TEST(DirectionalLights, Failures) {
    // A file of 7 bytes cannot hold the section offset.
    const std::vector<uint8_t> seven(7, 0);
    EXPECT_EQ(read_directional_lights(seven).error(), FormatError::range("u32", 4, 4, 7));

    // A negative count fails even with no records behind it.
    const auto neg = gameplay_file({{4, light_section(-1, 0)}});
    EXPECT_EQ(read_directional_lights(neg).error().message(), "negative directional light count");

    // The section offset points past the file.
    ByteWriter past;
    past.zeros(16);
    past.put_u32(4, 100);
    EXPECT_EQ(read_directional_lights(past.bytes).error(), FormatError::range("u32", 100, 4, 16));

    // Three records announced, two stored: the whole 192 bytes must be there.
    auto cut = gameplay_file({{4, light_section(3, 2)}});
    const uint64_t s = 160;  // the first section follows the 160-byte header
    EXPECT_EQ(read_directional_lights(cut).error(),
              FormatError::range("directional lights", s + 16, 192, cut.size()));
}

TEST(LightWords, SixteenBitForm) {
    struct Case {
        uint32_t word;
        uint8_t a, b;
        uint32_t amount;
        bool blend;
    };
    // The low four bits give a, the next four b, and the byte above them the amount: 0x8053 splits
    // into 3, 5 and 0x80. A zero amount means no blend, and then b and amount are not compared.
    const Case cases[] = {
        {0x00f3, 3, 15, 0, false},  // bits 4-7 are ignored without a blend
        {0x8053, 3, 5, 0x80, true},
        {0x0153, 3, 5, 1, true},
        {0x0100, 0, 0, 1, true},
        {0xffff, 15, 15, 255, true},
    };
    for (const auto& c : cases) {
        const LightChoice got = light_word16(c.word);
        EXPECT_EQ(got.a, c.a) << std::hex << c.word;
        EXPECT_EQ(got.blend, c.blend) << std::hex << c.word;
        if (c.blend) {
            EXPECT_EQ(got.b, c.b);
            EXPECT_EQ(got.amount, c.amount);
        }
    }
}

TEST(LightWords, ThirtyTwoBitFormAndZeroRecord) {
    DirectionalLights lights;
    lights.records[3].rows[0].x = Ps2Float::from_host(1.0f);
    lights.count = 4;
    // From the low byte up: 0x12, 5, 0x80, 0xff. A first index above 15 becomes 16, which
    // light_record answers with a zero record, and the amount comes from byte 2.
    const LightChoice c = light_word32(0xff800512);  // byte 0 is 18: above 15
    EXPECT_EQ(c.a, 16);
    EXPECT_EQ(c.b, 5);
    EXPECT_EQ(c.amount, 0x80u);
    EXPECT_TRUE(c.blend);
    EXPECT_EQ(light_record(lights, c.a), LightRecord{});
    const LightChoice plain = light_word32(0x00000503);
    EXPECT_FALSE(plain.blend);
    EXPECT_EQ(light_record(lights, plain.a).rows[0].x.bits, fbits(1.0f));
}

TEST(LightWords, BlendWeightsAreExact) {
    // Dividing by 256 only changes the exponent, so all 255 weights are exact and can be compared
    // bit for bit.
    for (uint32_t b = 1; b < 256; ++b) EXPECT_EQ(blend_weight(b).bits, fbits(float(b) / 256.0f)) << b;
    EXPECT_EQ(blend_weight(0x80).bits, fbits(0.5f));
}

TEST(ConsoleMaximum, SignedMagnitudeOrder) {
    const auto f = [](float v) { return Ps2Float::from_host(v); };
    struct Case {
        Ps2Float a, b, expected;
    };
    // With sign and magnitude, a larger pattern means a smaller value once the sign is set, so -2
    // must beat -3 in either order. 0x7fffffff, a NaN on the host, ranks here as an ordinary
    // number above 1e30.
    const Case cases[] = {
        {f(-0.0f), f(0.0f), f(-0.0f)},  // equal keys keep the first operand
        {f(0.0f), f(-0.0f), f(0.0f)},
        {f(-2.0f), f(-3.0f), f(-2.0f)},
        {f(-3.0f), f(-2.0f), f(-2.0f)},
        {f(1.0f), f(-5.0f), f(1.0f)},
        {Ps2Float{0x7fffffff}, f(1e30f), Ps2Float{0x7fffffff}},
        {Ps2Float{0x00000005}, Ps2Float{0x00000003}, Ps2Float{0x00000005}},  // no zero folding
    };
    for (const auto& c : cases) EXPECT_EQ(ps2_max(c.a, c.b).bits, c.expected.bits) << std::hex << c.a.bits;
}

TEST(ColourAccumulator, CeilingsAndNegativeTotals) {
    struct Case {
        uint32_t bits;
        uint32_t ceiling;
        uint8_t expected;
    };
    // From 65536.0 (0x47800000) the float step is 1/128, so the low mantissa bits hold the total
    // as an integer m: 0x47800178 is m = 376, cut to 255.
    const Case cases[] = {
        {0x478000f8, 255, 0xf8}, {0x478000ff, 255, 255}, {0x47800178, 255, 255},
        {0x478000f2, 243, 242},  {0x478000f3, 243, 243}, {0x47800100, 243, 243},
        {0x477fff40, 255, 0x40},  // below 65536.0: its own low byte, unclamped
        {0xc0000000, 255, 0x00},  // a negative pattern is below every ceiling
    };
    for (const auto& c : cases)
        EXPECT_EQ(accumulator_byte(Ps2Float{c.bits}, c.ceiling), c.expected) << std::hex << c.bits;
    // 65537.890625 is m = 242, just below the shrub ceiling; 65538.0 is m = 256.
    EXPECT_EQ(accumulator_byte(Ps2Float::from_host(65537.890625f), 243), 242);
    EXPECT_EQ(accumulator_byte(Ps2Float::from_host(65538.0f), 243), 243);
}

TEST(NormalTable, ReadFromTheBootExecutable) {
    ByteWriter table;
    for (int i = 0; i < 256; ++i) table.f32(float(i)).f32(-float(i) / 256.0f);
    const std::vector<testing::ElfSegment> segments = {{1, 0x100000, std::vector<uint8_t>(16, 0)},
                                                       {1, kNormalTableAddress - 16, table.bytes}};
    std::vector<uint8_t> shifted(16, 0);
    shifted.insert(shifted.end(), table.bytes.begin(), table.bytes.end());
    // The 16 zero bytes in front bring the table to its exact address, so the lookup has to work
    // from inside a segment and not just from its start.
    const std::vector<testing::ElfSegment> at_address = {{1, kNormalTableAddress - 16, shifted}};
    auto t = read_normal_table(testing::mips_elf(at_address), kNormalTableAddress);
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_EQ(t->entries[3][0].bits, fbits(3.0f));
    EXPECT_EQ(t->entries[255][1].bits, fbits(-255.0f / 256.0f));
    // A segment that ends 16 bytes early: the executable reader's error passes through.
    auto short_seg = read_normal_table(testing::mips_elf(segments), kNormalTableAddress);
    ASSERT_FALSE(short_seg.ok());
    EXPECT_EQ(short_seg.error().message(), "vaddr 0x165500+0x800 is not in any ELF load segment");
}

TEST(NormalTable, NeedsTheWholeTable) {
    std::vector<uint8_t> bytes(2048);
    bytes[0] = 0x00, bytes[3] = 0x3f;  // entry 0 first = 0.5
    auto t = normal_table_from_bytes(bytes);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->entries[0][0].bits, 0x3f000000u);
    // One byte fewer than 256 entries of two floats (2048 bytes) must be refused outright, not
    // read as 255 entries.
    bytes.resize(2047);
    EXPECT_EQ(normal_table_from_bytes(bytes).error(), FormatError::range("normal table", 0, 2048, 2047));
}

}  // namespace
}  // namespace qz::formats
