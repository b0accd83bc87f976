// The planned units of an export and the job that runs one: it names the
// item's input for the progress line and calls the exporters of its kind.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "qz-extract/src/error.hpp"
#include "qz-extract/src/export/export_files.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

enum class ExportItemKind : uint32_t {
    Textures = 0,
    Audio = 1,
    Levels = 2,
    Collision = 3,
    Models = 4,
    Text = 5,
    GlobalAudio = 6,
    GlobalText = 7,
    GlobalTextures = 8,
};
inline constexpr size_t kExportItemKindCount = 9;

struct ExportItem {
    ExportItemKind kind = ExportItemKind::Textures;
    std::optional<uint32_t> level;  // for the per-level kinds only
    bool operator==(const ExportItem&) const = default;
};

// The data-folder file the progress line names while the item runs.
std::string export_item_label(const ExportItem& item);

// An exporter: the data folder, the run's context and the level (0 for the
// global kinds); it writes through the context and fails the run only for
// data it cannot do without.
using Exporter = std::function<XResult<void>(const fs::path& data, ExportContext& ctx, uint32_t level)>;

// What runs for one item kind: `run`, and `then` after it when it succeeded
// (a level's description follows its scene).
struct ExporterRow {
    Exporter run;
    Exporter then;
};
struct ExporterTable {
    std::array<ExporterRow, kExportItemKindCount> rows;
    const ExporterRow& row(ExportItemKind kind) const { return rows.at(static_cast<size_t>(kind)); }
    ExporterRow& row(ExportItemKind kind) { return rows.at(static_cast<size_t>(kind)); }
};

// Every kind noted as not built ("levels/NN: the {kind} exporter is not part
// of this build yet", "global: ..." for the global kinds); writes nothing.
ExporterTable exporters_stand_in();
// The exporters of this build: the stand-in's rows where the real ones are not built yet.
const ExporterTable& built_exporters();

// Runs one item through its row of `table`.
XResult<void> export_job(const fs::path& data, ExportContext& ctx, const ExporterTable& table, const ExportItem& item);

}  // namespace qz::extract
