/*
 * Turns decoded bank pictures into textures and builds water materials around them. A picture
 * becomes a texture only if its byte count matches its size: the list builder empties and reports
 * slots that fail, and the texture functions check again for lists that did not come through it.
 * Failing slots are emptied, not removed, so bank indices stay valid.
 */
#include "qz-engine/src/level/bank_textures.hpp"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

using platform::Image;
using platform::ImageHandle;

// Multiplied in 64 bits because 65536 x 16384 x 4 is 2^32, which would wrap to 0 in 32 bits and
// match an empty buffer.
bool fx_texture_fits(const formats::RgbaPicture& picture) {
    return uint64_t{picture.width} * uint64_t{picture.height} * 4 == uint64_t{picture.rgba.size()};
}

std::string fx_texture_size_line(size_t index, const formats::RgbaPicture& picture) {
    return fmt::format("particles: FX texture {} has {} bytes for {} x {}\n", index, picture.rgba.size(),
                       picture.width, picture.height);
}

FxTextureList fx_texture_list(std::vector<std::optional<formats::RgbaPicture>> bank) {
    for (size_t i = 0; i < bank.size(); ++i) {
        FxTextureRecord& entry = at(bank, i);
        if (!entry || fx_texture_fits(*entry)) continue;
        std::fputs(fx_texture_size_line(i, *entry).c_str(), stderr);
        entry.reset();
    }
    return bank;
}

platform::Sampler bank_texture_sampler() {
    using platform::AddressMode;
    using platform::ImageFilter;
    platform::Sampler s;
    s.address_u = AddressMode::Repeat;
    s.address_v = AddressMode::Repeat;
    s.address_w = AddressMode::ClampToEdge;
    s.mag_filter = ImageFilter::Linear;
    s.min_filter = ImageFilter::Linear;
    s.mip_filter = ImageFilter::Nearest;
    s.anisotropy_clamp = 1;
    s.lod_min = 0.0f;
    s.lod_max = 32.0f;
    return s;
}

ImageHandle texture_from_bank_rgba(platform::Images& images, const FxTextureRecord& record) {
    // An empty or mismatched record gives a default handle and adds no image.
    if (!record || !fx_texture_fits(*record)) return {};
    Image image;
    image.width = record->width;
    image.height = record->height;
    image.mip_levels = 1;
    image.copy_source = true;
    image.pixels = record->rgba;
    // Starts at byte 3 and steps by 4, so only alpha changes: bytes 3 and 7 of a 2 x 1 picture.
    for (size_t p = 3; p < image.pixels.size(); p += 4) image.pixels[p] = bank_console_alpha(image.pixels[p]);
    image.sampler = bank_texture_sampler();
    return images.add(std::move(image));
}

std::optional<ImageHandle> water_texture_cached(BankTextureCache& cache, platform::Images& images,
                                                const FxTextureList& textures, int32_t index) {
    if (index < 0) return std::nullopt;
    const size_t i = game::narrow<size_t>(index);
    if (i >= textures.size() || !at(textures, i) || !fx_texture_fits(*at(textures, i))) return std::nullopt;
    // Grows to the highest index asked for: index 4 makes five entries, and those not yet
    // requested stay empty.
    if (cache.size() < i + 1) cache.resize(i + 1);
    std::optional<ImageHandle>& entry = at(cache, i);
    // Made on the first request only; later calls return the same handle.
    if (!entry) entry = texture_from_bank_rgba(images, at(textures, i));
    return entry;
}

platform::Handle<WaterMaterial> add_water_material(WaterMaterialContext& context, WaterMaterials& materials,
                                                   ImageHandle texture, const WaterParams& params,
                                                   uint32_t draw_index) {
    WaterMaterial m;
    m.fog = context.fog;
    m.params = params;
    m.texture = texture;
    m.draw_buffer = context.draw_buffer;
    m.ripple_buffer = context.ripple_buffer;
    m.draw_index = draw_index;
    const platform::Handle<WaterMaterial> h = materials.add(std::move(m));
    // The context keeps a handle to each material made through it.
    context.materials.push_back(h);
    return h;
}

}  // namespace qz::engine
