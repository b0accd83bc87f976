// The fast road of pose evaluation: the same console float operations done
// eight lanes at a time with the CPU's vector unit.
//
// In round-towards-zero mode with denormals flushed, the IEEE product, sum
// (after the smaller operand's bits below the guard position are cleared),
// quotient and square root of console floats equal the console's results,
// as long as no value reaches the exponent 255, which IEEE reads as infinity
// (or, for a truncated overflow, as the largest IEEE value).
//
// The kernels work in stages. A stage's inputs are below 2^63 in magnitude,
// so a product of two is below 2^126 and a sum of up to four such products
// stays below 2^128: nothing inside the stage can overflow, and every value
// there is the console's. A stage's outputs that another stage multiplies are
// watched: one at or above 2^63 (an overflow included) makes the kernel
// report failure, and the caller takes the console road for that pose (the
// hierarchy's kernel keeps the joints before the first such value, and the
// console road goes on from there).
// Every kernel sets and restores the rounding mode itself.
#pragma once

#include <cstdint>
#include <span>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::formats {

// Whether the kernels run: this CPU has AVX2 and they are not switched off.
bool pose_simd_available();
// Switches the kernels off (tests and benchmarks of the console road).
void pose_simd_enable(bool on);

// Row 0 of channels[0 .. n-1] from the quaternion records of the frames:
// `from` alone, the lane blend (consecutive) or the normalised blend.
bool simd_pose_quaternions(const MobyFrame& from, const MobyFrame* to, Ps2Float w0, Ps2Float t, bool consecutive,
                           std::span<Ps2Mat4> channels);

// Lanes 0-2 of *out become a * wa + b * wb lane by lane (lane 3 stays); out
// may be its own row's a or b, but no other row's.
struct RowBlend {
    const Ps2Vec* a;
    const Ps2Vec* b;
    Ps2Vec* out;
};
// All the rows, or none (false) when an operand lane or a weight is too large.
bool simd_blend_rows(std::span<const RowBlend> rows, Ps2Float wa, Ps2Float wb);

// One post scale: joint k's world rows 0, 1, 2 times v.x, v.y, v.z.
struct PostScale {
    uint32_t joint;
    Ps2Vec v;
};

// The hierarchy, post scales and bind matrices: out[j] from channels[j] (as
// many as out has; a parent past them reads as zeros).
bool simd_pose_hierarchy(std::span<const Ps2Mat4> channels, std::span<const Ps2Mat4> bind,
                         std::span<const PostScale> post, std::span<Ps2Mat4> out);
// The same, giving what it could do when it cannot do all: out.size() when
// out holds the pose; else k, with the world matrices (before the post
// scales) of joints 0 .. k - 1 in world[0 .. k - 1], as the console road
// makes them (0: nothing kept). world has room for out.size() matrices.
size_t simd_pose_hierarchy_prefix(std::span<const Ps2Mat4> channels, std::span<const Ps2Mat4> bind,
                                  std::span<const PostScale> post, std::span<Ps2Mat4> out, std::span<Ps2Mat4> world);

// The kernels' lane operations on eight pairs, for their tests: false when an
// operand or a result is 2^63 or more in magnitude. The same-sign sum is the
// shortcut for sums whose operands never differ in sign (b takes a's signs).
bool simd_lanes_add(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]);
bool simd_lanes_add_same_sign(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]);
bool simd_lanes_mul(const uint32_t a[8], const uint32_t b[8], uint32_t out[8]);
bool simd_lanes_rsqrt(const uint32_t a[8], uint32_t out[8]);

}  // namespace qz::formats
