// A level's gameplay file: the table of 37 section offsets that begins it,
// the listing of its sections, and the readers of the sections that are not
// about placed objects (ship placement, cameras, shared data, point lights,
// fog zones, occlusion mappings), with the per-object private-variable block
// lookup that the cameras use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/containers/raw_record.hpp"

namespace qz::formats {

inline constexpr size_t kGameplaySectionCount = 37;
// Section i's offset is the header word at byte 4 * i.
inline constexpr std::array<std::string_view, kGameplaySectionCount> kGameplaySectionNames = {
    "level_settings", "directional_lights", "cameras", "sound_instances", "help_us_english",
    "help_uk_english", "help_french", "help_german", "help_spanish", "help_italian",
    "help_japanese", "help_korean", "tie_classes", "tie_instances", "shrub_classes",
    "shrub_instances", "moby_classes", "moby_instances", "moby_groups", "shared_data",
    "pvar_moby_links", "pvar_table", "pvar_data", "pvar_pointer_fixups", "cuboids",
    "spheres", "cylinders", "pills", "paths", "grind_paths",
    "point_light_grid", "point_lights", "env_transitions", "camera_collision_grid", "env_sample_points",
    "occlusion_mappings", "unused_90",
};
// The header byte of a section's offset word, by name (the name must be one of the 37).
size_t gameplay_section_word(std::string_view name);

struct GameplaySection {
    std::string_view name;
    uint64_t start = 0;
    uint64_t end = 0;
    friend bool operator==(const GameplaySection&, const GameplaySection&) = default;
};
// The sections present (offset above 0), by offset then name, each ending
// where the next begins or at the end of the file.
FResult<std::vector<GameplaySection>> gameplay_sections(Bytes file);

// The ship placement of the level settings; none when the level has no ship.
FResult<std::optional<std::array<Ps2Float, 4>>> read_level_settings_floats(Bytes file);

inline constexpr int32_t kCameraSlots = 48;
// Word 0 is the camera's type, word 7 its private-variable index (negative: none).
using CameraRecord = std::array<uint32_t, 8>;
FResult<std::vector<CameraRecord>> read_cameras(Bytes file);

struct LevelCamera {
    CameraRecord words{};
    std::optional<std::vector<uint8_t>> pvar;
};
FResult<std::vector<LevelCamera>> read_level_cameras(Bytes file);
// The cameras with the private-variable block of each, in order.
FResult<std::vector<LevelCamera>> collect_level_cameras(std::span<const CameraRecord> cameras, Bytes file);

// A copy of private-variable block `index`; none when the file has no table or
// data section, or the index is negative.
FResult<std::optional<std::vector<uint8_t>>> read_pvar_block(Bytes file, int32_t index);

FResult<std::vector<uint8_t>> read_shared_data(Bytes file);
struct SharedDataLink {
    uint16_t pvar = 0;    // private-variable block index
    uint16_t offset = 0;  // byte offset inside that block
    uint32_t value = 0;
    friend bool operator==(const SharedDataLink&, const SharedDataLink&) = default;
};
FResult<std::vector<SharedDataLink>> read_shared_data_links(Bytes file);

struct PointLight {
    std::array<uint32_t, 5> words{};
    friend bool operator==(const PointLight&, const PointLight&) = default;
};
struct PointLights {
    std::vector<PointLight> lights;
    std::vector<uint32_t> grid;
};
FResult<PointLights> read_point_lights(Bytes file);

struct FogZones {
    std::vector<Record16> circles;
    std::vector<Record128> records;  // negative words at 72 and 76 read as 11
};
FResult<FogZones> read_fog_zones(Bytes file);

inline constexpr uint64_t kMaxOcclusionMappings = 100000;
struct OcclusionMappings {
    std::vector<Record8> tfrags;
    std::vector<Record8> ties;
    std::vector<Record8> mobys;
};
// The first game's occlusion-mapping section of the gameplay file; none when absent.
FResult<std::optional<OcclusionMappings>> read_occlusion_mappings(Bytes file);
// The section itself (the second game keeps it as the named section
// "occlusion_mappings"): three i32 counts at 0, 4 and 8, the pairs from byte 16.
FResult<OcclusionMappings> read_occlusion_mapping_section(Bytes section);

}  // namespace qz::formats
