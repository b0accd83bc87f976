#include "qz-formats/src/containers/overlay.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

using testing::OverlaySectionSpec;


const std::vector<OverlaySectionSpec> kThree = {
    {0x100000, testing::counting_bytes(16, 0x10), 1},
    {0x100008, testing::counting_bytes(12, 0x40), 8},  // overlaps the first; hidden from the owned lookups
    {0x200000, testing::counting_bytes(8, 0x80), 1},
};

TEST(Overlay, SectionsOfBothForms) {
    auto file = testing::overlay_file(kThree, 0xABCD);
    // A trailing fragment shorter than a header is ignored.
    file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7});
    auto image = parse_overlay_image(file);
    ASSERT_TRUE(image.ok()) << image.error().message();
    EXPECT_EQ(image->tag, 0xABCDu);
    ASSERT_EQ(image->sections.size(), 3u);
    EXPECT_EQ(image->sections[1].data_offset, 16u + 16 + 16);
    EXPECT_EQ(image->sections[1].size, 12u);
    EXPECT_EQ(image->sections[1].base, 0x100008u);
    EXPECT_EQ(image->sections[1].word, 8u);

    auto owned = read_level_overlay(file);
    ASSERT_TRUE(owned.ok());
    ASSERT_EQ(owned->sections.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(owned->sections[i].data, kThree[i].data);
        EXPECT_EQ(owned->sections[i].address, kThree[i].address);
        EXPECT_EQ(owned->sections[i].word, kThree[i].word);
        EXPECT_EQ(owned->sections[i].tag, 0xABCDu);
    }
}

TEST(Overlay, AnotherTagEndsTheList) {
    auto file = testing::overlay_file(std::span(kThree).first(1), 1);
    const auto second = testing::overlay_file(std::span(kThree).subspan(1), 2);
    file.insert(file.end(), second.begin(), second.end());
    EXPECT_EQ(parse_overlay_image(file)->sections.size(), 1u);
    EXPECT_EQ(read_level_overlay(file)->sections.size(), 1u);
}

TEST(Overlay, Failures) {
    auto file = testing::overlay_file(kThree);
    // The last section claims one byte more than the file holds.
    const size_t last = file.size() - 8 - 16;
    testing::ByteBuilder b;
    b.put_bytes(0, file).put_u32(last + 4, 9);
    const FormatError overrun = FormatError::range("overlay section", last + 16, 9, file.size());
    EXPECT_EQ(parse_overlay_image(b.bytes()).error(), overrun);
    EXPECT_EQ(read_level_overlay(b.bytes()).error(), overrun);
    const std::vector<uint8_t> short_file(15);
    EXPECT_EQ(parse_overlay_image(short_file).error(), FormatError::range("u32", 12, 4, 15));
    EXPECT_EQ(read_level_overlay(short_file).error(), FormatError::msg("overlay has no sections"));
}

