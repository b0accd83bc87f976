// The level's directional lights, the light words that select and blend them,
// the vertex-normal table of the boot executable, and the small console-exact
// pieces that every light bake shares.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// Two directional lights: row 0 colour 1 with back factor 1, row 1 direction 1,
// row 2 colour 2 with back factor 2, row 3 direction 2.
struct LightRecord {
    std::array<Ps2Vec, 4> rows{};
    friend bool operator==(const LightRecord&, const LightRecord&) = default;
};
static_assert(sizeof(LightRecord) == 64);

// The runtime light table: at most 12 records come from the file; the rest,
// and every record at or beyond `count`, are zero and give no light.
struct DirectionalLights {
    std::array<LightRecord, 16> records{};
    uint64_t count = 0;
};

// 256 pairs (first, second) copied from the boot executable.
struct NormalTable {
    std::array<std::array<Ps2Float, 2>, 256> entries{};
};

// Where the level loader finds the normal table in the boot executable.
inline constexpr uint32_t kNormalTableAddress = 0x165500;

// The "directional_lights" section of a decompressed gameplay file.
FResult<DirectionalLights> read_directional_lights(Bytes gameplay);
// The normal table at console address `address` of the boot executable.
FResult<NormalTable> read_normal_table(Bytes boot_elf, uint32_t address);
// The same from the bytes already read out of the executable.
FResult<NormalTable> normal_table_from_bytes(Bytes table);

// A decoded light word: records A and B (index 16 stands for the all-zero
// record that a moby word above 15 selects) and the blend amount b of t = b/256.
struct LightChoice {
    uint8_t a = 0;
    uint8_t b = 0;
    uint32_t amount = 0;
    bool blend = false;
};
// The 16-bit form of tfrag vertices, shrubs and ties: bits 0-3 A, 4-7 B,
// 8-15 the amount; a word of at most 255 selects A alone.
LightChoice light_word16(uint32_t word);
// The 32-bit moby form: byte 0 A, byte 1 B, byte 2 the amount (0: A alone).
LightChoice light_word32(uint32_t word);
// The record a choice names, the all-zero record for an index above 15.
const LightRecord& light_record(const DirectionalLights& lights, uint8_t index);

// The blend weight t = amount / 256, built from the integer 16 * amount as the
// console does (exact for every amount).
Ps2Float blend_weight(uint32_t amount);
// n / 4096: the integer converted to a float, then its exponent lowered by 12
// (exact for n below 2^24).
Ps2Float fraction_4096(uint32_t n);

// The console maximum: signed-magnitude ranking, ties keep the first operand.
Ps2Float ps2_max(Ps2Float a, Ps2Float b);

// 1 / length of (x, y, z): ps2_rsqrt(1.0, x*x + y*y + z*z).
Ps2Float inverse_length(const Ps2Vec& v);
// The direction scaled to unit length, w kept; a zero vector stays zero.
Ps2Vec normalise_direction(const Ps2Vec& v);

// Negation as the bakes do it: the sign flipped, a zero-exponent value gives +0.
inline Ps2Float ps2_negate_clean(Ps2Float v) {
    if ((v.bits & 0x7f800000u) == 0) return Ps2Float{0};
    return Ps2Float{v.bits ^ 0x80000000u};
}
inline bool exponent_zero(Ps2Float v) { return (v.bits & 0x7f800000u) == 0; }

// Colour accumulators: the float 0x47800000 + m is 65536 + m/128, so one unit
// of light adds 128 to the low bits.
inline constexpr uint32_t kAccumulatorBase = 0x47800000u;
inline Ps2Float accumulator(uint32_t m) { return Ps2Float{kAccumulatorBase | m}; }
// The low byte of an accumulator, clamped at `ceiling` (255 for tfrags, 243
// for shrubs and ties). The test is on the pattern as a signed integer, so a
// sum below 65536.0 keeps its own low byte unclamped.
inline uint8_t accumulator_byte(Ps2Float sum, uint32_t ceiling) {
    const int32_t v = static_cast<int32_t>(sum.bits);
    if (v < static_cast<int32_t>(kAccumulatorBase + ceiling)) return static_cast<uint8_t>(sum.bits);
    return static_cast<uint8_t>(ceiling);
}

}  // namespace qz::formats
