/*
 * Turns events and the end of a command into output. ExtractReporter::report_event either writes
 * an event as JSON or formats it as text with control characters stripped, redrawing one progress
 * line on a terminal and thinning progress lines elsewhere. The stage and tenth last printed are
 * kept in the reporter for that thinning. finish_command comes last: it prints the summary and the
 * closing line, or the error, and returns the exit code.
 */
#include "qz-extract/src/report.hpp"

#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "qz-extract/src/json.hpp"
#include "qz-extract/src/text.hpp"

namespace qz::extract {

// These words are also the stage values in the JSON events, so changing one changes what a reader
// of that output sees.
const char* stage_name(ProgressStage s) {
    switch (s) {
        case ProgressStage::Identify: return "identify";
        case ProgressStage::Copy: return "copy";
        case ProgressStage::Verify: return "verify";
        case ProgressStage::Prepare: return "prepare";
        case ProgressStage::Export: return "export";
    }
    return "identify";
}

const char* game_id_text(GameId g) {
    switch (g) {
        case GameId::Kep1: return "kep1";
        case GameId::Kep2: return "kep2";
        case GameId::Kep3: return "kep3";
        case GameId::Kep4: return "kep4";
        case GameId::Unknown: return "unknown";
    }
    return "unknown";
}

const char* game_title(GameId g) {
    switch (g) {
        case GameId::Kep1: return "Brannik & Zinko";
        case GameId::Kep2: return "Brannik & Zinko: Far Reach";
        case GameId::Kep3: return "Brannik & Zinko: Iron Tide";
        case GameId::Kep4: return "Brannik: Blackfall";
        case GameId::Unknown: return "";
    }
    return "";
}

Console Console::standard() {
    auto writer = [](std::FILE* f) {
        return [f](std::string_view s) {
            // The lock spans both write and flush, so output from another thread on the same
            // stream cannot fall between them.
            flockfile(f);
            std::fwrite(s.data(), 1, s.size(), f);
            std::fflush(f);
            funlockfile(f);
        };
    };
    return Console{writer(stdout), writer(stderr)};
}

std::string event_to_json(const ExtractEvent& e) {
    std::vector<Field> f;
    if (const auto* p = std::get_if<ProgressEvent>(&e)) {
        f = {{"type", FieldValue::of_text("progress")},
             {"stage", FieldValue::of_text(stage_name(p->stage))},
             {"done", FieldValue::of_int(static_cast<int64_t>(p->done))},
             {"total", FieldValue::of_int(static_cast<int64_t>(p->total))},
             {"file", FieldValue::of_text(p->file)}};
    } else if (const auto* i = std::get_if<InfoEvent>(&e)) {
        f = {{"type", FieldValue::of_text("info")}, {"message", FieldValue::of_text(i->message)}};
    } else {
        // The last branch relies on the variant having three alternatives: a fourth would make
        // std::get throw here.
        const auto& d = std::get<DiscEvent>(e);
        f = {{"type", FieldValue::of_text("disc")},         {"serial", FieldValue::of_text(d.serial)},
             {"region", FieldValue::of_text(d.region)},     {"version", FieldValue::of_text(d.version)},
             {"supported", FieldValue::of_bool(d.supported)}, {"game", FieldValue::of_text(game_id_text(d.game))},
             {"title", FieldValue::of_text(d.title)},       {"elf_sha1", FieldValue::of_text(d.elf_sha1)}};
    }
    return fields_to_json(f);
}

std::string error_event_json(const ExtractError& e) {
    const Field f[] = {{"type", FieldValue::of_text("error")},
                       {"code", FieldValue::of_int(e.code)},
                       {"message", FieldValue::of_text(e.message)}};
    return fields_to_json(f);
}

std::string done_event_json(uint64_t elapsed_ms) {
    const Field f[] = {{"type", FieldValue::of_text("done")},
                       {"elapsed_ms", FieldValue::of_int(static_cast<int64_t>(elapsed_ms))}};
    return fields_to_json(f);
}

void ExtractReporter::print_line(std::string_view text) {
    // Text and newline are joined first, so that the line goes out in one call.
    std::string s(text);
    s += '\n';
    // An empty function is skipped, since calling it would throw.
    if (io_.out) io_.out(s);
}

void ExtractReporter::print_err_line(std::string_view text) {
    std::string s(text);
    s += '\n';
    if (io_.err) io_.err(s);
}

void ExtractReporter::report_event(ExtractEvent e) {
    if (json_) {
        print_line(event_to_json(e));
        return;
    }
    // Text for a person: nothing from the disc or the command line may reach
    // the terminal as a control sequence.
    if (auto* p = std::get_if<ProgressEvent>(&e)) {
        // A total of zero shows as 100 percent instead of dividing by zero; 3 of 8 bytes shows as
        // 37.5.
        const double percent = p->total == 0 ? 100.0 : 100.0 * static_cast<double>(p->done) / static_cast<double>(p->total);
        const std::string line = fmt::format("{:<8} {:5.1f}%  {:>8.1f} / {:.1f} MiB  {}", stage_name(p->stage), percent,
                                             mib(p->done), mib(p->total), strip_controls(p->file));
        if (console_) {
            // Returns to the start of the line and erases it before drawing. The newline comes
            // only once done reaches total, so that the next output starts on a line of its own.
            std::string s = "\r\x1b[2K" + line;
            if (p->done >= p->total) s += '\n';
            if (io_.out) io_.out(s);
            return;
        }
        // The product is taken in 128 bits, so that done * 10 cannot overflow. 370 of 1000 bytes
        // gives tenth 3, and a stage whose count rises from 0 to its total prints at most eleven
        // lines.
        const uint64_t tenth = p->total == 0 ? 10 : static_cast<uint64_t>((static_cast<unsigned __int128>(p->done) * 10) / p->total);
        const auto stage = static_cast<uint8_t>(p->stage);
        // last_stage_ starts at 255, which no stage uses, so the first progress event is printed
        // whatever its tenth.
        if (stage != last_stage_ || tenth != last_tenth_) {
            last_stage_ = stage;
            last_tenth_ = tenth;
            print_line(line);
        }
    } else if (auto* i = std::get_if<InfoEvent>(&e)) {
        print_line(strip_controls(i->message));
    } else {
        const auto& d = std::get<DiscEvent>(e);
        // Stripping the finished line covers every field taken from the disc at once.
        print_line(strip_controls(fmt::format("disc: {}, {} ({}, v{}), boot ELF SHA-1 {}: {}",
                                              d.title.empty() ? "unknown game" : d.title, d.serial, d.region,
                                              d.version, d.elf_sha1, d.supported ? "supported" : "not supported")));
    }
}

// Returns 0 on success and the error's code otherwise. The summary goes out before the closing
// line, so that done is the last thing printed.
int finish_command(ExtractReporter& r, CommandOutcome outcome, std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const uint64_t elapsed_ms =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    if (outcome.ok()) {
        const std::string& summary = outcome.value();
        if (!summary.empty()) r.report_event(InfoEvent{summary});
        if (r.json()) {
            r.print_line(done_event_json(elapsed_ms));
        } else {
            // The time was cut to whole milliseconds above, so 1234 ms shows as 1.23 s.
            r.print_line(fmt::format("done in {:.2f} s", static_cast<double>(elapsed_ms) / 1000.0));
        }
        return 0;
    }
    const ExtractError& e = outcome.error();
    // In JSON mode the error stays on standard output among the events; the text form goes to the
    // error stream.
    if (r.json()) {
        r.print_line(error_event_json(e));
    } else {
        r.print_err_line(strip_controls(fmt::format("error {}: {}", e.code, e.message)));
    }
    return e.code;
}

}  // namespace qz::extract
