// The moby part of a loaded level: the parsed classes, the placed instances
// (rooted ones put on the ground), the level lights with the boot
// executable's normal table, one light record per instance, the shared CPU
// colour sets and the three environment maps of the GS memory image.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/level/level_file_names.hpp"
#include "qz-engine/src/moby_render/moby_light_check.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

// The level's directional lights and the normal table of the boot executable.
struct LevelLights {
    formats::NormalTable normals;
    formats::DirectionalLights lights;
};

// What the light pass made of one instance.
enum class MobyLightKind : uint32_t { Plain = 0, ColourSet = 1, NoClass = 2 };
struct MobyLightRecord {
    MobyLightKind kind = MobyLightKind::Plain;
    uint64_t colour_set = 0;   // ColourSet only
    uint64_t class_index = 0;  // not NoClass
    std::optional<formats::MobyLightMatrices> setup;  // when the level has lights
    formats::Ps2Mat34 rotation{};
    formats::Ps2Float scale{};  // class scale times instance scale, the console's multiply
};

// The vertex colours of one class's main list for one light key.
struct MobyColourSet {
    uint64_t class_index = 0;
    std::vector<std::vector<uint32_t>> colours;  // per packet, per vertex
};

// Where an environment map lies in the GS memory image; negative: nowhere.
struct MobyEnvMapPlace {
    int32_t pixels = -1;
    int32_t palette = -1;
};
// Maps A, B and C.
using MobyEnvMapPlaces = std::array<MobyEnvMapPlace, 3>;
// Pixel bytes and sides of the three maps.
inline constexpr std::array<uint32_t, 3> kMobyEnvMapSide = {128, 64, 128};

// What the render state reads of a class's sequence.
struct MobySequenceSummary {
    uint8_t frames = 0;
    uint8_t flags = 0;
    std::array<float, 4> sphere{};  // the header's first 16 bytes: centre and radius, as the class sphere
};

struct MobyLevelData {
    std::optional<LevelLights> lights;  // none: unlit (QZ_NO_LIGHT, second-game data)
    std::vector<formats::LevelMobyClass> classes;
    // Per class, per sequence pointer (none: no sequence); empty when the
    // class's sequences do not read.
    std::vector<std::vector<std::optional<MobySequenceSummary>>> sequences;
    std::vector<formats::MobyInstanceRecord> instances;
    std::vector<MobyLightRecord> light_records;  // one per instance
    std::vector<MobyColourSet> colour_sets;      // QZ_MOBY_CPU_LIGHT or QZ_MOBY_LIGHT_CHECK only
    std::array<std::optional<formats::RgbaPicture>, 3> env_maps;  // A, B, C
    std::chrono::nanoseconds parse_time{0};
    std::chrono::nanoseconds light_time{0};
    bool cpu_light = false;
    uint64_t rooted_moved = 0;
    // classes.size() and instances.size(), for the level report.
    size_t class_count = 0;
    size_t instance_count = 0;
};

// The environment map that a metal slot code selects: -2 map A, -4 map C,
// every other code map B.
size_t moby_env_map_index(int32_t slot_code);

// Decodes the three maps; a map whose offsets are negative or whose pixels or
// palette do not fit in the image stays absent (the sums in 64 bits).
std::array<std::optional<formats::RgbaPicture>, 3> decode_moby_env_maps(formats::Bytes gs_ram,
                                                                        const MobyEnvMapPlaces& places);

// For every instance with a non-zero rooted word: a level-only segment query
// from (x, y, z + 0.5) down to (x, y, 0.01); a hit above height 0 puts z at
// the hit height plus the instance's ground offset. Returns the count moved.
uint64_t snap_instances_to_ground(std::span<formats::MobyInstanceRecord> instances,
                                const formats::LevelCollision& collision);

