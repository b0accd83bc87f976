// extract-info.json: the description of a game data folder and the mark that
// its extraction finished.
#pragma once

#include <filesystem>
#include <string>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/error.hpp"

namespace qz::extract {

inline constexpr const char* kExtractInfoName = "extract-info.json";
// The file is a few hundred bytes; anything longer is not one.
inline constexpr uint64_t kExtractInfoCap = uint64_t{4} << 20;

// The file's text: one compact object and a line feed.
std::string extract_info_text(GameId game, std::string_view disc, bool ntsc_only, uint64_t files, uint64_t bytes);
XResult<void> write_extract_info(const fs::path& data, GameId game, std::string_view disc, bool ntsc_only,
                                 uint64_t files, uint64_t bytes);
XResult<ExtractInfo> read_extract_info(const fs::path& data);

}  // namespace qz::extract
