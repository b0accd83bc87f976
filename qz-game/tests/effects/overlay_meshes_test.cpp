/*
 * Checks the readers that pull effect meshes out of a level's overlay image: seven glass meshes
 * for one level and three pool meshes for another. The fixture builds an image whose numbers
 * encode their own row and index, so a value read from the wrong place shows up as a wrong number.
 * The list readers are all or nothing, giving a null list for another level, for the wrong image
 * or for one damaged table. The last test drives the element readers underneath them on a
 * hand-made memory, where each value equals its offset.
 */
#include "qz-game/src/effects/overlay_meshes.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "qz-formats/tests/support/world_writers.hpp"
#include "qz-game/tests/support/overlay_mesh_fixture.hpp"

namespace qz::game {
namespace {

using testing::overlay_mesh_image;
using testing::overlay_mesh_positions;
using testing::overlay_mesh_uvs;
using testing::OverlayMeshTable;

TEST(OverlayMeshes, GlassOfLevelSixReadsEveryRowWithItsScaleAndExtra) {
    const auto f = overlay_mesh_image(kGlassMeshLevel);
    const OverlayMeshList list = read_glass_meshes(f.image, kGlassMeshLevel);
    // An assertion that stops the test, since everything below dereferences the list.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 7u);
    const auto rows = glass_mesh_rows();
    for (uint32_t r = 0; r < 7; ++r) {
        const OverlayMesh& m = (*list)[r];
        // Row 1 is the one glass row stored at full size; the others are scaled by 0.01.
        const bool scaled = r != 1;
        const bool extra = r == 0 || r == 2 || r == 5 || r == 6;
        EXPECT_EQ(rows[r].scaled, scaled) << r;
        ASSERT_EQ(m.quads.size(), rows[r].quads) << r;
        ASSERT_EQ(m.positions.size(), overlay_mesh_positions(r)) << r;
        ASSERT_EQ(m.uvs.size(), overlay_mesh_uvs(r)) << r;
        const float s = scaled ? 0.01f : 1.0f;
        for (uint32_t i = 0; i < m.positions.size(); ++i) {
            // Position 3 of row 2 has base 2030, so it is expected at 20.30, 20.31 and 20.32 after
            // scaling.
            const float base = float(1000 * r + 10 * i);
            EXPECT_EQ(m.positions[i], (OverlayPoint3{base * s, (base + 1) * s, (base + 2) * s})) << r << " " << i;
        }
        for (uint32_t i = 0; i < m.uvs.size(); ++i)
            EXPECT_EQ(m.uvs[i], (std::array<float, 2>{float(r + i), -float(i)})) << r << " " << i;
        ASSERT_EQ(m.extra.has_value(), extra) << r;
        if (extra) {
            ASSERT_EQ(m.extra->size(), m.positions.size());
            for (uint32_t i = 0; i < m.extra->size(); ++i) {
                // The first point of a pair is scaled by 0.01, the second is taken as stored.
                EXPECT_EQ((*m.extra)[i].first, (OverlayPoint3{float(100 * r + i) * 0.01f, 0.0f, 0.0f})) << r << i;
                EXPECT_EQ((*m.extra)[i].second, (OverlayPoint3{0.0f, float(r), float(i)})) << r << i;
            }
        }
    }
    // Corner 1 of quad 0 of row 0 names position 1 and uv 1.
    EXPECT_EQ((*list)[0].quads[0][1], (BubbleCorner{1, 1}));
}

TEST(OverlayMeshes, PoolsOfLevelEighteenAreUnscaledWithoutExtra) {
    const auto f = overlay_mesh_image(kPoolMeshLevel);
    const OverlayMeshList list = read_pool_meshes(f.image, kPoolMeshLevel);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    const uint32_t quads[] = {22, 25, 38};
    for (uint32_t r = 0; r < 3; ++r) {
        const OverlayMesh& m = (*list)[r];
        EXPECT_EQ(m.quads.size(), quads[r]);
        ASSERT_EQ(m.positions.size(), overlay_mesh_positions(r));
        // Checking the last position also shows that the read reached the end of the table with
        // the right stride.
        EXPECT_EQ(m.positions.back()[0], float(1000 * r + 10 * (overlay_mesh_positions(r) - 1)));
        EXPECT_EQ(m.uvs.size(), overlay_mesh_uvs(r));
        EXPECT_FALSE(m.extra.has_value());
    }
}

TEST(OverlayMeshes, OtherLevelsAndDamagedRowsGiveNothing) {
    const auto glass = overlay_mesh_image(kGlassMeshLevel);
    const auto pools = overlay_mesh_image(kPoolMeshLevel);
    // The list holds the direct neighbours of both mesh levels as well as levels far from them.
    for (uint32_t level : {0u, 5u, 7u, 17u, 19u, 40u}) {
        EXPECT_EQ(read_glass_meshes(glass.image, level), nullptr) << level;
        EXPECT_EQ(read_pool_meshes(pools.image, level), nullptr) << level;
    }
    // Here the level is right but the image belongs to the other mesh set, so the rows cannot be
    // read.
    EXPECT_EQ(read_glass_meshes(pools.image, kGlassMeshLevel), nullptr);
    EXPECT_EQ(read_pool_meshes(glass.image, kPoolMeshLevel), nullptr);
    struct Case {
        uint32_t level;
        int32_t row;
        OverlayMeshTable table;
    };
    // The cases damage first, middle and last rows and each kind of table. One bad table must void
    // the whole list, even when the rows before it were read.
    const Case cases[] = {
        {kGlassMeshLevel, 6, OverlayMeshTable::Quads},     {kGlassMeshLevel, 1, OverlayMeshTable::Positions},
        {kGlassMeshLevel, 3, OverlayMeshTable::Uvs},       {kGlassMeshLevel, 5, OverlayMeshTable::ExtraB},
        {kGlassMeshLevel, 0, OverlayMeshTable::Positions}, {kPoolMeshLevel, 2, OverlayMeshTable::Positions},
        {kPoolMeshLevel, 0, OverlayMeshTable::Uvs},        {kPoolMeshLevel, 1, OverlayMeshTable::Quads},
    };
    for (const Case& c : cases) {
        const auto f = overlay_mesh_image(c.level, {c.row, c.table});
        const OverlayMeshList list =
            c.level == kGlassMeshLevel ? read_glass_meshes(f.image, c.level) : read_pool_meshes(f.image, c.level);
        EXPECT_EQ(list, nullptr) << c.level << " row " << c.row << " table " << int(c.table);
    }
}

TEST(OverlayMeshes, ElementReaders) {
    formats::world_test::ConsoleMemory m;
    // Every 16-bit half at 0x1000 + x holds x; every float at 0x2000 + x is x.
    m.section(0x1000, 0x40);
    for (uint32_t a = 0x1000; a < 0x1040; a += 2) m.put_u16(a, static_cast<uint16_t>(a - 0x1000));
    m.section(0x2000, 0x40);
    for (uint32_t a = 0x2000; a < 0x2040; a += 4) m.put_f32(a, float(a - 0x2000));
    const std::vector<uint8_t> bytes = m.overlay();
    const formats::EeImage image = formats::parse_overlay_image(bytes).value();

    // u16 records of 8 bytes; u32 records of 16 bytes (low halves).
    uint8_t error = 0;
    // Nine records of 8 bytes need 72 bytes, but the section has 64, so the walk delivers eight
    // and then fails.
    EeRecordWalk u16{&image, 0x1000, 0, 9};
    std::vector<std::array<uint16_t, 4>> got;
    while (const auto q = quad_indices_u16(u16, error)) got.push_back(*q);
    EXPECT_EQ(error, 1);  // record 8 lies past the section
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[1], (std::array<uint16_t, 4>{8, 10, 12, 14}));
    EXPECT_EQ(got[7], (std::array<uint16_t, 4>{56, 58, 60, 62}));
    // Four records of 16 bytes fill the section exactly. The walk ends by running out of records,
    // so the error stays 0; it was reset because the loop's end alone does not tell the two
    // endings apart.
    EeRecordWalk u32{&image, 0x1000, 0, 4};
    error = 0;
    got.clear();
    while (const auto q = quad_indices_u32(u32, error)) got.push_back(*q);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(got.size(), 4u);
    for (uint32_t n = 0; n < 4; ++n)
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(got[n][k], 16 * n + 4 * k) << n << k;

