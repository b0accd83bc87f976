// What every command that writes or checks files shares: the temporary name of
// an output file, the error of a failed write, and the end of a failed check.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qz-extract/src/error.hpp"
#include "core/src/files.hpp"
#include "qz-extract/src/report.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

// levels/00/core_data.bin -> levels/00/core_data.bin.partial
fs::path partial_path(const fs::path& p);

bool is_disk_full(const std::error_code& ec);
// "disk full while writing {}" (31) or "cannot write {}: {}" (30).
ExtractError write_error(const fs::path& p, const std::error_code& ec);
// Sends up to 50 lines as notices, then "… and {n} more" followed by `rest`
// for the lines left out.
inline constexpr size_t kShownLines = 50;
void send_capped_lines(const std::vector<std::string>& lines, std::string_view rest, const EventSink& sink);
// Sends up to 50 lines as notices (and the count of the rest) and returns the
// error "<count> <closing>" with code 40.
ExtractError report_mismatches(const std::vector<std::string>& lines, std::string_view closing, const EventSink& sink);

// The failure lines among the results of a check's jobs, in job order.
std::vector<std::string> failure_lines(std::vector<std::optional<std::string>>& results);

// The operating system's text for an error code, without the code's category.
std::string sys_text(const std::error_code& ec);
inline std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

// A failed write: the path that the system refused, and its error.
struct WriteFault {
    fs::path at;
    std::error_code error;
};
// Writes `bytes` to partial_path(target), flushes them to the disk and
// renames the file over `target`; a failure removes the temporary file.
// `mode`, when given, is the new file's mode (an existing file's is kept).
Result<void, WriteFault> write_file_atomically(const fs::path& target, std::string_view bytes,
                                              std::optional<mode_t> mode = std::nullopt);

// Writes `text` to partial_path(final), flushes it to the disk and renames it
// to `final`. Failures: write_error for the temporary path (writing) or for
// the final path (renaming); `fail` words them when given.
using WriteFailure = ExtractError (*)(const fs::path& final, const fs::path& at, const std::error_code& ec);
XResult<void> write_file_through_partial(const fs::path& final, std::string_view text, WriteFailure fail = nullptr);

}  // namespace qz::extract

