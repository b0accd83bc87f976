// What the tie renderer needs of a level, gathered once at level load: the
// classes and instances, the class of each instance, each instance's light
// colours and the mip chains of the textures the classes use.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/level/level_file_names.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::engine {

// Level 0 first; each level RGBA8 bytes with its width and height.
using MipChain = std::vector<formats::RgbaPicture>;
// 64 colours of four bytes (R, G, B, A), one per light slot of the class.
using TieLightBlock = std::array<uint8_t, 256>;
// Every channel at the console's 1.0.
TieLightBlock neutral_tie_light_block();

struct TieLevelData {
    std::vector<formats::TieClass> classes;
    std::vector<formats::TieInstance> instances;
    std::vector<std::optional<uint32_t>> instance_class;  // index into classes
    std::vector<TieLightBlock> instance_lights;           // one per instance
    std::chrono::nanoseconds parse_time{0};
    std::chrono::nanoseconds light_time{0};
    std::chrono::nanoseconds texture_time{0};
    std::map<uint64_t, MipChain> textures;  // by tie texture index
    uint64_t mip_fallbacks = 0;  // chains taken from the level's plain decoded textures
};

// The texture index of a class's ad-gif entry: bytes 16 to 31 of its class
// table entry serve entries 0 to 15; 255 (and every later entry) names none.
uint8_t tie_class_texture(const formats::TieClass& cls, size_t ad_gif);

// True when QZ_NO_LIGHT asks for unlit world instances: set to anything but
// exactly "0".
bool world_lights_off();

// Instance class ids to class indices; of two classes with one id the later wins.
std::vector<std::optional<uint32_t>> match_instance_classes(std::span<const int32_t> class_ids,
                                                            std::span<const int32_t> instance_ids);

// The time from `start` until now, which becomes the new start: the load
// steps time their parts one after the other with it.
std::chrono::nanoseconds lap_time(std::chrono::steady_clock::time_point& start);

// The level textures list 2 holds.
inline constexpr uint8_t kTieTextureList = 2;
// The slots of a tie class's texture table that name textures.
inline constexpr size_t kTieTexturedAdGifs = 16;

// `names` name the files in its errors.
Res<TieLevelData> load_tie_level_data(const formats::CoreHeader& header, formats::Bytes core, formats::Bytes gs_ram,
                                      formats::Bytes gameplay, std::span<const formats::LevelTexture> level_textures,
                                      const LevelFileNames& names = {});

}  // namespace qz::engine
