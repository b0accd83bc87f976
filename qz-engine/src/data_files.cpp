#include "qz-engine/src/data_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include <fmt/format.h>

namespace qz::engine {

namespace fs = std::filesystem;

Res<std::vector<uint8_t>> read_file_bytes(const fs::path& path) {
    auto fail = [&](int err) { return Err{Error(std::strerror(err)).context(fmt::format("reading {}", path.string()))}; };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail(EISDIR);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(errno);
    std::vector<uint8_t> bytes;
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    const bool failed = std::ferror(f);
    const int err = errno;
    std::fclose(f);
    if (failed) return fail(err ? err : EIO);
    return bytes;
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
