/*
 * Turns one arc record into a batch of six textured quads. build_arc_quads gets the axes from
 * arc_frame once, lays out the corners as (t, x, y) and maps each quad through arc_frame_point.
 * Console words become finite host floats on leaving the turn, and all later arithmetic is host
 * single precision.
 */
#include "qz-game/src/effects/arc_quads.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"

namespace qz::game {

namespace {

constexpr float kArcTurn = -0.3490658f;
constexpr float kArcHalfWidth = 0.25f;
constexpr uint32_t kArcColourNear = 0x3FF08080u;
constexpr uint32_t kArcColourFar = 0x3FF08030u;

// A zero exponent keeps only the sign.
Ps2Float arc_flush(Ps2Float v) { return v.exponent() == 0 ? Ps2Float::from_bits(v.bits & 0x80000000u) : v; }
Ps2Vec arc_flush(const Ps2Vec& v) { return {arc_flush(v.x), arc_flush(v.y), arc_flush(v.z), arc_flush(v.w)}; }

float arc_lane(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
ArcPoint3 arc_xyz(const Ps2Vec& v) { return {arc_lane(v.x), arc_lane(v.y), arc_lane(v.z)}; }

ArcPoint3 arc_cross(const ArcPoint3& a, const ArcPoint3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

std::array<ArcPoint3, 4> arc_frame_point(const std::array<ArcPoint3, 4>& quad, const ArcFrame& f) {
    std::array<ArcPoint3, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        const ArcPoint3& p = qz::at(quad, k);
        // The sum runs from the origin through R, S and U in that order; regrouping it can change
        // the low bits. With origin x = 10 and R = (1, 0, 0), the point (2, 0, 0) lands at x = 12.
        for (size_t i = 0; i < 3; ++i)
            qz::at(qz::at(out, k), i) = qz::at(f.origin, i) + qz::at(p, 0) * qz::at(f.r, i) +
                                        qz::at(p, 1) * qz::at(f.s, i) + qz::at(p, 2) * qz::at(f.u, i);
    }
    return out;
}

ArcFrame arc_frame(const ArcRecord& arc) {
    const Ps2Vec turned =
        rotate_about_axis_ps2(arc_flush(arc.direction), Ps2Float::from_host(kArcTurn), arc_flush(arc.axis));
    ArcFrame f;
    f.r = arc_xyz(turned);
    f.s = arc_cross(arc_xyz(arc.reference), f.r);
    const float length = host::sqrt_f32(f.s[0] * f.s[0] + f.s[1] * f.s[1] + f.s[2] * f.s[2]);
    // The length is zero when the reference is zero or parallel to R. S then stays zero instead of
    // becoming NaN, U follows it to zero, and the ribbons collapse onto the line along R.
    if (length != 0.0f)
        for (float& v : f.s) v = v / length;
    // Needs S already divided: with S of unit length and at right angles to R, U has R's length,
    // so offsets along U grow with R while those along S do not.
    f.u = arc_cross(f.r, f.s);
    f.origin = arc_xyz(arc.origin);
    return f;
}

FxPrimBatch build_arc_quads(const ArcRecord& arc) {
    const ArcFrame f = arc_frame(arc);
    // R's own y and z components serve again as the offsets of the bends along S and U. For R =
    // (1, 0.5, 0.25) the first bend is centred on (1, 0.5, 0.25) and the second on (2, 1, 0.5).
    const float c = f.r[1], e = f.r[2], w = kArcHalfWidth;
    const float c2 = 2.0f * c, e2 = 2.0f * e;
    // Rows go in pairs for t from 0 to 1, 1 to 2 and 2 to 3: the first of a pair is widened along
    // U, the second along S, about the same centre line. Corners 0 and 1 form one edge and 2 and 3
    // the other, an order the uvs and colours below rely on.
    const std::array<std::array<ArcPoint3, 4>, 6> shape = {{
        {{{0, 0, 0}, {1, c, e - w}, {0, 0, 0}, {1, c, e + w}}},
        {{{0, 0, 0}, {1, c - w, e}, {0, 0, 0}, {1, c + w, e}}},
        {{{1, c, e - w}, {2, c2, e2 - w}, {1, c, e + w}, {2, c2, e2 + w}}},
        {{{1, c - w, e}, {2, c2 - w, e2}, {1, c + w, e}, {2, c2 + w, e2}}},
        {{{2, c2, e2 - w}, {3, 0, 0}, {2, c2, e2 + w}, {3, 0, 0}}},
        {{{2, c2 - w, e2}, {3, 0, 0}, {2, c2 + w, e2}, {3, 0, 0}}},
    }};
    FxPrimBatch batch;
    batch.texture = kArcTexture;
    batch.flag_a = kArcMode;
    for (const auto& quad : shape) {
        FxPrim p;
        p.corners = arc_frame_point(quad, f);
        p.uv = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
        p.colours = {kArcColourNear, kArcColourNear, kArcColourFar, kArcColourFar};
        batch.prims.push_back(p);
    }
    return batch;
}

}  // namespace qz::game
