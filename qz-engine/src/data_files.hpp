// Whole-file reads of the game data folder, with errors that name the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/src/error.hpp"

namespace qz::engine {

// The whole file; the error "reading <path>" with the system's reason as its cause.
Res<std::vector<uint8_t>> read_file_bytes(const std::filesystem::path& path);
// What lies below `root` when the root's components begin the path's.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& root, const std::filesystem::path& path);
// A file under the data folder; back slashes in the part below the folder
// become forward slashes. A path outside the folder is read as it stands.
Res<std::vector<uint8_t>> read_data_file(const std::filesystem::path& data_dir, const std::filesystem::path& path);
// levels/<NN>/<name> under the data folder, the name taken as it stands.
Res<std::vector<uint8_t>> read_level_file(const std::filesystem::path& data_dir, uint32_t level, std::string_view name);

}  // namespace qz::engine
