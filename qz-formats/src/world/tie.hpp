// Ties, the level's instanced static objects: the packets that the vector unit
// turned into GS triangle strips, the classes with their three levels of
// detail, the placed instances, and the small vertex decoders and sway
// function that the tie and shrub renderers share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/containers/raw_record.hpp"

namespace qz::formats {

namespace detail {

// The class block that a class table entry names: the first block whose name
// begins with `prefix` (the bare prefix itself included), at the entry's offset.
const CoreBlock* class_block(std::span<const CoreBlock> blocks, std::string_view prefix, uint64_t offset);

// Every class of a core class table whose offset (i32 at 0) is at least 1,
// parsed from its named block; errors name the class ("tie class 7: ...").
template <class Class, class Entry, class Parse>
FResult<std::vector<Class>> load_classes(std::span<const Entry> entries, std::span<const CoreBlock> blocks,
                                         Bytes core, std::string_view prefix, std::string_view kind,
                                         const char* blob_label, Parse parse) {
    std::vector<Class> out;
    for (const Entry& e : entries) {
        const int32_t offset = e.i32(0), id = e.i32(4);
        if (offset < 1) continue;
        const CoreBlock* block = class_block(blocks, prefix, static_cast<uint64_t>(offset));
        if (!block) return FormatError::msg(fmt::format("{} {}: no core block", kind, id));
        QZ_TRY(Bytes blob, sub_slice(core, block->offset, block->size, blob_label));
        FResult<Class> parsed = parse(blob);
        if (!parsed.ok()) return FormatError::msg(fmt::format("{} {}: {}", kind, id, parsed.error().message()));
        Class c = std::move(parsed).value();
        c.table_entry = e;
        c.class_id = id;
        out.push_back(std::move(c));
    }
    return out;
}

// An instance section of the gameplay file: its offset is the word at
// `word_at` (0: no section), then a count, 12 bytes, and the records from 16.
template <class T>
FResult<std::vector<T>> read_instance_section(Bytes gameplay, uint64_t word_at, const char* section_label,
                                              const char* count_message, const char* records_label) {
    QZ_TRY(uint32_t offset, read_u32_at(gameplay, word_at));
    if (offset == 0) return std::vector<T>{};
    if (offset > gameplay.size()) return FormatError::range(section_label, offset, 0, gameplay.size());
    const Bytes section = gameplay.subspan(offset);
    QZ_TRY(uint32_t count, read_u32_at(section, 0));
    if (count > 100000) return FormatError::msg(count_message);
    const uint64_t size = uint64_t{count} * sizeof(T);
    if (section.size() < 16 || !in_bounds(section.size(), 16, size))
        return FormatError::range(records_label, 16, size, section.size());
    return read_pod_array<T>(section, 16, count, records_label);
}

}  // namespace detail

// One 16-byte entry of a level of detail's packet table.
struct TiePacketHeader {
    std::array<uint8_t, 16> bytes{};

    int32_t packet_offset() const { return static_cast<int32_t>(load_le32(&bytes[0])); }
    uint16_t shader_count() const { return load_le16(&bytes[4]); }
    uint8_t control_qwords() const { return bytes[7]; }
    uint8_t vertex_qwords_offset() const { return bytes[8]; }
    uint8_t vert_size() const { return bytes[9]; }
    uint8_t colour_qwords_offset() const { return bytes[10]; }
    uint8_t colour_words() const { return bytes[11]; }
    uint8_t slot_table_qwords_offset() const { return bytes[12]; }
    uint8_t slot_table_qwords() const { return bytes[13]; }
};

struct TieUnpackHeader {
    std::array<uint8_t, 12> bytes{};

