/*
 * Renders strings and floats for messages. Floats go through shortest_digits, which reduces fmt's
 * output to a sign, bare digits and the position of the decimal point; plain_decimal and the
 * exponent branch of debug_float rebuild text from those. NaN and infinity are answered earlier,
 * because the digit code understands only finite numbers. Strings are walked one UTF-8 sequence at
 * a time.
 */
#include "core/src/text_format.hpp"

#include "core/src/utf8.hpp"

#include <cmath>
#include <cstdint>

namespace qz {

namespace {


// The shortest round-trip digits of a finite float, as fmt finds them: the
// value is 0.d1d2d3... × 10^point, negated when neg.
struct Digits {
    bool neg = false;
    std::string digits;  // no leading or trailing zeros; empty for zero
    int point = 0;
};

template <class F>
Digits shortest_digits(F v) {
    std::string s = fmt::format("{}", v);
    Digits d;
    if (s[0] == '-') d.neg = true, s.erase(0, 1);
    int exp = 0;
    // fmt may answer in exponent form. 1e20 arrives as "1e+20", so the exponent is cut off here
    // and added to the point at the end: digits "1", point 1 + 20 = 21.
    if (const auto e = s.find_first_of("eE"); e != std::string::npos) {
        exp = std::stoi(s.substr(e + 1));
        s.erase(e);
    }
    int point;
    if (const auto dot = s.find('.'); dot != std::string::npos) {
        point = static_cast<int>(dot);
        s.erase(dot, 1);
    } else {
        point = static_cast<int>(s.size());
    }
    const auto first = s.find_first_not_of('0');
    if (first == std::string::npos) return d;  // zero
    // Each leading zero dropped moves the point left by one: 0.05 is "005" with point 1 here and
    // ends as "5" with point -1.
    s.erase(0, first);
    point -= static_cast<int>(first);
    while (!s.empty() && s.back() == '0') s.pop_back();
    d.digits = s;
    d.point = point + exp;
    return d;
}

std::string plain_decimal(const Digits& d) {
    const int n = static_cast<int>(d.digits.size());
    std::string out;
    if (n == 0) {
        out = "0";
    } else if (d.point <= 0) {
        out = "0." + std::string(static_cast<size_t>(-d.point), '0') + d.digits;
    } else if (d.point >= n) {
        // Digits "12" with point 4 give "1200"; with point 1 they reach the last branch and give
        // "1.2".
        out = d.digits + std::string(static_cast<size_t>(d.point - n), '0');
    } else {
        out = d.digits.substr(0, static_cast<size_t>(d.point)) + "." +
              d.digits.substr(static_cast<size_t>(d.point));
    }
    return d.neg ? "-" + out : out;
}

template <class F>
std::string display_float(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return plain_decimal(shortest_digits(v));
}

template <class F>
std::string debug_float(F v) {
    if (std::isnan(v) || std::isinf(v)) return display_float(v);
    const Digits d = shortest_digits(v);
    const F a = std::fabs(v);
    if (a != 0 && (a < F(1e-4) || a >= F(1e16))) {
        // One digit stands before the dot here and none in Digits, so the exponent is point - 1:
        // digits "15" with point 17 give "1.5e16".
        std::string mant = d.digits.substr(0, 1);
        if (d.digits.size() > 1) mant += "." + d.digits.substr(1);
        return (d.neg ? "-" : "") + mant + "e" + std::to_string(d.point - 1);
    }
    std::string out = plain_decimal(d);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

std::string debug_str(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        char32_t cp;
        const size_t n = utf8_seq(s, i, &cp);
        if (n == 0) {
            // Only this one byte is escaped; the scan resumes at the next, so the rest of a broken
            // sequence is judged afresh.
            out += fmt::format("\\x{:02x}", static_cast<uint8_t>(c));
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", static_cast<uint8_t>(c));
                else
                    out += c;
        }
        ++i;
    }
    out += "\"";
    return out;
}

std::string display_f32(float v) { return display_float(v); }
std::string display_f64(double v) { return display_float(v); }
std::string debug_f32(float v) { return debug_float(v); }
std::string debug_f64(double v) { return debug_float(v); }

}  // namespace qz
