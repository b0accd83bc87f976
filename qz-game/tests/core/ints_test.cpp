/*
 * These tests pin integer arithmetic whose behaviour at the edge of the type is chosen by name.
 * The wrapping forms reduce modulo the width, the checked forms return nullopt, the strict forms
 * end the process with a message, and the saturating forms stop at the nearest limit. The result
 * has the first operand's type, and the cases sit on both sides of each limit. The last assertions
 * check which operand types may be mixed.
 */
#include "qz-game/src/core/ints.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace qz::game {
namespace {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// Each operation on the widths where its edge lies, against the figures the
// routines were written with (modulo 2^bits for wrapping).
TEST(Wrapping, WrapsModuloTheWidth) {
    // 260 - 256 = 4. The narrow types matter because C++ would promote them to int, where 260 fits
    // and nothing wraps.
    EXPECT_EQ(wrapping_add(uint8_t(250), uint8_t(10)), 4);
    EXPECT_EQ(wrapping_add(int8_t(127), 1), -128);
    EXPECT_EQ(wrapping_add(uint16_t(0xFFFF), 1), 0);
    EXPECT_EQ(wrapping_add(kMax32, 1), kMin32);
    EXPECT_EQ(wrapping_add(uint64_t(0xFFFFFFFFFFFFFFFF), uint64_t(2)), 1u);
    // 3 - 5 = -2, which is 254 modulo 256.
    EXPECT_EQ(wrapping_sub(uint8_t(3), uint8_t(5)), 254);
    EXPECT_EQ(wrapping_sub(kMin32, 1), kMax32);
    EXPECT_EQ(wrapping_sub(uint32_t(0), 1), 0xFFFFFFFFu);
    // The random generator's step: seed * 1103515245 + 12345 modulo 2^32.
    EXPECT_EQ(wrapping_add(wrapping_mul(uint32_t(1234), 1103515245), 12345), 233191843u);
    // Promoted to int, 65535 * 65535 = 4294836225 would overflow, which is undefined for signed
    // types. Modulo 65536 it is 1.
    EXPECT_EQ(wrapping_mul(uint16_t(0xFFFF), uint16_t(0xFFFF)), 1);  // no int overflow on the way
    // 90000 - 65536 = 24464, which is still positive as an int16_t.
    EXPECT_EQ(wrapping_mul(int16_t(300), int16_t(300)), 24464);
    // The product 2^31 is one more than the maximum and wraps back to the minimum, as does the
    // negation below.
    EXPECT_EQ(wrapping_mul(kMin32, -1), kMin32);
    EXPECT_EQ(wrapping_mul(int64_t(0x4000000000000000), int64_t(4)), 0);
    EXPECT_EQ(wrapping_neg(kMin32), kMin32);
    EXPECT_EQ(wrapping_neg(uint32_t(1)), 0xFFFFFFFFu);
    EXPECT_EQ(wrapping_neg(int8_t(5)), -5);
}

TEST(Wrapping, ShiftsTakeTheAmountModuloTheWidth) {
    EXPECT_EQ(wrapping_shl(uint32_t(1), 33), 2u);
    EXPECT_EQ(wrapping_shl(uint32_t(1), 31), 0x80000000u);
    EXPECT_EQ(wrapping_shl(uint8_t(0x81), 1), 0x02);  // bits leave the byte
    EXPECT_EQ(wrapping_shl(uint8_t(1), 9), 2);          // 9 mod 8
    EXPECT_EQ(wrapping_shl(int32_t(1), 31), kMin32);
    // The shifted bit lands in the sign bit, so the result is negative.
    EXPECT_EQ(wrapping_shl(int16_t(0x4001), 1), int16_t(0x8002));
    EXPECT_EQ(wrapping_shl(uint64_t(1), 64), 1u);
    EXPECT_EQ(wrapping_shr(int32_t(-8), 1), -4);  // arithmetic for signed
    EXPECT_EQ(wrapping_shr(uint32_t(0x80000000), 31), 1u);
    EXPECT_EQ(wrapping_shr(int8_t(-128), 7), -1);
    // The width is that of the operand, not of int: 17 mod 16 = 1.
    EXPECT_EQ(wrapping_shr(uint16_t(0x8000), 17), 0x4000);
    EXPECT_EQ(wrapping_shr(int32_t(-1), -1), -1);  // -1 reads as 31
}

TEST(Checked, NulloptExactlyOnOverflow) {
    // Reaching the limit is not an overflow; only going past it is.
    EXPECT_EQ(checked_add(uint8_t(255), uint8_t(0)), uint8_t(255));
    EXPECT_EQ(checked_add(uint8_t(255), 1), std::nullopt);
    EXPECT_EQ(checked_add(int16_t(-32768), -1), std::nullopt);
    EXPECT_EQ(checked_add(kMax32, -1), kMax32 - 1);
    EXPECT_EQ(checked_sub(uint32_t(0), 1), std::nullopt);
    EXPECT_EQ(checked_sub(kMin32, 1), std::nullopt);
    // -1 - 2147483647 is exactly the minimum, so it fits.
    EXPECT_EQ(checked_sub(int32_t(-1), kMax32), kMin32);
    // 46341 squared is 2147488281, just above the maximum 2147483647; 46340 on the next line is
    // the largest value whose square fits.
    EXPECT_EQ(checked_mul(int32_t(46341), 46341), std::nullopt);
    EXPECT_EQ(checked_mul(int32_t(46340), 46340), 2147395600);
    EXPECT_EQ(checked_mul(uint16_t(256), uint16_t(256)), std::nullopt);
    EXPECT_EQ(checked_mul(uint64_t(1) << 32, uint64_t(1) << 31), uint64_t(1) << 63);
    EXPECT_EQ(checked_div(int32_t(7), -2), -3);  // toward zero
    EXPECT_EQ(checked_div(int32_t(7), 0), std::nullopt);
    // The quotient would be 2^31, the one signed division that overflows.
    EXPECT_EQ(checked_div(kMin32, -1), std::nullopt);
    EXPECT_EQ(checked_div(int8_t(-128), 1), -128);
    EXPECT_EQ(checked_rem(int32_t(-7), 2), -1);  // the dividend's sign
    EXPECT_EQ(checked_rem(uint32_t(7), 0u), std::nullopt);
    // The remainder would be 0 in plain arithmetic, but the case is refused together with the
    // division it belongs to.
    EXPECT_EQ(checked_rem(kMin32, -1), std::nullopt);
    EXPECT_EQ(checked_neg(kMin32), std::nullopt);
    // Among unsigned values only zero has a negation that fits.
    EXPECT_EQ(checked_neg(uint8_t(0)), 0);
    EXPECT_EQ(checked_neg(uint8_t(1)), std::nullopt);
    EXPECT_EQ(checked_shl(uint32_t(1), 31), 0x80000000u);
    EXPECT_EQ(checked_shl(uint32_t(1), 32), std::nullopt);
    // The limit for the amount is the width of the byte, though the shift would be valid after
    // promotion to int.
    EXPECT_EQ(checked_shl(uint8_t(1), 8), std::nullopt);
    EXPECT_EQ(checked_shl(uint8_t(0x80), 1), 0);  // a shift drops bits; only the amount is checked
    EXPECT_EQ(checked_shr(int64_t(-1), 63), -1);
    EXPECT_EQ(checked_shr(int64_t(-1), 64), std::nullopt);
    // A negative amount is refused here, while wrapping_shr reduces it modulo the width.
    EXPECT_EQ(checked_shr(uint16_t(1), -1), std::nullopt);
}

TEST(Strict, GivesTheValueWhenItFits) {
    EXPECT_EQ(strict_add(uint16_t(65534), 1), 65535);
    EXPECT_EQ(strict_sub(int32_t(0), kMax32), -kMax32);
    // The product lies inside the int64_t range, whose lower limit is -9223372036854775808.
    EXPECT_EQ(strict_mul(int64_t(-3037000499), int64_t(3037000499)), -9223372030926249001);
    // Division truncates toward zero and the remainder makes up the rest: -2 * 4 - 1 = -9.
    EXPECT_EQ(strict_div(int32_t(-9), 4), -2);
    EXPECT_EQ(strict_rem(int32_t(-9), 4), -1);
    EXPECT_EQ(strict_neg(int8_t(-127)), 127);
    EXPECT_EQ(strict_abs(int32_t(-5)), 5);
    EXPECT_EQ(strict_abs(uint32_t(5)), 5u);
    EXPECT_EQ(strict_shl(uint32_t(3), 30), 0xC0000000u);
    EXPECT_EQ(strict_shr(int16_t(-2), 15), -1);
}

// EXPECT_DEATH runs each statement in a child process and matches its error output, so the texts
// are part of what is tested. GoogleTest runs suites whose names end in DeathTest before the
// others.
TEST(StrictDeathTest, StopsWithTheOverflowMessage) {
    const uint8_t u8_max = 255;
    const int32_t min = kMin32, max = kMax32, zero = 0;
    EXPECT_DEATH(strict_add(u8_max, 1), "^attempt to add with overflow\n");
    EXPECT_DEATH(strict_add(max, 1), "^attempt to add with overflow\n");
    EXPECT_DEATH(strict_sub(uint32_t(0), 1), "^attempt to subtract with overflow\n");
    EXPECT_DEATH(strict_sub(min, 1), "^attempt to subtract with overflow\n");
    EXPECT_DEATH(strict_mul(max, 2), "^attempt to multiply with overflow\n");
    EXPECT_DEATH(strict_mul(uint16_t(256), uint16_t(256)), "^attempt to multiply with overflow\n");
    EXPECT_DEATH(strict_div(max, zero), "^attempt to divide by zero\n");
    EXPECT_DEATH(strict_div(min, -1), "^attempt to divide with overflow\n");
    EXPECT_DEATH(strict_rem(max, zero), "^attempt to calculate the remainder with a divisor of zero\n");
    EXPECT_DEATH(strict_rem(min, -1), "^attempt to calculate the remainder with overflow\n");
    EXPECT_DEATH(strict_neg(min), "^attempt to negate with overflow\n");
    EXPECT_DEATH(strict_neg(uint32_t(1)), "^attempt to negate with overflow\n");
    // 128 does not fit in int8_t. The message speaks of negation because that is the step of abs
    // that overflows.
    EXPECT_DEATH(strict_abs(int8_t(-128)), "^attempt to negate with overflow\n");
    EXPECT_DEATH(strict_shl(uint32_t(1), 32), "^attempt to shift left with overflow\n");
    EXPECT_DEATH(strict_shr(int8_t(1), 8), "^attempt to shift right with overflow\n");
    // An int second operand must fit the first operand's type.
    EXPECT_DEATH(strict_add(uint8_t(1), 300), "^out of range integral type conversion attempted: 300 does not fit in u8\n");
    // Wrapping applies to the sum, not to the operand: -1 is refused and does not turn into
    // 4294967295.
    EXPECT_DEATH(wrapping_add(uint32_t(1), -1),
                 "^out of range integral type conversion attempted: -1 does not fit in u32\n");
}

TEST(Saturating, ClampsToTheRange) {
    struct Case {
        uint16_t a, b, sum, difference;
    };
    // The rows reach the limit exactly, pass it by one, stay inside it, and pass it at both ends:
    // 3 - 5 gives 0, not 65534.
    for (const Case& c : {Case{65534, 1, 65535, 65533}, Case{65535, 1, 65535, 65534},
                          Case{3, 5, 8, 0}, Case{0, 65535, 65535, 0}}) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(saturating_sub(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
    EXPECT_EQ(saturating_add(uint8_t(200), uint8_t(100)), 255);
    EXPECT_EQ(saturating_add(kMax32, 1), kMax32);
    EXPECT_EQ(saturating_add(kMin32, -1), kMin32);
    EXPECT_EQ(saturating_sub(kMin32, 1), kMin32);
    EXPECT_EQ(saturating_sub(kMax32, -1), kMax32);
    // The true results are -200 and 200, so the side of the overflow decides which limit is
    // returned.
    EXPECT_EQ(saturating_sub(int8_t(-100), int8_t(100)), -128);
    EXPECT_EQ(saturating_sub(int8_t(100), int8_t(-100)), 127);
}

// Both operands must have one type (or the second be an int); a mix of
// widths or signs is refused at compile time instead of promoted.
template <class A, class B>
concept Addable = requires(A a, B b) { wrapping_add(a, b); };
static_assert(Addable<uint32_t, uint32_t>);
// Allowing int as the second type lets plain literals be used with narrow types; their value is
// checked at run time, as in the 300 case above.
static_assert(Addable<uint8_t, int>);
static_assert(!Addable<uint32_t, uint64_t>);
static_assert(!Addable<int32_t, uint32_t>);
static_assert(!Addable<uint32_t, float>);
// Two operands of one type are not enough: bool is refused as an arithmetic type.
static_assert(!Addable<bool, bool>);

}  // namespace
}  // namespace qz::game
