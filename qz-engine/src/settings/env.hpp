// Reading the program's environment switches. The QZ_* switches come from
// the process's one snapshot of them (core/src/switches.hpp), taken at start;
// other variables (the system's language, APPDATA, ...) from the environment.
//
// Rules shared by every switch: a value that is not valid UTF-8 counts as
// unset; "counts as" compares the value trimmed of white space with a text;
// integers take an optional "+" (and "-" where signed) and decimal digits only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/switches.hpp"
#include "core/src/utf8.hpp"

namespace qz::engine {

using qz::parse_decimal_f32;
using qz::parse_signed;
using qz::parse_unsigned;
using qz::trim_ws;
using qz::trim_ws_start;
using qz::utf8_lossy;
using qz::valid_utf8;

// The value as it stands: a path, taken byte for byte.
std::optional<std::string> env_raw(const char* name);
// As env_raw, but an empty value is unset too.
std::optional<std::string> env_non_empty(const char* name);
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
