// Small helpers shared by the tests of every package: one definition each,
// so that no test file carries its own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats::test {

// A console float written as a host float constant, taken bit for bit:
// f(0.5f) is the word 0x3F000000.
constexpr Ps2Float f(float v) { return Ps2Float::from_host(v); }
// A console float by its word: W(0x3F000000) is 0.5.
constexpr Ps2Float W(uint32_t bits) { return Ps2Float{bits}; }
// Four console floats from host float constants; w is 0 unless given.
constexpr Ps2Vec v4(float x, float y, float z, float w = 0.0f) { return {f(x), f(y), f(z), f(w)}; }

// A small generator for a test's own operands and seeds (never the game's
// generator): SplitMix64, so a seed gives the same draws on every machine.
struct SplitMix {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint32_t u32() { return uint32_t(next()); }
    // Below `n` (n > 0); the slight bias of the remainder does not matter here.
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
};

// The first `n` bytes of `v` (a truncated file).
inline std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

}  // namespace qz::formats::test
