// Reading a moby's private-variable block the way ported list walks expect.
//
// On the console the private blocks of consecutive slots were contiguous
// 128-byte areas, and a few list walks of class code read on past the end of
// one block into the next. That reader is kept here; every other access of a
// private block stays inside its own block.
#pragma once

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

}  // namespace qz::game
