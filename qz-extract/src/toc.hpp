// The first game's table of contents (sector 1500 of its disc) and the plan of
// the game data folder built from it; for the second game the plan is the
// disc's own file list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/iso9660.hpp"
#include "qz-extract/src/report.hpp"

namespace qz::extract {

inline constexpr uint64_t kTocOffset = 3072000;  // sector 1500
inline constexpr uint64_t kLevelHeaderSize = 9268;

struct GlobalSection {
    const char* name;
    uint32_t offset;
    uint32_t count;
    uint8_t kind;
};
extern const GlobalSection kGlobalSections[49];

struct TocLevel {
    uint64_t slot = 0;
    uint32_t sector = 0;
    std::vector<uint8_t> header;  // 9268 bytes
};

struct DiscToc {
    const IsoImage* image = nullptr;
    std::vector<uint8_t> header;
    std::vector<TocLevel> levels;
};

struct PlannedFile {
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool operator==(const PlannedFile&) const = default;
};

// A variant file of a level: name relative to the level folder.
struct VariantFile {
    std::string name;
    uint32_t sector = 0;
    uint64_t size = 0;
};

struct LevelDataPart {
    int32_t offset = 0;
    int32_t length = 0;
};

using PlanResult = Result<std::vector<PlannedFile>, std::string>;

XResult<std::vector<PlannedFile>> read_disc_toc(GameId game, const IsoImage& image);
Result<DiscToc, std::string> parse_disc_toc(const IsoImage& image);
Result<std::array<int32_t, 19>, std::string> parse_toc_header(std::span<const uint8_t> header);
PlanResult plan_data_folder(const DiscToc& toc);
Result<std::vector<VariantFile>, std::string> pick_variants(std::span<const uint8_t> level_header, const IsoImage& image);
PlanResult plan_disc_files(const std::vector<IsoEntry>& files);
uint64_t stored_file_size(std::span<const uint8_t> first_bytes);
std::optional<std::pair<uint32_t, uint32_t>> chunk_range(std::span<const uint8_t> scene_record, bool pal);
Result<std::array<LevelDataPart, 11>, std::string> parse_level_data_header(std::span<const uint8_t> bytes);
bool is_pal_variant(std::string_view path);

// A name from the disc that may stand as one component of an output path.
bool is_safe_name(std::string_view name);
// The refusal of the first directory entry on the way to a planned file
// whose name is not safe to write, naming the entry and its folder.
std::optional<std::string> unsafe_disc_entry(GameId game, const std::vector<IsoEntry>& files);

}  // namespace qz::extract
