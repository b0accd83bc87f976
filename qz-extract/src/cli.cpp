/*
 * Takes the program from its arguments to an exit status. extract_tool_main gathers the arguments,
 * QZ_ISO and whether stdout is a terminal, and extract_tool_run has parse_command_line turn them
 * into an ExtractCommand. Help, version and usage errors are answered straight away. Otherwise
 * run_command carries out the command with the caller's build database or the built-in one, and
 * finish_command turns its closing text or error into the status. Parsing must come first, because
 * run_command dereferences the paths without testing them.
 */
#include "qz-extract/src/cli.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "core/src/atomic_write.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/text.hpp"
#include "core/src/utf8.hpp"

namespace qz::extract {

// Printed for help, and after a usage error when --json is absent. The defaults named here are set
// elsewhere, the worker count in ExtractCommand and the exports folder in run_command, so a change
// has to be made in both places.
const std::string_view kUsageText =
    "usage:\n"
    "  quelm-extract identify --iso <image> [--json]\n"
    "  quelm-extract extract  --iso <image> --out <data dir> [--ntsc-only] [--json]   (ends with prepare)\n"
    "  quelm-extract verify   --out <data dir> [--json]\n"
    "  quelm-extract prepare  --out <data dir> [--json]   (build the engine cache <data dir>/cache/v1 from the "
    "archive)\n"
    "  quelm-extract export   --out <data dir> [--to <dir>] [--what <kinds>] [--level NN] [--json]\n"
    "                           (usable formats: PNG, WAV, glTF, JSON; default --to <data dir>/exports, --what all)\n"
    "  quelm-extract table    --iso <image> --output <file.tsv> [--json]   (developer: regenerate the size/SHA-1 "
    "table)\n"
    "options:\n"
    "  --json          JSON lines on stdout (launcher mode; docs/plan/launcher_contract.md)\n"
    "  --ntsc-only     skip the PAL copies (PAL FMVs, PAL scenes, gameplay_pal, PAL credits)\n"
    "  --threads <n>   copy/hash/export workers (default 4)\n"
    "  --what <kinds>  export: comma list of textures, audio, models, levels, collision, text, or all\n"
    "  --level NN      export: only this level (no global data)\n"
    "  --iso may be omitted when QZ_ISO is set. --flag=value also works.\n"
    "  quelm-extract --help | --version";

std::string version_line() { return fmt::format("quelm-extract {}", kToolVersion); }

// Empty pieces are skipped, so "textures, ,audio" selects two kinds, while "," selects none and is
// an error. Kinds add up, and "all" switches on every one whatever stands beside it.
Result<ExportKinds, std::string> parse_export_kinds(std::string_view text) {
    // Every flag is cleared by hand because a default ExportKinds means all kinds, which is what
    // the "all" branch below assigns.
    ExportKinds k{false, false, false, false, false, false};
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view piece = qz::trim_ws(text.substr(0, comma));
        if (!piece.empty()) {
            if (piece == "textures") k.textures = true;
            else if (piece == "audio") k.audio = true;
            else if (piece == "models") k.models = true;
            else if (piece == "levels") k.levels = true;
            else if (piece == "collision") k.collision = true;
            else if (piece == "text") k.text = true;
            else if (piece == "all") k = ExportKinds{};
            else
                return Err{fmt::format(
                    "unknown export kind {} (textures, audio, models, levels, collision, text, all)", quote_arg(piece))};
        }
        // Must leave before the step below: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would not end.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (!k.any()) return Err{std::string("--what names no kind")};
    return k;
}

// The command word has to come first and its options follow in any order; a repeated option
// replaces the earlier value. The first fault found is the one reported.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const std::optional<std::string>& qz_iso_in) {
    using Kind = ParsedCommandLine::Kind;
    ParsedCommandLine r;
    // The returned copy may carry a half-filled command, so callers have to look at kind before
    // they use it.
    auto usage = [&](std::string e) {
        r.kind = Kind::UsageError;
        r.error = std::move(e);
        return r;
    };
    if (args.empty()) return usage("no command");
    const std::string& word = args[0];
    ExtractCommand& c = r.command;
    // Checked before the word is quoted in a message; the lossy copy keeps the error text valid
    // UTF-8.
    if (!qz::valid_utf8(word)) return usage(fmt::format("unknown command {}", quote_arg(qz::utf8_lossy(word))));
    if (word == "identify") c.command = CommandKind::Identify;
    else if (word == "extract") c.command = CommandKind::Extract;
    else if (word == "verify") c.command = CommandKind::Verify;
    else if (word == "prepare") c.command = CommandKind::Prepare;
    else if (word == "export") c.command = CommandKind::Export;
    else if (word == "table") c.command = CommandKind::Table;
    else if (word == "help" || word == "-h" || word == "--help") {
        r.kind = Kind::Help;
        return r;
    } else if (word == "-V" || word == "--version") {
        r.kind = Kind::Version;
        return r;
    } else {
        return usage(fmt::format("unknown command {}", quote_arg(word)));
    }

    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A value given as a separate argument does not pass through here, since take() moves i
        // beyond it. A path after --iso may therefore hold any bytes, while --iso=path must be
        // valid as a whole. Options that need text check their own value again.
        if (!qz::valid_utf8(arg)) return usage(fmt::format("unexpected argument {}", quote_arg(qz::utf8_lossy(arg))));
        std::string name = arg;
        std::optional<std::string> inline_value;
        if (arg.size() >= 2 && arg.compare(0, 2, "--") == 0) {
            // The split is at the first equals sign, so --out=a=b gives the name --out and the
            // value a=b.
            const size_t eq = arg.find('=');
            if (eq != std::string::npos && eq >= 2) {
                name = arg.substr(0, eq);
                inline_value = arg.substr(eq + 1);
            }
        }
        // Gives the value after the equals sign, or else consumes the next argument by advancing
        // the loop's own i. An empty value counts as missing: --iso= fails and does not fall back
        // to the next argument. Call it once per option, or it would swallow a second argument.
        auto take = [&]() -> std::optional<std::string> {
            if (inline_value) {
                if (inline_value->empty()) return std::nullopt;
                return inline_value;
            }
            if (i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
            return args[++i];
        };
        auto needs = [&] { return usage(fmt::format("{} needs a value", name)); };
        // Help at this point wins over anything later on the line, including required options that
        // are missing, but not over a fault already found to its left.
        if (name == "-h" || name == "--help") {
            r.kind = Kind::Help;
            return r;
        } else if (name == "--iso" || name == "--out" || name == "--output" || name == "--to") {
            auto v = take();
            if (!v) return needs();
            (name == "--iso" ? c.iso : name == "--out" ? c.out : name == "--output" ? c.output : c.to) = *v;
        } else if (name == "--what") {
            auto v = take();
            if (!v) return needs();
            if (!qz::valid_utf8(*v)) return usage("--what needs text");
            auto k = parse_export_kinds(*v);
            if (!k.ok()) return usage(k.error());
            c.what = k.value();
        } else if (name == "--level") {
            auto v = take();
            if (!v) return needs();
            const auto n = qz::valid_utf8(*v) ? qz::parse_unsigned(*v) : std::nullopt;
            if (!n || *n > 99) return usage("--level needs a level number (00..18)");
            c.level = static_cast<uint32_t>(*n);
        } else if (name == "--threads") {
            auto v = take();
            if (!v) return needs();
            const auto n = qz::valid_utf8(*v) ? qz::parse_unsigned(*v) : std::nullopt;
            if (!n || *n < 1 || *n > 64) return usage("--threads needs a number from 1 to 64");
            c.threads = *n;
        } else if (name == "--json") {
            // Nothing is stored, because extract_tool_run has already looked for --json by itself.
            // The branch is here so that the option is accepted, and then only without a value.
            if (inline_value) return usage(fmt::format("unknown option {}", name));
        } else if (name == "--ntsc-only") {
            if (inline_value) return usage(fmt::format("unknown option {}", name));
            c.ntsc_only = true;
        } else {
            return usage(fmt::format("unknown option {}", name));
        }
    }

