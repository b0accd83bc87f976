#include "qz-game/src/cameras/rail/class_camera_paths.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

PathWithLengths path_with_lengths(const formats::LevelShapes* shapes, int64_t n) {
    PathWithLengths out;
    if (shapes == nullptr || n < 0 || static_cast<uint64_t>(n) >= shapes->paths.size()) return out;
    const formats::PathPoints& raw = at(shapes->paths, static_cast<size_t>(n));
    const size_t count = raw.size();
    out.points.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const Ps2Vec& a = at(raw, i);
        const Ps2Vec& b = at(raw, (i + 1) % count);
        const float dx = b.x.to_host() - a.x.to_host();
        const float dy = b.y.to_host() - a.y.to_host();
        const float dz = b.z.to_host() - a.z.to_host();
        const float w = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        at(out.points, i) = {a.x.to_host(), a.y.to_host(), a.z.to_host(), w};
        if (i + 1 < count) out.length += w;
    }
    return out;
}

std::vector<float> path_length_table(const formats::LevelShapes* shapes, int64_t n) {
    const formats::PathPoints* raw = nullptr;
    if (shapes != nullptr && n >= 0 && static_cast<uint64_t>(n) < shapes->grind_paths.size())
        raw = &at(shapes->grind_paths, static_cast<size_t>(n)).points;
    const size_t count = raw == nullptr ? 0 : raw->size();
    std::vector<float> table(std::max(count, kPathLengthTableSize), 0.0f);
    float sum = 0;
    for (size_t i = 1; i < count; ++i) {
        sum += at(*raw, i - 1).w.to_host();
        at(table, i) = sum;
    }
    return table;
}

}  // namespace qz::game
