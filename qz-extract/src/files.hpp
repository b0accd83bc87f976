// What every command that writes or checks files shares: the unfinished names
// of an output file, the error of a failed write, and the end of a failed check.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/src/atomic_write.hpp"
#include "qz-extract/src/error.hpp"
#include "core/src/files.hpp"
#include "qz-extract/src/report.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

// Whether `name` is the unfinished copy of a file named as one of `bases` in
// the same folder: "<base>.<process id>.partial", the temporary name of every
// file either program writes, or "<base>.partial", the name that earlier
// versions of the tool gave it.
bool is_unfinished_copy_of_any(std::string_view name, const std::set<std::string, std::less<>>& bases);

// "disk full while writing {}" (31) or "cannot write {}: {}" (30).
ExtractError write_error(const fs::path& p, const std::error_code& ec);
// The same for a failed step of core's atomic write: the file it names.
inline ExtractError write_error(const WriteFault& f) { return write_error(f.at, f.error); }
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

// Writes `text` through core's atomic write to the data folder's own file
// `final` (a link there is replaced, never followed). Failures: write_error
// for the temporary path (writing) or for the final path (renaming); `fail`
// words them when given.
using WriteFailure = ExtractError (*)(const fs::path& final, const fs::path& at, const std::error_code& ec);
XResult<void> write_file_through_partial(const fs::path& final, std::string_view text, WriteFailure fail = nullptr);

}  // namespace qz::extract

