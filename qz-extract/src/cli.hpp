// The command line of quelm-extract: parsing, dispatch and the program entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz-extract/src/builds.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/report.hpp"

namespace qz::extract {

enum class CommandKind { Identify, Extract, Verify, Prepare, Export, Table };

struct ExtractCommand {
    CommandKind command = CommandKind::Identify;
    std::optional<std::string> iso;
    std::optional<std::string> out;
    std::optional<std::string> output;
    std::optional<std::string> to;
    std::optional<uint32_t> level;
    uint64_t threads = 4;
    ExportKinds what;
    bool ntsc_only = false;
};

extern const std::string_view kUsageText;
std::string version_line();

struct ParsedCommandLine {
    enum class Kind { Run, Help, Version, UsageError } kind = Kind::Run;
    ExtractCommand command;
    std::string error;  // the inner text of a usage error
};

// `args` are the arguments after the program name; `qz_iso` is QZ_ISO (an
// empty value counts as unset).
ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const std::optional<std::string>& qz_iso);
Result<ExportKinds, std::string> parse_export_kinds(std::string_view text);

CommandOutcome run_command(const ExtractCommand& cmd, ExtractReporter& reporter, const BuildDb& db);

// The whole program on given arguments, environment and output: the exit status.
int extract_tool_run(const std::vector<std::string>& args, const std::optional<std::string>& qz_iso, bool terminal,
                     Console io, const BuildDb* db);
int extract_tool_main(int argc, char** argv);

}  // namespace qz::extract
