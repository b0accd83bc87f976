// Test-side writers for the world formats: a little-endian byte builder and
// builders of the blocks that the world readers take apart (tie packets and
// classes, shrub packets, tfrag blocks, skies, overlays ...). Every fixture in
// the world tests is made with these, never taken from a disc.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"

namespace qz::formats::world_test {

using test::ByteWriter;

inline uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// An instance matrix (column-major) that moves by (10, 20, 30) and turns nothing.
inline constexpr std::array<float, 16> kMovedBy10_20_30 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};

// A decompressed gameplay file: a header of section offsets (`header_bytes`
// long, zero = absent) and the given sections, each placed at a 16-byte
// boundary with its offset written at the given header byte.
struct GameplaySection {
    size_t header_byte;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> gameplay_file(std::initializer_list<GameplaySection> sections, size_t header_bytes = 160);

// A section of `count` fixed-size records: u32 count, 12 zero bytes, records.
std::vector<uint8_t> counted_section(uint32_t count, std::span<const uint8_t> records);

// ---- Tie packets and classes -------------------------------------------------

// A packet described the way the vector unit saw it: vertex phases and the
// strips that read them. The writer lays out the GS packet (ad-gif blocks of 6
// qwords, a GIF tag and 3 qwords a strip vertex), gives each vertex the slots
// its strip uses, and sets the phase markers; single-write vertices must be
// used once and double-write ones twice for the packet to be valid.
struct TieStripSpec {
    std::vector<uint16_t> vertices;  // numbers in the packet's vertex order
    uint8_t winding = 0;
    int texture_before = -1;         // an ad-gif block with this texture before the strip
                                     // (the first strip always gets one, texture 0 by default)
};
struct TiePacketSpec {
    size_t dinky_single = 0;  // 0, or at least 4
    size_t dinky_double = 0;  // 0 (single-only), or at least 3
    size_t fat_single = 0;    // fat vertices: none, or at least 1 single and 1 double
    size_t fat_double = 0;
    std::vector<TieStripSpec> strips;
};
struct BuiltTiePacket {
    std::vector<uint8_t> bytes;  // the packet alone, starting at its ad_gif_dest
    std::array<uint8_t, 16> header{};
};
// Vertex v has position (v, 2v, 3v), fat ones delta (-v, 1, 0), texture
// (64v, 128v, 7); colour bytes: dinky i light slot 10 + i, fat j (20 + j, 30 + j, 40 + j).
BuiltTiePacket build_tie_packet(const TiePacketSpec& spec);
// Offsets inside a built packet, for tests that damage one field.
inline constexpr size_t kTieUnpackAt = 32;
inline constexpr size_t kTieStripsAt = 44;

struct TieClassSpec {
    bool packed = false;
    std::array<std::vector<BuiltTiePacket>, 3> lods;
    size_t extension_bytes = 16;  // between the header and the first packet table
    uint8_t ad_gifs = 0;
    std::array<float, 4> bsphere{1, 2, 3, 4};
    float scale = 1.0f;
};
std::vector<uint8_t> build_tie_class(const TieClassSpec& spec);

// A 224-byte tie instance record.
std::vector<uint8_t> tie_instance_record(int32_t o_class, const std::array<float, 16>& matrix, uint16_t light_word,
                                         uint16_t ambient = 0);

// ---- VIF lists and tfrag blocks -----------------------------------------------

// An unpack of `num` elements (0 meaning 256) in `format` (the low four bits
// of the command) with the immediate `imm`, its data padded to 4 bytes.
void vif_unpack_at(ByteWriter& w, uint8_t format, uint8_t num, uint16_t imm, std::span<const uint8_t> data);
void vif_strow(ByteWriter& w, const std::array<uint32_t, 4>& row);

struct TfragVuSpec {
    std::array<uint16_t, 4> morph_sizes{};
    uint16_t position_address = 0x10;
    uint16_t vertex_info_a = 0x80;
    uint16_t vertex_info_b = 0x90;
    uint16_t index_address = 0x180;
    std::array<uint16_t, 4> morph_addresses{0x200, 0x210, 0x220, 0x230};
    uint16_t strip_address = 0x1c0;
};
// The V4_16 unpack (USN set, address 0) that carries the VU header.
void tfrag_vu_header(ByteWriter& w, const TfragVuSpec& vu);

struct TfragSpec {
    // VIF lists: common, LOD 2, LOD 1, LOD 0 first and second piece (each padded to 16 bytes).
    std::array<std::vector<uint8_t>, 5> lists;
    std::vector<uint32_t> rgba;  // padded to whole qwords with zero colours
    std::array<int32_t, 4> origin{};
    std::vector<std::array<uint16_t, 4>> lights;
    size_t mspheres = 0;
    // The header's bounding sphere as four floats; without it a byte pattern.
    std::optional<std::array<float, 4>> bounds;
    uint8_t light_selector = 0;
    uint8_t occlusion_key = 0;
    // The bounding cube's eight corners; without it a fixed pattern.
    std::optional<std::array<std::array<int16_t, 4>, 8>> cube;
};
// Fragment table at byte 16; each fragment's data (lists, colours, origin,
// lights, spheres, cube) follows the table. The block header's float at
// byte 8 is the level's LOD scale.
std::vector<uint8_t> build_tfrag_block(const std::vector<TfragSpec>& fragments, float lod_scale = 0.0f);
inline constexpr size_t kTfragTableAt = 16;
// A fragment whose lists exercise every unpack the reader keeps (morph sizes
// {2, 1, 1, 1}; positions (k, 10k, -k) and vertex info (100k, 200k,
// 2 (k mod 7), 2k) for k = 0 .. 6 spread over the common, LOD 1 and both
// LOD 0 lists; the common list's STROW is a scale row, the LOD 1 list's the
// origin (7, 8, 9, 10)).
TfragSpec rich_tfrag_fragment();

// ---- Shrub packets and classes --------------------------------------------------

// A packet described by its primitives: each draws `vertices` fresh vertices
// (numbered in primitive order) with the given type, and a primitive with
// `new_block` set is preceded by an ad-gif block of its texture slot. The
// writer lays out the vector unit's output buffer in drawing order, fills the
// input buffer model and sets the stop flag so that exactly these vertices
// are drawn (at least 6 in all).
struct ShrubPrimSpec {
    uint8_t type = 4;
    size_t vertices = 3;
    uint8_t texture = 0;
    bool new_block = true;
};
struct ShrubInput {
    std::vector<std::array<uint32_t, 4>> qwords;  // from input qword 0
    size_t vertex_table = 0;
    size_t vertex_count = 0;
};
// Vertex v: position (v, -v, 2v), texture (64v, 32v), third word 0x1234, normal v % 24.
ShrubInput shrub_input(const std::vector<ShrubPrimSpec>& prims);
// The three unpacks (header, tags and blocks as V4_32; both vertex parts as
// V4_16, the second with USN set), after a STCYCL, a STMOD and a NOP.
std::vector<uint8_t> shrub_vif_list(const ShrubInput& input);

struct ShrubClassSpec {
    std::vector<std::vector<uint8_t>> packets;  // VIF lists
    bool billboard = false;
    float scale = 1.0f;
    std::array<float, 4> bsphere{1, 2, 3, 4};
};
std::vector<uint8_t> build_shrub_class(const ShrubClassSpec& spec);
// A 112-byte shrub instance record.
std::vector<uint8_t> shrub_instance_record(int32_t o_class, const std::array<float, 16>& matrix,
                                           const std::array<uint32_t, 3>& colour, uint16_t light_word);

// ---- Skies ------------------------------------------------------------------------

struct SkyClusterSpec {
    std::vector<std::array<int16_t, 4>> vertices;  // x, y, z, alpha word
    std::vector<uint32_t> entries;                 // s | t << 16, or an RGBA colour
    std::vector<std::array<uint8_t, 4>> faces;
};
struct SkyShellSpec {
    uint32_t flags = 0;
    std::vector<SkyClusterSpec> clusters;
};
struct SkyTextureSpec {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;  // 1024 bytes
};
struct SkySpec {
    std::vector<SkyShellSpec> shells;
    std::vector<SkyTextureSpec> textures;
    std::vector<uint8_t> fx;
};
// Header, effects list, texture definitions, texture data (each texture's
// palette then its pixels, from the texture data offset), then each shell with
// its cluster headers and the clusters' arrays (vertices, entries, faces).
std::vector<uint8_t> build_sky(const SkySpec& spec);

// ---- Console memory for the overlay readers --------------------------------------

// Sections of console memory filled by address, written out as a level overlay.
class ConsoleMemory {
public:
    // A section of `size` bytes of `fill` at console address `base`, in file
    // order; writes go to the first section that holds them.
    ConsoleMemory& section(uint32_t base, size_t size, uint8_t fill = 0);
    void put_u32(uint32_t address, uint32_t v);
    void put_u16(uint32_t address, uint16_t v);
    void put_f32(uint32_t address, float v);
    void put_bytes(uint32_t address, std::span<const uint8_t> bytes);
    std::vector<uint8_t> overlay() const;

private:
    uint8_t* at(uint32_t address, size_t n);
    struct Section {
        uint32_t base;
        std::vector<uint8_t> data;
    };
    std::vector<Section> sections_;
};

// ---- Fuzzing ------------------------------------------------------------------------

// Damages a valid fixture with the fuzzer's bytes: each 3-byte group writes
// its third byte at the position its first two give (modulo the size).
std::vector<uint8_t> damaged(std::vector<uint8_t> valid, const uint8_t* data, size_t size);
// Whole inputs of that form for a fixture, named "<name>-spread-ff" and
// "<name>-spread-00": 48 of its bytes, spread over the part the offsets
// reach, set to 0xff or to 0, so that a run damages every part of it from
// its start.
testing::FuzzSeeds damage_seeds(const std::string& name, std::span<const uint8_t> valid);

}  // namespace qz::formats::world_test
