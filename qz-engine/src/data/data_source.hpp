// Finding and checking the game data folder.
//
// The folder comes from the command line, then QZ_DATA_DIR, then
// QZ_EXTRACTED or the build tree's default, and must hold a complete
// extraction in the one data format this build reads. Every failure ends the
// program with a message that says what to do and a distinct status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/version.hpp"

namespace qz::engine {

inline constexpr uint64_t kDataFormat = 1;
inline constexpr const char* kVersionJson =
    R"({"name":"quelm","version":")" QZ_VERSION R"(","game":"kep1","data_format":1})";

enum class DataSource { CommandLine, DataDirEnv, DevelopmentDefault };
// "--data-dir", "QZ_DATA_DIR", "the development tree's folder, taken when neither ... is given"
const char* source_name(DataSource s);

// The plain-text readers of extract-info.json: the first occurrence of the
// quoted key, then ":" and a run of decimal digits, or a quoted string taken
// verbatim (escapes are not read).
std::optional<uint64_t> json_u64_field(std::string_view text, std::string_view key);
std::optional<std::string> json_str_field(std::string_view text, std::string_view key);

// The folder's extract-info.json names quelm-demo-folder as its writer
// ("written_by"): no disc is behind it, so the extractor's checks and cache
// build, which compare with the disc's file table, do not apply to it.
inline constexpr std::string_view kDemoFolderWriter = "quelm-demo-folder";
bool written_by_demo_tool(const std::filesystem::path& folder);

// Second-game data: QZ2.HDR is a regular file and toc.bin is not.
bool is_kep2_data(const std::filesystem::path& folder);

enum class GameKind { Kep1, Kep2 };

// The data folder as found and checked once at start: where it is, where
// the choice came from and which game's data it holds. The load steps take
// this rather than probing the folder again.
struct DataFolder {
    std::filesystem::path path;
    DataSource source = DataSource::DevelopmentDefault;
    GameKind game = GameKind::Kep1;

    bool kep2() const { return game == GameKind::Kep2; }
    // Probes the folder's game kind (is_kep2_data) once.
    static DataFolder at(std::filesystem::path path, DataSource source = DataSource::CommandLine);
};

struct ChosenFolder {
    std::filesystem::path folder;
    DataSource source;
};
// First match: the command line, QZ_DATA_DIR, QZ_EXTRACTED (non-empty), the
// build tree's default folder.
ChosenFolder fallback_data_dir(const std::optional<std::string>& command_line,
                               const std::optional<std::string>& qz_data_dir,
                               const std::optional<std::string>& qz_extracted);

struct CommandLine {
    std::optional<std::string> data_dir;
    std::vector<std::string> unknown;  // in their text form
    bool version_json = false;
    bool help = false;
    std::optional<std::string> usage_error;
};
// Arguments without the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The end of a failed check: the message after "error: " and the status.
struct DataFolderFailure {
    std::string message;
    int status;
};
// Checks the folder; the report line on success.
struct DataFolderCheck {
    std::optional<std::string> report;
    std::optional<DataFolderFailure> failure;
};
DataFolderCheck check_data_folder(const std::filesystem::path& folder, DataSource source);

// What the start does after reading the command line and the environment:
// go on with the data folder, or end at once with a status ("--version-json":
// 0, after printing its text; "--help": 0, the program prints the switches;
// a failure: 2, 3 or 4, after printing "error: {message}").
struct DataSourceOutcome {
    std::optional<DataFolder> folder;
    int status = 0;
};

// Reads the command line and the switches, prints the notes and the report
// line, stores the folder as the data root and returns it.
DataSourceOutcome resolve_data_source(int argc, char** argv);

// The data folder fixed by resolve_data_source; before that, the folder the
// environment alone would choose, unchecked.
std::filesystem::path data_root();
// The folder fixed by resolve_data_source, with its source and game kind;
// before that, the environment's choice (QZ_DATA_DIR, else QZ_EXTRACTED or
// the build tree's default) with its source, probed on each call.
DataFolder data_folder();

}  // namespace qz::engine
