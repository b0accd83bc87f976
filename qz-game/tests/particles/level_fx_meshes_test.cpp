// The level FX mesh readers against a console image whose every word holds
// its own address, so that a row read from the wrong place or in the wrong
// order shows in the value.
#include "qz-game/src/particles/level_fx_meshes.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::game {
namespace {

using formats::world_test::ConsoleMemory;

// Builds console memory images in which a word's value is its own address, runs the bubble mesh
// and water strip readers on them, and checks each sampled value against the address it should
// have come from. The bubble's quad list is the exception: its corners are indices, so
// put_bubble_quads writes real ones over the addresses. A test fills a ConsoleMemory, lets
// image_of parse it, and passes the parsed image to a reader. Other images stop early or leave out
// one word, to show that a reader then returns nothing rather than a partial mesh.
constexpr uint32_t kImageBase = 0x1D0000;
constexpr size_t kImageSize = 0x10000;

// The bytes and the image parsed from them travel as one value, so the bytes live at least as long
// as the image.
struct FxImage {
    std::vector<uint8_t> bytes;
    formats::EeImage image;
};

// Every word of [base, base + size) holds its address.
ConsoleMemory addressed_memory(uint32_t base, size_t size) {
    ConsoleMemory m;
    // The section must exist before words are put into it. The default one spans 0x1D0000 to
    // 0x1E0000, which covers both levels' bubble lists and the last water strip, ending at
    // 0x1DF7E0.
    m.section(base, size);
    for (uint32_t a = base; a < base + size; a += 4) m.put_u32(a, a);
    return m;
}

// The bubble's quads of the level with `shift`: corner k of quad q is
// ((q + k) mod 57, q + k), the first texture index `first_texture`; a
// `bad_position` replaces the last corner's position index.
void put_bubble_quads(ConsoleMemory& m, uint32_t shift, uint16_t first_texture, uint16_t bad_position = 0,
                      uint32_t hole = 0) {
    // Level 10 keeps its lists 0x300 lower than level 6, so its quads start at 0x1D3320.
    const uint32_t at = 0x1D3620 - shift;
    for (uint32_t q = 0; q < 42; ++q)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t corner = at + 16 * q + 4 * k;
            // A hole lies outside both sections of the image, so its corner is not written.
            if (corner == hole) continue;
            // The largest q + k is 41 + 3 = 44, below 57, so both halves of a corner hold the same
            // number here.
            m.put_u16(corner, static_cast<uint16_t>((q + k) % 57));
            m.put_u16(corner + 2, static_cast<uint16_t>(q + k));
        }
    // Runs after the loop, which has already put 0 in this half of the first corner.
    m.put_u16(at + 2, first_texture);
    // Offset 16 * 41 + 12 = 668 is the last corner of the last quad. A bad_position of 0 means
    // leave it alone.
    if (bad_position != 0) m.put_u16(at + 16 * 41 + 12, bad_position);
}

FxImage image_of(const ConsoleMemory& m) {
    FxImage f{m.overlay(), {}};
    f.image = formats::parse_overlay_image(f.bytes).value();
    return f;
}

// The address is taken as a bit pattern, not converted to a number, so equal values mean the same
// source word.
Ps2Float word_at(uint32_t a) { return Ps2Float::from_bits(a); }

// An index t needs t + 1 vertices, and start is a floor: {2} with start 7 stays 7, while {3, 9, 1}
// with start 5 gives 10. The 65535 case needs a count wider than the 16-bit index.
TEST(LevelFxMeshes, VertexCountTakesTheLargestOfStartAndEveryTextureIndex) {
    struct Case {
        std::vector<uint16_t> textures;
        uint32_t start;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {{3, 9, 1}, 5, 10},  // the figure of the reader's description
        {{}, 5, 5},
        {{2}, 7, 7},
        {{0}, 0, 1},
        {{65535}, 0, 65536},
    };
    for (const Case& c : cases) {
        std::vector<BubbleCorner> corners;
        for (uint16_t t : c.textures) corners.push_back({0, t});
        EXPECT_EQ(fx_mesh_vertex_count(corners, c.start), c.expected) << c.textures.size() << " / " << c.start;
    }
}