    // Runs after all arguments, so --iso beats the environment. The path is also filled in for
    // commands that need no image, which do not read it.
    if (!c.iso && qz_iso_in && !qz_iso_in->empty()) c.iso = *qz_iso_in;
    const char* iso_name = "--iso (or QZ_ISO)";
    auto required = [&](const char* what) { return usage(fmt::format("{} is required", what)); };
    switch (c.command) {
        case CommandKind::Identify:
            if (!c.iso) return required(iso_name);
            break;
        case CommandKind::Extract:
            if (!c.iso) return required(iso_name);
            if (!c.out) return required("--out");
            break;
        case CommandKind::Verify:
        case CommandKind::Prepare:
        case CommandKind::Export:
            if (!c.out) return required("--out");
            break;
        case CommandKind::Table:
            if (!c.iso) return required(iso_name);
            if (!c.output) return required("--output");
            break;
    }
    if (c.command != CommandKind::Extract && c.ntsc_only) return usage("--ntsc-only applies to extract only");
    // The kinds are compared by value, not by whether --what was given: "--what all" equals the
    // default and passes with any command, while "--what audio" is refused outside export.
    if (c.command != CommandKind::Export && (c.to || c.level || !c.what.all()))
        return usage("--to, --what and --level apply to export only");
    return r;
}

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    // Whole seconds and the remaining nanoseconds are converted apart and then added: 2500000000
    // ns gives 2 + 0.5.
    const auto d = std::chrono::steady_clock::now() - t0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

