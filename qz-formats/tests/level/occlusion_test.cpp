#include "qz-formats/src/level/occlusion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

OcclusionMask mask_with(uint8_t fill) {
    OcclusionMask m;
    m.fill(fill);
    return m;
}
OcclusionMask all_ones() { return mask_with(0xFF); }
OcclusionMask forced(OcclusionMask m) {
    m[127] |= 0x80;
    return m;
}

// Cells around (10, 20, 30): the camera's own cell (10,20,30) has no mask,
// its x neighbours and its upper z neighbour have masks.
const OcclusionCell kCells[] = {
    {9, 20, 30, 1}, {10, 20, 30, 0xFFFF}, {11, 20, 30, 2}, {10, 20, 31, 3}, {5, 5, 5, 0},
};
const OcclusionMask kMasks[] = {mask_with(0x01), mask_with(0x02), mask_with(0x04), mask_with(0x08)};

OcclusionData sample_occlusion() { return *read_occlusion_masks(occlusion_block_bytes(kCells, kMasks)); }

TEST(Occlusion, ParsesCellsInReadingOrder) {
    const auto block = occlusion_block_bytes(kCells, kMasks);
    auto d = read_occlusion_masks(block);
    ASSERT_TRUE(d.ok()) << d.error().message();
    // z, then y, then x; the cell without mask is not listed.
    const std::vector<OcclusionCell> want = {{5, 5, 5, 0}, {9, 20, 30, 1}, {11, 20, 30, 2}, {10, 20, 31, 3}};
    EXPECT_EQ(d->cells, want);
    EXPECT_EQ(d->masks, std::vector<OcclusionMask>(std::begin(kMasks), std::end(kMasks)));
    EXPECT_EQ(d->block, block);
    EXPECT_EQ(d->z_base, 5);
    EXPECT_EQ(d->z_count, 27);
    EXPECT_FALSE(d->octants.has_value());

    // A grid whose x entries are all "no mask" has no cells and no masks.
    const OcclusionCell none[] = {{1, 1, 1, 0xFFFF}, {2, 1, 1, 0xFFFF}};
    auto empty = read_occlusion_masks(occlusion_block_bytes(none, {}));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->cells.empty());
    EXPECT_TRUE(empty->masks.empty());
}

TEST(Occlusion, ParseFailures) {
    const auto good = occlusion_block_bytes(kCells, kMasks);
    auto with_u32 = [&](size_t at, uint32_t v) {
        ByteWriter s{good};
        s.put_u32(at, v);
        return s.bytes;
    };
    auto cut_masks = good;
    cut_masks.pop_back();
    const uint32_t mask_at = *read_u32_at(good, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        FormatError want;
    };
    const Case cases[] = {
        {"3 bytes", {9, 0, 0}, FormatError::range("u32", 0, 4, 3)},
        {"5 bytes", {9, 0, 0, 0, 0}, FormatError::range("u16", 4, 2, 5)},
        {"7 bytes", {9, 0, 0, 0, 0, 0, 0}, FormatError::range("u16", 6, 2, 7)},
        {"mask offset 8", with_u32(0, 8), FormatError::msg("occlusion: bad mask offset")},
        {"negative mask offset", with_u32(0, 0x80000010u), FormatError::msg("occlusion: bad mask offset")},
        {"mask offset past the block", with_u32(0, uint32_t(good.size() + 1)),
         FormatError::msg("occlusion: bad mask offset")},
        {"masks cut short", cut_masks, FormatError::range("occlusion masks", mask_at, 4 * 128, cut_masks.size())},
        {"z entries past the block", {9, 0, 0, 0, 0, 0, 1, 0, 0}, FormatError::range("u16", 8, 2, 9)},
    };
    for (const auto& c : cases) expect_outcome(read_occlusion_masks(c.block), c.want, c.what);
    // A mask offset of 9 is accepted by a 9-byte block.
    EXPECT_TRUE(read_occlusion_masks(std::vector<uint8_t>{9, 0, 0, 0, 0, 0, 0, 0, 0}).ok());
}

