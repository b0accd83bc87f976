// The water readers that work by console address on a level overlay: the
// address reads themselves, ripple tables, water strips and water managers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/world/water.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats {
namespace {

using world_test::ConsoleMemory;

// Builds the message expected from a failed address read. The address and length are those of the
// single read that failed, so tests using it also check how the readers divide their reads.
std::string ee_message(uint32_t address, uint64_t n) {
    return fmt::format("EE address {:#x} (+{:#x}) is not in the overlay", address, n);
}

// ---- console-address reads ---------------------------------------------------------

TEST(ConsoleAddressReads, SectionEdges) {
    ConsoleMemory m;
    // The sections cover 0x1000 to 0x1020 and 0x1020 to 0x1030 without a gap; the third lies
    // inside the first and is filled with 0xaa so that its bytes can be told apart.
    m.section(0x1000, 0x20).section(0x1020, 0x10).section(0x1008, 8, 0xaa);  // the third overlaps the first
    m.put_u32(0x101c, 0x11223344);
    m.put_u32(0x1020, 0x55667788);
    m.put_u32(0x1024, 0x7fc00001);  // a NaN pattern
    const auto bytes = m.overlay();
    auto image = parse_overlay_image(bytes);
    ASSERT_TRUE(image.ok()) << image.error().message();
    const EeImage& im = *image;

    // Ending exactly at a section's end succeeds; one byte more fails, even
    // though the next section continues at that very address.
    EXPECT_EQ(*ee_read_u32(im, 0x101c), 0x11223344u);
    // Five bytes from 0x101c end at 0x1021, one past the first section. A read has to fit in a
    // single section, even where its neighbour holds the next byte.
    EXPECT_EQ(ee_slice(im, 0x101c, 5).error().message(), ee_message(0x101c, 5));
    EXPECT_EQ(ee_read_u32(im, 0x101e).error().message(), ee_message(0x101e, 4));
    // Length 0 anywhere from base to base + size.
    EXPECT_TRUE(ee_slice(im, 0x1000, 0)->empty());
    // 0x1030 is the end of the second section and no section starts there, so the end address
    // itself is accepted for length 0, and 0x1031 is not.
    EXPECT_TRUE(ee_slice(im, 0x1030, 0)->empty());
    EXPECT_FALSE(ee_slice(im, 0x1031, 0).ok());
    // Below every base; above every end; a length that would wrap in 32 bits.
    EXPECT_EQ(ee_read_u32(im, 0xfff).error().message(), ee_message(0xfff, 4));
    EXPECT_EQ(ee_read_u32(im, 0x100000).error().message(), "EE address 0x100000 (+0x4) is not in the overlay");
    // 0xfffffffc + 8 would be 4 in 32 bits and could look like a small, valid end.
    EXPECT_EQ(ee_slice(im, 0xfffffffc, 8).error().message(), ee_message(0xfffffffc, 8));
    // Two sections over one address: the first stored is used.
    EXPECT_EQ(*ee_read_u32(im, 0x1008), 0u);
    // Float bits come back unchanged, NaN patterns included.
    EXPECT_EQ(ee_read_f32(im, 0x1024)->bits, 0x7fc00001u);
}

// ---- ripple tables -------------------------------------------------------------------

constexpr uint32_t kParams = 0x2000, kPairs = 0x2100, kWords = 0x2300, kColour = 0x2400, kEnv = 0x2480,
                   kPosition = 0x2500;
const RippleDescriptor kRipple{kParams, kPairs, kWords, kColour, kEnv, kPosition};

// Tables whose three orders encode index (i * 7) % 273 in their record sizes.
ConsoleMemory ripple_memory() {
    // Sets up one section from 0x2000 to 0x2600 that holds all six tables with gaps between them.
    // The failure tests further down rely on its end at 0x2600.
    ConsoleMemory m;
    m.section(0x2000, 0x600);
    for (uint32_t k = 0; k < 9; ++k) m.put_f32(kParams + 4 * k, 0.5f * float(k));
    for (uint32_t i = 0; i < 46; ++i) {
        m.put_u32(kPairs + 8 * i, 1000 + i);
        m.put_u32(kPairs + 8 * i + 4, 2000 + i);
        m.put_u32(kWords + 4 * i, 3000 + i);
        // Stays in the valid range 0 to 272 by wrapping: i = 39 gives 273 and so 0, and i = 45
        // gives 315 - 273 = 42. The same index is stored times 12, 4 and 8 in the three orders,
        // and the reader must get equal indices back from all of them.
        const uint16_t index = static_cast<uint16_t>((i * 7) % 273);
        m.put_u16(kColour + 2 * i, static_cast<uint16_t>(12 * index));
        m.put_u16(kEnv + 2 * i, static_cast<uint16_t>(4 * index));
        m.put_u16(kPosition + 2 * i, static_cast<uint16_t>(8 * index));
    }
    return m;
}

// Builds the overlay, parses it and reads the tables in one go. The overlay bytes end with this
// function, so the returned tables must not refer to them.
FResult<RippleTables> read(const ConsoleMemory& m, const RippleDescriptor& d = kRipple) {
    const auto bytes = m.overlay();
    auto image = parse_overlay_image(bytes);
    if (!image.ok()) return image.error();
    return read_ripple_tables(*image, d);
}

TEST(RippleTables, ReadsAllTablesWhenTheOrdersAgree) {
    auto r = read(ripple_memory());
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->params[8].bits, world_test::fbits(4.0f));
    EXPECT_EQ(r->pairs[45], (std::array<uint32_t, 2>{1045, 2045}));
    EXPECT_EQ(r->words[3], 3003u);
    EXPECT_EQ(r->order[2], 14);
    EXPECT_EQ(r->order[45], (45 * 7) % 273);
}

