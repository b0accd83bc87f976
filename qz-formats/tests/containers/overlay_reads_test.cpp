// The typed reads by console address and the vertex count of a quad list.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats {
namespace {

using testing::OverlaySectionSpec;

// Words 0x3F800000 + k at 0x100000 + 4k (k = 0 .. 5), two at 0x200000 and
// the same two in the last 8 bytes of the address space.
std::vector<uint8_t> typed_read_overlay() {
    std::vector<uint32_t> low, high = {0xDEADBEEF, 0x7F800001};
    for (uint32_t k = 0; k < 6; ++k) low.push_back(0x3F800000 + k);
    const std::vector<OverlaySectionSpec> sections = {{0x100000, testing::word_bytes(low), 1},
                                                      {0x200000, testing::word_bytes(high), 1},
                                                      {0xFFFFFFF8, testing::word_bytes(high), 1}};
    return testing::overlay_file(sections);
}

std::string missing_word(uint64_t address) {
    return fmt::format("EE address {:#x} (+0x4) is not in the overlay", address);
}

TEST(OverlayTypedReads, WordsInAddressOrderTakenAsStored) {
    const auto file = typed_read_overlay();
    auto image = parse_overlay_image(file);
    ASSERT_TRUE(image.ok()) << image.error().message();
    auto v4 = overlay_read_vec4(*image, 0x100008);
    ASSERT_TRUE(v4.ok()) << v4.error().message();
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ((*v4)[k].bits, 0x3F800002 + k) << k;
    auto v3 = overlay_read_vec3(*image, 0x10000C);
    ASSERT_TRUE(v3.ok());
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ((*v3)[k].bits, 0x3F800003 + k) << k;
    // A NaN pattern and a plain word are not cleaned.
    auto f = overlay_read_f32(*image, 0x200004);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f->bits, 0x7F800001u);
    auto u = overlay_read_u32(*image, 0x200000);
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(*u, 0xDEADBEEFu);
}

TEST(OverlayTypedReads, TheFirstWordNoSectionHoldsNamesItsAddress) {
    const auto file = typed_read_overlay();
    auto image = parse_overlay_image(file);
    ASSERT_TRUE(image.ok());
    struct Case {
        const char* what;
        FResult<uint32_t> (*read)(const EeImage&, uint32_t);
        uint32_t address;
        uint64_t failing;
    };
    const Case cases[] = {
        // The section ends at 0x100018: the third word of a vector at 0x100010.
        {"vec4 third word", [](const EeImage& i, uint32_t a) -> FResult<uint32_t> {
             QZ_TRY(auto v, overlay_read_vec4(i, a));
             return v[0].bits;
         }, 0x100010, 0x100018},
        {"vec4 last word", [](const EeImage& i, uint32_t a) -> FResult<uint32_t> {
             QZ_TRY(auto v, overlay_read_vec4(i, a));
             return v[0].bits;
         }, 0x10000C, 0x100018},
        {"vec3 second word", [](const EeImage& i, uint32_t a) -> FResult<uint32_t> {
             QZ_TRY(auto v, overlay_read_vec3(i, a));
             return v[0].bits;
         }, 0x200004, 0x200008},
        {"vec3 third word", [](const EeImage& i, uint32_t a) -> FResult<uint32_t> {
             QZ_TRY(auto v, overlay_read_vec3(i, a));
             return v[0].bits;
         }, 0x100010, 0x100018},
        {"f32", [](const EeImage& i, uint32_t a) -> FResult<uint32_t> {
             QZ_TRY(auto v, overlay_read_f32(i, a));
             return v.bits;
         }, 0x100018, 0x100018},
        {"u32", [](const EeImage& i, uint32_t a) { return overlay_read_u32(i, a); }, 0x0FFFFC, 0x0FFFFC},
        // Past the top of the address space the words do not wrap round to 0.
        {"vec4 at the top", [](const EeImage& i, uint32_t a) -> FResult<uint32_t> {
             QZ_TRY(auto v, overlay_read_vec4(i, a));
             return v[0].bits;
         }, 0xFFFFFFF8, 0x100000000},
        {"vec3 at the top", [](const EeImage& i, uint32_t a) -> FResult<uint32_t> {
             QZ_TRY(auto v, overlay_read_vec3(i, a));
             return v[0].bits;
         }, 0xFFFFFFF8, 0x100000000},
    };
    for (const Case& c : cases) {
        auto r = c.read(*image, c.address);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), missing_word(c.failing)) << c.what;
    }
    // The vectors that fit just before the ends.
    EXPECT_TRUE(overlay_read_vec4(*image, 0x100008).ok());
    EXPECT_TRUE(overlay_read_vec3(*image, 0x10000C).ok());
}

TEST(QuadListVertexCount, TheLargestIndexPlusOne) {
    struct Case {
        std::vector<OverlayQuad> quads;
        std::optional<uint32_t> count;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{0, 0, 0, 0}}, 1u},
        {{{3, 7, 2, 1}, {0, 65535, 4, 4}}, 65536u},
        {{{3, 7, 2, 1}}, 8u},
        {{{9, 0, 0, 0}, {1, 2, 3, 4}}, 10u},
        {{{0, 0, 0, 5}}, 6u},
        {{{0, 0, 12, 0}, {0, 0, 0, 11}}, 13u},
    };
    for (const Case& c : cases) EXPECT_EQ(quad_list_vertex_count(c.quads), c.count) << c.quads.size();
}

}  // namespace
}  // namespace qz::formats

namespace qz::formats {
namespace {

// Two edges of the reader that the typed reads lean on: an empty section
// closing the file is still a section, and four sections are enough for
// section 3's word records.
TEST(OverlaySectionEdges, AnEmptyLastSectionAndExactlyFourSections) {
    const std::vector<uint32_t> words = {0x11, 0x22, 0x33};
    const std::vector<testing::OverlaySectionSpec> with_empty = {{0x1000, testing::word_bytes(words), 1},
                                                                 {0x2000, {}, 1}};
    auto read = read_level_overlay(testing::overlay_file(with_empty));
    ASSERT_TRUE(read.ok()) << read.error().message();
    ASSERT_EQ(read->sections.size(), 2u);
    EXPECT_TRUE(read->sections[1].data.empty());
    EXPECT_EQ(read->sections[1].address, 0x2000u);

    std::vector<testing::OverlaySectionSpec> four;
    for (uint32_t k = 0; k < 4; ++k) four.push_back({0x1000 * (k + 1), testing::word_bytes(words), 1});
    auto loaded = load_level_overlay(testing::overlay_file(four));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(overlay_words(*loaded), (std::vector<std::array<uint32_t, 3>>{{0x11, 0x22, 0x33}}));
    EXPECT_TRUE(overlay_pairs(*loaded).empty());
    four.pop_back();
    auto three = load_level_overlay(testing::overlay_file(four));
    ASSERT_TRUE(three.ok());
    EXPECT_TRUE(overlay_words(*three).empty());
}

}  // namespace
}  // namespace qz::formats
