/*
 * Normalises MIPS words one at a time while tracking which registers hold the upper half of an
 * address. `lui` sets that state, moves copy it, and a later instruction using the register as a
 * base yields the full address and loses its immediate. State also travels along forward branches
 * through snapshots, so words must be fed in order from the routine's start.
 */
#include "qz-formats/src/containers/mips.hpp"

namespace qz::formats {
namespace {

uint32_t sign_extend16(uint32_t imm) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(imm))); }

bool is_branch(uint32_t w) {
    const uint32_t op = w >> 26, rs = (w >> 21) & 31;
    return op == 1 || (op >= 4 && op <= 7) || (op >= 20 && op <= 23) || (op == 17 && rs == 8);
}

// Stores such as `sw` (43) only read rt, so they are left out and the register keeps its state.
bool writes_rt(uint32_t op) {
    return (op >= 8 && op <= 15) || (op >= 24 && op <= 27) || op == 30 || op == 55 || (op >= 32 && op <= 39);
}

}  // namespace

NormalizedInstruction MipsNormalizer::next(uint32_t w) {
    const size_t i = index_++;
    if (auto s = snapshots_.find(i); s != snapshots_.end()) {
        // State that arrives by falling through wins; the snapshot only fills registers that are
        // unset.
        for (size_t r = 0; r < 32; ++r)
            if (!regs_[r].set) regs_[r] = s->second[r];
        snapshots_.erase(s);
    }
    auto& regs = regs_;
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, imm = w & 0xFFFF;
    NormalizedInstruction n{w, false, 0};
    if (op == 0) {
        const uint32_t funct = w & 0x3F;
        if (funct == 0x21 || funct == 0x25 || funct == 0x2D) {
            // Register moves: one source is register 0.
            if (rd != 0) {
                // With two nonzero sources rd keeps its state, so `lui`, an `addu` of an index
                // into the same register, then a load still yields the table's address.
                if (rt == 0)
                    regs[rd] = regs[rs];
                else if (rs == 0)
                    regs[rd] = regs[rt];
            }
        } else if (rd != 0) {
            regs[rd] = {};
        }
    } else if (op == 1 || (op >= 4 && op <= 7) || (op >= 20 && op <= 23)) {
        // branches: unchanged
    } else if (op == 2 || op == 3) {
        n.word = w & 0xFC000000;
    } else if (op == 15) {
        if (rt != 0) {
            // Accepts upper halves 0x0010 to 0x003F. Other values count as plain constants and
            // stay in the word.
            if ((imm & 0xFFF0) >= 0x0010 && (imm & 0xFFF0) <= 0x003F) {
                regs[rt] = {true, static_cast<uint16_t>(imm)};
                n.word = w & 0xFFFF0000;
            } else {
                regs[rt] = {};
            }
        }
    } else if (op >= 16 && op <= 19) {
        if (rs < 3 && rt != 0) regs[rt] = {};
    } else if (op == 28) {
        if (rd != 0) regs[rd] = {};
    } else {
        if (rs == 28) {
            n.has_address = true;
            n.address = kGlobalPointer + sign_extend16(imm);
        } else if (regs[rs].set) {
            n.has_address = true;
            // After `lui` 0x0020, an `addiu` of 0xFFF0 gives 0x1FFFF0, but an `ori` (13), which
            // does not sign-extend, gives 0x20FFF0.
            n.address = (uint32_t{regs[rs].hi} << 16) + (op == 13 ? imm : sign_extend16(imm));
        }
        if (n.has_address) n.word = w & 0xFFFF0000;
        if (writes_rt(op) && rt != 0) regs[rt] = {};
    }
    // A forward branch before this delay slot hands the state to its target.
    if (i >= 1 && is_branch(previous_)) {
        // The offset counts from the delay slot: a branch at index 4 with offset 3 targets 5 + 3 =
        // 8. The state is taken after the delay slot has had its effect.
        const int64_t t = static_cast<int64_t>(i) + static_cast<int16_t>(previous_ & 0xFFFF);
        if (t > static_cast<int64_t>(i) && t < static_cast<int64_t>(length_)) {
            auto& snap = snapshots_[static_cast<size_t>(t)];
            for (size_t r = 0; r < 32; ++r)
                if (!snap[r].set) snap[r] = regs[r];
        }
    }
    previous_ = w;
    return n;
}

std::vector<NormalizedInstruction> normalize_mips_words(std::span<const uint32_t> words) {
    std::vector<NormalizedInstruction> out;
    out.reserve(words.size());
    MipsNormalizer norm(words.size());
    for (uint32_t w : words) out.push_back(norm.next(w));
    return out;
}

}  // namespace qz::formats