TEST(Overlay, ReadsByConsoleAddress) {
    const auto file = testing::overlay_file(kThree);
    auto image = parse_overlay_image(file);
    ASSERT_TRUE(image.ok());
    struct Case {
        uint32_t address;
        uint64_t length;
        std::optional<std::pair<size_t, size_t>> from;  // section, offset in it
    };
    const Case cases[] = {
        {0x100000, 16, std::pair{0, 0}},   // ends exactly at the section's end
        {0x100008, 9, std::pair{1, 0}},    // too long for the first: the second (word 8 counts here)
        {0x100008, 12, std::pair{1, 0}},
        {0x100008, 13, std::nullopt},      // one byte more than any section holds
        {0x200004, 4, std::pair{2, 4}},
        {0xFFFFFFFF, 2, std::nullopt},     // no 32-bit wrap-around
    };
    for (const auto& c : cases) {
        auto r = ee_slice(*image, c.address, c.length);
        if (!c.from) {
            ASSERT_FALSE(r.ok()) << std::hex << c.address;
            EXPECT_EQ(r.error().message(),
                      fmt::format("EE address {:#x} (+{:#x}) is not in the overlay", c.address, c.length));
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error().message();
        const auto& want = kThree[c.from->first].data;
        EXPECT_TRUE(std::equal(r->begin(), r->end(), want.begin() + c.from->second)) << std::hex << c.address;
    }
    EXPECT_EQ(*ee_read_u32(*image, 0x200000), 0x83828180u);
    EXPECT_EQ(ee_read_f32(*image, 0x200004)->bits, 0x87868584u);
    EXPECT_EQ(ee_read_u32(*image, 0x200006).error().message(), "EE address 0x200006 (+0x4) is not in the overlay");

    auto owned = read_level_overlay(file);
    ASSERT_TRUE(owned.ok());
    // The owned lookup never takes bytes from the hidden section.
    EXPECT_FALSE(overlay_slice_at(owned->sections, 0x100008, 9).has_value());
    EXPECT_EQ(overlay_slice_at(owned->sections, 0x100008, 8)->data(), owned->sections[0].data.data() + 8);
    EXPECT_EQ(overlay_u32_at(owned->sections, 0x200004), 0x87868584u);
    EXPECT_FALSE(overlay_u32_at(owned->sections, 0x0FFFFF).has_value());
}

TEST(Overlay, CodeAndFunctionEntries) {
    // Section 6 holds the code at 0x200000; section 3 one record naming a routine.
    const uint32_t base = 0x200000;
    const std::vector<uint32_t> code = {
        0x0C080008,                          // 0: jal base + 0x20
        0x00000000,
        0x03E00008,                          // 2: jr ra
        0x00000000,
        0x27BDFFF0,                          // 4: addiu sp, sp, -16 after a return: base + 0x10
        0x3C080020, 0x25090030,              // 5, 6: lui t0, 0x20; addiu t1, t0, 0x30: base + 0x30
        0x25090031,                          // 7: an odd address is no entry
        0x0C000100,                          // 8: jal 0x400, outside the code
        0x27BDFFF0,                          // 9: no return two words before
        0x00000000, 0x00000000, 0x00000000, 0x00000000,
    };
    testing::ByteBuilder records;
    for (uint32_t w : {7u, base + 0x28, 0u, 8u, 0x100000u /* outside the code */, 0u}) records.add_u32(w);
    records.add_u32(9);  // a partial record is ignored
    auto code_bytes = testing::word_bytes(code);
    code_bytes.push_back(0xFF);  // a trailing partial word is ignored
    std::vector<OverlaySectionSpec> sections(7);
    sections[3] = {0x1000, records.bytes(), 1};
    sections[4] = {0x2000, std::vector<uint8_t>(45, 1), 1};
    sections[6] = {base, code_bytes, 1};
    auto loaded = load_level_overlay(testing::overlay_file(sections));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    EXPECT_EQ(loaded->code, code);
    EXPECT_EQ(loaded->code_base, base);
    EXPECT_EQ(loaded->code_end, base + 4 * code.size());
    EXPECT_EQ(loaded->entries, (std::set<uint32_t>{base + 0x10, base + 0x20, base + 0x28, base + 0x30}));
    EXPECT_EQ(overlay_words(*loaded).size(), 2u);
    EXPECT_EQ(overlay_pairs(*loaded).size(), 2u);

    // Six sections: no code, no entries, no pairs view beyond what is there.
    sections.resize(6);
    auto six = load_level_overlay(testing::overlay_file(sections));
    ASSERT_TRUE(six.ok());
    EXPECT_TRUE(six->code.empty());
    EXPECT_EQ(six->code_base, 0u);
    EXPECT_TRUE(six->entries.empty());
    EXPECT_EQ(overlay_words(*six).size(), 2u);
    sections.resize(3);
    auto three = load_level_overlay(testing::overlay_file(sections));
    ASSERT_TRUE(three.ok());
    EXPECT_TRUE(overlay_words(*three).empty());
    EXPECT_TRUE(overlay_pairs(*three).empty());
}

TEST(Overlay, EntriesOfALinkedProgram) {
    const testing::BuiltProgram* p = testing::moved_program();
    ASSERT_TRUE(p);
    const auto& entries = p->loaded.entries;
    // Called, named by a section-3 record, formed by lui/addiu, or right after a return.
    for (const char* routine : {"use_table", "use_gp", "text_routine", "scan_target", "tri1", "caller3", "handler0",
                                "handler3", "main_loop", "callback", "twin_copy", "use_gp"})
        EXPECT_TRUE(entries.count(p->at(routine))) << routine;
    EXPECT_FALSE(entries.count(p->at("use_table") + 4));
    for (uint32_t e : entries) {
        EXPECT_GE(e, p->loaded.code_base);
        EXPECT_LT(e, p->loaded.code_end);
    }
    const auto records = overlay_words(p->loaded);
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[1], (std::array<uint32_t, 3>{0x12, p->at("handler0"), 1}));
    EXPECT_EQ(overlay_pairs(p->loaded).size(), 2u);
    EXPECT_EQ(overlay_pairs(p->loaded)[1][4], 10u);
}

}  // namespace
}  // namespace qz::formats

