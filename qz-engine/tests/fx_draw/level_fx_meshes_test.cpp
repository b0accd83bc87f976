// The level FX mesh tables found by scanning a routine's machine code (and,
// at the end, level 0's assembled program through the level load): a
// hand-assembled routine at level 0's addresses forms its 47 data addresses
// through lui/addiu pairs, lui-based loads and stores, and the global
// pointer; every data word holds its own address, so a table read through
// the wrong reference shows in its values.
#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/water_render/level_water.hpp"
#include "qz-engine/tests/support/fx_list_world.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"
#include "qz-game/tests/support/overlay_mesh_fixture.hpp"

namespace qz::engine {
namespace {

using formats::testing::mips_addiu;
using formats::testing::mips_hi_of;
using formats::testing::mips_lui;
using formats::testing::mips_lw;
using formats::world_test::ConsoleMemory;

// Register 28 is not set by the routine, so this must be the value the scan resolves gp with.
// Offsets are distances from it: 0x166000 - 0x166C00 is -0xC00, which the word holds as 0xF400.
constexpr uint32_t kGp = 0x166C00;
// The two scans look here on level 0. Both addresses reappear as literals in the expected error
// lines below, so a change here has to be made there too.
constexpr uint32_t kNanotech0 = 0x2d9810, kShipGlass0 = 0x2935b8;
// The spacing keeps the tables apart, so a value tells which reference it was read through. The
// longest table fits: 290 vertices of 12 bytes after the 0x10 lead take 3496 of the 4096 bytes.
constexpr uint32_t kData = 0x200000, kDataStride = 0x1000;
// The count the scan insists on; the error cases form one reference fewer and one more.
constexpr size_t kRefs = 47;
// The references formed through the global pointer, and where they point.
constexpr std::array<size_t, 4> kGpRefs = {0, 2, 21, 22};
// Within the signed 16-bit reach of gp. The block at 0x200000 lies 0x99400 above gp and could not
// be reached with a single offset, hence a separate area for these four.
constexpr uint32_t kGpData = 0x166000;

// The immediate is cut to its low 16 bits, so a caller may pass a whole address, whose upper part
// the lui supplies, or a negative distance from gp. The processor sign-extends it again.
uint32_t mips_sw(uint32_t rt, uint32_t rs, uint32_t v) { return 0xAC000000u | rs << 21 | rt << 16 | (v & 0xFFFF); }
// Here rt names a floating-point register, so this load leaves the general registers, and any
// address a lui built in them, untouched.
uint32_t mips_lwc1(uint32_t rt, uint32_t rs, uint32_t v) { return 0xC4000000u | rs << 21 | rt << 16 | (v & 0xFFFF); }

bool is_gp_ref(size_t k) { return std::find(kGpRefs.begin(), kGpRefs.end(), k) != kGpRefs.end(); }
// Gives the one address that the code, the memory and the expectations agree on for reference k:
// 21 goes through gp to 0x166000 + 0x540 = 0x166540, 16 goes to 0x200000 + 0x10000 + 0x10 =
// 0x210010.
uint32_t ref_address(size_t k) {
    if (is_gp_ref(k)) return kGpData + 0x40 * static_cast<uint32_t>(k);
    return kData + kDataStride * static_cast<uint32_t>(k) + 0x10;
}

// The routine: ref k formed in turn by an addiu (k mod 3 == 0), a load
// (1) or a store (2) from a register a lui set, or through gp; with words
// that add nothing between them: an addiu and a load from registers no lui
// set, nops and a return.
std::vector<uint32_t> nanotech_routine(size_t refs) {
    std::vector<uint32_t> w;
    w.push_back(mips_addiu(4, 20, 0x10));  // register 20 never set
    w.push_back(mips_lw(4, 29, 0x10));     // nor the stack pointer
    // The order is the contract: the reference formed k-th in the code is taken as table k.
    // Putting one in or leaving one out shifts the meaning of those after it, which is why the
    // scan rejects a wrong count.
    for (size_t k = 0; k < refs; ++k) {
        const uint32_t a = ref_address(k);
        if (is_gp_ref(k)) {
            // Reference 21 becomes an integer load, and 0, 2 and 22 become floating-point loads,
            // so both kinds of load through gp have to count.
            w.push_back(k % 2 ? mips_lw(3, 28, a - kGp) : mips_lwc1(1, 28, a - kGp));
            continue;
        }
        // Eight registers take turns, so a register is set again later with another upper half.
        // References 1 and 9 both use register 9, with 0x20 and then 0x21, and a scan that kept
        // the first value would place table 9 at 0x1F9010.
        const uint32_t reg = 8 + static_cast<uint32_t>(k % 8);
        // The low half is added as a signed number, so the upper half must be one higher when the
        // low half is 0x8000 or more. For reference 8, at 0x208010, it is 0x21: 0x210000 - 0x7FF0
        // gives the address back.
        w.push_back(mips_lui(reg, mips_hi_of(a)));
        // Keeps the lui and the word that uses it from being neighbours; the scan has to remember
        // the register across the gap.
        w.push_back(0);
        // None of the three forms writes to the register that holds the upper half: the addiu
        // writes to 16 to 23, the load to register 2, and the store to no register.
        switch (k % 3) {
            case 0: w.push_back(mips_addiu(reg + 8, reg, a)); break;
            case 1: w.push_back(mips_lw(2, reg, a)); break;
            default: w.push_back(mips_sw(2, reg, a)); break;
        }
    }
    w.push_back(0x03E00008);  // jr ra
    // With 47 references the code takes 136 words: 2 to start, 43 groups of 3, 4 through gp and
    // the return. The zero words after them are nops and add no reference.
    w.resize(366, 0);
    return w;
}

// Holds the program bytes next to the image parsed from them, so that the bytes live as long as
// the image does.
struct GlowImage {
    std::vector<uint8_t> bytes;
    formats::EeImage image;
};

// The defaults describe an image whose tables all read; a test changes one setting to reach one
// outcome.
struct GlowFixture {
    size_t refs = kRefs;
    // In the order A, B, C, D, two bits each from the lowest up. The default packs to 1 << 2 | 1
    // << 6 = 0x44, and B = 2 gives 0x48.
    std::array<uint32_t, 4> blend_abcd = {0, 1, 0, 1};
    // The highest vertex index named in each quad table. No vertex count is stored, so the reader
    // has to take this plus one: 41 and 6 vertices.
    uint16_t glow_quad_max = 40, second_quad_max = 5;
    bool drop_strip_uvs = false;  // the strip uv table outside the image
    bool tight_quads = false;     // each quad table's section ends with its last quad
};

// The section has to exist before its words are written. The size must be a multiple of 4, or the
// last word would run past the end.
void put_addressed(ConsoleMemory& m, uint32_t base, uint32_t size) {
    m.section(base, size);
    for (uint32_t a = base; a < base + size; a += 4) m.put_u32(a, a);
}

// Lays out the code first, then blocks of self-addressed words, and last the few words that need
// real values. The last step overwrites the second, so the order must stay.
GlowImage glow_image(const GlowFixture& f) {
    ConsoleMemory m;
    const std::vector<uint32_t> code = nanotech_routine(f.refs);
    m.section(kNanotech0, 4 * code.size());
    for (size_t i = 0; i < code.size(); ++i) m.put_u32(kNanotech0 + 4 * static_cast<uint32_t>(i), code[i]);
    put_addressed(m, kGpData, 0x1000);
    // Runs to kRefs and not to f.refs, so the 46 and 48 cases differ from the good image in their
    // code alone. A 48th reference points at 0x22F010, which has no section, yet the count is
    // reported before anything is read there.
    for (size_t k = 0; k < kRefs; ++k) {
        if (is_gp_ref(k) || (f.drop_strip_uvs && k == 16)) continue;
        uint32_t size = kDataStride;
        // Ends the section right behind the last quad: 0x10 + 8 * 32 = 0x110 bytes for table 23
        // and 0x10 + 8 * 4 = 0x30 for table 38. Reading even one byte more would fail.
        if (f.tight_quads && (k == 23 || k == 38)) size = 0x10 + 8 * (k == 23 ? 32 : 4);
        put_addressed(m, kData + kDataStride * static_cast<uint32_t>(k), size);
    }
    // A comes from reference 4 and B from reference 3, so the routine does not form them in the
    // order of the register's fields. Swapping these two lines would turn the default into A = 1,
    // B = 0, which the scan refuses.
    m.put_u32(ref_address(4), f.blend_abcd[0]);
    m.put_u32(ref_address(3), f.blend_abcd[1]);
    m.put_u32(ref_address(5), f.blend_abcd[2]);
    m.put_u32(ref_address(6), f.blend_abcd[3]);
    // Small repeating indices, 0 to 6, so that the single large index written next decides the
    // vertex count. Quad 31 starts at 31 % 7 = 3 and reads 3, 4, 5, 6.
    for (uint32_t q = 0; q < 32; ++q)
        for (uint32_t k = 0; k < 4; ++k) m.put_u16(ref_address(23) + 8 * q + 2 * k, static_cast<uint16_t>((q + k) % 7));
    // Corner 2 of quad 17, in the middle of the table: a reader that looked at the first or last
    // quad alone for the highest index would come out too low.
    m.put_u16(ref_address(23) + 8 * 17 + 4, f.glow_quad_max);
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t k = 0; k < 4; ++k) m.put_u16(ref_address(38) + 8 * q + 2 * k, static_cast<uint16_t>(q));
    // Corner 3 of quad 2. The other corners hold their quad's number, at most 3, so this 5 sets
    // the count of 6.
    m.put_u16(ref_address(38) + 8 * 2 + 6, f.second_quad_max);
    // The top byte is there to be dropped: the colour is expected as 0xBBCCDD.
    m.put_u32(ref_address(22), 0xAABBCCDD);
    // Reads as -16 if the word is taken as signed, and as a huge number if not.
    m.put_u32(ref_address(21), 0xFFFFFFF0);
    // The bytes go into the struct before the parse, so the image is made from the bytes that are
    // returned with it and not from a temporary.
    GlowImage g{m.overlay(), {}};
    g.image = formats::parse_overlay_image(g.bytes).value();
    return g;
}

// Expected floats are given as raw bits, because the words in memory are addresses and mean
// nothing as numbers.
Ps2Float bits(uint32_t a) { return Ps2Float::from_bits(a); }

// The 32 glow quads and the 4 second quads are read as exactly their 8 bytes
// each: tables that end their sections read the same.
TEST(LevelFxMeshTables, QuadTablesEndingTheirSectionsRead) {
    // Needs both tables in full: the last quads checked below, 31 and 3, are the ones that touch
    // the end of their sections.
    GlowFixture tight;
    tight.tight_quads = true;
    const GlowImage g = glow_image(tight);
    const auto scan = scan_nanotech_glow(g.image, 0);
    ASSERT_TRUE(scan);
    ASSERT_TRUE(scan->ok()) << scan->error();
    EXPECT_EQ(scan->value().glow_quads[31], (formats::OverlayQuad{3, 4, 5, 6}));
    EXPECT_EQ(scan->value().second_quads[3], (formats::OverlayQuad{3, 3, 3, 3}));
}

// The last entry of a table is checked as well as the first, which pins the element size: vertex
// 289 has its z at 12 * 289 + 8 bytes, uv 289 its second value at 8 * 289 + 4, and a colour takes
// 4 bytes.
TEST(LevelFxMeshTables, NanotechGlowReadsEveryFieldThroughItsReference) {
    const GlowImage g = glow_image({});
    const auto scan = scan_nanotech_glow(g.image, 0);
    // The result has two layers: an empty optional means that the level has no such routine, while
    // a value may still hold an error from reading it. Both are checked before the tables are
    // used.
    ASSERT_TRUE(scan);
    ASSERT_TRUE(scan->ok()) << scan->error();
    const NanotechGlowTables& t = scan->value();
    ASSERT_EQ(t.strip_vertices.size(), 290u);
    EXPECT_EQ(t.strip_vertices[0][0], bits(ref_address(13)));
    EXPECT_EQ(t.strip_vertices[289][2], bits(ref_address(13) + 12 * 289 + 8));
    ASSERT_EQ(t.strip_uvs.size(), 290u);
    EXPECT_EQ(t.strip_uvs[289][1], bits(ref_address(16) + 8 * 289 + 4));
    ASSERT_EQ(t.strip_colours.size(), 290u);
    EXPECT_EQ(t.strip_colours[1], ref_address(15) + 4);
    EXPECT_EQ(t.strip_colours[289], ref_address(15) + 4 * 289);
    EXPECT_EQ(t.glow_quads[17][2], 40);
    EXPECT_EQ(t.glow_quads[3], (formats::OverlayQuad{3, 4, 5, 6}));
    // Index 40 in quad 17 asks for vertices 0 to 40.
    ASSERT_EQ(t.glow_vertices.size(), 41u);
    EXPECT_EQ(t.glow_vertices[40][1], bits(ref_address(24) + 12 * 40 + 4));
    EXPECT_EQ(t.second_quads[2], (formats::OverlayQuad{2, 2, 2, 5}));
    ASSERT_EQ(t.second_vertices.size(), 6u);
    EXPECT_EQ(t.second_vertices[5][2], bits(ref_address(36) + 12 * 5 + 8));
    EXPECT_EQ(t.strip_texture, ref_address(2));
    EXPECT_EQ(t.glow_scale, bits(ref_address(26)));
    EXPECT_EQ(t.glow_scale_factor, bits(ref_address(27)));
    EXPECT_EQ(t.glow_colour, 0xBBCCDDu);
    EXPECT_EQ(t.glow_alpha_offset, -16);
    EXPECT_EQ(t.glow_range, bits(ref_address(0)));
    EXPECT_EQ(t.second_texture, ref_address(31));
    EXPECT_EQ(t.refraction_value, bits(ref_address(43)));
    EXPECT_EQ(t.offset, (std::array{bits(ref_address(8)), bits(ref_address(8) + 4), bits(ref_address(8) + 8)}));
    EXPECT_EQ(t.strip_mode, 0);
}

// Covers three stages of the scan: counting the references, checking the blend fields and reading
// the tables. Each bad blend differs in one field from an accepted one, so no field can go
// unchecked.
TEST(LevelFxMeshTables, NanotechGlowErrors) {
    struct Case {
        const char* name;
        GlowFixture fixture;
        std::string error;  // empty: the tables read
        uint8_t strip_mode = 0;
    };
    GlowFixture additive;
    // B = 2 packs to 2 << 2 | 1 << 6 = 0x48, the second accepted blend, and has to come out as
    // strip mode 1.
    additive.blend_abcd = {0, 2, 0, 1};
    auto blend = [](std::array<uint32_t, 4> abcd) {
        GlowFixture f;
        f.blend_abcd = abcd;
        return f;
    };
    GlowFixture fewer;
    fewer.refs = 46;
    GlowFixture more;
    more.refs = 48;
    GlowFixture unread;
    // The routine still forms all 47 references, so the count passes and the failure comes from
    // reading table 16 at 0x210010.
    unread.drop_strip_uvs = true;
    const std::vector<Case> cases = {
        {"additive", additive, "", 1},
        {"46 refs", fewer, "0x2d9810: 46 data references, expected 47"},
        {"48 refs", more, "0x2d9810: 48 data references, expected 47"},
        {"B 3", blend({0, 3, 0, 1}), "sphere ALPHA [0, 3, 0, 1] is neither 0x44 nor 0x48"},
        {"B 0", blend({0, 0, 0, 1}), "sphere ALPHA [0, 0, 0, 1] is neither 0x44 nor 0x48"},
        {"A 1", blend({1, 1, 0, 1}), "sphere ALPHA [1, 1, 0, 1] is neither 0x44 nor 0x48"},
        {"C 1", blend({0, 2, 1, 1}), "sphere ALPHA [0, 2, 1, 1] is neither 0x44 nor 0x48"},
        {"D 0", blend({0, 1, 0, 0}), "sphere ALPHA [0, 1, 0, 0] is neither 0x44 nor 0x48"},
        {"D 2", blend({0, 1, 0, 2}), "sphere ALPHA [0, 1, 0, 2] is neither 0x44 nor 0x48"},
        {"unread", unread, "EE address 0x210010 (+0x4) is not in the overlay"},
    };
    // The error text is compared whole, so the wording, the order A, B, C, D and the address
    // format are all fixed here.
    for (const Case& c : cases) {
        const auto scan = scan_nanotech_glow(glow_image(c.fixture).image, 0);
        ASSERT_TRUE(scan) << c.name;
        if (c.error.empty()) {
            ASSERT_TRUE(scan->ok()) << c.name << ": " << scan->error();
            EXPECT_EQ(scan->value().strip_mode, c.strip_mode) << c.name;
        } else {
            ASSERT_FALSE(scan->ok()) << c.name;
            EXPECT_EQ(scan->error(), c.error) << c.name;
        }
    }
}

// Level 19 gives an empty optional and level 1 a value holding an error. The difference matters to
// the build, which prints a line for an error and stays silent for a level without a routine.
TEST(LevelFxMeshTables, LevelsPastEighteenHaveNoScannedTables) {
    const GlowImage g = glow_image({});
    EXPECT_FALSE(scan_nanotech_glow(g.image, 19));
    EXPECT_FALSE(scan_ship_glass_tables(g.image, 19));
    // Level 1 scans elsewhere: its routine is not in the image.
    const auto l1 = scan_nanotech_glow(g.image, 1);
    ASSERT_TRUE(l1);
    EXPECT_EQ(l1->error(), "EE address 0x301c00 (+0x4) is not in the overlay");
    std::vector<std::string> lines;
    const LevelFxMeshes fx = build_fx_meshes(g.image, 19, LevelFxMeshReadersOverlay{},
                                             [&](const std::string& l) { lines.push_back(l); });
    EXPECT_FALSE(fx.nanotech_glow);
    EXPECT_FALSE(fx.ship_glass);
    EXPECT_TRUE(lines.empty());
}

// The ship glass routine with `additions` gp additions (the first six the
// tables of four ships) between other words.
GlowImage ship_glass_image(size_t additions, uint32_t first_point_count = 3) {
    ConsoleMemory m;
    std::vector<uint32_t> code;
    // Addition i forms gp - 0x400 + 0x100 * i, so the tables stand 0x100 apart from 0x166800 and
    // the fifth falls on gp itself. A seventh gives 0x166E00, behind the last table. The words on
    // either side share either gp or the addiu with the real ones, but not both.
    for (size_t i = 0; i < additions; ++i) {
        code.push_back(mips_lw(2, 28, 0x20));  // a load through gp adds nothing here
        code.push_back(mips_addiu(4 + static_cast<uint32_t>(i % 8), 28, 0x100 * static_cast<uint32_t>(i) - 0x400));
        code.push_back(mips_addiu(4, 29, 0x40));  // addiu from sp
    }
    code.resize(336, 0);
    m.section(kShipGlass0, 4 * code.size());
    for (size_t i = 0; i < code.size(); ++i) m.put_u32(kShipGlass0 + 4 * static_cast<uint32_t>(i), code[i]);
    // One section, 0x166800 to 0x167800, holds both the six tables and the points and quads they
    // lead to, the last of these at 0x167400.
    m.section(kGp - 0x400, 0x1000);
    auto table = [](size_t i) { return kGp - 0x400 + 0x100 * static_cast<uint32_t>(i); };
    constexpr uint32_t kPoints = kGp + 0x600, kSecond = kGp + 0x700, kQuads = kGp + 0x800;
    // Fills the first entry of each table, that is, ship 0: a point count, a quad count, three
    // addresses and a word.
    m.put_u32(table(0), first_point_count);
    m.put_u32(table(1), 1);
    m.put_u32(table(2), kPoints);
    m.put_u32(table(3), kSecond);
    m.put_u32(table(4), kQuads);
    m.put_u32(table(5), 0x11223344);
    // Points lie 16 bytes apart. The first byte of each is the low byte of the word written: 0x102
    // gives 0x02 for point 2, and 0x201 gives 0x01 for second point 1.
    for (uint32_t p = 0; p < 3; ++p) m.put_u32(kPoints + 16 * p, 0x100 + p), m.put_u32(kSecond + 16 * p, 0x200 + p);
    // One quad of four 16-bit indices, with the last repeated; the highest is 2, within the three
    // points.
    m.put_u16(kQuads, 0), m.put_u16(kQuads + 2, 1), m.put_u16(kQuads + 4, 2), m.put_u16(kQuads + 6, 2);
    GlowImage g{m.overlay(), {}};
    g.image = formats::parse_overlay_image(g.bytes).value();
    return g;
}

TEST(LevelFxMeshTables, ShipGlassTakesTheFirstSixGpAdditions) {
    // Six is the exact number and seven has one to spare; both must give the same tables. Unlike
    // the glow scan, this one accepts more references than it needs.
    for (size_t additions : {6u, 7u}) {
        const GlowImage g = ship_glass_image(additions);
        const auto scan = scan_ship_glass_tables(g.image, 0);
        ASSERT_TRUE(scan && scan->ok()) << additions;
        const ShipGlassTables& t = scan->value();
        EXPECT_EQ(t.point_counts, kGp - 0x400);
        EXPECT_EQ(t.quad_counts, kGp - 0x300);
        EXPECT_EQ(t.points, kGp - 0x200);
        EXPECT_EQ(t.second_points, kGp - 0x100);
        EXPECT_EQ(t.quads, kGp);
        EXPECT_EQ(t.words, kGp + 0x100);
        // Follows the scanned addresses to the data itself, since the scan returns nothing but
        // where the tables are.
        const LevelFxMeshes fx = build_fx_meshes(g.image, 0, LevelFxMeshReadersOverlay{}, [](const std::string&) {});
        ASSERT_TRUE(fx.ship_glass);
        ASSERT_EQ(fx.ship_glass->size(), 4u);
        ASSERT_TRUE((*fx.ship_glass)[0]);
        EXPECT_EQ((*fx.ship_glass)[0]->points.size(), 3u);
        EXPECT_EQ((*fx.ship_glass)[0]->points[2][0], 0x02);
        EXPECT_EQ((*fx.ship_glass)[0]->second_points[1][0], 0x01);
        EXPECT_EQ((*fx.ship_glass)[0]->word, 0x11223344u);
    }
    // One short is an error and not an empty optional: level 0 does have the routine.
    const auto five = scan_ship_glass_tables(ship_glass_image(5).image, 0);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->error(), "0x2935b8: 5 gp address references, expected 6");
}

