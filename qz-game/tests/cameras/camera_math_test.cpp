/*
 * Camera arithmetic is checked in two ways: fixed figures pin the edge cases, and random inputs
 * are run against models written out in this file. The arc sine and spring models use the
 * console_model operations, the turn model plain host floats and the division model integers.
 * Results must mostly agree exactly, so the order of operations in a model is part of what it
 * states. The random generators have fixed seeds, so a failing input comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/tests/support/console_model.hpp"

namespace qz::game {
namespace {

namespace cm = test::console_model;

Ps2Float cmt_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec cmt_v(float x, float y, float z) { return {cmt_f(x), cmt_f(y), cmt_f(z), ps2::kZero}; }

TEST(LookTurnRate, SettingsAboveTwoCountAsTwo) {
    // The rates are 1, 1.3 and 1.6 degrees in radians. Settings 5 and 7 must give the same rate as
    // 2, so the setting is capped and not used as an open index.
    const struct {
        uint64_t speed;
        float rate;
    } cases[] = {{0, 0.017453292f}, {1, 0.022689279f}, {2, 0.027925268f}, {5, 0.027925268f}, {7, 0.027925268f}};
    for (const auto& c : cases) EXPECT_EQ(look_turn_rate(c.speed), cmt_f(c.rate)) << c.speed;
}

TEST(CameraLoadStore, SaturateOnLoadFlushOnStore) {
    // Patterns with the top exponent become the largest finite single with the sign kept:
    // 0x7F800001 gives 0x7F7FFFFF.
    EXPECT_EQ(camera_load(Ps2Float::from_bits(0x7F800001u)).bits, 0x7F7FFFFFu);
    EXPECT_EQ(camera_load(Ps2Float::from_bits(0xFFC00000u)).bits, 0xFF7FFFFFu);
    EXPECT_EQ(camera_load(cmt_f(2.5f)), cmt_f(2.5f));
    // Values with exponent 0 are too small to keep and become zero, but the sign bit survives, so
    // 0x80001234 gives 0x80000000 and not plain zero.
    EXPECT_EQ(camera_store(Ps2Float::from_bits(0x80001234u)).bits, 0x80000000u);
    EXPECT_EQ(camera_store(Ps2Float::from_bits(0x00400000u)).bits, 0u);
    EXPECT_EQ(camera_store(cmt_f(-1.0f)), cmt_f(-1.0f));
}

TEST(Ps2Asin, ZeroIsNotZeroAndOddSymmetry) {
    // At 0 the root is 1 and the polynomial is its first constant, so the result is pi/2 -
    // 1.5707288, about 0.00007. Code that expects exactly 0 for a level angle would be wrong.
    EXPECT_EQ(ps2_asin(ps2::kZero), ps2_sub(ps2::kHalfPi, cmt_f(1.5707288f)));
    EXPECT_NE(ps2_asin(ps2::kZero), ps2::kZero);
    EXPECT_EQ(ps2_asin(ps2::kOne), ps2::kHalfPi);  // sqrt(0) = 0
    EXPECT_EQ(ps2_asin(cmt_f(-0.5f)), ps2_neg(ps2_asin(cmt_f(0.5f))));
}

// The routine written out step by step.
Ps2Float cmt_asin_model(Ps2Float x) {
    // The approximation works on the size of x, and the sign comes back in the last line. That is
    // what makes the routine odd.
    const Ps2Float y = formats::ps2_abs(x);
    const Ps2Float s = cm::add(formats::ps2_sqrt(cm::sub(cmt_f(1.0f), y)), ps2::kZero);
    // The terms are added from the lowest power up. Another grouping could change the last bits,
    // and the test below compares for equality.
    Ps2Float poly = cmt_f(1.5707288f);
    poly = cm::add(poly, cm::neg(cm::mul(y, cmt_f(0.2121144f))));
    const Ps2Float y2 = cm::mul(y, y);
    poly = cm::add(poly, cm::mul(y2, cmt_f(0.0742610f)));
    poly = cm::add(poly, cm::neg(cm::mul(cm::mul(y2, y), cmt_f(0.0187293f))));
    // For x = 0.5 the root is about 0.70711 and the polynomial about 1.48090, which gives about
    // 0.52364 where the true arc sine is 0.52360.
    const Ps2Float r = cm::sub(ps2::kHalfPi, cm::mul(s, poly));
    return x.negative() ? cm::neg(r) : r;
}

TEST(Ps2Asin, MatchesTheModelAndStaysNearTheTrueArcSine) {
    std::mt19937 rng(49);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 4000; ++i) {
        const Ps2Float x = cmt_f(u(rng));
        ASSERT_EQ(ps2_asin(x), cmt_asin_model(x)) << x.to_host();
        // The tolerance has to leave room for the approximation's own error, which is already
        // about 0.00007 at 0.
        EXPECT_NEAR(ps2_asin(x).to_host(), std::asin(x.to_host()), 1e-4f);
    }
}

// The spring as its rules read.
Ps2Float cmt_spring_model(Ps2Float value, Ps2Float target, Ps2Float k, Ps2Float damping, Ps2Float max,
                          Ps2Float& velocity) {
    const Ps2Float d = cm::sub(target, value);
    // The new velocity is the old one plus the pull k * d, less the damped share of the old one.
    // It is added to the value once per step, with no time factor.
    Ps2Float v = cm::add(velocity, cm::sub(cm::mul(k, d), cm::mul(damping, velocity)));
    // Captures v by reference, so the second clamp takes its sign from the result of the first.
    auto with_sign_of_v = [&](Ps2Float magnitude) {
        const Ps2Float m = formats::ps2_abs(magnitude);
        return v.negative() ? cm::neg(m) : m;
    };
    // A limit of 0 means no limit. Only the limit's size counts, so -2 works like 2.
    if (!max.is_zero() && cm::lt(formats::ps2_abs(max), formats::ps2_abs(v))) v = with_sign_of_v(max);
    // This clamp comes second so that the difference has the last word: even below the speed
    // limit, a step cannot be longer than the distance to the target.
    if (cm::lt(formats::ps2_abs(d), formats::ps2_abs(v))) v = with_sign_of_v(d);
    // The clamped velocity is what carries over to the next step, so speed cut off here does not
    // build up.
    velocity = v;
    return cm::add(value, v);
}

TEST(CameraSpringStep, ClampsToTheLimitThenToTheDifference) {
    struct Case {
        float value, target, k, damping, max, velocity, want, want_velocity;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0.5f, 0.0f, 0.0f, 0.0f, 5.0f, 5.0f},    // plain step
        {0.0f, 10.0f, 0.5f, 0.0f, 2.0f, 0.0f, 2.0f, 2.0f},    // speed limit
        {0.0f, 10.0f, 0.5f, 0.0f, -2.0f, 0.0f, 2.0f, 2.0f},   // the limit's sign does not count
        {0.0f, 1.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},     // never past the target
        {0.0f, -1.0f, 3.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f},  // ... from either side
        {0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 4.0f, 0.0f, 0.0f},     // at the target: the difference 0 stops it
    };
    for (const Case& c : cases) {
        Ps2Float velocity = cmt_f(c.velocity);
        const Ps2Float got = camera_spring_step(cmt_f(c.value), cmt_f(c.target), cmt_f(c.k), cmt_f(c.damping),
                                                cmt_f(c.max), velocity);
        EXPECT_EQ(got.to_host(), c.want) << c.value << " -> " << c.target;
        // Only the size is compared. The value starts at 0 in each case, so the result checked
        // above already gives the step's direction.
        EXPECT_EQ(std::fabs(velocity.to_host()), std::fabs(c.want_velocity));
    }
}

TEST(CameraSpringStep, MatchesTheModel) {
    std::mt19937 rng(4901);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), gain(0.0f, 1.2f), speed(-3.0f, 3.0f);
    for (int i = 0; i < 5000; ++i) {
        // One run in three has no limit. The others draw it from -3 to 3, so negative limits are
        // covered as well.
        const Ps2Float value = cmt_f(pos(rng)), target = cmt_f(pos(rng)), k = cmt_f(gain(rng)),
                       damping = cmt_f(gain(rng)), max = i % 3 == 0 ? ps2::kZero : cmt_f(speed(rng));
        Ps2Float v1 = cmt_f(speed(rng));
        // The step and the model each update the velocity they are given, so both need their own
        // copy of the same start.
        Ps2Float v2 = v1;
        ASSERT_EQ(camera_spring_step(value, target, k, damping, max, v1),
                  cmt_spring_model(value, target, k, damping, max, v2));
        ASSERT_EQ(v1, v2);
    }
}

TEST(CameraAngleWrap, AtAndBeyondPi) {
    const Ps2Float pi = Ps2Float::from_bits(0x40490FDBu);
    // The wrapped range includes -pi but not pi. The float just below pi is the largest one used
    // here that comes back unchanged.
    EXPECT_EQ(camera_angle_wrap(Ps2Float::from_bits(0x40490FDAu)).bits, 0x40490FDAu);  // just below pi stays
    EXPECT_LT(camera_angle_wrap(pi), ps2::kZero);                                      // pi itself wraps
    EXPECT_EQ(camera_angle_wrap(ps2_neg(pi)), ps2_neg(pi));                            // -pi stays
    EXPECT_GT(camera_angle_wrap(cmt_f(-3.2f)), ps2::kZero);
    EXPECT_EQ(camera_angle_wrap(cmt_f(1.0f)), cmt_f(1.0f));
    // The angle spring goes the short way round.
    Ps2Float velocity = ps2::kZero;
    // The plain difference is -6, and a step of half that would turn 3 radians the long way. The
    // wrapped difference is about 0.283.
    const Ps2Float got = camera_angle_spring_step(cmt_f(3.0f), cmt_f(-3.0f), cmt_f(0.5f), ps2::kZero, ps2::kZero,
                                                  velocity);
    // d = wrap(-6) = 2 pi - 6; half of it is added and the sum passes pi,
    // so it comes out wrapped just above -pi.
    EXPECT_GT(velocity.to_host(), 0.14f);
    EXPECT_LT(velocity.to_host(), 0.15f);
    EXPECT_LT(got.to_host(), -3.14f);
}

TEST(CameraCross, IsBCrossAWithZeroW) {
    const Ps2Vec x = cmt_v(1, 0, 0), y = cmt_v(0, 1, 0);
    // The operands are swapped against the usual cross product: x and y give -z here. Swapping the
    // arguments at a call turns the result round.
    EXPECT_EQ(camera_cross(x, y), cmt_v(0, 0, -1));
    Ps2Vec a = cmt_v(1, 2, 3);
    // A nonzero w going in shows that the result's w is set to 0 and not computed from the inputs.
    a.w = ps2::kOne;
    EXPECT_EQ(camera_cross(a, cmt_v(4, 5, 6)), cmt_v(3, -6, 3));
}

TEST(SignedTurnFraction, Figures) {
    const Ps2Vec up = cmt_v(0, 0, 1), reference = cmt_v(1, 0, 0);
    struct Case {
        Ps2Vec direction;
        float limit;
        bool ok;
        float value;
    };
    // The turn t is asin(cosine) + pi/2, so it is 0 for opposite directions and pi/2 at right
    // angles. With v = t / (pi/2) the fraction is 2v - v*v. At 120 degrees apart, t = pi/3, v =
    // 2/3 and the fraction is 8/9.
    const Case cases[] = {
        {cmt_v(-1, 0, 0), 0.0f, true, 0.0f},     // opposite: t = 0
        {cmt_v(0, 1, 0), 0.0f, true, -1.0f},     // at right angles, one side
        {cmt_v(0, -1, 0), 0.0f, true, 1.0f},     // ... and the other
        {cmt_v(1, 0, 0), 0.0f, true, -8.0f},     // equal: t = pi wraps to -pi, v = -2
        {cmt_v(1, 0, 0), 3.0f, false, 0.0f},     // and any limit below pi fails
        {cmt_v(0, 1, 0), 1.0f, false, 0.0f},     // pi/2 beyond the limit 1
        {cmt_v(0, 0, 5), 0.0f, false, 0.0f},     // no projection on the plane
        {cmt_v(-1, 0, 7), 0.0f, true, 0.0f},     // the axis part does not count
    };
    for (const Case& c : cases) {
        const TurnFraction r = signed_turn_fraction(c.direction, reference, up, cmt_f(c.limit));
        EXPECT_EQ(r.ok, c.ok) << c.direction.x.to_host() << "," << c.direction.y.to_host() << " limit " << c.limit;
        if (r.ok) {
            EXPECT_NEAR(r.value.to_host(), c.value, 2e-6f);
        }
    }
    // Here the reference lies along the axis and has no projection on the plane, which fails just
    // as such a direction does.
    EXPECT_EQ(signed_turn_fraction(cmt_v(1, 0, 0), cmt_v(0, 0, 2), up, ps2::kZero).ok, false);
}

// The fraction written out in plain single precision.
TurnFraction cmt_turn_model(const std::array<float, 3>& d0, const std::array<float, 3>& r0,
                            const std::array<float, 3>& n, float limit) {
    auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    auto project = [&](const std::array<float, 3>& v) {
        // Dividing by dot(n, n) removes the part along n without n having unit length, which the
        // random axes below do not have.
        const float k = dot(v, n) / dot(n, n);
        return std::array<float, 3>{v[0] - k * n[0], v[1] - k * n[1], v[2] - k * n[2]};
    };
    const auto d = project(d0), r = project(r0);
    const float ld = std::sqrt(dot(d, d)), lr = std::sqrt(dot(r, r));
    // A vector along the axis leaves nothing to measure an angle with, and the division below
    // would be by zero. The default result has ok false.
    if (ld == 0.0f || lr == 0.0f) return {};
    // Rounding can push the cosine slightly past 1, and asin would then return NaN.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, dot(d, r) / (ld * lr)));
    float t = std::asin(c) - 1.57079633f + 3.14159265f;
    if (t >= 3.14159265f) t -= 6.28318531f;
    if (limit != 0.0f && std::fabs(t) > limit) return {};
    // v is capped only from above, so turns from pi/2 up to pi all give 1. Equal directions are
    // the exception: pi has wrapped to -pi, v is -2 and the fraction -8.
    const float v = std::fmin(t / 1.57079633f, 1.0f);
    const float f = 2.0f * v - v * v;
    // The unprojected vectors are enough for the side: the part of d0 along n adds nothing to the
    // cross product, and that product is at right angles to n.
    const std::array<float, 3> ax{n[1] * d0[2] - n[2] * d0[1], n[2] * d0[0] - n[0] * d0[2],
                                  n[0] * d0[1] - n[1] * d0[0]};
    return {true, Ps2Float::from_host(dot(ax, r0) >= 0.0f ? f : -f)};
}

TEST(SignedTurnFraction, MatchesTheModel) {
    std::mt19937 rng(4902);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f), lim(0.0f, 3.5f);
    for (int i = 0; i < 3000; ++i) {
        const std::array<float, 3> d{u(rng), u(rng), u(rng)}, r{u(rng), u(rng), u(rng)};
        // Half the runs use the plain up axis and the rest a random one. A quarter have no limit,
        // and limits drawn above pi cannot refuse a turn.
        const std::array<float, 3> n = i % 2 == 0 ? std::array<float, 3>{0.0f, 0.0f, 1.0f}
                                                  : std::array<float, 3>{u(rng), u(rng), u(rng)};
        const float limit = i % 4 == 0 ? 0.0f : lim(rng);
        const TurnFraction got = signed_turn_fraction(cmt_v(d[0], d[1], d[2]), cmt_v(r[0], r[1], r[2]),
                                                      cmt_v(n[0], n[1], n[2]), cmt_f(limit));
        const TurnFraction want = cmt_turn_model(d, r, n, limit);
        ASSERT_EQ(got.ok, want.ok) << i;
        // Checked for failures too, so a refused turn must carry the same value as a default
        // TurnFraction.
        ASSERT_EQ(got.value, want.value) << i;
    }
}

// The console division by its rules: sign, exponents, the integer quotient of
// the significands, one normalising shift, truncation.
uint32_t cmt_div_model(uint32_t a, uint32_t b) {
    const uint32_t sign = (a ^ b) & 0x80000000u;
    const int32_t ea = static_cast<int32_t>((a >> 23) & 0xFF), eb = static_cast<int32_t>((b >> 23) & 0xFF);
    // An exponent of 0 counts as zero whatever the low bits say. Dividing by it gives the largest
    // magnitude with the combined sign, and since this test comes first, 0 / 0 does the same.
    if (eb == 0) return (a ^ b) | 0x7FFFFFFFu;
    if (ea == 0) return sign;
    const uint64_t ma = (a & 0x7FFFFFu) | 0x800000u, mb = (b & 0x7FFFFFu) | 0x800000u;
    // The shift by 24 keeps enough bits for a full significand even when ma is smaller than mb.
    // Integer division drops the remainder, which is the truncation.
    uint64_t q = (ma << 24) / mb;
    int32_t e = ea - eb + 127;
    // q lies in [2^23, 2^25): bring its top bit to bit 23.
    while (q >= (uint64_t{1} << 24)) {
        q >>= 1;
        e += 1;
    }
    // Takes back the spare factor of two from the shift. For 1 / 1, q is 2^24: one shift makes e
    // 128, and this line returns it to 127, the exponent of 1.0.
    e -= 1;
    // Exponent 255 is an ordinary one in this format, so only larger ones overflow. Below 1 the
    // result is a signed zero, with no denormals in between.
    if (e > 255) return sign | 0x7FFFFFFFu;
    if (e < 1) return sign;
    return sign | static_cast<uint32_t>(e) << 23 | (static_cast<uint32_t>(q) & 0x7FFFFFu);
}

TEST(Ps2Div, FiguresOfTheMainCameraEntry) {
    EXPECT_EQ(formats::ps2_div(ps2::kOne, ps2::kZero).bits, 0x7FFFFFFFu);
    // A zero dividend still takes the combined sign, so 0 / -3 is negative zero.
    EXPECT_EQ(formats::ps2_div(ps2::kZero, cmt_f(-3.0f)).bits, 0x80000000u);
    EXPECT_EQ(formats::ps2_div(ps2::kZero, cmt_f(3.0f)).bits, 0x00000000u);
    // The pull-back of a hit: (W - 0.5) / W truncated.
    EXPECT_EQ(formats::ps2_div(cmt_f(0.5f), cmt_f(1.0f)), cmt_f(0.5f));
}

TEST(Ps2Div, MatchesTheIntegerModel) {
    std::mt19937 rng(4903);
    std::uniform_int_distribution<uint32_t> word;
    for (int i = 0; i < 200000; ++i) {
        // Raw words cover both signs and the exponents 0 and 255, which numbers drawn from a float
        // range would hardly reach.
        const uint32_t a = word(rng), b = word(rng);
        ASSERT_EQ(formats::ps2_div(Ps2Float::from_bits(a), Ps2Float::from_bits(b)).bits, cmt_div_model(a, b))
            << std::hex << a << " / " << b;
    }
    // Near the exponent limits.
    for (uint32_t ea : {1u, 2u, 126u, 127u, 128u, 253u, 254u, 255u})
        for (uint32_t eb : {1u, 2u, 126u, 127u, 128u, 254u, 255u})
            for (uint32_t m : {0u, 1u, 0x400000u, 0x7FFFFFu}) {
                // The low bits of b complement those of a. With m = 0 the quotient of the
                // significands is just over a half, and with m = 0x7FFFFF just under 2, so the
                // model's shift is both skipped and taken at each pair of exponents.
                const uint32_t a = ea << 23 | m, b = eb << 23 | (0x7FFFFFu - m);
                ASSERT_EQ(formats::ps2_div(Ps2Float::from_bits(a), Ps2Float::from_bits(b)).bits, cmt_div_model(a, b));
            }
}

}  // namespace
}  // namespace qz::game
