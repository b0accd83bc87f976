#include "qz-extract/src/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

void send_capped_lines(const std::vector<std::string>& lines, std::string_view rest, const EventSink& sink) {
    const size_t shown = lines.size() < kShownLines ? lines.size() : kShownLines;
    for (size_t i = 0; i < shown; ++i) send_info(sink, lines[i]);
    if (lines.size() > kShownLines) send_info(sink, fmt::format("\u2026 and {} more{}", lines.size() - kShownLines, rest));
}

ExtractError report_mismatches(const std::vector<std::string>& lines, std::string_view closing, const EventSink& sink) {
    send_capped_lines(lines, "", sink);
    return xerr(fmt::format("{} {}", lines.size(), closing), kDamaged);
}

std::vector<std::string> failure_lines(std::vector<std::optional<std::string>>& results) {
    std::vector<std::string> lines;
    for (auto& r : results)
        if (r) lines.push_back(std::move(*r));
    return lines;
}

Result<void, WriteFault> write_file_atomically(const fs::path& target, std::string_view bytes,
                                              std::optional<mode_t> mode) {
    fs::path tmp = target;
    tmp += ".partial";
    const auto failed = [&](const fs::path& at, std::error_code ec) {
        ::unlink(tmp.c_str());
        return Err{WriteFault{at, ec}};
    };
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) return Err{WriteFault{tmp, errno_code()}};
    if (mode && ::fchmod(fd.get(), *mode) != 0) return failed(tmp, errno_code());
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(tmp, errno_code());
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return failed(tmp, errno_code());
    if (::close(fd.release()) != 0) return failed(tmp, errno_code());
    if (::rename(tmp.c_str(), target.c_str()) != 0) return failed(target, errno_code());
    return {};
}

XResult<void> write_file_through_partial(const fs::path& final, std::string_view text, WriteFailure fail) {
    auto written = write_file_atomically(final, text);
    if (written.ok()) return {};
    const WriteFault& f = written.error();
    return fail ? fail(final, f.at, f.error) : qz::extract::write_error(f.at, f.error);
}

}  // namespace qz::extract

