// A console float: the 32-bit word of the console's floating-point unit.
//
// It is deliberately not a host float, so the compiler can never fold, fuse or
// quieten a value that the game logic depends on bit for bit. Arithmetic goes
// through the console-exact operations (ps2_add, ps2_mul, ...) only.
#pragma once

#include <bit>
#include <cstdint>

namespace qz::formats {

struct Ps2Float {
    uint32_t bits = 0;

    static constexpr Ps2Float from_bits(uint32_t b) { return Ps2Float{b}; }
    // For constants and tests: the host float's bit pattern, taken as is.
    static constexpr Ps2Float from_host(float f) { return Ps2Float{std::bit_cast<uint32_t>(f)}; }
    // For the engine side (rendering) only: the word read as an IEEE single.
    constexpr float to_host() const { return std::bit_cast<float>(bits); }

    friend constexpr bool operator==(Ps2Float a, Ps2Float b) { return a.bits == b.bits; }
};

// A vector of console floats; the three-float operations carry w unchanged.
struct Ps2Vec {
    Ps2Float x, y, z, w;
    friend constexpr bool operator==(const Ps2Vec&, const Ps2Vec&) = default;
};

}  // namespace qz::formats