TEST(Occlusion, SharedLevelsCannotHangTheParse) {
    // 65535 z entries share one y level of 65535 entries that share one empty
    // x level: billions of entries described by a few hundred kilobytes.
    ByteWriter s;
    const uint32_t x_at = 8 + 2 * 65535 + 2;  // a multiple of 4
    const uint32_t y_at = x_at + 4;
    s.u32(y_at + 4 + 2 * 65535).u16(0).u16(65535);
    for (int i = 0; i < 65535; ++i) s.u16(uint16_t(y_at / 4));
    s.pad_to(x_at).u16(0).u16(0);
    s.u16(0).u16(65535);
    for (int i = 0; i < 65535; ++i) s.u16(uint16_t(x_at / 4));
    auto r = read_occlusion_masks(s.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::msg("occlusion: grid too large"));
}

TEST(Occlusion, CellOfTruncatesAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float v;
        int32_t cell;
    };
    const Case cases[] = {{4.0f, 1},          {3.99f, 0},         {-0.5f, 0},        {-4.0f, -1},
                          {-7.9f, -1},        {nan, 0},           {8589934592.0f, INT32_MAX},
                          {1e30f, INT32_MAX}, {-8589934592.0f, INT32_MIN}, {-1e30f, INT32_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(occlusion_cell_of(c.v, 0, 0).x, c.cell) << c.v;
        EXPECT_EQ(occlusion_cell_of(0, 0, c.v).z, c.cell) << c.v;
    }
    EXPECT_EQ(occlusion_cell_of(40.0f, 81.0f, 123.0f), (OcclusionCellIndex{10, 20, 30}));
}

TEST(Occlusion, CellLookup) {
    const auto d = sample_occlusion();
    EXPECT_EQ(occlusion_cell_mask(d, 9, 20, 30), 1);
    EXPECT_EQ(occlusion_cell_mask(d, 10, 20, 31), 3);
    EXPECT_EQ(occlusion_cell_mask(d, 10, 20, 30), std::nullopt);  // 0xFFFF
    EXPECT_EQ(occlusion_cell_mask(d, 12, 20, 30), std::nullopt);  // past the x level
    EXPECT_EQ(occlusion_cell_mask(d, 10, 21, 30), std::nullopt);  // past the y level
    EXPECT_EQ(occlusion_cell_mask(d, 10, 20, 29), std::nullopt);  // z entry 0
    EXPECT_EQ(occlusion_cell_mask(d, 5, 5, 4), std::nullopt);     // below z base
    EXPECT_EQ(occlusion_cell_mask(d, INT32_MIN, INT32_MAX, INT32_MIN), std::nullopt);
    OcclusionData damaged = d;
    damaged.block.resize(20);  // lookups that read past the copy find nothing
    EXPECT_EQ(occlusion_cell_mask(damaged, 9, 20, 30), std::nullopt);
}

TEST(Occlusion, VisibleMask) {
    const auto d = sample_occlusion();
    using M = OcclusionMode;
    using F = OcclusionFallback;
    OcclusionVisibility st;

    // Off, or no data: everything visible.
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Off, F::Neighbours, false, 0, 0, 0), all_ones());
    EXPECT_EQ(occlusion_visible_mask(st, nullptr, M::Active, F::Neighbours, false, 0, 0, 0), all_ones());

    // The camera in cell (9, 20, 30): its own mask, top bit forced.
    st = {};
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, 36.5f, 81, 121), forced(kMasks[1]));
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(st.last_index, 1);
    EXPECT_EQ(st.outside, 0);

    // Frozen: the last mask as it stands, without forcing the top bit.
    st.current = mask_with(0x10);
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Frozen, F::Neighbours, false, 0, 0, 0), mask_with(0x10));

    // Cell (10, 20, 30) has no mask. Low in x: the lower x neighbour (mask 1)
    // is probed first and found, the upper one is not merged; high in z: the
    // upper z neighbour (mask 3). 0x02 | 0x08 = 0x0A.
    st = {};
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, 40.5f, 81, 123), forced(mask_with(0x0A)));
    EXPECT_EQ(st.status, 2);
    EXPECT_EQ(st.outside, 1);
    EXPECT_EQ(st.merged, mask_with(0x0A));
    // High in x: the upper x neighbour (mask 2) first. 0x04 | 0x08.
    st = {};
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, 43.5f, 81, 123), forced(mask_with(0x0C)));
    // Low in z: the lower z neighbour has no mask, the upper one is taken.
    st = {};
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, 40.5f, 81, 120.5f),
              forced(mask_with(0x0A)));

    // A cell with no mask and no neighbour masks keeps what was in force.
    const float far = 400;  // cell 100
    st = {};
    occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, 36.5f, 81, 121);  // status 1, mask 1
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, far, far, far), forced(kMasks[1]));
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, true, far, far, far), all_ones());
    st = {};
    occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, 40.5f, 81, 123);  // status 2
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, far, far, far), forced(mask_with(0x0A)));
    st = {};
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, far, far, far), all_ones());

    // Fallback 1: all visible; fallback 2 without octants: what was in force.
    st = {};
    occlusion_visible_mask(st, &d, M::Active, F::Neighbours, false, 36.5f, 81, 121);
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::AllVisible, false, far, far, far), all_ones());
    EXPECT_EQ(occlusion_visible_mask(st, &d, M::Active, F::Octants, false, far, far, far), forced(kMasks[1]));
}