TEST(RippleTables, OrderEntries) {
    struct Case {
        const char* name;
        uint32_t at;
        int32_t entry;
        const char* message;
    };
    // A valid entry is a multiple of the table's record size with an index from 0 to 272. It is
    // read as signed, so -12 is refused as negative. The address in the message is the start of
    // the table, not of the entry: entry 45 of the colour order is still reported at 0x2400.
    const Case cases[] = {
        {"272 x 12 is valid", kColour, 272 * 12, nullptr},
        {"273 x 12", kColour + 2 * 45, 273 * 12, "bad sub-block order entry 3276 at 0x2400"},
        {"negative", kColour + 2 * 5, -12, "bad sub-block order entry -12 at 0x2400"},
        {"not a multiple", kColour, 6, "bad sub-block order entry 6 at 0x2400"},
        {"env-UV not a multiple", kEnv + 2 * 45, 2, "bad sub-block order entry 2 at 0x2480"},
        {"env-UV disagrees", kEnv + 2 * 9, 4 * 200, "ripple colour / env-UV / position order tables disagree"},
        {"position disagrees", kPosition, 8 * 1, "ripple colour / env-UV / position order tables disagree"},
    };
    for (const Case& c : cases) {
        // Fresh tables for each case, so that one bad entry is the sole difference.
        ConsoleMemory m = ripple_memory();
        m.put_u16(c.at, static_cast<uint16_t>(c.entry));
        if (std::string(c.name) == "272 x 12 is valid") {
            // The other two orders must name index 272 as well, or the valid colour entry would
            // fail as a disagreement.
            m.put_u16(kEnv, 4 * 272);
            m.put_u16(kPosition, 8 * 272);
        }
        auto r = read(m);
        if (!c.message) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
            EXPECT_EQ(r->order[0], 272) << c.name;
        } else {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().message(), c.message) << c.name;
        }
    }
    // A disagreeing env-UV table is reported before the position table is read.
    ConsoleMemory m = ripple_memory();
    m.put_u16(kEnv, 4 * 100);
    RippleDescriptor nowhere = kRipple;
    // This address is in no section, so reading the position order would give an address error
    // instead of the expected message.
    nowhere.position_order = 0x900000;
    EXPECT_EQ(read(m, nowhere).error().message(), "ripple colour / env-UV / position order tables disagree");
    // Words outside the overlay: the address and length of that read.
    nowhere = kRipple;
    nowhere.words = 0x25f0;  // the last words run past the section
    // Words 0 to 3 fill 0x25f0 to 0x2600 and word 4 is the first outside. The length of 4 shows
    // that the words are read one at a time.
    EXPECT_EQ(read(ripple_memory(), nowhere).error().message(), ee_message(0x25f0 + 4 * 4, 4));
    nowhere = kRipple;
    nowhere.colour_order = 0x25fe;
    // Likewise entry 0 at 0x25fe still fits and entry 1, at 0x2600, does not.
    EXPECT_EQ(read(ripple_memory(), nowhere).error().message(), ee_message(0x2600, 2));
}