    bool dinky_single_only() const { return bytes[0] != 0; }
    bool no_fat() const { return bytes[1] != 0; }
    uint8_t strip_count() const { return bytes[3]; }
    uint8_t dinky_single_marker() const { return bytes[4]; }
    uint8_t dinky_double_marker() const { return bytes[5]; }
    uint8_t fat_single_marker() const { return bytes[6]; }
    uint8_t fat_double_marker() const { return bytes[7]; }
    uint8_t dinky_count() const { return bytes[10]; }
    uint8_t fat_count() const { return bytes[11]; }
};

// One stored vertex in a uniform form: dinky vertices first, then fat ones.
struct TieVertex {
    std::array<int16_t, 3> position{};
    std::array<int16_t, 3> delta{};      // morph delta (zero for dinky vertices)
    std::array<uint16_t, 3> texture{};   // s, t and a third value
    uint16_t gs_slot = 0;
    uint16_t gs_slot_2 = 0;              // 0 for a single-write vertex
    std::array<uint8_t, 3> slots{};      // light slot, morph slot 0, morph slot 1
    uint8_t fat = 0;
    friend bool operator==(const TieVertex&, const TieVertex&) = default;
};
static_assert(sizeof(TieVertex) == 26);

struct TieStrip {
    std::vector<uint16_t> vertices;  // indices into the packet's vertices
    uint8_t texture = 0;
    uint8_t winding = 0;
};

struct TiePacket {
    TiePacketHeader header;
    std::array<int32_t, 4> ad_gif_dest{};
    std::array<int32_t, 4> ad_gif_src{};
    TieUnpackHeader unpack;
    std::vector<std::array<uint8_t, 4>> strip_entries;
    std::vector<std::array<uint8_t, 16>> dinky;
    std::vector<std::array<uint8_t, 24>> fat;
    std::vector<uint8_t> colour_a;
    std::vector<uint8_t> colour_b;
    std::vector<uint8_t> slot_table;
    std::vector<TieVertex> vertices;
    std::vector<TieStrip> strips;
};

// Three vertex numbers and the strip's texture number.
using TieTriangle = std::array<uint16_t, 4>;

// Decodes one packet of a class (`packed`: the packed class layout).
FResult<TiePacket> read_tie_packet(Bytes class_bytes, uint64_t table_offset, const TiePacketHeader& header,
                                   bool packed);
std::vector<TieTriangle> tie_packet_triangles(const TiePacket& packet);

// The class header in the 128-byte form the reader keeps (packed classes
// are assembled into it).
struct TieClassHeader {
    std::array<uint8_t, 128> bytes{};

    int32_t packet_table(size_t lod) const { return static_cast<int32_t>(load_le32(&bytes[4 * lod])); }
    uint32_t normals_offset() const { return load_le32(&bytes[12]); }
    float lod_distance(size_t k) const;
    uint8_t packet_count(size_t lod) const { return bytes[32 + lod]; }
    uint8_t ad_gif_count() const { return bytes[35]; }
    uint32_t ad_gif_offset() const { return load_le32(&bytes[44]); }
    std::array<uint32_t, 4> bsphere_bits() const;  // centre x, y, z and radius
    uint32_t scale_bits() const { return load_le32(&bytes[64]); }
    float scale() const;
};

struct TieClass {
    TieClassHeader header;
    std::vector<uint8_t> header_extension;            // bytes 128 up to the first packet table
    std::vector<std::array<int16_t, 4>> normals;      // 64 in the full layout, none when packed
    std::array<std::vector<TiePacket>, 3> packets;    // per level of detail
    std::vector<std::array<uint8_t, 80>> ad_gifs;
    Record32 table_entry;                             // set by the class loader
    int32_t class_id = 0;
};

FResult<TieClass> read_tie_class(bool packed, Bytes class_bytes);
// Every class of the core's tie class table whose offset is at least 1; the
// second-game flag of the header selects the packed layout.
FResult<std::vector<TieClass>> read_tie_classes(const CoreHeader& header, Bytes core);

struct TieInstance {
    int32_t o_class = 0;
    uint32_t draw_distance = 0;
    uint32_t stored_8 = 0;
    int32_t occlusion_index = 0;
    std::array<float, 16> matrix{};  // groups 0-2 the axis vectors, group 3 the translation
    std::array<uint16_t, 64> ambient_rgba5551{};
    int32_t directional_lights = 0;  // low 16 bits: the light word
    int32_t uid = 0;
    std::array<uint32_t, 2> stored_216{};
};
static_assert(sizeof(TieInstance) == 224);

// The gameplay file's tie instance section (offset word at byte 52).
FResult<std::vector<TieInstance>> read_tie_instances(Bytes gameplay);

// The second game's 96-byte instance records, converted one at a time.
struct Kep2TieInstances {
    Bytes section;
    uint32_t next = 0;
    uint32_t count = 0;
    std::optional<FormatError> error;
};
std::optional<TieInstance> kep2_tie_instance(Kep2TieInstances& it);
std::vector<TieInstance> kep2_collect_tie_instances(Kep2TieInstances& it);

// Per-instance sway; nothing when the mode is 0 or the instance is too far.
std::optional<std::pair<float, float>> tie_sway(int16_t mode, uint32_t time, uint32_t phase,
                                                const std::array<float, 3>& offset);
// The shrub variant: the time is used unshifted.
std::optional<std::pair<float, float>> shrub_sway(int16_t mode, uint32_t time, uint32_t phase,
                                                  const std::array<float, 3>& offset);

// Positions at a class scale: each value times (scale / 1024).
std::array<float, 3> decode_vertex_i16(const std::array<int16_t, 3>& position, float scale);
std::array<float, 3> tie_vertex_delta(const TieVertex& v, float scale);
std::array<float, 2> tie_vertex_st(const TieVertex& v);

}  // namespace qz::formats
