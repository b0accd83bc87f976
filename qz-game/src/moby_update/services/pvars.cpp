/*
 * Reads floats from private blocks, following the console's contiguous layout across slots. The
 * iterator feeds its offsets one by one to the chained read, which picks slot and byte before
 * assembling the word, lowest byte first.
 */
#include "qz-game/src/moby_update/services/pvars.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kConsoleBlock = 128;

// The 4 bytes at o of the block, when they are all inside it.
std::optional<uint32_t> word_at(const std::vector<uint8_t>& block, uint64_t o) {
    const std::optional<uint64_t> end = checked_add(o, uint64_t(4));
    if (!end || *end > block.size()) return std::nullopt;
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i) v |= uint32_t(block[o + i]) << (8 * i);
    return v;
}

}  // namespace

float pvar_chain_read_f32(const MobyArray& table, uint64_t slot, uint64_t offset) {
    if (slot >= table.size()) return 0.0f;
    uint64_t o = offset;
    const std::vector<uint8_t>& given = table.records[slot].pvars;
    const std::optional<uint64_t> end = checked_add(o, uint64_t(4));
    if (given.size() == kConsoleBlock && (!end || *end > kConsoleBlock)) {
        // From slot 3, offset 260 moves to slot 5, byte 4. Offset 126 moves 0 slots and still does
        // not fit, so it ends as 0.0.
        const std::optional<uint64_t> moved = checked_add(slot, o / kConsoleBlock);
        if (!moved) return 0.0f;
        slot = *moved;
        o %= kConsoleBlock;
    }
    if (slot >= table.size()) return 0.0f;
    const std::optional<uint32_t> w = word_at(table.records[slot].pvars, o);
    return w ? std::bit_cast<float>(*w) : 0.0f;
}

std::optional<float> PvarChainReadIter::next() {
    if (pos_ >= offsets_.size()) return std::nullopt;
    // Widened before adding, so offset plus base cannot wrap at 32 bits.
    const uint64_t o = uint64_t(offsets_[pos_++]) + base_;
    return pvar_chain_read_f32(*table_, slot_, o);
}

}  // namespace qz::game
