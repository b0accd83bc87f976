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
    const fs::path tmp = partial_path(final);
    auto failed = [&](const fs::path& at, const std::error_code& ec) {
        return fail ? fail(final, at, ec) : qz::extract::write_error(at, ec);
    };
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return failed(tmp, errno_code());
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const auto ec = errno_code();
            ::close(fd);
            ::unlink(tmp.c_str());
            return failed(tmp, ec);
        }
        done += static_cast<size_t>(n);
    }
    std::error_code ec;
    if (::fsync(fd) != 0) ec = errno_code();
    if (::close(fd) != 0 && !ec) ec = errno_code();
    if (ec) {
        ::unlink(tmp.c_str());
        return failed(tmp, ec);
    }
    if (::rename(tmp.c_str(), final.c_str()) != 0) {
        const auto ec = errno_code();
        ::unlink(tmp.c_str());
        return failed(final, ec);
    }
    return {};
}

}  // namespace qz::extract

namespace qz::extract {

Result<std::string, std::error_code> read_whole_file(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Err{errno_code()};
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const auto ec = errno_code();
            ::close(fd);
            return Err{ec};
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace qz::extract