// The table is written whole through a temporary name, and never over the
// disc image it was read from. Only a regular file is replaced: a link is
// written through to its file (which keeps its mode), a file of several names
// (hard links) stays one file, and a folder, a device or a named pipe is
// refused. Every failure names the output file itself.
XResult<void> write_table_file(const fs::path& output, const fs::path& iso, const std::string& text) {
    // Follows a link to the file behind it. The checks and the write below use that resolved path,
    // while the messages keep the name the user typed.
    auto target = output_target(output);
    if (!target.ok()) {
        const FileFault& f = target.error();
        if (f.kind == FileFault::Kind::NotRegular)
            return xerr(fmt::format("cannot write {}: it is {}, not a regular file", display(output),
                                    file_kind_text(f.file)),
                        kWrite);
        return xerr(fmt::format("cannot write {}: {}", display(output), f.text()), kWrite);
    }
    std::error_code ec;
    // Compares the files themselves and not their names, so the image is also recognised under
    // another path or link. The existence test comes first because a new output has nothing to
    // compare; if either query fails, the result is false and the write goes ahead.
    if (fs::exists(target->path, ec) && fs::equivalent(target->path, iso, ec))
        return xerr(fmt::format("cannot write {}: it is the disc image itself", display(output)), kWrite);
    // The link is followed again to the same file, which keeps its mode.
    AtomicWriteOptions options;
    options.keep_hard_links = true;
    auto written = write_file_atomically(target->path, text, options);
    if (!written.ok())
        return xerr(fmt::format("cannot write {}: {}", display(output), sys_text(written.error().error)), kWrite);
    return {};
}

}  // namespace

