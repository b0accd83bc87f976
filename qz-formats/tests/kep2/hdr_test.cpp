/*
 * Checks how a QZ2.HDR file is split into nine back-to-back blocks, each opening with a
 * little-endian u32 size that counts itself, and how entries are read from single blocks. The
 * tests build block bodies, let a fixture writer add the size words, parse the result and hand the
 * header to the block, movie, misc and gui readers. Failures are compared as whole FormatError
 * values, so offsets and lengths are pinned as well as the wording. kep2_hdr_block is also given
 * headers made by hand, because it has to check bounds again by itself.
 */
#include "qz-formats/src/kep2/hdr.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"

namespace qz::formats::kep2 {
namespace {

using testing::expect_outcome;

// Body k has 8 + k bytes of value 0x11 * k, so block k takes 12 + k bytes with its size word. No
// two blocks share a length or a fill, so reading the wrong block shows up.
std::vector<std::vector<uint8_t>> hdr_test_bodies() {
    std::vector<std::vector<uint8_t>> bodies;
    for (int k = 0; k < 9; ++k) bodies.emplace_back(8 + k, uint8_t(0x11 * k));
    return bodies;
}

// The size word of block k of a fixture built from `bodies`, set to `size`.
std::vector<uint8_t> hdr_with_size(std::vector<std::vector<uint8_t>> bodies, size_t k, uint32_t size) {
    auto file = testing::kep2_hdr_from_bodies(bodies);
    size_t at = 0;
    // Each earlier block adds its body and its size word: for k = 3 that is 12 + 13 + 14 = 39. The
    // file keeps its length; just the word at that offset changes.
    for (size_t i = 0; i < k; ++i) at += bodies[i].size() + 4;
    test::put_u32_le(file, at, size);
    return file;
}

TEST(Kep2Hdr, WalksTheNineBlocks) {
    const auto bodies = hdr_test_bodies();
    const auto whole = testing::kep2_hdr_from_bodies(bodies);
    // The blocks add up to 12 + 13 + ... + 20 = 144 bytes, so the last one starts at 144 - 16 - 4
    // = 124.
    const uint64_t block8 = whole.size() - bodies[8].size() - 4;
    const uint64_t block3 = 12 + 13 + 14;
    auto trailing = whole;
    trailing.insert(trailing.end(), 5, 0xEE);
    auto cut = whole;
    cut.pop_back();
    // Ends at byte 126, two bytes into the size word of block 8, so the word itself cannot be
    // read. In `cut` the word still reads 20, but 19 bytes are left for it.
    const auto short8 = std::vector<uint8_t>(whole.begin(), whole.begin() + long(block8) + 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::optional<FormatError> error;
    };
    const auto has_size = [](int k, uint64_t at, uint32_t size) {
        return FormatError::msg(fmt::format("QZ2.HDR: global header {} at {:#x} has size {:#x}", k, at, size));
    };
    const Case cases[] = {
        {"ninth block ends at the end", whole, std::nullopt},
        {"one byte fewer", cut, has_size(8, block8, 16 + 4)},
        {"trailing bytes", trailing, std::nullopt},
        {"size 8", hdr_with_size(bodies, 3, 8), has_size(3, block3, 8)},
        {"size 0", hdr_with_size(bodies, 3, 0), has_size(3, block3, 0)},
        {"size negative", hdr_with_size(bodies, 3, 0xFFFFFFF0), has_size(3, block3, 0xFFFFFFF0)},
        {"no size word for block 8", short8, FormatError::range("u32", block8, 4, block8 + 2)},
        {"empty", {}, FormatError::range("u32", 0, 4, 0)},
    };
    for (const auto& c : cases) {
        const auto r = parse_kep2_hdr(c.file);
        expect_outcome(r, c.error, c.what);
        if (r.ok()) {
            ASSERT_EQ(r->block_offsets.size(), 9u) << c.what;
            EXPECT_EQ(r->block_offsets[3], block3);
            EXPECT_EQ(r->block_offsets[8], block8);
            // The returned block includes its size word: 4 + 16 = 20 bytes, with the first body
            // byte at index 4.
            const auto b8 = kep2_hdr_block(*r, 8);
            ASSERT_TRUE(b8.ok());
            EXPECT_EQ(b8->size(), 20u);
            EXPECT_EQ((*b8)[4], 0x88);
        }
    }
    // A size of 9 is enough for a block.
    auto nine = hdr_test_bodies();
    // Five body bytes and the size word make 9, one more than the size 8 refused above.
    nine[3].resize(5);
    const auto nine_file = testing::kep2_hdr_from_bodies(nine);
    const auto r = parse_kep2_hdr(nine_file);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->block_offsets[4] - r->block_offsets[3], 9u);
}

TEST(Kep2Hdr, MovieDirectory) {
    // Entry k is read when its two words fit: 16k + 24 bytes of the block.
    auto bodies = hdr_test_bodies();
    const std::pair<uint32_t, uint32_t> movies[] = {{0x30, 0x1234}, {0x40, 0x99}};
    // Entry 1 needs 16 + 24 = 40 bytes, so it is absent at 39. A missing entry is an empty slot
    // and not an error, and the result still has 64 slots.
    for (const auto& [block_size, present] : {std::pair{39u, 1u}, std::pair{40u, 2u}}) {
        bodies[0] = testing::kep2_movie_block_body(movies);
        bodies[0].resize(block_size - 4);
        const auto file = testing::kep2_hdr_from_bodies(bodies);
        const auto h = parse_kep2_hdr(file);
        ASSERT_TRUE(h.ok());
        const auto dir = kep2_movie_directory(*h, 0, 64);
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(dir->size(), 64u);
        EXPECT_EQ((*dir)[0], (Kep2MovieSlot{0x30, 0x1234}));
        EXPECT_EQ((*dir)[1].has_value(), present == 2) << block_size;
        if (present == 2) {
            EXPECT_EQ((*dir)[1], (Kep2MovieSlot{0x40, 0x99}));
        }
        for (size_t k = 2; k < 64; ++k) EXPECT_FALSE((*dir)[k].has_value()) << k;
    }

    // A zero size word hides the entry whatever its start; later entries still count.
    const std::pair<uint32_t, uint32_t> gap[] = {{7, 0}, {0, 5}, {9, 9}};
    bodies[0] = testing::kep2_movie_block_body(gap);
    const auto file = testing::kep2_hdr_from_bodies(bodies);
    auto h = parse_kep2_hdr(file);
    ASSERT_TRUE(h.ok());
    auto dir = kep2_movie_directory(*h, 0, 4);
    ASSERT_TRUE(dir.ok());
    const std::vector<Kep2MovieEntry> want{std::nullopt, Kep2MovieSlot{0, 5}, Kep2MovieSlot{9, 9}, std::nullopt};
    EXPECT_EQ(*dir, want);
    // The two numbers are a half-open range, so 2 to 3 gives entry 2 alone, at index 0 of the
    // result.
    dir = kep2_movie_directory(*h, 2, 3);
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(*dir, (std::vector<Kep2MovieEntry>{Kep2MovieSlot{9, 9}}));
}

TEST(Kep2Hdr, DirectoryEntries) {
    testing::Kep2HdrSpec spec;
    spec.misc = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {0x10, 0x20}};
    spec.gui = {0x77, 0x3};
    const auto file = testing::kep2_hdr_bytes(spec);
    const auto h = parse_kep2_hdr(file);
    ASSERT_TRUE(h.ok());
    auto e4 = kep2_hdr_misc_entry(*h, 4);
    ASSERT_TRUE(e4.ok());
    EXPECT_EQ(*e4, (SectorRange{0x10, 0x20}));
    // Entry k starts at 8 + 8k in block 1. Entry 4 ends at 48, the end of the block, where entry 5
    // would start. The offset in the error counts from the block, not from the file.
    expect_outcome(kep2_hdr_misc_entry(*h, 5), FormatError::range("u32", 48, 4, 48), "misc entry past block 1");
    auto gui = kep2_hdr_gui_block_range(*h);
    ASSERT_TRUE(gui.ok());
    EXPECT_EQ(*gui, (SectorRange{0x77, 0x3}));

