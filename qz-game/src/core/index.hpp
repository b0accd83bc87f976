// Checked indexing of the game logic: every index into an array, a vector,
// a span or a table goes through at(), and an index past the end stops the
// program with "index out of bounds: the len is 4 but the index is 7".
//
// The index may be of any integer type; it is read as an unsigned word, so a
// negative index reads as a huge one and stops too (-1 is
// 18446744073709551615 in the message).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <type_traits>

#include "qz-game/src/core/convert.hpp"

namespace qz::game {

namespace detail {
[[noreturn]] void index_out_of_bounds(size_t len, size_t index);
}  // namespace detail

// The container is named (an lvalue) or a view such as a span, never a
// temporary whose element would outlive it.
template <class C, Int I>
    requires(std::is_lvalue_reference_v<C> || std::ranges::borrowed_range<C>)
constexpr decltype(auto) at(C&& container, I index) {
    const size_t i = static_cast<size_t>(index);
    const size_t len = std::size(container);
    if (i >= len) detail::index_out_of_bounds(len, i);
    return std::data(container)[i];
}

}  // namespace qz::game
