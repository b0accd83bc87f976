/*
 * Answers point-in-region questions for path outlines, by counting edge crossings, and for
 * cuboids, by moving the point into the box's own space.
 */
#include "qz-game/src/collision_query/level_regions.hpp"

#include <cmath>

namespace qz::game {

bool point_in_outline(std::span<const Ps2Vec> points, float x, float y) {
    bool inside = false;
    for (size_t i = 0; i < points.size(); ++i) {
        const Ps2Vec& a = points[i];
        const Ps2Vec& b = points[(i + 1) % points.size()];
        const float ax = a.x.to_host(), ay = a.y.to_host(), bx = b.x.to_host(), by = b.y.to_host();
        // Leaving out the lower end makes an edge pair that passes through a shared vertex count
        // once, not twice. A horizontal edge has ay equal to by and never spans, so the division
        // below is not reached for it.
        const bool spans = (y > ay && y <= by) || (y <= ay && y > by);
        if (spans && x > (bx - ax) * ((y - ay) / (by - ay)) + ax) inside = !inside;
    }
    return inside;
}

bool point_in_path_outline(std::span<const std::vector<Ps2Vec>> paths, const std::array<float, 2>& point,
                           int32_t path) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (path < 0 || static_cast<size_t>(path) >= paths.size()) return false;
    return point_in_outline(paths[static_cast<size_t>(path)], point[0], point[1]);
}

bool point_in_level_cuboid(const formats::SharedLevelShapes& shapes, const std::array<float, 3>& point, int32_t n) {
    if (n == -1) return false;
    const formats::LevelShape* box = formats::level_shape(shapes, formats::ShapeKind::Cuboid, n);
    if (box == nullptr) return false;
    const std::array<float, 3> q = formats::point_to_shape_space(*box, point);
    return std::fabs(q[0]) <= 1.0f && std::fabs(q[1]) <= 1.0f && std::fabs(q[2]) <= 1.0f;
}

}  // namespace qz::game