    // Positions lie 16 bytes apart although three floats are read. Position 1 starts at 0x2010
    // with 16, 20, 24, which the scale 0.5 turns into 8, 10, 12.
    const auto positions = read_positions_scaled(image, 1, 3, 0x2000, 0.5f);
    ASSERT_TRUE(positions.has_value());
    EXPECT_EQ(*positions, (std::vector<OverlayPoint3>{{8, 10, 12}, {16, 18, 20}}));
    // Position 3 starts at 0x2038, and its third float would lie at 0x2040, the first address
    // after the section.
    EXPECT_FALSE(read_positions_scaled(image, 0, 4, 0x2008, 1.0f).has_value());  // the last runs past
    // An empty range succeeds with an empty list, even at an address with no section.
    EXPECT_TRUE(read_positions_scaled(image, 3, 3, 0x9000, 1.0f)->empty());
    // The third float would lie beyond the top of the 32-bit address space.
    EXPECT_FALSE(read_positions_scaled(image, 0, 1, 0xFFFFFFF8u, 1.0f).has_value());

    const auto pairs = read_position_pairs(image, 0, 2, 0x2000, 0x2010);
    ASSERT_TRUE(pairs.has_value());
    ASSERT_EQ(pairs->size(), 2u);
    EXPECT_EQ((*pairs)[1].first, (OverlayPoint3{16 * 0.01f, 20 * 0.01f, 24 * 0.01f}));
    EXPECT_EQ((*pairs)[1].second, (OverlayPoint3{32, 36, 40}));
    // The first point of pair 3 still fits at 0x2030, but its second starts at 0x2040, so the
    // whole read fails.
    EXPECT_FALSE(read_position_pairs(image, 0, 4, 0x2000, 0x2010).has_value());

    // Sixteen bytes make one record of four corners, each a position and a uv index with the low
    // byte first. The four bytes left over are no full record and are dropped.
    const uint8_t raw[20] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 9, 9, 9};
    const std::vector<BubbleQuad> quads = read_quad_records(raw);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0], (BubbleQuad{BubbleCorner{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
}

}  // namespace
}  // namespace qz::game
