// Checked reads and writes of the walker record's fields (host floats kept as
// their bits), for the walker's own files.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game::walker_access {

inline float rf(const MobyArray& t, uint64_t slot, uint64_t off) {
    return std::bit_cast<float>(pvar_read_u32(t, slot, off));
}
inline void wf(MobyArray& t, uint64_t slot, uint64_t off, float v) {
    pvar_write_u32(t, slot, off, std::bit_cast<uint32_t>(v));
}
inline uint8_t rb(const MobyArray& t, uint64_t slot, uint64_t off) {
    return qz::at(t[slot].pvars, off);
}
inline void wb(MobyArray& t, uint64_t slot, uint64_t off, uint8_t v) { pvar_write_u8(t, slot, off, v); }

// Below both, the walker counts as standing still.
inline constexpr float kStillSpeed = 0.0031666667f;
inline constexpr float kStillError = 0.0923997834f;

using V4 = std::array<float, 4>;
inline V4 rv(const MobyArray& t, uint64_t slot, uint64_t off) {
    return {rf(t, slot, off), rf(t, slot, off + 4), rf(t, slot, off + 8), rf(t, slot, off + 12)};
}
inline void wv(MobyArray& t, uint64_t slot, uint64_t off, const V4& v) {
    for (uint64_t i = 0; i < 4; ++i) wf(t, slot, off + 4 * i, v[i]);
}

}  // namespace qz::game::walker_access
