// A fixed-size record copied whole out of a file, with little-endian field
// reads by byte position. The tables of the level formats keep their records
// this way so that each consumer reads the fields it knows about.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::formats {

template <size_t N>
struct RawRecord {
    std::array<uint8_t, N> bytes{};

    // Field reads at a fixed position; the position is a compile-time layout
    // fact of the format, so an out-of-record position is a programming error.
    constexpr uint8_t u8(size_t at) const { return bytes.at(at); }
    constexpr uint16_t u16(size_t at) const {
        return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
    }
    constexpr int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    constexpr uint32_t u32(size_t at) const {
        return static_cast<uint32_t>(bytes.at(at)) | (static_cast<uint32_t>(bytes.at(at + 1)) << 8) |
               (static_cast<uint32_t>(bytes.at(at + 2)) << 16) | (static_cast<uint32_t>(bytes.at(at + 3)) << 24);
    }
    constexpr int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }

    friend constexpr bool operator==(const RawRecord&, const RawRecord&) = default;
};

using Record4 = RawRecord<4>;
using Record8 = RawRecord<8>;
using Record16 = RawRecord<16>;
using Record32 = RawRecord<32>;
using Record48 = RawRecord<48>;
using Record128 = RawRecord<128>;

}  // namespace qz::formats