    // Block 2 too short for the start word, then for the count word.
    for (const auto& [size, field] : {std::pair{4946u, 4944u}, std::pair{4950u, 4948u}}) {
        auto bodies = std::vector<std::vector<uint8_t>>(9, std::vector<uint8_t>(8, 0));
        bodies[2] = testing::kep2_gui_block_body(1, 2);
        bodies[2].resize(size - 4);
        const auto short_file = testing::kep2_hdr_from_bodies(bodies);
        const auto hh = parse_kep2_hdr(short_file);
        ASSERT_TRUE(hh.ok());
        expect_outcome(kep2_hdr_gui_block_range(*hh), FormatError::range("u32", field, 4, size), "short block 2");
    }

    // A header whose block runs past the file (not one that parse_kep2_hdr made).
    Kep2Header damaged{{0, 0, 0, 0, 0, 0, 0, 0, file.size() - 2}, Bytes(file)};
    expect_outcome(kep2_hdr_block(damaged, 8), FormatError::range("u32", file.size() - 2, 4, file.size()),
                   "no size word");
    // With offset 0, block 8 takes the first word of the file as its size, which `big` sets to one
    // more than its own length.
    damaged.block_offsets[8] = 0;
    Kep2Header grown = damaged;
    auto big = file;
    test::put_u32_le(big, 0, uint32_t(big.size() + 1));
    grown.file = Bytes(big);
    expect_outcome(kep2_hdr_block(grown, 8), FormatError::range("QZ2.HDR global header", 0, big.size() + 1, big.size()),
                   "block past the file");
}

TEST(Kep2HdrDeathTest, BlockIndexNine) {
    const auto file = testing::kep2_hdr_bytes({.misc = {{1, 1}}});
    const auto h = parse_kep2_hdr(file);
    ASSERT_TRUE(h.ok());
    // An index past the last block ends the process, unlike damaged data, which comes back as an
    // error result.
    EXPECT_DEATH((void)kep2_hdr_block(*h, 9), "block 9");
}

}  // namespace
}  // namespace qz::formats::kep2
