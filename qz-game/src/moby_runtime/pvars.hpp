// A moby's private-variable block: the accessors of class code, the countdown
// steps, the offset table at the start of the block, and the chained read of
// ported list walks.
//
// On the console the private blocks of consecutive slots were contiguous
// 128-byte areas, and a few list walks of class code read on past the end of
// one block into the next. That reader is kept here; every other access of a
// private block stays inside its own block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

// The f32 at byte `offset` of slot's block, with the console's chaining: when
// slot's block is exactly 128 bytes and the read does not fit in it, the
// read moves on offset / 128 slots, to offset mod 128 there. A read that
// straddles the end of a block, or whose slot or bytes do not exist, gives
// 0.0; it never stops the program. Blocks of any other length never chain.
float pvar_chain_read_f32(const MobyArray& table, uint64_t slot, uint64_t offset);

// The per-element walk of the same read over a list of offsets, each taken
// from `base`: next() reads the next one, nothing once the list is used up.
class PvarChainReadIter {
public:
    PvarChainReadIter(std::span<const uint32_t> offsets, uint32_t base, uint64_t slot, const MobyArray& table)
        : offsets_(offsets), base_(base), slot_(slot), table_(&table) {}
    std::optional<float> next();

private:
    std::span<const uint32_t> offsets_;
    size_t pos_ = 0;
    uint32_t base_;
    uint64_t slot_;
    const MobyArray* table_;
};
inline PvarChainReadIter pvar_chain_read_f32_iter(std::span<const uint32_t> offsets, uint32_t base, uint64_t slot,
                                                  const MobyArray& table) {
    return {offsets, base, slot, table};
}

// ---- The accessors ----------------------------------------------------------
// Class code addresses a moby's private variables by the console's byte
// offsets. Values are little-endian; floats are console floats stored as
// their words. Every access tests its bytes: a slot past the table, or a byte
// at or past the block's end, stops the program with the bounds message. The
// accessors never grow a block; pvar_extend does, explicitly.

// The four bytes at offset as a console float, as a word.
Ps2Float pvar_read_word(const MobyArray& table, uint64_t slot, uint64_t offset);
uint32_t pvar_read_u32(const MobyArray& table, uint64_t slot, uint64_t offset);
// Byte offset, then byte offset + 1, each tested in turn.
uint16_t pvar_read_u16(const MobyArray& table, uint64_t slot, uint64_t offset);
// Lane by lane, each lane's four bytes tested before it is read.
Ps2Vec pvar_read_vec4(const MobyArray& table, uint64_t slot, uint64_t offset);

void pvar_write_f32(MobyArray& table, uint64_t slot, uint64_t offset, Ps2Float value);
void pvar_write_u32(MobyArray& table, uint64_t slot, uint64_t offset, uint32_t value);
void pvar_write_u16(MobyArray& table, uint64_t slot, uint64_t offset, uint16_t value);
void pvar_write_u8(MobyArray& table, uint64_t slot, uint64_t offset, uint8_t value);
// Lane 0, 1, 2, 3 in that order: the lanes before a failing one are stored.
void pvar_write_vec4(MobyArray& table, uint64_t slot, uint64_t offset, const Ps2Vec& value);

// The countdown step of a timer read as a signed integer of its width:
// 0 stays 0 and gives 1 (already expired); 1 or negative becomes 0 and gives
// 2 (expired on this step); 2 or more is lowered by one and gives 0.
uint32_t pvar_countdown_u32(MobyArray& table, uint64_t slot, uint64_t offset);
uint32_t pvar_countdown_u16(MobyArray& table, uint64_t slot, uint64_t offset);

// The offset table's words 0, 3, 4, 5 and 6 (the target header and the class's
// further sub-blocks): all absent unless flag 0x0020 is set and the block
// holds the 28 bytes of the table; each present when its word is nonzero and
// below the block's length. Never stops the program, slot included.
struct PvarOffset {
    bool present = false;
    uint32_t offset = 0;
    friend bool operator==(const PvarOffset&, const PvarOffset&) = default;
};
std::array<PvarOffset, 5> moby_target_offsets(const MobyArray& table, uint64_t slot);

// Grows the block with zero bytes to at least `length`; what it holds stays.
void pvar_extend(MobyArray& table, uint64_t slot, uint64_t length);

}  // namespace qz::game
