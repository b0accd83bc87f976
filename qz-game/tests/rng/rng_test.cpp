// The console's random sequence: the figures it is known by, the divide
// traps, the number of steps per draw, and every draw against a plainly
// written model over a million seeds.
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/rng/field_angle.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::Ps2SinCos;
using test::lcg_steps;

using formats::test::f;
using formats::test::SplitMix;
using formats::ps2::kPi;

// ---- The model -------------------------------------------------------------

uint32_t model_step(uint32_t s) { return uint32_t((uint64_t(s) * 1103515245ull + 12345ull) % 4294967296ull); }
uint32_t model_field15(uint32_t s) { return (s / 65536) % 32768; }
uint32_t model_field12(uint32_t s) { return (s / 65536) % 4096; }

// The exact product of two values that fit a double, truncated towards zero
// to single precision: the console multiply away from its overflow and
// underflow limits.
float trunc_mul(double a, double b) {
    const double p = a * b;
    float r = float(p);
    if (std::fabs(double(r)) > std::fabs(p)) r = std::nextafter(r, 0.0f);
    return r;
}

// ---- Figures ---------------------------------------------------------------

TEST(Rng, KnownSeeds) {
    EXPECT_EQ(rand_step(0), 12345u);
    EXPECT_EQ(rand_step(12345), 0xD3DC167Eu);
    EXPECT_EQ(rand_field15(0xD3DC167Eu), 21468u);
    EXPECT_EQ(rand_field12(0xD3DC167Eu), 988u);
    EXPECT_FALSE(rand_bit16(0xD3DC167Eu));

    // From state 0 every field of the first step is 0.
    const Ps2Float a = f(2.5f), b = f(-7.0f);
    uint32_t s = 0;
    EXPECT_EQ(ps2_randi(s, 10), 0);
    EXPECT_EQ(s, 12345u);
    s = 0;
    EXPECT_EQ(ps2_rand_float(s, a, b), a);
    s = 0;
    EXPECT_EQ(ps2_rand_angle(s).bits, 0xC0490FDBu);  // -pi exactly
    s = 0;
    EXPECT_EQ(ps2_rand_angle_bits(s), 0xC0490FDBu);
    s = 0;
    EXPECT_EQ(ps2_rand_signed(s, a, b), a);
    s = 0;
    EXPECT_EQ(ps2_rand_bool(s), 2);

    // From 12345: field 21468, 988 and bit 16 clear.
    s = 12345;
    EXPECT_EQ(ps2_randi(s, 1000), 468);
    EXPECT_EQ(s, 0xD3DC167Eu);
    s = 12345;
    EXPECT_EQ(ps2_rand_range(s, -10, 10), -10 + 21468 % 21);
    s = 12345;
    EXPECT_EQ(ps2_rand_bool(s), 2);
}

TEST(Rng, IntegerDrawEdges) {
    // Each case lists every value the draw gives over many seeds, no more.
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        const char* what;
        bool range;  // rand_range(a, b), else randi(a)
        int32_t a, b;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {"randi(-1) is always 0", false, -1, 0, {0}},
        {"randi(1) is always 0", false, 1, 0, {0}},
        {"randi(-4) lies in 0..3", false, -4, 0, {0, 1, 2, 3}},
        {"randi(3)", false, 3, 0, {0, 1, 2}},
        {"rand_range(5, 5) is always 5", true, 5, 5, {5}},
        {"rand_range(-3, 1)", true, -3, 1, {-3, -2, -1, 0, 1}},
        {"rand_range(5, 3): d = -1 gives a", true, 5, 3, {5}},
        {"rand_range(10, 6): a .. a + |d| - 1", true, 10, 6, {10, 11, 12}},
        {"rand_range(max - 2, min + 1): d wraps to 5, the sum wraps past max", true, kMax - 2, kMin + 1,
         {kMax - 2, kMax - 1, kMax, kMin, kMin + 1}},
        {"rand_range(max - 1, max)", true, kMax - 1, kMax, {kMax - 1, kMax}},
    };
    for (const Case& c : cases) {
        std::set<int32_t> seen;
        uint32_t s = 99;
        for (int i = 0; i < 4000; ++i) seen.insert(c.range ? ps2_rand_range(s, c.a, c.b) : ps2_randi(s, c.a));
        EXPECT_EQ(seen, std::set<int32_t>(c.values.begin(), c.values.end())) << c.what;
    }
}