TEST(LevelFxMeshes, OtherLevelsHaveNoMeshWithoutTouchingTheImage) {
    const formats::EeImage empty;
    for (uint32_t level : {0u, 5u, 7u, 11u, 14u, 16u, 18u, 19u}) {
        EXPECT_FALSE(read_gadgetbot_bubble_mesh(empty, level)) << level;
        EXPECT_FALSE(has_gadgetbot_bubble_mesh(level)) << level;
    }
    for (uint32_t level : {0u, 6u, 7u, 14u, 16u, 18u}) EXPECT_FALSE(read_water_strips(empty, level)) << level;
    EXPECT_TRUE(has_gadgetbot_bubble_mesh(6));
    EXPECT_TRUE(has_gadgetbot_bubble_mesh(10));
}

TEST(LevelFxMeshes, BubbleMeshReadsItsSixListsAtTheLevelsAddresses) {
    for (const auto& [level, shift] : {std::pair{6u, 0u}, std::pair{10u, 0x300u}}) {
        // Built anew for each level, because the quads overwrite addresses at a place that depends
        // on the shift.
        ConsoleMemory m = addressed_memory(kImageBase, kImageSize);
        put_bubble_quads(m, shift, 3);
        const FxImage f = image_of(m);
        const auto mesh = read_gadgetbot_bubble_mesh(f.image, level);
        ASSERT_TRUE(mesh) << level;
        ASSERT_EQ(mesh->quads.size(), 42u);
        EXPECT_EQ(mesh->quads[0][0], (BubbleCorner{0, 3}));
        EXPECT_EQ(mesh->quads[41][3], (BubbleCorner{44, 44}));
        EXPECT_EQ(mesh->quads[5][2], (BubbleCorner{7, 7}));
        // The largest texture index is 41 + 3.
        ASSERT_EQ(mesh->uvs.size(), 45u);
        // A pair takes 8 bytes, so the second float of pair 44 is at 8 * 44 + 4 = 356 from the
        // start.
        const uint32_t uvs = 0x1D38C0 - shift;
        EXPECT_EQ(mesh->uvs[0][0], word_at(uvs));
        EXPECT_EQ(mesh->uvs[44][1], word_at(uvs + 8 * 44 + 4));
        // The entries refer to lists inside mesh and must not outlive it. The addresses are level
        // 6's; the shift is taken off when they are compared.
        const struct {
            const std::vector<std::array<Ps2Float, 4>>& list;
            uint32_t address;
            size_t count;
        } lists[] = {
            {mesh->positions, 0x1D3290, 57},
            {mesh->second_positions, 0x1D3D30, 57},
            {mesh->quad_vectors_a, 0x1D40C0, 42},
            {mesh->quad_vectors_b, 0x1D3A90, 42},
        };
        for (const auto& l : lists) {
            ASSERT_EQ(l.list.size(), l.count);
            // Row 0 checks the start, row 1 the stride of 16 bytes, and the last row that the
            // stride holds to the end.
            for (size_t i : {size_t{0}, size_t{1}, l.count - 1})
                for (size_t c = 0; c < 4; ++c)
                    EXPECT_EQ(l.list[i][c], word_at(l.address - shift + 16 * static_cast<uint32_t>(i) + 4 * c))
                        << std::hex << l.address << " " << i << " " << c;
        }
    }
}

TEST(LevelFxMeshes, BubbleUvCountStartsFromTheFirstCornersTexture) {
    ConsoleMemory m = addressed_memory(kImageBase, kImageSize);
    put_bubble_quads(m, 0, 60);
    const auto mesh = read_gadgetbot_bubble_mesh(image_of(m).image, 6);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->uvs.size(), 61u);
}

