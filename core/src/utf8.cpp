/*
 * Decodes, checks, trims and cleans UTF-8 text, and parses numbers from it. utf8_seq is the one
 * decoder: validation, lossy conversion and trimming all step through the text by the length it
 * returns and treat 0 as an invalid sequence. The number parsers work on plain bytes, accept
 * nothing before or after the number, and report bad input as an empty optional. The trim
 * functions return views into the caller's text, which must outlive them.
 */
#include "core/src/utf8.hpp"

#include <charconv>
#include <limits>

namespace qz {

// i must be below s.size(), since s[i] is read before any length check. *out is written only on
// success.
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
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the last code point. C0 80 decodes to 0,
    // below the two-byte minimum of 0x80; ED A0 80 decodes to the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

namespace {

// Length of the maximal prefix of an invalid sequence that one U+FFFD replaces.
size_t bad_len(std::string_view s, size_t i) {
    // Expects a start that utf8_seq has refused. The result is at least 1, so the loop in
    // utf8_lossy always advances.
    const auto b = static_cast<uint8_t>(s[i]);
    size_t need;
    if (b >= 0xC2 && b <= 0xDF) need = 2;
    else if (b >= 0xE0 && b <= 0xEF) need = 3;
    else if (b >= 0xF0 && b <= 0xF4) need = 4;
    else return 1;
    size_t k = 1;
    for (; k < need && i + k < s.size(); ++k) {
        const auto c = static_cast<uint8_t>(s[i + k]);
        uint8_t lo = 0x80, hi = 0xBF;
        // Some lead bytes narrow the range of the second byte only. ED A0 80 therefore stops at
        // once and yields three U+FFFD, one per byte, while E2 82 followed by "A" yields one for
        // both bytes.
        if (k == 1) {
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        if (c < lo || c > hi) break;
    }
    return k;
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
    out.reserve(s.size());
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        if (const size_t n = utf8_seq(s, i, &cp)) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += bad_len(s, i);
        }
    }
    return out;
}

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
    // Step back over continuation bytes to each sequence's start.
    size_t end = s.size();
    char32_t cp;
    while (end > 0) {
        size_t k = end - 1;
        while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        const size_t n = utf8_seq(s, k, &cp);
        // k + n falls short of end when stray continuation bytes follow a complete sequence, as in
        // "a" and then 80; trimming stops there.
        if (!n || k + n != end || !is_white(cp)) break;
        end = k;
    }
    return s.substr(0, end);
}

std::optional<uint64_t> parse_unsigned(std::string_view s, uint64_t max) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v cannot pass max or wrap around. With max 255, "256"
        // reaches v = 25 and d = 6, and 6 > 255 % 10 refuses it.
        if (v > max / 10 || (v == max / 10 && d > max % 10)) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<int64_t> parse_signed(std::string_view s, int64_t min, int64_t max) {
    if (!s.empty() && s[0] == '-') {
        s.remove_prefix(1);
        // parse_unsigned takes a leading "+", so "-+5" has to be refused here.
        if (s.empty() || s[0] == '+') return std::nullopt;
        // Adding 1 before negating avoids overflow at the lowest int64_t, which has no positive
        // counterpart. For min -128 the limit is 127 + 1 = 128.
        const auto mag = parse_unsigned(s, static_cast<uint64_t>(-(min + 1)) + 1);
        if (!mag) return std::nullopt;
        // The same detour on the way back: magnitude 128 becomes -127 - 1. Zero is handled apart
        // because mag - 1 would wrap.
        return *mag == 0 ? 0 : -static_cast<int64_t>(*mag - 1) - 1;
    }
    const auto v = parse_unsigned(s, static_cast<uint64_t>(max));
    if (!v) return std::nullopt;
    return static_cast<int64_t>(*v);
}

namespace {

// from_chars reports underflow and overflow alike; a wider reparse tells them
// apart, and past even that range the exponent's sign does.
float out_of_range_value(std::string_view s) {
    long double wide = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), wide, std::chars_format::general).ec == std::errc())
        return static_cast<float>(wide);
    const size_t e = s.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    return tiny ? 0.0f : std::numeric_limits<float>::infinity();
}

}  // namespace

std::optional<float> parse_decimal_f32(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars takes a "-" of its own, so without this test "--1" and "+-1" would be read as
    // numbers.
    if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
    float v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Trailing characters fail here, and so does text that is no number at all, for which ptr
    // stays at the start. An out-of-range number still has ptr at its end and goes on to the next
    // test.
    if (ptr != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) v = out_of_range_value(s);
    else if (ec != std::errc()) return std::nullopt;
    return negative ? -v : v;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string strip_controls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x20 || b == 0x7F) continue;
        // C1 controls are U+0080..U+009F, encoded C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < s.size()) {
            const auto c = static_cast<uint8_t>(s[i + 1]);
            // C2 9B is dropped as a pair. C2 A9 is kept: C2 is copied below and A9 by the next
            // round.
            if (c >= 0x80 && c <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace qz
