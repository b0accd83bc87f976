/*
 * Builds the text pieces that messages and the table parser use: quoted words, single lines and
 * rounded sizes.
 */
#include "qz-extract/src/text.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "core/src/text_format.hpp"

namespace qz::extract {

std::string display(const std::filesystem::path& p) { return qz::utf8_lossy(p.native()); }

std::string quote_arg(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string_view next_line(std::string_view& text) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    // For "a\n" the rest becomes empty after "a", so a caller looping until `text` is empty sees
    // one line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    return line;
}

// One byte gives 0.1 here and 0.0 in mib_down.
std::string mib_up(uint64_t bytes) { return fmt::format("{:.1f}", std::ceil(mib(bytes) * 10.0) / 10.0); }
std::string mib_down(uint64_t bytes) { return fmt::format("{:.1f}", std::floor(mib(bytes) * 10.0) / 10.0); }

}  // namespace qz::extract
