/*
 * Builds gameplay files in memory and checks what the path, grind path and shape readers return
 * for them. One test reads a file that holds several section kinds at once; the other two mostly
 * overwrite single words of a valid section or cut it short, and compare the exact error. An error
 * is either a message or a range, and a range gives a label, a start, the bytes wanted and the
 * bytes there are. Those starts count from the file for section-level reads and from the data area
 * for reads inside it, so both bases appear in the expected values.
 */
#include "qz-formats/src/level/paths.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

Ps2Vec vec(float x, float y, float z, float w = 1.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

ShapeRecord shape(uint8_t fill) {
    ShapeRecord r;
    r.bytes.fill(fill);
    return r;
}

TEST(Paths, ReadsEveryKind) {
    // The empty path stands between two filled ones, so a reader that dropped it would shift the
    // last path and fail the comparison. The w of 0 in the last point differs from the usual 1 and
    // shows that the fourth word comes from the file.
    const std::vector<PathPoints> paths = {{vec(1, 2, 3), vec(-4, 5.5f, 6)}, {}, {vec(7, 8, 9, 0)}};
    const std::vector<GrindPath> grind = {{{vec(1, 1, 1)}, {1, 2, 3, 4, 5}},
                                          {{vec(2, 2, 2), vec(3, 3, 3)}, {9, 8, 7, 6, 5}}};
    const ShapeRecord pills[] = {shape(0x11), shape(0x22)};
    const ShapeRecord cubes[] = {shape(0x33)};
    const auto file = gameplay_file({{"paths", paths_section(paths)},
                                     {"grind_paths", grind_paths_section(grind)},
                                     {"pills", shape_section(pills, 0x3F800000)},
                                     {"cuboids", shape_section(cubes)}});
    auto shapes = read_level_shapes(file);
    ASSERT_TRUE(shapes.ok()) << shapes.error().message();
    EXPECT_EQ(shapes->paths, paths);  // a path of 0 points is an empty path
    ASSERT_EQ(shapes->grind_paths.size(), 2u);
    EXPECT_EQ(shapes->grind_paths[1].points, grind[1].points);
    EXPECT_EQ(shapes->grind_paths[1].header, grind[1].header);
    EXPECT_EQ(shapes->pills, (std::vector<ShapeRecord>{shape(0x11), shape(0x22)}));
    // The word after pill record i: the next record's first word, then the tail.
    EXPECT_EQ(shapes->pill_values, (std::vector<Ps2Float>{{0x22222222}, {0x3F800000}}));
    EXPECT_EQ(shapes->cuboids, (std::vector<ShapeRecord>{shape(0x33)}));
    EXPECT_TRUE(shapes->spheres.empty());
    EXPECT_TRUE(shapes->cylinders.empty());
}

TEST(Paths, PathFailures) {
    const std::vector<PathPoints> one = {{vec(1, 2, 3)}};
    const auto good = paths_section(one);  // data area at 32: count, 12 bytes, one point
    // Patches a new copy of the valid section at each call, so one broken word can't affect the
    // next case.
    auto with = [&](size_t at, uint32_t v) {
        ByteWriter s{good};
        s.put_u32(at, v);
        return gameplay_file({{"paths", s.bytes}});
    };
    constexpr uint64_t section = 160;
    expect_outcome(read_paths(with(8, 0xFFFFFFFF)), FormatError::msg("negative path section field"), "data size");
    expect_outcome(read_paths(with(0, 0x80000000)), FormatError::msg("negative path section field"), "count");
    // The data area starts at 32 and the section has 64 bytes, so a size of 33 ends one byte past
    // the file.
    expect_outcome(read_paths(with(8, 33)), FormatError::range("path data", section + 32, 33, section + 64), "area");
    expect_outcome(read_paths(with(16, 0xFFFFFFFC)), FormatError::msg("spline 0: negative offset"), "offset");
    expect_outcome(read_paths(with(32, 0xFFFFFFFF)), FormatError::msg("spline 0: negative point count"), "count");
    // Two points need 2 * 16 = 32 bytes from offset 16, but the area has only 32 in all.
    expect_outcome(read_paths(with(32, 2)), FormatError::range("spline points", 16, 32, 32), "points");
    expect_outcome(read_paths(with(16, 30)), FormatError::range("u32", 30, 4, 32), "count past the area");
    ByteWriter no_offsets;
    // The size of 4 is small enough for a 12-byte section, so the data area passes its check and
    // the offset word at 16 is the first read to fail.
    no_offsets.u32(1).u32(4).u32(4);  // the section ends before its offset words
    expect_outcome(read_paths(gameplay_file({{"paths", no_offsets.bytes}})),
                   FormatError::range("u32", section + 16, 4, section + 12), "offset word");
    // The header word of the paths section covers bytes 112 to 115, and a file of 115 bytes lacks
    // the last of them.
    expect_outcome(read_paths(std::vector<uint8_t>(115)), FormatError::range("u32", 112, 4, 115), "header");
    EXPECT_TRUE(read_paths(gameplay_file({}))->empty());
}

TEST(Paths, GrindPathAndShapeFailures) {
    const std::vector<GrindPath> one = {{{vec(1, 2, 3)}, {1, 2, 3, 4, 5}}};
    const auto good = grind_paths_section(one);  // offsets at 48, data area at 64
    auto with = [&](size_t at, uint32_t v) {
        ByteWriter s{good};
        s.put_u32(at, v);
        return gameplay_file({{"grind_paths", s.bytes}});
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        FormatError want;
    };
    // The section has 16 header bytes and one 32-byte record, which puts the offsets at 48. 65536
    // is the largest count accepted; the offsets would then start at 16 + 32 * 65536, far past the
    // 96 bytes of the section.
    const Case cases[] = {
        {"count 65537", with(0, 65537), FormatError::msg("implausible grind path count 65537")},
        {"negative data size", with(8, 0x80000000), FormatError::msg("negative grind path data field")},
        {"negative offset", with(48, 0xFFFFFFFF), FormatError::msg("grind path 0: negative offset")},
        {"negative point count", with(64, 0xFFFFFFFF), FormatError::msg("grind path 0: negative point count")},
        {"points past the area", with(64, 3), FormatError::range("grind path points", 16, 48, 32)},
        {"65536 are accepted, then the offsets must be there", with(0, 65536),
         FormatError::range("u32", 160 + 16 + 32 * 65536, 4, 160 + 96)},
    };
    for (const auto& c : cases) expect_outcome(read_grind_paths(c.file), c.want, c.what);

    ByteWriter bad_count;
    bad_count.u32(0xFFFFFFFF).pad_to(16);
    for (std::string_view section : {"cuboids", "spheres", "cylinders", "pills"}) {
        auto r = read_level_shapes(gameplay_file({{section, bad_count.bytes}}));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), FormatError::msg("implausible shape count -1")) << section;
    }
    const ShapeRecord two[] = {shape(1), shape(2)};
    auto cut = shape_section(two);
    // A shape section is 16 header bytes, 128 bytes a record and a 4-byte tail. Taking 5 bytes
    // away removes the tail and one byte of the second record, so 255 of the 256 record bytes
    // remain.
    cut.resize(cut.size() - 5);  // the second record is cut short
    auto r = read_level_shapes(gameplay_file({{"spheres", cut}}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::range("shape records", 160 + 16, 256, 160 + cut.size()));
    // The last pill's value is the word after all records: missing is an error.
    auto no_tail = shape_section(two);
    // Both records are whole here, but the second pill's value would lie at 16 + 2 * 128 = 272 in
    // the section, exactly where the file ends.
    no_tail.resize(no_tail.size() - 4);
    auto p = read_level_shapes(gameplay_file({{"pills", no_tail}}));
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), FormatError::range("u32", 160 + 144 + 128, 4, 160 + 16 + 256));
}

}  // namespace
}  // namespace qz::formats
