/*
 * Offers stateless helpers that read a record, a view or plain vectors and return a new value,
 * leaving their inputs unchanged. Most work in console arithmetic, while the host-float twins of
 * the view routines use ordinary float operators, so the two kinds need not agree to the last bit.
 * To bring a world point into the view's axes, the offset routine is applied first and the
 * rotation routine to its result.
 */
#include "qz-game/src/particles/vectors.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

float particle_view_word(const ViewRecordWords& r, uint32_t index) { return at(r, index).to_host(); }

}  // namespace

// The offsets need not be adjacent or in order, so four scattered words can be gathered into one
// vector.
std::array<Ps2Float, 4> particle_vec4_at(const Particle& p, uint32_t base, const std::array<uint32_t, 4>& offsets) {
    std::array<Ps2Float, 4> out{};
    for (uint32_t c = 0; c < 4; ++c) at(out, c) = p.f32(strict_add(base, at(offsets, c)));
    return out;
}

ParticleVec3 particle_pos_plus_vel(const Particle& p) {
    ParticleVec3 out{};
    for (uint32_t c = 0; c < 3; ++c) at(out, c) = ps2_add(p.f32(16 + 4 * c), p.f32(32 + 4 * c));
    return out;
}

ParticleVec3 particle_vel_plus(const Particle& p, const ParticleVec3& a) {
    ParticleVec3 out{};
    for (uint32_t c = 0; c < 3; ++c) at(out, c) = ps2_add(p.f32(32 + 4 * c), at(a, c));
    return out;
}

ParticleVec3 vec3_squares_ps2(const ParticleVec3& v) {
    ParticleVec3 out{};
    for (uint32_t c = 0; c < 3; ++c) {
        // An exponent of 0 is treated as zero, and the result is a plain kZero without
        // multiplying.
        const Ps2Float x = at(v, c);
        at(out, c) = x.exponent() == 0 ? ps2::kZero : ps2_mul(x, x);
    }
    return out;
}

ParticleVec3 vec3_scale_ps2(const ParticleVec3& v, Ps2Float s) {
    ParticleVec3 out{};
    for (uint32_t c = 0; c < 3; ++c) at(out, c) = ps2_mul(at(v, c), s);
    return out;
}

ParticleVec3 ints_to_unit_ps2(const std::array<int32_t, 3>& i) {
    const Ps2Float scale = Ps2Float::from_host(65535.0f);
    ParticleVec3 out{};
    // 65535 maps to 1 and 0 to 0. Nothing is clamped, so a negative or larger input leaves the 0
    // to 1 range.
    for (uint32_t c = 0; c < 3; ++c) at(out, c) = ps2_div(ps2_int_to_float(at(i, c)), scale);
    return out;
}

std::array<int32_t, 4> unit_to_bytes_ps2(const std::array<Ps2Float, 4>& f) {
    const Ps2Float full = Ps2Float::from_host(255.0f);
    std::array<int32_t, 4> out{};
    // 1.0 gives 255. There is no clamp here either: 2.0 gives 510, whose low byte is 254.
    for (uint32_t c = 0; c < 4; ++c) at(out, c) = ps2_float_to_int(ps2_mul(at(f, c), full));
    return out;
}

Ps2Float matrix_row_dot(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c, const Ps2Vec& d, const Ps2Vec& v,
                        uint32_t k) {
    // The check must come before the lanes are indexed, since k picks one lane from each of the
    // four columns.
    if (k > 3) index_out_of_bounds(4, k);
    const int row = static_cast<int>(k);
    // The products are added in the order x, y, z, w. Each console addition rounds by itself, so
    // regrouping the sum could change the last bits.
    Ps2Float sum = ps2_add(ps2_mul(a[row], v.x), ps2_mul(b[row], v.y));
    sum = ps2_add(sum, ps2_mul(c[row], v.z));
    return ps2_add(sum, ps2_mul(d[row], v.w));
}

std::array<float, 3> view_point_offset(const std::array<float, 3>& p, const ViewRecordWords& r) {
    std::array<float, 3> out{};
    for (uint32_t c = 0; c < 3; ++c) at(out, c) = at(p, c) - particle_view_word(r, 13 + c);
    return out;
}

ParticleVec3 view_point_offset_ps2(const ParticleVec3& p, const ViewRecordWords& r) {
    ParticleVec3 out{};
    for (uint32_t c = 0; c < 3; ++c) at(out, c) = ps2_sub(at(p, c), at(r, 13 + c));
    return out;
}

std::array<float, 3> view_rows_apply(const ViewRecordWords& r, const std::array<float, 3>& v) {
    std::array<float, 3> out{};
    for (uint32_t c = 0; c < 3; ++c) {
        // For c = 0 this takes words 4, 7 and 10, so neighbouring words in the record belong to
        // different rows. The x and y products are summed before z is added, the same grouping as
        // in the console version.
        const float xy = particle_view_word(r, 4 + c) * v[0] + particle_view_word(r, 7 + c) * v[1];
        at(out, c) = xy + particle_view_word(r, 10 + c) * v[2];
    }
    return out;
}

ParticleVec3 view_rows_apply_ps2(const ViewRecordWords& r, const ParticleVec3& v) {
    ParticleVec3 out{};
    for (uint32_t c = 0; c < 3; ++c)
        at(out, c) = ps2_add(ps2_add(ps2_mul(v[0], at(r, 4 + c)), ps2_mul(v[1], at(r, 7 + c))),
                             ps2_mul(v[2], at(r, 10 + c)));
    return out;
}

}  // namespace qz::game
