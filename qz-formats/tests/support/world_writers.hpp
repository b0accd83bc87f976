// Test-side writers for the world formats: a little-endian byte builder and
// builders of the blocks that the world readers take apart (tie packets and
// classes, shrub packets, tfrag blocks, skies, overlays ...). Every fixture in
// the world tests is made with these, never taken from a disc.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace qz::formats::world_test {

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    ByteWriter& u8(uint32_t v) { return raw({static_cast<uint8_t>(v)}); }
    ByteWriter& u16(uint32_t v) { return raw({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    ByteWriter& u32(uint32_t v) {
        return raw({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)});
    }
    ByteWriter& i16(int32_t v) { return u16(static_cast<uint32_t>(v)); }
    ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteWriter& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    ByteWriter& zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    ByteWriter& fill(size_t n, uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    ByteWriter& raw(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    ByteWriter& append(std::span<const uint8_t> b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& pad_to(size_t n) {
        if (bytes.size() < n) bytes.resize(n, 0);
        return *this;
    }
    ByteWriter& align(size_t a) { return pad_to((bytes.size() + a - 1) / a * a); }

    // Overwrites already written bytes (grows the buffer when needed).
    void put_u8(size_t at, uint32_t v) { put(at, {static_cast<uint8_t>(v)}); }
    void put_u16(size_t at, uint32_t v) { put(at, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    void put_u32(size_t at, uint32_t v) {
        put(at, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)});
    }
    void put_f32(size_t at, float v) { put_u32(at, std::bit_cast<uint32_t>(v)); }
    void put_bytes(size_t at, std::span<const uint8_t> b) {
        if (bytes.size() < at + b.size()) bytes.resize(at + b.size(), 0);
        std::memcpy(bytes.data() + at, b.data(), b.size());
    }

private:
    void put(size_t at, std::initializer_list<uint8_t> b) {
        put_bytes(at, std::span<const uint8_t>(b.begin(), b.size()));
    }
};

inline uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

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

}  // namespace qz::formats::world_test
