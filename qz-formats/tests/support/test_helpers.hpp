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

// The first `n` bytes of `v` (a truncated file).
inline std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

}  // namespace qz::formats::test
