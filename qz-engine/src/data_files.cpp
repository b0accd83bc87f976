/*
 * Reads whole files and turns a failure into an error that carries the path. The level reader
 * builds a path for the data folder reader, which settles the slashes and passes it to the plain
 * reader.
 */
#include "qz-engine/src/data_files.hpp"

#include <cerrno>
#include <cstring>

#include <algorithm>

#include <fmt/format.h>

#include "engine-cache/src/cache.hpp"

namespace qz::engine {

namespace fs = std::filesystem;

Res<std::vector<uint8_t>> read_file_bytes(const fs::path& path) {
    auto fail = [&](int err) { return Err{Error(std::strerror(err)).context(fmt::format("reading {}", path.string()))}; };
    std::error_code ec;
    // A directory gets its own reason here, before the reader sees it.
    if (fs::is_directory(path, ec)) return fail(EISDIR);
    auto bytes = cache::read_file(path);
    // An error value of 0 would print as success, so EIO takes its place.
    if (!bytes.ok()) return fail(bytes.error().value() ? bytes.error().value() : EIO);
    return std::move(bytes).value();
}

Res<std::vector<uint8_t>> read_data_file(const fs::path& data_dir, const fs::path& path) {
    const std::string root = data_dir.string();
    std::string p = path.string();
    if (!root.empty() && p.starts_with(root)) std::replace(p.begin() + std::ptrdiff_t(root.size()), p.end(), '\\', '/');
    return read_file_bytes(p);
}

Res<std::vector<uint8_t>> read_level_file(const fs::path& data_dir, uint32_t level, std::string_view name) {
    return read_data_file(data_dir, data_dir / fmt::format("levels/{:02}/{}", level, name));
}

}  // namespace qz::engine