// Stands in for the readers of the pool and glass meshes: it notes who was asked for which level
// and answers either with an empty set or with null, which the build takes as not read. The list
// is mutable because the overrides are const.
struct RecordingMeshReaders final : LevelFxMeshReaders {
    mutable std::vector<std::string> calls;
    bool answer = false;
    SharedFxMeshSet pool_meshes(const formats::EeImage&, uint32_t level) const override {
        calls.push_back("pool " + std::to_string(level));
        return answer ? std::make_shared<FxSharedMeshSet>() : nullptr;
    }
    SharedFxMeshSet glass_meshes(const formats::EeImage&, uint32_t level) const override {
        calls.push_back("glass " + std::to_string(level));
        return answer ? std::make_shared<FxSharedMeshSet>() : nullptr;
    }
};

// With an empty image the scans fail wherever a level has a routine, and the remaining lines show
// which meshes are expected on which level. A null from a reader is reported for pools on level 18
// and for glass on level 6, but passes silently on level 5.
TEST(LevelFxMeshTables, BuildLogsEachPartThatDidNotRead) {
    struct Case {
        uint32_t level;
        bool readers_answer;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {18, false,
         {"fx: nanotech glow tables: EE address 0x2e39a0 (+0x4) is not in the overlay",
          "fx: ship glass tables: EE address 0x293160 (+0x4) is not in the overlay",
          "fx: the pool meshes of level 18 did not read"}},
        {18, true,
         {"fx: nanotech glow tables: EE address 0x2e39a0 (+0x4) is not in the overlay",
          "fx: ship glass tables: EE address 0x293160 (+0x4) is not in the overlay"}},
        {5, false,
         {"fx: nanotech glow tables: EE address 0x30b820 (+0x4) is not in the overlay",
          "fx: ship glass tables: EE address 0x2bbd08 (+0x4) is not in the overlay"}},
        {6, false,
         {"fx: nanotech glow tables: EE address 0x2e80c0 (+0x4) is not in the overlay",
          "fx: ship glass tables: EE address 0x2a06b0 (+0x4) is not in the overlay",
          "fx: the glass meshes of level 6 did not read", "fx: the gadgetbot bubble mesh of level 6 did not read"}},
        {10, false,
         {"fx: nanotech glow tables: EE address 0x2cbc00 (+0x4) is not in the overlay",
          "fx: ship glass tables: EE address 0x2840b8 (+0x4) is not in the overlay",
          "fx: the gadgetbot bubble mesh of level 10 did not read"}},
        {15, false,
         {"fx: nanotech glow tables: EE address 0x2dd048 (+0x4) is not in the overlay",
          "fx: ship glass tables: EE address 0x281500 (+0x4) is not in the overlay",
          "fx: the water strips of level 15 did not read"}},
        {17, false,
         {"fx: nanotech glow tables: EE address 0x2db4f0 (+0x4) is not in the overlay",
          "fx: ship glass tables: EE address 0x28b818 (+0x4) is not in the overlay",
          "fx: the water strips of level 17 did not read"}},
        {20, false, {}},
    };
    const formats::EeImage empty;
    for (const Case& c : cases) {
        RecordingMeshReaders readers;
        readers.answer = c.readers_answer;
        std::vector<std::string> lines;
        const LevelFxMeshes fx =
            build_fx_meshes(empty, c.level, readers, [&](const std::string& l) { lines.push_back(l); });
        // The lines are compared in order: glow tables, ship glass, then the meshes. Level 20 has
        // no lines at all.
        EXPECT_EQ(lines, c.lines) << c.level;
        // Both readers are asked once on each of these levels, pools first, even on level 20 where
        // neither answer is reported.
        EXPECT_EQ(readers.calls, (std::vector<std::string>{"pool " + std::to_string(c.level),
                                                           "glass " + std::to_string(c.level)}));
        // An empty set still counts as read; null alone means failure.
        EXPECT_EQ(fx.pool_meshes != nullptr, c.readers_answer);
        EXPECT_EQ(fx.glass_meshes != nullptr, c.readers_answer);
    }
    // Level 0's full routine: the glow tables read and nothing is printed for them.
    std::vector<std::string> lines;
    // This image has no code at the ship glass address, so one line remains. It also shows that
    // the glow tables are kept when another part fails.
    const LevelFxMeshes fx = build_fx_meshes(glow_image({}).image, 0, LevelFxMeshReadersOverlay{},
                                             [&](const std::string& l) { lines.push_back(l); });
    EXPECT_TRUE(fx.nanotech_glow);
    EXPECT_EQ(lines, (std::vector<std::string>{"fx: ship glass tables: EE address 0x2935b8 (+0x4) is not in the overlay"}));
}

