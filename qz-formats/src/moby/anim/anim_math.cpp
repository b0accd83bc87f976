/*
 * Works out the quaternion blend and the rotation rows lane by lane with the console's float
 * operations, whose bits depend on the order of the sums, so the terms must not be regrouped or
 * reordered.
 */
#include "qz-formats/src/moby/anim/anim_math.hpp"

namespace qz::formats {

Ps2Vec quat_nlerp_ps2(const Ps2Vec& q0, const Ps2Vec& q1_in, Ps2Float w0, Ps2Float w1) {
    const Ps2Float d = ps2_add(ps2_add(ps2_add(ps2_mul(q0.y, q1_in.y), ps2_mul(q0.x, q1_in.x)), ps2_mul(q0.z, q1_in.z)),
                               ps2_mul(q0.w, q1_in.w));
    Ps2Vec q1 = q1_in;
    // q and -q are the same rotation, so a negative dot product turns q1 over and the blend takes
    // the shorter way round.
    if (d.negative()) {
        for (int i = 0; i < 4; ++i) q1[i] = ps2_flush_zero(ps2_neg(q1[i]));
    }
    Ps2Vec r;
    for (int i = 0; i < 4; ++i) r[i] = ps2_add(ps2_mul(q0[i], w0), ps2_mul(q1[i], w1));
    const Ps2Float len = ps2_add(ps2_add(ps2_add(ps2_mul(r.x, r.x), ps2_mul(r.y, r.y)), ps2_mul(r.z, r.z)),
                                 ps2_mul(r.w, r.w));
    const Ps2Float k = ps2_rsqrt(ps2::kOne, len);
    return {ps2_mul(r.x, k), ps2_mul(r.y, k), ps2_mul(r.z, k), ps2_mul(r.w, k)};
}

namespace {

// A first operand whose exponent is zero enters these three sums as +0.
constexpr Ps2Float positive_zero(Ps2Float x) { return x.is_zero() ? ps2::kZero : x; }

}  // namespace

Ps2Mat34 quat_to_matrix_ps2(const Ps2Vec& q) {
    // With the lanes doubled here, each product below carries its factor of 2: yy is 2 * y * y.
    // Nothing is normalised: (0, 0, 0, 1) gives the identity, but a quaternion of another length
    // gives no pure rotation.
    const Ps2Float x2 = ps2_add(q.x, q.x), y2 = ps2_add(q.y, q.y), z2 = ps2_add(q.z, q.z);
    const Ps2Float wx = ps2_mul(q.w, x2), wy = ps2_mul(q.w, y2), wz = ps2_mul(q.w, z2);
    const Ps2Float xx = ps2_mul(q.x, x2), xy = ps2_mul(q.x, y2), xz = ps2_mul(q.x, z2);
    const Ps2Float yy = ps2_mul(q.y, y2), yz = ps2_mul(q.y, z2), zz = ps2_mul(q.z, z2);
    Ps2Mat34 m;
    m[0] = {ps2_sub(ps2_sub(ps2::kOne, yy), zz), ps2_sub(xy, wz), ps2_add(xz, wy), ps2::kZero};
    m[1] = {ps2_add(positive_zero(wz), xy), ps2_sub(ps2_sub(ps2::kOne, xx), zz), ps2_sub(yz, wx), ps2::kZero};
    m[2] = {ps2_add(positive_zero(ps2_neg(wy)), xz), ps2_add(positive_zero(wx), yz), ps2_sub(ps2_sub(ps2::kOne, xx), yy),
            ps2::kZero};
    return m;
}

}  // namespace qz::formats
