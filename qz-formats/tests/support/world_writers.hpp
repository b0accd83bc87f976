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

}  // namespace qz::formats::world_test
