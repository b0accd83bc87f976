// Tier 0 file tables: the reference size and SHA-1 of every file of a build's
// game data folder, as tab-separated text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz-extract/src/builds.hpp"
#include "qz-extract/src/error.hpp"
#include "qz-extract/src/sha1.hpp"

namespace qz::extract {

struct TableRow {
    std::string path;
    uint64_t size = 0;
    Sha1Digest sha1{};
    bool operator==(const TableRow&) const = default;
};

std::optional<Sha1Digest> sha1_from_hex(std::string_view text);
Result<std::vector<TableRow>, std::string> parse_tier0_table(std::string_view text);
XResult<std::vector<TableRow>> load_build_table(const Build& b);

}  // namespace qz::extract
