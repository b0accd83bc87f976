/*
 * Reads and writes the private-variable blocks of mobys by byte offset, in two families. The
 * chained reader tests slot and bytes itself and answers 0.0 for whatever does not exist, while
 * the accessors go through checked helpers that stop the program. Values are put together byte by
 * byte, low byte first, so the result depends neither on the host's byte order nor on alignment.
 */
#include "qz-game/src/moby_runtime/pvars.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kConsoleBlock = 128;

// The 4 bytes at o of the block, when they are all inside it.
std::optional<uint32_t> word_at(const std::vector<uint8_t>& block, uint64_t o) {
    // The checked sum keeps an offset near the top of the 64-bit range from wrapping to a small
    // end that would pass the test.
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
    // Offset 260 from slot 10 goes two slots on, to offset 4 of slot 12. Offset 126 does not fit
    // either, but 126 / 128 is 0, so it stays in its slot and word_at turns it down, giving 0.0.
    if (given.size() == kConsoleBlock && (!end || *end > kConsoleBlock)) {
        const std::optional<uint64_t> moved = checked_add(slot, o / kConsoleBlock);
        if (!moved) return 0.0f;
        slot = *moved;
        o %= kConsoleBlock;
    }
    // Tested a second time because the chaining may have moved the slot past the table.
    if (slot >= table.size()) return 0.0f;
    const std::optional<uint32_t> w = word_at(table.records[slot].pvars, o);
    return w ? std::bit_cast<float>(*w) : 0.0f;
}

std::optional<float> PvarChainReadIter::next() {
    if (pos_ >= offsets_.size()) return std::nullopt;
    // Added in 64 bits, so a large base plus offset does not wrap at 32 bits.
    const uint64_t o = uint64_t(offsets_[pos_++]) + base_;
    return pvar_chain_read_f32(*table_, slot_, o);
}

}  // namespace qz::game

