/*
 * Builds a plain-float snapshot of one moby for drawing. Its position, tag and flag come from the
 * moby itself, while rotation and frame position come from the moby its link word selects.
 */
#include "qz-game/src/effects/moby_fx_frame.hpp"

#include <bit>

#include "core/src/checked.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"

namespace qz::game {

namespace {

float fx_frame_host(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

std::array<float, 3> fx_frame_point(const Ps2Vec& p) {
    return {fx_frame_host(p.x), fx_frame_host(p.y), fx_frame_host(p.z)};
}

}  // namespace

std::optional<MobyFxFrame> moby_fx_frame(const MobyArray& mobys, uint64_t index) {
    if (index >= mobys.size()) return std::nullopt;
    const MobyRecord& m = mobys[index];
    // The size test must come before the loads below, which read four bytes at offsets 0 and 12
    // straight from the data pointer.
    if (m.state >= 128 || m.pvars.size() < kMobyFxFramePvars) return std::nullopt;
    const int32_t link = std::bit_cast<int32_t>(formats::load_le32(m.pvars.data() + kMobyFxFrameLink));
    // The link counts from one, so 1 names slot 0. Zero, a negative value or one past the table
    // falls back to the moby itself; testing link >= 1 first keeps the subtraction from wrapping.
    const bool linked = link >= 1 && static_cast<uint64_t>(link) - 1 < mobys.size();
    const MobyRecord& frame = linked ? mobys[static_cast<uint64_t>(link) - 1] : m;
    MobyFxFrame out;
    out.position = fx_frame_point(m.position);
    out.tag = formats::load_le32(m.pvars.data());
    const Ps2Mat4 rows = matrix_from_euler_ps2({frame.rotation.x, frame.rotation.y, frame.rotation.z});
    for (size_t r = 0; r < 3; ++r) {
        const Ps2Vec& row = qz::at(rows, r);
        qz::at(out.rotation, 3 * r) = fx_frame_host(row.x);
        qz::at(out.rotation, 3 * r + 1) = fx_frame_host(row.y);
        qz::at(out.rotation, 3 * r + 2) = fx_frame_host(row.z);
    }
    out.frame_position = fx_frame_point(frame.position);
    out.flag = m.state == 1;
    return out;
}

}  // namespace qz::game
