// The main world camera: placed at start from QZ_CAM or the level's bounds,
// kept across level switches, and steerable as a free fly camera (keyboard
// and mouse) whenever the game camera does not drive it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/math.hpp"

namespace qz::engine {

struct FlyCam {
    float speed = 5.0f;  // units per second
    float boost = 5.0f;  // speed factor while Shift is held
    float sensitivity = 0.003f;  // radians per unit of mouse motion
    float yaw = 0.0f;    // about render +y
    float pitch = 0.0f;  // about the camera's x axis, within ±1.54
};

// True while the game camera drives the main camera (inserted by the play
// modes); without it the fly camera is always free.
struct GameCameraActive {
    bool active = true;
};

struct LevelData;

// The bounding spheres of the level's tfrags (centre x, y, z and radius, in
// integer units, game axes).
std::vector<std::array<float, 4>> tfrag_spheres(const LevelData& level);

struct LevelBounds {
    platform::Vec3 centroid;  // game units, game axes
    float extent = 0.0f;      // largest distance + radius from the centroid
};
LevelBounds level_bounds(std::span<const std::array<float, 4>> spheres_integer_units);
// "bounds (game units): sphere centroid [x, y, z], extent e"
std::string bounds_line(const LevelBounds& b);

// Game (x, y, z) to render (x, z, -y) and back.
platform::Vec3 game_to_render(platform::Vec3 g);
platform::Vec3 render_to_game(platform::Vec3 r);

struct StartCamera {
    platform::Transform transform;
    FlyCam fly;
};
// From the six QZ_CAM numbers (eye, then target, game axes) when given,
// otherwise from the bounds.
StartCamera start_camera(const LevelBounds& bounds, const std::optional<std::array<float, 6>>& qz_cam);
// Yaw and pitch of a rotation decomposed yaw, pitch, roll.
void set_fly_angles(FlyCam& fly, const platform::Quat& rotation);

// Startup: prints the bounds of the loaded level (none without LevelData)
// and spawns the main camera.
void start_camera_system(platform::World& world);

// Update, in this order: the cursor capture (Tab, Escape, right mouse), then
// the fly steering.
inline constexpr platform::SystemLabel kCursorCaptureSystem{"cursor_capture_system"};
platform::System cursor_capture_system();
void fly_system(platform::World& world);

// PreUpdate, in the play mode's chain: Tab switches between the game camera
// and the fly camera. (The play mode adds its own R key for a reload.)
void camera_mode_switch_system(platform::World& world);

class FlyCamPlugin : public platform::Plugin {
public:
    std::string name() const override { return "FlyCamPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
