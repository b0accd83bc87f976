// The MIPS code normaliser: a run of console program words rewritten so that
// what depends on the link addresses (jump targets, address-forming
// immediates, global-pointer offsets) drops out, while the addresses that the
// code forms are reconstructed. The overlay reader finds routine entries with
// it and the code match compares routines of two builds with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace qz::formats {

// The value the console program keeps in the global pointer register.
inline constexpr uint32_t kGlobalPointer = 0x166C00;

struct NormalizedInstruction {
    uint32_t word = 0;
    bool has_address = false;
    uint32_t address = 0;  // reconstructed, when has_address
    friend bool operator==(const NormalizedInstruction&, const NormalizedInstruction&) = default;
};

// Normalises a run of `length` words fed one at a time from a fresh register
// state, so a comparison can stop at the first word that differs.
class MipsNormalizer {
public:
    explicit MipsNormalizer(size_t length) : length_(length) {}
    NormalizedInstruction next(uint32_t word);

private:
    struct RegState {
        bool set = false;
        uint16_t hi = 0;
    };
    using RegFile = std::array<RegState, 32>;
    size_t length_;
    size_t index_ = 0;
    uint32_t previous_ = 0;
    RegFile regs_{};
    std::unordered_map<size_t, RegFile> snapshots_;  // forward branch targets; looked up by index only
};

// One record per word, from a fresh register state.
std::vector<NormalizedInstruction> normalize_mips_words(std::span<const uint32_t> words);

}  // namespace qz::formats
