/*
 * Checks the readers of liquid data that lives at console addresses: grids, ocean words, several
 * mesh layouts and strip state packets. A ConsoleMemory is filled with values derived from their
 * address or index, on_overlay turns it into an overlay image, and the reader follows the pointers
 * in it. The mesh tests share the arrays from mesh_memory and differ in how records point at them.
 * Failure cases also fix which check comes first, through the address and length, or the index, in
 * the message.
 */
#include "qz-formats/src/world/liquid.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using world_test::ConsoleMemory;

std::string liquid_ee_message(uint32_t address, uint64_t n) {
    return fmt::format("EE address {:#x} (+{:#x}) is not in the overlay", address, n);
}

// Parses the memory as an overlay and runs `read` on it.
template <class F>
auto on_overlay(const ConsoleMemory& m, F read) -> decltype(read(std::declval<const EeImage&>())) {
    // The bytes must stay alive while `read` runs, because the image refers to them; whatever
    // `read` returns has to own its data.
    const auto bytes = m.overlay();
    auto image = parse_overlay_image(bytes);
    // The spelled-out return type lets this error and the result of `read` convert to one type;
    // plain deduction would see two types and not compile.
    if (!image.ok()) return image.error();
    return read(*image);
}

// ---- grids -----------------------------------------------------------------------

constexpr uint32_t kGrid = 0x8000, kMap = 0x8100, kBlocks = 0x9000;

ConsoleMemory grid_memory(uint16_t columns, uint16_t rows, size_t blocks) {
    ConsoleMemory m;
    // Block data starts 0x1000 bytes into the section, at kBlocks, and a block takes 512 bytes, so
    // the section ends right after the last one.
    m.section(0x8000, 0x1000 + 512 * blocks);
    m.put_f32(kGrid, 100), m.put_f32(kGrid + 4, 200), m.put_f32(kGrid + 8, 3);
    m.put_f32(kGrid + 12, 2500);
    m.put_f32(kGrid + 16, 4), m.put_f32(kGrid + 20, 5);
    m.put_u32(kGrid + 24, columns | (uint32_t{rows} << 16));
    m.put_u32(kGrid + 48, 0x07030201);  // byte 51 must not be 0
    m.put_u32(kGrid + 52, kBlocks);
    m.put_u32(kGrid + 56, kMap);
    m.put_u32(kGrid + 60, 0x00021234);  // half-word, then byte 62 (not 0)
    for (size_t n = 0; n < blocks; ++n) {
        // Map bytes run 0, 1, 2, 0 and so on, while word v of block n is 1000 * n + v, so a value
        // names its own source.
        m.put_bytes(kMap + static_cast<uint32_t>(n), std::vector<uint8_t>{static_cast<uint8_t>(n % 3)});
        for (uint32_t v = 0; v < 128; ++v) m.put_u32(kBlocks + 512 * static_cast<uint32_t>(n) + 4 * v, 1000 * uint32_t(n) + v);
    }
    return m;
}

TEST(LiquidGrid, BlocksAndFields) {
    auto r = on_overlay(grid_memory(8, 7, 2), [](const EeImage& im) { return read_liquid_grid(im, kGrid); });
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->address, kGrid);
    EXPECT_EQ(r->origin[1].bits, world_test::fbits(200));
    EXPECT_EQ(r->visibility.bits, world_test::fbits(2500));
    EXPECT_EQ(r->bytes_48, (std::array<uint8_t, 4>{1, 2, 3, 7}));
    EXPECT_EQ(r->half_60, 0x1234);
    EXPECT_EQ(r->byte_62, 2);
    // 8 x 7 cells: two blocks along x, one along y; the block whose map byte
    // is 0 is read and kept all the same.
    EXPECT_EQ(liquid_grid_block_counts(*r), (std::pair<uint64_t, uint64_t>{2, 1}));
    EXPECT_EQ(r->block_map, (std::vector<uint8_t>{0, 1}));
    ASSERT_EQ(r->blocks.size(), 2u);
    EXPECT_EQ(r->blocks[0][0], 4u);  // the first 16 bytes of a block are not read
    // Word 4 is the first one kept, so a block has 124 words and the last, index 123, is word 127:
    // 1000 + 127.
    EXPECT_EQ(r->blocks[1][123], 1127u);

    auto one = on_overlay(grid_memory(7, 7, 1), [](const EeImage& im) { return read_liquid_grid(im, kGrid); });
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->blocks.size(), 1u);
}

