// The commands that run_command dispatches to, with what each returns.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qz-extract/src/builds.hpp"
#include "qz-extract/src/error.hpp"
#include "qz-extract/src/identify.hpp"
#include "qz-extract/src/report.hpp"
#include "qz-extract/src/tables.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

struct ExtractOptions {
    uint64_t threads = 4;
    const std::atomic<bool>* cancel = nullptr;
    bool ntsc_only = false;
};

struct ExtractResult {
    DiscIdentity identity;
    uint64_t files = 0;
    uint64_t bytes = 0;
};
XResult<ExtractResult> extract_command(const fs::path& iso, const fs::path& out, const BuildDb& db,
                                       const ExtractOptions& opt, const EventSink& sink);

struct ExtractInfo {
    std::string disc;
    std::string extractor_version;
    uint64_t data_format = 0;
    uint64_t files = 0;
    uint64_t bytes = 0;
    bool ntsc_only = false;
};

struct VerifyResult {
    ExtractInfo info;
    uint64_t files = 0;
    uint64_t bytes = 0;
};
XResult<VerifyResult> verify_command(const fs::path& out, const BuildDb& db, uint64_t threads,
                                     const std::atomic<bool>* cancel, const EventSink& sink);

struct PrepareStats {
    uint64_t lumps = 0;
    uint64_t built = 0;
    uint64_t kept = 0;
    uint64_t source_bytes = 0;
    uint64_t payload_bytes = 0;
    uint64_t cache_bytes = 0;
};
// Lumps are made only of the files of the folder's build when its
// description file names a build of `db` (other files are named, not cached).
XResult<PrepareStats> prepare_command(const fs::path& data, const BuildDb& db, uint64_t threads,
                                      const std::atomic<bool>* cancel, const EventSink& sink);
// Free bytes for the user on the volume holding `p` (or its nearest existing
// parent), or nothing when the system gives no answer.
std::optional<uint64_t> check_free_space(const fs::path& p);

struct ExportKinds {
    bool textures = true, audio = true, models = true, levels = true, collision = true, text = true;
    bool all() const { return textures && audio && models && levels && collision && text; }
    bool any() const { return textures || audio || models || levels || collision || text; }
    bool operator==(const ExportKinds&) const = default;
};
struct ExporterTable;
struct ExportOptions {
    fs::path target;
    std::optional<uint32_t> level;
    uint64_t threads = 4;
    const std::atomic<bool>* cancel = nullptr;
    ExportKinds what;
    // The exporter of each item kind; nullptr: the ones this build has.
    const ExporterTable* exporters = nullptr;
    // The free bytes at the target; unset: check_free_space.
    std::function<std::optional<uint64_t>(const fs::path&)> free_space;
};
// Files and bytes written below one top folder of the export, by its name.
struct FolderTally {
    uint64_t files = 0;
    uint64_t bytes = 0;
    bool operator==(const FolderTally&) const = default;
};
using ExportTally = std::map<std::string, FolderTally, std::less<>>;
struct ExportSummary {
    std::vector<uint32_t> levels;
    uint64_t files = 0;  // export-info.json included
    uint64_t bytes = 0;  // export-info.json excluded
    ExportTally folders;
    uint64_t skipped = 0;
};
XResult<ExportSummary> export_command(const fs::path& data, const ExportOptions& opt, const EventSink& sink);

struct TableResult {
    DiscIdentity identity;
    std::vector<TableRow> rows;
};
XResult<TableResult> table_command(const fs::path& iso, const BuildDb& db, uint64_t threads, const EventSink& sink);
std::string format_table_tsv(std::string_view serial, std::string_view version, const std::vector<TableRow>& rows);

}  // namespace qz::extract
