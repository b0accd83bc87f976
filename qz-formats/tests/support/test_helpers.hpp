// Small helpers shared by the tests of every package: one definition each,
// so that no test file carries its own copy.
#pragma once

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats::test {

// A console float written as a host float constant, taken bit for bit:
// f(0.5f) is the word 0x3F000000.
constexpr Ps2Float f(float v) { return Ps2Float::from_host(v); }

}  // namespace qz::formats::test