TEST(Rng, FloatDrawEdges) {
    uint32_t s = 7;
    for (int i = 0; i < 2000; ++i) {
        // Equal bounds give the bound itself.
        EXPECT_EQ(ps2_rand_float(s, f(3.25f), f(3.25f)), f(3.25f));
        // b < a runs from a down towards b, never reaching it.
        const float down = ps2_rand_float(s, f(10.0f), f(2.0f)).to_host();
        EXPECT_TRUE(down <= 10.0f && down > 2.0f) << down;
        const float up = ps2_rand_float(s, f(-1.0f), f(1.0f)).to_host();
        EXPECT_TRUE(up >= -1.0f && up < 1.0f) << up;
        const Ps2Float angle = ps2_rand_angle(s);
        EXPECT_TRUE(angle.to_host() >= -kPi.to_host() && angle.to_host() < kPi.to_host());
    }
    // (b - a) * x saturates before the exponent is lowered by 15: with
    // b - a = 2^127, every field of 4 or more gives 0x7FFFFFFF / 2^15.
    for (int i = 0; i < 200; ++i) {
        const uint32_t before = s;
        const Ps2Float r = ps2_rand_float(s, Ps2Float{0}, Ps2Float{0x7F000000u});
        if (rand_field15(rand_step(before)) < 4) continue;
        EXPECT_EQ(r.bits, 0x787FFFFFu);
    }
    // The field whose angle value is 0 (2048) gives +0.0, not -0.0.
    uint32_t z = 0;
    while (rand_field12(rand_step(z)) != 2048) ++z;
    EXPECT_EQ(ps2_rand_angle(z).bits, 0u);
}

// The divide trap stops the program after the seed has moved on: the death
// test's child prints the seed from its abort handler, after the message.
uint32_t g_trap_seed = 0;
void print_trap_seed(int) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, " seed=%08x\n", g_trap_seed);
    (void)!write(2, text, size_t(n));
    _exit(3);
}

TEST(RngDeathTest, DivideTrapsStopAfterTheStep) {
    EXPECT_DEATH(
        {
            std::signal(SIGABRT, print_trap_seed);
            g_trap_seed = 0;
            ps2_randi(g_trap_seed, 0);
        },
        "randi\\(0\\): division by zero \\(break 7 on the PS2\\).* seed=00003039");
    EXPECT_DEATH(
        {
            std::signal(SIGABRT, print_trap_seed);
            g_trap_seed = 12345;
            ps2_rand_range(g_trap_seed, 5, 4);
        },
        "rand_range: division by zero \\(break 7 on the PS2\\).* seed=d3dc167e");
    // The whole int32 range is 2^32 values: d wraps to 0 and traps too.
    EXPECT_DEATH(
        {
            uint32_t s = 1;
            (void)ps2_rand_range(s, INT32_MIN, INT32_MAX);
        },
        "rand_range: division by zero \\(break 7 on the PS2\\)");
}

TEST(Rng, StepsPerDraw) {
    struct Case {
        const char* what;
        uint32_t steps;
        void (*draw)(uint32_t&);
    };
    const Case cases[] = {
        {"randi", 1, [](uint32_t& s) { (void)ps2_randi(s, 7); }},
        {"rand_range", 1, [](uint32_t& s) { (void)ps2_rand_range(s, -2, 9); }},
        {"rand_float", 1, [](uint32_t& s) { (void)ps2_rand_float(s, f(0.0f), f(1.0f)); }},
        {"rand_angle", 1, [](uint32_t& s) { (void)ps2_rand_angle(s); }},
        {"rand_angle_bits", 1, [](uint32_t& s) { (void)ps2_rand_angle_bits(s); }},
        {"rand_signed", 1, [](uint32_t& s) { (void)ps2_rand_signed(s, f(1.0f), f(2.0f)); }},
        {"rand_bool", 1, [](uint32_t& s) { (void)ps2_rand_bool(s); }},
        {"rand_direction", 3,
         [](uint32_t& s) {
             Ps2Vec v{};
             ps2_rand_direction(s, f(1.0f), f(2.0f), v);
         }},
    };
    for (const Case& c : cases)
        for (uint32_t start : {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x1234567u}) {
            uint32_t s = start;
            c.draw(s);
            EXPECT_EQ(lcg_steps(start, s), c.steps) << c.what << " from " << start;
        }
}

