// Shrubs, the level's small instanced plants: the packets that the vector
// unit turned into GS primitives (replayed here through models of its input
// and output buffers), the classes with their normals and billboards, the
// placed instances, and the billboard helpers of the shrub renderer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::formats {

struct ShrubVertex {
    std::array<int16_t, 3> position{};
    int16_t gs_slot = 0;               // the first of its three output qwords
    std::array<int16_t, 2> texture{};  // s, t in units of 1/4096
    uint16_t third = 0;
    uint8_t normal = 0;                // class normal (0-23) or palette index
    uint8_t stop = 0;
    friend bool operator==(const ShrubVertex&, const ShrubVertex&) = default;
};
static_assert(sizeof(ShrubVertex) == 16);

struct ShrubPrimitive {
    std::vector<uint16_t> vertices;
    uint8_t texture = 0;  // texture slot of the ad-gif block in force
    uint8_t type = 0;     // GS primitive type: 3 triangles, 4 triangle strip
};

struct ShrubPacket {
    std::vector<std::array<uint8_t, 16>> gif_tags;
    std::vector<std::array<uint8_t, 64>> ad_gifs;
    std::vector<std::array<uint16_t, 4>> part1;  // low halves of the four words
    std::vector<std::array<uint16_t, 4>> part2;
    std::vector<ShrubVertex> vertices;
    std::vector<ShrubPrimitive> primitives;
    int32_t table_offset = 0;
    int32_t table_size = 0;
    std::array<int32_t, 4> header{};  // texture, GIF tag and vertex counts, vertex table qword
};

// Replays one packet's VIF list.
FResult<ShrubPacket> read_shrub_packet(Bytes list);
// Three vertex numbers and the texture slot.
using ShrubTriangle = std::array<uint16_t, 4>;
std::vector<ShrubTriangle> shrub_packet_triangles(const ShrubPacket& packet);

struct ShrubClassHeader {
    std::array<uint8_t, 64> bytes{};

    std::array<uint32_t, 4> bsphere_bits() const;
    float mip_distance() const;
    uint16_t mode_bits() const { return load_le16(&bytes[20]); }
    int32_t billboard_offset() const { return static_cast<int32_t>(load_le32(&bytes[28])); }
    uint32_t scale_bits() const { return load_le32(&bytes[32]); }
    float scale() const;
    uint16_t packet_count() const { return load_le16(&bytes[40]); }
    int32_t normals_offset() const { return static_cast<int32_t>(load_le32(&bytes[44])); }
};

struct ShrubBillboard {
    std::array<uint8_t, 64> bytes{};

    float fade_distance() const;
    float width() const;
    float height() const;
    float z_ofs() const;
    uint32_t tex1_k() const { return load_le32(&bytes[16]); }
    int32_t tex1_mmin() const { return static_cast<int32_t>(load_le32(&bytes[20])); }
};

struct ShrubClass {
    ShrubClassHeader header;
    std::vector<ShrubPacket> packets;
    std::vector<std::array<int16_t, 4>> normals;  // 24
    std::optional<ShrubBillboard> billboard;
    Record48 table_entry;  // set by the class loader
    int32_t class_id = 0;
};

FResult<ShrubClass> read_shrub_class(Bytes class_bytes);
// Every class of the core's shrub class table whose offset is at least 1.
FResult<std::vector<ShrubClass>> read_shrub_classes(const CoreHeader& header, Bytes core);

struct ShrubInstance {
    int32_t o_class = 0;
    uint32_t draw_distance = 0;
    std::array<uint32_t, 2> stored_8{};
    std::array<float, 16> matrix{};
    std::array<uint32_t, 3> colour{};  // red, green and blue words
    uint32_t stored_92 = 0;
    uint32_t dir_lights = 0;  // low 16 bits: the light word
    std::array<uint32_t, 3> stored_100{};
};
static_assert(sizeof(ShrubInstance) == 112);

// The gameplay file's shrub instance section (offset word at byte 60).
FResult<std::vector<ShrubInstance>> read_shrub_instances(Bytes gameplay);

// Horizontal scale in the low 16 bits, vertical above, both in 1/4096.
uint32_t billboard_scale(const std::array<float, 16>& matrix);

// The billboard texture descriptor: width, height, mip level count, palette
// address and the addresses of mip levels 0 to 3 (256-byte GS blocks).
using BillboardTexture = std::array<int16_t, 8>;
struct BillboardRegisters {
    uint64_t tex1 = 0;
    uint64_t tex0 = 0;
    uint64_t miptbp1 = 0;
};
BillboardRegisters billboard_gs_registers(const ShrubBillboard& billboard, const BillboardTexture& texture,
                                          int32_t texture_base);

// Texture coordinates of a shrub vertex.
std::array<float, 2> shrub_vertex_st(const ShrubVertex& v);

}  // namespace qz::formats
