#include "qz-extract/src/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "qz-extract/src/text.hpp"

namespace qz::extract {

fs::path partial_path(const fs::path& p) {
    fs::path out = p;
    out += ".partial";
    return out;
}

bool is_disk_full(const std::error_code& ec) {
    return ec == std::errc::no_space_on_device || (ec.category() == std::generic_category() && ec.value() == EDQUOT) ||
           (ec.category() == std::system_category() && (ec.value() == ENOSPC || ec.value() == EDQUOT));
}

std::string sys_text(const std::error_code& ec) {
    // strerror's text, as the platform words it ("No such file or directory").
    return std::strerror(ec.value());
}

ExtractError write_error(const fs::path& p, const std::error_code& ec) {
    if (is_disk_full(ec)) return xerr(fmt::format("disk full while writing {}", display(p)), kDiskFull);
    return xerr(fmt::format("cannot write {}: {}", display(p), sys_text(ec)), kWrite);
}

ExtractError report_mismatches(const std::vector<std::string>& lines, std::string_view closing, const EventSink& sink) {
    const size_t shown = lines.size() < 50 ? lines.size() : 50;
    for (size_t i = 0; i < shown; ++i) send_info(sink, lines[i]);
    if (lines.size() > 50) send_info(sink, fmt::format("\u2026 and {} more", lines.size() - 50));
    return xerr(fmt::format("{} {}", lines.size(), closing), kDamaged);
}

std::vector<std::string> failure_lines(std::vector<std::optional<std::string>>& results) {
    std::vector<std::string> lines;
    for (auto& r : results)
        if (r) lines.push_back(std::move(*r));
    return lines;
}

XResult<void> write_file_through_partial(const fs::path& final, std::string_view text, WriteFailure fail) {
    auto written = write_file_atomically(final, text);
    if (written.ok()) return {};
    const WriteFault& f = written.error();
    return fail ? fail(final, f.at, f.error) : qz::extract::write_error(f.at, f.error);
}

}  // namespace qz::extract

