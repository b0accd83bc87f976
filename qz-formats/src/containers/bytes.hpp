// Checked reads out of byte buffers. Every reader of the disc's formats takes
// its values through these, so a short or damaged file ends in a FormatError
// that the caller can print, never in a fault.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/src/result.hpp"

namespace qz::formats {

using Bytes = std::span<const uint8_t>;

// An allocator whose default construction leaves a trivial value unset: a
// vector through it grows without filling the new elements, for a writer that
// sets every one of them before it is read.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const UnsetAllocator&, const UnsetAllocator&) noexcept { return true; }
};

// Bytes made by a writer that fills them in whole (the unpacker, a file read):
// `ByteBuffer b(n)` and `resize` leave the new bytes unset, so every byte must
// be written before it is read; `ByteBuffer(n, 0)` gives zeros.
using ByteBuffer = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

// The same bytes as a plain byte vector, element by element.
inline bool operator==(const ByteBuffer& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The error value of every format reader: a range failure, or a message.
struct FormatError {
    // Range form: `label` is a short static text; all sizes are byte counts.
    const char* label = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t available = 0;
    // Message form, used when label is null.
    std::string text;

    static FormatError range(const char* label, uint64_t offset, uint64_t size, uint64_t available) {
        return FormatError{label, offset, size, available, {}};
    }
    static FormatError msg(std::string text) { return FormatError{nullptr, 0, 0, 0, std::move(text)}; }

    bool is_range() const { return label != nullptr; }
    // "read out of bounds for u32 at 0x8 (+0x4) in a 0xa-byte buffer", or the text.
    std::string message() const;
    bool operator==(const FormatError&) const;
};

// The message, so that test failures and logs show the error readably.
std::ostream& operator<<(std::ostream& os, const FormatError& e);

template <class T>
using FResult = Result<T, FormatError>;

// The shared bounds rule: fails when offset > available or available - offset < size.
inline bool in_bounds(uint64_t available, uint64_t offset, uint64_t size) {
    return offset <= available && available - offset >= size;
}

inline FResult<void> check_range(Bytes buf, uint64_t offset, uint64_t size, const char* label) {
    if (!in_bounds(buf.size(), offset, size)) return FormatError::range(label, offset, size, buf.size());
    return {};
}

// Little-endian loads from memory already known to hold the bytes (a view
// that a checked read returned, or a fixed-size record).
inline uint16_t load_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t load_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Stores a little-endian word into a buffer already known to hold it.
inline void store_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The word at `at` of a buffer that the caller sized to hold it; a word past
// the end is a programming error and stops the program.
void set_u32(std::vector<uint8_t>& b, uint64_t at, uint32_t v);

inline FResult<uint8_t> read_u8_at(Bytes buf, uint64_t offset) {
    if (!in_bounds(buf.size(), offset, 1)) return FormatError::range("u8", offset, 1, buf.size());
    return buf[offset];
}

inline FResult<uint16_t> read_u16_at(Bytes buf, uint64_t offset) {
    if (!in_bounds(buf.size(), offset, 2)) return FormatError::range("u16", offset, 2, buf.size());
    return static_cast<uint16_t>(buf[offset] | (buf[offset + 1] << 8));
}

inline FResult<uint32_t> read_u32_at(Bytes buf, uint64_t offset) {
    if (!in_bounds(buf.size(), offset, 4)) return FormatError::range("u32", offset, 4, buf.size());
    return static_cast<uint32_t>(buf[offset]) | (static_cast<uint32_t>(buf[offset + 1]) << 8) |
           (static_cast<uint32_t>(buf[offset + 2]) << 16) | (static_cast<uint32_t>(buf[offset + 3]) << 24);
}

// Signed and float fields: the unsigned read of their width, reinterpreted.
inline FResult<int32_t> read_i32_at(Bytes buf, uint64_t offset) {
    QZ_TRY(uint32_t v, read_u32_at(buf, offset));
    return static_cast<int32_t>(v);
}
inline FResult<int16_t> read_i16_at(Bytes buf, uint64_t offset) {
    QZ_TRY(uint16_t v, read_u16_at(buf, offset));
    return static_cast<int16_t>(v);
}

inline FResult<Bytes> sub_slice(Bytes buf, uint64_t offset, uint64_t length, const char* label) {
    if (!in_bounds(buf.size(), offset, length)) return FormatError::range(label, offset, length, buf.size());
    return buf.subspan(offset, length);
}

// A copy of N bytes (the formats use groups of 4, 16, 32 and 64).
template <size_t N>
FResult<std::array<uint8_t, N>> read_bytes_at(Bytes buf, uint64_t offset, const char* label) {
    if (!in_bounds(buf.size(), offset, N)) return FormatError::range(label, offset, N, buf.size());
    std::array<uint8_t, N> out;
    std::memcpy(out.data(), buf.data() + offset, N);
    return out;
}

// `count` records of sizeof(T) bytes copied into a new, suitably aligned array.
// The size is computed in 64 bits with an overflow check before the range check.
template <class T>
    requires std::is_trivially_copyable_v<T>
FResult<std::vector<T>> read_pod_array(Bytes buf, uint64_t offset, uint64_t count, const char* label) {
    constexpr uint64_t s = sizeof(T);
    if (count != 0 && count > UINT64_MAX / s) return FormatError::range(label, offset, UINT64_MAX, buf.size());
    const uint64_t size = count * s;
    if (!in_bounds(buf.size(), offset, size)) return FormatError::range(label, offset, size, buf.size());
    std::vector<T> out(count);
    if (size) std::memcpy(out.data(), buf.data() + offset, size);
    return out;
}

// One named block of a level core: a name and a byte range inside the core data.
struct CoreBlock {
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The first block called `name`, sliced out of the core data. "sky" is optional
// (an empty result); the other known blocks give their "has no ... block" message.
// A block that the index places outside the core data is an error that says so.
FResult<std::optional<Bytes>> find_core_block(std::span<const CoreBlock> blocks, Bytes core, std::string_view name);

// Record tables read field by field; the first failed read fails the whole table.
struct FloatTwoWords {
    uint32_t f;  // raw bits of an IEEE single
    uint32_t a;
    uint32_t b;
};
FResult<std::vector<FloatTwoWords>> read_float_two_words_table(Bytes buf, uint64_t offset, uint64_t count);
// The second game's header sector table: entries of four u32 from byte 8, as bytes.
FResult<std::vector<std::array<uint64_t, 4>>> read_sector_table(Bytes buf, uint64_t count);
// Checks that each 128-byte shape record's word at +144 from the record is readable.
FResult<void> check_128_byte_records(Bytes buf, uint64_t base, uint64_t count);

// The optional 80-byte block behind a 28-byte header (offset word at +20).
struct OptionalBlock80 {
    uint32_t index = 0;
    std::array<uint8_t, 80> bytes{};
};
std::optional<OptionalBlock80> read_optional_block80(Bytes buf, uint64_t header_offset, uint32_t index);

}  // namespace qz::formats