TEST(LevelFxMeshes, BubbleMeshIsNoneOnABadPositionIndexOrAShortImage) {
    {
        ConsoleMemory m = addressed_memory(kImageBase, kImageSize);
        // Index 56 is the last of the 57 positions and must be accepted; 57 in the next block is
        // the first one past them.
        put_bubble_quads(m, 0, 0, 56);
        EXPECT_TRUE(read_gadgetbot_bubble_mesh(image_of(m).image, 6));
    }
    {
        ConsoleMemory m = addressed_memory(kImageBase, kImageSize);
        put_bubble_quads(m, 0, 0, 57);
        EXPECT_FALSE(read_gadgetbot_bubble_mesh(image_of(m).image, 6));
    }
    // Each list's last word missing in turn: a hole of one word in the image.
    for (uint32_t end : {0x1D3620u + 672u, 0x1D38C0u + 8u * 45u, 0x1D3290u + 16u * 57u, 0x1D3D30u + 16u * 57u,
                         0x1D40C0u + 16u * 42u, 0x1D3A90u + 16u * 42u}) {
        // For the quads, end is 0x1D38C0 and the hole 0x1D38BC, the last corner. The image is then
        // two sections with a gap of 4 bytes between them.
        const uint32_t hole = end - 4;
        ConsoleMemory m = addressed_memory(0x1D3000, hole - 0x1D3000);
        m.section(end, 0x1D4400 - end);
        for (uint32_t a = end; a < 0x1D4400; a += 4) m.put_u32(a, a);
        put_bubble_quads(m, 0, 0, 0, hole);
        EXPECT_FALSE(read_gadgetbot_bubble_mesh(image_of(m).image, 6)) << std::hex << end;
    }
    // The same image without a hole reads.
    ConsoleMemory whole = addressed_memory(0x1D3000, 0x1D4400 - 0x1D3000);
    // The control case: the same range and quads succeed, so the refusals above come from the gap
    // alone.
    put_bubble_quads(whole, 0, 0);
    EXPECT_TRUE(read_gadgetbot_bubble_mesh(image_of(whole).image, 6));
}

TEST(LevelFxMeshes, WaterStripsFillTheGroupsOfTheLevelsEntries) {
    const ConsoleMemory m = addressed_memory(kImageBase, kImageSize);
    const FxImage f = image_of(m);
    const auto l15 = read_water_strips(f.image, 15);
    ASSERT_TRUE(l15);
    // Level 15 fills groups 0 to 3 and level 17 groups 4 to 7; the unused groups stay empty but
    // present.
    const std::array<size_t, 8> strips15 = {3, 1, 1, 1, 0, 0, 0, 0};
    for (size_t g = 0; g < 8; ++g) EXPECT_EQ(l15->groups[g].size(), strips15[g]) << g;
    const LevelWaterStrip& s = l15->groups[0][1];
    ASSERT_EQ(s.points.size(), 148u);
    ASSERT_EQ(s.uvs.size(), 148u);
    EXPECT_EQ(s.points[0][0], word_at(0x1DA530));
    // A point is three floats, 12 bytes, so this is the last float of the last of 148 points.
    EXPECT_EQ(s.points[147][2], word_at(0x1DA530 + 12 * 147 + 8));
    EXPECT_EQ(s.uvs[147][1], word_at(0x1DB238 + 8 * 147 + 4));
    EXPECT_EQ(l15->groups[0][2].points.size(), 31u);
    EXPECT_EQ(l15->groups[3][0].uvs.back()[0], word_at(0x1DF520 + 8 * 87));

    const auto l17 = read_water_strips(f.image, 17);
    ASSERT_TRUE(l17);
    const std::array<size_t, 8> strips17 = {0, 0, 0, 0, 2, 1, 1, 1};
    for (size_t g = 0; g < 8; ++g) EXPECT_EQ(l17->groups[g].size(), strips17[g]) << g;
    EXPECT_EQ(l17->groups[4][1].points.size(), 11u);
    EXPECT_EQ(l17->groups[4][1].points[10][1], word_at(0x1DA730 + 12 * 10 + 4));
    EXPECT_EQ(l17->groups[7][0].uvs[44][1], word_at(0x1DD980 + 8 * 44 + 4));
}

TEST(LevelFxMeshes, WaterStripsAreNoneWhenAnyPartFailsToRead) {
    // The image ends one word before the last pair of level 15's last part.
    const uint32_t last = 0x1DF520 + 8 * 88;
    // The section stops at 0x1DF7DC, leaving out just the final word of the last texture pair. One
    // missing word refuses the whole level, including the strips that could be read.
    const FxImage f = image_of(addressed_memory(kImageBase, last - 4 - kImageBase));
    EXPECT_FALSE(read_water_strips(f.image, 15));
    // Level 17's data all lie below it.
    EXPECT_TRUE(read_water_strips(f.image, 17));
}

}  // namespace
}  // namespace qz::game