TEST(LiquidGrid, BlockCounts) {
    LiquidGrid g;
    // A block covers 7 by 7 cells and a partly filled one counts: 21 and 14 divide evenly into 3
    // and 2, while 22 and 15 round up to 4 and 3.
    g.size = 21 | (14u << 16);
    EXPECT_EQ(liquid_grid_block_counts(g), (std::pair<uint64_t, uint64_t>{3, 2}));
    g.size = 22 | (15u << 16);
    EXPECT_EQ(liquid_grid_block_counts(g), (std::pair<uint64_t, uint64_t>{4, 3}));
    // 65535 / 7 is 9362.1, so 9363. A 16-bit sum of 65535 and 6 would wrap to 5 and give no
    // blocks.
    g.size = 0xffffffff;
    EXPECT_EQ(liquid_grid_block_counts(g), (std::pair<uint64_t, uint64_t>{9363, 9363}));
}

TEST(LiquidGrid, EmptyGridsAndShortOverlays) {
    const std::string empty = fmt::format("liquid grid {:#x}: empty animation or grid", kGrid);
    struct Case {
        const char* name;
        uint32_t at;
        uint32_t value;
    };
    // Zero columns, zero rows, a zero byte 51 and a zero byte 62 share one message. Words are
    // little-endian, so the top byte of 0x00030201 is the one that lands at byte 51.
    for (const Case c : {Case{"no columns", kGrid + 24, 0x00010000}, Case{"no rows", kGrid + 24, 0x00000001},
                         Case{"byte 51", kGrid + 48, 0x00030201}, Case{"byte 62", kGrid + 60, 0x00001234}}) {
        ConsoleMemory m = grid_memory(7, 7, 1);
        m.put_u32(c.at, c.value);
        auto r = on_overlay(m, [](const EeImage& im) { return read_liquid_grid(im, kGrid); });
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().message(), empty) << c.name;
    }
    // A size that calls for far more blocks than the overlay holds fails at
    // the map, before any block is read.
    ConsoleMemory big = grid_memory(7, 7, 1);
    big.put_u32(kGrid + 24, 0xffffffff);
    EXPECT_EQ(on_overlay(big, [](const EeImage& im) { return read_liquid_grid(im, kGrid); }).error().message(),
              liquid_ee_message(kMap, 9363ull * 9363));
    // The last block runs past the section.
    ConsoleMemory cut = grid_memory(14, 7, 1);
    // Fourteen columns ask for two blocks but one is stored. The second map byte still lies in the
    // section, so the failure comes at the second block, 0x9200, where the section ends.
    EXPECT_EQ(on_overlay(cut, [](const EeImage& im) { return read_liquid_grid(im, kGrid); }).error().message(),
              liquid_ee_message(kBlocks + 512, 512));
    EXPECT_EQ(on_overlay(cut, [](const EeImage& im) { return read_liquid_grid(im, 0x91f0); }).error().message(),
              liquid_ee_message(0x91f0, 64));
}

TEST(OceanWords, ReadsAFirst) {
    ConsoleMemory m;
    m.section(0x100, 0x100);
    for (uint32_t k = 0; k < 8; ++k) m.put_u32(0x100 + 4 * k, 0x50 + k);
    // The A address comes first in the call and 0x110 is 16 bytes in, hence 0x54 and 0x55; four
    // words are taken at B and two at A.
    auto r = on_overlay(m, [](const EeImage& im) { return read_ocean_words(im, 0x110, 0x100); });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->at_b, (std::array<uint32_t, 4>{0x50, 0x51, 0x52, 0x53}));
    EXPECT_EQ(r->at_a, (std::array<uint32_t, 2>{0x54, 0x55}));
    // Both addresses bad: the A word is the one reported.
    EXPECT_EQ(on_overlay(m, [](const EeImage& im) { return read_ocean_words(im, 0x300, 0x400); }).error().message(),
              liquid_ee_message(0x300, 4));
}

