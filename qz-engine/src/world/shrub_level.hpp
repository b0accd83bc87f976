// What the shrub renderer needs of a level, gathered once at level load: the
// classes and instances, the class of each instance, each instance's light
// colours, the mip chains of the textures the classes use and the classes'
// billboard pictures.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/world/tie_level.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/src/world/shrub.hpp"

namespace qz::engine {

// 24 colours of four bytes (R, G, B, A), one per class normal.
using ShrubLightBlock = std::array<uint8_t, 96>;
ShrubLightBlock neutral_shrub_light_block();

struct ShrubLevelData {
    std::vector<formats::ShrubClass> classes;
    std::vector<formats::ShrubInstance> instances;
    std::vector<std::optional<uint32_t>> instance_class;  // index into classes
    std::vector<ShrubLightBlock> instance_lights;         // one per instance
    std::chrono::nanoseconds parse_time{0};
    std::chrono::nanoseconds light_time{0};
    std::chrono::nanoseconds texture_time{0};
    std::map<uint64_t, MipChain> textures;    // by shrub texture index
    std::map<uint64_t, MipChain> billboards;  // by class index
    uint64_t mip_fallbacks = 0;
};

// The texture index of a class's texture slot (0 to 15): bytes 16 to 31 of
// its class table entry; 255 names none.
uint8_t shrub_class_texture(const formats::ShrubClass& cls, size_t slot);

inline constexpr uint8_t kShrubTextureList = 3;

// One block per instance: lit from the light table, neutral without a class.
std::vector<ShrubLightBlock> light_shrubs(std::span<const formats::ShrubInstance> instances,
                                          std::span<const std::optional<uint32_t>> instance_class,
                                          std::span<const formats::ShrubClass> classes,
                                          const formats::DirectionalLights& lights);
// The QZ_NO_LIGHT rule, the light table's read and light_shrubs.
Res<std::vector<ShrubLightBlock>> shrub_light_step(formats::Bytes gameplay,
                                                   std::span<const formats::ShrubInstance> instances,
                                                   std::span<const std::optional<uint32_t>> instance_class,
                                                   std::span<const formats::ShrubClass> classes);

// `names` name the files in its errors.
Res<ShrubLevelData> load_shrub_level_data(const formats::CoreHeader& header, formats::Bytes core,
                                          formats::Bytes gs_ram, formats::Bytes gameplay,
                                          std::span<const formats::LevelTexture> level_textures,
                                          const LevelFileNames& names = {});

}  // namespace qz::engine
