// A little-endian byte writer for building test fixtures in code.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

namespace qz::formats::test {

// Writes `v` little-endian at `at`, growing `bytes` with zeros when it is
// shorter: patching a word into a fixture built elsewhere.
inline void put_u32_le(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    // The buffer only ever grows here: a word at 4 in a 6-byte buffer extends it to 8, while a
    // longer buffer keeps its size and the bytes around the word.
    if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
    for (size_t k = 0; k < 4; ++k) bytes[at + k] = uint8_t(v >> (8 * k));
}

// The chained calls append at the end and return the writer; the `put_` calls patch an absolute
// position and return nothing. Both work on the same `bytes`, so a patch past the end also moves
// the place where the next append lands.
struct ByteWriter {
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    ByteWriter& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first, so 0x1234 becomes 34 12; `u32` sends its low half through here first and so
    // keeps the same order.
    ByteWriter& u16(uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
    ByteWriter& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    ByteWriter& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteWriter& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    ByteWriter& raw(std::span<const uint8_t> b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& raw(std::initializer_list<uint8_t> b) { return raw(std::span<const uint8_t>(b.begin(), b.size())); }
    ByteWriter& zeros(size_t n) {
        bytes.resize(bytes.size() + n, 0);
        return *this;
    }
    // Pads with zeros up to a multiple of `align`.
    ByteWriter& align(size_t align) {
        while (bytes.size() % align) bytes.push_back(0);
        return *this;
    }
    // A minimum size, not an exact one: a buffer already longer than `n` is left uncut.
    ByteWriter& pad_to(size_t n) {
        if (bytes.size() < n) bytes.resize(n, 0);
        return *this;
    }
    void put_u8(size_t at, uint8_t v) {
        if (bytes.size() < at + 1) bytes.resize(at + 1, 0);
        bytes[at] = v;
    }
    void put_u16(size_t at, uint16_t v) {
        put_u8(at, v & 0xff);
        put_u8(at + 1, v >> 8);
    }
    void put_u32(size_t at, uint32_t v) { put_u32_le(bytes, at, v); }
    void put_i32(size_t at, int32_t v) { put_u32(at, static_cast<uint32_t>(v)); }
    void put_f32(size_t at, float v) { put_u32(at, std::bit_cast<uint32_t>(v)); }
    void put_raw(size_t at, std::span<const uint8_t> b) {
        // `b` must not view this writer's own `bytes`, since growing may move them before the
        // copy.
        if (bytes.size() < at + b.size()) bytes.resize(at + b.size(), 0);
        std::memcpy(bytes.data() + at, b.data(), b.size());
    }
};

}  // namespace qz::formats::test
