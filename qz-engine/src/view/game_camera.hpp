// The console camera's projection, the level fog as the world shaders' fog
// buffer, and the developer key that prints the current camera.
//
// Game axes are x, y (forward on the level map), z (up); render axes are x,
// y (up), z (towards the viewer): game (x, y, z) is render (x, z, -y). The
// console's integer distances count 1024 to the unit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine {

// A perspective projection given by two half-angle tangents and near and
// far distances in integer units, whose depth reproduces the console's
// 24-bit depth values scaled by 2^-24 (greater is nearer).
class GameProjection final : public platform::CameraProjection {
public:
    float tan_x = 0.63f;
    float tan_y = 0.48825f;
    float near = 32.0f;
    float far_units = 745472.0f;  // the far distance in integer units

    GameProjection() = default;
    GameProjection(float tx, float ty, float n, float f) : tan_x(tx), tan_y(ty), near(n), far_units(f) {}

    platform::Mat4 clip_from_view() const override;
    platform::Mat4 clip_from_view_for_sub_view(platform::Vec2 full, platform::Vec2 offset,
                                               platform::Vec2 size) const override;
    // The aspect comes from the tangents, not the viewport.
    void update(float, float) override {}
    float far() const override { return far_units / 1024.0f; }
    std::array<platform::Vec3, 8> frustum_corners(float z_near, float z_far) const override;
    std::unique_ptr<platform::CameraProjection> clone() const override {
        return std::make_unique<GameProjection>(*this);
    }
    // "GameProjection { tan_x: 0.63, tan_y: 0.48825, near: 32.0, far: 745472.0 }"
    std::string debug() const override;
};

// The depth entries of the clip-from-view matrix (column 2 z and column 3 z).
std::array<float, 2> game_depth_terms(float near, float far);

// The 48 bytes the world materials read: fog colour, fog terms, then
// (texture mode, draw-distance factor, 0, 0). A fog whose terms are not
// finite (its near and far distances are equal) is written as the disabled
// block instead: enable 0, slope 0 and every intensity 255 (unfogged).
std::array<float, 12> fog_buffer_words(const GameFog& fog, const GraphicsSettings& graphics);

// The fog buffer's handle; stops the program when the plug-in has not been built.
platform::Handle<platform::StorageBuffer> fog_buffer();

// "fog: FOGCOL [r, g, b], F ... (integer units); VU qw656 [...], qw661 [...]"
std::string fog_line(const LevelFog& fog, bool disabled_by_switch);

// The QZ_CAM line and the console-style camera matrix of a camera transform.
std::string camera_print_text(const platform::Transform& camera, const LevelFog& fog);

// PostUpdate: rewrites the fog buffer when GameFog or GraphicsSettings changed.
void fog_buffer_refresh_system(platform::World& world);

class GameCameraPlugin : public platform::Plugin {
public:
    explicit GameCameraPlugin(LevelFog fog) : fog_(fog) {}
    std::string name() const override { return "GameCameraPlugin"; }
    void build(platform::App& app) override;

private:
    LevelFog fog_;
};

}  // namespace qz::engine