// The game's readers on level 18's pools and level 6's glass: the meshes
// are kept and no line is printed for them; one damaged row brings the
// line back and leaves the set out.
TEST(LevelFxMeshTables, OverlayReadersFillThePoolAndGlassSets) {
    struct Case {
        uint32_t level;
        int32_t damaged_row;
        std::string line;  // empty: none about the meshes
    };
    const Case cases[] = {
        {18, -1, ""},
        {18, 1, "fx: the pool meshes of level 18 did not read"},
        {6, -1, ""},
        {6, 4, "fx: the glass meshes of level 6 did not read"},
    };
    for (const Case& c : cases) {
        // A damaged row of -1 leaves the tables whole; otherwise the positions of that one row are
        // spoiled.
        const auto f = game::testing::overlay_mesh_image(c.level, {c.damaged_row, game::testing::OverlayMeshTable::Positions});
        std::vector<std::string> lines;
        const LevelFxMeshes fx = build_fx_meshes(f.image, c.level, LevelFxMeshReadersOverlay{},
                                                 [&](const std::string& l) { lines.push_back(l); });
        const bool pools = c.level == 18;
        const SharedFxMeshSet& set = pools ? fx.pool_meshes : fx.glass_meshes;
        // The set is kept whole or not at all: one bad row out of 3 pool meshes or 7 glass meshes
        // drops the others with it.
        EXPECT_EQ(set != nullptr, c.damaged_row < 0) << c.level;
        if (set) {
            EXPECT_EQ(set->size(), pools ? 3u : 7u);
        }
        // A level fills one of the two sets; the other has to stay null.
        EXPECT_EQ(pools ? fx.glass_meshes : fx.pool_meshes, nullptr);
        // Other parts may print lines of their own here, so the search is for the words the pool
        // and glass lines share. The bubble's line says "mesh of level" and does not match.
        const bool printed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                                 return l.find("meshes of level") != std::string::npos;
                             }) != lines.end();
        EXPECT_EQ(printed, !c.line.empty()) << c.level;
        if (!c.line.empty()) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.level;
        }
    }
}

