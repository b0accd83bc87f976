// The liquid grids' block meshes: the block pattern, the radius cull at the
// block centre, the present map and colour lists, against a naive builder
// that writes each block's vertices straight from the description.
#include "qz-engine/src/sea_render/liquid_grid.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qz::engine {
namespace {

using formats::LiquidGrid;
using formats::LiquidGridTables;
using formats::Ps2Float;

// Entry j: cell (j * 5) mod 64, uv (j / 8, j mod 8 / 4).
LiquidGridTables lg_tables() {
    // The step of 5 shares no factor with 64, so the first 64 entries visit each corner of the 8 x
    // 8 lattice once and the remaining 60 start the same cycle again. A builder that ignored the
    // strip order and counted corners upwards would differ from entry 1 on, which is cell 5.
    LiquidGridTables t;
    for (size_t j = 0; j < 124; ++j) {
        t.strip_order[j] = static_cast<uint8_t>((j * 5) % 64);
        const float u = float(j) / 8.0f, v = float(j % 8) / 4.0f;
        // Each entry is 8 bytes of table data, u then v, copied as raw float words. Entry 13 sits
        // at byte 104 and holds 1.625 and 1.25.
        std::memcpy(t.data.data() + 8 * j, &u, 4);
        std::memcpy(t.data.data() + 8 * j + 4, &v, 4);
    }
    return t;
}

// Builds a grid with every block present. The last argument is a squared distance, so a radius of
// 5 is passed as 25; width and height count squares, not blocks.
LiquidGrid lg_grid(uint16_t width, uint16_t height, float spacing_x, float spacing_y, float ox, float oy,
                   float radius_sq) {
    LiquidGrid g;
    g.origin = {Ps2Float::from_host(ox), Ps2Float::from_host(oy)};
    g.cell_size = {Ps2Float::from_host(spacing_x), Ps2Float::from_host(spacing_y)};
    g.size = uint32_t{width} | uint32_t{height} << 16;
    g.visibility = Ps2Float::from_host(radius_sq);
    const auto [bx, by] = formats::liquid_grid_block_counts(g);
    g.block_map.assign(bx * by, 1);
    g.blocks.resize(bx * by);
    // The top byte 0x7F stands where a vertex's alpha goes, so an alpha taken from the block
    // instead of the argument shows up. The low bytes differ by block and by entry: block 1, entry
    // 12 is 0x7F01010D.
    for (size_t n = 0; n < g.blocks.size(); ++n)
        for (size_t j = 0; j < 124; ++j) g.blocks[n][j] = static_cast<uint32_t>(0x7F000000u + n * 0x10101u + j);
    return g;
}

// Straight from the description, one block at a time.
MeshBuffers lg_naive(const LiquidGrid& g, const LiquidGridTables& t, float s, float h, uint8_t a,
                     const std::array<float, 3>& eye) {
    MeshBuffers out;
    // Rounds up to whole blocks of 7 squares: a width of 14 gives 2 columns, 15 gives 3, and 0
    // gives none.
    const uint64_t columns = ((g.size & 0xFFFF) + 6) / 7, rows = ((g.size >> 16) + 6) / 7;
    const float sx = g.cell_size[0].to_host(), sy = g.cell_size[1].to_host();
    const float ox = g.origin[0].to_host(), oy = g.origin[1].to_host();
    // Blocks go row by row, with x running fastest. The comparison is element by element, so this
    // order is part of what is checked, not only the set of blocks.
    for (uint64_t m = 0; m < rows; ++m)
        for (uint64_t i = 0; i < columns; ++i) {
            const uint64_t n = m * columns + i;
            // The two size tests must come before the read of block_map[n], because the edge cases
            // pass maps and colour lists shorter than the grid. A block past the end of either
            // counts as absent.
            if (n >= g.block_map.size() || n >= g.blocks.size() || !g.block_map[n]) continue;
            const float cx = (float(i) * 7 + 3.5f) * sx + ox, cy = (float(m) * 7 + 3.5f) * sy + oy;
            const float d2 = (h - eye[2]) * (h - eye[2]) + ((cx - eye[0]) * (cx - eye[0]) + (cy - eye[1]) * (cy - eye[1]));
            // Written as a negated greater-than so that a NaN distance skips the block; a plain
            // "radius <= d2" test would let it through. A distance equal to the radius is skipped
            // too.
            if (!(g.visibility.to_host() > d2)) continue;
            // Taken before the block's vertices are pushed, so that its indices start at its own
            // first vertex. For the second block drawn it is 124.
            const uint32_t base = out.vertex_count();
            for (size_t j = 0; j < 124; ++j) {
                const uint8_t b = t.strip_order[j];
                float u, v;
                std::memcpy(&u, t.data.data() + 8 * j, 4);
                std::memcpy(&v, t.data.data() + 8 * j + 4, 4);
                // The cell splits into column b % 8 and row b / 8, both 0 to 7, so neighbouring
                // blocks repeat the corners on their shared edge. Positions go in as game axes and
                // push_vertex does the conversion, which is why the one-block test below also
                // checks render coordinates worked out by hand.
                push_vertex(out, {float(i * 7 + b % 8) * sx + ox, float(m * 7 + b / 8) * sy + oy, h}, {u * s, v * s},
                            (uint32_t{a} << 24) | (g.blocks[n][j] & 0xFFFFFF));
            }
            // A strip of 124 vertices gives 122 triangles. Stopping there keeps a triangle from
            // reaching into the next block's vertices, and the winding is not flipped on odd
            // triangles.
            for (uint32_t k = 0; k < 122; ++k) {
                out.indices.push_back(base + k);
                out.indices.push_back(base + k + 1);
                out.indices.push_back(base + k + 2);
            }
        }
    return out;
}

// Compares floats exactly, so both builders must round alike. A failed ASSERT leaves only this
// helper, and the calling test goes on with its next case.
void lg_expect_same(const MeshBuffers& got, const MeshBuffers& want, const char* what) {
    ASSERT_EQ(got.positions.size(), want.positions.size()) << what;
    for (size_t k = 0; k < got.positions.size(); ++k) {
        ASSERT_EQ(got.positions[k].x, want.positions[k].x) << what << " " << k;
        ASSERT_EQ(got.positions[k].y, want.positions[k].y) << what << " " << k;
        ASSERT_EQ(got.positions[k].z, want.positions[k].z) << what << " " << k;
        ASSERT_EQ(got.uvs[k].x, want.uvs[k].x) << what << " " << k;
        ASSERT_EQ(got.uvs[k].y, want.uvs[k].y) << what << " " << k;
        ASSERT_EQ(got.colours[k].x, want.colours[k].x) << what << " " << k;
        ASSERT_EQ(got.colours[k].y, want.colours[k].y) << what << " " << k;
        ASSERT_EQ(got.colours[k].z, want.colours[k].z) << what << " " << k;
        ASSERT_EQ(got.colours[k].w, want.colours[k].w) << what << " " << k;
    }
    ASSERT_EQ(got.indices, want.indices) << what;
}

TEST(LiquidGridBlocks, OneBlockIsAStripOf124VerticesAnd122Triangles) {
    const LiquidGrid g = lg_grid(7, 7, 2.0f, 3.0f, 100.0f, 200.0f, 1e9f);
    const LiquidGridTables t = lg_tables();
    MeshBuffers b;
    push_liquid_grid_blocks(b, g, t, 0.5f, 10.0f, 96, {0, 0, 0});
    ASSERT_EQ(b.vertex_count(), 124u);
    ASSERT_EQ(b.indices.size(), 3u * 122u);
    EXPECT_EQ((std::vector<uint32_t>(b.indices.end() - 3, b.indices.end())), (std::vector<uint32_t>{121, 122, 123}));
    // Entry 13: cell 65 mod 64 = 1 -> x 1, y 0; uv (13 / 8, 5 / 4) x 0.5.
    // Game (102, 200, 10) in render axes is (102, 10, -200).
    EXPECT_FLOAT_EQ(b.positions[13].x, 102.0f);
    EXPECT_FLOAT_EQ(b.positions[13].y, 10.0f);
    EXPECT_FLOAT_EQ(b.positions[13].z, -200.0f);
    EXPECT_FLOAT_EQ(b.uvs[13].x, 13.0f / 16.0f);
    EXPECT_FLOAT_EQ(b.uvs[13].y, 0.625f);
    // Entry 12: cell 60 -> x 4, y 7.
    EXPECT_FLOAT_EQ(b.positions[12].x, 108.0f);
    // Cell 60 is row 7, column 4: x is 4 * 2 + 100 = 108, and game y is 7 * 3 + 200 = 221, which
    // becomes render z -221.
    EXPECT_FLOAT_EQ(b.positions[12].z, -221.0f);
    // Colour: alpha 96 over the block colour's low three bytes (0x7F00000C).
    EXPECT_FLOAT_EQ(b.colours[12].x, 12.0f / 128.0f);
    EXPECT_FLOAT_EQ(b.colours[12].w, 96.0f / 128.0f);
}

TEST(LiquidGridBlocks, EdgeCases) {
    const LiquidGridTables t = lg_tables();
    struct Case {
        const char* what;
        LiquidGrid grid;
        std::array<float, 3> eye;
        float height;
        size_t blocks;
    };
    std::vector<Case> cases;
    // 15 squares wide: 3 columns, the third reaching 7 squares past the width.
    cases.push_back({"width 15: three columns", lg_grid(15, 7, 1, 1, 0, 0, 1e9f), {0, 0, 0}, 0, 3});
    {
        // Block 0's centre at (3.5, 3.5); the eye at (3.5, 3.5, 0), height 5: d^2 = 25.
        cases.push_back({"centre exactly at the radius", lg_grid(7, 7, 1, 1, 0, 0, 25.0f), {3.5f, 3.5f, 0}, 5, 0});
        cases.push_back({"centre just inside", lg_grid(7, 7, 1, 1, 0, 0, 25.0001f), {3.5f, 3.5f, 0}, 5, 1});
    }
    {
        LiquidGrid g = lg_grid(14, 14, 1, 1, 0, 0, 1e9f);
        // Blocks are numbered row by row, so the one without a map entry is block 3, at column 1,
        // row 1.
        g.block_map.resize(3);
        cases.push_back({"a present map of 3 of 4 blocks", g, {0, 0, 0}, 0, 3});
    }
    {
        LiquidGrid g = lg_grid(14, 14, 1, 1, 0, 0, 1e9f);
        g.blocks.resize(2);
        cases.push_back({"colour lists for 2 of 4 blocks", g, {0, 0, 0}, 0, 2});
    }
    {
        LiquidGrid g = lg_grid(14, 14, 1, 1, 0, 0, 1e9f);
        g.block_map[1] = 0;
        g.block_map[2] = 0;
        cases.push_back({"absent blocks", g, {0, 0, 0}, 0, 2});
    }
    {
        LiquidGrid g = lg_grid(14, 14, 1, 1, 0, 0, 1e9f);
        g.block_map.resize(8, 1);  // a map and lists past the 2 x 2 blocks: their rest is not read
        g.blocks.resize(8);
        cases.push_back({"a present map longer than the blocks", g, {0, 0, 0}, 0, 4});
    }
    cases.push_back({"zero width", lg_grid(0, 14, 1, 1, 0, 0, 1e9f), {0, 0, 0}, 0, 0});
    cases.push_back({"zero height", lg_grid(14, 0, 1, 1, 0, 0, 1e9f), {0, 0, 0}, 0, 0});
    {
        const float nan = std::nanf("");
        cases.push_back({"a NaN eye skips every block", lg_grid(14, 14, 1, 1, 0, 0, 1e9f), {nan, 0, 0}, 0, 0});
    }
    // Blocks along x at centres 3.5, 10.5, 17.5: radius^2 50 from x = 0 takes only the first two
    // (3.5^2 + 3.5^2 = 24.5, 10.5^2 + 3.5^2 = 122.5): only the first.
    cases.push_back({"only the near column", lg_grid(21, 7, 1, 1, 0, 0, 50.0f), {0, 0, 0}, 0, 1});
    for (const Case& c : cases) {
        MeshBuffers b;
        push_liquid_grid_blocks(b, c.grid, t, 1.0f, c.height, 128, c.eye);
        // The block count is stated by hand for each case, so a mistake made by both builders
        // alike still fails here.
        EXPECT_EQ(b.vertex_count(), 124u * c.blocks) << c.what;
        EXPECT_EQ(b.indices.size(), 3u * 122u * c.blocks) << c.what;
        lg_expect_same(b, lg_naive(c.grid, t, 1.0f, c.height, 128, c.eye), c.what);
    }
}

TEST(LiquidGridBlocks, AgreeWithTheNaiveBuilderOnRandomGrids) {
    std::mt19937 rng(63);
    // Sides from 0 include empty grids. A map value of 0 comes up about one time in four, and 1, 2
    // and 3 must all count as present.
    std::uniform_int_distribution<int> side(0, 40), bit(0, 3);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f), spacing(0.25f, 12.0f), radius(0.0f, 90000.0f);
    // The pattern's coordinates with every byte of their words in use.
    LiquidGridTables t = lg_tables();
    for (size_t j = 0; j < 124; ++j) {
        const float u = coord(rng) / 7.0f, v = coord(rng) / 3.0f;
        std::memcpy(t.data.data() + 8 * j, &u, 4);
        std::memcpy(t.data.data() + 8 * j + 4, &v, 4);
    }
    size_t drawn = 0, total = 0;
    for (int run = 0; run < 200; ++run) {
        LiquidGrid g = lg_grid(static_cast<uint16_t>(side(rng)), static_cast<uint16_t>(side(rng)), spacing(rng),
                               spacing(rng), coord(rng), coord(rng), radius(rng));
        for (auto& p : g.block_map) p = static_cast<uint8_t>(bit(rng));
        // Some runs get a map one entry short. The empty check is needed because a side of 0
        // leaves no blocks, and pop_back on an empty vector is undefined.
        if (run % 7 == 0 && !g.block_map.empty()) g.block_map.pop_back();
        // The eye's height and the grid's are kept within 30 of zero, so their gap adds at most
        // 3600 to a squared distance compared with radii up to 90000, and the cull depends mostly
        // on x and y.
        const std::array<float, 3> eye{coord(rng), coord(rng), coord(rng) / 10.0f};
        const float h = coord(rng) / 10.0f, s = spacing(rng);
        const uint8_t a = static_cast<uint8_t>(rng());
        MeshBuffers b;
        push_liquid_grid_blocks(b, g, t, s, h, a, eye);
        lg_expect_same(b, lg_naive(g, t, s, h, a, eye), "random grid");
        drawn += b.vertex_count() / 124;
        total += g.block_map.size();
    }
    EXPECT_GT(drawn, total / 20);  // the runs draw blocks, not only cull them
    // Drawing every block regardless of map and radius would bring the count up to the total, so
    // this shows that some blocks were left out.
    EXPECT_LT(drawn, total);
}

// A spacing of 0.1 has no exact float value, so the result depends on the order and precision of
// the steps. The expected value spells them out: 66.5 squares times the spacing, then plus the
// origin, about 1006.65.
TEST(LiquidGridBlocks, TheCentreInSinglePrecision) {
    const LiquidGrid g = lg_grid(70, 70, 0.1f, 3.0f, 1000.0f, -5.0f, 1.0f);
    const auto c = liquid_block_centre(g, 9, 2);
    EXPECT_EQ(c[0], (9.0f * 7.0f + 3.5f) * 0.1f + 1000.0f);
    EXPECT_EQ(c[1], (2.0f * 7.0f + 3.5f) * 3.0f - 5.0f);
}

}  // namespace
}  // namespace qz::engine
