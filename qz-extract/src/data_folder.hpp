// A game data folder as extractions leave it: which build it holds, what in
// it is not that build's, and the lock that keeps two runs from writing it at
// once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qz-extract/src/builds.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/error.hpp"
#include "core/src/files.hpp"
#include "qz-extract/src/report.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/tables.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

// The lock file, kept in the data folder (removing it would let a run that
// opened it just before lock a file that no longer has a name).
inline constexpr const char* kLockName = ".quelm-extract.lock";

// The boot files that an extraction copied into the folder: the SYSTEM.CNF
// found at boot/SYSTEM.CNF (first game) or SYSTEM.CNF (second game), the
// version it names and the digest of the boot executable it boots.
struct FolderBoot {
    std::string version;
    std::optional<Sha1Digest> elf_sha1;
};
FolderBoot read_folder_boot(const fs::path& data);

// The build of the database whose table the folder is checked against: a
// supported build with a table whose serial is the one `extract-info.json`
// names, chosen as identification chooses, by the boot executable's digest
// (and, among rows of one digest, by the version of the folder's SYSTEM.CNF).
// `by_digest` is false when the folder's boot executable matches none of them
// (it is missing or damaged, which the check then reports): the first such
// build is taken.
struct FolderBuild {
    size_t index = 0;
    bool by_digest = false;
    size_t candidates = 0;
};
XResult<FolderBuild> find_folder_build(const fs::path& data, const ExtractInfo& info, const BuildDb& db);

// What the planned folders of `rows` (the folders that hold a row's file, the
// data folder itself included) hold that no row names: files, and folders
// shown with a final '/', sorted. The data folder's own entries of the tool
// and the game (extract-info.json, the lock, cache/, exports/) are not named.
std::vector<std::string> entries_not_in_table(const fs::path& data, const std::vector<TableRow>& rows);

// One warning line per entry (at most 50, then a count of the rest):
// "warning: {} is not in the file table of {} v{}; it is left in place and {}".
void report_entries_not_in_table(const std::vector<std::string>& entries, const Build& build,
                                 std::string_view consequence, const EventSink& sink);

// The refusal of a data folder that is not there or is no folder at all,
// which every command that reads one gives alike (kRead): "{} is not a Quelm
// data folder (it does not exist); extract the disc first"; nothing for a folder.
std::optional<ExtractError> absent_data_folder(const fs::path& data);

// An advisory lock on the data folder, held for the life of the value.
struct FolderLock {
    UniqueFd fd;
};
// Takes the lock at once or fails with "another extraction is writing {}"
// (kBusy). `optional_lock`: a folder where the lock file cannot be made
// (read-only) is used without a lock, since no run can write there either.
XResult<FolderLock> lock_data_folder(const fs::path& data, bool optional_lock = false);

}  // namespace qz::extract
