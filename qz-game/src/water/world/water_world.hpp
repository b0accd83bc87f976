// The water description of a level, read once at level load from the level's
// program image and its gameplay file: the body sources, masks and console
// variables of every water manager kind present on the level, the ripple-zone
// data, the sea and liquid records, the cuboids, the light direction and the
// water look.
//
// The console game keeps these tables in level-specific modules. Each kind
// names the reference level whose program holds the reference copy; the
// module is present when its routine is found exactly once in the loaded
// program, and every data address is translated into the loaded program
// before it is read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/world/water.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/src/water/world/sea_records.hpp"

namespace qz::game {

struct WaterManagerKind {
    bool has_sources = false;
    uint32_t source_table = 0;
    uint64_t source_count = 0;
    bool has_masks = false;
    uint32_t mask_table = 0;
    std::string_view name;
    std::vector<uint16_t> classes;
    std::vector<std::pair<uint32_t, uint64_t>> words;  // (address, consecutive words)
    uint32_t level = 0;
    uint32_t routine = 0;
    uint64_t mask_stride = 0;
};

// The seven kinds; the row is the table parameter of update kind 76.
const std::vector<WaterManagerKind>& water_manager_kinds();

// The data of one present manager kind.
struct WaterManagerData {
    std::vector<WaterBodySource> sources;
    std::vector<uint16_t> masks;
    std::map<uint32_t, uint32_t> words;  // by reference address
    uint64_t kind_index = 0;
};

struct WaterWorld {
    std::vector<formats::WaterCuboid> cuboids;
    std::vector<WaterManagerData> manager_data;
    std::vector<uint32_t> water_class_ids;
    std::vector<SeaRecord> sea_records;
    std::optional<formats::RippleTables> ripple_params;
    std::optional<formats::WaterManagerData> ripple_zone_data;
    std::vector<int32_t> zone_cuboids;  // one per ripple zone, -1: none
    std::array<Ps2Float, 2> light_direction{};
    formats::WaterLook look;
};

// A level index -> that level's program, shared; none when it is not at hand.
using ReferenceProvider = std::function<std::shared_ptr<const formats::LoadedOverlay>(uint32_t level)>;

// The world of the loaded level. Any read error ends the build; a module
// that is not on the level, a reference program that is not at hand and a
// console variable that does not translate leave their part out. The sea
// build's lines go to `log`.
formats::FResult<WaterWorld> water_world_build(formats::Bytes overlay_bytes, const formats::LoadedOverlay& loaded,
                                               const ReferenceProvider& reference_provider,
                                               formats::Bytes gameplay_bytes, const WaterLog& log);

// The body sources the renderer draws: the ripple-zone data's when present,
// else those of the first manager kind that has any, else none.
std::vector<WaterBodySource> water_world_surfaces(const WaterWorld& world);

}  // namespace qz::game
