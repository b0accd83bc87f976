// The gameplay file's geometric data: paths (point lists of splines), grind
// paths (point lists with a five-word header) and the four kinds of volume
// shapes (128-byte records). Kept as read; the game logic interprets them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/containers/raw_record.hpp"

namespace qz::formats {

using PathPoints = std::vector<Ps2Vec>;

struct GrindPath {
    PathPoints points;
    std::array<uint32_t, 5> header{};
};

using ShapeRecord = Record128;

struct LevelShapes {
    std::vector<ShapeRecord> cuboids, spheres, cylinders, pills;
    // One word per pill: the 4 bytes just after pill record i.
    std::vector<Ps2Float> pill_values;
    std::vector<PathPoints> paths;
    std::vector<GrindPath> grind_paths;
};

inline constexpr uint32_t kMaxShapeCount = 65536;

FResult<std::vector<PathPoints>> read_paths(Bytes file);
FResult<std::vector<GrindPath>> read_grind_paths(Bytes file);
FResult<LevelShapes> read_level_shapes(Bytes file);

}  // namespace qz::formats
