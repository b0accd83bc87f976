// The water's per-frame systems and its plug-in. What moves in the water is
// not in its meshes but in the two storage buffers every water material
// reads: the draw records (a group's level, a strip's texture scroll and
// its ring of colours) and the ripple records (a surface's 17 x 17 vertex
// grid and wave parameters). step_water_simulation counts the frame and
// moves the wave levels (and, with no gameplay running, steps the engine's
// own ripple simulation); update_water_buffers handles each new frame once:
// it culls and rewrites the ripple patches, recomputes the draw records and
// uploads both buffers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/material.hpp"
#include "platform/src/math.hpp"
#include "qz-game/src/water/surface_routines.hpp"
#include "qz-engine/src/water_render/water_setup.hpp"

namespace qz::engine {

// The scroll of a strip as its record carries it: speeds in the 16-byte
// block (+8), scales at +32 and +36, the colour ring's radius at +24 and
// the counter step at +40.
struct WaterStripScroll {
    game::WaterScrollDef def;
    Ps2Float colour_radius;
};
WaterStripScroll water_strip_scroll(const formats::WaterStrip& strip);

// Draw record d of a strip layer: the level, the layer's two scroll values
// (non-finite ones as the largest finite float of their sign), 0, then the
// ring's sixteen values.
std::array<uint32_t, 20> water_draw_record(Ps2Float level, const std::array<Ps2Float, 4>& params, uint32_t layer,
                                           const std::array<std::array<Ps2Float, 2>, 8>& ring);

// The clip matrix of the water's patch culling for a camera transform and
// a window size: view from the camera's inverse, the console's projection
// (x by 1 / (k fov), y by 1 / (0.775 fov), w = -view z), k widening 4:3.
platform::Mat4 water_clip_matrix(const platform::Transform& camera, uint32_t width, uint32_t height, float fov);
// Whether the 16 x 16 square about (x, y) at height z (console axes) lies
// wholly beyond one side of the clip volume (or behind the camera).
bool water_patch_culled(const platform::Mat4& clip, Ps2Float x, Ps2Float y, Ps2Float z);

// The water's two per-frame systems: the step once per fixed step (the
// tick counter, the wave levels, the engine's own ripple simulation), the
// buffers in PostUpdate, after the steps of the frame.
inline constexpr platform::SystemLabel kStepWaterSimulationSystem{"step_water_simulation"};
inline constexpr platform::SystemLabel kUpdateWaterBuffersSystem{"update_water_buffers"};
void step_water_simulation(platform::World& world);
void update_water_buffers(platform::World& world);
using WaterStatsLog = std::function<void(const std::string& line)>;
void update_water_buffers(platform::World& world, const WaterStatsLog& out);

// With the water on: the 60 Hz fixed-step clock when none exists outside
// frame-exact mode, the water material, draw_water and setup_fire_field at
// every level start, the removal of WaterState and FireFieldDraw at every
// level unload, step_water_simulation in the fixed step, and
// update_water_buffers and the fire field's update_fire_field_meshes in
// PostUpdate. With QZ_WATER "0" at build: nothing.
class WaterPlugin : public platform::Plugin {
public:
    std::string name() const override { return "WaterPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
