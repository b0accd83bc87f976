// The ships' glass tables: a ship of up to 256 points and quads is read with
// its points, second points, quads and word; one past either limit, a quad
// index past the points or a table entry outside the overlay leaves that
// ship without an entry while the others are still read.
#include "qz-engine/src/moby_render/ship_glass.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

using formats::world_test::ConsoleMemory;

constexpr uint32_t kTables = 0x10000, kData = 0x20000;
constexpr ShipGlassTables kGlassTables{kTables, kTables + 0x10, kTables + 0x20, kTables + 0x30, kTables + 0x40,
                                       kTables + 0x50};

// One ship in table slot `ship`: n points (point k has byte 0 = k, byte 15 =
// ship), second points (byte 0 = k + 1), q quads (k, k, 0, n - 1 unless
// `quad_index` overrides the last) and word 0xC0DE00 + ship.
void glass_ship(ConsoleMemory& m, uint32_t ship, uint32_t n, uint32_t q, std::optional<uint16_t> quad_index = {}) {
    const uint32_t base = kData + ship * 0x4000;
    m.put_u32(kTables + 4 * ship, n);
    m.put_u32(kTables + 0x10 + 4 * ship, q);
    m.put_u32(kTables + 0x20 + 4 * ship, base);
    m.put_u32(kTables + 0x30 + 4 * ship, base + 0x1000);
    m.put_u32(kTables + 0x40 + 4 * ship, base + 0x2000);
    m.put_u32(kTables + 0x50 + 4 * ship, 0xC0DE00 + ship);
    for (uint32_t k = 0; k < std::min<uint32_t>(n, 256); ++k) {
        std::array<uint8_t, 16> p{};
        p[0] = static_cast<uint8_t>(k);
        p[15] = static_cast<uint8_t>(ship);
        m.put_bytes(base + 16 * k, p);
        p[0] = static_cast<uint8_t>(k + 1);
        m.put_bytes(base + 0x1000 + 16 * k, p);
    }
    for (uint32_t k = 0; k < std::min<uint32_t>(q, 256); ++k) {
        const uint16_t idx = static_cast<uint16_t>(n == 0 ? 0 : k % n);
        const uint16_t last = quad_index.value_or(static_cast<uint16_t>(n == 0 ? 0 : n - 1));
        const uint16_t quad[4] = {idx, idx, 0, last};
        for (uint32_t v = 0; v < 4; ++v) m.put_u16(base + 0x2000 + 8 * k + 2 * v, quad[v]);
    }
}

ConsoleMemory glass_memory() {
    ConsoleMemory m;
    m.section(kTables, 0x100);
    m.section(kData, 4 * 0x4000);
    return m;
}

std::vector<std::optional<ShipGlass>> read_glass(const ConsoleMemory& m, uint32_t first, uint32_t last) {
    const std::vector<uint8_t> bytes = m.overlay();
    auto image = formats::parse_overlay_image(bytes);
    EXPECT_TRUE(image.ok());
    return moby_class_fx_mesh(kGlassTables, *image, first, last);
}

TEST(ShipGlass, LimitsAndDamagedTables) {
    struct Case {
        const char* what;
        uint32_t points, quads;
        std::optional<uint16_t> quad_index;
        bool read;
    };
    const Case cases[] = {
        {"256 points, 256 quads", 256, 256, {}, true},
        {"257 points", 257, 4, {}, false},
        {"257 quads", 8, 257, {}, false},
        {"a quad index at the point count", 8, 4, 8, false},
        {"a quad index one below it", 8, 4, 7, true},
        {"one point, one quad", 1, 1, {}, true},
        {"no points and no quads", 0, 0, {}, true},
        {"no points under a quad", 0, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleMemory m = glass_memory();
        glass_ship(m, 0, 3, 1);
        glass_ship(m, 1, c.points, c.quads, c.quad_index);
        glass_ship(m, 2, 5, 2);
        const auto glass = read_glass(m, 0, 2);
        ASSERT_EQ(glass.size(), 3u);
        ASSERT_TRUE(glass[0] && glass[2]) << "the neighbours are read whatever ship 1 holds";
        EXPECT_EQ(glass[2]->points.size(), 5u);
        ASSERT_EQ(glass[1].has_value(), c.read);
        if (!c.read) continue;
        const ShipGlass& g = *glass[1];
        ASSERT_EQ(g.points.size(), c.points);
        ASSERT_EQ(g.second_points.size(), c.points);
        ASSERT_EQ(g.quads.size(), c.quads);
        EXPECT_EQ(g.word, 0xC0DE01u);
        for (size_t k = 0; k < g.points.size(); ++k) {
            EXPECT_EQ(g.points[k][0], static_cast<uint8_t>(k));
            EXPECT_EQ(g.points[k][15], 1);
            EXPECT_EQ(g.second_points[k][0], static_cast<uint8_t>(k + 1));
        }
        if (!g.quads.empty()) {
            const uint16_t last = c.quad_index.value_or(static_cast<uint16_t>(c.points - 1));
            EXPECT_EQ(g.quads.back(), (std::array<uint16_t, 4>{static_cast<uint16_t>((c.quads - 1) % c.points),
                                                               static_cast<uint16_t>((c.quads - 1) % c.points), 0,
                                                               last}));
        }
    }
}

TEST(ShipGlass, ReadsOutsideTheOverlay) {
    struct Case {
        const char* what;
        uint32_t table_offset;  // which of the six tables points outside
    };
    const Case cases[] = {{"points", 0x20}, {"second points", 0x30}, {"quads", 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleMemory m = glass_memory();
        glass_ship(m, 0, 4, 2);
        glass_ship(m, 1, 4, 2);
        m.put_u32(kTables + c.table_offset + 4, 0x90000);
        const auto glass = read_glass(m, 0, 1);
        EXPECT_TRUE(glass[0]);
        EXPECT_FALSE(glass[1]);
    }
    // A range past the tables' section: the counts or addresses of ships 62
    // to 64 lie outside the overlay.
    ConsoleMemory m = glass_memory();
    glass_ship(m, 0, 4, 2);
    const auto far = read_glass(m, 62, 64);
    ASSERT_EQ(far.size(), 3u);
    EXPECT_FALSE(far[0] || far[1] || far[2]);
}

}  // namespace
}  // namespace qz::engine
