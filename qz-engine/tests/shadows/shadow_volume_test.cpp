// The shadow volume geometry: the outline and prism counts of the edge
// cases, and every routine against a second, plainly written model (scalar
// formulas, one line per component) on random primitives, bit for bit.
#include "qz-engine/src/shadows/shadow_volume.hpp"

#include <bit>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {
namespace {

namespace host = game::host;
using V3 = ShadowVec3;

// ---- the plain model ---------------------------------------------------------

struct SvmModel {
    // The products are summed left to right. The comparisons are by bit pattern, so regrouping the
    // sum could round differently and fail them.
    static float len(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

    // Turns v by ang about the unit axis a (Rodrigues' formula): v cos + (a x v) sin + a (a . v)(1
    // - cos). With a = (0, 0, -1), v = (1, 0, 0) goes to (cos, -sin, 0), clockwise seen from
    // above.
    static V3 rot(const V3& v, const V3& a, float ang) {
        const float c = host::cos_f32(ang), s = host::sin_f32(ang);
        const float cx = a[1] * v[2] - a[2] * v[1];
        const float cy = a[2] * v[0] - a[0] * v[2];
        const float cz = a[0] * v[1] - a[1] * v[0];
        const float d = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
        return {v[0] * c + cx * s + a[0] * d * (1.0f - c), v[1] * c + cy * s + a[1] * d * (1.0f - c),
                v[2] * c + cz * s + a[2] * d * (1.0f - c)};
    }

    // A polynomial arcsine. The fabs under the root keeps it finite past |x| = 1, which outline
    // needs when end B is much the larger. At 0 it gives about 6.8e-5, not 0.
    static float asin_p(float x) {
        const float ax = std::fabs(x);
        const float sign = std::signbit(x) ? -1.0f : 1.0f;
        return sign * (1.5707964f - host::sqrt_f32(std::fabs(1.0f - ax)) *
                                        (1.5707288f - 0.2121144f * ax + 0.0742610f * (ax * ax) -
                                         0.0187293f * (ax * ax * ax)));
    }

    // n, w; false when invalid.
    static bool basis(const V3& v, V3& n, V3& w) {
        // Zero, infinite and NaN lights are refused here, as is one so small that its squares
        // underflow to 0. n and w are then left unwritten, so a caller must test the result first.
        const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const float l = host::sqrt_f32(l2);
        if (std::isinf(l) || std::isnan(l) || l2 <= 0.0f) return false;
        n = {v[0] / l, v[1] / l, v[2] / l};
        float ax, ay, az;
        // The smallest component, by signed value, stays in place and the other two swap to form
        // the auxiliary vector. (1, 2, 3) gives (1, 3, 2), and the cross product below is then
        // (-5, 1, 1) before scaling.
        if (v[0] < v[1] && v[2] > v[0]) {
            ax = v[0], ay = v[2], az = v[1];
        } else if (v[0] >= v[1] && v[2] > v[1]) {
            ax = v[2], ay = v[1], az = v[0];
        } else {
            ax = v[1], ay = v[0], az = v[2];
        }
        float wx = n[1] * az - n[2] * ay, wy = n[2] * ax - n[0] * az, wz = n[0] * ay - n[1] * ax;
        // Swapping two equal components changes nothing, so the auxiliary lies along n and the
        // cross product vanishes: (0, 0, -1) swaps x with y and stays itself. A fixed axis then
        // takes its place.
        if (len(wx, wy, wz) <= 1e-6f) {
            if (std::fabs(n[0]) < 0.9f) {
                // n x (1, 0, 0), with the products by zero written out. Shortening the last term
                // to -n[1] would give -0 where this gives +0 for n[1] = 0, and the bit comparison
                // tells them apart.
                wx = n[1] * 0.0f - n[2] * 0.0f, wy = n[2] * 1.0f - n[0] * 0.0f, wz = n[0] * 0.0f - n[1] * 1.0f;
            } else {
                // n x (0, 1, 0), for an n too close to the x axis to be crossed with it: (-1, 0,
                // 0) gives (0, 0, -1).
                wx = n[1] * 0.0f - n[2] * 1.0f, wy = n[2] * 0.0f - n[0] * 0.0f, wz = n[0] * 1.0f - n[1] * 0.0f;
            }
        }
        const float q = wx * wx + wy * wy + wz * wz;
        if (q > 0.0f) {
            const float ql = host::sqrt_f32(q);
            w = {wx / ql, wy / ql, wz / ql};
        } else {
            w = {0, 0, 0};
        }
        return true;
    }

    // Builds the closed loop that the primitive shows when seen along n. Points lie in planes
    // square to n through the end centres. An empty result means that nothing is drawn.
    static std::vector<V3> outline(const ShadowWorldPrimitive& p, const V3& n, const V3& w) {
        std::vector<V3> pts;
        // One end over the limit empties the whole outline; the other end is not drawn alone. 1024
        // itself is still accepted.
        if (p.segments_a > 1024 || p.segments_b > 1024) return pts;
        const float ax = p.end_a[0], ay = p.end_a[1], az = p.end_a[2], ra = p.end_a[3];
        const float bx = p.end_b[0], by = p.end_b[1], bz = p.end_b[2], rb = p.end_b[3];
        // A full ring about end A. v is turned before it is stored, so the first point is one step
        // round from w * ra. Each turn starts from the rounded result of the last, so computing
        // the angles afresh would change the bits.
        auto circle = [&] {
            if (p.segments_a < 1) return;
            V3 v{w[0] * ra, w[1] * ra, w[2] * ra};
            for (int i = 0; i < p.segments_a; ++i) {
                v = rot(v, n, 6.28f / float(p.segments_a));
                pts.push_back({ax + v[0], ay + v[1], az + v[2]});
            }
        };
        // Unlike the ring, an arc stores a point before it turns, so it begins exactly at a0 and
        // stops one step short of its far end. The next arc, or the closing point, continues from
        // there.
        auto arc = [&](float cx, float cy, float cz, V3 v, float a0, float st, int cnt) {
            if (cnt < 1) return;
            v = rot(v, n, a0);
            for (int i = 0; i < cnt; ++i) {
                pts.push_back({cx + v[0], cy + v[1], cz + v[2]});
                v = rot(v, n, st);
            }
        };
        if (!p.capsule) {
            circle();
        } else {
            const float dx = bx - ax, dy = by - ay, dz = bz - az;
            // The length of n x (B - A): how far apart the two centres look along the light, since
            // n has length 1.
            const float t = len(n[1] * dz - n[2] * dy, n[2] * dx - n[0] * dz, n[0] * dy - n[1] * dx);
            // End A's disc covers end B's, so a ring at A is the whole outline. This comes before
            // the zero-distance test: a capsule pointing along the light still draws if A is the
            // larger end. B covering A has no such branch and goes through the arcs.
            if (ra > rb + t) {
                // The square is tested, so a distance small enough to underflow when squared also
                // counts as zero. This keeps the divisions by t below from blowing up.
                circle();
            } else if (t * t <= 0.0f || std::isnan(t * t) || std::isinf(t)) {
                return pts;
            } else {
                // Half the angle that end B's arc spans. Equal radii take 1.57 directly, because
                // asin_p(0) is slightly above 0 and would shift the arcs.
                const float al = ra == rb ? 1.57f : 1.57f - asin_p((ra - rb) / t);
                // The unit vector (B - A) x n / t, square to both the axis and the light. A
                // positive turn about n carries k toward B.
                const V3 k{(dy * n[2] - dz * n[1]) / t, (dz * n[0] - dx * n[2]) / t, (dx * n[1] - dy * n[0]) / t};
                // The sweep of A's arc; B's is al + al, and together they make 6.28. Equal radii
                // give (3.14 - 1.57) * 2 = 3.14, a half turn at either end. A larger A lowers al
                // and so gets the longer arc.
                const float c = (3.14f - al) * 2.0f;
                // With equal radii this starts at 1.57 + 1.57 = 3.14, which is -k, and runs round
                // the side away from B to k. A count of 0 would make the step infinite, hence the
                // separate flat end.
                if (p.segments_a != 0)
                    arc(ax, ay, az, {k[0] * ra, k[1] * ra, k[2] * ra}, 1.57f + al, c / float(p.segments_a),
                        p.segments_a);
                else {
                    // A flat end keeps just the two side points, first -k and then +k, the same
                    // way round as the arc it replaces. The other order would make the loop cross
                    // itself.
                    pts.push_back({ax - k[0] * ra, ay - k[1] * ra, az - k[2] * ra});
                    pts.push_back({ax + k[0] * ra, ay + k[1] * ra, az + k[2] * ra});
                }
                // Takes over where A's arc ends: with equal radii the start is 3.14 + 1.57 + 1.57
                // - 6.28 = 0, which is k, and the sweep goes round B's outer side to -k.
                if (p.segments_b != 0)
                    arc(bx, by, bz, {k[0] * rb, k[1] * rb, k[2] * rb}, c + al + 1.57f - 6.28f,
                        (al + al) / float(p.segments_b), p.segments_b);
                else {
                    pts.push_back({bx + k[0] * rb, by + k[1] * rb, bz + k[2] * rb});
                    pts.push_back({bx - k[0] * rb, by - k[1] * rb, bz - k[2] * rb});
                }
            }
        }
        // The closing point is a copy of the first, so the last side meets the first one exactly.
        // A ring of 8 segments therefore has 9 points.
        if (!pts.empty()) pts.push_back(pts[0]);
        return pts;
    }

    // Slides the loop along n onto the planes z = top and z = bot, then appends the sides and both
    // caps to out. It needs three distinct points plus the closing one, and a light that points
    // down; the n[2] test also keeps the division in at() away from zero.
    static void prism(const std::vector<V3>& pts, const V3& n, float bot, float top, std::vector<V3>& out) {
        const size_t c = pts.size();
        if (c < 4 || n[2] >= -1e-6f) return;
        // Moves point i along n to height h. From z = 12 with n = (0, 0, -1) and h = 10.24, m is
        // 1.76. The height is recomputed from m instead of copied from h, since the bits of that
        // result are compared.
        auto at = [&](size_t i, float h) {
            const float m = (h - pts[i][2]) / n[2];
            return V3{pts[i][0] + m * n[0], pts[i][1] + m * n[1], n[2] * m + pts[i][2]};
        };
        // Two triangles for each of the c - 1 sides. k + 1 reaches the closing point, so no wrap
        // to index 0 is needed.
        for (size_t k = 0; k <= c - 2; ++k) {
            out.push_back(at(k, top));
            out.push_back(at(k + 1, top));
            out.push_back(at(k + 1, bot));
            out.push_back(at(k, top));
            out.push_back(at(k + 1, bot));
            out.push_back(at(k, bot));
        }
        // Both caps fan out from point 0 and leave out the closing copy, giving c - 3 triangles
        // each, with the bottom wound the opposite way to the top. For c = 9 that is 16 side and
        // 12 cap triangles, 28 in all. Writing k + 3 <= c avoids a subtraction on the unsigned
        // count.
        for (size_t k = 1; k + 3 <= c; ++k) {
            out.push_back(at(0, top));
            out.push_back(at(k + 1, top));
            out.push_back(at(k, top));
            out.push_back(at(0, bot));
            out.push_back(at(k, bot));
            out.push_back(at(k + 1, bot));
        }
    }

    // Takes a point through its joint and then the object's rows and position. The translation
    // sits in elements 12 to 14. A joint index past the pose uses the identity. The radius in
    // pt[3] is scaled by s alone, whatever the joint matrix does.
    static ShadowVec4 to_world(const std::vector<ShadowJointMatrix>& pose, const ShadowTransform& t, uint64_t j,
                               const ShadowVec4& pt, float s) {
        ShadowJointMatrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (j < pose.size()) m = pose[j];
        const float qx = m[0] * pt[0] + m[4] * pt[1] + m[8] * pt[2] + m[12];
        const float qy = m[1] * pt[0] + m[5] * pt[1] + m[9] * pt[2] + m[13];
        const float qz = m[2] * pt[0] + m[6] * pt[1] + m[10] * pt[2] + m[14];
        ShadowVec4 o;
        for (int c = 0; c < 3; ++c)
            o[c] = t.position[c] + (qx * s) * t.rows[0][c] + (qy * s) * t.rows[1][c] + (qz * s) * t.rows[2][c];
        o[3] = pt[3] * s;
        return o;
    }
};

// Compares bit patterns, not values: +0 and -0 differ, and a NaN matches the same NaN. With ==
// both would come out the other way.
bool svm_same_bits(const std::vector<V3>& a, const std::vector<V3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (std::bit_cast<uint32_t>(a[i][c]) != std::bit_cast<uint32_t>(b[i][c])) return false;
    return true;
}

ShadowWorldPrimitive svm_sphere(V3 c, float r, int32_t seg) {
    return {seg, 0, {c[0], c[1], c[2], r}, {}, false};
}
ShadowWorldPrimitive svm_capsule(V3 a, float ra, int32_t sa, V3 b, float rb, int32_t sb) {
    return {sa, sb, {a[0], a[1], a[2], ra}, {b[0], b[1], b[2], rb}, true};
}

// Tilted, but with z well below zero, so outlines under it do extrude. It is not of unit length;
// the basis normalises it.
const V3 kSvmDown{0.3f, -0.2f, -0.9f};

// ---- edge cases ----------------------------------------------------------------

TEST(ShadowVolumeGeometry, OutlinePointsAndTrianglesOfTheEdgeCases) {
    struct Case {
        const char* what;
        ShadowWorldPrimitive prim;
        V3 light;
        size_t points;
        // A drawn loop of P points gives 2(P - 1) side and 2(P - 3) cap triangles, so 4P - 8: 9
        // points give 28 and 7 give 20.
        uint64_t triangles;
    };
    // Point counts include the closing copy: a flat end and 4 segments make 2 + 4 + 1 = 7. A level
    // or upward light still yields an outline but no triangles, so the two counts are listed
    // separately.
    const Case cases[] = {
        {"sphere of 8 segments", svm_sphere({0, 0, 11}, 0.5f, 8), kSvmDown, 9, 28},
        {"sphere of 0 segments", svm_sphere({0, 0, 11}, 0.5f, 0), kSvmDown, 0, 0},
        {"sphere of 1024 segments", svm_sphere({0, 0, 11}, 0.5f, 1024), kSvmDown, 1025, 4 * 1025 - 8},
        {"sphere of 1025 segments: not drawn", svm_sphere({0, 0, 11}, 0.5f, 1025), kSvmDown, 0, 0},
        {"sphere under a horizontal light", svm_sphere({0, 0, 11}, 0.5f, 8), {1, 0, 0}, 9, 0},
        {"sphere under an upward light", svm_sphere({0, 0, 11}, 0.5f, 8), {0, 0, 1}, 9, 0},
        {"equal-radius capsule, 4 + 4", svm_capsule({0, 0, 11}, 0.4f, 4, {1, 0, 11}, 0.4f, 4), kSvmDown, 9, 28},
        {"flat end A, 4 at B", svm_capsule({0, 0, 11}, 0.4f, 0, {1, 0, 11}, 0.4f, 4), kSvmDown, 7, 20},
        {"capsule end B over the limit", svm_capsule({0, 0, 11}, 0.4f, 4, {1, 0, 11}, 0.4f, 2000), kSvmDown, 0, 0},
        {"end A hides the rest", svm_capsule({0, 0, 11}, 3.0f, 6, {1, 0, 11}, 0.4f, 4), kSvmDown, 7, 20},
        {"end B hides end A (|x| > 1)", svm_capsule({0, 0, 11}, 0.2f, 3, {0.5f, 0, 11}, 2.0f, 3), kSvmDown, 7, 20},
        {"degenerate: ends on the light line", svm_capsule({0, 0, 11}, 0.4f, 4, {0, 0, 9}, 0.4f, 4), {0, 0, -1}, 0,
         0},
        {"zero light", svm_sphere({0, 0, 11}, 0.5f, 8), {0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        const ShadowBasis b = shadow_basis(c.light);
        std::vector<V3> pts;
        // An invalid basis has no usable n and w, so the outline is skipped and the zero light
        // leaves pts empty.
        if (b.valid) shadow_outline(c.prim, b, pts);
        EXPECT_EQ(pts.size(), c.points) << c.what;
        if (!pts.empty()) {
            EXPECT_EQ(pts.front(), pts.back()) << c.what << ": the loop is closed";
        }
        std::vector<V3> out;
        EXPECT_EQ(shadow_volumes_for_moby(std::span(&c.prim, 1), c.light, 9.88f, 10.24f, out), c.triangles) << c.what;
        EXPECT_EQ(out.size(), c.triangles * 3) << c.what;
    }
}

TEST(ShadowVolumeGeometry, PrismCapsAreFansFromTheFirstPointBetweenTheTwoHeights) {
    // Under a light straight down the points slide without moving in x or y, so prism vertices can
    // be compared exactly with the outline's.
    const ShadowBasis b = shadow_basis({0, 0, -1});
    ASSERT_TRUE(b.valid);
    EXPECT_EQ(b.n, (V3{0, 0, -1}));
    std::vector<V3> pts;
    shadow_outline(svm_sphere({2, 3, 12}, 1.0f, 8), b, pts);
    ASSERT_EQ(pts.size(), 9u);
    std::vector<V3> out;
    extrude_shadow_prism(pts, b.n, 9.88f, 10.24f, out);
    ASSERT_EQ(out.size(), 28u * 3);
    for (const V3& v : out) EXPECT_TRUE(v[2] == 9.88f || v[2] == 10.24f) << v[2];
    // Sides first (8 quads), then the caps: top (T0, Tk+1, Tk), bottom (U0, Uk, Uk+1).
    const size_t caps = 8 * 6;
    EXPECT_EQ(out[caps][0], pts[0][0]);
    EXPECT_EQ(out[caps][2], 10.24f);
    EXPECT_EQ(out[caps + 1][0], pts[2][0]);
    EXPECT_EQ(out[caps + 2][0], pts[1][0]);
    EXPECT_EQ(out[caps + 3][2], 9.88f);
    EXPECT_EQ(out[caps + 4][0], pts[1][0]);
    EXPECT_EQ(out[caps + 5][0], pts[2][0]);
    // The first point is one step (6.28 / 8) round from w * r.
    const float step = 6.28f / 8.0f;
    const float r = std::hypot(pts[0][0] - 2.0f, pts[0][1] - 3.0f);
    EXPECT_NEAR(r, 1.0f, 1e-5f);
    const float angle0 = std::atan2(b.w[1], b.w[0]);
    // The remainder brings the difference of the two angles into the range from -pi to pi; without
    // it a jump of atan2 at pi could add a full turn.
    EXPECT_NEAR(std::remainder(std::atan2(pts[0][1] - 3.0f, pts[0][0] - 2.0f) - angle0, 6.2831853f),
                -step, 1e-4f) << "a turn about n = (0, 0, -1) is clockwise seen from above";
    // Fewer than four points extrude nothing.
    out.clear();
    extrude_shadow_prism(std::span(pts).first(3), b.n, 9.88f, 10.24f, out);
    EXPECT_TRUE(out.empty());
}

TEST(ShadowVolumeGeometry, PrimitivesToWorldLengthensScalesAndFallsBackToTheIdentity) {
    // Element 14 is the z translation.
    ShadowJointMatrix lift{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1};  // joint 0: up by 2
    std::vector<ShadowJointMatrix> pose{lift};
    ShadowTransform t;
    t.pose = pose;
    t.rows = {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    t.position = {10, 20, 8};
    // The factor s is (scale / 1024) * (size / 4096), here 2 * 0.5 = 1, so the expected positions
    // can be read off directly.
    t.scale = 2048.0f;  // twice
    t.size = 2048;      // half
    ShadowPrimitiveDef cap;
    cap.kind = 1;
    cap.joint_a = 0;
    cap.joint_b = 5;  // out of the pose: the identity
    // A negative count means a flat end pushed outward by count / 256 of the axis: 64 * 16 / 4096
    // = 0.25. A - B is (-4, 0, 2), so A moves by (-1, 0, 0.5), and the count that comes out is 0.
    cap.segments_a = -64;
    cap.segments_b = 4;
    cap.end_a = {0, 0, 0, 0.5f};
    cap.end_b = {4, 0, 0, 0.5f};
    ShadowPrimitiveDef sph;
    sph.kind = 0;
    sph.joint = -3;  // joint 0
    sph.segments_a = 8;
    sph.end_a = {1, 0, 0, 0.25f};
    const ShadowPrimitiveDef defs[] = {cap, sph};
    const auto w = shadow_primitives_to_world(defs, t);
    ASSERT_EQ(w.size(), 2u);
    // s = 1; A at (10, 20, 10), B at (14, 20, 8); A moves a quarter of B->A further out.
    EXPECT_TRUE(w[0].capsule);
    EXPECT_EQ(w[0].segments_a, 0);
    EXPECT_EQ(w[0].segments_b, 4);
    EXPECT_EQ(w[0].end_a, (ShadowVec4{9.0f, 20.0f, 10.5f, 0.5f}));
    EXPECT_EQ(w[0].end_b, (ShadowVec4{14.0f, 20.0f, 8.0f, 0.5f}));
    EXPECT_FALSE(w[1].capsule);
    EXPECT_EQ(w[1].end_a, (ShadowVec4{11.0f, 20.0f, 10.0f, 0.25f}));
    EXPECT_EQ(w[1].end_b, (ShadowVec4{}));
    // A flat end draws two points there: 2 + 4 + closing point.
    std::vector<V3> pts;
    shadow_outline(w[0], shadow_basis(kSvmDown), pts);
    EXPECT_EQ(pts.size(), 7u);
    // The identity of a joint out of the pose keeps every axis of the point.
    ShadowPrimitiveDef off_pose;
    off_pose.kind = 0;
    // The pose has one joint, so 9 falls back to the identity. The expected height is 8 + 3 = 11;
    // joint 0 would have lifted it to 13.
    off_pose.joint = 9;
    off_pose.segments_a = 8;
    off_pose.end_a = {1, 2, 3, 0.25f};
    const ShadowPrimitiveDef off_defs[] = {off_pose};
    EXPECT_EQ(shadow_primitives_to_world(off_defs, t).at(0).end_a, (ShadowVec4{11.0f, 22.0f, 11.0f, 0.25f}));
}

TEST(ShadowVolumeGeometry, DefinitionsReadTheRecordTypeByteNotTheLastMarker) {
    // A sphere's words are its joint, its segment count, the centre and the radius, with the
    // floats stored as their bits.
    formats::MobyShadowRecord sphere{0, 0, 32, {}, {std::bit_cast<uint32_t>(-2), 8, std::bit_cast<uint32_t>(1.0f),
                                                    std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(3.0f),
                                                    std::bit_cast<uint32_t>(0.5f)}};
    const ShadowPrimitiveDef s = shadow_primitive_def(sphere);
    EXPECT_FALSE(s.capsule());
    EXPECT_EQ(s.joint, -2);
    EXPECT_EQ(s.segments_a, 8);
    EXPECT_EQ(s.end_a, (ShadowVec4{1, 2, 3, 0.5f}));
    // The joint is passed on as raw bits, so -2 becomes 0xfffffffe. The change of a negative joint
    // to 0 belongs to the conversion to world space.
    EXPECT_EQ(shadow_primitive_joints(s), (std::vector<uint32_t>{0xfffffffeu}));
    formats::MobyShadowRecord cap{1, 1, 48, {3, 7}, {}};
    // A capsule's words begin with the two segment counts, followed by four floats for each end.
    // Its joints come from the separate pair {3, 7}.
    cap.words = {std::bit_cast<uint32_t>(-64), 4};
    for (float f : {1.0f, 2.0f, 3.0f, 0.5f, 4.0f, 5.0f, 6.0f, 0.25f}) cap.words.push_back(std::bit_cast<uint32_t>(f));
    const ShadowPrimitiveDef c = shadow_primitive_def(cap);
    EXPECT_TRUE(c.capsule()) << "a last capsule stays a capsule";
    EXPECT_EQ(c.segments_a, -64);
    EXPECT_EQ(c.segments_b, 4);
    EXPECT_EQ(c.end_a, (ShadowVec4{1, 2, 3, 0.5f}));
    EXPECT_EQ(c.end_b, (ShadowVec4{4, 5, 6, 0.25f}));
    EXPECT_EQ(shadow_primitive_joints(c), (std::vector<uint32_t>{3, 7}));
    EXPECT_FALSE(shadow_primitive_too_long(c));
    // One end over 1024 is enough to make a capsule too long, while the negative count at its
    // other end is not.
    ShadowPrimitiveDef long_b = c;
    long_b.segments_b = 1025;
    EXPECT_TRUE(shadow_primitive_too_long(long_b));
    ShadowPrimitiveDef long_s = s;
    long_s.segments_a = 1025;
    EXPECT_TRUE(shadow_primitive_too_long(long_s));
    long_s.segments_a = 1024;
    EXPECT_FALSE(shadow_primitive_too_long(long_s));
}

TEST(ShadowVolumeGeometry, AsinPolynomialKeepsItsSignAndFoldsPastOne) {
    for (float x : {0.0f, 0.25f, -0.25f, 0.5f, 0.999f, 1.0f, -1.0f, 1.5f, -3.0f}) {
        EXPECT_EQ(std::bit_cast<uint32_t>(shadow_asin(x)), std::bit_cast<uint32_t>(SvmModel::asin_p(x))) << x;
        if (std::fabs(x) <= 1.0f) {
            EXPECT_NEAR(shadow_asin(x), std::asin(x), 1e-4f) << x;
        }
    }
    EXPECT_EQ(shadow_asin(0.0f), 1.5707964f - 1.5707288f);
    EXPECT_TRUE(std::isfinite(shadow_asin(1.5f))) << "|1 - |x|| under the root past 1";
    EXPECT_TRUE(std::isfinite(shadow_asin(-7.0f)));
}

// ---- differential ----------------------------------------------------------------

TEST(ShadowVolumeGeometry, MatchesThePlainModelBitForBitOnRandomPrimitives) {
    // A fixed seed, so a failing iteration number can be run again with the same library.
    std::mt19937 rng(62016);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), rad(0.05f, 3.0f), unit(-1.0f, 1.0f);
    // Counts below 1 reach the spheres as they are and must give no points. Capsules clamp them to
    // 0, which makes flat ends common.
    std::uniform_int_distribution<int32_t> seg(-80, 24), pick(0, 5);
    uint64_t triangles = 0, degenerate = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        // z runs from -1.6 to 0.4, so most lights point down and extrude, while some point up and
        // must give no triangles.
        V3 light{unit(rng), unit(rng), unit(rng) - 0.6f};
        // Lights exactly along z or x leave two components equal, which random directions
        // practically never do; some of them need the fallback axes of the basis.
        if (iter % 50 == 0) light = {0, 0, unit(rng)};
        if (iter % 71 == 0) light = {unit(rng), 0, 0};
        const V3 a{pos(rng), pos(rng), pos(rng)};
        V3 b{a[0] + unit(rng) * 3, a[1] + unit(rng) * 3, a[2] + unit(rng) * 3};
        const int p = pick(rng);
        if (p == 5) b = {a[0] + light[0], a[1] + light[1], a[2] + light[2]};  // on the light line
        const float ra = rad(rng);
        // Equal radii test the branch that skips the arcsine. With the ends on the light line they
        // also keep a larger end A from hiding the near-zero distance.
        const float rb = p == 4 || p == 5 ? ra : rad(rng);
        ShadowWorldPrimitive prim = p == 0 ? svm_sphere(a, ra, seg(rng))
                                           : svm_capsule(a, ra, std::max(0, seg(rng)), b, rb, std::max(0, seg(rng)));
        V3 n, w;
        const bool valid = SvmModel::basis(light, n, w);
        const ShadowBasis basis = shadow_basis(light);
        ASSERT_EQ(basis.valid, valid) << iter;
        if (!valid) continue;
        // Basis, outline and prism are compared in turn, and ASSERT stops at the first difference,
        // so a failure names the stage that caused it.
        ASSERT_TRUE(svm_same_bits({basis.n, basis.w}, {n, w})) << iter;
        std::vector<V3> pts;
        shadow_outline(prim, basis, pts);
        const std::vector<V3> model = SvmModel::outline(prim, n, w);
        ASSERT_TRUE(svm_same_bits(pts, model)) << iter << " " << pts.size() << " " << model.size();
        const float bottom = pos(rng), top = bottom + rad(rng);
        std::vector<V3> out, model_out;
        extrude_shadow_prism(pts, basis.n, bottom, top, out);
        SvmModel::prism(model, n, bottom, top, model_out);
        ASSERT_TRUE(svm_same_bits(out, model_out)) << iter;
        if (pts.size() >= 4 && n[2] < -1e-6f) {
            ASSERT_EQ(out.size(), (4 * pts.size() - 8) * 3) << iter;
        }
        triangles += out.size() / 3;
        degenerate += pts.empty();
    }
    // Two empty results compare equal, so these totals make sure that the loop has tested real
    // triangles as well as empty outlines.
    EXPECT_GT(triangles, 30000u) << "most cases draw";
    EXPECT_GT(degenerate, 100u) << "and some draw nothing";
}

TEST(ShadowVolumeGeometry, PointsToWorldMatchThePlainModel) {
    std::mt19937 rng(62017);
    std::uniform_real_distribution<float> f(-4.0f, 4.0f);
    // Three joints, while the indices drawn below go up to 4, so some points use the identity. The
    // sphere's joint also goes down to -2, which counts as joint 0.
    std::vector<ShadowJointMatrix> pose(3);
    for (auto& m : pose)
        for (float& x : m) x = f(rng);
    for (int iter = 0; iter < 500; ++iter) {
        ShadowTransform t;
        t.pose = pose;
        for (auto& r : t.rows)
            for (float& x : r) x = f(rng);
        for (float& x : t.position) x = f(rng) * 100;
        t.scale = 1024.0f + f(rng) * 200;
        t.size = static_cast<uint16_t>(rng() % 4097);
        ShadowPrimitiveDef d;
        d.kind = iter % 2;
        d.joint_a = static_cast<uint16_t>(rng() % 5);
        d.joint_b = static_cast<uint16_t>(rng() % 5);
        d.joint = static_cast<int32_t>(rng() % 7) - 2;
        d.segments_a = static_cast<int32_t>(rng() % 200) - 100;
        d.segments_b = static_cast<int32_t>(rng() % 200) - 100;
        d.end_a = {f(rng), f(rng), f(rng), f(rng)};
        d.end_b = {f(rng), f(rng), f(rng), f(rng)};
        const auto w = shadow_primitives_to_world(std::span(&d, 1), t);
        ASSERT_EQ(w.size(), 1u);
        const float s = (float(t.size) * 0x1p-12f) * (t.scale * 0x1p-10f);
        if (d.capsule()) {
            ShadowVec4 a = SvmModel::to_world(pose, t, d.joint_a, d.end_a, s);
            ShadowVec4 b = SvmModel::to_world(pose, t, d.joint_b, d.end_b, s);
            // A is lengthened first, and B is then measured from the moved A. With -64 at both
            // ends, A = 0 and B = 4 on a line, A goes to -1 and B to 4 + 0.25 * 5 = 5.25, not 5.
            // The radii stay as they were.
            if (d.segments_a < 0) {
                const float k = float(-d.segments_a * 16) / 4096.0f;
                for (int c = 0; c < 3; ++c) a[c] = a[c] + k * (a[c] - b[c]);
            }
            if (d.segments_b < 0) {
                const float k = float(-d.segments_b * 16) / 4096.0f;
                for (int c = 0; c < 3; ++c) b[c] = b[c] + k * (b[c] - a[c]);
            }
            ASSERT_EQ(w[0].end_a, a) << iter;
            ASSERT_EQ(w[0].end_b, b) << iter;
            ASSERT_EQ(w[0].segments_a, std::max(0, d.segments_a)) << iter;
            ASSERT_EQ(w[0].segments_b, std::max(0, d.segments_b)) << iter;
        } else {
            ASSERT_EQ(w[0].end_a, SvmModel::to_world(pose, t, d.joint > 0 ? uint64_t(d.joint) : 0, d.end_a, s))
                << iter;
            // A sphere keeps a negative count unchanged, whereas a capsule's is raised to 0 once
            // it has been used for lengthening.
            ASSERT_EQ(w[0].segments_a, d.segments_a);
            ASSERT_EQ(w[0].segments_b, 0);
        }
    }
}

TEST(ShadowVolumeGeometry, HugeNegativeSegmentsLengthenWithoutOverflow) {
    ShadowPrimitiveDef d;
    d.kind = 1;
    // -INT32_MIN does not fit in an int32_t, so the count must be widened before it is negated.
    // The axis is one unit long, so A lands 2^31 * 16 / 4096 = 2^23 units out.
    d.segments_a = INT32_MIN;
    d.end_a = {0, 0, 0, 1};
    d.end_b = {1, 0, 0, 1};
    ShadowTransform t;
    t.rows = {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    const auto w = shadow_primitives_to_world(std::span(&d, 1), t);
    EXPECT_EQ(w[0].segments_a, 0);
    EXPECT_EQ(w[0].end_a[0], -0x1p23f);  // 2^31 / 256 lengths out
}

// The auxiliary vector's choice at the ties of the light's components (the
// random directions of the model comparison never tie): each row's w is
// n x auxiliary, normalised, or the fallback axis when the auxiliary lies
// along n.
TEST(ShadowVolumeGeometry, BasisAuxiliaryAtTiesOfTheComponents) {
    // The lengths of the unscaled cross products: for (1, 1, 2) the auxiliary is (2, 1, 1) and the
    // product (-1, 3, -1), of length sqrt(11).
    const float r11 = 1.0f / std::sqrt(11.0f), r27 = 1.0f / std::sqrt(27.0f), r2 = 1.0f / std::sqrt(2.0f);
    const struct {
        const char* what;
        V3 v, w;
    } cases[] = {
        {"x < y, z > x: (x, z, y)", {1, 2, 3}, {-5 * r27, r27, r27}},
        {"x = y, z > y: (z, y, x)", {1, 1, 2}, {-r11, 3 * r11, -r11}},
        {"x > y, z = y: (y, x, z)", {2, 1, 1}, {-r11, -r11, 3 * r11}},
        {"all equal: along n, so n x (1, 0, 0)", {1, 1, 1}, {0, r2, -r2}},
        {"straight down: n x (1, 0, 0)", {0, 0, -1}, {0, -1, 0}},
        {"along -x: |n.x| >= 0.9, so n x (0, 1, 0)", {-1, 0, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        const ShadowBasis b = shadow_basis(c.v);
        ASSERT_TRUE(b.valid) << c.what;
        // A tolerance is used here because the expected values are rounded along a different path
        // from the routine's own.
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(b.w[k], c.w[k], 1e-6f) << c.what << " component " << k;
    }
    EXPECT_FALSE(shadow_basis({0, 0, 0}).valid);
}

}  // namespace
}  // namespace qz::engine
