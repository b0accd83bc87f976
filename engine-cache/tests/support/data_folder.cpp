/*
 * Builds a small game data folder on disk for tests, with helpers to write and read files, get a
 * folder's stamp text and push files out of the page cache. make_data_folder writes through the
 * two put overloads, the text one forwarding to the byte one, and keeps each packed file's
 * unpacked bytes in memory for comparison.
 */
#include "qz_build_paths.hpp"
#include "engine-cache/tests/support/data_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "engine-cache/src/cache.hpp"
#include "qz-formats/tests/support/tools.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::cache {

DataFolder make_data_folder(const std::string& name) {
    DataFolder d{formats::testing::fresh_dir(QZ_TEST_TMP, "engine_cache_" + name), {}};
    put(d.root / "extract-info.json", std::string(R"({"game":"kep1","disc":"test","data_format":1})"));
    put(d.root / "toc.bin", std::vector<uint8_t>(64, 0x11));
    const std::pair<const char*, size_t> files[] = {
        {"levels/00/core_data.bin", 60000},  {"levels/00/gameplay_ntsc.bin", 9000}, {"levels/03/core_data.bin", 30000},
        {"levels/03/hud_bank_1.bin", 5000}, {"levels/04/core_data.bin", 20000},
    };
    // Each file gets its own seed, from 1 for levels/00/core_data.bin to 5 for
    // levels/04/core_data.bin.
    uint64_t seed = 1;
    for (const auto& [file, size] : files) {
        auto plain = formats::level_like_data(size, seed++);
        put(d.root / file, formats::wad_pack(plain));
        // The move comes last because wad_pack still needs the bytes on the line before.
        d.plain.emplace(file, std::move(plain));
    }
    return d;
}

void put(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put(const std::filesystem::path& path, const std::string& text) {
    put(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text_of_stamp(const std::filesystem::path& source, const std::string& writer) {
    return stamp_text(expected_stamp(source, writer).value());
}

void evict_from_page_cache(const fs::path& path) {
    if (fs::is_directory(path)) {
        // The iterator already descends into subfolders, so the recursion goes one call deep.
        for (const auto& e : fs::recursive_directory_iterator(path))
            if (e.is_regular_file()) evict_from_page_cache(e.path());
        return;
    }
    // POSIX_FADV_DONTNEED leaves dirty pages cached, hence the fdatasync before it; a length of 0
    // reaches to the end of the file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace qz::cache
