/*
 * Checks the SHA-1 code from the inside out: whole messages, streams fed in pieces, the block
 * functions, then one file and two files at a time. Each layer is compared with something
 * independent of it, such as fixed digests, the portable block function, the one-shot sha1_digest
 * or the sha1sum program. The file tests also follow a PoolState, which carries the progress count
 * in bytes and an optional pointer to a cancel flag. Pseudo-random data comes from fixed seeds, so
 * the tests compare the same bytes in each run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/workers.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/pseudo_random.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

using testing::pseudo_random;

TEST(Sha1, StandardMessages) {
    struct Case {
        std::string msg;
        const char* hex;
    };
    // The lengths matter for the padding, which needs 9 bytes. The 56-byte message plus 9 makes 65
    // and spills into a second block, and the 112-byte one ends in its second. A million bytes are
    // exactly 15625 blocks, so the padding gets a block of its own.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        const std::string hex = hex_lower(sha1_digest(c.msg));
        EXPECT_EQ(hex, c.hex);
        EXPECT_EQ(hex.size(), 40u);
    }
}

TEST(Sha1, PiecesAndBlockPathsAgree) {
    const auto data = pseudo_random(1000000, 3);
    const Sha1Digest whole = sha1_digest(data);
    // The sizes lie on and beside the 64-byte block, so partial blocks are carried between
    // updates. The last size exceeds the data and gives one update with everything.
    for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4194304}}) {
        Sha1 s;
        // The minimum keeps the last subspan in range: pieces of 63 reach 999999, and the final
        // one is a single byte.
        for (size_t at = 0; at < data.size(); at += piece)
            sha1_update(s, std::span<const uint8_t>(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(sha1_finish(s), whole) << piece;
    }
    // The accelerated path (where the processor has one) against the portable
    // one, over lengths around every padding boundary.
    const Sha1BlockFn fast = sha1_blocks_accelerated();
    // The skip returns from the test here, after the piece sizes were checked. A check added below
    // runs only on processors with the extensions.
    if (!fast) GTEST_SKIP() << "this processor has no SHA extensions";
    // 0 to 299 passes each remainder modulo 64 at least four times, including 55, where the
    // padding still fits the block, and 56, where it needs another.
    for (size_t n = 0; n < 300; ++n) {
        Sha1 a(&sha1_blocks_portable), b(fast);
        sha1_update(a, std::span<const uint8_t>(data).first(n));
        sha1_update(b, std::span<const uint8_t>(data).first(n));
        EXPECT_EQ(sha1_finish(a), sha1_finish(b)) << n;
    }
    Sha1 a(&sha1_blocks_portable), b(fast);
    sha1_update(a, data);
    sha1_update(b, data);
    EXPECT_EQ(sha1_finish(a), sha1_finish(b));
}

TEST(Sha1, FileRangeMatchesSha1sumAndFailsOnShortFiles) {
    const fs::path dir = testing::fresh_dir("sha1-file");
    // With a 65536-byte buffer this length takes three full pieces and one of 17 bytes.
    const auto data = pseudo_random(3 * 65536 + 17, 9);
    const fs::path p = dir / "data.bin";
    testing::write_file(p, testing::text_of_bytes(data));
    std::vector<uint8_t> buffer(65536);
    {
        PoolState st;
        const int fd = ::open(p.c_str(), O_RDONLY);
        auto d = sha1_file_range(fd, data.size(), buffer, st);
        ::close(fd);
        ASSERT_TRUE(d.ok());
        EXPECT_EQ(hex_lower(*d), testing::sha1sum_of(p));
        EXPECT_EQ(st.progress.load(), data.size());
    }
    {
        PoolState st;
        const int fd = ::open(p.c_str(), O_RDONLY);
        // Asks for 100 bytes more than the file has. The end comes inside the fourth piece, so the
        // call fails with 40 and progress stays at 196608; the 17 bytes that were there are not
        // counted.
        auto d = sha1_file_range(fd, data.size() + 100, buffer, st);
        ::close(fd);
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.error().code, 40);
        EXPECT_EQ(st.progress.load(), 3u * 65536);  // the whole pieces before the short one
    }
    {
        PoolState st;
        // The flag is set before the call, so the run reports the cancellation even though the
        // file could be read in full.
        std::atomic<bool> cancel{true};
        st.cancel = &cancel;
        const int fd = ::open(p.c_str(), O_RDONLY);
        auto d = sha1_file_range(fd, data.size(), buffer, st);
        ::close(fd);
        EXPECT_EQ(d.error(), xerr("cancelled", 99));
        PoolState empty;
        // A length of 0 succeeds with descriptor -1 and gives the digest of the empty message, so
        // no file is needed for an empty range.
        EXPECT_EQ(hex_lower(*sha1_file_range(-1, 0, buffer, empty)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    }
}

TEST(Sha1, PairUpdatesAgreeWithTwoSingleOnes) {
    // The two streams come from different seeds, so swapping or mixing them would change a digest.
    const auto x = pseudo_random(70000, 11), y = pseudo_random(70000, 12);
    // The side-by-side block function itself, where the processor has one.
    if (const Sha1PairBlockFn pair = sha1_pair_blocks_accelerated()) {
        for (size_t blocks : {size_t{1}, size_t{2}, size_t{1000}}) {
            // All four start from the same initial state. The raw state words are compared after
            // whole blocks, without padding, which tests the block function alone. 1000 blocks use
            // 64000 of the 70000 bytes.
            Sha1 a, b, c, d;
            pair(a.h, b.h, x.data(), y.data(), blocks);
            sha1_blocks_portable(c.h, x.data(), blocks);
            sha1_blocks_portable(d.h, y.data(), blocks);
            EXPECT_EQ(std::vector<uint32_t>(a.h, a.h + 5), std::vector<uint32_t>(c.h, c.h + 5)) << blocks;
            EXPECT_EQ(std::vector<uint32_t>(b.h, b.h + 5), std::vector<uint32_t>(d.h, d.h + 5)) << blocks;
        }
    }
    // Pieces of unequal lengths, partial blocks left over from an earlier
    // piece, one side empty, and a stream on the portable path.
    struct Case {
        // Each pair is one sha1_update_pair call: the bytes given to the first stream and those
        // given to the second.
        std::vector<std::pair<size_t, size_t>> pieces;
        bool portable_b = false;
    };
    // In the fourth case the first stream holds 63 bytes after the first call while the second
    // holds none; after the second call both have taken 127 and hold 63. The third call then ends
    // them at 1127 and 257 bytes.
    const Case cases[] = {
        {{{64, 64}}},
        {{{65536, 65536}, {65536, 4464}}},
        {{{0, 640}, {640, 0}}},
        {{{63, 64}, {64, 63}, {1000, 130}}},
        {{{1, 1}, {6400, 6400}}},
        {{{6400, 6400}}, true},
    };
    for (const Case& c : cases) {
        Sha1 a, b = c.portable_b ? Sha1(&sha1_blocks_portable) : Sha1();
        // Each stream has its own offset, since the two lengths of a call may differ or be zero.
        size_t at_x = 0, at_y = 0;
        for (const auto& [nx, ny] : c.pieces) {
            sha1_update_pair(a, std::span<const uint8_t>(x).subspan(at_x, nx), b,
                             std::span<const uint8_t>(y).subspan(at_y, ny));
            at_x += nx;
            at_y += ny;
        }
        const std::string what = fmt::format("{} pieces, {} + {} bytes", c.pieces.size(), at_x, at_y);
        EXPECT_EQ(sha1_finish(a), sha1_digest(std::span<const uint8_t>(x).first(at_x))) << what;
        EXPECT_EQ(sha1_finish(b), sha1_digest(std::span<const uint8_t>(y).first(at_y))) << what;
    }
}

TEST(Sha1, FilePairGivesEachFileItsOwnOutcome) {
    const fs::path dir = testing::fresh_dir("sha1-file-pair");
    const auto long_data = pseudo_random(3 * 65536 + 17, 21), short_data = pseudo_random(20000, 22);
    const fs::path long_file = dir / "long.bin", short_file = dir / "short.bin";
    testing::write_file(long_file, testing::text_of_bytes(long_data));
    testing::write_file(short_file, testing::text_of_bytes(short_data));
    const std::string long_sum = testing::sha1sum_of(long_file), short_sum = testing::sha1sum_of(short_file);
    const uint64_t L = long_data.size(), S = short_data.size();

    struct Case {
        const char* what;
        std::array<uint64_t, 2> n;
        size_t buffer;
        bool cancel;
        std::array<std::string, 2> expected;  // a digest, or "40" / "99" for the error code
    };
    // A failure of one file must leave the other's digest intact, whichever is longer. Cancelling
    // is different and ends both with 99. The 100-byte buffer must still give the same digests as
    // the large one.
    const Case cases[] = {
        {"both whole", {L, S}, 2 * 65536, false, {long_sum, short_sum}},
        {"long one ends early", {L + 100, S}, 2 * 65536, false, {"40", short_sum}},
        {"short one ends early", {L, S + 1}, 2 * 65536, false, {long_sum, "40"}},
        {"nothing asked of one", {0, S}, 2 * 65536, false, {"da39a3ee5e6b4b0d3255bfef95601890afd80709", short_sum}},
        {"a buffer too small to halve", {L, S}, 100, false, {long_sum, short_sum}},
        {"cancelled", {L, S}, 2 * 65536, true, {"99", "99"}},
    };
    for (const Case& c : cases) {
        PoolState st;
        std::atomic<bool> cancel{c.cancel};
        st.cancel = &cancel;
        // Opened anew for each case, so no case starts from a file position left by another. The
        // descriptors belong to the test, which closes them after the call.
        const std::array<int, 2> fd = {::open(long_file.c_str(), O_RDONLY), ::open(short_file.c_str(), O_RDONLY)};
        std::vector<uint8_t> buffer(c.buffer);
        const auto r = sha1_file_pair(fd, c.n, buffer, st);
        for (int f : fd) ::close(f);
        for (size_t k = 0; k < 2; ++k) {
            // A two-character expectation is an error code; a digest has 40 characters.
            if (c.expected[k].size() == 2) {
                ASSERT_FALSE(r[k].ok()) << c.what << " " << k;
                EXPECT_EQ(std::to_string(r[k].error().code), c.expected[k]) << c.what << " " << k;
            } else {
                ASSERT_TRUE(r[k].ok()) << c.what << " " << k << ": " << r[k].error().message;
                EXPECT_EQ(hex_lower(*r[k]), c.expected[k]) << c.what << " " << k;
            }
        }
        // The count is exact only when both succeed: 196625 + 20000 = 216625 for the whole pair.
        // After an error or a cancellation it is left unchecked.
        if (!c.cancel && r[0].ok() && r[1].ok()) {
            EXPECT_EQ(st.progress.load(), c.n[0] + c.n[1]) << c.what;
        }
    }
}

}  // namespace
}  // namespace qz::extract