// ---- Level 0's assembled program through the level's water load -----------------------

// Level 0's overlay is the program of fx_tables_layout: its nanotech glow
// routine forms 47 (or 46) data addresses, its ship glass routine adds to
// gp seven times; the level load's water step reads the tables.
struct FxTablesFolder : ::testing::Test {
    // The folder carries the test's name, so tests of this fixture do not read each other's
    // overlay.bin.
    std::filesystem::path root = test_support::fresh_dir(
        std::string("fx-tables-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());

    // The water step on level 0 with `program` as its overlay: the result
    // and what it printed on standard error.
    std::pair<Res<LevelWater>, std::string> load(const formats::testing::BuiltProgram& program, uint32_t level = 0) {
        const std::filesystem::path dir = root / "levels" / fmt::format("{:02}", level);
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the load opens the file. Opening it truncates, so a second load of the same level
        // replaces the earlier program.
        std::ofstream(dir / "overlay.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(program.program.overlay.data()),
                   std::streamsize(program.program.overlay.size()));
        formats::testing::GameplayWriter gameplay;
        gameplay.set_section("moby_instances", formats::testing::moby_instances_section({}));
        // Capturing starts after the files are written, so the text holds what the load printed
        // and nothing from the setup.
        testing::internal::CaptureStderr();
        auto r = load_level_water(root, level, gameplay.bytes());
        // The capture is ended in every case, even when the load fails, and the caller can then
        // show the text in its failure message.
        return {std::move(r), testing::internal::GetCapturedStderr()};
    }
};

TEST_F(FxTablesFolder, FortySevenReferencesReadEveryTableThroughItsOwn) {
    const auto* program = formats::testing::overlay_program("fx_tables_47", formats::testing::fx_tables_layout(47, 7));
    ASSERT_TRUE(program);
    const auto [r, err] = load(*program);
    // A missing table does not fail the load; it shows in fx_meshes and on standard error, which
    // is why both are checked after this.
    ASSERT_TRUE(r.ok()) << r.error().alternate() << "\n" << err;
    ASSERT_TRUE(r->fx_meshes);
    EXPECT_EQ(err.find("fx: "), std::string::npos) << err;
    ASSERT_TRUE(r->fx_meshes->nanotech_glow) << err;
    const NanotechGlowTables& t = *r->fx_meshes->nanotech_glow;
    const auto marker = [](size_t k) { return formats::testing::fx_table_marker(k); };
    // Each field from the block of its reference (gp: 0, 2, 21, 22).
    EXPECT_EQ(t.glow_range, bits(marker(0)));
    EXPECT_EQ(t.strip_texture, marker(2));
    EXPECT_EQ(t.offset[0], bits(marker(8)));
    ASSERT_EQ(t.strip_vertices.size(), 290u);
    EXPECT_EQ(t.strip_vertices[0][0], bits(marker(13)));
    // The marker is in the first word of a block and the next vertex is zero, so the table is
    // known to start exactly at its label.
    EXPECT_EQ(t.strip_vertices[1][0], bits(0));
    EXPECT_EQ(t.strip_colours.at(0), marker(15));
    EXPECT_EQ(t.strip_uvs.at(0)[0], bits(marker(16)));
    EXPECT_EQ(t.glow_alpha_offset, static_cast<int32_t>(marker(21)));
    EXPECT_EQ(t.glow_colour, marker(22) & 0xFFFFFF);
    EXPECT_EQ(t.glow_quads[0], (formats::OverlayQuad{0, 1, 3, 3}));
    // As in the hand-assembled image, the vertex count is the highest index plus one.
    ASSERT_EQ(t.glow_vertices.size(), size_t{formats::testing::kFxGlowQuadMax} + 1);
    EXPECT_EQ(t.glow_vertices[0][0], bits(marker(24)));
    EXPECT_EQ(t.glow_scale, bits(marker(26)));
    EXPECT_EQ(t.glow_scale_factor, bits(marker(27)));
    EXPECT_EQ(t.second_texture, marker(31));
    ASSERT_EQ(t.second_vertices.size(), size_t{formats::testing::kFxSecondQuadMax} + 1);
    EXPECT_EQ(t.second_vertices[0][0], bits(marker(36)));
    EXPECT_EQ(t.second_quads[0], (formats::OverlayQuad{0, 1, 1, 1}));
    EXPECT_EQ(t.refraction_value, bits(marker(43)));
    EXPECT_EQ(t.strip_mode, 0);  // blend word b = 1
}

TEST_F(FxTablesFolder, FortySixReferencesOnLevelZeroPrintTheLoaderLine) {
    const auto* program = formats::testing::overlay_program("fx_tables_46", formats::testing::fx_tables_layout(46, 7));
    ASSERT_TRUE(program);
    const auto [r, err] = load(*program);
    // The level still loads with its glow tables missing: a wrong reference count costs the
    // effect, not the level.
    ASSERT_TRUE(r.ok()) << r.error().alternate() << "\n" << err;
    ASSERT_TRUE(r->fx_meshes);
    EXPECT_FALSE(r->fx_meshes->nanotech_glow);
    EXPECT_NE(err.find("fx: nanotech glow tables: 0x2d9810: 46 data references, expected 47\n"), std::string::npos)
        << err;
}

// The ship glass routine's seven gp additions: the tables are the first
// six, in word order, where the linker put their labels.
TEST_F(FxTablesFolder, ShipGlassOfSevenGpAdditionsTakesTheFirstSix) {
    const auto* program = formats::testing::overlay_program("fx_tables_47", formats::testing::fx_tables_layout(47, 7));
    ASSERT_TRUE(program);
    const auto image = formats::parse_overlay_image(program->program.overlay);
    ASSERT_TRUE(image.ok());
    const auto scan = scan_ship_glass_tables(*image, 0);
    ASSERT_TRUE(scan && scan->ok()) << (scan ? scan->error() : "");
    const ShipGlassTables& t = scan->value();
    // The expected addresses come from the program's own labels and not from literals, so the test
    // holds wherever the linker places the tables.
    EXPECT_EQ(t.point_counts, program->at("sg_0"));
    EXPECT_EQ(t.quad_counts, program->at("sg_1"));
    EXPECT_EQ(t.points, program->at("sg_2"));
    EXPECT_EQ(t.second_points, program->at("sg_3"));
    EXPECT_EQ(t.quads, program->at("sg_4"));
    EXPECT_EQ(t.words, program->at("sg_5"));
    const auto [r, err] = load(*program);
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    EXPECT_EQ(err.find("fx: ship glass tables"), std::string::npos) << err;
}

// The gadgetbot bubble of levels 6 and 10 (10 keeps it 0x300 lower) and
// the water strips of level 15, each in its level's assembled program and
// read by the level's water load; the other level's program lacks them
// and the load says so.
TEST_F(FxTablesFolder, TheBubbleAndTheWaterStripsOfTheirLevels) {
    const auto marker = [](size_t k) { return Ps2Float::from_bits(formats::testing::fx_table_marker(k)); };
    // Both levels must yield the same mesh although their tables lie at different addresses, so a
    // reader that used one address for both would fail on one of them.
    for (uint32_t level : {6u, 10u}) {
        const auto* program = formats::testing::overlay_program(fmt::format("fx_mesh_tables_{}", level),
                                                                formats::testing::fx_mesh_tables_layout(level));
        ASSERT_TRUE(program);
        const auto [r, err] = load(*program, level);
        ASSERT_TRUE(r.ok()) << r.error().alternate() << "\n" << err;
        ASSERT_TRUE(r->fx_meshes);
        ASSERT_TRUE(r->fx_meshes->bubble_mesh) << level << "\n" << err;
        const game::BubbleMesh& b = *r->fx_meshes->bubble_mesh;
        // The last corner read names position 44 and uv 44, in line with the 45 uvs checked next.
        EXPECT_EQ(b.quads[41][3], (game::BubbleCorner{44, 44}));
        EXPECT_EQ(b.uvs.size(), 45u);
        EXPECT_EQ(b.positions[0][0], marker(0));
        EXPECT_EQ(b.uvs[0][0], marker(1));
        EXPECT_EQ(err.find("bubble"), std::string::npos) << err;
        // The strips belong to other levels, so their absence here is no failure and the bubble
        // levels must leave them empty.
        EXPECT_FALSE(r->fx_meshes->water_strips);
    }
    const auto* fifteen =
        formats::testing::overlay_program("fx_mesh_tables_15", formats::testing::fx_mesh_tables_layout(15));
    ASSERT_TRUE(fifteen);
    const auto [r, err] = load(*fifteen, 15);
    ASSERT_TRUE(r.ok()) << r.error().alternate() << "\n" << err;
    ASSERT_TRUE(r->fx_meshes);
    ASSERT_TRUE(r->fx_meshes->water_strips) << err;
    EXPECT_EQ(r->fx_meshes->water_strips->groups[0].size(), 3u);
    EXPECT_EQ(r->fx_meshes->water_strips->groups[0][1].points[0][0], marker(2));
    EXPECT_EQ(err.find("water strips"), std::string::npos) << err;
    EXPECT_FALSE(r->fx_meshes->bubble_mesh);
    // Level 15's program read as level 6: its bubble quads are the
    // pattern's words, which name positions past the bubble's 57.
    const auto [six, six_err] = load(*fifteen, 6);
    ASSERT_TRUE(six.ok()) << six.error().alternate();
    EXPECT_FALSE(six->fx_meshes->bubble_mesh);
    EXPECT_NE(six_err.find("fx: the gadgetbot bubble mesh of level 6 did not read\n"), std::string::npos) << six_err;
}

// ---- The tables in the effect drawing ---------------------------------------------

// A frame of draw_fx over a level whose water load kept `tables`, with
// `calls` in list 1 and the mobys of rows 1 and 2 set up for them: row 1 a
// ship of class 530 at the origin, row 2 a nanotech glow moby.
const FxDraw& fx_tables_frame(platform::World& w, game::test::RecordingUnitHooks& hooks,
                              std::optional<LevelFxMeshes> tables, std::vector<game::DeferredCall> calls) {
    test_support::add_fx_list_world(w, hooks, {0, 0, 10}, 4, 1, 24);
    w.res_mut<LevelData>().water.fx_meshes = std::move(tables);
    gameplay::Play& play = w.res_mut<gameplay::Play>();
    play.game.tick.mobys.records[1].class_id = 530;
    std::array<Ps2Float, 16> identity{};
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix: no turn, no scaling, no
    // shift.
    for (size_t k : {0, 5, 10, 15}) identity[k] = Ps2Float::from_host(1.0f);
    play.game.game.deferred.transforms[1] = identity;
    play.game.tick.mobys.records[2].pvars.assign(128, 0);
    play.game.tick.mobys.records[2].state = 1;
    play.game.game.deferred.calls = std::move(calls);
    draw_fx(w);
    // Carries out the commands that drawing queued, so that the entities and meshes can be looked
    // up by the caller.
    w.apply_commands();
    return w.res<FxDraw>();
}

TEST(LevelFxMeshTables, TheShipGlassTheLevelReadIsDrawn) {
    const GlowImage g = ship_glass_image(6);
    LevelFxMeshes tables = build_fx_meshes(g.image, 0, LevelFxMeshReadersOverlay{}, [](const std::string&) {});
    ASSERT_TRUE(tables.ship_glass && (*tables.ship_glass)[0]);
    {
        platform::World w;
        game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
        // The last number of a call is the moby's row, here 1, the ship. The tables are passed as
        // a copy.
        const FxDraw& fx = fx_tables_frame(w, hooks, tables, {{2, 0, 0, 0, 1}});
        ASSERT_EQ(fx.list1.entries.size(), 1u) << "the ship of class 530 draws its glass";
        ASSERT_TRUE(fx.list1.entries[0]);
        const platform::Mesh* mesh = w.res<platform::Meshes>().get(fx.list1.entries[0]->mesh);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(*w.get<platform::Visibility>(fx.list1.entries[0]->entity), platform::Visibility::Inherited);
        EXPECT_EQ(fx.reflections.count(1), 1u);
    }
    {
        // A fresh world, so that nothing drawn with the tables can be counted in the frame without
        // them.
        platform::World w;
        game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
        const FxDraw& fx = fx_tables_frame(w, hooks, std::nullopt, {{2, 0, 0, 0, 1}});
        EXPECT_TRUE(fx.list1.entries.empty()) << "a level without tables draws no glass";
    }
}

TEST_F(FxTablesFolder, TheNanotechGlowOfTheAssembledProgramIsDrawn) {
    const auto* program = formats::testing::overlay_program("fx_tables_47", formats::testing::fx_tables_layout(47, 7));
    ASSERT_TRUE(program);
    auto [r, err] = load(*program);
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    ASSERT_TRUE(r->fx_meshes && r->fx_meshes->nanotech_glow);
    platform::World w;
    game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
    // Two calls of the same kind for rows 2 and 3. Row 2 yields all three entries and row 3 none,
    // so a call for a free row must add nothing to the list.
    const FxDraw& fx = fx_tables_frame(w, hooks, r->fx_meshes, {{1, 0, 0, 0, 2}, {1, 0, 0, 0, 3}});
    EXPECT_EQ(fx.list1.entries.size(), 3u) << "row 2's strips, glow and refraction quads; row 3 is free";
}

}  // namespace
}  // namespace qz::engine