// The key under which instances share one colour set.
struct MobyLightKey {
    uint64_t class_index;
    std::array<uint32_t, 12> rotation;
    uint32_t light_word;
    std::array<uint32_t, 3> colour;  // the red, green and blue bytes
    friend auto operator<=>(const MobyLightKey&, const MobyLightKey&) = default;
};
// The colour sets made so far, by key, as indices into the set list.
struct MobyColourSetCache {
    std::map<MobyLightKey, uint64_t> sets;
};
struct MobyLightSwitches {
    bool cpu_light = false;    // QZ_MOBY_CPU_LIGHT
    bool light_check = false;  // QZ_MOBY_LIGHT_CHECK
};
// One light record per instance, in order: a class id absent from
// `class_map` gives NoClass; otherwise the rotation, the light setup (with
// `lights`), the console-exact scale and, with either switch on, the colour
// set of the instance's key (a new key appends a set to `colour_sets` and,
// with the light check, adds its comparison to `totals`).
std::vector<MobyLightRecord> build_instance_render_records(
    std::span<const formats::MobyInstanceRecord> instances, const std::unordered_map<int32_t, uint64_t>& class_map,
    std::span<const formats::LevelMobyClass> classes, const LevelLights* lights, MobyLightSwitches switches,
    MobyColourSetCache& cache, MobyLightCheckTotals& totals, std::vector<MobyColourSet>& colour_sets);

// The animation header of each placed instance, 20 bytes: u32 0, u32 the
// class's joint count n, u32 0, u32 16 when n > 0 else 0, u16 0x8002, u16 24
// when the class header's flag byte (byte 9) is set else 0. A slot whose
// class is not in the class list (nullptr) counts no joints and no flag.
inline constexpr size_t kMobyAnimHeaderBytes = 20;
std::vector<uint8_t> moby_instance_anim_headers(std::span<const formats::LevelMobyClass* const> classes);

// Offsets into the 120-byte instance record.
namespace moby_instance {
inline constexpr size_t kClassId = 24, kScale = 28, kPosition = 48, kRotation = 60, kRooted = 76,
                        kGroundOffset = 80, kModeBits = 96, kRed = 100, kGreen = 104, kBlue = 108, kLightWord = 112;
}

// The class fields the renderer reads from a parsed class.
namespace moby_class {
inline uint8_t texture(const formats::LevelMobyClass& c, size_t slot) {
    return slot < 16 ? c.entry.bytes[16 + slot] : uint8_t{255};
}
inline bool low_detail_skinned(const formats::LevelMobyClass& c) { return c.cls.header[9] != 0; }
inline uint8_t lod_distance(const formats::LevelMobyClass& c) { return c.cls.header[14]; }
formats::Ps2Float scale(const formats::LevelMobyClass& c);
std::array<float, 4> bounding_sphere(const formats::LevelMobyClass& c);
// The class's glow colour (u32 at 64), its mobys' colour override.
uint32_t glow_word(const formats::LevelMobyClass& c);
// 1 when the glow colour is not 0: the class's mobys start with the colour
// override on (flag 0x10), as its placed slots are drawn; 0 otherwise.
uint8_t glow_flag(const formats::LevelMobyClass& c);
// 1 when the class has metal packets (their count at byte 6, their entries
// in the packet table at 0): its mobys start with the metal render byte 24;
// 0 otherwise.
uint8_t metal_marker(const formats::LevelMobyClass& c);
// 1 when the low-detail-skinned byte (byte 9) is set: its mobys start with
// the second render byte 24 and flag 0x400; 0 otherwise.
uint8_t low_detail_marker(const formats::LevelMobyClass& c);
// The class's mode bits (u16 at 68): the flags every moby of the class starts with.
uint16_t mode_bits(const formats::LevelMobyClass& c);
// 1 when the class carries a collision blob (its offset at 16 is positive):
// its mobys start kept in the spatial grid, where the moby collision finds
// them; 0 otherwise.
uint8_t grid_byte(const formats::LevelMobyClass& c);
}  // namespace moby_class

// Everything but the reading of the GS memory image. Errors carry the step's
// context ("parsing moby classes", "parsing moby instances", "parsing
// directional lights", ...). `boot_elf` is read only when the level has
// lights.
struct MobyLevelInput {
    const formats::CoreHeader& header;
    formats::Bytes core;
    formats::Bytes gameplay;
    formats::Bytes gs_ram;
    MobyEnvMapPlaces env_places;
    const formats::LevelCollision* collision = nullptr;
    // The boot executable's bytes, asked for only when lights are read.
    std::function<Res<std::vector<uint8_t>>()> read_boot_elf;
    // The files the bytes above came from, for the errors.
    LevelFileNames names;
};
Res<MobyLevelData> build_moby_level_data(const MobyLevelInput& in);

}  // namespace qz::engine