TEST(Rng, StepCounter) {
    // Checked against walking the sequence.
    uint32_t s = 0xCAFEF00Du;
    for (uint32_t k = 0; k < 3000; ++k) {
        ASSERT_EQ(lcg_steps(0xCAFEF00Du, s), k);
        s = model_step(s);
    }
    // Two steps at once, as class code writes them inline.
    for (uint32_t x : {0u, 5u, 0xDEADBEEFu}) EXPECT_EQ(lcg_steps(x, x * 0xC2A29A69u - 740551042u), 2u);
    // A far jump and its complement round the period.
    uint32_t far = 77;
    uint32_t mul = kRandMultiplier, add = kRandIncrement;
    for (int j = 0; j < 31; ++j) add = add * mul + add, mul = mul * mul;  // 2^31 steps
    far = far * mul + add;
    EXPECT_EQ(lcg_steps(77, far), 0x80000000u);
    EXPECT_EQ(lcg_steps(far, 77), 0x80000000u);
    EXPECT_EQ(lcg_steps(rand_step(77), 77), 0xFFFFFFFFu);
}

// ---- Every draw against the model over a million seeds --------------------

TEST(Rng, DrawsAgreeWithTheModel) {
    SplitMix g{0x5EED};
    // Float bounds away from the limits, so the model's host arithmetic is
    // exact: magnitudes 2^-10 .. 2^10 of either sign.
    auto bound = [&g]() {
        const double m = std::ldexp(1.0 + double(g.u32() & 0xFFFFFF) / 16777216.0, int(g.u32() % 21) - 10);
        return float(g.u32() & 1 ? -m : m);
    };
    constexpr int kSeeds = 1'000'000;
    for (int i = 0; i < kSeeds; ++i) {
        const uint32_t start = g.u32();
        const uint32_t next = model_step(start);
        const uint32_t x15 = model_field15(next), x12 = model_field12(next);

        // randi with n anywhere in the int32 range, and with small n.
        int32_t n = int32_t(g.u32());
        if (i & 1) n = int32_t(g.u32() % 201) - 100;
        if (n == 0) n = 3;
        uint32_t s = start;
        const int64_t r = ps2_randi(s, n);
        ASSERT_EQ(s, next);
        const int64_t an = std::llabs(int64_t(n));
        ASSERT_EQ(r, int64_t(x15) - an * (int64_t(x15) / an)) << start << " " << n;

        // rand_range with bounds anywhere, and with near bounds.
        int32_t a = int32_t(g.u32()), b = int32_t(g.u32());
        if (i & 1) b = int32_t(std::clamp<int64_t>(int64_t(a) + int64_t(g.u32() % 200) - 100, INT32_MIN, INT32_MAX));
        const int64_t d64 = (int64_t(b) - int64_t(a) + 1 + 0x100000000ll) % 0x100000000ll;  // 0 .. 2^32-1
        const int64_t d = d64 >= 0x80000000ll ? d64 - 0x100000000ll : d64;
        if (d != 0) {
            s = start;
            const int32_t rr = ps2_rand_range(s, a, b);
            const int64_t ad = std::llabs(d);
            int64_t want = int64_t(a) + (int64_t(x15) - ad * (int64_t(x15) / ad));
            if (want > INT32_MAX) want -= 0x100000000ll;
            ASSERT_EQ(rr, want) << a << " " << b;
        }

        // rand_float: a + ((b - a) * x) / 32768, the sum in console arithmetic.
        const float fa = bound(), fb = bound();
        s = start;
        const Ps2Float rf = ps2_rand_float(s, f(fa), f(fb));
        const Ps2Float diff = formats::ps2_sub(f(fb), f(fa));
        const float scaled = float(double(trunc_mul(diff.to_host(), double(x15))) / 32768.0);
        ASSERT_EQ(rf, formats::ps2_add(f(fa), f(scaled))) << fa << " " << fb << " " << x15;

        // rand_signed: the same with 12 bits, negated on bit 16.
        s = start;
        const Ps2Float rs = ps2_rand_signed(s, f(fa), f(fb));
        const float scaled12 = float(double(trunc_mul(diff.to_host(), double(x12))) / 4096.0);
        Ps2Float want_s = formats::ps2_add(f(fa), f(scaled12));
        if ((next / 65536) % 2 == 1) want_s = formats::ps2_neg(want_s);
        ASSERT_EQ(rs, want_s);

        // rand_angle: (x12 - 2048) * pi truncated, then / 2048.
        s = start;
        const Ps2Float ra = ps2_rand_angle(s);
        const float want_a = float(double(trunc_mul(double(int32_t(x12) - 2048), kPi.to_host())) / 2048.0);
        ASSERT_EQ(ra.bits, f(want_a).bits) << x12;

        // rand_bool.
        s = start;
        ASSERT_EQ(ps2_rand_bool(s), (next / 65536) % 2 == 1 ? 0 : 2);
    }
}

