// Everything quelm-extract tells its user passes through one reporter: lines
// for a person (with a self-redrawing progress line on a terminal), or one
// JSON object per line for a launcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "qz-extract/src/error.hpp"

namespace qz::extract {

enum class ProgressStage : uint8_t { Identify = 0, Copy = 1, Verify = 2, Prepare = 3, Export = 4 };
const char* stage_name(ProgressStage s);

enum class GameId : uint8_t { Kep1 = 0, Kep2 = 1, Kep3 = 2, Kep4 = 3, Unknown = 4 };
const char* game_id_text(GameId g);
const char* game_title(GameId g);

struct ProgressEvent {
    ProgressStage stage = ProgressStage::Identify;
    uint64_t done = 0;
    uint64_t total = 0;
    std::string file;
};
struct InfoEvent {
    std::string message;
};
struct DiscEvent {
    std::string serial;
    std::string region;
    std::string version;
    std::string title;
    std::string elf_sha1;
    bool supported = false;
    GameId game = GameId::Unknown;
};
using ExtractEvent = std::variant<ProgressEvent, InfoEvent, DiscEvent>;
using EventSink = std::function<void(ExtractEvent)>;

inline void send_info(const EventSink& sink, std::string message) { sink(InfoEvent{std::move(message)}); }

// A command's end: a summary text (possibly empty) or its error.
using CommandOutcome = XResult<std::string>;

// Where the reporter writes. Each call writes one whole piece and flushes it.
struct Console {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    // The process's standard output and error, each write under the stream lock.
    static Console standard();
};

std::string event_to_json(const ExtractEvent& e);
std::string error_event_json(const ExtractError& e);
std::string done_event_json(uint64_t elapsed_ms);

class ExtractReporter {
public:
    ExtractReporter(bool json, bool console, Console io) : json_(json), console_(console), io_(std::move(io)) {}

    bool json() const { return json_; }
    void report_event(ExtractEvent e);
    void print_line(std::string_view text);
    void print_err_line(std::string_view text);
    EventSink sink() {
        return [this](ExtractEvent e) { report_event(std::move(e)); };
    }

private:
    bool json_;
    bool console_;
    Console io_;
    uint8_t last_stage_ = 255;
    uint64_t last_tenth_ = 0;
};

int finish_command(ExtractReporter& reporter, CommandOutcome outcome, std::chrono::steady_clock::time_point start);

}  // namespace qz::extract