// ---- water strips ------------------------------------------------------------------

constexpr uint32_t kStrips = 0x10000;

// A strip record at `at` whose arrays follow in the same section.
void put_strip(ConsoleMemory& m, uint32_t at, uint32_t n, uint32_t arrays) {
    // Three addresses and a count open the 96-byte record. The arrays lie back to back: n vertices
    // of 16 bytes, n pairs of 8 bytes, then a block of four floats at 24 * n.
    m.put_u32(at, arrays);
    m.put_u32(at + 4, arrays + 16 * n);
    m.put_u32(at + 8, arrays + 24 * n);
    m.put_u32(at + 12, n);
    // Gives each remaining word a value made from its own offset, so a field read from the wrong
    // place shows up: offset 24 holds 0x118 and offset 92 holds 0x15c.
    for (uint32_t off = 16; off < 96; off += 4) m.put_u32(at + off, 0x100 + off);
    m.put_u32(at + 60, 0xeeee1234);  // a half-word, then two unread bytes
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < 4; ++k) m.put_u32(arrays + 16 * i + 4 * k, 10 * i + k);
        for (uint32_t k = 0; k < 2; ++k) m.put_u32(arrays + 16 * n + 8 * i + 4 * k, 20 * i + k);
    }
    for (uint32_t k = 0; k < 4; ++k) m.put_f32(arrays + 24 * n + 4 * k, float(k) + 0.5f);
}

FResult<std::vector<StripGroup>> groups(const ConsoleMemory& m, const std::vector<StripList>& lists) {
    const auto bytes = m.overlay();
    auto image = parse_overlay_image(bytes);
    if (!image.ok()) return image.error();
    return read_water_strip_groups(*image, lists);
}

TEST(WaterStrips, GroupsOfRecords) {
    ConsoleMemory m;
    m.section(kStrips, 0x30000);
    put_strip(m, kStrips, 3, kStrips + 0x1000);
    // The second record follows 96 bytes after the first and has 4096 vertices, the highest count
    // allowed.
    put_strip(m, kStrips + 96, 4096, kStrips + 0x2000);
    // A list is a count, the address of its first record, a class id and a kind. The second one
    // points to an address outside the overlay, which is fine because with a count of 0 nothing is
    // read there.
    const std::vector<StripList> lists = {{2, kStrips, 0x77, 1}, {0, 0x1234, 5, 2}};
    auto r = groups(m, lists);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);
    const StripGroup& g = (*r)[0];
    ASSERT_EQ(g.strips.size(), 2u);
    EXPECT_EQ(g.class_id, 0x77);
    EXPECT_EQ(g.kind, 1);
    const WaterStrip& s = g.strips[0];
    EXPECT_EQ(s.address, kStrips);
    EXPECT_EQ(s.vertices[2], (std::array<uint32_t, 4>{20, 21, 22, 23}));
    EXPECT_EQ(s.pairs[1], (std::array<uint32_t, 2>{20, 21}));
    EXPECT_EQ(s.block[1].bits, world_test::fbits(1.5f));
    EXPECT_EQ(s.word_16, 0x110u);
    EXPECT_EQ(s.float_24.bits, 0x118u);
    EXPECT_EQ(s.half_60, 0x1234);
    EXPECT_EQ(s.floats_64[3].bits, 0x14cu);
    EXPECT_EQ(s.word_80, 0x150u);
    EXPECT_EQ(s.float_92.bits, 0x15cu);
    EXPECT_EQ(g.strips[1].vertices.size(), 4096u);
    // A list of no records still carries its address and tags.
    EXPECT_TRUE((*r)[1].strips.empty());
    EXPECT_EQ((*r)[1].first, 0x1234u);
    EXPECT_EQ((*r)[1].kind, 2);
}

