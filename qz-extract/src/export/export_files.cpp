/*
 * Reads files of the data folder into memory, and writes export files while keeping count of them.
 * Writers pass through one function that makes the parent folder, writes by way of a partial file
 * and only then adds to the tally. The context guards its tally and its notes with two separate
 * mutexes, so jobs on several threads can share it. Read errors and damaged contents get different
 * error kinds, kRead and kDamaged.
 */
#include "qz-extract/src/export/export_files.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/src/files.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::extract {

namespace {

// No file of a data folder comes near this; a longer one is refused rather
// than read into memory.
constexpr uint64_t kArchiveFileCap = uint64_t{1} << 30;

}  // namespace

// The search takes the string_view as it is, so a string is made only for a folder's first file.
// Search and insertion share one lock; otherwise two threads could both find the folder missing.
void ExportContext::count_file(std::string_view folder, uint64_t bytes) {
    std::lock_guard lock(tally_mu_);
    auto it = tally_.find(folder);
    if (it == tally_.end()) it = tally_.emplace(std::string(folder), FolderTally{}).first;
    it->second.files += 1;
    it->second.bytes += bytes;
}

void ExportContext::add_note(std::string note) {
    std::lock_guard lock(skipped_mu_);
    skipped_.push_back(std::move(note));
}

// Returns a copy made under the lock, so the caller can go through it while other threads still
// count.
ExportTally ExportContext::tally() const {
    std::lock_guard lock(tally_mu_);
    return tally_;
}

std::vector<std::string> ExportContext::skipped() const {
    std::lock_guard lock(skipped_mu_);
    return skipped_;
}

XResult<void> write_export_file(ExportContext& ctx, std::string_view rel, Bytes bytes) {
    const fs::path full = ctx.target() / fs::path(std::string(rel));
    const fs::path parent = full.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return write_error(parent, ec);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    QZ_CHECK(write_file_through_partial(full, text));
    // Reached only after the write succeeded. The key is the first path part:
    // "textures/global/hud/icons.json" counts under "textures". Without a slash, find gives npos
    // and the whole name is the key.
    ctx.count_file(rel.substr(0, rel.find('/')), bytes.size());
    return {};
}

XResult<void> write_json_file(ExportContext& ctx, std::string_view rel, const JsonValue& value) {
    std::string text;
    json_write(value, text, true, 2, 0);
    text += '\n';
    // The bytes point into text, which stays alive until the write has returned.
    return write_export_file(ctx, rel, Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void note_skipped(ExportContext& ctx, std::string note) { ctx.add_note(std::move(note)); }

XResult<ByteBuffer> read_archive_file(const fs::path& data, std::string_view rel) {
    auto read = read_capped_file(data / fs::path(std::string(rel)), kArchiveFileCap);
    if (!read.ok())
        return xerr(fmt::format("cannot read {} in {}: {}", rel, display(data), read.error().text()), kRead);
    const std::string& s = read.value();
    ByteBuffer out(s.size());
    std::copy(s.begin(), s.end(), out.begin());
    return out;
}

ExtractError archive_format_error(std::string_view path, const formats::FormatError& e) {
    return xerr(fmt::format("{}: {}; run `quelm-extract verify` and re-extract", path, e.message()), kDamaged);
}

// For files that must be packed; a plain file goes through wad_decompress too, unlike the HUD
// banks, which may be either.
XResult<ByteBuffer> read_packed_archive_file(const fs::path& data, std::string_view rel) {
    QZ_TRY(auto packed, read_archive_file(data, rel));
    auto unpacked = formats::wad_decompress(Bytes(packed.data(), packed.size()));
    if (!unpacked.ok()) return archive_format_error(rel, unpacked.error());
    return std::move(unpacked).value();
}

std::string level_folder_path(uint32_t level, std::string_view name) {
    return fmt::format("levels/{:02}/{}", level, name);
}

std::string level_file_path(const LevelCore& core, std::string_view name) {
    return level_folder_path(core.level, name);
}

// The core is unpacked before the header is parsed, because read_core_header takes the unpacked
// size. A header error is reported against core_index.bin, the file it was read from.
XResult<LevelCore> read_level_core(const fs::path& data, uint32_t level) {
    LevelCore c;
    c.level = level;
    const std::string index_path = level_folder_path(level, "core_index.bin");
    QZ_TRY(c.index, read_archive_file(data, index_path));
    QZ_TRY(c.core, read_packed_archive_file(data, level_folder_path(level, "core_data.bin")));
    QZ_TRY(c.gs_ram, read_archive_file(data, level_folder_path(level, "gs_ram.bin")));
    auto header = formats::read_core_header(Bytes(c.index.data(), c.index.size()), c.core.size());
    if (!header.ok()) return archive_format_error(index_path, header.error());
    c.header = std::move(header).value();
    return c;
}

// Adds one "../" for each non-empty part of folder, then the target. "textures/levels/03" with
// "models/a.png" gives "../../../models/a.png". Doubled or trailing slashes add nothing, and an
// empty folder returns the target unchanged.
std::string relative_to_root(std::string_view folder, std::string_view target) {
    std::string out;
    size_t start = 0;
    while (start <= folder.size()) {
        const size_t slash = folder.find('/', start);
        const size_t end = slash == std::string_view::npos ? folder.size() : slash;
        if (end > start) out += "../";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    out += target;
    return out;
}

}  // namespace qz::extract
