// Integer arithmetic as the game routines were written: an overflow is a
// fault unless the routine asks for another rule by name.
//
//   strict_add(a, b) ...   the plain + - * / % of the routines: the result, or
//                          the program stops with the overflow message
//                          ("attempt to add with overflow", ...);
//   wrapping_add(a, b) ... modulo 2^bits, where a routine says "wrapping";
//   saturating_add(a, b)   clamped to the type's range ("saturates at 65535");
//   checked_add(a, b) ...  std::nullopt instead of an overflow.
//
// Both operands have one type, the first operand's. The second may also be a
// plain int (a literal such as 1); it must then fit that type, or the program
// stops as narrow() does. Shift amounts are any integer, read as unsigned
// 32-bit: the wrapping shifts keep the amount's low bits (n mod bits), the
// strict ones stop when the amount is not below the width.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "core/src/fatal.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::game {

// The second operand of a binary operation on T: T itself, or an int literal.
template <class U, class T>
concept OperandOf = Int<U> && (std::same_as<U, T> || std::same_as<U, int>);

namespace detail {
// The unsigned type in which T's arithmetic wraps without promotion surprises.
template <class T>
using WrapWord = std::make_unsigned_t<std::common_type_t<T, int>>;

template <Int T, class U>
constexpr T operand(U b) {
    if constexpr (std::same_as<U, T>)
        return b;
    else
        return narrow<T>(b);
}

template <Int T>
constexpr uint32_t shift_amount(T n) { return static_cast<uint32_t>(n); }
}  // namespace detail

// ---- checked: std::nullopt on overflow --------------------------------------

template <Int T, OperandOf<T> U>
constexpr std::optional<T> checked_add(T a, U b) {
    T r;
    if (__builtin_add_overflow(a, detail::operand<T>(b), &r)) return std::nullopt;
    return r;
}

template <Int T, OperandOf<T> U>
constexpr std::optional<T> checked_sub(T a, U b) {
    T r;
    if (__builtin_sub_overflow(a, detail::operand<T>(b), &r)) return std::nullopt;
    return r;
}

template <Int T, OperandOf<T> U>
constexpr std::optional<T> checked_mul(T a, U b) {
    T r;
    if (__builtin_mul_overflow(a, detail::operand<T>(b), &r)) return std::nullopt;
    return r;
}

// Also std::nullopt for a zero divisor.
template <Int T, OperandOf<T> U>
constexpr std::optional<T> checked_div(T a, U b) {
    const T d = detail::operand<T>(b);
    if (d == 0) return std::nullopt;
    if constexpr (std::is_signed_v<T>)
        if (a == std::numeric_limits<T>::min() && d == -1) return std::nullopt;
    return static_cast<T>(a / d);
}

// The remainder with the dividend's sign (C's and the routines' %).
template <Int T, OperandOf<T> U>
constexpr std::optional<T> checked_rem(T a, U b) {
    const T d = detail::operand<T>(b);
    if (d == 0) return std::nullopt;
    if constexpr (std::is_signed_v<T>)
        if (a == std::numeric_limits<T>::min() && d == -1) return std::nullopt;
    return static_cast<T>(a % d);
}

// Only 0 negates for an unsigned type.
template <Int T>
constexpr std::optional<T> checked_neg(T a) {
    T r;
    if (__builtin_sub_overflow(T(0), a, &r)) return std::nullopt;
    return r;
}

template <Int T, Int S>
constexpr std::optional<T> checked_shl(T a, S n) {
    const uint32_t k = detail::shift_amount(n);
    if (k >= sizeof(T) * 8) return std::nullopt;
    return static_cast<T>(static_cast<detail::WrapWord<T>>(a) << k);
}

template <Int T, Int S>
constexpr std::optional<T> checked_shr(T a, S n) {
    const uint32_t k = detail::shift_amount(n);
    if (k >= sizeof(T) * 8) return std::nullopt;
    return static_cast<T>(a >> k);
}

// ---- strict: the overflow stops the program ---------------------------------

namespace detail {
template <class T>
constexpr T value_or_stop(std::optional<T> r, const char* message) {
    if (!r) fatal_line(message);
    return *r;
}
}  // namespace detail

template <Int T, OperandOf<T> U>
constexpr T strict_add(T a, U b) {
    return detail::value_or_stop(checked_add(a, b), "attempt to add with overflow");
}

