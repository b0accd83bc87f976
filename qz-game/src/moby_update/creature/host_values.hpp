// The creature toolkit's plain single-precision view of console words: the
// words of a moby record and of its private variables read and written as
// IEEE single floats, without conversion (the word is the float's bits).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {
struct ServicesContext;
}

namespace qz::game::creature_host {

using Vec4 = std::array<float, 4>;

inline float f(Ps2Float v) { return v.to_host(); }
using V3 = std::array<float, 3>;
// |x| by clearing the sign bit (NaN and -0 included).
inline float abs_f(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }
// |x| by a comparison with zero: -0 and NaN keep their sign.
inline float abs_by_compare(float x) { return x < 0.0f ? -x : x; }
// ((x product + y product) + z product), host floats.
inline float dot3(const V3& a, const V3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
// The distance between two points across the ground (x and y only), and in
// space: the squares summed in the order x, y, then z, host floats.
template <class V>
float flat_gap(const V& a, const V& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}
template <class V>
float gap3(const V& a, const V& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
}
// A value whose exponent field is 0 becomes a zero of its sign.
inline float flushed(float v) {
    const uint32_t b = std::bit_cast<uint32_t>(v);
    return (b & 0x7F800000u) == 0 ? std::bit_cast<float>(b & 0x80000000u) : v;
}
// An infinity or NaN becomes the largest finite value of its sign.
inline float finite_or_limit(float v) {
    if (std::isfinite(v)) return v;
    const float big = std::numeric_limits<float>::max();
    return std::signbit(v) ? -big : big;
}
inline Ps2Float w(float v) { return Ps2Float::from_host(v); }
inline Vec4 vec(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }
inline Ps2Vec words(const Vec4& v) { return {w(v[0]), w(v[1]), w(v[2]), w(v[3])}; }
inline Ps2Vec point(float x, float y, float z, float fourth = 0.0f) { return {w(x), w(y), w(z), w(fourth)}; }

inline float pvar_f32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return pvar_read_word(t, row, offset).to_host();
}
inline void set_pvar_f32(MobyArray& t, uint64_t row, uint64_t offset, float v) { pvar_write_f32(t, row, offset, w(v)); }
inline int32_t pvar_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return static_cast<int32_t>(pvar_read_u32(t, row, offset));
}
inline int16_t pvar_i16(const MobyArray& t, uint64_t row, uint64_t offset) {
    return static_cast<int16_t>(pvar_read_u16(t, row, offset));
}
// A byte of the block; past its end the program stops with the bounds message.
uint8_t pvar_u8(const MobyArray& t, uint64_t row, uint64_t offset);
// Stops the program unless the n bytes from offset lie in the block (the
// bytes tested in order).
void pvar_check(const MobyArray& t, uint64_t row, uint64_t offset, uint64_t n);
inline Vec4 pvar_vec(const MobyArray& t, uint64_t row, uint64_t offset) { return vec(pvar_read_vec4(t, row, offset)); }
inline void set_pvar_vec(MobyArray& t, uint64_t row, uint64_t offset, const Vec4& v) {
    pvar_write_vec4(t, row, offset, words(v));
}

// The frame count scaled to ticks by the game state's frame-time factor.
int32_t scaled_frames(const ServicesContext& ctx, int32_t frames);

// The object query over the context's table with the context's routines:
// the mobys whose collision meets the sphere, each offered the hit when one
// is given.
std::vector<uint64_t> objects_near(ServicesContext& ctx, Ps2Float radius, const Ps2Vec& centre, uint32_t flags,
                                   uint64_t ignore_flag, uint64_t ignore_index,
                                   const std::optional<HitTemplate>& offer = std::nullopt);

}  // namespace qz::game::creature_host
