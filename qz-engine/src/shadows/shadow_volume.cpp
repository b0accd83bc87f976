/*
 * Turns a moby's shadow primitives into closed triangle prisms stretched along the light
 * direction. shadow_primitive_def decodes a record once, and shadow_primitives_to_world places the
 * result in the world through the moby's pose. shadow_volumes_for_moby then builds a basis from
 * the light direction, lets shadow_outline trace each primitive's silhouette across the light, and
 * has extrude_shadow_prism slide that silhouette to the slab's two heights. Points and triangles
 * are appended to lists owned by the caller, and unusable input adds nothing.
 */
#include "qz-engine/src/shadows/shadow_volume.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {

namespace host = game::host;

namespace {

float volume_word_float(uint32_t w) { return std::bit_cast<float>(w); }

ShadowVec3 volume_add(const ShadowVec3& a, const ShadowVec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
ShadowVec3 volume_sub(const ShadowVec3& a, const ShadowVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
ShadowVec3 volume_scale(const ShadowVec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float volume_dot(const ShadowVec3& a, const ShadowVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
ShadowVec3 volume_cross(const ShadowVec3& a, const ShadowVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float volume_length(const ShadowVec3& a) { return host::sqrt_f32(volume_dot(a, a)); }
ShadowVec3 volume_xyz(const ShadowVec4& a) { return {a[0], a[1], a[2]}; }

// v cos a + (axis x v) sin a + axis (axis . v) (1 - cos a).
ShadowVec3 volume_rotate(const ShadowVec3& v, const ShadowVec3& axis, float a) {
    // The axis must have unit length; otherwise the rotation would also change the length of v.
    const float c = host::cos_f32(a), s = host::sin_f32(a);
    const ShadowVec3 across = volume_cross(axis, v);
    const float along = volume_dot(axis, v);
    const float keep = 1.0f - c;
    ShadowVec3 out;
    for (size_t i = 0; i < 3; ++i) out[i] = v[i] * c + across[i] * s + axis[i] * along * keep;
    return out;
}

float volume_signum(float x) {
    // A NaN is passed through, and zero counts by its sign bit, so the result is never 0.
    if (std::isnan(x)) return x;
    return std::signbit(x) ? -1.0f : 1.0f;
}

// Moves `end` away from `other` by |segments| / 256 of their distance.
void volume_lengthen(ShadowVec4& end, const ShadowVec4& other, int32_t segments) {
    // Called with negative counts: -64 gives t = 0.25, a quarter of the distance. Widening to 64
    // bits before negating keeps the smallest int32 from overflowing.
    const float t = static_cast<float>(-static_cast<int64_t>(segments) * 16) * 0x1p-12f;
    for (size_t i = 0; i < 3; ++i) end[i] = end[i] + t * (end[i] - other[i]);
}

}  // namespace

ShadowPrimitiveDef shadow_primitive_def(const formats::MobyShadowRecord& r) {
    ShadowPrimitiveDef d;
    d.kind = r.type;
    // Words past the end of a short record read as 0, so decoding never runs outside it.
    const auto word = [&](size_t i) { return i < r.words.size() ? r.words[i] : 0u; };
    const auto vec = [&](size_t at) {
        return ShadowVec4{volume_word_float(word(at)), volume_word_float(word(at + 1)), volume_word_float(word(at + 2)),
                          volume_word_float(word(at + 3))};
    };
    if (d.capsule()) {
        // A capsule has its joints in the halves, its two segment counts in words 0 and 1 and its
        // ends in words 2-5 and 6-9. The other kind has its joint in word 0, its count in word 1
        // and one point in words 2-5. The fourth float of a point is its radius.
        d.joint_a = r.halves[0];
        d.joint_b = r.halves[1];
        d.segments_a = std::bit_cast<int32_t>(word(0));
        d.segments_b = std::bit_cast<int32_t>(word(1));
        d.end_a = vec(2);
        d.end_b = vec(6);
    } else {
        d.joint = std::bit_cast<int32_t>(word(0));
        d.segments_a = std::bit_cast<int32_t>(word(1));
        d.end_a = vec(2);
    }
    return d;
}

std::vector<uint32_t> shadow_primitive_joints(const ShadowPrimitiveDef& d) {
    if (d.capsule()) return {d.joint_a, d.joint_b};
    return {std::bit_cast<uint32_t>(d.joint)};
}

bool shadow_primitive_too_long(const ShadowPrimitiveDef& d) {
    // Only the upper bound is tested; a negative count has a meaning of its own in
    // shadow_primitives_to_world.
    return d.segments_a > kShadowSegmentLimit || (d.capsule() && d.segments_b > kShadowSegmentLimit);
}

ShadowVec4 shadow_point_to_world(std::span<const ShadowJointMatrix> pose, const ShadowTransform& t, uint64_t joint,
                                 const ShadowVec4& point, float s) {
    static constexpr ShadowJointMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A joint beyond the pose gets the identity, which leaves the point in the moby's own space.
    const ShadowJointMatrix& m = joint < pose.size() ? pose[joint] : kIdentity;
    ShadowVec3 q;
    // The joint matrix keeps its translation in elements 12 to 14. The scale s is applied after
    // it, so joint offsets shrink and grow with the moby.
    for (size_t c = 0; c < 3; ++c) q[c] = m[c] * point[0] + m[4 + c] * point[1] + m[8 + c] * point[2] + m[12 + c];
    ShadowVec4 out;
    for (size_t c = 0; c < 3; ++c)
        out[c] = t.position[c] + (q[0] * s) * t.rows[0][c] + (q[1] * s) * t.rows[1][c] + (q[2] * s) * t.rows[2][c];
    // The radius takes only the scale, not the rows, so the rows are expected to be a pure
    // rotation.
    out[3] = point[3] * s;
    return out;
}

std::vector<ShadowWorldPrimitive> shadow_primitives_to_world(std::span<const ShadowPrimitiveDef> defs,
                                                             const ShadowTransform& t) {
    // A size of 4096 with a scale of 1024 gives s = 1; a scale of 512 gives 0.5.
    const float s = (static_cast<float>(t.size) * 0x1p-12f) * (t.scale * 0x1p-10f);
    std::vector<ShadowWorldPrimitive> out;
    out.reserve(defs.size());
    for (const ShadowPrimitiveDef& d : defs) {
        ShadowWorldPrimitive p;
        if (d.capsule()) {
            p.capsule = true;
            p.end_a = shadow_point_to_world(t.pose, t, d.joint_a, d.end_a, s);
            p.end_b = shadow_point_to_world(t.pose, t, d.joint_b, d.end_b, s);
            p.segments_a = d.segments_a;
            p.segments_b = d.segments_b;
            // A negative count lengthens the capsule and then becomes 0, which shadow_outline
            // draws as a flat end. End b is measured against the already moved end a: ends 10
            // apart with -64 on both move by 2.5 and then by 3.125.
            if (p.segments_a < 0) {
                volume_lengthen(p.end_a, p.end_b, p.segments_a);
                p.segments_a = 0;
            }
            if (p.segments_b < 0) {
                volume_lengthen(p.end_b, p.end_a, p.segments_b);
                p.segments_b = 0;
            }
        } else {
            // Zero and negative joints both mean joint 0; the cast alone would turn a negative one
            // into a huge index.
            const uint64_t joint = d.joint > 0 ? static_cast<uint64_t>(d.joint) : 0;
            p.end_a = shadow_point_to_world(t.pose, t, joint, d.end_a, s);
            p.segments_a = d.segments_a;
        }
        out.push_back(p);
    }
    return out;
}

ShadowBasis shadow_basis(const ShadowVec3& v) {
    ShadowBasis b;
    const float l2 = volume_dot(v, v);
    const float l = host::sqrt_f32(l2);
    // A zero direction, or one whose length overflows or is NaN, leaves valid false, and
    // shadow_volumes_for_moby then adds nothing.
    if (!std::isfinite(l) || !(l2 > 0.0f)) return b;
    b.valid = true;
    b.n = {v[0] / l, v[1] / l, v[2] / l};
    ShadowVec3 aux;
    // Swapping two components gives a second vector that usually points another way than v, which
    // the cross product needs.
    if (v[0] < v[1] && v[2] > v[0])
        aux = {v[0], v[2], v[1]};
    else if (v[0] >= v[1] && v[2] > v[1])
        aux = {v[2], v[1], v[0]};
    else
        aux = {v[1], v[0], v[2]};
    ShadowVec3 w = volume_cross(b.n, aux);
    // The swap can still be parallel: v = (0, 0, -1) yields itself. The x axis then steps in, or
    // the y axis when n lies close to x, and here w becomes (0, -1, 0).
    if (volume_length(w) <= 1e-6f)
        w = std::fabs(b.n[0]) < 0.9f ? volume_cross(b.n, {1, 0, 0}) : volume_cross(b.n, {0, 1, 0});
    const float w2 = volume_dot(w, w);
    if (w2 > 0.0f) {
        const float wl = host::sqrt_f32(w2);
        b.w = {w[0] / wl, w[1] / wl, w[2] / wl};
    }
    return b;
}

void shadow_circle(const ShadowVec3& centre, const ShadowVec3& axis, const ShadowVec3& start, float step,
                   int32_t count, std::vector<ShadowVec3>& points) {
    ShadowVec3 v = start;
    for (int32_t i = 0; i < count; ++i) {
        // Rotates before it stores, so the first point is one step past start and the last one
        // comes back round to it.
        v = volume_rotate(v, axis, step);
        points.push_back(volume_add(centre, v));
    }
}

void shadow_arc(const ShadowVec3& centre, const ShadowVec3& axis, const ShadowVec3& start, float angle, float step,
                int32_t count, std::vector<ShadowVec3>& points) {
    if (count < 1) return;
    ShadowVec3 v = volume_rotate(start, axis, angle);
    // Stores before it rotates, so the last point lies one step short of the arc's end; the points
    // that follow in the outline carry on from there.
    for (int32_t i = 0; i < count; ++i) {
        points.push_back(volume_add(centre, v));
        v = volume_rotate(v, axis, step);
    }
}

float shadow_asin(float x) {
    const float ax = std::fabs(x);
    const float ax2 = ax * ax;
    const float ax3 = ax2 * ax;
    const float poly = 1.5707288f - 0.2121144f * ax + 0.0742610f * ax2 - 0.0187293f * ax3;
    // A polynomial approximation of the arcsine. The fabs under the root keeps the result a number
    // when rounding takes ax slightly above 1.
    return volume_signum(x) * (1.5707964f - host::sqrt_f32(std::fabs(1.0f - ax)) * poly);
}

void shadow_outline(const ShadowWorldPrimitive& p, const ShadowBasis& basis, std::vector<ShadowVec3>& points) {
    if (p.segments_a > kShadowSegmentLimit || p.segments_b > kShadowSegmentLimit) return;
    // The list may already hold points, so the outline is closed with its own first point and not
    // with the list's.
    const size_t first = points.size();
    const ShadowVec3& n = basis.n;
    const ShadowVec3 a = volume_xyz(p.end_a), b = volume_xyz(p.end_b);
    const float ra = p.end_a[3], rb = p.end_b[3];
    const auto circle_at_a = [&] {
        if (p.segments_a < 1) return;
        shadow_circle(a, n, volume_scale(basis.w, ra), 6.28f / static_cast<float>(p.segments_a), p.segments_a, points);
    };
    if (!p.capsule) {
        circle_at_a();
    } else {
        const ShadowVec3 d = volume_sub(b, a);
        // Since n has unit length, t is the distance between the two ends as seen along the light.
        const float t = volume_length(volume_cross(n, d));
        // End b is then hidden inside the disc of end a, so one circle is the whole silhouette:
        // for example ra = 3, rb = 1 and t = 1.5.
        if (ra > rb + t) {
            circle_at_a();
        } else if (!(t * t > 0.0f) || !std::isfinite(t)) {
            return;
        } else {
            // alpha is half the arc that end b contributes; end a gets the rest. Equal radii give
            // two half circles of 3.14. With ra = 2, rb = 1 and t = 2, alpha is about 1.05, so a
            // covers about 4.19 and b about 2.09.
            const float alpha = ra == rb ? 1.57f : 1.57f - shadow_asin((ra - rb) / t);
            const ShadowVec3 kd = volume_cross(d, n);
            const ShadowVec3 across{kd[0] / t, kd[1] / t, kd[2] / t};
            const float c = (3.14f - alpha) * 2.0f;
            if (p.segments_a != 0) {
                shadow_arc(a, n, volume_scale(across, ra), 1.57f + alpha, c / static_cast<float>(p.segments_a),
                           p.segments_a, points);
            } else {
                // A count of 0 makes a flat end of two points. The order is minus, plus here and
                // plus, minus at end b, so the outline runs round without crossing itself.
                points.push_back(volume_sub(a, volume_scale(across, ra)));
                points.push_back(volume_add(a, volume_scale(across, ra)));
            }
            if (p.segments_b != 0) {
                shadow_arc(b, n, volume_scale(across, rb), c + alpha + 1.57f - 6.28f,
                           (alpha + alpha) / static_cast<float>(p.segments_b), p.segments_b, points);
            } else {
                points.push_back(volume_add(b, volume_scale(across, rb)));
                points.push_back(volume_sub(b, volume_scale(across, rb)));
            }
        }
    }
    // The repeated first point closes the loop, and extrude_shadow_prism counts on it.
    if (points.size() > first) points.push_back(points[first]);
}

void extrude_shadow_prism(std::span<const ShadowVec3> points, const ShadowVec3& n, float bottom, float top,
                          std::vector<ShadowVec3>& out) {
    // Four points are a triangle plus its closing point. The direction must lead downward, because
    // project divides by n[2].
    if (points.size() < 4 || n[2] >= -1e-6f) return;
    const auto project = [&](const ShadowVec3& p, float h) {
        // Slides p along the light to height h: from z = 5 to h = 1 with n = (0.6, 0, -0.8), m is
        // 5 and x grows by 3.
        const float m = (h - p[2]) / n[2];
        return ShadowVec3{p[0] + m * n[0], p[1] + m * n[1], n[2] * m + p[2]};
    };
    std::vector<ShadowVec3> tops, bottoms;
    tops.reserve(points.size());
    bottoms.reserve(points.size());
    for (const ShadowVec3& p : points) {
        tops.push_back(project(p, top));
        bottoms.push_back(project(p, bottom));
    }
    const size_t count = points.size();
    // Grown by doubling: a frame appends the prisms of every caster to one list.
    const size_t need = out.size() + (4 * count - 8) * 3;
    if (need > out.capacity()) out.reserve(std::max(need, 2 * out.capacity()));
    for (size_t k = 0; k + 1 < count; ++k) {
        out.insert(out.end(), {tops[k], tops[k + 1], bottoms[k + 1], tops[k], bottoms[k + 1], bottoms[k]});
    }
    // The caps are fans from point 0, which work for convex outlines, and they stop before the
    // closing point. Top and bottom wind opposite ways, so each edge shared with a side runs in
    // both directions and the prism is consistently closed.
    for (size_t k = 1; k + 2 < count; ++k) {
        out.insert(out.end(), {tops[0], tops[k + 1], tops[k]});
        out.insert(out.end(), {bottoms[0], bottoms[k], bottoms[k + 1]});
    }
}

uint64_t shadow_volumes_for_moby(std::span<const ShadowWorldPrimitive> prims, const ShadowVec3& dir, float bottom,
                                 float top, std::vector<ShadowVec3>& out) {
    const ShadowBasis basis = shadow_basis(dir);
    if (!basis.valid) return 0;
    const size_t before = out.size();
    std::vector<ShadowVec3> scratch;
    scratch.reserve(40);
    for (const ShadowWorldPrimitive& p : prims) {
        // The scratch list is reused for each primitive and must be emptied first, or the previous
        // outline would be extruded again.
        scratch.clear();
        shadow_outline(p, basis, scratch);
        extrude_shadow_prism(scratch, basis.n, bottom, top, out);
    }
    // Three vertices make a triangle; only those appended by this call are counted.
    return (out.size() - before) / 3;
}

}  // namespace qz::engine
