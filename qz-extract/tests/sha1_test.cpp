#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/workers.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> pseudo_random(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (auto& c : b) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

TEST(Sha1, StandardMessages) {
    struct Case {
        std::string msg;
        const char* hex;
    };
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
    for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4194304}}) {
        Sha1 s;
        for (size_t at = 0; at < data.size(); at += piece)
            sha1_update(s, std::span<const uint8_t>(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(sha1_finish(s), whole) << piece;
    }
    // The accelerated path (where the processor has one) against the portable
    // one, over lengths around every padding boundary.
    const Sha1BlockFn fast = sha1_blocks_accelerated();
    if (!fast) GTEST_SKIP() << "this processor has no SHA extensions";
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
    const auto data = pseudo_random(3 * 65536 + 17, 9);
    const fs::path p = dir / "data.bin";
    testing::write_file(p, testing::bytes_of(data));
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
        auto d = sha1_file_range(fd, data.size() + 100, buffer, st);
        ::close(fd);
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.error().code, 40);
        EXPECT_EQ(st.progress.load(), 3u * 65536);  // the whole pieces before the short one
    }
    {
        PoolState st;
        std::atomic<bool> cancel{true};
        st.cancel = &cancel;
        const int fd = ::open(p.c_str(), O_RDONLY);
        auto d = sha1_file_range(fd, data.size(), buffer, st);
        ::close(fd);
        EXPECT_EQ(d.error(), xerr("cancelled", 99));
        PoolState empty;
        EXPECT_EQ(hex_lower(*sha1_file_range(-1, 0, buffer, empty)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    }
}

}  // namespace
}  // namespace qz::extract