TEST(WaterStrips, CountsAndArraysAtTheEdge) {
    // Just below and just above the valid range of 3 to 4096, and a value with the top bit set,
    // which is taken as signed and appears in the message as -2147483648.
    for (uint32_t n : {2u, 4097u, 0x80000000u}) {
        ConsoleMemory m;
        m.section(kStrips, 0x1000);
        put_strip(m, kStrips, 3, kStrips + 0x100);
        m.put_u32(kStrips + 12, n);
        m.put_u32(kStrips, 0xdead0000);  // not looked at before the count
        const std::vector<StripList> one = {{1, kStrips, 0, 0}};
        EXPECT_EQ(groups(m, one).error().message(),
                  fmt::format("strip {:#x}: implausible vertex count {}", kStrips, static_cast<int32_t>(n)));
    }
    // The vertex array crosses the end of its section.
    ConsoleMemory m;
    m.section(kStrips, 0x200).section(kStrips + 0x200, 0x200);
    put_strip(m, kStrips, 3, kStrips + 0x1e0);
    const std::vector<StripList> one = {{1, kStrips, 0, 0}};
    // The 48 bytes are the whole array of 3 * 16, fetched in one read. It crosses from one section
    // into the next and fails although the two touch.
    EXPECT_EQ(groups(m, one).error().message(), ee_message(kStrips + 0x1e0, 48));
    // A bad second record fails every list, the good first one included.
    ConsoleMemory two;
    two.section(kStrips, 0x400);
    put_strip(two, kStrips, 3, kStrips + 0x100);
    const std::vector<StripList> lists = {{1, kStrips, 0, 0}, {2, kStrips, 0, 0}};
    // The section is zero where the second record of the second list would be, so its count reads
    // as 0.
    EXPECT_EQ(groups(two, lists).error().message(), fmt::format("strip {:#x}: implausible vertex count 0", kStrips + 96));
}

// ---- water managers ---------------------------------------------------------------

constexpr uint32_t kBodies = 0x40000, kTables = 0x60000;
const ManagerDescriptor kManagers{3, 7, kBodies, kTables, kTables + 0x40, kTables + 0x80, kTables + 0xc0,
                                  kTables + 0x100, kTables + 0x180};

ConsoleMemory manager_memory() {
    ConsoleMemory m = ripple_memory();
    // The last body's header fits; the rest of its 4,496 bytes does not.
    m.section(kBodies, 2 * kWaterBodyStride + 80);
    for (uint32_t b = 0; b < 3; ++b) {
        const uint32_t at = kBodies + kWaterBodyStride * b;
        // The top byte tells the body and the low byte the offset, so body 2 has 0x03000044 at
        // offset 68.
        for (uint32_t off = 0; off < 80; off += 4) m.put_u32(at + off, 0x01000000 * (b + 1) + off);
    }
    m.section(kTables, 0x200);
    for (uint32_t i = 0; i < 7; ++i) {
        m.put_u32(kTables + 4 * i, 0xa0 + i);
        m.put_u32(kTables + 0x40 + 4 * i, 0xb0 + i);
        m.put_u32(kTables + 0x80 + 4 * i, 0xc0 + i);
    }
    // The tag is the low half of a 4-byte word; the 0xffff above it would show up if the reader
    // took the full word.
    for (uint32_t i = 0; i < 3; ++i) m.put_u32(kTables + 0xc0 + 4 * i, 0xffff0000u | (0x10 + i));
    for (uint32_t k = 0; k < 20; ++k) m.put_u32(kTables + 0x100 + 4 * k, 0x500 + k);
    for (uint32_t k = 0; k < 5; ++k) m.put_u32(kTables + 0x180 + 4 * k, 0x600 + k);
    return m;
}

