// The build database: the known builds of the supported discs, each with the
// reference values of a good dump and, when supported, its file table. The
// shipped rows live in qz-extract/data/builds.txt, one developer line per row,
// in exactly the form that identification prints for a new build, so a row
// from a real disc is pasted in unchanged (then marked supported, with its
// table file named).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz-extract/src/error.hpp"

namespace qz::extract {

struct Build {
    std::string serial;
    std::string version;
    std::string region;
    uint64_t elf_size = 0;
    std::string elf_sha1;  // 40 hexadecimal digits
    uint32_t image_sectors = 0;
    bool supported = false;
    std::optional<std::string> table;  // the Tier 0 table text
};

using BuildDb = std::vector<Build>;

// 'Build { serial: "…", version: "…", region: "…", elf_size: N, elf_sha1: "…",
// image_sectors: N, supported: false, table: None },'
std::string build_row_line(const Build& b);

// Parses the database text: comment lines (#) and empty lines are skipped,
// every other line is one developer line whose table is None, or the name of
// a table file ("SCUS_010.01.tsv" or Some("SCUS_010.01.tsv")) that `table_text`
// resolves. Errors name the line.
Result<BuildDb, std::string> parse_build_db(std::string_view text,
                                            const std::function<std::optional<std::string>(std::string_view)>& table_text);

// The database compiled into the program (qz-extract/data/).
XResult<BuildDb> builtin_build_db();

// Files of qz-extract/data/, embedded at build time.
std::optional<std::string_view> embedded_data_file(std::string_view name);

}  // namespace qz::extract
