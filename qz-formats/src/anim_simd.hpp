// The fast road of pose evaluation: the same console float operations done
// eight lanes at a time with the CPU's vector unit.
//
// In round-towards-zero mode with denormals flushed, the IEEE product, sum
// (after the smaller operand's bits below the guard position are cleared),
// quotient and square root of console floats equal the console's results,
// as long as no value reaches the exponent 255, which IEEE reads as infinity
// or NaN. The kernels keep every value that is multiplied below 2^63, so that
// no product can reach it: inputs at or above 2^63, and sums that reach it,
// make a kernel report failure, and the caller takes the console road for
// that pose. Every kernel sets and restores the rounding mode itself.
#pragma once

#include <cstdint>
#include <span>

#include "qz-formats/src/moby_anim.hpp"
#include "qz-formats/src/ps2_vec.hpp"

namespace qz::formats {

// Whether the kernels run: this CPU has AVX2 and they are not switched off.
bool pose_simd_available();
// Switches the kernels off (tests and benchmarks of the console road).
void pose_simd_enable(bool on);

// Row 0 of channels[0 .. n-1] from the quaternion records of the frames:
// `from` alone, the lane blend (consecutive) or the normalised blend.
bool simd_pose_quaternions(const MobyFrame& from, const MobyFrame* to, Ps2Float w0, Ps2Float t, bool consecutive,
                           std::span<Ps2Mat4> channels);

// One post scale: joint k's world rows 0, 1, 2 times v.x, v.y, v.z.
struct PostScale {
    uint32_t joint;
    Ps2Vec v;
};

// The hierarchy, post scales and bind matrices: out[j] from channels[j] (as
// many as out has; a parent past them reads as zeros).
bool simd_pose_hierarchy(std::span<const Ps2Mat4> channels, std::span<const Ps2Mat4> bind,
                         std::span<const PostScale> post, std::span<Ps2Mat4> out);

// The kernels' lane operations on eight pairs, for their tests: false when an
// operand or a result is 2^63 or more in magnitude.
bool simd_lanes_add(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]);
bool simd_lanes_mul(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]);
bool simd_lanes_rsqrt(const uint32_t a[8], uint32_t out[8]);

}  // namespace qz::formats