// ---- meshes ----------------------------------------------------------------------

constexpr uint32_t kMem = 0x20000;

// Positions at 0x21000 + 12i hold (i, 2i, 3i), pairs at 0x28000 + 8i hold
// (i, -i), extra vectors at 0x30000 + 12i hold (7i, 0, 0), colours at
// 0x38000 + 4i hold 0xc0000000 + i.
ConsoleMemory mesh_memory() {
    ConsoleMemory m;
    m.section(kMem, 0x20000);
    for (uint32_t i = 0; i < 4097; ++i) {
        // The guards keep each array in its own area: positions stop after 2389 entries, as later
        // ones would run into the pairs at 0x28000.
        if (0x21000 + 12 * i + 12 <= 0x28000) {
            m.put_u32(0x21000 + 12 * i, i), m.put_u32(0x21004 + 12 * i, 2 * i), m.put_u32(0x21008 + 12 * i, 3 * i);
        }
        if (0x28000 + 8 * i + 8 <= 0x30000) m.put_u32(0x28000 + 8 * i, i), m.put_u32(0x28004 + 8 * i, 0u - i);
        if (0x30000 + 12 * i + 12 <= 0x38000) m.put_u32(0x30000 + 12 * i, 7 * i);
        if (0x38000 + 4 * i + 4 <= 0x40000) m.put_u32(0x38000 + 4 * i, 0xc0000000u + i);
    }
    return m;
}

void put_mesh(ConsoleMemory& m, uint32_t at, uint32_t n) {
    // A record is 32 bytes: four floats, three pointers, then the count, which put_flow reuses as
    // a number of strips.
    for (uint32_t k = 0; k < 4; ++k) m.put_f32(at + 4 * k, float(k));
    m.put_u32(at + 16, 0x21000), m.put_u32(at + 20, 0x28000), m.put_u32(at + 24, 0x30000), m.put_u32(at + 28, n);
}

TEST(LiquidMeshes, RecordsAndLimits) {
    ConsoleMemory m = mesh_memory();
    put_mesh(m, kMem, 3);
    put_mesh(m, kMem + 32, 0);
    auto r = on_overlay(m, [](const EeImage& im) { return read_liquid_meshes(im, kMem, 2, true); });
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    const LiquidMesh& a = (*r)[0];
    ASSERT_TRUE(a.header.has_value());
    EXPECT_EQ((*a.header)[3].bits, world_test::fbits(3));
    ASSERT_EQ(a.strips.size(), 1u);
    EXPECT_EQ(a.strips[0].positions[2], (std::array<uint32_t, 3>{2, 4, 6}));
    EXPECT_EQ(a.strips[0].pairs[2], (std::array<uint32_t, 2>{2, 0xfffffffe}));
    EXPECT_TRUE(a.strips[0].colours.empty());
    EXPECT_EQ(a.extra[0][1][0], 7u);
    EXPECT_TRUE((*r)[1].strips[0].positions.empty());  // a count of 0: one empty strip

    auto no_extra = on_overlay(m, [](const EeImage& im) { return read_liquid_meshes(im, kMem, 1, false); });
    EXPECT_TRUE((*no_extra)[0].extra[0].empty());

    put_mesh(m, kMem, 4097);
    EXPECT_EQ(on_overlay(m, [](const EeImage& im) { return read_liquid_meshes(im, kMem, 1, false); }).error().message(),
              "liquid mesh 0: 4097 vertices");
    // The count is signed, so 0xffffffff is refused as -1 and not taken for a huge number. The
    // index in the message counts from the address passed in, so the second record is mesh 0 here.
    put_mesh(m, kMem + 32, 0xffffffff);
    EXPECT_EQ(on_overlay(m, [](const EeImage& im) { return read_liquid_meshes(im, kMem + 32, 1, false); }).error().message(),
              "liquid mesh 0: -1 vertices");
}