namespace qz::game {
namespace {

// The block's bytes offset .. offset + n - 1 exist; stops naming the first
// byte that does not.
void require(const std::vector<uint8_t>& block, uint64_t offset, uint64_t n) {
    const uint64_t last = strict_add(offset, n - 1);
    // The index passed on is the first missing byte: for 4 bytes in a block of 128, offset 126
    // names 128 and offset 200 names 200. The length n must be at least 1.
    if (last >= block.size()) at(block, offset < block.size() ? block.size() : offset);
}

uint32_t get32(const std::vector<uint8_t>& b, uint64_t o) {
    require(b, o, 4);
    return uint32_t{b[o]} | uint32_t{b[o + 1]} << 8 | uint32_t{b[o + 2]} << 16 | uint32_t{b[o + 3]} << 24;
}

void put32(std::vector<uint8_t>& b, uint64_t o, uint32_t v) {
    // The whole range is tested before the first store, so a failing write leaves the block as it
    // was.
    require(b, o, 4);
    for (uint64_t i = 0; i < 4; ++i) b[o + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get16(const std::vector<uint8_t>& b, uint64_t o) {
    const uint8_t lo = at(b, o);
    const uint8_t hi = at(b, strict_add(o, uint64_t{1}));
    return static_cast<uint16_t>(lo | hi << 8);
}

void put16(std::vector<uint8_t>& b, uint64_t o, uint16_t v) {
    // Unlike put32, this stores the low byte before the high one is tested.
    at(b, o) = static_cast<uint8_t>(v);
    at(b, strict_add(o, uint64_t{1})) = static_cast<uint8_t>(v >> 8);
}

// Called once per step, a timer of 3 gives 0, 0, 2 and from then on 1, so the 2 marks the expiry
// just once. The test for zero has to stay first, since the next one would take zero as well.
constexpr uint32_t countdown(int64_t& timer) {
    if (timer == 0) return 1;
    if (timer <= 1) {
        timer = 0;
        return 2;
    }
    --timer;
    return 0;
}

}  // namespace

Ps2Float pvar_read_word(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return Ps2Float{get32(table[slot].pvars, offset)};
}

uint32_t pvar_read_u32(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return get32(table[slot].pvars, offset);
}

uint16_t pvar_read_u16(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return get16(table[slot].pvars, offset);
}

Ps2Vec pvar_read_vec4(const MobyArray& table, uint64_t slot, uint64_t offset) {
    const std::vector<uint8_t>& b = table[slot].pvars;
    Ps2Vec v;
    for (int lane = 0; lane < 4; ++lane) v[lane] = Ps2Float{get32(b, strict_add(offset, uint64_t(4 * lane)))};
    return v;
}

void pvar_write_f32(MobyArray& table, uint64_t slot, uint64_t offset, Ps2Float value) {
    put32(table[slot].pvars, offset, value.bits);
}

void pvar_write_u32(MobyArray& table, uint64_t slot, uint64_t offset, uint32_t value) {
    put32(table[slot].pvars, offset, value);
}

void pvar_write_u16(MobyArray& table, uint64_t slot, uint64_t offset, uint16_t value) {
    put16(table[slot].pvars, offset, value);
}

void pvar_write_u8(MobyArray& table, uint64_t slot, uint64_t offset, uint8_t value) {
    at(table[slot].pvars, offset) = value;
}

void pvar_write_vec4(MobyArray& table, uint64_t slot, uint64_t offset, const Ps2Vec& value) {
    std::vector<uint8_t>& b = table[slot].pvars;
    for (int lane = 0; lane < 4; ++lane) put32(b, strict_add(offset, uint64_t(4 * lane)), value[lane].bits);
}

uint32_t pvar_countdown_u32(MobyArray& table, uint64_t slot, uint64_t offset) {
    std::vector<uint8_t>& b = table[slot].pvars;
    // Widened from the signed value, so a stored 0xFFFFFFFF is -1 and expires at once instead of
    // counting down from four billion.
    int64_t timer = wrapping_cast<int32_t>(get32(b, offset));
    const uint32_t result = countdown(timer);
    put32(b, offset, wrapping_cast<uint32_t>(timer));
    return result;
}

uint32_t pvar_countdown_u16(MobyArray& table, uint64_t slot, uint64_t offset) {
    std::vector<uint8_t>& b = table[slot].pvars;
    int64_t timer = wrapping_cast<int16_t>(get16(b, offset));
    const uint32_t result = countdown(timer);
    put16(b, offset, wrapping_cast<uint16_t>(timer));
    return result;
}

std::array<PvarOffset, 5> moby_target_offsets(const MobyArray& table, uint64_t slot) {
    std::array<PvarOffset, 5> out{};
    if (slot >= table.size()) return out;
    const MobyRecord& m = at(table.records, slot);
    // Word 6 ends at byte 28, so this length test covers all the reads in the loop below.
    if ((m.flags & moby_flag::kTarget) == 0 || m.pvars.size() < 28) return out;
    constexpr std::array<uint64_t, 5> kWords{0, 3, 4, 5, 6};
    for (size_t i = 0; i < kWords.size(); ++i) {
        const uint32_t w = get32(m.pvars, 4 * at(kWords, i));
        // Entry 1 of the result comes from word 3, at byte 12. In a block of 128 bytes a word of
        // 64 is present and one of 128 is absent; only the start of the sub-block is tested, not
        // its length.
        if (w != 0 && w < m.pvars.size()) at(out, i) = {true, w};
    }
    return out;
}

void pvar_extend(MobyArray& table, uint64_t slot, uint64_t length) {
    std::vector<uint8_t>& b = table[slot].pvars;
    // Growing may move the bytes, so references into the block must be taken again afterwards. A
    // block grown past 128 bytes also no longer chains in pvar_chain_read_f32.
    if (b.size() < length) b.resize(length, 0);
}

}  // namespace qz::game
