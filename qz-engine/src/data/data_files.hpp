// Whole-file reads of the game data folder, with errors that name the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/src/error.hpp"

namespace qz::engine {

// Why a file of the game data folder could not be read: its path, and the
// system's reason or what the path names instead of a regular file (a named
// pipe or a device is refused before it is read).
struct DataFileError {
    std::filesystem::path path;
    std::error_code reason;

    // "No such file or directory", "a named pipe, not a regular file", ...
    std::string reason_text() const { return reason.message(); }
    // "reading <path>", caused by the reason in words; it carries the path
    // and the system's error.
    Error to_error() const;
};

// The whole regular file; a DataFileError when it cannot be read.
Res<std::vector<uint8_t>> read_file_bytes(const std::filesystem::path& path);
// What lies below `root` when the root's components begin the path's.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& root, const std::filesystem::path& path);
// A file under the data folder; back slashes in the part below the folder
// become forward slashes. A path outside the folder is read as it stands.
Res<std::vector<uint8_t>> read_data_file(const std::filesystem::path& data_dir, const std::filesystem::path& path);
// levels/<NN>/<name> under the data folder, the name taken as it stands.
Res<std::vector<uint8_t>> read_level_file(const std::filesystem::path& data_dir, uint32_t level, std::string_view name);

}  // namespace qz::engine
