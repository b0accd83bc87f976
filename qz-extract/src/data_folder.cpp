/*
 * Works out which database build an extracted data folder holds, which of its entries that build's
 * table does not name, and whether another run has the folder locked. The build search starts from
 * the serial in the extract info, then uses the digest of the executable named by the folder's own
 * SYSTEM.CNF to choose among builds of that serial. A build's table rows then give the paths that
 * the directory listing is compared with. The lock belongs to an open descriptor, so the returned
 * value must be kept for as long as the folder is in use.
 */
#include "qz-extract/src/data_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include <fmt/format.h>

#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/identify.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-extract/src/toc.hpp"

namespace qz::extract {

FolderBoot read_folder_boot(const fs::path& data) {
    FolderBoot boot;
    for (const char* dir : {"boot", ""}) {
        const fs::path cnf_path = *dir ? data / dir / "SYSTEM.CNF" : data / "SYSTEM.CNF";
        auto cnf = read_capped_file(cnf_path, kMaxCnfBytes);
        // The first SYSTEM.CNF that can be read decides the result. The one at the top is tried
        // only when boot/SYSTEM.CNF cannot be read, not when that file names no usable executable.
        if (!cnf.ok()) continue;
        const std::string text = qz::utf8_lossy(cnf.value());
        boot.version = cnf_value(text, "VER").value_or("");
        const auto boot_path = boot_path_from_cnf(text);
        if (!boot_path) return boot;
        // The executable is looked for only below the folder, under names that
        // the extraction itself could have written.
        std::string rel = dir;
        std::string_view rest = *boot_path;
        while (!rest.empty()) {
            const size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            if (!part.empty()) {
                // One unsafe part gives up the whole path, so the digest stays unset while the
                // version already read is kept. Empty parts are dropped: with dir "boot", a boot
                // path of "A//B" becomes "boot/A/B".
                if (!is_safe_name(part)) return boot;
                if (!rel.empty()) rel += '/';
                rel += part;
            }
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        // A boot path with no parts, such as "/", adds nothing to the starting folder and so names
        // no file to hash.
        if (rel.empty() || rel == std::string_view(dir)) return boot;
        auto elf = read_capped_file(data / rel, kMaxElfBytes);
        if (elf.ok())
            boot.elf_sha1 = sha1_digest(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(elf.value().data()), elf.value().size()));
        return boot;
    }
    return boot;
}

XResult<FolderBuild> find_folder_build(const fs::path& data, const ExtractInfo& info, const BuildDb& db) {
    const std::string key = alnum_lower(info.disc);
    std::vector<size_t> candidates;
    for (size_t i = 0; i < db.size(); ++i)
        if (db[i].supported && db[i].table && alnum_lower(db[i].serial) == key) candidates.push_back(i);
    if (candidates.empty())
        return xerr(fmt::format("{} names disc {}, which has no file table", kExtractInfoName, info.disc), kDamaged);
    // The fallback when no digest matches: the first build of the serial, in database order, with
    // by_digest false.
    FolderBuild found{candidates.front(), false, candidates.size()};
    const FolderBoot boot = read_folder_boot(data);
    if (!boot.elf_sha1) return found;
    const std::string hex = hex_lower(*boot.elf_sha1);
    for (const size_t i : candidates) {
        if (!ascii_iequal(db[i].elf_sha1, hex)) continue;
        // The first digest match is remembered while the loop goes on looking for one whose
        // version matches too. If builds 2 and 5 share the digest and only 5 has the folder's
        // version, 5 is returned; if neither has it, 2 is.
        if (!found.by_digest) found = FolderBuild{i, true, candidates.size()};
        if (db[i].version == boot.version) return FolderBuild{i, true, candidates.size()};
    }
    return found;
}

std::vector<std::string> entries_not_in_table(const fs::path& data, const std::vector<TableRow>& rows) {
    // The empty name stands for the data folder itself, so its top level is listed even when each
    // row lies in a subfolder.
    std::set<std::string> held, folders = {""};
    for (const auto& r : rows) {
        held.insert(r.path);
        // Adds each parent of the row's path: "a/b/c.bin" gives "a" and "a/b".
        for (size_t slash = r.path.find('/'); slash != std::string::npos; slash = r.path.find('/', slash + 1))
            folders.insert(r.path.substr(0, slash));
    }
    const std::set<std::string> own = {kExtractInfoName, kLockName, "cache", "exports"};
    std::vector<std::string> out;
    for (const std::string& folder : folders) {
        std::error_code ec;
        fs::directory_iterator it(folder.empty() ? data : data / folder, ec);
        // A planned folder that is missing or cannot be opened adds no entries here.
        if (ec) continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string rel = folder.empty() ? name : folder + "/" + name;
            // The tool's own names are exempt at the top level only; an unplanned "levels/cache"
            // would still be listed.
            if (held.count(rel) || (folder.empty() && own.count(name))) continue;
            std::error_code kec;
            // A planned folder is walked on its own (also through a link).
            if (folders.count(rel) && fs::is_directory(it->path(), kec)) continue;
            // symlink_status does not follow links, so an unplanned link to a folder is listed
            // without the final slash. An unplanned folder gets one entry and its contents are not
            // walked.
            const bool is_folder = it->symlink_status(kec).type() == fs::file_type::directory;
            out.push_back(is_folder ? rel + "/" : rel);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void report_entries_not_in_table(const std::vector<std::string>& entries, const Build& build,
                                 std::string_view consequence, const EventSink& sink) {
    std::vector<std::string> lines;
    for (const auto& e : entries)
        lines.push_back(fmt::format("warning: {} is not in the file table of {} v{}; it is left in place and {}",
                                    strip_controls(e), build.serial, build.version, consequence));
    send_capped_lines(lines, " not in the file table", sink);
}

std::optional<ExtractError> absent_data_folder(const fs::path& data) {
    const FileKind kind = path_kind(data);
    if (kind == FileKind::Folder) return std::nullopt;
    const std::string what =
        kind == FileKind::Missing ? std::string("it does not exist") : fmt::format("it is {}", file_kind_text(kind));
    return xerr(fmt::format("{} is not a Quelm data folder ({}); extract the disc first", display(data), what), kRead);
}

XResult<FolderLock> lock_data_folder(const fs::path& data, bool optional_lock) {
    const fs::path path = data / kLockName;
    // A lock file left by an earlier run is simply opened again, because the flock and not the
    // file's existence marks the folder as busy. O_NOFOLLOW refuses a link of that name, and
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (fd.get() < 0) {
        if (optional_lock && (errno == EROFS || errno == EACCES || errno == EPERM)) return FolderLock{};
        return write_error(path, errno_code());
    }
    struct stat st {};
    // The type is taken from the opened descriptor, so it describes the very file that will be
    // locked.
    if (::fstat(fd.get(), &st) != 0) return write_error(path, errno_code());
    if (!S_ISREG(st.st_mode))
        return xerr(fmt::format("cannot write {}: it is {}, not a regular file", display(path),
                                file_kind_text(file_kind_of(st.st_mode))),
                    kWrite);
    // LOCK_NB makes a held lock fail at once instead of waiting; a call interrupted by a signal is
    // tried again.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return xerr(fmt::format("another extraction is writing {}", display(data)), kBusy);
        // A file system without locks: nothing to hold, nothing to wait for.
        if (errno == ENOLCK || errno == EOPNOTSUPP) return FolderLock{};
        return write_error(path, errno_code());
    }
    return FolderLock{std::move(fd)};
}

}  // namespace qz::extract
