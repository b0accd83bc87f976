/*
 * These tests compare the host maths wrappers with the standard library bit for bit. Fixed
 * argument lists are run through each wrapper and through the std function, whose operands pass
 * through a volatile so that the call happens at run time. A second test pins signs, rounding
 * directions and results outside the domains to constants, and the assertions at the end check
 * which argument types the wrappers accept.
 */
#include "qz-game/src/core/host_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>

namespace qz::game::host {
namespace {

// The library at run time: a volatile operand keeps the compiler from
// folding the call, so this is what the platform's library returns.
template <class T>
T runtime(T v) {
    volatile T x = v;
    return x;
}

// Comparing as hex text is stricter than ==, which takes 0.0 and -0.0 as equal, and a failure
// prints the exact words. The width of 10 counts the 0x, leaving eight digits.
std::string bits(float v) { return fmt::format("{:#010x}", std::bit_cast<uint32_t>(v)); }
std::string bits(double v) { return fmt::format("{:#018x}", std::bit_cast<uint64_t>(v)); }

// Among them, arguments where the compiler's folding and the library differ.
const float kFloatArgs[] = {-0x1.192becp+3f, -0x1.7a66fp+2f, -0x1.9f33aep-1f, 0x1.e53c7p+2f, 0x1.175b58p-1f,
                            -0x1.925036p-1f, 0x1.29297p+3f,  0.5f,           -0.0f,          1.0f,
                            -1.0f,           3.14159274f,    1e6f,           2.5f,           -7.125f};
const double kDoubleArgs[] = {0.5, -7.123456789, 1e10, 3.0, 0.3, -0.7, 12.5, -0.0, 1.0, -1.0};

TEST(HostMath, TheLibraryFunctionsBitForBit) {
    for (float x : kFloatArgs) {
        // Gives a second operand that varies in size and sign with x: 3.14159274 gives about
        // -0.297 and -1.0 about 1.083. It would be zero only at x = 2.25, which is in neither
        // list, so fmod never divides by zero here.
        const float y = 0.75f - x / 3.0f;
        const auto at = fmt::format(" at {}", x);
        EXPECT_EQ(bits(sin_f32(x)), bits(std::sin(runtime(x)))) << "sin" << at;
        EXPECT_EQ(bits(cos_f32(x)), bits(std::cos(runtime(x)))) << "cos" << at;
        EXPECT_EQ(bits(atan_f32(x)), bits(std::atan(runtime(x)))) << "atan" << at;
        EXPECT_EQ(bits(atan2_f32(x, y)), bits(std::atan2(runtime(x), runtime(y)))) << "atan2" << at;
        EXPECT_EQ(bits(sqrt_f32(x)), bits(std::sqrt(runtime(x)))) << "sqrt" << at;
        // The base is squared to keep it from being negative, because a negative base with a
        // fractional exponent gives NaN.
        EXPECT_EQ(bits(pow_f32(y * y, x)), bits(std::pow(runtime(y * y), runtime(x)))) << "pow" << at;
        EXPECT_EQ(bits(fmod_f32(x, y)), bits(std::fmod(runtime(x), runtime(y)))) << "fmod" << at;
        EXPECT_EQ(bits(floor_f32(x)), bits(std::floor(runtime(x)))) << "floor" << at;
        EXPECT_EQ(bits(ceil_f32(x)), bits(std::ceil(runtime(x)))) << "ceil" << at;
        EXPECT_EQ(bits(trunc_f32(x)), bits(std::trunc(runtime(x)))) << "trunc" << at;
        // The remainder by 1 lies strictly between -1 and 1, inside the domain of asin and acos:
        // -7.125 becomes -0.125. An argument of 1.0 becomes 0, so the end of the domain is checked
        // in SignsAndDomains instead.
        const float u = std::fmod(x, 1.0f);
        EXPECT_EQ(bits(asin_f32(u)), bits(std::asin(runtime(u)))) << "asin" << at;
        EXPECT_EQ(bits(acos_f32(u)), bits(std::acos(runtime(u)))) << "acos" << at;
    }
    for (double x : kDoubleArgs) {
        // Same derivation as for the floats: 3.0 gives -0.25 and 12.5 about -3.417.
        const double y = 0.75 - x / 3.0;
        const auto at = fmt::format(" at {}", x);
        EXPECT_EQ(bits(sin_f64(x)), bits(std::sin(runtime(x)))) << "sin" << at;
        EXPECT_EQ(bits(cos_f64(x)), bits(std::cos(runtime(x)))) << "cos" << at;
        EXPECT_EQ(bits(atan_f64(x)), bits(std::atan(runtime(x)))) << "atan" << at;
        EXPECT_EQ(bits(atan2_f64(x, y)), bits(std::atan2(runtime(x), runtime(y)))) << "atan2" << at;
        EXPECT_EQ(bits(sqrt_f64(x)), bits(std::sqrt(runtime(x)))) << "sqrt" << at;
        EXPECT_EQ(bits(pow_f64(y * y, x)), bits(std::pow(runtime(y * y), runtime(x)))) << "pow" << at;
        EXPECT_EQ(bits(fmod_f64(x, y)), bits(std::fmod(runtime(x), runtime(y)))) << "fmod" << at;
        EXPECT_EQ(bits(floor_f64(x)), bits(std::floor(runtime(x)))) << "floor" << at;
        EXPECT_EQ(bits(ceil_f64(x)), bits(std::ceil(runtime(x)))) << "ceil" << at;
        EXPECT_EQ(bits(trunc_f64(x)), bits(std::trunc(runtime(x)))) << "trunc" << at;
        const double u = std::fmod(x, 1.0);
        EXPECT_EQ(bits(asin_f64(u)), bits(std::asin(runtime(u)))) << "asin" << at;
        EXPECT_EQ(bits(acos_f64(u)), bits(std::acos(runtime(u)))) << "acos" << at;
    }
}

// The rules the routines lean on: the signs of atan2 and fmod, the direction
// of the roundings, the results outside the domains.
TEST(HostMath, SignsAndDomains) {
    // On the negative x axis the sign of a zero y picks pi or -pi, so a lost minus sign turns the
    // angle by a full circle.
    EXPECT_EQ(bits(atan2_f32(0.0f, -1.0f)), bits(3.14159274f));
    EXPECT_EQ(bits(atan2_f32(-0.0f, -1.0f)), bits(-3.14159274f));
    // Both arguments zero is a defined case that gives 0, not NaN.
    EXPECT_EQ(bits(atan2_f32(0.0f, 0.0f)), bits(0.0f));
    EXPECT_EQ(bits(atan2_f32(-1.0f, 0.0f)), bits(-1.57079637f));
    EXPECT_EQ(bits(atan2_f64(0.0, -1.0)), bits(3.141592653589793));
    // The remainder takes the sign of the dividend and ignores that of the divisor: -7.5 = -3 * 2
    // - 1.5, and 7.5 = -3 * -2 + 1.5.
    EXPECT_EQ(fmod_f32(-7.5f, 2.0f), -1.5f);
    EXPECT_EQ(fmod_f32(7.5f, -2.0f), 1.5f);
    EXPECT_EQ(fmod_f64(-6.5, 6.283185307179586), -0.21681469282041377);
    EXPECT_EQ(floor_f32(-2.5f), -3.0f);
    EXPECT_EQ(ceil_f32(-2.5f), -2.0f);
    // Compared as bits because the result is minus zero, which == would not tell from zero.
    EXPECT_EQ(bits(ceil_f32(-0.5f)), bits(-0.0f));
    EXPECT_EQ(trunc_f64(-2.5), -2.0);
    EXPECT_EQ(bits(sqrt_f32(2.0f)), "0x3fb504f3");
    EXPECT_EQ(pow_f32(2.0f, 10.0f), 1024.0f);
    // 1.0 / 3.0 is not an integer, so this is NaN and not the cube root -2. The NaN cases use
    // isnan because a NaN never equals anything and its bits may vary.
    EXPECT_TRUE(std::isnan(pow_f64(-8.0, 1.0 / 3.0)));
    EXPECT_TRUE(std::isnan(asin_f32(1.5f)));
    EXPECT_TRUE(std::isnan(acos_f64(-1.0000001)));
    EXPECT_TRUE(std::isnan(sqrt_f32(-1.0f)));
    EXPECT_EQ(asin_f32(1.0f), 1.57079637f);
}

// Arguments must have the form's type: no silent promotion to double or
// narrowing to float.
template <class T>
concept TakesF32 = requires(T v) { sin_f32(v); };
// A requires expression asks whether the call compiles and runs nothing, so a refused type makes
// the concept false instead of breaking the build.
template <class T>
concept TakesF64 = requires(T v) { sin_f64(v); };
template <class T, class U>
concept TakesF32Pair = requires(T a, U b) { atan2_f32(a, b); };
static_assert(TakesF32<float> && !TakesF32<double> && !TakesF32<int>);
static_assert(TakesF64<double> && !TakesF64<float> && !TakesF64<int>);
// One wrong operand is enough for a refusal, on either side.
static_assert(TakesF32Pair<float, float> && !TakesF32Pair<float, double> && !TakesF32Pair<double, float>);

}  // namespace
}  // namespace qz::game::host
