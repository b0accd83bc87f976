// The level start of the water: one mesh entity per layer of every strip of
// the level's strip groups and two per water surface (its ripple patch),
// each with its water material, the two storage buffers every water material
// reads, and the WaterState that the per-frame water systems keep from then
// on. One summary line on standard output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-engine/src/water_render/level_water.hpp"
#include "qz-engine/src/water_render/water_state.hpp"

namespace qz::engine {

// The water mesh attributes beside the position.
inline constexpr uint32_t kWaterZ1Attribute = 0x57415431;
inline constexpr uint32_t kWaterUvAttribute = 0x57415432;
inline constexpr uint32_t kWaterTagAttribute = 0x57415433;

// The fields of a water strip record that the water drawing reads, by their
// offset in the 96-byte record.
struct WaterStripFields {
    std::array<int32_t, 2> textures{};  // FX texture index of layers 0 and 1 (+16, +20)
    std::array<uint8_t, 2> alphas{};    // layers 0 and 1 (+60, +61)
    uint32_t tag = 0;                   // +28
    std::array<Ps2Float, 4> params{};   // the texture scroll (+64)
    uint32_t colour = 0;                // +80
    Ps2Float surface_level;             // +92
};
WaterStripFields water_strip_fields(const formats::WaterStrip& strip);

// The fields of a water surface that the drawing reads, by byte offset of
// its 36-byte record.
struct WaterSurfaceFields {
    std::array<Ps2Float, 3> centre{};  // +8, +12, +16: x, y, height
    uint32_t env_texture = 0;          // +20
    uint32_t water_texture = 0;        // +24
    uint8_t env_alpha = 0;             // +34
    uint8_t water_alpha = 0;           // +35
    bool active() const;               // any of the three floats non-zero
};
WaterSurfaceFields water_surface_fields(const game::WaterBodySource& surface);

// The 32-byte WaterParams: alpha factor, layer mode, zeros, draw index,
// ripple word offset, the wave word, 0.
WaterParams water_params(float alpha, float mode, uint32_t draw_index, uint32_t ripple_offset);

// Where the water drawing's warnings go (standard error in the program).
using WaterSetupLog = std::function<void(const std::string& line)>;

// The mesh of one strip: positions and WaterZ1 from its points, WaterUv
// from its pairs, WaterTag from its tag and the point's x and y bits; a
// triangle strip. Points and pairs of different counts are both cut to the
// shorter, with one line naming the strip and its class.
platform::Mesh water_strip_mesh(const formats::WaterStrip& strip, uint16_t class_id, size_t strip_number,
                                const WaterSetupLog& log);

// The ripple patch mesh of the template: sixteen blocks tiling the 17 x 17
// grid, each one run of the template as a triangle list (a triple with a
// repeated vertex joins two strips and is left out). None, with one line,
// when a template vertex lies past its block (above 72).
std::optional<platform::Mesh> water_patch_mesh(std::span<const uint16_t> strip_template, const WaterSetupLog& log);

// The level's group level for the draw records: denormals as signed zeros,
// then infinities and NaNs as the largest finite float of their sign.
Ps2Float water_group_level(Ps2Float surface_level);
Ps2Float water_record_level(Ps2Float level);

// The level-start system.
void draw_water(platform::World& world);
// The same with the lines' destinations given.
void draw_water(platform::World& world, const WaterSetupLog& out, const WaterSetupLog& err);

// QZ_WATER_STATS: exactly "1".
bool water_stats_enabled();

}  // namespace qz::engine