FResult<WaterManagerData> managers(const ConsoleMemory& m, const ManagerDescriptor& d) {
    const auto bytes = m.overlay();
    auto image = parse_overlay_image(bytes);
    if (!image.ok()) return image.error();
    return read_water_manager_data(*image, d, kRipple);
}

TEST(WaterManagers, ReadsEveryTable) {
    auto r = managers(manager_memory(), kManagers);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->bodies.size(), 3u);
    const BodyHeader& b = r->bodies[2];
    EXPECT_EQ(b.floats_0[1].bits, 0x03000004u);
    EXPECT_EQ(b.words_12, (std::array<uint32_t, 2>{0x0300000c, 0x03000010}));
    // Offsets 28 to 31 hold the word 0x0300001c, low byte first: 1c, 00, then the half-word
    // 0x0300.
    EXPECT_EQ(b.byte_28, 0x1c);
    EXPECT_EQ(b.byte_29, 0x00);
    EXPECT_EQ(b.half_30, 0x0300);
    EXPECT_EQ(b.word_68, 0x03000044u);
    ASSERT_EQ(r->managers.size(), 7u);
    // One manager is put together from three parallel tables, taking the same index from each.
    EXPECT_EQ(r->managers[6], (std::array<uint32_t, 3>{0xa6, 0xb6, 0xc6}));
    EXPECT_EQ(r->body_tags, (std::vector<uint16_t>{0x10, 0x11, 0x12}));  // the high halves are ignored
    EXPECT_EQ(r->quads[4], (std::array<uint32_t, 4>{0x510, 0x511, 0x512, 0x513}));
    EXPECT_EQ(r->block[0], 0x00);
    EXPECT_EQ(r->block[1], 0x06);
    EXPECT_EQ(r->bodies_address, kBodies);
    // The copy must carry the same order as the original tables.
    EXPECT_EQ(clone_ripple_tables(*r).order, r->ripple.order);
}

TEST(WaterManagers, NoBodiesAndFailures) {
    ManagerDescriptor none = kManagers;
    none.body_count = 0;
    none.bodies = 0xdead0000;  // never read with no bodies
    auto r = managers(manager_memory(), none);
    ASSERT_TRUE(r.ok()) << r.error().message();
    // A body count of 0 also empties the tags, which go with the bodies, while the managers have
    // their own count and are still read.
    EXPECT_TRUE(r->bodies.empty());
    EXPECT_TRUE(r->body_tags.empty());
    EXPECT_EQ(r->managers.size(), 7u);

    struct Case {
        const char* name;
        ManagerDescriptor d;
        std::string message;
    };
    ManagerDescriptor body = kManagers, manager = kManagers, tag = kManagers, quad = kManagers, block = kManagers;
    // Each descriptor goes wrong in one table that would run past 0x200. For manager_c the words 0
    // to 3 fit and word 4 fails; for the tags the first fits and the second, 4 bytes on, fails
    // with a length of 2; for the quads four records of 16 bytes fit and the fifth fails. The
    // block needs 20 bytes in one read and has 16.
    body.body_count = 4;
    manager.manager_c = kTables + 0x1f0;
    tag.body_tags = kTables + 0x1fc;
    quad.quads = kTables + 0x1c0;
    block.block = kTables + 0x1f0;
    const Case cases[] = {
        {"fourth body", body, ee_message(kBodies + 3 * kWaterBodyStride, 80)},
        {"manager word", manager, ee_message(kTables + 0x200, 4)},
        {"body tag", tag, ee_message(kTables + 0x200, 2)},
        {"quad record", quad, ee_message(kTables + 0x200, 16)},
        {"block", block, ee_message(kTables + 0x1f0, 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(managers(manager_memory(), c.d).error().message(), c.message) << c.name;
    // A ripple disagreement fails the whole read after everything else succeeded.
    ConsoleMemory m = manager_memory();
    // Position entry 0 now names index 1 where the other two orders say 0.
    m.put_u16(kPosition, 8);
    EXPECT_EQ(managers(m, kManagers).error().message(), "ripple colour / env-UV / position order tables disagree");
}

}  // namespace
}  // namespace qz::formats
