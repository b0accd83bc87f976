// The debug and float renderings used by the programs' message templates:
// "{:?}" of a string is the quoted, escaped string; of a list, "[a, b]";
// "{}" of a float is its shortest round-trip decimal without an exponent.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace qz {

// "\"a\\\"b\"": quotes, escapes \\ \" \n \r \t \0 and other control
// characters as \u{..}. Bytes that are not valid UTF-8 are escaped as \x..
std::string debug_str(std::string_view s);

// Shortest round-trip decimal, never in exponent form ("1", "0.1", "1e20" as
// "100000000000000000000"), as the display form of a float.
std::string display_f32(float v);
std::string display_f64(double v);
// The debug form of a float: as above with ".0" on whole numbers, exponent
// form below 1e-4 and from 1e16 on ("1.0", "1e16", "1e-5").
std::string debug_f32(float v);
std::string debug_f64(double v);

inline std::string debug_item(std::string_view s) { return debug_str(s); }
inline std::string debug_item(const std::string& s) { return debug_str(s); }
inline std::string debug_item(const char* s) { return debug_str(s); }
inline std::string debug_item(float v) { return debug_f32(v); }
inline std::string debug_item(double v) { return debug_f64(v); }
inline std::string debug_item(bool v) { return v ? "true" : "false"; }
template <class T>
    requires std::is_integral_v<T>
std::string debug_item(T v) {
    return fmt::format("{}", +v);
}

// "[a, b, c]" with each item in its debug form.
template <class T>
std::string debug_list(std::span<const T> items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += debug_item(items[i]);
    }
    out += "]";
    return out;
}
template <class T>
std::string debug_list(const std::vector<T>& items) {
    return debug_list(std::span<const T>(items));
}
template <class T, size_t N>
std::string debug_list(const T (&items)[N]) {
    return debug_list(std::span<const T>(items, N));
}

}  // namespace qz