// Every field against the model for the half-turn factor the tongue uses
// (one ulp above the console's own pi/2 constant) and for -pi: only the
// field's low 12 bits count, and the centre field is a zero of the factor's
// sign.
TEST(Rng, FieldAngleAgreesWithTheModel) {
    for (const float k : {1.5707964f, -3.1415927f}) {
        for (uint32_t x = 0; x < 4096; ++x) {
            const float want = float(double(trunc_mul(double(int32_t(x) - 2048), double(k))) / 2048.0);
            ASSERT_EQ(ps2_field_angle(x, f(k)).bits, f(want).bits) << x;
            ASSERT_EQ(ps2_field_angle(x | 0xABC000u, f(k)).bits, f(want).bits) << x;
        }
        EXPECT_EQ(ps2_field_angle(2048, f(k)).bits, k < 0 ? 0x80000000u : 0u);
    }
    EXPECT_EQ(ps2_field_angle(0, f(1.5707964f)).bits, 0xBFC90FDBu);
}

TEST(Rng, DirectionAgreesWithTheModel) {
    SplitMix g{0xD1EC};
    for (int i = 0; i < 200'000; ++i) {
        const uint32_t start = g.u32();
        const uint32_t s1 = model_step(start), s2 = model_step(s1), s3 = model_step(s2);
        const float lo = float(1 + g.u32() % 50), hi = lo + float(g.u32() % 50);
        const float len = formats::ps2_add(
            f(lo), f(float(double(trunc_mul(hi - lo, double(model_field15(s1)))) / 32768.0))).to_host();
        auto angle = [](uint32_t st) {
            return f(float(double(trunc_mul(double(int32_t(model_field12(st)) - 2048), kPi.to_host())) / 2048.0));
        };
        const Ps2SinCos t = formats::ps2_sincos(angle(s2)), p = formats::ps2_sincos(angle(s3));
        auto mul = [](Ps2Float x, Ps2Float y) { return f(trunc_mul(x.to_host(), y.to_host())); };
        uint32_t s = start;
        Ps2Vec v{f(0), f(0), f(0), f(42.0f)};
        ps2_rand_direction(s, f(lo), f(hi), v);
        ASSERT_EQ(s, s3);
        ASSERT_EQ(v.x, mul(mul(t.cos, p.sin), f(len))) << i;
        ASSERT_EQ(v.y, mul(mul(p.sin, t.sin), f(len))) << i;
        ASSERT_EQ(v.z, mul(p.cos, f(len))) << i;
        ASSERT_EQ(v.w, f(42.0f));
    }
}

}  // namespace
}  // namespace qz::game
