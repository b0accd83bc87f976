/*
 * Turns the tab-separated table text into rows, checking the field count, the size and the hash of
 * a row as it goes. The first bad line ends the parse with its number, and load_build_table wraps
 * that text with the build's serial as an internal error, since the table comes with the build.
 */
#include "qz-extract/src/tables.hpp"

#include <fmt/format.h>

#include "qz-extract/src/text.hpp"
#include "core/src/utf8.hpp"

namespace qz::extract {

std::optional<Sha1Digest> sha1_from_hex(std::string_view t) {
    if (t.size() != 40) return std::nullopt;
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Sha1Digest d{};
    for (size_t i = 0; i < 20; ++i) {
        // Two digits make one byte, high half first: "4f" gives 4 * 16 + 15 = 79.
        const int hi = nib(t[2 * i]), lo = nib(t[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        d[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return d;
}

Result<std::vector<TableRow>, std::string> parse_tier0_table(std::string_view text) {
    std::vector<TableRow> rows;
    size_t line_no = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // text.
        ++line_no;
        std::string_view line = next_line(text);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::string_view f[3];
        size_t n = 0;
        for (;;) {
            const size_t tab = line.find('\t');
            // Coming back here with three fields filled means a third tab was found; 4 marks the
            // line as too long without writing past f[2].
            if (n == 3) {
                n = 4;
                break;
            }
            f[n++] = line.substr(0, tab);
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        if (n != 3) return Err{fmt::format("table line {}: expected 3 tab-separated fields", line_no)};
        const auto size = qz::parse_unsigned(f[1]);
        if (!size) return Err{fmt::format("table line {}: bad size", line_no)};
        const auto sha = sha1_from_hex(f[2]);
        if (!sha) return Err{fmt::format("table line {}: bad SHA-1", line_no)};
        rows.push_back(TableRow{std::string(f[0]), *size, *sha});
    }
    return rows;
}

XResult<std::vector<TableRow>> load_build_table(const Build& b) {
    if (!b.table) return xerr(fmt::format("build {} v{} has no file table", b.serial, b.version), kInternal);
    auto rows = parse_tier0_table(*b.table);
    if (!rows.ok()) return xerr(fmt::format("built-in table for {}: {}", b.serial, rows.error()), kInternal);
    return std::move(rows).value();
}

}  // namespace qz::extract
