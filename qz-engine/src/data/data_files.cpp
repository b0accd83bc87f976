/*
 * Reads whole files by path, turning a failed read into an error that carries the path and the
 * system's reason. The data folder and level readers only build a path and pass it on to the plain
 * reader.
 */
#include "qz-engine/src/data/data_files.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/src/utf8.hpp"
#include "engine-cache/src/cache.hpp"

namespace qz::engine {

namespace fs = std::filesystem;

Error DataFileError::to_error() const {
    return Error(reason_text()).context(fmt::format("reading {}", path.string())).with_path(path).with_os_error(reason);
}

Res<std::vector<uint8_t>> read_file_bytes(const fs::path& path) {
    auto bytes = cache::read_file(path);
    if (!bytes.ok()) {
        // A failure always has a code; an empty one would read as success.
        const std::error_code reason = bytes.error() ? bytes.error() : std::make_error_code(std::errc::io_error);
        return Err{DataFileError{path, reason}.to_error()};
    }
    return std::move(bytes).value();
}

// Compares whole components, not characters: root "/data/" and path "/data/a/b" give "a/b", while
// "/database/a" gives nothing. A path equal to the root gives an empty path, which still counts as
// below it.
std::optional<fs::path> path_below(const fs::path& root, const fs::path& path) {
    auto p = path.begin();
    for (const fs::path& part : root) {
        if (part.empty()) continue;  // a trailing separator
        if (p == path.end() || *p != part) return std::nullopt;
        ++p;
    }
    fs::path rest;
    for (; p != path.end(); ++p) rest /= *p;
    return rest;
}

Res<std::vector<uint8_t>> read_data_file(const fs::path& data_dir, const fs::path& path) {
    // An empty root would match every path and so have its back slashes rewritten; this reads the
    // path unchanged.
    if (data_dir.empty()) return read_file_bytes(path);
    const auto below = path_below(data_dir, path);
    if (!below) return read_file_bytes(path);
    std::string rest = utf8_lossy(below->string());
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return read_file_bytes(data_dir / rest);
}

Res<std::vector<uint8_t>> read_level_file(const fs::path& data_dir, uint32_t level, std::string_view name) {
    return read_file_bytes(data_dir / fmt::format("levels/{:02}/{}", level, name));
}

}  // namespace qz::engine
