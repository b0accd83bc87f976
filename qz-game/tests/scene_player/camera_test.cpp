/*
 * Checks the scene camera routines: exactly, against a second implementation written out step by
 * step, and within a tolerance, against the host's own sine and cosine. A key's three angles pass
 * through the sine series, become three rotations applied to the unit vectors, and the resulting
 * rows are clamped and signed into the camera's axes. Position and field-of-view words skip all of
 * that and must arrive unaltered. The exact comparisons look at every bit, so the model has to add
 * and multiply in the same order as the routine, because each rounding step shows in the result.
 */
#include "qz-game/src/scene_player/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-game/tests/support/console_model.hpp"

namespace qz::game {
namespace {

namespace cm = test::console_model;
using formats::ps2_sqrt;

// Takes a raw word, so NaN, infinity and denormal patterns can be written down directly; key_angle
// takes ordinary radians.
Ps2Float bits_of(uint32_t b) { return Ps2Float::from_bits(b); }
Ps2Float key_angle(float f) { return Ps2Float::from_host(f); }

// ---- the plainly written model -------------------------------------------

struct ModelSinCos {
    Ps2Float s, c;
};

// The vector unit's sine series at pi/2 - |a|, term by term.
ModelSinCos model_sincos(Ps2Float a) {
    // 0x3fc90fdb is pi/2 in single precision. Since sin(pi/2 - |a|) equals cos(a), the series
    // yields the cosine first and the sine is derived from it.
    const Ps2Float zero = bits_of(0), one = bits_of(0x3f800000u), half_pi = bits_of(0x3fc90fdbu);
    const Ps2Float coefficients[4] = {bits_of(0xbe2aaaa4u), bits_of(0x3c08873eu), bits_of(0xb94fb21fu),
                                      bits_of(0x362e9c14u)};
    // A word with a zero exponent never counts as negative, so -0.0 and negative denormals take
    // the subtracting branch and end with a non-negative sine.
    const bool below = (a.bits & 0x7f800000u) != 0 && (a.bits >> 31) != 0;
    const Ps2Float x = below ? cm::add(half_pi, a) : cm::sub(half_pi, a);
    const Ps2Float h = cm::mul(x, x);
    Ps2Float sum = cm::add(zero, x);
    for (int k = 0; k < 4; ++k) {
        Ps2Float term = cm::mul(x, coefficients[k]);
        // Term k is multiplied by x squared k + 1 times, so the terms run from x^3 (k = 0) to x^9
        // (k = 3). Building the power separately and multiplying once could round differently.
        for (int r = 0; r <= k; ++r) term = cm::mul(term, h);
        sum = cm::add(sum, term);
    }
    const Ps2Float c = cm::add(zero, sum);
    const Ps2Float s = cm::add(zero, ps2_sqrt(cm::sub(one, cm::mul(c, c))));
    // The root loses the sign, so it is put back from the angle, which is right only for angles
    // within -pi..pi. For a = -2.0, x is about -0.4292, c about -0.4161, the root about 0.9093 and
    // the sine returned about -0.9093.
    return {below ? cm::sub(zero, s) : cm::add(zero, s), c};
}

using Mat = std::array<std::array<Ps2Float, 4>, 4>;

// Row vector times matrix: lane i sums v[k] * m[k][i]. The sum runs from k = 0 upwards, and
// another order could change the last bit.
std::array<Ps2Float, 4> model_times(const std::array<Ps2Float, 4>& v, const Mat& m) {
    std::array<Ps2Float, 4> out{};
    for (int i = 0; i < 4; ++i) {
        Ps2Float sum = cm::mul(v[0], m[0][i]);
        for (int k = 1; k < 4; ++k) sum = cm::add(sum, cm::mul(v[k], m[k][i]));
        out[i] = sum;
    }
    return out;
}

// Keeps the first three lanes. An exponent of 255 becomes the largest finite value with its sign
// kept, then negation flips the sign bit alone, so +0.0 turns into -0.0 and 0xff800001 into
// 0x7f7fffff.
std::array<Ps2Float, 3> model_pick(const std::array<Ps2Float, 4>& v, bool negate) {
    std::array<Ps2Float, 3> out{};
    for (int i = 0; i < 3; ++i) {
        uint32_t b = v[i].bits;
        if (((b >> 23) & 0xff) == 0xff) b = (b & 0x80000000u) | 0x7f7fffffu;
        if (negate) b ^= 0x80000000u;
        out[i] = bits_of(b);
    }
    return out;
}

SceneCamera model_camera(const SceneCameraKey& key) {
    const Ps2Float zero = bits_of(0), one = bits_of(0x3f800000u);
    const Ps2Float angles[3] = {key.rot_x, key.rot_y, key.rot_z};
    Mat m[3];
    for (int axis = 0; axis < 3; ++axis) {
        Ps2Float a = angles[axis];
        // A denormal angle becomes a zero of the same sign before the series sees it.
        if ((a.bits & 0x7f800000u) == 0) a = bits_of(a.bits & 0x80000000u);
        const ModelSinCos sc = model_sincos(a);
        const Ps2Float s = cm::add(zero, sc.s), ns = cm::sub(zero, sc.s), c = cm::add(zero, sc.c);
        for (auto& row : m[axis]) row.fill(zero);
        m[axis][3][3] = one;
        // Axis 0 turns lanes 1 and 2, axis 1 lanes 0 and 2, axis 2 lanes 0 and 1. The indexes sum
        // to 3, so 3 - p - q is the lane left alone: for axis 1, 3 - 0 - 2 = 1.
        const int p = axis == 0 ? 1 : 0, q = axis == 2 ? 1 : 2;  // the plane turned
        const int fixed = 3 - p - q;
        m[axis][fixed][fixed] = one;
        m[axis][p][p] = c;
        m[axis][q][q] = c;
        // About y the sine entries swap their signs.
        m[axis][p][q] = axis == 1 ? ns : s;
        m[axis][q][p] = axis == 1 ? s : ns;
    }
    std::array<std::array<Ps2Float, 4>, 3> rows{};
    // Each unit vector goes through the x, y and z rotations in turn. Multiplying the matrices
    // together first would be equal in exact arithmetic but would round in other places.
    for (int k = 0; k < 3; ++k) {
        std::array<Ps2Float, 4> v = {zero, zero, zero, zero};
        v[k] = one;
        for (const Mat& r : m) v = model_times(v, r);
        rows[k] = v;
    }
    SceneCamera out;
    out.position = {key.x, key.y, key.z};
    out.forward = model_pick(rows[2], true);
    out.side = model_pick(rows[0], true);
    out.up = model_pick(rows[1], false);
    out.fov_tangent = bits_of(key.value);
    out.cut = key.cut ? 1 : 0;
    return out;
}

// ---- the angles ----------------------------------------------------------

// 10,000 angle words: ordinary radians, every kind of word (NaN, infinities,
// the exponent 255, denormals, signed zeros) and small magnitudes.
std::vector<uint32_t> angle_words() {
    const uint32_t specials[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x7f800000u, 0xff800000u,
                                 0x7fc00000u, 0xffffffffu, 0x7f7fffffu, 0x3fc90fdbu, 0xbfc90fdbu, 0x40490fdbu,
                                 0xc0490fdbu, 0x3f000000u, 0xbf000000u, 0x00800000u};
    std::vector<uint32_t> out;
    // The fixed seed gives the same words on every run, so a failing index or word can be
    // reproduced.
    uint64_t seed = 0x9e3779b97f4a7c15u;
    auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(seed >> 32);
    };
    for (uint32_t w : specials) out.push_back(w);
    while (out.size() < 10000) {
        const uint32_t r = next();
        // The list grows by one each time, so the three kinds alternate. The first scales a signed
        // 32-bit value to about -3.5..3.5, slightly past pi on both sides. The last keeps the sign
        // and mantissa but limits the exponent field to 0..130, giving denormals and magnitudes
        // below 16.
        switch (out.size() % 3) {
            case 0: out.push_back(Ps2Float::from_host(float(int32_t(r)) / 2147483648.0f * 3.5f).bits); break;
            case 1: out.push_back(r); break;
            default: out.push_back((r & 0x807fffffu) | ((r >> 8) % 131u) << 23); break;
        }
    }
    return out;
}

TEST(SceneCameraKeys, VuSinCosMatchesThePlainModelOverTenThousandAngles) {
    for (uint32_t w : angle_words()) {
        const VuSinCos got = vu_sincos(bits_of(w));
        const ModelSinCos want = model_sincos(bits_of(w));
        ASSERT_EQ(got.sin.bits, want.s.bits) << std::hex << w;
        ASSERT_EQ(got.cos.bits, want.c.bits) << std::hex << w;
    }
}

// The rotation angles are neighbours in the list, so past the special words a key usually mixes
// all three kinds of angle. Indexes wrap at the end of the list.
TEST(SceneCameraKeys, CameraMatchesThePlainModelAndStaysFinite) {
    const auto words = angle_words();
    for (size_t i = 0; i < words.size(); ++i) {
        SceneCameraKey key;
        key.x = bits_of(words[(i + 7) % words.size()]);
        key.y = bits_of(words[(i + 11) % words.size()]);
        // A NaN pattern, which host float equality would reject even against itself, so the
        // whole-camera comparison below depends on words being compared.
        key.z = bits_of(0x7fc00001u);
        // Cycles through 0, 1 and 2; a 2 must come out as 1.
        key.cut = static_cast<uint8_t>(i % 3);
        key.rot_x = bits_of(words[i]);
        key.rot_y = bits_of(words[(i + 1) % words.size()]);
        key.rot_z = bits_of(words[(i + 2) % words.size()]);
        key.value = words[(i + 3) % words.size()];
        const SceneCamera got = scene_camera_eval(key);
        ASSERT_EQ(got, model_camera(key)) << i;
        // Only the axes have to be finite; the position carries the key's words, NaN included.
        for (const auto* axis : {&got.forward, &got.side, &got.up})
            for (Ps2Float lane : *axis) ASSERT_NE(lane.exponent(), 255u) << i;
    }
}

// The model shares the routine's order of operations; the host's rotations
// check that both build the rotation they should.
TEST(SceneCameraKeys, BasisIsTheRowVectorRotationXThenYThenZ) {
    // All angles lie within -pi..pi, where pi/2 - |a| stays within a quarter turn of zero and the
    // series is accurate.
    const float cases[][3] = {{0.3f, -0.7f, 1.1f}, {-2.5f, 0.2f, -0.4f}, {1.5f, 1.5f, 3.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& a : cases) {
        SceneCameraKey key;
        key.rot_x = key_angle(a[0]);
        key.rot_y = key_angle(a[1]);
        key.rot_z = key_angle(a[2]);
        const SceneCamera cam = scene_camera_eval(key);
        using M = std::array<std::array<double, 3>, 3>;
        const double cx = std::cos(a[0]), sx = std::sin(a[0]), cy = std::cos(a[1]), sy = std::sin(a[1]);
        const double cz = std::cos(a[2]), sz = std::sin(a[2]);
        const M rx = {{{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}}};
        const M ry = {{{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}}};
        const M rz = {{{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}}};
        auto times = [](const M& p, const M& q) {
            M r{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k) r[i][j] += p[i][k] * q[k][j];
            return r;
        };
        // With row vectors the leftmost matrix acts first, so this product turns about x, then y,
        // then z.
        const M rows = times(times(rx, ry), rz);
        for (int i = 0; i < 3; ++i) {
            // The tolerance is wide because a sine taken from the root of 1 - c*c is coarse near
            // zero: a cosine of 1 - 2^-24 already gives a sine of about 3.5e-4.
            EXPECT_NEAR(cam.forward[i].to_host(), -rows[2][i], 1e-3) << a[0] << " " << i;
            EXPECT_NEAR(cam.side[i].to_host(), -rows[0][i], 1e-3) << a[0] << " " << i;
            EXPECT_NEAR(cam.up[i].to_host(), rows[1][i], 1e-3) << a[0] << " " << i;
        }
    }
}

TEST(SceneCameraKeys, SineAndCosineEdgeCases) {
    const VuSinCos zero = vu_sincos(bits_of(0));
    const ModelSinCos at_half_pi = model_sincos(bits_of(0));
    EXPECT_EQ(zero.cos, at_half_pi.c);  // the series value at pi/2, not 1.0 by decree
    EXPECT_NEAR(zero.cos.to_host(), 1.0f, 1e-6f);
    EXPECT_EQ(zero.sin, ps2_sqrt(ps2_sub(ps2::kOne, ps2_mul(zero.cos, zero.cos))));
    EXPECT_FALSE(zero.sin.negative());

    // Both signs reduce to the same pi/2 - 0.5, so the cosines match bit for bit and the sines
    // differ in sign only.
    const VuSinCos plus = vu_sincos(key_angle(0.5f)), minus = vu_sincos(key_angle(-0.5f));
    EXPECT_EQ(minus.sin, formats::ps2_neg(plus.sin));
    EXPECT_EQ(minus.cos, plus.cos);
    EXPECT_NEAR(plus.sin.to_host(), std::sin(0.5), 1e-5);
    EXPECT_NEAR(plus.cos.to_host(), std::cos(0.5), 1e-5);
    // Beyond a quarter turn the reduced angle is negative, which must give a negative cosine.
    EXPECT_NEAR(vu_sincos(key_angle(-2.0f)).sin.to_host(), std::sin(-2.0), 1e-5);
    EXPECT_NEAR(vu_sincos(key_angle(-2.0f)).cos.to_host(), std::cos(-2.0), 1e-5);

    // Zeros and denormals of either sign count as a positive zero.
    for (uint32_t w : {0x80000000u, 0x00000001u, 0x807fffffu}) EXPECT_EQ(vu_sincos(bits_of(w)), zero) << std::hex << w;
}

TEST(SceneCameraKeys, DenormalAnglesTurnAsZeroAndKeyWordsPassThrough) {
    SceneCameraKey plain;
    plain.rot_x = key_angle(0.25f);
    plain.rot_y = bits_of(0);
    plain.rot_z = bits_of(0x80000000u);
    SceneCameraKey denormal = plain;
    denormal.rot_y = bits_of(0x00000005u);
    // A negative denormal, paired with the -0.0 in the plain key because flushing keeps the sign.
    denormal.rot_z = bits_of(0x80400000u);
    EXPECT_EQ(scene_camera_eval(denormal), scene_camera_eval(plain));

    SceneCameraKey odd;
    odd.x = bits_of(0x7fc00001u);
    odd.y = bits_of(0xff800000u);
    odd.z = bits_of(0x00000003u);
    // A signalling NaN pattern: host arithmetic would set its quiet bit and give 0x7fe00000, so
    // the exact word shows that the value is only copied.
    odd.value = 0x7fa00000u;
    odd.cut = 200;
    const SceneCamera cam = scene_camera_eval(odd);
    EXPECT_EQ(cam.position, (CameraAxis{odd.x, odd.y, odd.z}));
    EXPECT_EQ(cam.fov_tangent.bits, 0x7fa00000u);
    EXPECT_EQ(cam.cut, 1);
    EXPECT_EQ(scene_camera_eval(SceneCameraKey{}).cut, 0);
}

TEST(SceneCameraKeys, BasisRowPickSaturatesAndNegates) {
    struct Case {
        uint32_t in;
        bool negate;
        uint32_t out;
    };
    const Case cases[] = {
        {0x3f800000u, false, 0x3f800000u}, {0x3f800000u, true, 0xbf800000u}, {0x00000000u, true, 0x80000000u},
        {0x80000000u, true, 0x00000000u},  {0x00000007u, false, 0x00000007u}, {0x7f800000u, false, 0x7f7fffffu},
        {0x7fc00000u, true, 0xff7fffffu},  {0xff800001u, false, 0xff7fffffu}, {0xff800001u, true, 0x7f7fffffu},
        {0x7f7fffffu, true, 0xff7fffffu},
    };
    for (const Case& c : cases) {
        // The tested word sits in lanes 0 and 2, with 2.0 between them to show that lanes do not
        // mix. The infinity in the fourth lane must not reach the result, which has three lanes.
        const Ps2Vec v{bits_of(c.in), bits_of(0x40000000u), bits_of(c.in), bits_of(0x7f800000u)};
        const CameraAxis got = basis_row_pick(v, c.negate);
        EXPECT_EQ(got[0].bits, c.out) << std::hex << c.in;
        EXPECT_EQ(got[1].bits, c.negate ? 0xc0000000u : 0x40000000u);
        EXPECT_EQ(got[2].bits, c.out);
    }
}

// Only the lanes near 1 are compared, since the others hold sines that need not be exactly 0 at a
// zero angle.
TEST(SceneCameraKeys, LevelKeyLooksDownTheNegatedThirdRow) {
    SceneCameraKey key;  // all angles zero
    const SceneCamera cam = scene_camera_eval(key);
    EXPECT_NEAR(cam.forward[2].to_host(), -1.0f, 1e-6f);
    EXPECT_NEAR(cam.side[0].to_host(), -1.0f, 1e-6f);
    EXPECT_NEAR(cam.up[1].to_host(), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace qz::game
