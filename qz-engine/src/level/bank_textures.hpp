// The level's FX bank pictures as GPU textures, and the water material.
//
// The bank's pictures come decoded with alpha on the full 0..255 scale; the
// effect and water shaders work in the console's alpha, where 128 is opaque,
// so the texture maps every alpha back (255 → 128, any other v → v >> 1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/material.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

// One entry of a level's FX texture list: absent for an empty entry.
using FxTextureRecord = std::optional<formats::RgbaPicture>;
using FxTextureList = std::vector<FxTextureRecord>;

// Whether the picture holds exactly width × height × 4 bytes.
bool fx_texture_fits(const formats::RgbaPicture& picture);

// The FX texture list the particle load step keeps for the level, made from
// the bank's decoded pictures: a picture whose bytes are not width × height
// × 4 (its texture would be uploaded past its end) becomes an empty entry,
// with the line "particles: FX texture {} has {} bytes for {} x {}" on
// standard error, once, here.
FxTextureList fx_texture_list(std::vector<std::optional<formats::RgbaPicture>> bank);
// The line for a picture that does not fit.
std::string fx_texture_size_line(size_t index, const formats::RgbaPicture& picture);

// The console alpha of a decoded alpha byte: 255 → 128, v → v >> 1.
constexpr uint8_t bank_console_alpha(uint8_t a) { return a == 255 ? uint8_t{128} : uint8_t(a >> 1); }

// The sampler of every bank texture: repeating in u and v, clamped in w,
// linear both ways, nearest between mips, lod 0 to 32, no anisotropy.
platform::Sampler bank_texture_sampler();
// The texture of a record, added to the images: the record's size, one mip
// level, its bytes with every whole pixel's alpha mapped to the console's
// scale. No handle (id 0) for an empty entry or a record that does not fit:
// the callers then draw nothing with it.
platform::ImageHandle texture_from_bank_rgba(platform::Images& images, const FxTextureRecord& record);

// One texture per FX texture index, made on first request; an entry once
// made stays.
using BankTextureCache = std::vector<std::optional<platform::ImageHandle>>;
// The texture of entry `index`: none for a negative index, one past the
// list or an entry without a picture (the cache untouched); otherwise the
// cache grown to index + 1 when shorter, the entry made when empty.
std::optional<platform::ImageHandle> water_texture_cached(BankTextureCache& cache, platform::Images& images,
                                                          const FxTextureList& textures, int32_t index);

// The eight words of a water surface's parameter block (floats as their bits
// where the block holds floats; word 4 the surface's draw index).
using WaterParams = std::array<uint32_t, 8>;

// Added to the view depth of every water draw, with its draw index: the
// surfaces sort among the transparent draws after the other draws at their
// depth, and among themselves in draw-index order.
inline constexpr float kWaterDepthBiasBase = 500000.0f;

// The material every water surface is drawn with: fog (binding 2), params
// (3), the surface texture (0, sampler 1), the level's surface-animation
// records (storage 4) and wave grids (storage 5), and the creator's draw index.
struct WaterMaterial {
    FogUniform fog;
    WaterParams params{};
    platform::ImageHandle texture;
    platform::Handle<platform::StorageBuffer> draw_buffer;
    platform::Handle<platform::StorageBuffer> ripple_buffer;
    uint32_t draw_index = 0;

    // The water pipeline: shader "water", both faces, the blended layer
    // without depth writes, the four water mesh attributes required; the
    // depth bias 500000 + draw_index.
    platform::Material as_material() const;
};
using WaterMaterials = platform::Assets<WaterMaterial>;

// What one build of the level's water surfaces shares: its fog, the two
// storage buffers and the materials made so far.
struct WaterMaterialContext {
    FogUniform fog;
    platform::Handle<platform::StorageBuffer> draw_buffer;
    platform::Handle<platform::StorageBuffer> ripple_buffer;
    std::vector<platform::Handle<WaterMaterial>> materials;
};
// A material of the context's fog and buffers with the texture, params and
// draw index given, added to the store and to the context's list.
platform::Handle<WaterMaterial> add_water_material(WaterMaterialContext& context, WaterMaterials& materials,
                                                   platform::ImageHandle texture, const WaterParams& params,
                                                   uint32_t draw_index);

}  // namespace qz::engine
