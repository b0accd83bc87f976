// Test bytes that look random and are the same on every run: the bytes of a
// 32-bit linear congruential sequence from `seed`, one byte of each step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::extract::testing {

inline std::vector<uint8_t> pseudo_random(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (auto& c : b) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

}  // namespace qz::extract::testing
