// What every exporter shares: the run's context (the files it wrote, per top
// folder, and the notes on data it passed over), the one way an exported file
// is written, and the readers of the data folder with their fixed messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/error.hpp"
#include "qz-extract/src/json.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"

namespace qz::extract {

namespace fs = std::filesystem;
using formats::ByteBuffer;
using formats::Bytes;

// One per run, shared by every job; the tally and the notes each have their
// own lock, held for one update only.
class ExportContext {
public:
    explicit ExportContext(fs::path target) : target_(std::move(target)) {}

    const fs::path& target() const { return target_; }
    void count_file(std::string_view folder, uint64_t bytes);
    void add_note(std::string note);
    // Copies, for after the run.
    ExportTally tally() const;
    std::vector<std::string> skipped() const;

private:
    fs::path target_;
    mutable std::mutex tally_mu_;
    ExportTally tally_;
    mutable std::mutex skipped_mu_;
    std::vector<std::string> skipped_;
};

// Writes `bytes` at `rel` ("/"-separated, below the target folder) through
// an unfinished name moved into place, and counts it under the first
// component of `rel`. A failed write counts nothing.
XResult<void> write_export_file(ExportContext& ctx, std::string_view rel, Bytes bytes);
// The value in its indented form (two spaces) and a line feed.
XResult<void> write_json_file(ExportContext& ctx, std::string_view rel, const JsonValue& value);
// Data passed over without failing the run.
void note_skipped(ExportContext& ctx, std::string note);

// "cannot read {rel} in {data}: {why}" (10).
XResult<ByteBuffer> read_archive_file(const fs::path& data, std::string_view rel);
// The same file unpacked; an unpacking failure is archive_format_error (40).
XResult<ByteBuffer> read_packed_archive_file(const fs::path& data, std::string_view rel);
// "{path}: {error}; run `quelm-extract verify` and re-extract" (40).
ExtractError archive_format_error(std::string_view path, const formats::FormatError& e);

struct LevelCore {
    ByteBuffer index;
    ByteBuffer core;
    ByteBuffer gs_ram;
    formats::CoreHeader header;
    uint32_t level = 0;
};
XResult<LevelCore> read_level_core(const fs::path& data, uint32_t level);
// "levels/NN/<name>", NN the level with at least two digits.
std::string level_file_path(const LevelCore& core, std::string_view name);
std::string level_folder_path(uint32_t level, std::string_view name);

// `target` as seen from `folder` (both relative to the export folder): one
// "../" per non-empty component of `folder`.
std::string relative_to_root(std::string_view folder, std::string_view target);

}  // namespace qz::extract