TEST(Occlusion, OctantBlock) {
    OcclusionMask octants[8];
    for (int i = 0; i < 8; ++i) octants[i] = mask_with(uint8_t(0x10 + i));
    const auto block = occlusion_block_bytes(kCells, kMasks);
    ByteWriter core;
    core.zeros(32).raw(block).align(16);
    const int32_t octant_at = static_cast<int32_t>(core.size());
    core.raw(octant_block_bytes(1.0f, 2.0f, 3.0f, 0xABCD, std::span<const OcclusionMask, 8>(octants)));
    const CoreBlock blocks[] = {{"tfrags", 0, 32}, {"occlusion", 32, block.size()}};

    auto d = read_occlusion_octants_at(blocks, core.bytes, octant_at);
    ASSERT_TRUE(d.ok()) << d.error().message();
    ASSERT_TRUE(d->octants.has_value());
    EXPECT_EQ(d->octants->kept, 0xABCDu);
    EXPECT_EQ(d->octants->centre_y, Ps2Float::from_host(2.0f));
    EXPECT_EQ(d->cells.size(), 4u);

    // Octant chosen by strict comparisons: exactly at the centre's x is "not greater".
    OcclusionVisibility st;
    const float far = 400;
    EXPECT_EQ(occlusion_visible_mask(st, &*d, OcclusionMode::Active, OcclusionFallback::Octants, false, 1.0f, far, 0),
              forced(octants[2]));
    EXPECT_EQ(occlusion_visible_mask(st, &*d, OcclusionMode::Active, OcclusionFallback::Octants, false, far, far, far),
              forced(octants[7]));

    EXPECT_FALSE(read_occlusion_octants_at(blocks, core.bytes, 0)->octants.has_value());
    EXPECT_EQ(read_occlusion_octants_at(blocks, core.bytes, octant_at + 1).error(),
              FormatError::range("occlusion octant block", octant_at + 1, 1040, core.size()));
    const CoreBlock no_occlusion[] = {{"tfrags", 0, 32}};
    EXPECT_EQ(read_occlusion_octants_at(no_occlusion, core.bytes, octant_at).error(),
              FormatError::msg("level has no occlusion block"));
}

TEST(Occlusion, ThroughTheCoreHeader) {
    OcclusionMask octants[8];
    for (int i = 0; i < 8; ++i) octants[i] = mask_with(uint8_t(i));
    CoreWriter w;
    w.set_block(CoreBlockField::Occlusion, occlusion_block_bytes(kCells, kMasks));
    const uint32_t at = w.add_data(octant_block_bytes(0, 0, 0, 7, std::span<const OcclusionMask, 8>(octants)));
    w.set_word(168, at);
    auto header = read_core_header(w.index(), w.data().size());
    ASSERT_TRUE(header.ok()) << header.error().message();
    auto d = read_occlusion_octants(*header, w.data());
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_EQ(d->cells.size(), 4u);
    ASSERT_TRUE(d->octants.has_value());
    EXPECT_EQ(d->octants->masks[5], octants[5]);
    w.set_word(168, 0xFFFFFFF0u);  // negative: no octant block
    EXPECT_FALSE(read_occlusion_octants(*read_core_header(w.index(), w.data().size()), w.data())->octants);
}

}  // namespace
}  // namespace qz::formats
