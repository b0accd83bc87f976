/*
 * Follows the /proc/self/exe link to the program's real path and gives the parent folder, or
 * nothing on failure.
 */
#include "qz-engine/src/data/program_folder.hpp"

#include <system_error>

namespace qz::engine {

std::optional<std::filesystem::path> executable_folder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.parent_path();
}

}  // namespace qz::engine
