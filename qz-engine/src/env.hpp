// Reading the program's environment switches.
//
// Rules shared by every switch: a value that is not valid UTF-8 counts as
// unset; "counts as" compares the value trimmed of white space with a text;
// integers take an optional "+" (and "-" where signed) and decimal digits only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::engine {

bool valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD, as a lossy conversion of OS text.
std::string utf8_lossy(std::string_view s);
// Trims Unicode white space at both ends (the input must be valid UTF-8).
std::string_view trim_ws(std::string_view s);
std::string_view trim_ws_start(std::string_view s);

// "+12" and "12" read as 12; empty, a lone sign, "-", other characters or a
// value above `max` read as nothing. The text is taken as it stands.
std::optional<uint64_t> parse_unsigned(std::string_view s, uint64_t max = UINT64_MAX);
// As parse_unsigned, with a leading "-" allowed, within [min, max].
std::optional<int64_t> parse_signed(std::string_view s, int64_t min, int64_t max);

// The variable as text: nothing when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);
// True when the variable, trimmed, is exactly `value`.
bool env_counts_as(const char* name, std::string_view value);
// The variable trimmed, when set and valid.
std::optional<std::string> read_env_var(const char* name);
// A signed 32-bit switch clamped to 0..1024 (volume-style settings).
std::optional<uint32_t> env_int(const char* name);
// An unsigned switch of the given width (trimmed first); invalid reads as nothing.
std::optional<uint64_t> env_unsigned(const char* name, uint64_t max);

}  // namespace qz::engine
