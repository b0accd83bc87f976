/*
 * Replaces infinities and NaNs lane by lane, mirrors a four-lane vector in a plane and gates two
 * animation sequences. The row and record forms all come down to sanitize_lane.
 */
#include "qz-game/src/moby_update/creature/vector_sanitize.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

float sanitize_lane(float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    if (((bits >> 23) & 0xFFu) != 255) return v;
    return std::bit_cast<float>((bits & 0x80000000u) != 0 ? 0xFF7FFFFFu : 0x7F7FFFFFu);
}

HostVec3 vec3_sanitize(const HostVec3& v) { return {sanitize_lane(v[0]), sanitize_lane(v[1]), sanitize_lane(v[2])}; }

HostRows3 sanitize_transform_ps2(const HostRows3& rows) {
    return {vec3_sanitize(rows[0]), vec3_sanitize(rows[1]), vec3_sanitize(rows[2])};
}

HostRows3 sanitize_transform_at32(const ViewTransformRecord& record) { return sanitize_transform_ps2(record.rows); }

HostVec4 reflect_in_plane(const HostVec4& p, const HostVec4& plane) {
    const float l2 = (plane[0] * plane[0] + plane[1] * plane[1]) + plane[2] * plane[2];
    // Guards the division below: a zero normal would make the inverse infinite.
    if (l2 == 0.0f) return p;
    const float inv = 1.0f / host::sqrt_f32(l2);
    const HostVec3 u{plane[0] * inv, plane[1] * inv, plane[2] * inv};
    const float k = 2.0f * ((u[0] * p[0] + u[1] * p[1]) + u[2] * p[2]);
    // The plane's w reaches only the result's w. With p = (0, 0, 3, 1) and plane (0, 0, 2, -2),
    // inv is 0.5 and k is 6, giving (0, 0, -3, 7).
    return {p[0] - k * u[0], p[1] - k * u[1], p[2] - k * u[2], p[3] - k * plane[3] * inv};
}

bool seq_gate_0_2(uint8_t sequence) { return (sequence & ~2u) == 0; }

}  // namespace qz::game
