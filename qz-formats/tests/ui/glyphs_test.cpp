#include "qz-formats/src/ui/glyphs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

using testing::OverlaySectionSpec;

TEST(GlyphTables, FoundThroughTheCallSitesOfALinkedProgram) {
    // The program's sites: font 1 twice with one table, font 2 through an
    // or-immediate, font 3, and a font-4 site that does not count.
    for (auto* p : {testing::reference_program(), testing::moved_program()}) {
        ASSERT_TRUE(p);
        auto overlay = read_level_overlay(p->program.overlay);
        ASSERT_TRUE(overlay.ok());
        auto addresses = find_glyph_table(overlay->sections);
        ASSERT_TRUE(addresses.ok()) << addresses.error().message();
        EXPECT_EQ(*addresses, (std::array<uint32_t, 3>{p->at("glyphs1"), p->at("glyphs2"), p->at("glyphs3")}));

        auto tables = read_glyph_tables(p->program.overlay);
        ASSERT_TRUE(tables.ok()) << tables.error().message();
        for (int font = 1; font <= 3; ++font) {
            const GlyphTable& t = tables->tables[font - 1];
            for (int c = 0; c < 232; ++c) {
                ASSERT_EQ(t[4 * c], c);
                ASSERT_EQ(t[4 * c + 2], font);
                ASSERT_EQ(static_cast<int8_t>(t[4 * c + 3]), testing::fixture_glyph_width(font, c)) << c;
            }
        }
    }
}

TEST(GlyphTables, ProgramFailures) {
    auto layout = testing::reference_layout();
    layout.conflicting_font1 = true;
    const auto* conflicting = testing::overlay_program("conflicting_font1", layout);
    layout = testing::reference_layout();
    layout.glyphs3_hidden = true;
    const auto* hidden = testing::overlay_program("glyphs3_hidden", layout);
    ASSERT_TRUE(conflicting && hidden);
    EXPECT_EQ(read_glyph_tables(conflicting->program.overlay).error().message(),
              fmt::format("FX 1) call sites disagree on the glyph table ({:#x} vs {:#x})", conflicting->at("glyphs1"),
                          conflicting->at("glyphs_other")));
    // Found by its call site, but only a section with word 8 holds it.
    EXPECT_EQ(read_glyph_tables(hidden->program.overlay).error().message(),
              fmt::format("glyph table {:#x} outside the overlay", hidden->at("glyphs3")));
}

// Hand-made call sites: jal; addiu a0, zero, font; lui t2, hi; jal; addiu t2, t2, lo.
std::vector<uint32_t> site(uint32_t font, uint32_t address) {
    const uint32_t lo = address & 0xFFFF, hi = (address >> 16) + (lo >= 0x8000 ? 1 : 0);
    return {0x0C000000, 0x24040000 | font, 0x3C0A0000 | hi, 0x0C000000, 0x254A0000 | lo};
}

std::vector<uint8_t> glyph_bytes(int8_t width_of_a) {
    GlyphTable t{};
    t[4 * 'A' + 3] = static_cast<uint8_t>(width_of_a);
    return std::vector<uint8_t>(t.begin(), t.end());
}

TEST(GlyphTables, HandMadeSites) {
    std::vector<uint32_t> code;
    for (uint32_t f : {1u, 2u}) {
        const auto s = site(f, 0x318000 + 0x400 * f);
        code.insert(code.end(), s.begin(), s.end());
    }
    std::vector<OverlaySectionSpec> sections = {{0x200000, testing::word_bytes(code), 1}};
    auto overlay = read_level_overlay(testing::overlay_file(sections));
    ASSERT_TRUE(overlay.ok());
    // A sign-extended low half: 0x318400 is formed from 0x32 and -0x7C00.
    EXPECT_EQ(find_glyph_table(overlay->sections).error().message(),
              "glyph table call sites not found: [Some(318400), Some(318800), None]");

    // All three fonts, tables in a data section; 'A' must have a width in each.
    const auto third = site(3, 0x318C00);
    code.insert(code.end(), third.begin(), third.end());
    for (int8_t a : {int8_t{5}, int8_t{0}}) {
        std::vector<uint8_t> data;
        for (int f = 1; f <= 3; ++f) {
            data.resize(0x400 * f);
            const auto t = glyph_bytes(f == 2 ? a : 5);
            data.insert(data.end(), t.begin(), t.end());
        }
        sections = {{0x200000, testing::word_bytes(code), 1}, {0x318000, data, 1}};
        auto tables = read_glyph_tables(testing::overlay_file(sections));
        if (a > 0) {
            ASSERT_TRUE(tables.ok()) << tables.error().message();
            EXPECT_EQ(tables->addresses, (std::array<uint32_t, 3>{0x318400, 0x318800, 0x318C00}));
        } else {
            EXPECT_EQ(tables.error().message(), "glyph tables without an 'A'");
        }
    }
    // A site whose table load comes too late is not a site.
    std::vector<uint32_t> late = {0x0C000000, 0x24040001, 0, 0, 0, 0x3C0A0032, 0x0C000000, 0x254A0010};
    sections = {{0x200000, testing::word_bytes(late), 1}};
    EXPECT_EQ(find_glyph_table(read_level_overlay(testing::overlay_file(sections))->sections).error().message(),
              "glyph table call sites not found: [None, None, None]");
}

TEST(TextWidth, SumsTheAdvanceWidths) {
    GlyphTable t{};
    t[4 * 'A' + 3] = 10;
    t[4 * 'B' + 3] = 7;
    t[4 * 'C' + 3] = static_cast<uint8_t>(-3);
    t[4 * 231 + 3] = 2;
    auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    struct Case {
        std::vector<uint8_t> text;
        int32_t limit;
        int32_t width;
    };
    const Case cases[] = {
        {bytes("AB"), -1, 17},
        {bytes("AB"), 1, 10},
        {bytes("AB"), 5, 17},
        {bytes("AB"), 0, 0},
        {{}, -1, 0},
        {bytes("ACB"), -1, 14},                  // a negative width reduces the sum
        {{'A', 0, 'B'}, -1, 10},                 // stops at a 0 byte
        {{'A', 231, 232, 255}, -1, 12},          // codes above 231 count 0
    };
    for (const auto& c : cases) EXPECT_EQ(text_width(c.text, c.limit, t), c.width) << c.limit;
}

}  // namespace
}  // namespace qz::formats
