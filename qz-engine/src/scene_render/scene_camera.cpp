/*
 * Converts the play view's scene camera into a transform and two projection tangents, then writes
 * them to the entities that have WorldCamera. Camera words pass through scene_camera_float first,
 * so the vector code works on host floats only. The camera is read only once its tag is known not
 * to be absent. Transform and projection are updated separately, so a camera without a usable
 * direction still gets its field of view.
 */
#include "qz-engine/src/scene_render/scene_camera.hpp"

#include <algorithm>

#include "platform/src/camera.hpp"
#include "platform/src/window.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine::scene_render {

namespace {

// Swapping y and z with one sign change is a quarter turn about x, not a mirror, so handedness is
// kept: (0, 0, 1) becomes (0, 1, 0).
platform::Vec3 scene_camera_render(const game::CameraAxis& v) {
    return {scene_camera_float(v[0]), scene_camera_float(v[2]), -scene_camera_float(v[1])};
}

bool scene_camera_zero(platform::Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

platform::Vec3 scene_camera_cross(platform::Vec3 a, platform::Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

float scene_camera_float(formats::Ps2Float v) {
    if (v.exponent() == 0) return v.negative() ? -0.0f : 0.0f;
    return formats::ps2_to_ieee(v).to_host();
}

std::optional<platform::Transform> scene_camera_transform(const game::SceneCamera& camera) {
    const platform::Vec3 forward = scene_camera_render(camera.forward);
    const platform::Vec3 up = scene_camera_render(camera.up);
    // The cross product is zero when up is zero or parallel to forward, and then nothing fixes the
    // roll about the view direction.
    if (scene_camera_zero(forward) || scene_camera_zero(scene_camera_cross(up, forward))) return std::nullopt;
    return platform::Transform{scene_camera_render(camera.position), platform::Quat::look_to(forward, up),
                               platform::Vec3{1, 1, 1}};
}

std::pair<float, float> scene_camera_tangents(float f, uint32_t width, uint32_t height) {
    constexpr float kFourThirds = 4.0f / 3.0f;
    const float aspect = float(std::max(width, 1u)) / float(std::max(height, 1u));
    // At 1920x1080 the aspect 16/9 over 4/3 is 1.333, so f = 0.6 gives 0.8 and 0.465; at 4:3 or
    // narrower the first tangent stays f.
    return {f * std::max(aspect, kFourThirds) / kFourThirds, f * 0.775f};
}

void scene_camera_system(platform::World& world) {
    const gameplay::PlayView* view = world.resource<gameplay::PlayView>();
    if (!view || view->scene_camera_tag == kSceneCameraAbsent) return;
    // A missing GameCameraActive counts as active.
    if (const GameCameraActive* mode = world.resource<GameCameraActive>(); mode && !mode->active) return;
    const std::optional<platform::Transform> want = scene_camera_transform(view->scene_camera);
    const platform::PrimaryWindow* window = world.resource<platform::PrimaryWindow>();
    const auto [a, b] = scene_camera_tangents(scene_camera_float(view->scene_camera.fov_tangent),
                                              window ? window->physical_width : 1, window ? window->physical_height : 1);
    for (const platform::Entity e : world.entities_with<WorldCamera>()) {
        if (want) {
            const platform::Transform* t = world.get<platform::Transform>(e);
            if (t && (t->translation != want->translation || t->rotation != want->rotation || t->scale != want->scale))
                *world.get_mut<platform::Transform>(e) = *want;
        }
        const platform::Projection* p = world.get<platform::Projection>(e);
        const GameProjection* g = p ? p->as<GameProjection>() : nullptr;
        // Cameras with another kind of projection are left alone, as are tangents that already
        // match.
        if (!g || (g->tan_x == a && g->tan_y == b)) continue;
        GameProjection* w = world.get_mut<platform::Projection>(e)->as<GameProjection>();
        w->tan_x = a;
        w->tan_y = b;
    }
}

}  // namespace qz::engine::scene_render