// Each case returns the closing text on success, and an error from the command leaves the function
// early. The clock starts before the command does, so the printed times cover all of its work.
CommandOutcome run_command(const ExtractCommand& c, ExtractReporter& reporter, const BuildDb& db) {
    const auto t0 = std::chrono::steady_clock::now();
    const EventSink sink = reporter.sink();
    switch (c.command) {
        case CommandKind::Identify: {
            QZ_CHECK(identify_disc(*c.iso, db, sink));
            // The closing text is empty, since identification has nothing to add beyond what it
            // sent to the sink.
            return std::string();
        }
        case CommandKind::Extract: {
            QZ_TRY(auto r, extract_command(*c.iso, *c.out, db, ExtractOptions{c.threads, nullptr, c.ntsc_only}, sink));
            const double secs = seconds_since(t0);
            const double m = mib(r.bytes);
            // The rate divides by at least 0.001 s, so a run too short to measure still prints a
            // finite number: 5 MiB in 0.0002 s shows as 5000 MiB/s.
            return fmt::format(
                "extracted {} files, {:.1f} MiB in {:.1f} s ({:.0f} MiB/s); the disc image is no longer needed",
                r.files, m, secs, m / (secs > 0.001 ? secs : 0.001));
        }
        case CommandKind::Verify: {
            QZ_TRY(auto r, verify_command(*c.out, db, c.threads, nullptr, sink));
            return fmt::format("verified {} files, {:.1f} MiB: all match", r.files, mib(r.bytes));
        }
        case CommandKind::Prepare: {
            QZ_TRY(auto r, prepare_command(*c.out, db, c.threads, nullptr, sink));
            return fmt::format("prepared {} lumps ({} built, {} kept) in {:.1f} s", r.lumps, r.built, r.kept,
                               seconds_since(t0));
        }
        case CommandKind::Export: {
            // The folder is settled here so that the export and the closing line name the same
            // place, with or without --to.
            const fs::path target = c.to ? fs::path(*c.to) : fs::path(*c.out) / "exports";
            QZ_TRY(auto r, export_command(*c.out, ExportOptions{target, c.level, c.threads, nullptr, c.what}, sink));
            const std::string skipped =
                r.skipped ? fmt::format(" ({} items skipped, named above)", r.skipped) : std::string();
            return fmt::format("exported {} files, {:.1f} MiB to {} in {:.1f} s{}", r.files, mib(r.bytes),
                               display(target), seconds_since(t0), skipped);
        }
        case CommandKind::Table: {
            QZ_TRY(auto r, table_command(*c.iso, db, c.threads, sink));
            const std::string text = format_table_tsv(r.identity.serial, r.identity.version, r.rows);
            // Comes after the whole image has been processed and the text is complete, so a
            // failure in table_command leaves an existing output file as it was.
            QZ_CHECK(write_table_file(*c.output, *c.iso, text));
            return fmt::format("wrote {} rows to {}", r.rows.size(), display(*c.output));
        }
    }
    // Every case above returns, so this is reached only by a value outside the enumeration.
    return xerr("internal fault: unknown command", kInternal);
}

int extract_tool_run(const std::vector<std::string>& args, const std::optional<std::string>& qz_iso, bool terminal,
                     Console io, const BuildDb* db) {
    const auto start = std::chrono::steady_clock::now();
    bool json = false;
    // Searched for ahead of parsing because the reporter must exist before a usage error can be
    // reported, and that error has to come out in JSON too when it was asked for.
    for (const auto& a : args) json = json || a == "--json";
    ExtractReporter reporter(json, terminal, io);

    const ParsedCommandLine p = parse_command_line(args, qz_iso);
    switch (p.kind) {
        case ParsedCommandLine::Kind::Help:
            reporter.print_line(kUsageText);
            return 0;
        case ParsedCommandLine::Kind::Version:
            reporter.print_line(version_line());
            return 0;
        case ParsedCommandLine::Kind::UsageError: {
            // The error itself goes out first and fixes the status; the long usage text follows on
            // the error output, and not at all in JSON mode.
            const int status = finish_command(
                reporter, xerr(fmt::format("usage: {} (see quelm-extract --help)", p.error), kInternal), start);
            if (!json) reporter.print_err_line(kUsageText);
            return status;
        }
        case ParsedCommandLine::Kind::Run: break;
    }
    // A database passed in replaces the built-in one and stays the caller's. The built-in text is
    // parsed this late so that help, version and usage errors do not depend on it.
    if (db) return finish_command(reporter, run_command(p.command, reporter, *db), start);
    auto builtin = builtin_build_db();
    if (!builtin.ok()) return finish_command(reporter, std::move(builtin).error(), start);
    return finish_command(reporter, run_command(p.command, reporter, builtin.value()), start);
}

int extract_tool_main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::optional<std::string> qz_iso;
    // A missing variable stays nullopt. An empty one is passed on as it is, and parse_command_line
    // treats it as unset.
    if (const char* v = std::getenv("QZ_ISO")) qz_iso = std::string(v);
    return extract_tool_run(args, qz_iso, ::isatty(STDOUT_FILENO) == 1, Console::standard(), nullptr);
}

}  // namespace qz::extract
