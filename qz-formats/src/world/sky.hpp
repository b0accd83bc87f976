// The level's sky (also the flight scenes' sky): up to eight shells drawn
// around the camera, each made of clusters of vertices, texture coordinates
// or colours and triangles; a table of indexed textures; an effects list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::formats {

struct SkyHeader {
    std::array<uint8_t, 64> bytes{};

    uint16_t shell_count() const;
    int16_t texture_count() const;
    int16_t fx_size() const;
    uint32_t texture_defs_offset() const;
    int32_t texture_data_offset() const;
    uint32_t fx_offset() const;
    int32_t shell_offset(size_t k) const;
};

// palette_offset, texture_offset (both from texture_data_offset), width, height.
struct SkyTextureDef {
    int32_t palette_offset = 0;
    int32_t texture_offset = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const SkyTextureDef&, const SkyTextureDef&) = default;
};

struct SkyCluster {
    Record32 header;  // kept whole; the fields below are read from it
    int32_t data_offset = 0;
    uint16_t vertex_count = 0;
    uint16_t face_count = 0;
    uint16_t vertex_offset = 0;
    uint16_t st_offset = 0;
    uint16_t face_offset = 0;
    int16_t data_size = 0;
    std::vector<std::array<int16_t, 4>> vertices;  // x, y, z, and the alpha in the low 8 bits
    std::vector<uint32_t> entries;                 // s | t << 16 (textured) or an RGBA colour (gouraud)
    std::vector<std::array<uint8_t, 4>> faces;     // three vertex indices and a texture number (255 none)
};

struct SkyShell {
    std::vector<SkyCluster> clusters;
    uint32_t cluster_count = 0;
    uint32_t flags = 0;  // non-zero: a gouraud shell of coloured vertices
};

struct Sky {
    std::vector<uint8_t> fx;
    std::vector<SkyTextureDef> texture_defs;
    std::vector<SkyShell> shells;
    SkyHeader header;
};

struct SkyTexture {
    RgbaPicture picture;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t index = 0;
    SkyTextureDef def;
};

struct SkyVertex {
    int16_t x = 0, y = 0, z = 0;
    uint8_t texture = 255;  // 255: untextured
    float s = 0, t = 0;
    uint32_t colour = 0;  // RGBA byte order
    friend bool operator==(const SkyVertex&, const SkyVertex&) = default;
};

// The "sky" block of the level core.
FResult<Sky> read_sky(Bytes block);
// The textures, in table order; `data` is the buffer the definitions index
// (from the header's texture_data_offset).
FResult<std::vector<SkyTexture>> decode_sky_textures(Bytes data, const Sky& sky);
// Texture `index` of the table as stored: views into `data` (the buffer that
// decode_sky_textures takes) of its pixel indices and palette.
FResult<RawTexture> read_sky_texture(Bytes data, const Sky& sky, size_t index);
// Three vertices per face, in face order.
std::vector<SkyVertex> sky_shell_mesh(const SkyShell& shell, const SkyCluster& cluster);

}  // namespace qz::formats
