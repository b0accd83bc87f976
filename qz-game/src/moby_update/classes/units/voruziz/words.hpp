// What the voruziz units share in their private blocks: signed and float
// words (floats written as the console's bits), and the flags and sound that
// several of them use.
#pragma once

#include <cstdint>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game::voruziz_words {

// The flag bits that hide a moby and leave it out of the update order.
inline constexpr uint16_t kHiddenSkip = 0x0041;
// The engine loop's moby event (sound 0, kind 4).
inline constexpr int32_t kEngineSound = 0, kEngineLoop = 4;

inline int32_t i32_at(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
inline void put_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}
inline int16_t i16_at(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, row, at));
}
inline void put_i16(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u16(t, row, at, wrapping_cast<uint16_t>(v));
}
inline float f32_at(const MobyArray& t, uint64_t row, uint64_t at) { return host_words::h(pvar_read_word(t, row, at)); }
inline void put_f32(MobyArray& t, uint64_t row, uint64_t at, float v) {
    pvar_write_f32(t, row, at, host_words::f(v));
}

}  // namespace qz::game::voruziz_words
