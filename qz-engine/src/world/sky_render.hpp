// The level's sky: its shells as meshes (one per run of faces sharing a
// texture) drawn by a sky camera before the game camera, the shells that
// turn slowly by the level's table, the clear that some levels make only on
// their first frame, and where the star field goes among the shells.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/sky_level.hpp"

namespace qz::engine {

struct SkyMaterial {
    platform::ImageHandle texture;
    uint32_t order = 0;  // the mesh's drawing position in its sky
    bool textured = false;

    platform::Material as_material() const;
};
using SkyMaterials = platform::Assets<SkyMaterial>;

struct SkyRotation {
    uint64_t shell = 0;
    uint64_t multiplier = 1;
    uint64_t period = 1;  // ticks per turn, never 0
    float tilt = 0.0f;    // radians
    friend bool operator==(const SkyRotation&, const SkyRotation&) = default;
};

// A level's row of the sky table (−1: the title world; a level past 18 has
// no rotations): its rotations, its star shell and whether the frame is
// cleared only on its first frame.
struct SkyLevelRow {
    std::vector<SkyRotation> rotations;
    std::optional<uint64_t> star_shell;
    bool first_frame_clear = true;
};
SkyLevelRow sky_level_row(int32_t level);

// The rotation of a shell at tick value t: a turn about the vertical axis
// starting at −π, its axis then leant by the tilt about render z.
platform::Quat sky_shell_rotation(const SkyRotation& r, uint64_t t);
// "shell {} period {} ×{}" and " Ry {}" for a tilt.
std::vector<std::string> format_sky_rotations(const std::vector<SkyRotation>& rotations);
// QZ_SKY_ROT: a decimal number, trimmed; 1.0 when absent or not one.
double sky_rotation_speed(const std::optional<std::string>& value);
// The speed's form: trimmed, a finite decimal number.
std::optional<double> parse_sky_rotation(std::string_view value);
// The tick value the shells turn to at T game ticks.
uint64_t sky_rotation_tick(uint64_t ticks, double speed);

struct SkyAnim {
    std::vector<SkyRotation> rotations;
    double speed = 1.0;
    bool first_frame_clear = true;
};
struct SkyStarOrder {
    uint32_t value = 0;  // sky meshes drawn before the star field
};
struct SkyShellEntity {
    uint64_t shell = 0;
};
struct SkyCamera {};

struct BuiltSky {
    std::vector<std::pair<platform::Entity, uint64_t>> entities;
    uint32_t star_present = 0;
    uint32_t star_position = 0;
    uint64_t triangles = 0;
    uint32_t meshes = 0;
};
// The sampler of the sky's images: nearest mip, no anisotropy, clamped.
platform::Sampler sky_sampler();
// The decoded textures as one-level chains by texture index.
std::map<uint64_t, std::vector<formats::RgbaPicture>> sky_texture_chains(const SkyLevelData& sky);
BuiltSky build_sky_shell_meshes(platform::Commands& commands, const SkyLevelData& sky, bool star_wanted,
                                uint64_t star_shell, platform::RenderLayers layers, platform::Meshes& meshes,
                                platform::Images& images, SkyMaterials& materials);

// The level start: the shells, the sky camera, the line, SkyStarOrder and SkyAnim.
void draw_sky(platform::World& world);
void rotate_sky_shells(platform::World& world);
// After the level start: with a sky camera, the other 3D cameras draw over
// its picture and depth; without one, they clear to the background again.
void yield_clear_to_sky_camera(platform::World& world);
void follow_world_camera(platform::World& world);
inline constexpr platform::SystemLabel kFollowWorldCameraSystem{"follow_world_camera"};
platform::System apply_sky_clear_mode();

class SkyRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "SkyRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
