/*
 * Chooses the game data folder, checks that it holds a usable extraction and remembers it for the
 * rest of the process. At startup the arguments are parsed, a folder is chosen by priority, its
 * marker files and description are checked, and the result is stored in a cell behind a mutex.
 * Later lookups copy from that cell. Before it is filled they fall back to the environment's
 * choice, unchecked and not stored, so startup resolution has to come first for a command-line
 * folder to take effect.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/data/data_source.hpp"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "core/src/files.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "core/src/text_format.hpp"

namespace qz::engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHint =
    "Extract your disc with the Quelm launcher (or `quelm-extract extract --iso <image> --out <folder>`) and start "
    "the game from it, or pass --data-dir <folder>.";

// A development convenience: the source tree's own "extracted" folder.
const char* build_tree_data_dir() { return QZ_SOURCE_DIR "/extracted"; }

// Guards root_cell, which is filled at most once; readers take copies under the lock, so no
// reference to it leaves this code.
std::mutex root_mutex;
std::optional<DataFolder> root_cell;

// Gives the offset of the value that follows a key, found by plain text search rather than a full
// JSON parse. For the text "files" : 12, quotes included, the offset is 10, where the 1 stands.
// The first occurrence of the quoted key decides: without a colon after it there is no result. The
// offset can equal the text's length, so callers test it before reading a character.
std::optional<size_t> after_key(std::string_view text, std::string_view key) {
    const std::string quoted = fmt::format("\"{}\"", key);
    size_t at = text.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    size_t i = at + quoted.size();
    // The trimmed remainder is a suffix of the text, so the total length less its length is the
    // index of the next non-blank character.
    auto skip = [&] { i = text.size() - trim_ws_start(text.substr(i)).size(); };
    skip();
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    skip();
    return i;
}

// The error_code overload does not throw for a file that cannot be examined; such a file counts as
// not regular.
bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The description file is a few KiB of text; anything far longer is not one.
constexpr uint64_t kInfoCap = 4u << 20;

// The description file's text, or why there is none: missing, what it is
// when it is no regular file, too long, unreadable or not UTF-8 text.
struct InfoText {
    // Either text is set, or missing is true, or why holds the reason; the folder check words its
    // message by which of these it finds.
    std::optional<std::string> text;
    bool missing = false;
    std::string why;
};
InfoText read_info_file(const fs::path& p) {
    auto bytes = read_capped_file(p, kInfoCap);
    if (!bytes.ok()) {
        if (bytes.error().missing()) return {std::nullopt, true, {}};
        return {std::nullopt, false, bytes.error().text()};
    }
    if (!valid_utf8(bytes.value())) return {std::nullopt, false, "not UTF-8 text"};
    return {std::move(bytes).value(), false, {}};
}

}  // namespace

// False as well when the description cannot be read or has no such field, since an empty optional
// equals no string.
bool written_by_demo_tool(const fs::path& folder) {
    const InfoText read = read_info_file(folder / "extract-info.json");
    return read.text && json_str_field(*read.text, "written_by") == kDemoFolderWriter;
}

namespace {

// Flushing stdout first keeps notes already printed ahead of the error line.
DataSourceOutcome fail(const std::string& message, int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return {std::nullopt, status};
}

}  // namespace

const char* source_name(DataSource s) {
    switch (s) {
        case DataSource::CommandLine: return "--data-dir";
        case DataSource::DataDirEnv: return "QZ_DATA_DIR";
        case DataSource::DevelopmentDefault:
            return "the development tree's folder, taken when neither --data-dir nor QZ_DATA_DIR is given";
    }
    return "?";
}

// Reads the run of digits at the start of the value: 12, gives 12, while a quoted number or a
// minus sign leaves the run empty and gives nothing.
std::optional<uint64_t> json_u64_field(std::string_view text, std::string_view key) {
    auto i = after_key(text, key);
    if (!i) return std::nullopt;
    size_t end = *i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == *i) return std::nullopt;
    return parse_unsigned(text.substr(*i, end - *i));
}

// The value runs to the next double quote and is returned as it stands; no escape sequences are
// decoded.
std::optional<std::string> json_str_field(std::string_view text, std::string_view key) {
    auto i = after_key(text, key);
    if (!i || *i >= text.size() || text[*i] != '"') return std::nullopt;
    const size_t close = text.find('"', *i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(*i + 1, close - *i - 1));
}

// toc.bin wins: a folder holding both markers counts as Kep1, and so does a folder holding
// neither.
bool is_kep2_data(const fs::path& folder) {
    return regular_file(folder / "QZ2.HDR") && !regular_file(folder / "toc.bin");
}

DataFolder DataFolder::at(fs::path path, DataSource source) {
    // Worked out before the return statement moves path away; probing afterwards would look in a
    // moved-from path.
    const GameKind game = is_kep2_data(path) ? GameKind::Kep2 : GameKind::Kep1;
    return DataFolder{std::move(path), source, game};
}

// The order is the command line, QZ_DATA_DIR, QZ_EXTRACTED, then the build tree. An empty
// environment value counts as unset and passes the choice on. The command-line value is not tested
// here because the parser already refuses an empty one.
ChosenFolder fallback_data_dir(const std::optional<std::string>& command_line,
                               const std::optional<std::string>& qz_data_dir,
                               const std::optional<std::string>& qz_extracted) {
    if (command_line) return {*command_line, DataSource::CommandLine};
    if (qz_data_dir && !qz_data_dir->empty()) return {*qz_data_dir, DataSource::DataDirEnv};
    if (qz_extracted && !qz_extracted->empty()) return {*qz_extracted, DataSource::DevelopmentDefault};
    return {build_tree_data_dir(), DataSource::DevelopmentDefault};
}

// Stops at the first version, help or usage-error case, so at most one of those three is set and
// later arguments go unseen. A repeated folder option overwrites the earlier one, and unrecognised
// arguments are gathered without stopping.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string text = utf8_lossy(args[i]);
        if (text == "--version-json") {
            out.version_json = true;
            return out;
        }
        if (text == "--help" || text == "-h") {
            out.help = true;
            return out;
        }
        if (text == "--data-dir") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                out.usage_error = "usage: --data-dir <folder> needs a folder";
                return out;
            }
            out.data_dir = args[++i];  // unchanged, never read as an option
        } else if (text.starts_with("--data-dir=")) {
            // 11 is the length of "--data-dir=", so what remains is the folder.
            std::string rest = text.substr(11);
            if (rest.empty()) {
                out.usage_error = "usage: --data-dir=<folder> needs a folder";
                return out;
            }
            out.data_dir = std::move(rest);
        } else {
            out.unknown.push_back(text);
        }
    }
    return out;
}

// Returns either a report or a failure, never both. The tests go from the outside in, so the
// message names the first thing wrong: the folder itself, its marker files, its description, then
// the format number. Status 4 is kept for a readable format number that differs; the other
// failures give 3.
DataFolderCheck check_data_folder(const fs::path& folder, DataSource source) {
    const std::string shown = utf8_lossy(folder.string());
    const char* src = source_name(source);
    auto failure = [](std::string message, int status) {
        return DataFolderCheck{std::nullopt, DataFolderFailure{std::move(message), status}};
    };
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (fs::exists(folder, ec))
            return failure(fmt::format("the game data folder {} ({}) is {}, not a folder. {}", shown, src,
                                       file_kind_text(path_kind(folder)), kHint),
                           3);
        return failure(fmt::format("the game data folder {} ({}) does not exist. {}", shown, src, kHint), 3);
    }
    // One regular marker is enough, whichever game it belongs to.
    if (!regular_file(folder / "toc.bin") && !regular_file(folder / "QZ2.HDR")) {
        // A marker that is there but no regular file (a named pipe, a
        // device, a folder) is named for what it is.
        for (const char* marker : {"toc.bin", "QZ2.HDR"})
            if (const FileKind kind = path_kind(folder / marker); kind != FileKind::Missing)
                return failure(fmt::format("{} ({}) is not a Quelm game data folder: {} is {}, not a regular file. {}",
                                           shown, src, utf8_lossy((folder / marker).string()), file_kind_text(kind),
                                           kHint),
                               3);
        return failure(fmt::format("{} ({}) is not a Quelm game data folder (no toc.bin). {}", shown, src, kHint), 3);
    }
    const InfoText read = read_info_file(folder / "extract-info.json");
    const auto& info = read.text;
    if (!info) {
        // Tested before the cause is looked at, so the development folder passes with a warning
        // whether the description is missing, too long or not UTF-8. A folder named by option or
        // QZ_DATA_DIR fails in the same cases.
        if (source == DataSource::DevelopmentDefault)
            return {fmt::format("warning: no extract-info.json in {} (development tree; data format not checked)",
                                shown),
                    std::nullopt};
        if (!read.missing)
            return failure(fmt::format("the extraction in {} ({}) is incomplete or damaged: its description file {} "
                                       "is {}. {}",
                                       shown, src, utf8_lossy((folder / "extract-info.json").string()), read.why,
                                       kHint),
                           3);
        return failure(
            fmt::format("the extraction in {} ({}) is incomplete (no extract-info.json). {}", shown, src, kHint), 3);
    }
    const auto format = json_u64_field(*info, "data_format");
    // A description without its format number (cut short, edited) is a
    // damaged extraction, not one of another format.
    if (!format)
        return failure(fmt::format("the extraction in {} ({}) is damaged: its description file {} holds no data "
                                   "format number. {}",
                                   shown, src, utf8_lossy((folder / "extract-info.json").string()), kHint),
                       3);
    // format holds a value by now, so this compares the numbers; an empty optional would also
    // compare unequal, and *format in the message would then be invalid.
    if (format != kDataFormat)
        return failure(fmt::format("the game data in {} has data format {}, but this Quelm build needs data format "
                                   "{}. Re-extract your disc via the Quelm launcher (or quelm-extract from this "
                                   "build).",
                                   shown, *format, kDataFormat),
                       4);
    // The remaining fields are for display: one that is absent shows as "?" and does not fail the
    // check.
    const auto files = json_u64_field(*info, "files");
    return {fmt::format("data: {} ({}; disc {}, data_format {}, extractor {}, {} files)", shown, src,
                        strip_controls(json_str_field(*info, "disc").value_or("?")), kDataFormat,
                        strip_controls(json_str_field(*info, "extractor_version").value_or("?")),
                        files ? fmt::format("{}", *files) : "?"),
            std::nullopt};
}

// Status 0 without a folder means the run ends normally after a help or version request, so
// callers must look at the folder as well as the status. A usage error gives 2, and a failed check
// passes on its own 3 or 4.
DataSourceOutcome resolve_data_source(int argc, char** argv) {
    // Skips the program name, and with argc 0 gives an empty range instead of starting past the
    // end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine cl = parse_command_line(args);
    if (cl.help) return {std::nullopt, 0};
    if (cl.version_json) {
        std::fputs((std::string(kVersionJson) + "\n").c_str(), stdout);
        std::fflush(stdout);
        return {std::nullopt, 0};
    }
    if (cl.usage_error) return fail(*cl.usage_error, 2);
    if (!cl.unknown.empty())
        std::fprintf(stderr, "warning: ignoring unknown arguments %s\n", debug_list(cl.unknown).c_str());
    for (const char* name : {"QZ_ISO", "QZ_SOURCE"})
        if (env_non_empty(name))
            std::printf("note: %s is ignored; the engine reads only the game data folder (disc images: quelm-extract)\n",
                        name);
    const ChosenFolder chosen =
        fallback_data_dir(cl.data_dir, env_non_empty("QZ_DATA_DIR"), env_non_empty("QZ_EXTRACTED"));
    const DataFolderCheck check = check_data_folder(chosen.folder, chosen.source);
    if (check.failure) return fail(check.failure->message, check.failure->status);
    std::printf("%s\n", check.report->c_str());
    std::fflush(stdout);
    std::lock_guard lock(root_mutex);
    // A later call keeps the folder stored first and returns that one, even if its own arguments
    // chose another.
    if (!root_cell) root_cell = DataFolder::at(chosen.folder, chosen.source);
    return {*root_cell, 0};
}

// The inner block releases the lock before the environment is read. Without a stored folder
// nothing is checked, so the returned path may not exist.
fs::path data_root() {
    {
        std::lock_guard lock(root_mutex);
        if (root_cell) return root_cell->path;
    }
    return fallback_data_dir(std::nullopt, env_non_empty("QZ_DATA_DIR"), env_non_empty("QZ_EXTRACTED")).folder;
}

DataFolder data_folder() {
    {
        std::lock_guard lock(root_mutex);
        if (root_cell) return *root_cell;
    }
    // Not stored: the environment's choice, with where it came from.
    const ChosenFolder chosen = fallback_data_dir(std::nullopt, env_non_empty("QZ_DATA_DIR"), env_non_empty("QZ_EXTRACTED"));
    // Until a folder is stored, each call probes the marker files again to tell the game.
    return DataFolder::at(chosen.folder, chosen.source);
}

}  // namespace qz::engine