void put_flow(ConsoleMemory& m, uint32_t at, uint32_t strips, std::vector<int16_t> bounds) {
    put_mesh(m, at, strips);
    // Sixteen 16-bit boundaries fill the 32 bytes behind the mesh record, so a flow record is 64
    // bytes and holds at most 15 strips, each needing a start and an end.
    for (size_t i = 0; i < bounds.size(); ++i) m.put_u16(at + 32 + 2 * static_cast<uint32_t>(i), static_cast<uint16_t>(bounds[i]));
}

TEST(LiquidFlowMeshes, StripsAreRangesOfSharedArrays) {
    ConsoleMemory m = mesh_memory();
    // Strip k runs from boundary k up to, but not including, boundary k + 1: 0..2, 2..5 and an
    // empty 5..5.
    put_flow(m, kMem, 3, {0, 2, 5, 5});
    put_flow(m, kMem + 64, 0, {});
    put_flow(m, kMem + 128, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    auto r = on_overlay(m, [](const EeImage& im) { return read_liquid_flow_meshes(im, kMem, 3); });
    ASSERT_TRUE(r.ok()) << r.error().message();
    const LiquidMesh& a = (*r)[0];
    ASSERT_EQ(a.strips.size(), 3u);
    EXPECT_EQ(a.strips[1].positions.size(), 3u);
    EXPECT_EQ(a.strips[1].positions[0], (std::array<uint32_t, 3>{2, 4, 6}));  // from boundary 2
    EXPECT_EQ(a.strips[1].pairs[2], (std::array<uint32_t, 2>{4, 0xfffffffc}));
    EXPECT_TRUE(a.strips[2].positions.empty());  // 5..5
    EXPECT_EQ(a.extra.size(), 3u);
    EXPECT_TRUE((*r)[1].strips.empty());
    EXPECT_EQ((*r)[2].strips.size(), 15u);

    struct Case {
        uint32_t strips;
        std::vector<int16_t> bounds;
        const char* message;
    };
    // Boundaries are signed and must not be negative or decrease; the message gives the strip that
    // breaks this and its two bounds.
    const Case cases[] = {
        {16, {}, "liquid flow mesh 0: 16 strips"},
        {1, {5, 4}, "liquid flow mesh 0: strip 0 5..4"},
        {2, {0, 3, 2}, "liquid flow mesh 0: strip 1 3..2"},
        {1, {-1, 3}, "liquid flow mesh 0: strip 0 -1..3"},
    };
    for (const Case& c : cases) {
        ConsoleMemory bad = mesh_memory();
        put_flow(bad, kMem, c.strips, c.bounds);
        EXPECT_EQ(on_overlay(bad, [](const EeImage& im) { return read_liquid_flow_meshes(im, kMem, 1); }).error().message(),
                  c.message);
    }
}

TEST(LiquidStrips, FourTables) {
    ConsoleMemory m = mesh_memory();
    const uint32_t counts = kMem + 0x100, pairs = kMem + 0x200, positions = kMem + 0x300, colours = kMem + 0x400;
    m.put_u32(counts, 2), m.put_u32(counts + 4, 4096);
    m.put_u32(pairs, 0x28000), m.put_u32(pairs + 4, 0x28008);
    m.put_u32(positions, 0x21000), m.put_u32(positions + 4, 0x21000);
    m.put_u32(colours, 0x38004), m.put_u32(colours + 4, 0x38000);
    auto r = on_overlay(m, [&](const EeImage& im) { return read_liquid_strips(im, pairs, positions, colours, counts, 1); });
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].colours, (std::vector<uint32_t>{0xc0000001, 0xc0000002}));
    EXPECT_EQ((*r)[0].positions[1], (std::array<uint32_t, 3>{1, 2, 3}));
    EXPECT_EQ((*r)[0].pairs[0], (std::array<uint32_t, 2>{0, 0}));
    // The second strip's 4096 positions run past the section: the pairs are
    // read first, then the positions fail with their address and length.
    m.put_u32(positions + 4, 0x38000);
    // Pairs need 0x8000 bytes from 0x28008 and fit; positions need 0xc000 bytes from 0x38000 and
    // would end at 0x44000, past the section end at 0x40000.
    EXPECT_EQ(on_overlay(m, [&](const EeImage& im) { return read_liquid_strips(im, pairs, positions, colours, counts, 2); })
                  .error()
                  .message(),
              liquid_ee_message(0x38000, 12 * 4096));
    // The bad positions pointer is still in place, so getting the vertex message shows that the
    // count is checked before the positions are read.
    m.put_u32(counts + 4, 4097);
    EXPECT_EQ(on_overlay(m, [&](const EeImage& im) { return read_liquid_strips(im, pairs, positions, colours, counts, 2); })
                  .error()
                  .message(),
              "liquid strip 1: 4097 vertices");
}

