/*
 * Checks the VIF packet parser on hand-built lists in three steps: the payload length implied by
 * one code word, the walk over several packets, and the check against the end of the list. The
 * length rule underlies the other two, since the walk skips a 4-byte code word plus its payload to
 * reach the next packet. Expected offsets and lengths are written as literals, so they do not
 * depend on the parser's own arithmetic.
 */
#include "qz-formats/src/containers/vif.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats {
namespace {

using test::ByteWriter;
using test::vif_code;

// A list of one code word followed by `avail` bytes of data.
std::vector<uint8_t> one_code(uint32_t code, size_t avail) {
    ByteWriter w;
    w.u32(code).zeros(avail);
    return w.bytes;
}

TEST(VifUnpack, DataLengthByCommand) {
    struct Case {
        const char* what;
        uint32_t code;
        uint64_t length;
    };
    // A count of 0 means the maximum: 256 vectors of 16 bytes give 4096, and DIRECTHL with IMM 0
    // gives 65536 * 16 = 0x100000. Unpack payloads are padded to whole 32-bit words, so three
    // 2-byte V4_5 vectors take 8 bytes. The mask flag (0x10) and the interrupt bit (0x80) leave
    // the length unchanged.
    const Case cases[] = {
        {"V4_32 of 2 vectors", vif_code(0x6c, 2), 32},
        {"V4_32 with NUM 0 is 256 vectors", vif_code(0x6c, 0), 4096},
        {"V2_16 of 3 vectors", vif_code(0x65, 3), 12},
        {"V4_16 of 3 vectors", vif_code(0x6d, 3), 24},
        {"V4_8 of 5 vectors", vif_code(0x6e, 5), 20},
        {"V4_5 of 3 vectors rounds 6 up to 8", vif_code(0x6f, 3), 8},
        {"V3_8 of 3 vectors rounds 9 up to 12", vif_code(0x6a, 3), 12},
        {"V2_8 with the mask flag", vif_code(0x76, 3), 8},
        {"interrupt bit on an unpack", vif_code(0xec, 1), 16},
        {"STMASK", vif_code(0x20, 9, 9), 4},
        {"STROW", vif_code(0x30, 0), 16},
        {"STCOL with interrupt bit", vif_code(0xb1, 0), 16},
        {"MPG of 3", vif_code(0x4a, 3), 24},
        {"MPG with NUM 0", vif_code(0x4a, 0), 2048},
        {"DIRECT of 2", vif_code(0x50, 7, 2), 32},
        {"DIRECTHL with IMM 0", vif_code(0x51, 0, 0), 0x100000},
        {"NOP", vif_code(0x00, 5, 5), 0},
        {"STCYCL", vif_code(0x01, 4, 0x404), 0},
        {"MSCAL", vif_code(0x14, 0, 0x20), 0},
        {"unknown code", vif_code(0x7f & 0x1f, 200, 200), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(vif_data_length(c.code), c.length) << c.what;
}

TEST(VifUnpack, WalksCommandsInOrder) {
    ByteWriter w;
    w.u32(vif_code(0x01, 0x01, 0x0404));  // STCYCL
    test::vif_unpack_to(w, 0x65, 2, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    w.u32(vif_code(0xec, 1, 0x8012));  // V4_32 with the interrupt bit
    w.zeros(16);
    w.u32(vif_code(0x17, 0, 0));  // MSCNT
    w.raw({0xaa, 0xbb, 0xcc});    // trailing bytes are ignored
    auto r = vif_unpack(w.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const auto& cmds = *r;
    ASSERT_EQ(cmds.size(), 4u);
    struct Want {
        uint64_t offset;
        uint8_t cmd, num;
        uint16_t imm;
        size_t data_at, data_len;
        bool unpack;
    };
    // Each offset is the previous offset plus 4 plus the previous data length: 4 + 4 + 8 = 16,
    // then 16 + 4 + 16 = 36. The 0xec written above comes back as 0x6c because cmd drops the
    // interrupt bit, while imm keeps all 16 bits.
    const Want want[] = {
        {0, 0x01, 0x01, 0x0404, 4, 0, false},
        {4, 0x65, 2, 0, 8, 8, true},
        {16, 0x6c, 1, 0x8012, 20, 16, true},
        {36, 0x17, 0, 0, 40, 0, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cmds[i].offset, want[i].offset) << i;
        EXPECT_EQ(cmds[i].cmd, want[i].cmd) << i;
        EXPECT_EQ(cmds[i].num, want[i].num) << i;
        EXPECT_EQ(cmds[i].imm, want[i].imm) << i;
        EXPECT_EQ(cmds[i].is_unpack(), want[i].unpack) << i;
        EXPECT_EQ(cmds[i].data.size(), want[i].data_len) << i;
        if (want[i].data_len) {
            // Compares addresses, not contents: data points into the input list, so w.bytes must
            // outlive cmds and must not reallocate.
            EXPECT_EQ(cmds[i].data.data(), w.bytes.data() + want[i].data_at) << i;
        }
    }
    EXPECT_EQ(cmds[1].data[7], 8);
    EXPECT_EQ(cmds[2].format(), kVifV4_32);
    EXPECT_EQ(cmds[1].count(), 2u);
    EXPECT_EQ(cmds[3].count(), 256u);
}

TEST(VifUnpack, ShortListsAndOverruns) {
    struct Case {
        const char* what;
        std::vector<uint8_t> list;
        bool ok;
        size_t commands;
    };
    // Fewer than four leftover bytes cannot hold a code word and end the walk without an error,
    // but an incomplete payload fails the whole list. Six bytes hold three V4_5 vectors, yet they
    // are refused because the padding to 8 is missing.
    const Case cases[] = {
        {"empty list", {}, true, 0},
        {"three bytes", {1, 2, 3}, true, 0},
        {"STROW with 12 of 16 bytes", one_code(vif_code(0x30, 0), 12), false, 0},
        {"STROW with all 16 bytes", one_code(vif_code(0x30, 0), 16), true, 1},
        {"DIRECT with IMM 0 and a short tail", one_code(vif_code(0x50, 0, 0), 4096), false, 0},
        {"DIRECT with IMM 0 and 1 MiB of data", one_code(vif_code(0x50, 0, 0), 0x100000), true, 1},
        {"MPG with NUM 0 and 2047 bytes", one_code(vif_code(0x4a, 0), 2047), false, 0},
        {"MPG with NUM 0 and 2048 bytes", one_code(vif_code(0x4a, 0), 2048), true, 1},
        {"V4_5 of 3 vectors with 6 bytes", one_code(vif_code(0x6f, 3), 6), false, 0},
    };
    for (const auto& c : cases) {
        auto r = vif_unpack(c.list);
        // Must stop the test on a mismatch, since the branches below read the value or the error
        // according to c.ok.
        ASSERT_EQ(r.ok(), c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ(r->size(), c.commands) << c.what;
        else
            EXPECT_EQ(r.error(), FormatError::msg("VIF packet runs past end of list")) << c.what;
    }
}

}  // namespace
}  // namespace qz::formats