template <Int T, OperandOf<T> U>
constexpr T strict_sub(T a, U b) {
    return detail::value_or_stop(checked_sub(a, b), "attempt to subtract with overflow");
}

template <Int T, OperandOf<T> U>
constexpr T strict_mul(T a, U b) {
    return detail::value_or_stop(checked_mul(a, b), "attempt to multiply with overflow");
}

template <Int T, OperandOf<T> U>
constexpr T strict_div(T a, U b) {
    if (detail::operand<T>(b) == 0) fatal_line("attempt to divide by zero");
    return detail::value_or_stop(checked_div(a, b), "attempt to divide with overflow");
}

template <Int T, OperandOf<T> U>
constexpr T strict_rem(T a, U b) {
    if (detail::operand<T>(b) == 0) fatal_line("attempt to calculate the remainder with a divisor of zero");
    return detail::value_or_stop(checked_rem(a, b), "attempt to calculate the remainder with overflow");
}

template <Int T>
constexpr T strict_neg(T a) {
    return detail::value_or_stop(checked_neg(a), "attempt to negate with overflow");
}

// |a|; the most negative value has no magnitude in its type.
template <Int T>
constexpr T strict_abs(T a) {
    if constexpr (std::is_signed_v<T>)
        if (a < 0) return strict_neg(a);
    return a;
}

template <Int T, Int S>
constexpr T strict_shl(T a, S n) {
    return detail::value_or_stop(checked_shl(a, n), "attempt to shift left with overflow");
}

template <Int T, Int S>
constexpr T strict_shr(T a, S n) {
    return detail::value_or_stop(checked_shr(a, n), "attempt to shift right with overflow");
}

// ---- wrapping: modulo 2^bits ------------------------------------------------

template <Int T, OperandOf<T> U>
constexpr T wrapping_add(T a, U b) {
    using W = detail::WrapWord<T>;
    return static_cast<T>(static_cast<W>(static_cast<W>(a) + static_cast<W>(detail::operand<T>(b))));
}

template <Int T, OperandOf<T> U>
constexpr T wrapping_sub(T a, U b) {
    using W = detail::WrapWord<T>;
    return static_cast<T>(static_cast<W>(static_cast<W>(a) - static_cast<W>(detail::operand<T>(b))));
}

template <Int T, OperandOf<T> U>
constexpr T wrapping_mul(T a, U b) {
    using W = detail::WrapWord<T>;
    return static_cast<T>(static_cast<W>(static_cast<W>(a) * static_cast<W>(detail::operand<T>(b))));
}

template <Int T>
constexpr T wrapping_neg(T a) {
    using W = detail::WrapWord<T>;
    return static_cast<T>(static_cast<W>(W(0) - static_cast<W>(a)));
}

// The amount taken modulo the width: wrapping_shl(1u, 33) is 2.
template <Int T, Int S>
constexpr T wrapping_shl(T a, S n) {
    using W = detail::WrapWord<T>;
    const uint32_t k = detail::shift_amount(n) & (sizeof(T) * 8 - 1);
    return static_cast<T>(static_cast<W>(static_cast<W>(a) << k));
}

// Arithmetic for a signed type (the sign is copied in), logical otherwise.
template <Int T, Int S>
constexpr T wrapping_shr(T a, S n) {
    const uint32_t k = detail::shift_amount(n) & (sizeof(T) * 8 - 1);
    return static_cast<T>(a >> k);
}

// ---- saturating: clamped to the type's range --------------------------------

template <Int T, OperandOf<T> U>
constexpr T saturating_add(T a, U b) {
    const T d = detail::operand<T>(b);
    if (const auto r = checked_add(a, d)) return *r;
    if constexpr (std::is_signed_v<T>)
        if (d < 0) return std::numeric_limits<T>::min();
    return std::numeric_limits<T>::max();
}

template <Int T, OperandOf<T> U>
constexpr T saturating_sub(T a, U b) {
    const T d = detail::operand<T>(b);
    if (const auto r = checked_sub(a, d)) return *r;
    if constexpr (std::is_signed_v<T>)
        if (d < 0) return std::numeric_limits<T>::max();
    return std::numeric_limits<T>::min();
}

}  // namespace qz::game
