// The scene camera on the screen: once a frame, after the fixed steps, while
// the play view holds a scene camera (tag 1), the world cameras take its
// place and direction and their game projection its field of view.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/src/math.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/scene_player/camera.hpp"

namespace qz::platform {
class World;
}

namespace qz::engine::scene_render {

// A scene camera word as the host draws it: a zero exponent gives the zero
// of its sign, the exponent 255 the largest magnitude of its sign.
float scene_camera_float(formats::Ps2Float v);

// Translation (x, z, -y) of the camera's position, rotation looking along
// its forward vector with its up vector (both turned the same way), scale 1;
// none when the two vectors give no direction.
std::optional<platform::Transform> scene_camera_transform(const game::SceneCamera& camera);

// The projection's two tangents for a field-of-view value f and the window:
// a = f x max(aspect, 4/3) / (4/3), b = f x 0.775 (a size of 0 taken as 1).
std::pair<float, float> scene_camera_tangents(float f, uint32_t width, uint32_t height);

// The system: nothing while the play view has no scene camera (tag 2) or the
// free camera drives the view.
void scene_camera_system(platform::World& world);

inline constexpr const char* kSceneCameraSystem = "scene_camera_system";
inline constexpr uint8_t kSceneCameraAbsent = 2;

}  // namespace qz::engine::scene_render
