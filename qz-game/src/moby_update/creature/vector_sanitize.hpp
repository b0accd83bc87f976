// Vector sanitising for values the engine side hands to the console-exact
// game logic (which must never see an infinity or a NaN), a plane
// reflection, and the sequence gate of one creature's timed animation.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

using HostVec3 = std::array<float, 3>;
using HostVec4 = std::array<float, 4>;
using HostRows3 = std::array<HostVec3, 3>;

// A lane whose exponent field is 255 becomes the largest finite float of its
// sign (0x7f7fffff or 0xff7fffff); every other lane is kept.
float sanitize_lane(float v);
HostVec3 vec3_sanitize(const HostVec3& v);
HostRows3 sanitize_transform_ps2(const HostRows3& rows);

// A view record of the engine side: two vectors, then the three rotation rows.
struct ViewTransformRecord {
    HostVec4 first{};
    HostVec4 second{};
    HostRows3 rows{};
};
HostRows3 sanitize_transform_at32(const ViewTransformRecord& record);

// p reflected in the plane (n, d) = (plane.x, plane.y, plane.z, plane.w), in
// IEEE single precision; p unchanged for a zero normal.
HostVec4 reflect_in_plane(const HostVec4& p, const HostVec4& plane);

// True for the sequences 0 and 2.
bool seq_gate_0_2(uint8_t sequence);

}  // namespace qz::game
