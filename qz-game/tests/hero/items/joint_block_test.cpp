// The joint update block: the chosen joints' rotations from a posed model,
// its scale records (flagged, not the identity) and translation records (not
// the second model's rest translation) renumbered from 1, and the buffer's
// counts and padding.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/hero/items/joint_block.hpp"

namespace qz::game::test {
namespace {

// Builds joint update blocks from a small hand-made model and checks them twice, once as the lists
// the builder returns and once as the bytes of its payload. The jb_ helpers pack and unpack the
// 8-byte records, jb_model and jb_class supply the pose and the rest translations, and the tests
// vary the requested joint ids. What matters in the data is the order of the request: a joint's
// position in it, counted from 1, becomes its new number.
Ps2Float jb_f(float v) { return Ps2Float::from_host(v); }

// The three lanes are stored low byte first in bytes 0 to 5, so 0x2000 becomes 00 20; the key
// takes byte 6 and the flag byte 7.
std::array<uint8_t, 8> jb_record(uint16_t x, uint16_t y, uint16_t z, uint8_t key, uint8_t flag) {
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
            static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(z), static_cast<uint8_t>(z >> 8),
            key,                    flag};
}

// Folding from byte 7 down reads the record as little-endian: x lands in bits 0 to 15, the key in
// bits 48 to 55 and the flag above it. That is why a flag of 0x80 shows up as bit 63 in the
// expected words.
uint64_t jb_u64(const std::array<uint8_t, 8>& r) {
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = v << 8 | r[static_cast<size_t>(b)];
    return v;
}

// A posed model of four joints (joint j turns by (100j+1, 100j+2, 100j+3,
// -(100j+4))) whose pose data stops two bytes short of joint 3's last lane.
formats::MobyFrame jb_model() {
    formats::MobyFrame f;
    for (int j = 0; j < 4; ++j)
        for (const int v : {100 * j + 1, 100 * j + 2, 100 * j + 3, -(100 * j + 4)}) {
            const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
            f.payload.push_back(static_cast<uint8_t>(u));
            f.payload.push_back(static_cast<uint8_t>(u >> 8));
        }
    // Four joints take 32 bytes. Cutting to 30 drops joint 3's last lane, -304, which the builder
    // must read as 0 and not fetch from beyond the data.
    f.payload.resize(30);
    // One record per reason to keep or drop. The kept ones come out with bit 7 alone in the flag
    // byte, so joint 9's 0xC0 turns into 0x80.
    f.scale_records = {
        jb_record(0x0800, 0x1000, 0x1000, 9, 0xC0),  // listed before joint 2's: the joint list orders
        jb_record(0x2000, 0x1000, 0x1000, 5, 0x80),  // a joint not asked for
        jb_record(0x1000, 0x1000, 0x1000, 2, 0x80),  // the identity
        jb_record(0x2000, 0x1000, 0x1000, 3, 0x7F),  // flag bit 7 clear
        jb_record(0x2000, 0x1000, 0x1000, 2, 0x80),
    };
    f.translation_records = {
        jb_record(10, 0xFFEC, 30, 3, 0),
        jb_record(0x7FFF, 0x8000, 0, 2, 0),
        jb_record(0, 0, 0, 9, 0),
        jb_record(10, 0xFFEC, 31, 3, 0x55),  // the unused byte is not carried
        jb_record(0x7FFF, 0x8000, 1, 2, 0),
    };
    return f;
}

// Rest translations: joint 1 beyond the i16 range both ways, joint 2
// truncated towards zero; no joint 3.
ItemClassRecord jb_class() {
    ItemClassRecord c;
    c.pose.joint_records = {{jb_f(0), jb_f(0), jb_f(0)},
                            {jb_f(40000.0f), jb_f(-40000.0f), jb_f(0.9f)},
                            {jb_f(10.2f), jb_f(-20.9f), jb_f(30.7f)}};
    return c;
}

constexpr uint64_t kJbBit63 = 1ull << 63;
constexpr uint64_t kJbScale2 = 0x100010002000ull;  // (0x2000, 0x1000, 0x1000)
constexpr uint64_t kJbScale9 = 0x100010000800ull;
constexpr uint64_t kJbClamped = 0x000080007FFFull;  // (32767, -32768, 0)
constexpr uint64_t kJbClamped1 = 0x000180007FFFull;
constexpr uint64_t kJbMove30 = 0x001EFFEC000Aull;  // (10, -20, 30)
constexpr uint64_t kJbMove31 = 0x001FFFEC000Aull;

TEST(JointBlock, BuildsTheListsAndTheirCounts) {
    struct Case {
        const char* what;
        std::vector<uint8_t> ids;
        std::vector<uint64_t> a, b;
        size_t length;
    };
    // In the first case joint 2 is at position 1, whose rest (40000, -40000, 0.9) becomes (32767,
    // -32768, 0). Its record with z = 0 equals that and is dropped, while the one with z = 1
    // stays. Joint 3 at position 2 compares with (10, -20, 30) and keeps z = 31. Joint 9 at
    // position 3 has no rest, so its zero record is dropped; at position 2, in the second case,
    // the same record differs and is kept.
    const Case cases[] = {
        {"joints 2, 3, 9: the missing pose bytes and joint 9's rest read as zero",
         {2, 3, 9},
         {1ull << 48 | kJbScale2 | kJbBit63, 3ull << 48 | kJbScale9 | kJbBit63},
         {1ull << 48 | kJbClamped1, 2ull << 48 | kJbMove31},
         64},
        {"joints 2, 9: 56 bytes padded to 64",
         {2, 9},
         {1ull << 48 | kJbScale2 | kJbBit63, 2ull << 48 | kJbScale9 | kJbBit63},
         {1ull << 48 | kJbClamped1, 2ull << 48},
         64},
        {"joints 3, 2: the translations compare with the rest of their position, not their id",
         {3, 2},
         {2ull << 48 | kJbScale2 | kJbBit63},
         {1ull << 48 | kJbMove30, 1ull << 48 | kJbMove31, 2ull << 48 | kJbClamped, 2ull << 48 | kJbClamped1},
         64},
        {"no joints: the header record padded", {}, {}, {}, 16},
    };
    const formats::MobyFrame model = jb_model();
    for (const Case& c : cases) {
        const formats::MobyFrame f = joint_block_build(model, jb_class(), c.ids);
        std::vector<uint64_t> a, b;
        for (const auto& r : f.scale_records) a.push_back(jb_u64(r));
        for (const auto& r : f.translation_records) b.push_back(jb_u64(r));
        EXPECT_EQ(a, c.a) << c.what;
        EXPECT_EQ(b, c.b) << c.what;

        const size_t n = c.ids.size() + 1;
        ASSERT_EQ(f.payload.size(), c.length) << c.what;
        std::array<uint16_t, 8> header{};
        for (size_t k = 0; k < 8; ++k)
            header[k] = static_cast<uint16_t>(f.header[2 * k] | f.header[2 * k + 1] << 8);
        // Slot 3 is the length in 16-byte units, slots 4 and 6 are the byte offsets of the two
        // lists, and slots 5 and 7 are their counts. The first case gives 4, 32, 2, 48, 2, since n
        // = 4 counts the header record with the three joints.
        const std::array<uint16_t, 8> counts{0,
                                             0,
                                             0,
                                             static_cast<uint16_t>(c.length / 16),
                                             static_cast<uint16_t>(8 * n),
                                             static_cast<uint16_t>(c.a.size()),
                                             static_cast<uint16_t>(8 * (n + c.a.size())),
                                             static_cast<uint16_t>(c.b.size())};
        EXPECT_EQ(header, counts) << c.what;

        // The buffer: the records, list A, list B, then zeros.
        std::vector<uint64_t> words;
        for (size_t k = 0; k + 8 <= f.payload.size(); k += 8) {
            std::array<uint8_t, 8> r{};
            std::copy(f.payload.begin() + static_cast<std::ptrdiff_t>(k),
                      f.payload.begin() + static_cast<std::ptrdiff_t>(k + 8), r.begin());
            words.push_back(jb_u64(r));
        }
        std::vector<uint64_t> lists(words.begin() + static_cast<std::ptrdiff_t>(n), words.end());
        std::vector<uint64_t> want = c.a;
        want.insert(want.end(), c.b.begin(), c.b.end());
        // The expected words are stretched with zeros to the end of the buffer, so stray bytes in
        // the padding fail too.
        want.resize(lists.size(), 0);
        EXPECT_EQ(lists, want) << c.what;
        ASSERT_EQ(f.quaternions.size(), n) << c.what;
        EXPECT_EQ(words[0], 0x7FFF000000000000ull) << c.what << ": the header record (0, 0, 0, 32767)";
    }
}

TEST(JointBlock, CopiesTheChosenJointsRotations) {
    const formats::MobyFrame f = joint_block_build(jb_model(), jb_class(), std::vector<uint8_t>{2, 3, 9, 0});
    using Q = std::array<int16_t, 4>;
    // Rotations follow the order of the request, with joint 0 last. Joint 9 lies beyond the pose
    // and reads as four zeros.
    const std::vector<Q> want{{0, 0, 0, 32767}, {201, 202, 203, -204}, {301, 302, 303, 0}, {0, 0, 0, 0},
                              {1, 2, 3, -4}};
    EXPECT_EQ(f.quaternions, want);
}

}  // namespace
}  // namespace qz::game::test
