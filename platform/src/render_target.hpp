// Images (textures and offscreen render targets), what a camera draws into,
// and screen captures.
//
// An image is stored as 8-bit RGBA whose bytes are sRGB-encoded colours,
// and nothing in the renderer converts to linear light: a colour written by a
// clear or a shader comes back from a capture byte for byte. A render target
// may instead keep 16-bit floats per channel (ImageFormat::Rgba16Float), whose
// values may pass 1; its capture is clamped to bytes. Row 0 of an image is its
// top row, in memory, on the GPU and in captures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/src/assets.hpp"
#include "platform/src/window.hpp"
#include "platform/src/world.hpp"
#include "core/src/error.hpp"

namespace qz::platform {

enum class ImageFilter : uint8_t { Linear, Nearest };

enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };
// How shaders sample an image.
struct Sampler {
    AddressMode address_u = AddressMode::ClampToEdge;
    AddressMode address_v = AddressMode::ClampToEdge;
    AddressMode address_w = AddressMode::ClampToEdge;
    ImageFilter mag_filter = ImageFilter::Linear;
    ImageFilter min_filter = ImageFilter::Linear;
    ImageFilter mip_filter = ImageFilter::Linear;
    uint16_t anisotropy_clamp = 1;  // 1: no anisotropic filtering
    float lod_min = 0.0f, lod_max = 32.0f;
    friend bool operator==(const Sampler&, const Sampler&) = default;
};

enum class ImageFormat : uint8_t { Rgba8, Rgba16Float };

struct Image {
    uint32_t width = 1;
    uint32_t height = 1;
    // The mip levels' texels, level 0 first, each level of max(1, w >> k) ×
    // max(1, h >> k) × 4 bytes, top row first; empty for a render target
    // whose contents the GPU draws.
    std::vector<uint8_t> pixels;
    uint32_t mip_levels = 1;
    bool render_target = false;  // cameras may draw into it
    bool copy_source = false;    // captures may read it back
    ImageFilter filter = ImageFilter::Linear;
    // Rgba16Float: the GPU keeps the texels as half floats; `pixels`, when
    // given, are still 8-bit RGBA (each byte b read as b / 255).
    ImageFormat format = ImageFormat::Rgba8;
    // None: `filter` both ways, clamped to the edge, no mip levels used.
    std::optional<Sampler> sampler;
    // 0: a plain 2D texture. n >= 1: a 2D array texture of n layers of
    // width × height (shaders sample it as sampler2DArray); `pixels` then
    // holds each mip level's n layers in layer order, level 0 first. An
    // array is never a render target.
    uint32_t array_layers = 0;

    // A 2D array of `layers` layers, one mip level, from the layers' texels
    // in layer order (width × height × 4 bytes each).
    static Image array(uint32_t width, uint32_t height, uint32_t layers, std::vector<uint8_t> texels) {
        Image i;
        i.width = width;
        i.height = height;
        i.array_layers = layers;
        i.pixels = std::move(texels);
        return i;
    }

    static Image target(uint32_t width, uint32_t height) {
        Image i;
        i.width = width;
        i.height = height;
        i.render_target = true;
        i.copy_source = true;
        return i;
    }
    // A render target of 16-bit float channels.
    static Image float_target(uint32_t width, uint32_t height) {
        Image i = target(width, height);
        i.format = ImageFormat::Rgba16Float;
        return i;
    }
    // Resizes in place (one mip level); the contents are undefined until drawn again.
    void resize(uint32_t w, uint32_t h) {
        width = w;
        height = h;
        mip_levels = 1;
        if (!pixels.empty()) pixels.assign(size_t(w) * h * 4, 0);
    }
    // The bytes of all `mip_levels` levels (of every layer of an array).
    size_t chain_bytes() const;
};
using ImageHandle = Handle<Image>;
using Images = Assets<Image>;

// Where a camera draws, or where a capture reads: the primary window or an image.
struct RenderTarget {
    enum class Kind : uint8_t { Window, Image };
    Kind kind = Kind::Window;
    ImageHandle image;
    float scale_factor = 1.0f;  // of an image target: physical pixels per logical pixel

    static RenderTarget window() { return {}; }
    static RenderTarget to_image(ImageHandle h, float scale = 1.0f) { return {Kind::Image, h, scale}; }
    bool is_window() const { return kind == Kind::Window; }
    friend bool operator==(const RenderTarget&, const RenderTarget&) = default;
};

// What the GPU offers, inserted by the renderer when it starts.
struct GpuLimits {
    // Sample counts (of 1, 2, 4, 8, ascending) usable for both the colour
    // and the 32-bit float depth format of the render targets.
    std::vector<uint32_t> msaa_sample_counts{1};
    uint32_t max_texture_size = 2048;
    uint32_t max_array_layers = 256;  // layers of a 2D array texture
};

// Counters the renderer refreshes after every frame it draws.
struct RenderStats {
    uint64_t frames = 0;              // frames drawn so far
    uint64_t views = 0;               // cameras drawn in the last frame
    uint64_t pipelines_known = 0;     // shader programs built so far
    uint64_t pipelines_compiling = 0; // programs still being built (building is synchronous here)
    uint64_t draw_calls = 0;          // GL draws in the last frame (an instanced run is one)
    uint64_t items_drawn = 0;         // draw items those draws covered
};

// A captured picture: 8-bit RGBA, top row first.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Three bytes a pixel, alpha dropped. Fails on a picture whose byte count
// does not match its size.
Res<std::vector<uint8_t>> picture_to_rgb8(const Picture& picture);

// A capture request: spawn an entity with this component; after the frame
// is drawn the renderer reads the source back, calls `on_captured` with the
// picture (or the reason it could not be read) and despawns the entity.
struct Screenshot {
    RenderTarget source;
    std::function<void(World&, Res<Picture>)> on_captured;
};

}  // namespace qz::platform
