// Conversions between numbers, with the rules the game routines were written
// against; the game logic uses these instead of a bare cast:
//
//   saturating_cast<T>(x)  float or double to an integer: truncated toward
//                          zero, NaN gives 0, values beyond the range give the
//                          type's limit (the routines' "as i32", "trunc").
//   narrow<T>(v)           integer to integer when the value must fit: stops
//                          the program when it does not.
//   wrapping_cast<T>(v)    integer to integer keeping the low bits
//                          (two's complement), where a routine truncates a
//                          word on purpose ("as u8", "the low 16 bits").
//
// A console float is converted by the console's own rule, ps2_float_to_int
// (its exponent 255 is a finite value, not infinity or NaN); to convert its
// IEEE reading instead, say so: saturating_cast<T>(x.to_host()).
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// The integer types of the game records (no bool, no character types).
template <class T>
concept Int = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool> &&
              !std::same_as<std::remove_cv_t<T>, char> && !std::same_as<std::remove_cv_t<T>, wchar_t> &&
              !std::same_as<std::remove_cv_t<T>, char8_t> && !std::same_as<std::remove_cv_t<T>, char16_t> &&
              !std::same_as<std::remove_cv_t<T>, char32_t>;

// "i8" .. "u64", as the messages name the types.
template <Int T>
constexpr std::string_view int_type_name() {
    constexpr std::string_view s[] = {"i8", "i16", "i32", "i64"};
    constexpr std::string_view u[] = {"u8", "u16", "u32", "u64"};
    constexpr int k = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
    return std::is_signed_v<T> ? s[k] : u[k];
}

namespace detail {
[[noreturn]] void narrow_failed(int64_t value, std::string_view type);
[[noreturn]] void narrow_failed(uint64_t value, std::string_view type);
}  // namespace detail

// v as T when T holds it; otherwise the program stops with
// "out of range integral type conversion attempted: 300 does not fit in u8".
template <Int T, Int V>
constexpr T narrow(V v) {
    if (!std::in_range<T>(v)) {
        if constexpr (std::is_signed_v<V>)
            detail::narrow_failed(static_cast<int64_t>(v), int_type_name<T>());
        else
            detail::narrow_failed(static_cast<uint64_t>(v), int_type_name<T>());
    }
    return static_cast<T>(v);
}

// The low bits of v as T: wrapping_cast<uint8_t>(0x1FF) is 0xFF,
// wrapping_cast<int16_t>(0xFFFF) is -1.
template <Int T, Int V>
constexpr T wrapping_cast(V v) {
    return static_cast<T>(v);
}

// x truncated toward zero into T; NaN gives 0, and values past either end of
// T (infinities included) give that end.
template <Int T, std::floating_point F>
    requires(std::same_as<F, float> || std::same_as<F, double>)
constexpr T saturating_cast(F x) {
    if (x != x) return 0;
    // The limits as exact powers of two: min is 0 or -2^(bits-1), and the
    // first value past max is 2^bits or 2^(bits-1).
    constexpr F lowest = static_cast<F>(std::numeric_limits<T>::min());
    constexpr F past_max = static_cast<F>(std::numeric_limits<T>::max() / 2 + 1) * F(2);
    if (x <= lowest) return std::numeric_limits<T>::min();
    if (x >= past_max) return std::numeric_limits<T>::max();
    return static_cast<T>(x);
}

// Say which rule applies: ps2_float_to_int(x), or saturating_cast<T>(x.to_host()).
template <Int T>
T saturating_cast(formats::Ps2Float) = delete;

}  // namespace qz::game
