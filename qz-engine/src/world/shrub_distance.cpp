/*
 * Hides and shows shrub entities by their depth along the camera's view. shrub_distance_hide takes
 * the camera and detail setting, asks shrub_in_band about each entity, and writes the changes
 * afterwards.
 */
#include "qz-engine/src/world/shrub_distance.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/visibility.hpp"

namespace qz::engine {

using namespace qz::platform;

bool shrub_in_band(float depth, const ShrubCull& cull, DetailLevel detail) {
    const float far = cull.draw_distance;
    const float g = cull.billboard_distance;
    const bool unscaled = detail == DetailLevel::Original || g <= 0.0f;
    const float s = unscaled ? g : g * draw_distance_factor(detail);
    const bool band = cull.kind == 2;
    // Written as a negated comparison so that a NaN depth is hidden too.
    if (!(depth <= far + 2.0f)) return false;
    // With a far distance of 100 and an unscaled switch distance of 40, bodies show below 50 and
    // bands between 38 and 50. Scaled by 2, say, 80 is not below 76, so the last line decides and
    // bands show from 90 to 102. A negative switch distance also ends there.
    if ((unscaled || s < far - 24.0f) && s >= 0.0f)
        return band ? (depth > s - 2.0f && depth < s + 10.0f) : depth < s + 10.0f;
    return band ? depth > far - 10.0f : true;
}

void shrub_distance_hide(World& world) {
    std::optional<Transform> camera;
    world.each<const Camera, const Camera3d, const Transform>(
        [&](Entity, const Camera&, const Camera3d&, const Transform& t) {
            if (!camera) camera = t;
        });
    if (!camera) return;
    const Vec3 t = camera->translation;
    // The camera looks along its own negative z axis.
    const Vec3 view = camera->rotation.rotate({0, 0, 1}) * -1.0f;
    const GraphicsSettings* settings = world.resource<GraphicsSettings>();
    const DetailLevel detail = settings ? settings->detail : DetailLevel::Original;

    // Read without marking anything changed, then write only the changes.
    std::vector<std::pair<Entity, Visibility>> changes;
    world.each<const ShrubCull, const Visibility>([&](Entity e, const ShrubCull& c, const Visibility& v) {
        const Vec3 d{c.centre[0] - t.x, c.centre[1] - t.y, c.centre[2] - t.z};
        const float depth = d.x * view.x + d.y * view.y + d.z * view.z;
        const Visibility next = shrub_in_band(depth, c, detail) ? Visibility::Inherited : Visibility::Hidden;
        if (next != v) changes.emplace_back(e, next);
    });
    for (const auto& [e, v] : changes)
        if (Visibility* slot = world.get_mut<Visibility>(e)) *slot = v;
}

}  // namespace qz::engine
