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

std::vector<SplinePoint> rail_spline(const formats::LevelShapes* shapes, int64_t n) {
    if (shapes == nullptr || n < 0 || static_cast<uint64_t>(n) >= shapes->grind_paths.size()) return {};
    const formats::PathPoints& raw = at(shapes->grind_paths, static_cast<size_t>(n)).points;
    std::vector<SplineVec> points;
    points.reserve(raw.size());
    for (const Ps2Vec& p : raw) points.push_back({p.x.to_host(), p.y.to_host(), p.z.to_host()});
    return spline_segment_lengths(points);
}

std::vector<RailSection> path_progress_table(std::span<const formats::Ps2Vec> samples,
                                             std::span<const SplinePoint> path) {
    std::vector<RailSection> out(samples.size());
    int32_t segment = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Ps2Vec& q = at(samples, i);
        const std::optional<SplineNearest> near =
            spline_nearest(path, path.size(), false, 20.0f, 5.0f, 0.0f, {q.x.to_host(), q.y.to_host(), q.z.to_host()});
        if (near) segment = near->index;
        at(out, i) = {q.w.to_host(), 0.0f, static_cast<float>(segment)};
    }
    if (path.empty()) return out;
    const int64_t n = static_cast<int64_t>(path.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const int64_t own = saturating_cast<int32_t>(at(out, i).segment);
        const int64_t prev = saturating_cast<int32_t>(at(out, i == 0 ? out.size() - 1 : i - 1).segment);
        int64_t count = own - prev;
        if (count < 0) count += n;
        float sum = 0;
        for (int64_t k = 0; k < count; ++k) sum += at(path, static_cast<size_t>((prev + k) % n)).length;
        at(out, i).length = sum;
    }
    return out;
}

}  // namespace qz::game
