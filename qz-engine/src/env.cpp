/*
 * Reads environment variables as checked UTF-8 text and turns them into trimmed strings, flags and
 * bounded numbers. One decoder serves validation, lossy conversion and trimming, so they agree on
 * what a valid sequence is. The numeric readers fetch the text, trim it and then parse it whole; a
 * failure at any stage comes back as an empty optional, not as a default value.
 */
#include "qz-engine/src/env.hpp"

#include <cstdlib>

namespace qz::engine {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when invalid.
size_t utf8_seq(std::string_view s, size_t i, char32_t* out) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t len;
    char32_t cp, min;
    if (c < 0x80) {
        *out = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The minimum for the length refuses overlong forms, such as C0 80 for 0; surrogates and
    // values past the Unicode range fail too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_seq(s, i, &cp);
        if (!n) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_seq(s, i, &cp);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            // Writes U+FFFD and skips a single byte, so a cut-off E2 82 at the end becomes two
            // replacement characters.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// The result is a view into the caller's text and must not outlive it. An invalid byte ends the
// trimming and is kept.
std::string_view trim_ws_start(std::string_view s) {
    size_t start = 0;
    char32_t cp;
    while (start < s.size()) {
        const size_t n = utf8_seq(s, start, &cp);
        if (!n || !is_white(cp)) break;
        start += n;
    }
    return s.substr(start);
}

std::string_view trim_ws(std::string_view s) {
    s = trim_ws_start(s);
    const size_t start = 0;
    char32_t cp;
    // Trailing: step back over continuation bytes to each sequence start.
    size_t end = s.size();
    while (end > start) {
        size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        const size_t n = utf8_seq(s, k, &cp);
        // The length check catches stray continuation bytes: in a space followed by 0x80, the
        // space decodes to one byte but does not reach the end, so trimming stops.
        if (!n || k + n != end || !is_white(cp)) break;
        end = k;
    }
    return s.substr(start, end - start);
}

std::optional<uint64_t> parse_unsigned(std::string_view s, uint64_t max) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. With a maximum of 255, "256" has v = 25 and d =
        // 6, and 6 > 5 refuses it.
        if (v > max / 10 || (v == max / 10 && d > max % 10)) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<int64_t> parse_signed(std::string_view s, int64_t min, int64_t max) {
    if (!s.empty() && s[0] == '-') {
        s.remove_prefix(1);
        // The unsigned parser accepts a leading plus, so "-+5" has to be refused here.
        if (s.empty() || s[0] == '+') return std::nullopt;
        auto mag = parse_unsigned(s, static_cast<uint64_t>(-(min + 1)) + 1);
        if (!mag) return std::nullopt;
        // Negates without passing through a value that does not fit: a magnitude of 128 becomes
        // -127 - 1. The limit above is formed the same way, so INT64_MIN works.
        return *mag == 0 ? 0 : -static_cast<int64_t>(*mag - 1) - 1;
    }
    auto v = parse_unsigned(s, static_cast<uint64_t>(max));
    if (!v) return std::nullopt;
    return static_cast<int64_t>(*v);
}

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

bool env_counts_as(const char* name, std::string_view value) {
    auto v = env_text(name);
    return v && trim_ws(*v) == value;
}

std::optional<std::string> read_env_var(const char* name) {
    auto v = env_text(name);
    if (!v) return std::nullopt;
    // Copies the trimmed view, since the text it points into ends with this function.
    return std::string(trim_ws(*v));
}

std::optional<uint32_t> env_int(const char* name) {
    auto v = read_env_var(name);
    if (!v) return std::nullopt;
    auto n = parse_signed(*v, INT32_MIN, INT32_MAX);
    if (!n) return std::nullopt;
    // Clamps to 0..1024: "-5" gives 0 and "5000" gives 1024, but "3000000000" has already failed
    // the 32-bit parse and gives nothing.
    return static_cast<uint32_t>(*n < 0 ? 0 : *n > 1024 ? 1024 : *n);
}

// Unlike env_int, a number above the maximum gives nothing instead of being clamped.
std::optional<uint64_t> env_unsigned(const char* name, uint64_t max) {
    auto v = read_env_var(name);
    if (!v) return std::nullopt;
    return parse_unsigned(*v, max);
}

}  // namespace qz::engine
