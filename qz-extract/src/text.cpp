#include "qz-extract/src/text.hpp"

#include <cstdint>

#include "qz-formats/src/text_format.hpp"

namespace qz::extract {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t seq_len(std::string_view s, size_t i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<uint8_t>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr uint32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Length of the maximal prefix of an invalid sequence that is replaced by one
// U+FFFD (the usual "substitution of maximal subparts" rule).
size_t bad_len(std::string_view s, size_t i) {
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

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = seq_len(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = seq_len(s, i);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += bad_len(s, i);
        }
    }
    return out;
}

std::string display(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

std::string quote_arg(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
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
            if (c >= 0x80 && c <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string shortest(double v) { return display_f64(v); }

}  // namespace qz::extract

namespace qz::extract {

namespace {
// Length of a white-space character at the start (front) or end of s, or 0.
size_t ws_front(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = static_cast<uint8_t>(s[0]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
    auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq ? seq.size() : 0; };
    for (std::string_view seq : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                 "\xE2\x81\x9F", "\xE3\x80\x80"})
        if (size_t n = is(seq)) return n;
    if (s.size() >= 3 && b == 0xE2 && static_cast<uint8_t>(s[1]) == 0x80 && static_cast<uint8_t>(s[2]) >= 0x80 &&
        static_cast<uint8_t>(s[2]) <= 0x8A)
        return 3;
    return 0;
}
size_t ws_back(std::string_view s) {
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (ws_front(s.substr(s.size() - n)) == n) return n;
    return 0;
}
}  // namespace

std::string_view trim_unicode_ws(std::string_view s) {
    while (size_t n = ws_front(s)) s.remove_prefix(n);
    while (size_t n = ws_back(s)) s.remove_suffix(n);
    return s;
}

std::optional<uint64_t> parse_plus_decimal(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

}  // namespace qz::extract
