// Little-endian byte building for the fixture writers: values are put at a
// position (the buffer grows with zeros as needed) or appended at the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace qz::formats::testing {

// `n` bytes counting up from `seed`: content that shows where a view points.
inline std::vector<uint8_t> counting_bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
    return v;
}

class ByteBuilder {
public:
    ByteBuilder() = default;
    explicit ByteBuilder(size_t size) : bytes_(size, 0) {}

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

    ByteBuilder& resize(size_t n) {
        bytes_.resize(n, 0);
        return *this;
    }
    // Pads with zeros up to a multiple of `n`.
    ByteBuilder& align(size_t n) {
        if (n && bytes_.size() % n) bytes_.resize(bytes_.size() + n - bytes_.size() % n, 0);
        return *this;
    }

    ByteBuilder& put_u8(size_t at, uint8_t v) { return put_le(at, v, 1); }
    ByteBuilder& put_u16(size_t at, uint16_t v) { return put_le(at, v, 2); }
    ByteBuilder& put_u32(size_t at, uint32_t v) { return put_le(at, v, 4); }
    ByteBuilder& put_i16(size_t at, int16_t v) { return put_le(at, static_cast<uint16_t>(v), 2); }
    ByteBuilder& put_i32(size_t at, int32_t v) { return put_le(at, static_cast<uint32_t>(v), 4); }
    ByteBuilder& put_u64(size_t at, uint64_t v) { return put_le(at, v, 8); }
    ByteBuilder& put_f32(size_t at, float v) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        return put_u32(at, w);
    }
    ByteBuilder& put_bytes(size_t at, std::span<const uint8_t> b) {
        grow(at + b.size());
        if (!b.empty()) std::memcpy(bytes_.data() + at, b.data(), b.size());
        return *this;
    }
    ByteBuilder& put_text(size_t at, std::string_view s) {
        return put_bytes(at, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    }

    // Appends and returns the position written.
    size_t add_u8(uint8_t v) { return add([&](size_t at) { put_u8(at, v); }); }
    size_t add_u16(uint16_t v) { return add([&](size_t at) { put_u16(at, v); }); }
    size_t add_u32(uint32_t v) { return add([&](size_t at) { put_u32(at, v); }); }
    size_t add_bytes(std::span<const uint8_t> b) { return add([&](size_t at) { put_bytes(at, b); }); }

private:
    void grow(size_t end) {
        if (bytes_.size() < end) bytes_.resize(end, 0);
    }
    ByteBuilder& put_le(size_t at, uint64_t v, size_t n) {
        grow(at + n);
        for (size_t i = 0; i < n; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    template <class F>
    size_t add(F&& f) {
        const size_t at = bytes_.size();
        f(at);
        return at;
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace qz::formats::testing
