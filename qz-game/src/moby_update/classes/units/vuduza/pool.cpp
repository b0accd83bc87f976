/*
 * Decodes a range of 16-byte records into eight 16-bit values each; the read sizes the list and
 * the copy loop fills it.
 */
#include "qz-game/src/moby_update/classes/units/vuduza/pool.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

void vuduza_pool_copy_records(std::span<const uint8_t> bytes, uint64_t start, uint64_t end,
                              std::vector<PoolRecord>& out) {
    for (uint64_t k = start; k < end; ++k) {
        const uint64_t base = strict_mul(k, uint64_t{16});
        PoolRecord r{};
        for (uint64_t i = 0; i < 8; ++i) {
            const uint64_t at_byte = base + 2 * i;
            // The low byte comes first: bytes 34 12 (hex) give 0x1234.
            at(r, i) = static_cast<uint16_t>(uint16_t{at(bytes, at_byte)} | uint16_t{at(bytes, at_byte + 1)} << 8);
        }
        out.push_back(r);
    }
}

std::vector<PoolRecord> vuduza_pool_read_records(std::span<const uint8_t> bytes, uint64_t start, uint64_t end) {
    std::vector<PoolRecord> out;
    // Must precede the reserve: the counts are unsigned, so end - start would wrap to a huge size.
    if (end <= start) return out;
    out.reserve(end - start);
    vuduza_pool_copy_records(bytes, start, end, out);
    return out;
}

}  // namespace qz::game
