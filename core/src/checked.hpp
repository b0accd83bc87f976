// Checked indexing: an index outside the sequence stops the program with the
// standard bounds message ("index out of bounds: the len is 3 but the index
// is 5") instead of reading or writing past the end.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace qz {

[[noreturn]] void index_out_of_bounds(std::size_t len, std::size_t index);

template <class T, std::size_t E>
constexpr T& at(std::span<T, E> s, std::size_t i) {
    if (i >= s.size()) index_out_of_bounds(s.size(), i);
    return s[i];
}

template <class T, class A>
constexpr T& at(std::vector<T, A>& v, std::size_t i) {
    if (i >= v.size()) index_out_of_bounds(v.size(), i);
    return v[i];
}
template <class T, class A>
constexpr const T& at(const std::vector<T, A>& v, std::size_t i) {
    if (i >= v.size()) index_out_of_bounds(v.size(), i);
    return v[i];
}

template <class T, std::size_t N>
constexpr T& at(std::array<T, N>& a, std::size_t i) {
    if (i >= N) index_out_of_bounds(N, i);
    return a[i];
}
template <class T, std::size_t N>
constexpr const T& at(const std::array<T, N>& a, std::size_t i) {
    if (i >= N) index_out_of_bounds(N, i);
    return a[i];
}

template <class T, std::size_t N>
constexpr T& at(T (&a)[N], std::size_t i) {
    if (i >= N) index_out_of_bounds(N, i);
    return a[i];
}

}  // namespace qz
