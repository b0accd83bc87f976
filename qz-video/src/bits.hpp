// Bit reading over a video elementary stream, most significant bit first, and
// the byte-aligned start-code scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qz::video {

// The top n (0 to 32) bits of the 8 bytes from byte bit_pos / 8, read as a
// big-endian 64-bit value shifted left by bit_pos % 8. Bytes past the end read
// as zero, so reading past the end yields zero bits.
uint32_t peek_bits(std::span<const uint8_t> data, uint64_t bit_pos, unsigned n);

// A cursor over the stream's bits.
struct BitReader {
    std::span<const uint8_t> data;
    uint64_t pos = 0;  // in bits

    uint32_t peek(unsigned n) const { return peek_bits(data, pos, n); }
    uint32_t read(unsigned n) {
        uint32_t v = peek_bits(data, pos, n);
        pos += n;
        return v;
    }
    bool flag() { return read(1) != 0; }
    void skip(unsigned n) { pos += n; }
    uint64_t byte_pos() const { return pos / 8; }
    // Whether the cursor has gone beyond the end of the stream.
    bool past_end() const { return pos > uint64_t{data.size()} * 8; }
};

// The position of the next 00 00 01 prefix at or after byte `from`, or none
// when fewer than three bytes are left without one. The value byte after the
// prefix may lie past the end (the caller checks).
std::optional<std::size_t> find_start_code(std::span<const uint8_t> data, std::size_t from);

}  // namespace qz::video
