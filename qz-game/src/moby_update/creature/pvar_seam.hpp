// The private-variable reads and writes of the creature toolkit, until the
// moby runtime's own accessors exist: little-endian words of a slot's block,
// every byte of the range checked in order (an access past the block's end
// stops the program with the bounds message, as does a slot past the table).
// When the runtime's accessors land, these calls move to them.
#pragma once

#include <cstdint>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game::pvar_seam {

uint8_t read_u8(const MobyArray& table, uint64_t slot, uint64_t offset);
uint16_t read_u16(const MobyArray& table, uint64_t slot, uint64_t offset);
uint32_t read_u32(const MobyArray& table, uint64_t slot, uint64_t offset);
inline Ps2Float read_f32(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return Ps2Float{read_u32(table, slot, offset)};
}
inline int32_t read_i32(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(read_u32(table, slot, offset));
}

void write_u8(MobyArray& table, uint64_t slot, uint64_t offset, uint8_t value);
void write_u16(MobyArray& table, uint64_t slot, uint64_t offset, uint16_t value);
void write_u32(MobyArray& table, uint64_t slot, uint64_t offset, uint32_t value);
inline void write_f32(MobyArray& table, uint64_t slot, uint64_t offset, Ps2Float value) {
    write_u32(table, slot, offset, value.bits);
}

// Stops the program unless the n bytes from offset lie in the block.
void check(const MobyArray& table, uint64_t slot, uint64_t offset, uint64_t n);

}  // namespace qz::game::pvar_seam
