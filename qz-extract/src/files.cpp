/*
 * Recognises leftover temporary files, turns failed writes into errors, and reports the outcome of
 * checks. A check's optional results pass through failure_lines into plain lines, which
 * report_mismatches sends in shortened form and sums up in one error. write_file_through_partial
 * leaves the writing to core and only words the failure.
 */
#include "qz-extract/src/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/src/atomic_write.hpp"
#include "core/src/error.hpp"
#include "qz-extract/src/text.hpp"

namespace qz::extract {

bool is_unfinished_copy_of_any(std::string_view name, const std::set<std::string, std::less<>>& bases) {
    if (!name.ends_with(".partial")) return false;
    // The base is what is left without ".partial" and, in the current
    // scheme, without the process number before it.
    const std::string_view stem = name.substr(0, name.size() - 8);
    if (bases.count(stem)) return true;
    // For "a.tsv.4711.partial" the stem is "a.tsv.4711"; cutting at its last dot gives the base
    // "a.tsv", and is_temporary_name_of then judges the whole name.
    const size_t dot = stem.rfind('.');
    return dot != std::string_view::npos && bases.count(stem.substr(0, dot)) &&
           is_temporary_name_of(name, stem.substr(0, dot));
}

std::string sys_text(const std::error_code& ec) {
    // strerror's text, as the platform words it ("No such file or directory").
    return std::strerror(ec.value());
}

ExtractError write_error(const fs::path& p, const std::error_code& ec) {
    if (is_disk_full(ec)) return xerr(fmt::format("disk full while writing {}", display(p)), kDiskFull);
    return xerr(fmt::format("cannot write {}: {}", display(p), sys_text(ec)), kWrite);
}

void send_capped_lines(const std::vector<std::string>& lines, std::string_view rest, const EventSink& sink) {
    // With 53 lines, 50 are sent and the tail says 3 more; with exactly 50 there is no tail.
    const size_t shown = lines.size() < kShownLines ? lines.size() : kShownLines;
    for (size_t i = 0; i < shown; ++i) send_info(sink, lines[i]);
    if (lines.size() > kShownLines) send_info(sink, fmt::format("\u2026 and {} more{}", lines.size() - kShownLines, rest));
}

// The count in the error covers all lines, also those cut from the notices.
ExtractError report_mismatches(const std::vector<std::string>& lines, std::string_view closing, const EventSink& sink) {
    send_capped_lines(lines, "", sink);
    return xerr(fmt::format("{} {}", lines.size(), closing), kDamaged);
}

std::vector<std::string> failure_lines(std::vector<std::optional<std::string>>& results) {
    std::vector<std::string> lines;
    // The texts are moved out, so `results` must not be read for them afterwards; empty entries
    // are skipped.
    for (auto& r : results)
        if (r) lines.push_back(std::move(*r));
    return lines;
}

XResult<void> write_file_through_partial(const fs::path& final, std::string_view text, WriteFailure fail) {
    AtomicWriteOptions options;
    options.links = AtomicWriteOptions::Links::Replace;
    options.new_mode = 0644;
    auto written = write_file_atomically(final, text, options);
    if (written.ok()) return {};
    const WriteFault& f = written.error();
    return fail ? fail(final, f.at, f.error) : write_error(f);
}

}  // namespace qz::extract

