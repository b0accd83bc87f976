// UTF-8 text from the operating system (arguments, environment, paths) and
// the strict number forms of the programs' switches, shared by both programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Length of the valid UTF-8 sequence at s[i] (its code point in *out), or 0.
size_t utf8_seq(std::string_view s, size_t i, char32_t* out);
bool valid_utf8(std::string_view s);
// Every invalid sequence becomes one U+FFFD per maximal invalid subpart, as
// a lossy conversion of OS text.
std::string utf8_lossy(std::string_view s);
// Trims Unicode white space (ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trim_ws(std::string_view s);
std::string_view trim_ws_start(std::string_view s);

// Removes C0 and C1 control characters and DEL, so that text from a disc, a
// data folder or the command line cannot move the cursor or recolour a
// terminal (an escape sequence loses the escape that starts it).
std::string strip_controls(std::string_view s);

// Equal but for the case of ASCII letters.
bool ascii_iequal(std::string_view a, std::string_view b);

// "+12" and "12" read as 12; empty, a lone sign, "-", other characters or a
// value above `max` read as nothing. The text is taken as it stands.
std::optional<uint64_t> parse_unsigned(std::string_view s, uint64_t max = UINT64_MAX);
// As parse_unsigned, with a leading "-" allowed, within [min, max].
std::optional<int64_t> parse_signed(std::string_view s, int64_t min, int64_t max);
// A decimal float with an optional sign and exponent, or inf / nan, rounded
// as the decimal value would be: a value too small for a float reads as 0, one
// too large as infinity. Anything else in the text reads as nothing.
std::optional<float> parse_decimal_f32(std::string_view s);

}  // namespace qz
