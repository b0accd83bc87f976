// The level's water data, read from its overlay once at level load: the
// game logic's water world, the water strip groups that the overlay's code
// registers, the moby classes of the level that carry water (the water
// drawing's order), the level's effect meshes and, on levels 0, 1 and 14,
// the fire-field table. The water renderers, the fire field and the effect
// drawing read it from the level data.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/world/water.hpp"
#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"

namespace qz::game {
struct WaterWorld;
}

namespace qz::engine {

using WaterStripGroup = formats::StripGroup;

// The draw-order entry of the level's water-surface instances (its ripple
// patches) among the strip classes.
inline constexpr uint16_t kWaterSurfaceClass = 0xFFFF;

// The fire field's quads and points, console floats taken as stored.
struct FireFieldTable {
    std::array<std::array<Ps2Float, 4>, 4> corners{};
    std::array<std::array<Ps2Float, 4>, 12> points_a{};
    std::array<std::array<Ps2Float, 4>, 12> points_b{};
    std::array<std::array<Ps2Float, 2>, 4> corner_uvs{};
    std::array<std::array<uint32_t, 4>, 6> quads{};  // point indices as stored; a quad naming one past 11 is not drawn
    std::array<std::array<Ps2Float, 2>, 12> uvs_a{};
    std::array<std::array<Ps2Float, 2>, 12> uvs_b{};
    std::array<uint8_t, 4> corner_alpha{};
    std::array<uint8_t, 12> point_alpha{};
    friend bool operator==(const FireFieldTable&, const FireFieldTable&) = default;
};

// Where a level keeps its fire-field table and its two alpha lists.
struct FireFieldSource {
    uint32_t level = 0;
    uint32_t table = 0;
    uint32_t corner_alpha = 0;
    uint32_t point_alpha = 0;
};
const std::array<FireFieldSource, 3>& fire_field_sources();

struct LevelWater {
    std::vector<WaterStripGroup> strip_groups;
    std::vector<uint16_t> water_classes;  // draw order; kWaterSurfaceClass: the ripple patches
    std::shared_ptr<const game::WaterWorld> water_world;  // null: none (its build failed)
    std::optional<LevelFxMeshes> fx_meshes;
    std::optional<FireFieldTable> fire_field;
};

// QZ_WATER: anything but "0" after trimming white space (or unset) keeps the
// water on.
bool water_enabled();

// The fire-field table of the level's image at `source`'s addresses. Its
// quads are kept as stored, even one naming a point past the twelfth.
Res<FireFieldTable> read_fire_field(const formats::EeImage& image, const FireFieldSource& source);

// Whether every point a fire-field quad names is one of the table's twelve;
// the drawing passes over any other quad.
bool fire_field_quad_in_range(const std::array<uint32_t, 4>& quad);

// The one warning of a table with quads that name a point past the twelfth,
// each bad quad with its first such point ("water: fire-field quad 0 point 2
// names point 12 of 12, quad 5 point 3 names point 4294967295 of 12: not
// drawn"); none when every quad is in range. Loading a level prints it.
std::optional<std::string> fire_field_quads_warning(const FireFieldTable& table);

// The water classes of the level's instances, each once in the order of
// first appearance: a class of a strip group by its id, else (when the
// water world has surfaces) one of the water-surface classes as
// kWaterSurfaceClass.
std::vector<uint16_t> water_draw_classes(std::span<const WaterStripGroup> strip_groups,
                                         std::span<const uint32_t> surface_classes, bool has_surfaces,
                                         std::span<const formats::MobyInstanceRecord> instances);

// The load step. Every failure but a broken water world (one line on
// standard error, no water world) ends it with an error.
Res<LevelWater> load_level_water(const std::filesystem::path& data_root, uint32_t level, formats::Bytes gameplay);

}  // namespace qz::engine
