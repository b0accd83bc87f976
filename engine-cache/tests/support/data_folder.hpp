// Test-only game data folders: a description file, the marker file and a few
// WAD-packed level files, with the plain bytes each one unpacks to.
#pragma once

#include "qz_build_paths.hpp"
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qz::cache {

struct DataFolder {
    std::filesystem::path root;
    // Data-folder-relative name of every packed file -> its unpacked bytes.
    std::map<std::string, std::vector<uint8_t>> plain;
};

// A fresh folder QZ_TEST_TMP/<name> holding "extract-info.json", "toc.bin" and
// the packed files levels/00/core_data.bin, levels/00/gameplay_ntsc.bin,
// levels/03/core_data.bin, levels/03/hud_bank_1.bin and levels/04/core_data.bin.
DataFolder make_data_folder(const std::string& name);

// Writes a file whole, creating its folders.
void put(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void put(const std::filesystem::path& path, const std::string& text);
std::string text_of(const std::filesystem::path& path);

// Drops the file's pages from the page cache (after writing back any that
// are dirty), so that its next read comes from the disk; a folder: every
// regular file below it.
void evict_from_page_cache(const std::filesystem::path& path);

// The stamp text this build writes for the folder, with that writer.
std::string text_of_stamp(const std::filesystem::path& source, const std::string& writer);

}  // namespace qz::cache
