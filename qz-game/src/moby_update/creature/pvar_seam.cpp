/*
 * Builds little-endian words from the private-variable bytes of a table slot and stores them back
 * the same way. The sized reads and writes go through one read loop and one write loop, and both
 * loops check offset and bounds for each byte they touch.
 */
#include "qz-game/src/moby_update/creature/pvar_seam.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game::pvar_seam {
namespace {

// The byte at the lowest address lands in the lowest bits: bytes 0x34, 0x12 with n = 2 give
// 0x1234. The result has 64 bits, so n must not exceed 8.
uint64_t read_le(const MobyArray& table, uint64_t slot, uint64_t offset, uint64_t n) {
    const std::vector<uint8_t>& block = table[slot].pvars;
    uint64_t v = 0;
    for (uint64_t i = 0; i < n; ++i) v |= uint64_t{qz::at(block, strict_add(offset, i))} << (8 * i);
    return v;
}

void write_le(MobyArray& table, uint64_t slot, uint64_t offset, uint64_t n, uint64_t v) {
    read_le(table, slot, offset, n);  // the whole range is checked before a byte is written
    std::vector<uint8_t>& block = table[slot].pvars;
    for (uint64_t i = 0; i < n; ++i) qz::at(block, strict_add(offset, i)) = wrapping_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The read is made for its bounds checks and its value is dropped; n = 0 still indexes the slot.
void check(const MobyArray& table, uint64_t slot, uint64_t offset, uint64_t n) { read_le(table, slot, offset, n); }

uint8_t read_u8(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return wrapping_cast<uint8_t>(read_le(table, slot, offset, 1));
}
uint16_t read_u16(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return wrapping_cast<uint16_t>(read_le(table, slot, offset, 2));
}
uint32_t read_u32(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return wrapping_cast<uint32_t>(read_le(table, slot, offset, 4));
}
void write_u8(MobyArray& table, uint64_t slot, uint64_t offset, uint8_t value) { write_le(table, slot, offset, 1, value); }
void write_u16(MobyArray& table, uint64_t slot, uint64_t offset, uint16_t value) {
    write_le(table, slot, offset, 2, value);
}
void write_u32(MobyArray& table, uint64_t slot, uint64_t offset, uint32_t value) {
    write_le(table, slot, offset, 4, value);
}

}  // namespace qz::game::pvar_seam
