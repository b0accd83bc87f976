/*
 * Ties each kind of export item to its names and to the functions that write it, through two
 * tables indexed by the kind's numeric value. The function table starts with placeholders that
 * only note a skip, real exporters are laid over them, and the finished table is built once and
 * shared. Running an item picks its row and calls one or two steps in order, stopping at the first
 * failure. An absent level is passed on as 0.
 */
#include "qz-extract/src/export/export_job.hpp"

#include <fmt/format.h>

#include "qz-extract/src/export/audio.hpp"
#include "qz-extract/src/export/collision.hpp"
#include "qz-extract/src/export/effect_textures.hpp"
#include "qz-extract/src/export/level_json.hpp"
#include "qz-extract/src/export/models.hpp"
#include "qz-extract/src/export/scene.hpp"
#include "qz-extract/src/export/text.hpp"
#include "qz-extract/src/export/textures.hpp"

namespace qz::extract {

namespace {

struct ItemKindRow {
    const char* word;   // the kind flag's word
    const char* input;  // the label's file, below the level's or the global folder
    bool per_level;
};

// Rows follow the numeric order of ExportItemKind: GlobalText is 7, so the eighth row is its own.
// A row left out would still compile and leave null words at the end.
constexpr std::array<ItemKindRow, kExportItemKindCount> kItemKindRows{{
    {"textures", "core_data.bin", true},
    {"audio", "sound_bank.bin", true},
    {"levels", "core_data.bin", true},
    {"collision", "core_data.bin", true},
    {"models", "core_data.bin", true},
    {"text", "gameplay_ntsc.bin", true},
    {"audio", "sound_bank.bin", false},
    {"text", "all_text.bin", false},
    {"textures", "hud_header.bin", false},
}};

const ItemKindRow& item_kind_row(ExportItemKind kind) { return kItemKindRows.at(static_cast<size_t>(kind)); }

// The note of a kind whose exporter is not in this build.
Exporter not_built_exporter(ExportItemKind kind) {
    // The kind is captured by value because the returned function outlives this call.
    return [kind](const fs::path&, ExportContext& ctx, uint32_t level) -> XResult<void> {
        const ItemKindRow& row = item_kind_row(kind);
        const std::string where = row.per_level ? fmt::format("levels/{:02}", level) : std::string("global");
        note_skipped(ctx, fmt::format("{}: the {} exporter is not part of this build yet", where, row.word));
        // Success, so an item without an exporter does not stop the run.
        return {};
    };
}

ExporterTable built_exporter_table() {
    ExporterTable t = exporters_stand_in();
    t.row(ExportItemKind::Textures) = ExporterRow{export_level_textures, export_level_effect_textures};
    // The empty second member leaves `then` without a target, which export_job skips.
    t.row(ExportItemKind::Models) = ExporterRow{export_level_models, {}};
    // A level's description follows its scene.
    t.row(ExportItemKind::Levels) =
        ExporterRow{[](const fs::path& data, ExportContext& ctx, uint32_t level) {
                        return export_level_scene(data, ctx, level);
                    },
                    export_level_json};
    t.row(ExportItemKind::Text).run = export_level_text;
    t.row(ExportItemKind::Collision).run = export_collision;
    t.row(ExportItemKind::Audio).run = export_level_audio;
    // Global exporters take no level, so these lambdas drop it to fit the Exporter signature.
    t.row(ExportItemKind::GlobalAudio).run = [](const fs::path& data, ExportContext& ctx, uint32_t) {
        return export_global_audio(data, ctx);
    };
    t.row(ExportItemKind::GlobalText).run = [](const fs::path& data, ExportContext& ctx, uint32_t) {
        return export_global_text(data, ctx);
    };
    t.row(ExportItemKind::GlobalTextures).run = [](const fs::path& data, ExportContext& ctx, uint32_t) {
        return export_hud_textures(data, ctx);
    };
    return t;
}

}  // namespace

// For example, GlobalText gives "global/all_text.bin"; a per-level item without a level is
// labelled as level 0.
std::string export_item_label(const ExportItem& item) {
    const ItemKindRow& row = item_kind_row(item.kind);
    if (row.per_level) return level_folder_path(item.level.value_or(0), row.input);
    return fmt::format("global/{}", row.input);
}

ExporterTable exporters_stand_in() {
    ExporterTable t;
    for (size_t k = 0; k < kExportItemKindCount; ++k)
        t.rows.at(k).run = not_built_exporter(static_cast<ExportItemKind>(k));
    return t;
}

const ExporterTable& built_exporters() {
    // A static local is initialised once even when several threads arrive together, and the
    // reference stays valid for later calls.
    static const ExporterTable table = built_exporter_table();
    return table;
}

XResult<void> export_job(const fs::path& data, ExportContext& ctx, const ExporterTable& table, const ExportItem& item) {
    const ExporterRow& row = table.row(item.kind);
    const uint32_t level = item.level.value_or(0);
    // The test comes first because calling an empty std::function throws.
    if (row.run) QZ_CHECK(row.run(data, ctx, level));
    if (row.then) QZ_CHECK(row.then(data, ctx, level));
    return {};
}

}  // namespace qz::extract
