// The export command's planning: which levels a data folder holds, the items
// of a request with their estimated work and output, and the clean-up of an
// interrupted export. export_command itself is declared with the other
// commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/export/export_job.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

struct ExportEstimate {
    uint64_t weight = 0;  // progress units
    uint64_t bytes = 0;   // expected output
    bool operator==(const ExportEstimate&) const = default;
};
// From file sizes only; a size that cannot be read counts 0.
ExportEstimate estimate_export_item(const fs::path& data, const ExportItem& item);

// The sizes of the entries directly in `folder` (a sub-folder adds its own
// entry's size); 0 for a folder that cannot be listed.
uint64_t folder_size(const fs::path& folder);

// Deletes every file below `target` whose path ends in ".partial" (links to
// folders are not followed); the number deleted.
uint64_t remove_unfinished_exports(const fs::path& target);

// The levels of the data folder: folders of `levels` named by a decimal
// number that hold level_header.bin, ascending, each number once.
std::vector<uint32_t> levels_present(const fs::path& data);

struct ExportPlan {
    std::vector<uint32_t> levels;
    ExportKinds kinds;  // models and levels bring textures with them
    bool global = true;
    std::vector<ExportItem> items;
    std::vector<ExportEstimate> estimates;
    uint64_t total_weight = 0;  // a weight of 0 counted as 1
    uint64_t bytes_needed = 0;  // the estimates' bytes
};
// Checks the data folder and the level asked for, and plans the items.
XResult<ExportPlan> plan_export(const fs::path& data, const ExportOptions& opt);

// The kind words of `kinds` in their fixed order.
std::vector<std::string> export_kind_words(const ExportKinds& kinds);

}  // namespace qz::extract
