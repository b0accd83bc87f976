/*
 * Builds the geometry of unit effects as plain values and draws nothing itself. Billboards turn a
 * centre and a facing point into a square of four corners, while rings are cut into 32 bands that
 * all come from one shared band builder. Glow items are read straight out of a moby's block and
 * carry a position, size and colour, not corners. No state is kept between calls.
 */
#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

float unit_fx_block_f32(const MobyRecord& m, uint64_t offset) {
    uint32_t bits = 0;
    // Puts the float together from four bytes, lowest first, so the offset needs no alignment.
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

using V3 = std::array<float, 3>;

V3 fx_cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The unit vector along v; a zero vector stays as it is.
V3 fx_unit(const V3& v) {
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f) return v;
    return {v[0] / l, v[1] / l, v[2] / l};
}

// One band of a ring between two of its points: each point (1 - beta) and
// (1 + beta) along `up`.
FxPrim ring_band(const V3& from, const V3& to, float beta, const V3& up) {
    // The band is centred one `up` away from the ring's points, not on them. A beta of 0.25 spans
    // 0.75 to 1.25 of `up`, and a beta of 0 flattens it to a line.
    const float low = 1.0f - beta, high = 1.0f + beta;
    FxPrim out;
    for (size_t k = 0; k < 3; ++k) {
        out.corners[0][k] = from[k] + low * up[k];
        out.corners[1][k] = from[k] + high * up[k];
        out.corners[2][k] = to[k] + low * up[k];
        out.corners[3][k] = to[k] + high * up[k];
    }
    out.uv = {{{0.5f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}}};
    out.colours = {kRingBandColour, kRingBandColour, kRingBandColour, kRingBandColour};
    return out;
}

}  // namespace

void billboard_quad(FxPrim& out, const V3& centre, const V3& facing, const V3& up, float half_size, const V3& offset,
                    uint32_t colour) {
    // If the facing point equals the centre, or lies along `up` from it, the axes come out zero
    // and the quad collapses to a single point.
    const V3 d = fx_unit({facing[0] - centre[0], facing[1] - centre[1], facing[2] - centre[2]});
    const V3 r = fx_unit(fx_cross(d, up));
    // d and r are perpendicular unit vectors, so w needs no scaling. With d (1, 0, 0) and up (0,
    // 0, 1), r is (0, -1, 0) and w is (0, 0, -1): w points away from `up`, so corners 1 and 3 are
    // the upper ones.
    const V3 w = fx_cross(d, r);
    // Corners 0..3 take -R + W, -R - W, R + W, R - W (the axes negated, not
    // multiplied by -1).
    for (size_t k = 0; k < 4; ++k) {
        const bool minus_r = k < 2, minus_w = k % 2 == 1;
        for (size_t i = 0; i < 3; ++i) {
            const float side = (minus_r ? -at(r, i) : at(r, i)) + (minus_w ? -at(w, i) : at(w, i));
            // The axes have unit length, so the sides measure twice half_size. The offset moves
            // all four corners alike.
            at(at(out.corners, k), i) = at(centre, i) + at(offset, i) + half_size * side;
        }
    }
    out.uv = {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    out.colours = {colour, colour, colour, colour};
}

FxPrim ring_quad(uint32_t i, float beta, const std::array<V3, 3>& rows, const V3& centre, float radius) {
    // Point n lies n/32 of a turn on from -3.14159: n = 8 gives about -1.5708 and n = 32 gives
    // 3.14159, which closes the ring.
    const auto theta = [](uint32_t n) { return static_cast<float>(n) * 6.28318f * 0.03125f - 3.14159f; };
    const auto on_ring = [&](float a) {
        // The radius is multiplied in before the rows here, but after the sum in beam_ring_items,
        // so the two can differ in the last bits; merging them would change results.
        const float c = radius * host::cos_f32(a), s = radius * host::sin_f32(a);
        V3 q{};
        for (size_t k = 0; k < 3; ++k) q[k] = centre[k] + c * rows[0][k] + s * rows[1][k];
        return q;
    };
    return ring_band(on_ring(theta(i)), on_ring(theta(strict_add(i, 1u))), beta, rows[2]);
}

std::vector<FxPrim> beam_ring_items(float beta, const std::array<V3, 3>& rows, const V3& centre, float radius) {
    const auto theta = [](uint32_t n) { return static_cast<float>(n) * 6.28318f * 0.03125f - 3.14159f; };
    const auto on_ring = [&](float a) {
        const float c = host::cos_f32(a), s = host::sin_f32(a);
        V3 q{};
        for (size_t k = 0; k < 3; ++k) q[k] = centre[k] + radius * (c * rows[0][k] + s * rows[1][k]);
        return q;
    };
    std::vector<FxPrim> items;
    for (uint32_t i = 0; i < 32; ++i) items.push_back(ring_band(on_ring(theta(i)), on_ring(theta(i + 1)), beta, rows[2]));
    return items;
}

FxBillboards glow_items_from_pvars(const MobyRecord& moby, uint32_t first, uint32_t end) {
    FxBillboards out;
    // Also keeps the unsigned subtraction below from wrapping when end is less than first.
    if (end <= first) return out;
    out.reserve(end - first);
    for (uint32_t i = first; i < end; ++i) {
        // Entries are 16 bytes apart from byte 112, and only the first 12 of each are read: entry
        // 2 starts at 144, with x, y and z at 144, 148 and 152.
        const uint64_t base = strict_add(uint64_t{112}, strict_mul(uint64_t{16}, uint64_t{i}));
        FxBillboard b;
        b.half_size = 0.1f;
        b.camera_offset = 0.08f;
        b.position = {unit_fx_block_f32(moby, base), unit_fx_block_f32(moby, base + 4),
                      unit_fx_block_f32(moby, base + 8)};
        b.colour = kUnitGlowColour;
        out.push_back(b);
    }
    return out;
}

}  // namespace qz::game
