// quelm-demo-folder <folder>: writes the demo data folder, whose level 1 the
// game plays (QZ_LEVEL=1 quelm --data-dir <folder>).
//
// The folder (after `.` and links are resolved) may be new, empty, or hold
// nothing but files the demo folder has: any other entry is named and the
// folder left alone. The files are first written whole into a staging folder
// inside it, and only then moved to their names, toc.bin last, so that a full
// disk or a killed run never leaves a half-written file nor a folder that
// looks complete. One run at a time writes a folder (a lock on the folder).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/src/files.hpp"
#include "qz-engine/tests/support/demo_level.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".quelm-demo-folder.";
constexpr std::string_view kStagingSuffix = ".partial";
constexpr const char* kMarker = "toc.bin";

int fail(const std::string& message) {
    std::fprintf(stderr, "quelm-demo-folder: %s\n", message.c_str());
    return 1;
}

// ".quelm-demo-folder.<digits>.partial": a staging folder of this tool.
bool is_staging_name(const std::string& name) {
    if (!name.starts_with(kStagingPrefix) || !name.ends_with(kStagingSuffix)) return false;
    const std::string digits =
        name.substr(kStagingPrefix.size(), name.size() - kStagingPrefix.size() - kStagingSuffix.size());
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Tree {
    std::set<fs::path> files, folders;  // relative to the root
};

Tree staged_tree(const fs::path& root) {
    Tree t;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const fs::path rel = e.path().lexically_relative(root);
        (e.is_directory() ? t.folders : t.files).insert(rel);
    }
    return t;
}

// The first entry of `dir` (sorted) that is not a file or folder of `ours`,
// staging folders of the tool aside; links and special files are never ours.
// A folder the walk cannot look into throws, naming that folder.
std::optional<fs::path> first_foreign_entry(const fs::path& dir, const Tree& ours) {
    std::optional<fs::path> first;
    std::error_code ec;
    fs::path at = dir;  // the entry the walk steps into next
    auto it = fs::recursive_directory_iterator(dir, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); at = it->path(), it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(dir);
        if (it.depth() == 0 && is_staging_name(rel.string())) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_type type = it->symlink_status().type();
        const bool mine = (type == fs::file_type::directory && ours.folders.contains(rel)) ||
                          (type == fs::file_type::regular && ours.files.contains(rel));
        if (mine) continue;
        if (type == fs::file_type::directory) it.disable_recursion_pending();
        if (!first || rel < *first) first = rel;
    }
    if (ec) throw fs::filesystem_error("cannot look into it", at, ec);
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: quelm-demo-folder <folder>\n"
                             "writes the demo data folder (a folder that does not exist, is empty, or holds an "
                             "earlier demo folder)\n");
        return 2;
    }
    const fs::path given = argv[1];
    std::error_code ec;
    // A link is written through (it stays a link); `.` and `..` name the folder itself.
    if (fs::symlink_status(given, ec).type() == fs::file_type::symlink && !fs::exists(given, ec))
        return fail(fmt::format("{} is a link to {}, which does not exist; nothing written. Make that folder first, "
                                "or give a folder instead of the link",
                                given.string(), fs::read_symlink(given, ec).string()));
    const fs::path dir = fs::weakly_canonical(fs::absolute(given, ec), ec);
    if (ec) return fail(fmt::format("cannot find where {} is: {}; give a folder you can reach", given.string(),
                                    ec.message()));
    const qz::FileKind kind = qz::path_kind(dir);
    if (kind != qz::FileKind::Missing && kind != qz::FileKind::Folder)
        return fail(fmt::format("{} is {}, not a folder; nothing written. Give a new folder's name", dir.string(),
                                qz::file_kind_text(kind)));
    const bool made = kind == qz::FileKind::Missing;
    if (made && (fs::create_directories(dir, ec), ec))
        return fail(fmt::format("cannot make the folder {}: {}; give a folder where you can write", dir.string(),
                                ec.message()));
    const auto unmake = [&] {
        std::error_code rec;
        if (made) fs::remove(dir, rec);
    };

    // One run at a time: the lock is the folder's own, so nothing is left behind.
    const qz::UniqueFd lock(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.get() < 0)
        return fail(fmt::format("cannot open the folder {}: {}; give a folder where you can write", dir.string(),
                                std::strerror(errno)));
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            return fail(fmt::format("another quelm-demo-folder is writing {}; nothing written. Let it finish, then "
                                    "run this again",
                                    dir.string()));
        break;  // a file system without locks
    }

    // Staging folders of runs that were killed: no run holds them now.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (is_staging_name(e.path().filename().string())) fs::remove_all(e.path(), ec);
    const fs::path staging = dir / fmt::format("{}{}{}", kStagingPrefix, ::getpid(), kStagingSuffix);
    const auto drop_staging = [&] {
        std::error_code rec;
        fs::remove_all(staging, rec);
    };
    try {
        fs::create_directory(staging);
        // The level's own sounds, and the global files the export reads.
        qz::engine::test_support::DemoVariant variant;
        variant.sound = true;
        variant.export_globals = true;
        qz::engine::test_support::write_demo_folder(staging, variant);
    } catch (const std::exception& e) {
        drop_staging();
        unmake();
        return fail(fmt::format("writing the demo folder's files in {} failed: {}; {} is left as it was. Free room "
                                "on that disk (or give a folder on another one) and run this again",
                                staging.string(), e.what(), dir.string()));
    }

    const Tree ours = staged_tree(staging);
    std::optional<fs::path> foreign;
    try {
        foreign = first_foreign_entry(dir, ours);
    } catch (const fs::filesystem_error& e) {
        drop_staging();
        return fail(fmt::format("cannot read {}: {}; nothing written. Give yourself the right to read it, or give "
                                "another folder",
                                e.path1().string(), e.code().message()));
    }
    if (foreign) {
        drop_staging();
        return fail(fmt::format("{} holds {}, which is not a file of the demo folder; nothing written. Give a new "
                                "or empty folder, or move {} away if the folder is an earlier demo folder",
                                dir.string(), foreign->string(), (dir / *foreign).string()));
    }
    // Every folder that receives a file can take it, before the first one moves.
    for (const fs::path& rel : ours.folders) {
        const fs::path at = dir / rel;
        if (fs::exists(at, ec) && ::access(at.c_str(), W_OK) != 0) {
            const std::string why = std::strerror(errno);
            drop_staging();
            return fail(fmt::format("cannot write in {}: {}; nothing written. Give yourself the right to write "
                                    "there, or give another folder",
                                    at.string(), why));
        }
    }

    // The marker goes first and comes back last: a folder whose move stopped
    // half way is no data folder, and a run of the tool finishes it.
    fs::remove(dir / kMarker, ec);
    for (const fs::path& rel : ours.folders) fs::create_directories(dir / rel, ec);
    std::vector<fs::path> order(ours.files.begin(), ours.files.end());
    std::stable_partition(order.begin(), order.end(), [](const fs::path& p) { return p != kMarker; });
    for (const fs::path& rel : order) {
        fs::rename(staging / rel, dir / rel, ec);
        if (ec) {
            const std::string why = ec.message();
            drop_staging();
            return fail(fmt::format("moving {} into {} failed: {}; the folder now lacks some of its files and is no "
                                    "data folder. Run this again to finish it",
                                    rel.string(), dir.string(), why));
        }
    }
    drop_staging();
    ::fsync(lock.get());
    std::printf("demo folder written to %s\nplay it: QZ_LEVEL=1 quelm --data-dir %s\n", dir.string().c_str(),
                dir.string().c_str());
    return 0;
}
