/*
 * Reads bits and finds start codes without going past the end of the data.
 */
#include "qz-video/src/bits.hpp"

#include <cstring>

namespace qz::video {

uint32_t peek_bits(std::span<const uint8_t> data, uint64_t bit_pos, unsigned n) {
    // Without this the last shift would be by 64, which is undefined.
    if (n == 0) return 0;
    const uint64_t byte = bit_pos / 8;
    uint64_t word = 0;
    if (byte + 8 <= data.size()) {
        uint8_t raw[8];
        std::memcpy(raw, data.data() + byte, 8);
        for (uint8_t b : raw) word = (word << 8) | b;
    } else {
        for (uint64_t i = 0; i < 8; ++i) {
            const uint64_t at = byte + i;
            word = (word << 8) | (at < data.size() ? data[at] : 0u);
        }
    }
    // At most 7 bits are lost here, leaving 57, enough for the 32 a caller may ask for.
    word <<= bit_pos % 8;
    return static_cast<uint32_t>(word >> (64 - n));
}

std::optional<std::size_t> find_start_code(std::span<const uint8_t> data, std::size_t from) {
    const std::size_t n = data.size();
    std::size_t i = from;
    // Testing i < n first keeps the unsigned n - i from wrapping.
    while (i < n && n - i >= 3) {
        const uint8_t third = data[i + 2];
        if (third > 1) {
            i += 3;  // no prefix can start at i, i + 1 or i + 2
            continue;
        }
        if (third == 1 && data[i] == 0 && data[i + 1] == 0) return i;
        ++i;
    }
    return std::nullopt;
}

}  // namespace qz::video