TEST(PointerMeshes, ZeroPairsAndNoHeader) {
    ConsoleMemory m = mesh_memory();
    const uint32_t counts = kMem + 0x100, positions = kMem + 0x200, extra = kMem + 0x300, colours = kMem + 0x400;
    m.put_u32(counts, 3);
    m.put_u32(positions, 0x21000);
    // Pointing at the second vector, (7, 0, 0), shows that the table entry is followed; the
    // array's start would give 0.
    m.put_u32(extra, 0x3000c);
    m.put_u32(colours, 0x38000);
    auto r = on_overlay(m, [&](const EeImage& im) { return read_pointer_meshes(im, counts, positions, extra, colours, 1); });
    ASSERT_TRUE(r.ok()) << r.error().message();
    const LiquidMesh& p = (*r)[0];
    EXPECT_FALSE(p.header.has_value());
    ASSERT_EQ(p.strips.size(), 1u);
    // There is no table of pairs in this layout, yet each vertex gets a zero pair, so pairs and
    // positions keep equal lengths.
    EXPECT_EQ(p.strips[0].pairs, (std::vector<std::array<uint32_t, 2>>(3, {0, 0})));
    EXPECT_EQ(p.strips[0].colours[2], 0xc0000002u);
    EXPECT_EQ(p.extra[0][0][0], 7u);
    m.put_u32(counts, 5000);
    EXPECT_EQ(on_overlay(m, [&](const EeImage& im) { return read_pointer_meshes(im, counts, positions, extra, colours, 1); })
                  .error()
                  .message(),
              "pointer mesh 0: 5000 vertices");
}

// ---- strip state packets ----------------------------------------------------------

void put_write(ConsoleMemory& m, uint32_t packet, uint32_t k, uint32_t low, uint32_t high, uint32_t reg) {
    m.put_u32(packet + 16 * k, low), m.put_u32(packet + 16 * k + 4, high), m.put_u32(packet + 16 * k + 8, reg);
}

TEST(StripStatePacket, AlphaFixValues) {
    constexpr uint32_t kPacket = 0x500;
    ConsoleMemory m;
    // 0x90 bytes are nine units of 16: unit 0, which does not count as a write, and writes 1 to 8.
    m.section(0x500, 0x90);
    put_write(m, kPacket, 1, 0x44, 0x20, 0x42);  // not of the FIX form: ignored
    // Only the low byte of the high word is the FIX value, so 0x1280 gives 0x80.
    put_write(m, kPacket, 2, 0x64, 0x1280, 0x42);
    put_write(m, kPacket, 5, 0x64, 0x40, 0x43);
    put_write(m, kPacket, 8, 0x64, 0x30, 0x43);  // a later write replaces an earlier one
    auto r = on_overlay(m, [](const EeImage& im) { return read_strip_state_packet(im, kPacket); });
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->alpha1_fix, 0x80);
    EXPECT_EQ(r->alpha2_fix, 0x30);

    // Taking the FIX form away from the one good write to 0x42 leaves that register without a
    // value, which is an error even though 0x43 still has one.
    put_write(m, kPacket, 2, 0x44, 0x80, 0x42);
    EXPECT_EQ(on_overlay(m, [](const EeImage& im) { return read_strip_state_packet(im, kPacket); }).error().message(),
              "strip state packet 0x500: no ALPHA_1 / ALPHA_2 of the form FIX << 32 | 0x64");
    // The eighth write must lie in the overlay.
    EXPECT_EQ(on_overlay(m, [](const EeImage& im) { return read_strip_state_packet(im, kPacket + 16); }).error().message(),
              liquid_ee_message(kPacket + 16 * 9, 16));
}

}  // namespace
}  // namespace qz::formats
