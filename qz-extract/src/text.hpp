// Small text helpers of the tool's messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/utf8.hpp"

namespace qz::extract {


// A path in its display form (lossy UTF-8 of the native bytes).
std::string display(const std::filesystem::path& p);

// "\"word\"" with inner double quotes and backslashes escaped by a backslash.
std::string quote_arg(std::string_view s);

using qz::strip_controls;

// Takes the next line off `text` (without its line feed); a final line feed
// opens no further line.
std::string_view next_line(std::string_view& text);

// Bytes in MiB as a double.
inline double mib(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }
// MiB to one decimal, rounded away from the side that would hide a shortfall:
// up for what is needed, down for what is free.
std::string mib_up(uint64_t bytes);
std::string mib_down(uint64_t bytes);

}  // namespace qz::extract

