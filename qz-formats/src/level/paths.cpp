/*
 * Reads splines, grind paths and volume shapes from a gameplay file. Each kind has a section whose
 * offset stands in a fixed header word, and an offset of 0 means the kind is absent and gives an
 * empty list. read_level_shapes collects all kinds and stops at the first error. Both path readers
 * first cut out the section's data area and then resolve each path's offset inside it, so a point
 * list cannot run past that area.
 */
#include "qz-formats/src/level/paths.hpp"

#include <fmt/format.h>

namespace qz::formats {
namespace {

// Byte positions of the header words that hold the section offsets.
constexpr uint64_t kCuboidsWord = 96, kSpheresWord = 100, kCylindersWord = 104, kPillsWord = 108;
constexpr uint64_t kPathsWord = 112, kGrindPathsWord = 116;

// `count` points of 16 bytes at `at` inside `area`.
FResult<PathPoints> read_points(Bytes area, uint64_t at, uint64_t count, const char* label) {
    // Refuses a count whose size in bytes would not fit 64 bits, before the multiplication below.
    if (count > UINT64_MAX / 16) return FormatError::range(label, at, UINT64_MAX, area.size());
    QZ_TRY(Bytes raw, sub_slice(area, at, count * 16, label));
    PathPoints points(count);
    for (uint64_t i = 0; i < count; ++i) {
        // Treats the point as four consecutive floats starting at x, so it depends on that member
        // layout. The raw bits are stored without conversion.
        Ps2Float* f = &points[i].x;
        for (uint64_t w = 0; w < 4; ++w) f[w].bits = *read_u32_at(raw, 16 * i + 4 * w);
    }
    return points;
}

// The point list at `offset` in the data area: an i32 count, points from +16.
FResult<PathPoints> read_point_list(Bytes area, uint64_t offset, std::string_view what, uint64_t index,
                                    const char* label) {
    QZ_TRY(int32_t count, read_i32_at(area, offset));
    // Checked before the cast, which would turn a negative count into a huge one.
    if (count < 0) return FormatError::msg(fmt::format("{} {}: negative point count", what, index));
    return read_points(area, offset + 16, static_cast<uint64_t>(count), label);
}

FResult<std::vector<ShapeRecord>> read_shape_section(Bytes file, uint64_t word, uint32_t* section_out = nullptr) {
    QZ_TRY(uint32_t section, read_u32_at(file, word));
    // Set before the test for 0, so the caller gets the position even when the section is absent.
    if (section_out) *section_out = section;
    if (section == 0) return std::vector<ShapeRecord>{};
    QZ_TRY(uint32_t count, read_u32_at(file, section));
    // Bounds the read to 65536 records of 128 bytes, 8 MiB.
    if (count > kMaxShapeCount)
        return FormatError::msg(fmt::format("implausible {} count {}", "shape", static_cast<int32_t>(count)));
    return read_pod_array<ShapeRecord>(file, uint64_t{section} + 16, count, "shape records");
}

}  // namespace

FResult<std::vector<PathPoints>> read_paths(Bytes file) {
    QZ_TRY(uint32_t section, read_u32_at(file, kPathsWord));
    std::vector<PathPoints> out;
    if (section == 0) return out;
    QZ_TRY(int32_t count, read_i32_at(file, section));
    QZ_TRY(int32_t data_offset, read_i32_at(file, uint64_t{section} + 4));
    QZ_TRY(int32_t data_size, read_i32_at(file, uint64_t{section} + 8));
    if (count < 0 || data_offset < 0 || data_size < 0) return FormatError::msg("negative path section field");
    // The data offset counts from the section, while the path offsets count from the data area.
    // With the section at 0x1000, a data offset of 0x40 and a path offset of 0x20, the point count
    // is at 0x1060 and the first point at 0x1070.
    QZ_TRY(Bytes area, sub_slice(file, uint64_t{section} + static_cast<uint64_t>(data_offset),
                                 static_cast<uint64_t>(data_size), "path data"));
    for (int32_t i = 0; i < count; ++i) {
        QZ_TRY(int32_t offset, read_i32_at(file, uint64_t{section} + 16 + 4 * static_cast<uint64_t>(i)));
        if (offset < 0) return FormatError::msg(fmt::format("spline {}: negative offset", i));
        QZ_TRY(PathPoints points, read_point_list(area, static_cast<uint64_t>(offset), "spline", i, "spline points"));
        out.push_back(std::move(points));
    }
    return out;
}

FResult<std::vector<GrindPath>> read_grind_paths(Bytes file) {
    QZ_TRY(uint32_t section, read_u32_at(file, kGrindPathsWord));
    std::vector<GrindPath> out;
    if (section == 0) return out;
    QZ_TRY(uint32_t count, read_u32_at(file, section));
    if (count > kMaxShapeCount)
        return FormatError::msg(fmt::format("implausible {} count {}", "grind path", static_cast<int32_t>(count)));
    QZ_TRY(int32_t data_offset, read_i32_at(file, uint64_t{section} + 4));
    QZ_TRY(int32_t data_size, read_i32_at(file, uint64_t{section} + 8));
    if (data_offset < 0 || data_size < 0) return FormatError::msg("negative grind path data field");
    QZ_TRY(Bytes area, sub_slice(file, uint64_t{section} + static_cast<uint64_t>(data_offset),
                                 static_cast<uint64_t>(data_size), "grind path data"));
    for (uint32_t i = 0; i < count; ++i) {
        GrindPath path;
        // Headers are 32 bytes apart, of which the first five words are kept. The offset table
        // follows the last header, so with 3 paths it starts at section + 16 + 96.
        const uint64_t header = uint64_t{section} + 16 + 32 * uint64_t{i};
        for (uint64_t w = 0; w < 5; ++w) {
            QZ_TRY(path.header[w], read_u32_at(file, header + 4 * w));
        }
        QZ_TRY(int32_t offset, read_i32_at(file, uint64_t{section} + 16 + 32 * uint64_t{count} + 4 * uint64_t{i}));
        if (offset < 0) return FormatError::msg(fmt::format("grind path {}: negative offset", i));
        QZ_TRY(path.points,
               read_point_list(area, static_cast<uint64_t>(offset), "grind path", i, "grind path points"));
        out.push_back(std::move(path));
    }
    return out;
}

FResult<LevelShapes> read_level_shapes(Bytes file) {
    LevelShapes out;
    uint32_t pills_at = 0;
    QZ_TRY(out.pills, read_shape_section(file, kPillsWord, &pills_at));
    for (uint64_t i = 0; i < out.pills.size(); ++i) {
        // Records start at +16 and are 128 bytes long, so +144 is the end of record 0. For every
        // pill but the last, this word is also the first word of the next record. If the section
        // is absent the list is empty, the loop does not run and a position of 0 is not used.
        QZ_TRY(uint32_t v, read_u32_at(file, uint64_t{pills_at} + 144 + 128 * i));
        out.pill_values.push_back(Ps2Float{v});
    }
    QZ_TRY(out.cuboids, read_shape_section(file, kCuboidsWord));
    QZ_TRY(out.spheres, read_shape_section(file, kSpheresWord));
    QZ_TRY(out.cylinders, read_shape_section(file, kCylindersWord));
    QZ_TRY(out.paths, read_paths(file));
    QZ_TRY(out.grind_paths, read_grind_paths(file));
    return out;
}

}  // namespace qz::formats
