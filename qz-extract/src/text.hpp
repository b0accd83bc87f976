// Small text helpers of the tool's messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::extract {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// A path in its display form (lossy UTF-8 of the native bytes).
std::string display(const std::filesystem::path& p);

// "\"word\"" with inner double quotes and backslashes escaped by a backslash.
std::string quote_arg(std::string_view s);

// Removes C0 and C1 control characters and DEL, so that text from a disc or
// the command line cannot move the cursor or recolour a terminal.
std::string strip_controls(std::string_view s);

// The shortest decimal text that reads back as the same double, without an
// exponent and without a fraction for a whole value (364, 363.9999990463257).
std::string shortest(double v);

// Bytes in MiB as a double.
inline double mib(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

}  // namespace qz::extract

namespace qz::extract {
// Trims Unicode white space (ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from both ends.
std::string_view trim_unicode_ws(std::string_view s);
// Unsigned decimal digits with at most one leading '+'; nothing on overflow,
// on an empty text, a lone sign or any other character.
std::optional<uint64_t> parse_plus_decimal(std::string_view s);
}  // namespace qz::extract