namespace qz::formats {
namespace {

// Sections: 0x1000 (16 bytes, word 1), 0x2000 (8, word 8: never serves),
// 0x2000 again (8, word 1), 0x3000 (4, word 1).
TEST(StarChunk, TheServingSectionOrAbsent) {
    const std::vector<testing::OverlaySectionSpec> sections = {
        {0x1000, testing::counting_bytes(16, 0x10), 1},
        {0x2000, testing::counting_bytes(8, 0x40), 8},
        {0x2000, testing::counting_bytes(8, 0x80), 1},
        {0x3000, testing::counting_bytes(4, 0xC0), 1},
    };
    const std::vector<uint8_t> image = testing::overlay_file(sections, 0x77);
    struct Case {
        uint32_t address;
        uint64_t length;
        std::optional<uint8_t> first;  // the first byte returned
    };
    const Case cases[] = {
        {0x1000, 16, 0x10},  {0x100c, 4, 0x1c},  {0x100d, 4, std::nullopt},  // past the first section's end
        {0x0fff, 1, std::nullopt},                                            // below every base
        {0x2000, 8, 0x80},                                                    // the word-8 twin is passed over
        {0x3000, 4, 0xC0},   {0x3000, 0, 0xC0},  {0x3004, 1, std::nullopt},
        // An address near the top with a length that would wrap a 32-bit sum.
        {0x1000, 0xffffffffull, std::nullopt}, {0xffffffff, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = find_star_chunk(image, c.address, c.length);
        EXPECT_EQ(r.has_value(), c.first.has_value()) << fmt::format("{:#x}+{}", c.address, c.length);
        if (r && c.first) {
            EXPECT_EQ(r->size(), c.length);
            if (c.length > 0) {
                EXPECT_EQ((*r)[0], *c.first) << fmt::format("{:#x}", c.address);
            }
        }
    }
}

TEST(StarChunk, TheWalkStopsAtAForeignTagOrTheImagesEnd) {
    const std::vector<testing::OverlaySectionSpec> a = {{0x1000, testing::counting_bytes(4, 1), 1}};
    const std::vector<testing::OverlaySectionSpec> b = {{0x2000, testing::counting_bytes(4, 9), 1}};
    std::vector<uint8_t> image = testing::overlay_file(a, 0x77);
    const std::vector<uint8_t> other = testing::overlay_file(b, 0x78);
    image.insert(image.end(), other.begin(), other.end());
    EXPECT_FALSE(find_star_chunk(image, 0x2000, 4)) << "a section of another tag ends the walk";
    // The same tag, but the data runs past the image.
    std::vector<uint8_t> cut = testing::overlay_file(std::vector<testing::OverlaySectionSpec>{a[0], b[0]}, 0x77);
    EXPECT_TRUE(find_star_chunk(cut, 0x2000, 4));
    cut.pop_back();
    EXPECT_FALSE(find_star_chunk(cut, 0x2000, 4));
    // A header cut short, an image shorter than its first section, and none.
    EXPECT_TRUE(find_star_chunk(std::vector<uint8_t>(image.begin(), image.begin() + 24), 0x1000, 4));
    EXPECT_FALSE(find_star_chunk(std::vector<uint8_t>(image.begin(), image.begin() + 24), 0x1004, 4));
    EXPECT_FALSE(find_star_chunk(std::vector<uint8_t>(image.begin(), image.begin() + 15), 0x1000, 0));
    EXPECT_FALSE(find_star_chunk({}, 0x1000, 0));
    // The first section with another word than 1 does not serve, a later one may.
    std::vector<testing::OverlaySectionSpec> hidden_first = {a[0], {0x1000, testing::counting_bytes(4, 5), 1}};
    hidden_first[0].word = 2;
    const auto r = find_star_chunk(testing::overlay_file(hidden_first, 0x77), 0x1000, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0], 5);
}

}  // namespace
}  // namespace qz::formats
