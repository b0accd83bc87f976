// Small reads the level-6 units share, the gadgetbot's first: whether a
// link names a moby of the table, a private word as a signed count, and the
// distance on the ground plane.
#pragma once

#include <cstdint>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game::gadgetbot_reads {

// A link is a moby index + 1; 0 and indices past the table name none.
inline bool names_moby(const MobyArray& t, uint32_t link) { return link != 0 && link - 1 < t.size(); }

inline int32_t pvar_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}

// The distance from a to b in x and y.
inline float flat_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = host_words::h(b.x) - host_words::h(a.x), dy = host_words::h(b.y) - host_words::h(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

}  // namespace qz::game::gadgetbot_reads
